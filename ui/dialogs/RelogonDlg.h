#pragma once
// The count-down shown while the kernel waits before its next automatic
// log-on attempt: the attempts so far, the time left, "Retry now" and
// "Cancel". Enter, Escape and the close command do nothing, so only the two
// buttons or the owner end it.
#include <cstdint>
#include <string>

#include "platform/ui/Dialog.h"

namespace Zeq::Ng {

// What the count-down asks of the kernel.
class IRelogonKernel
{
public:
    virtual ~IRelogonKernel() = default;
    virtual void Reconnect() = 0;
    virtual void Logoff(int32_t iCode, const std::string& sText) = 0;
};

class CRelogonDlg : public Platform::CDialog
{
public:
    static constexpr Platform::UINT IDD = 809;
    static constexpr Platform::UINT kRetryButton = 1047;
    static constexpr Platform::UINT kCancelButton = 1021;
    static constexpr Platform::UINT kStatusText = 1322;
    static constexpr Platform::UINT kNextAttemptText = 1404;
    static constexpr Platform::UINT kAttemptsText = 1405;
    static constexpr uint32_t kTickMs = 500;

    CRelogonDlg(IRelogonKernel& kernel, Platform::CWnd* pParent);

    // The next attempt lies uiDelayMs from now (whole seconds); restarts the
    // display's tick when the window shows.
    void SetNextAttempt(uint32_t uiDelayMs, uint32_t uiAttempts);

protected:
    bool OnInitDialog() override;
    void OnOK() override {}
    // Also what closing the window does.
    void OnCancel() override {}
    void OnTimer(Platform::UINT_PTR uiId);
    void OnRetryNow();
    void OnCancelButton();
    DECLARE_MESSAGE_MAP()

private:
    void UpdateTexts();
    void ShowConnecting();

    IRelogonKernel& m_kernel;
    uint32_t m_uiAttempts = 0;
    // Seconds of the monotonic clock: a change of the system time neither
    // stretches nor skips the count-down.
    uint64_t m_uiNextAttemptS = 0;
};

} // namespace Zeq::Ng
