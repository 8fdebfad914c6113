/*
 * Ties the volume sliders to the volume of the calls' audio session. Bind picks the sliders and
 * starts the notifier on a device; after that Apply carries a slider's move to the device, and
 * VolumeChanged carries a change at the device back to the sliders. The dialog's methods at the
 * end supply the device and the two sliders and pass on the scroll messages.
 */
#include "ui/app/MainWindowVolume.h"

#include <algorithm>
#include <cmath>

#include "client/calls/Call.h"
#include "client/calls/CallVoiceEngine.h"
#include "client/stores/controls/HistoryComboModel.h"
#include "framework/core/FrameworkLock.h"
#include "ui/app/MainWindowCalls.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/panes/ChildDlgActiveCalls.h"
#include "ui/skin/SkinSliderCtrl.h"
#include "voice/engine/VoiceEngineFactory.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

CMainWindowVolume::CMainWindowVolume(std::unique_ptr<Sounds::IVolumeNotifier> pNotifier)
    : m_pNotifier(std::move(pNotifier))
{
}

CMainWindowVolume::~CMainWindowVolume()
{
    // m_pNotifier is declared before the slider lists and so destroyed after them; without the
    // stop, a callback could read a list that is gone.
    m_pNotifier->Stop();
}

std::unique_ptr<Sounds::IVolumeNotifier> CMainWindowVolume::MakeSessionNotifier()
{
    Audio::TGuid guid {};
    VoiceEngine::ParseGuid(CCall::kEngineGuid, guid);
    return Sounds::MakeVolumeNotifier(guid);
}

std::optional<std::string> CMainWindowVolume::FindPlayoutDevice(const std::string& sConfigured)
{
    Synchronization::CFrameworkLock lock;
    IVoiceEngineFactory* pFactory = GetVoiceEngineFactory();
    if (pFactory == nullptr)
        return std::nullopt;
    // Gives an id, which the factory then turns into the device's name; the lock is held across
    // both steps.
    const int32_t iId = pFactory->FindAudioDevice(IVoiceEngineFactory::kindPlayout, sConfigured);
    if (iId == IVoiceEngineFactory::kNoDevice)
        return std::nullopt;
    return pFactory->GetAudioDeviceName(IVoiceEngineFactory::kindPlayout, iId);
}

int CMainWindowVolume::ToPosition(float fVolume)
{
    // NaN and infinities are caught before the conversion to int, which is undefined for them, and
    // give 0. Others are clamped first: 0.5 becomes 50 and 1.7 becomes 100.
    return std::isfinite(fVolume) ? static_cast<int>(std::clamp(fVolume, 0.0F, 1.0F) * 100) : 0;
}

void CMainWindowVolume::Bind(const std::optional<std::string>& device, const std::vector<CSliderCtrl*>& sliders)
{
    m_pNotifier->Stop();
    m_sliders.clear();
    m_sliderWindows.clear();
    for (CSliderCtrl* pSlider : sliders) {
        if (pSlider != nullptr && pSlider->GetSafeHwnd() != kNoWindow) {
            m_sliders.push_back(pSlider);
            m_sliderWindows.push_back(pSlider->GetSafeHwnd());
        }
    }
    if (!device) {
        for (CSliderCtrl* pSlider : m_sliders) {
            pSlider->SetPos(0);
            pSlider->EnableWindow(false);
        }
        return;
    }
    // Started after the lists are filled, since the callback may read them from now on.
    if (!m_pNotifier->Start(*device, this, &CMainWindowVolume::VolumeChanged))
        return;
    float fVolume = 0;
    m_pNotifier->GetVolume(&fVolume);
    for (CSliderCtrl* pSlider : m_sliders) {
        pSlider->EnableWindow(true);
        // The range comes before the position, which the slider would otherwise limit to its old
        // range.
        pSlider->SetRange(0, 100, false);
        pSlider->SetPos(ToPosition(fVolume));
    }
}

void CMainWindowVolume::Apply(int iPosition)
{
    // 50 goes out as 0.5 and 150 as 1.0. If the device refuses, the sliders are left alone.
    if (!m_pNotifier->SetVolume(static_cast<float>(std::clamp(iPosition, 0, 100)) / 100))
        return;
    // The device does not report our own change back.
    for (CSliderCtrl* pSlider : m_sliders)
        if (pSlider->GetPos() != iPosition)
            pSlider->SetPos(iPosition);
}

// Gets the object as pUser and touches window handles only, never the slider objects; the 1 in
// wParam asks the slider to redraw.
void CMainWindowVolume::VolumeChanged(void* pUser, float fVolume, bool)
{
    const auto* pThis = static_cast<const CMainWindowVolume*>(pUser);
    for (const HWND hSlider : pThis->m_sliderWindows)
        PostMessage(hSlider, TBM_SETPOS, 1, ToPosition(fVolume));
}

void CZeriDarevoDlg::BindVolumeControl()
{
    // A "volume" control that is missing or no slider becomes null in the cast below, and Bind
    // skips it.
    auto& pane = static_cast<CChildDlgActiveCalls&>(*m_panes[kActiveCallsPaneIndex]);
    m_pVolume->Bind(CMainWindowVolume::FindPlayoutDevice(m_pCalls->GetOptions().ActiveOutput()),
        {dynamic_cast<CSliderCtrl*>(GetSkinControl("volume")), pane.GetVolumeSlider()});
}

void CZeriDarevoDlg::ApplyVolumeSlider(int iPosition)
{
    m_pVolume->Apply(iPosition);
}

void CZeriDarevoDlg::UseVolumeNotifier(std::unique_ptr<Sounds::IVolumeNotifier> pNotifier)
{
    // The old object stops its notifier as it goes. The new one has no sliders until
    // BindVolumeControl runs.
    m_pVolume = std::make_unique<CMainWindowVolume>(std::move(pNotifier));
}

LRESULT CZeriDarevoDlg::OnVolumeScroll(WPARAM wParam, LPARAM lParam)
{
    // The slider reports where the user moved it before its value follows.
    const CWnd* pVolume = GetSkinControl("volume");
    // The position is the signed high word: 0x00320004 gives 0x32, which is 50. Scrolls of other
    // controls go to Default alone.
    if (pVolume != nullptr && static_cast<HWND>(lParam) == pVolume->GetSafeHwnd())
        ApplyVolumeSlider(static_cast<int16_t>(HIWORD(static_cast<uint32_t>(wParam))));
    return Default();
}

} // namespace Zeq::Ng
