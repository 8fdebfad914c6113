#pragma once
// For the main window's tests: the kernel's log-on state as a test sets
// it, with the status and devices it is given written into the log
// ("status 4", "devices Mic | Speakers").
#include <string>
#include <vector>

#include "ui/app/SessionKernel.h"

namespace Zeq::Ng {

// The kernel's log-on state as a test sets it; what the window asks of it
// goes into the log.
class CFakeSessionKernel : public ISessionKernel
{
public:
    explicit CFakeSessionKernel(std::vector<std::string>& log)
        : m_log(log)
    {
    }
    bool IsLoggedOn() override { return eState == EState::LoggedOn; }
    bool IsConnecting() override { return eState == EState::Connecting; }
    void SetUserStatus(uint16_t uiStatus) override { m_log.push_back("status " + std::to_string(uiStatus)); }
    void MarkSystemSuspended() override { m_log.push_back("Suspended"); }
    void NotifyCallsOfDeviceChange(const std::string& sCapture, const std::string& sPlayout) override
    {
        m_log.push_back("devices " + sCapture + " | " + sPlayout);
    }

    enum class EState { LoggedOff, Connecting, LoggedOn };
    EState eState = EState::LoggedOff;

private:
    std::vector<std::string>& m_log;
};

} // namespace Zeq::Ng
