#pragma once
// What the main window's power, status and session handlers ask of the
// kernel. CKernelSession is the program's, over the process-wide kernel;
// tests record. UI thread; the kernel locks inside.
#include <cstdint>
#include <string>

namespace Zeq::Ng {

class ISessionKernel
{
public:
    virtual ~ISessionKernel() = default;

    virtual bool IsLoggedOn() = 0;
    virtual bool IsLoggedOff() = 0;
    // Between log-on and logged on, or waiting to try again.
    virtual bool IsConnecting() = 0;
    virtual void Logoff(int32_t iCode, const std::string& sText) = 0;
    // The system is going to sleep: the kernel reports no server timeout
    // for the gap.
    virtual void MarkSystemSuspended() = 0;
};

class CKernelSession final : public ISessionKernel
{
public:
    bool IsLoggedOn() override;
    bool IsLoggedOff() override;
    bool IsConnecting() override;
    void Logoff(int32_t iCode, const std::string& sText) override;
    void MarkSystemSuspended() override;
};

} // namespace Zeq::Ng
