/*
 * Turns a button press into one echo call and follows it through the messages the call sends to
 * this window. StartOrStopTestCall checks the log-on, then StartOrStopLocked ends the connected
 * call or starts a new one. From there OnCallEvent moves the page on: once connected the button
 * stops the call, and clean-up deletes the call and makes the page ready again. EndTestCall only
 * asks for the end, so m_bBusy and m_bConnected keep their values until clean-up arrives. The main
 * window may be null; the links may not.
 */
#include "ui/dialogs/TestCallDlg.h"

#include <vector>

#include "client/calls/Call.h"
#include "client/kernel/TranslatedStrings.h"
#include "desktop/MainWindow.h"
#include "desktop/translation/Translator.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/ZeqBase.h"
#include "ui/app/base/AppTexts.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;
using Synchronization::CFrameworkLock;

namespace {

constexpr uint32_t IDS_NOT_LOGGED_ON = 211;
constexpr uint32_t IDS_CALLING_SOMEONE = 406;
constexpr uint32_t IDS_BEING_CALLED = 407;
constexpr uint32_t IDS_ONE_CALL_SETUP = 408;
constexpr uint32_t IDS_CONNECTING = 426;
constexpr uint32_t IDS_CONNECTED = 430;
constexpr uint32_t IDS_ON_HOLD = 431;
constexpr uint32_t IDS_REMOTE_HELD = 432;
constexpr uint32_t IDS_CALL_ENDED = 435;
constexpr uint32_t IDS_STOP_TEST_CALL = 758;
constexpr uint32_t IDS_MAKE_TEST_CALL = 879;
constexpr uint32_t IDS_ENDED_BY_USER = 880;
constexpr uint32_t IDS_START_FAILED = 881;
constexpr uint32_t IDS_STARTING = 882;
constexpr uint32_t IDS_OTHER_CALL = 883;

// Directions as CheckCallStateAndDirection and IsCallRinging report them.
constexpr int32_t kIncoming = 1;
constexpr int32_t kOutgoing = 2;
constexpr uint32_t kEndedByUser = 1;

} // namespace

BEGIN_MESSAGE_MAP(CTestCallDlg, CChildDialog)
ON_BN_CLICKED(kCallButton, OnTestCallButton)
ON_MESSAGE(kCallMsg, OnCallEvent)
END_MESSAGE_MAP()

CTestCallDlg::CTestCallDlg(CWnd* pParent)
    : CChildDialog(IDD, pParent)
{
}

CTestCallDlg::~CTestCallDlg()
{
    // The destructor still uses m_pLinks, so links given to SetLinks must outlive the page.
    EndTestCall();
    RestorePriority();
}

void CTestCallDlg::SetLinks(ITestCallLinks* pLinks)
{
    m_pLinks = pLinks != nullptr ? pLinks : &m_kernelLinks;
}

void CTestCallDlg::DoDataExchange(CDataExchange* pDX)
{
    CChildDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kStatusBox, m_status);
}

bool CTestCallDlg::OnInitDialog()
{
    CChildDialog::OnInitDialog();
    GetTranslator().TranslateWindow(this, false);
    return true;
}

void CTestCallDlg::OnTestCallButton()
{
    StartOrStopTestCall();
}

bool CTestCallDlg::StartOrStopTestCall()
{
    {
        // The inner block releases the lock before the message box below, whose modal loop would
        // otherwise run with it held.
        CFrameworkLock lock;
        if (m_pLinks->IsLoggedOn())
            return StartOrStopLocked();
    }
    AppMessageBox(this, LoadTranslatedString(IDS_NOT_LOGGED_ON), nullptr, MB_OK);
    return false;
}

bool CTestCallDlg::StartOrStopLocked()
{
    // Disabled against a second press while the call is being set up or ended. The paths that
    // refuse or fail enable it again; after a start, the call's messages do.
    EnableButton(false);
    if (m_bConnected) {
        // The button comes back with the call's clean-up.
        EndTestCall();
        return true;
    }
    ShowStatus(LoadTranslatedString(IDS_STARTING));
    if (m_pMainWindow != nullptr)
        m_pMainWindow->StopWanTest();
    // One listed call is enough to refuse, and the first in the list picks the text. Without a
    // main window the list counts as empty.
    const std::vector<int32_t> listed = m_pMainWindow != nullptr ? m_pMainWindow->GetListedCallIds() : std::vector<int32_t> {};
    if (!listed.empty()) {
        ShowStatus(LoadTranslatedString(RefusalFor(listed.front())));
        EnableButton(true);
        return false;
    }
    TEchoCall call;
    // Window and message number tell the call where to send its events; they come back through the
    // message map to OnCallEvent.
    call.hWnd = GetSafeHwnd();
    call.uiMessage = kCallMsg;
    if (m_pMainWindow != nullptr) {
        m_pMainWindow->GetSelectedDevices(call.sPlayback, call.sRecording);
        call.iCountry = m_pMainWindow->GetOwnCountry();
    }
    call.sCallerId = m_pLinks->GetCallerIdForCalls();
    call.uiLanguageId = GetTranslator().GetLanguageId();
    int32_t iCallId = -1;
    std::string sEndCause;
    if (!m_pLinks->StartEchoCall(call, iCallId, sEndCause)) {
        ShowStatus(FormatTranslatedString(IDS_START_FAILED, sEndCause));
        EnableButton(true);
        return false;
    }
    // Set only after a successful start, since a call that never started brings no clean-up
    // message to reset it.
    m_bBusy = true;
    m_iCallId = iCallId;
    if (m_pMainWindow != nullptr)
        m_pMainWindow->PlayCallSetupSound();
    return true;
}

uint32_t CTestCallDlg::RefusalFor(int32_t iListedCallId)
{
    int32_t iDirection = 0;
    // The direction is used only when the check succeeds; otherwise the text names just another
    // call.
    if (!m_pLinks->CheckCallStateAndDirection(iListedCallId, iDirection))
        return IDS_OTHER_CALL;
    if (iDirection == kIncoming)
        return IDS_BEING_CALLED;
    if (iDirection == kOutgoing)
        return IDS_CALLING_SOMEONE;
    return IDS_ONE_CALL_SETUP;
}

bool CTestCallDlg::EndTestCall()
{
    // StartOrStopLocked calls this with the lock already held, so the lock must let the same
    // thread in again.
    CFrameworkLock lock;
    if (m_iCallId != -1 && m_pLinks->IsCallActive(m_iCallId))
        m_pLinks->EndCall(m_iCallId, LoadTranslatedString(IDS_ENDED_BY_USER), kEndedByUser, 0);
    // Forgetting the id makes a repeated end harmless, for instance leaving the page and then
    // destroying it. Clean-up does not need it, as its message brings the id.
    m_iCallId = -1;
    return true;
}

void CTestCallDlg::Abort()
{
    // Busy holds from the start until the clean-up already; an abort with
    // no call awaiting one leaves nothing to wait for.
    EndTestCall();
}

LRESULT CTestCallDlg::OnCallEvent(WPARAM wParam, LPARAM lParam)
{
    CFrameworkLock lock;
    // Only some messages carry a call id here, so iId has meaning just in the cases that use it.
    const auto iId = static_cast<int32_t>(lParam);
    switch (wParam) {
    case CCall::msgAddCallToUI:
        RaisePriority();
        break;
    case CCall::msgRemoveCallFromUI:
        RestorePriority();
        break;
    case CCall::msgConnecting:
        ShowStatus(LoadTranslatedString(IDS_CONNECTING));
        break;
    // The page stays busy after a failure: the call object still exists until msgCleanup deletes
    // it.
    case CCall::msgCallFailed:
        ShowStatus(LoadTranslatedString(IDS_CALL_ENDED));
        EnableButton(true);
        break;
    case CCall::msgCleanup:
        m_pLinks->DeleteCall(iId);
        // Does nothing if msgRemoveCallFromUI has already restored the priority.
        RestorePriority();
        m_bBusy = false;
        ShowStatus(LoadTranslatedString(IDS_CALL_ENDED));
        m_bConnected = false;
        SetButtonText(IDS_MAKE_TEST_CALL);
        EnableButton(true);
        break;
    case CCall::msgConnected:
        ShowStatus(LoadTranslatedString(IDS_CONNECTED));
        m_bConnected = true;
        SetButtonText(IDS_STOP_TEST_CALL);
        EnableButton(true);
        break;
    case CCall::msgStartRingback: {
        int32_t iTransportId = -1;
        if (m_pMainWindow != nullptr && m_pLinks->GetCallTransportId(iId, iTransportId) && iTransportId != -1)
            m_pMainWindow->SetRingback(true);
        break;
    }
    case CCall::msgStopRingback: {
        // A forked call rings back while any outgoing leg still rings.
        int32_t iTransportId = -1;
        int32_t iDirection = 0;
        // Leaving the switch here keeps the ringback on; it goes off if no transport id is known,
        // nothing rings or the ringing leg is not outgoing.
        if (m_pLinks->GetCallTransportId(iId, iTransportId) && iTransportId != -1
            && m_pLinks->IsCallRinging(iTransportId, iDirection) && iDirection == kOutgoing)
            break;
        if (m_pMainWindow != nullptr)
            m_pMainWindow->SetRingback(false);
        break;
    }
    case CCall::msgLocalHeld:
        ShowStatus(LoadTranslatedString(IDS_ON_HOLD));
        break;
    case CCall::msgRemoteHeld:
        ShowStatus(LoadTranslatedString(IDS_REMOTE_HELD));
        break;
    default:
        // The history record and the texts some messages carry are owned by
        // the message and go with it: a test call leaves no history entry.
        break;
    }
    return 0;
}

void CTestCallDlg::ShowStatus(const std::string& sText)
{
    // Skips the text while the status box has no window, as before the dialog is created.
    if (m_status.GetSafeHwnd() != kNoWindow)
        m_status.SetText(sText);
}

void CTestCallDlg::EnableButton(bool bEnable)
{
    if (CWnd* pButton = GetDlgItem(kCallButton))
        pButton->EnableWindow(bEnable);
}

void CTestCallDlg::SetButtonText(uint32_t uiStringId)
{
    SetDlgItemText(kCallButton, LoadTranslatedString(uiStringId));
}

void CTestCallDlg::RaisePriority()
{
    // Repeated messages raise the priority once, so a single restore undoes it.
    if (m_bHighPriority)
        return;
    std::string sError;
    if (m_pLinks->RaisePriority(sError)) {
        m_bHighPriority = true;
        return;
    }
    // Without the right to raise it the call still runs; said once.
    static bool s_bRefusalLogged = false;
    // The flag is static, so a refusal is logged once per program run, not per page; its one
    // caller holds the framework lock, which guards it.
    if (!s_bRefusalLogged) {
        s_bRefusalLogged = true;
        CZeqBase::GetInstance().Log("Test call at normal priority: %s", sError.c_str());
    }
}

void CTestCallDlg::RestorePriority()
{
    // Acts only if this page raised the priority, so the remove message, the clean-up and the
    // destructor may call it in any order.
    if (!m_bHighPriority)
        return;
    m_bHighPriority = false;
    m_pLinks->RestorePriority();
}

} // namespace Zeq::Ng
