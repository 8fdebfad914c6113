#pragma once
// What the main window's power and status handlers ask of the kernel
// beyond its links. CKernelSession is the program's, over the process-wide kernel;
// tests record. UI thread; the kernel locks inside.
#include <cstdint>
#include <string>

namespace Zeq::Ng {

class ISessionKernel
{
public:
    virtual ~ISessionKernel() = default;

    virtual bool IsLoggedOn() = 0;
    // Between log-on and logged on, or waiting to try again.
    virtual bool IsConnecting() = 0;
    // The system is going to sleep: the kernel reports no server timeout
    // for the gap.
    virtual void MarkSystemSuspended() = 0;
    // The own status the contacts see (3 online to 7 appear offline); only
    // while logged on.
    virtual void SetUserStatus(uint16_t uiStatus) = 0;
    // The calls take these capture and playout devices from now on.
    virtual void NotifyCallsOfDeviceChange(const std::string& sCapture, const std::string& sPlayout) = 0;
};

class CKernelSession final : public ISessionKernel
{
public:
    bool IsLoggedOn() override;
    bool IsConnecting() override;
    void MarkSystemSuspended() override;
    void SetUserStatus(uint16_t uiStatus) override;
    void NotifyCallsOfDeviceChange(const std::string& sCapture, const std::string& sPlayout) override;
};

} // namespace Zeq::Ng
