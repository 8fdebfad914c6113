#pragma once
// The desktop session around the main window: the system's sleep and wake
// reach it as WM_POWERBROADCAST, a shutdown as WM_QUERYENDSESSION and
// WM_ENDSESSION, the program's active state as WM_ACTIVATEAPP, and a
// second start of the program brings it to the front. While calls exist
// the power session keeps the system awake. Made once the window exists;
// the shutdown delay is released when it goes. UI thread.
#include <memory>

#include "platform/ui/session/PowerSession.h"
#include "platform/ui/session/WindowAttention.h"
#include "util/SecondStart.h"

namespace Zeq::Ng {

class CZeriDarevoDlg;

class CMainWindowSession final : public Platform::IPowerEvents,
                                 public SecondApplicationStartDetector::ISecondApplicationStartDetector
{
public:
    // pPower may be null (no logind): the window then only hears of the
    // activation and second starts. sLabelName names the second-start
    // detector; empty starts none.
    CMainWindowSession(CZeriDarevoDlg& window, std::unique_ptr<Platform::IPowerSession> pPower,
        const std::string& sLabelName);
    ~CMainWindowSession() override;
    CMainWindowSession(const CMainWindowSession&) = delete;
    CMainWindowSession& operator=(const CMainWindowSession&) = delete;

    void SetCallsActive(bool bActive);

    // IPowerEvents
    void OnPrepareForSleep(bool bSleeping) override;
    void OnPrepareForShutdown() override;
    // ISecondApplicationStartDetector, on the detector's thread.
    void OnSecondApplicationStart(SecondApplicationStartDetector::CDetector*, intptr_t) override;

private:
    CZeriDarevoDlg& m_window;
    std::unique_ptr<Platform::IPowerSession> m_pPower;
    Platform::CActivationMessages m_activation;
    SecondApplicationStartDetector::CDetector* m_pDetector = nullptr;
    bool m_bCallsActive = false;
    bool m_bShutdown = false;
};

} // namespace Zeq::Ng
