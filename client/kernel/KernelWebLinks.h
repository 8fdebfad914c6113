#pragma once
// The web configuration and the web requests joined to the process-wide
// kernel: its state (transport up, logged on, connection method, account)
// for the requests, and the configuration's outcome back into the kernel's
// connection machine. The kernel's real services plug it in at Init and
// take it out when the kernel stops. UI thread.
#include <string>

#include "client/kernel/web/WebConfig.h"
#include "client/kernel/web/WebRequestVtpWrapperCallbacks.h"

namespace Zeq::Ng {

class CKernel;

class CKernelWebLinks final : public IWebKernelState, public IWebConfig
{
public:
    CKernelWebLinks() = default;
    ~CKernelWebLinks();
    CKernelWebLinks(const CKernelWebLinks&) = delete;
    CKernelWebLinks& operator=(const CKernelWebLinks&) = delete;

    // Points the request wrapper and the web configuration at this kernel.
    void Plug(CKernel& kernel);
    // Stops the configuration's request and takes every link out; nothing
    // when not plugged.
    void Unplug();

    // IWebKernelState
    bool IsVtpUp() override;
    bool IsLoggedOn() override;
    uint32_t GetConnectionMethod() override;
    std::string GetUserName() override;
    // IWebConfig
    void OnConfigLoaded() override;
    void OnConfigChanged() override;
    void OnConfigFailed() override;

private:
    CKernel* m_pKernel = nullptr;
};

} // namespace Zeq::Ng
