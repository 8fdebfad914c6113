// The main window's side of the calls: their reports and the incoming-call
// pop-up's buttons go to the call control.
#include "client/kernel/SettingsZeriDarevo.h"
#include "client/kernel/web/WebConfig.h"
#include "desktop/shell/TaskbarWnd.h"
#include "framework/core/FrameworkLock.h"
#include "ui/app/MainWindowCalls.h"
#include "ui/app/OptionsKernel.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/dialogs/AccountStore.h"
#include "ui/panes/KernelUi.h"
#include "ui/panes/VerifyWizardDlg.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Platform;

// Takes the payload over before anything else, so it is freed even when the window has no handle
// any more and the event is dropped. The control gets a plain pointer, good only until this
// returns.
LRESULT CZeriDarevoDlg::OnCallEvent(WPARAM wParam, LPARAM lParam)
{
    // Held to the end: a box inside pumps further events with their own
    // payloads; this one is freed once, here.
    const TPayloadPtr pPayload = std::move(GetPayload());
    if (GetSafeHwnd() != kNoWindow)
        m_pCalls->Control().OnCallEvent(wParam, lParam, pPayload.get());
    UpdateSessionCalls();
    return 0;
}

// Owns its payload in the same way as OnCallEvent, but leaves the session's view of the calls
// alone.
LRESULT CZeriDarevoDlg::OnClick2CallEvent(WPARAM wParam, LPARAM lParam)
{
    const TPayloadPtr pPayload = std::move(GetPayload());
    if (GetSafeHwnd() != kNoWindow)
        m_pCalls->Control().OnClick2CallEvent(wParam, lParam, pPayload.get());
    return 0;
}

// lParam is an address in the sender's memory, so the message has to be sent and not posted. Null
// is ignored.
LRESULT CZeriDarevoDlg::OnTaskbarButton(WPARAM, LPARAM lParam)
{
    // The record lives in the pop-up, which stays while this runs; a copy,
    // since answering may close it.
    if (lParam != 0)
        m_pCalls->Control().OnTaskbarButton(TTaskbarButton(*reinterpret_cast<const TTaskbarButton*>(lParam)));
    return 0;
}

LRESULT CZeriDarevoDlg::OnSoundDone(WPARAM wParam, LPARAM)
{
    m_pCalls->Sounds().OnSoundDone(static_cast<int>(wParam));
    return 0;
}

// The control decides whether an offer is due and for which number; the window only opens the
// matching dialog. Just the low 16 bits of wParam are passed on.
LRESULT CZeriDarevoDlg::OnVerificationOffer(WPARAM wParam, LPARAM)
{
    const CCallControl::TVerificationOffer offer = m_pCalls->Control().OnVerificationOffer(LOWORD(wParam));
    if (!offer.bShow)
        return 0;
    // Without a number the user picks one in the profile editor.
    if (offer.sNumber.empty())
        ShowEditProfileDialog();
    else
        RunVerifyNumberWizardDlg(AccountStore::GetInstance().GetUserName(), GetQevProductNumber(), offer.sNumber,
            static_cast<CVoipCommonTypes::ECountry>(m_ownContact.country));
    return 0;
}

// Reads the fields in first, so the control judges the dial field as it stands now. Both call
// buttons share one state, and a button the window lacks is skipped.
void CZeriDarevoDlg::UpdateCallButtons()
{
    constexpr UINT kCallButton = 1029;
    constexpr UINT kDirectCallButton = 1099;
    constexpr UINT kEndCallButton = 1030;
    UpdateData(true);
    const CCallControl::TCallButtons buttons = m_pCalls->Control().UpdateCallButtons();
    for (const auto& [uiId, bEnable] :
        {std::pair {kCallButton, buttons.bCall}, {kDirectCallButton, buttons.bCall}, {kEndCallButton, buttons.bEnd}})
        if (CWnd* pButton = GetDlgItem(uiId))
            pButton->EnableWindow(bEnable);
}

CCallControl& CZeriDarevoDlg::GetCallControl()
{
    return m_pCalls->Control();
}

std::vector<int32_t> CZeriDarevoDlg::GetListedCallIds() const
{
    return m_pCalls->Control().GetRows();
}

void CZeriDarevoDlg::PlayCallSetupSound()
{
    m_pCalls->PlayCallStartSound();
}

void CZeriDarevoDlg::SetRingback(bool bOn)
{
    m_pCalls->Ringback(bOn);
}

// The timer stops first, so a start still pending cannot follow the stop. The pointer is tested
// and cleared under one lock, as the bandwidth dialog's callback may destroy the same test; a
// second stop then finds null and does nothing.
void CZeriDarevoDlg::StopWanTest()
{
    StopTimer(kWanTestTimer);
    Synchronization::CFrameworkLock lock;
    if (m_pWanTest == nullptr)
        return;
    DestroyWanTest(m_pWanTest);
    m_pWanTest = nullptr;
}

// Fires once per start of the timer. A test is created only when logged on, with testing enabled
// and none existing; otherwise the stored best number is set to -1.
void CZeriDarevoDlg::OnWanTestTimer()
{
    StopTimer(kWanTestTimer);
    Synchronization::CFrameworkLock lock;
    if (GetKernelUi().IsLoggedOn() && IsWanTestingEnabled() && m_pWanTest == nullptr)
        CreateWanTest(m_pWanTest);
    else
        m_pOptionsKernel->GetAccountSettings().SetCashedBestWanNumber(-1);
}

// Unlike the timer, asks for no logon and leaves the stored number alone. An existing test is
// kept.
void CZeriDarevoDlg::StartWanTest()
{
    Synchronization::CFrameworkLock lock;
    if (IsWanTestingEnabled() && m_pWanTest == nullptr)
        CreateWanTest(m_pWanTest);
}

// No configuration counts as disabled.
bool CZeriDarevoDlg::IsWanTestingEnabled()
{
    const CWebConfig* pConfig = GetWebConfig();
    return pConfig != nullptr && pConfig->GetWanTestingEnabled();
}

// The factory may write the new test through the reference. Both callers hold the lock and have
// checked for null, or the pointer to an earlier test could be lost.
void CZeriDarevoDlg::CreateWanTest(WanTest::_Private::CWanTest*& pTest)
{
    WanTest::GetWanTestFactory().Create(this, 0, pTest);
}

void CZeriDarevoDlg::DestroyWanTest(WanTest::_Private::CWanTest* pTest)
{
    WanTest::GetWanTestFactory().Destroy(pTest);
}

// One flag picks both names, so playback and recording come from the same pair.
void CZeriDarevoDlg::GetSelectedDevices(std::string& sPlayback, std::string& sRecording) const
{
    const ICallWindow::TOptions options = m_pCalls->GetOptions();
    sPlayback = options.bSpeakerPhone ? options.sOutputSP : options.sOutput;
    sRecording = options.bSpeakerPhone ? options.sInputSP : options.sInput;
}

// Replaces the whole call side, so a reference taken from GetCallControl before this must not be
// used afterwards. The kernel and factory go in by address and remain the caller's.
void CZeriDarevoDlg::UseCallSeams(ICallKernel& kernel, ICallFactory& factory)
{
    m_pCalls = std::make_unique<CMainWindowCalls>(*this, m_profile, GetKernelUi().GetContactStore(), &kernel, &factory);
}

} // namespace Zeq::Ng
