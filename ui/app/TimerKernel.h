#pragma once
// What the main window's timers ask of the kernel: the own status that idle
// detection sets, the weekly usage report and the connected call's line
// quality, the automatic version check. CKernelTimers is the program's, over the process-wide kernel;
// tests record. UI thread; the kernel locks inside.
#include <cstdint>
#include <string>

namespace Zeq::Ng {

class CUsageStatistics;
namespace VersionChecker {
class IVersionCheckerCheck;
}

class ITimerKernel
{
public:
    virtual ~ITimerKernel() = default;

    virtual void SetUserStatus(uint16_t uiStatus) = 0;
    // The client information with the usage counters; false when not sent.
    virtual bool SendClientInfo(const CUsageStatistics& statistics) = 0;
    // The lowest connected call; -1 when none.
    virtual int32_t FindConnectedCall() = 0;
    // False when the call's voice statistics cannot be read.
    virtual bool GetCallLineQuality(int32_t iCallId, int32_t& iQuality) = 0;
    // The automatic version check for the user; false when it did not
    // start. Its result reaches pListener once, unless cancelled.
    virtual bool StartVersionCheck(
        const std::string& sUserName, VersionChecker::IVersionCheckerCheck* pListener, uint32_t& uiHandle)
        = 0;
    virtual void CancelVersionCheck(uint32_t uiHandle) = 0;
};

class CKernelTimers final : public ITimerKernel
{
public:
    void SetUserStatus(uint16_t uiStatus) override;
    bool SendClientInfo(const CUsageStatistics& statistics) override;
    int32_t FindConnectedCall() override;
    bool GetCallLineQuality(int32_t iCallId, int32_t& iQuality) override;
    bool StartVersionCheck(
        const std::string& sUserName, VersionChecker::IVersionCheckerCheck* pListener, uint32_t& uiHandle) override;
    void CancelVersionCheck(uint32_t uiHandle) override;
};

} // namespace Zeq::Ng
