#pragma once
// What the headless peer joins around the process-wide kernel, as the main
// window does: the account it logs on with, the kernel's state for web
// requests, and the web configuration's outcome back into the kernel's
// connection machine.
#include <string>

#include "client/kernel/AccountStore.h"
#include "client/kernel/web/WebConfig.h"
#include "client/kernel/web/WebRequestVtpWrapperCallbacks.h"

namespace Zeq::Testing {

class CPeerKernelLinks : public Ng::IAccountStore, public Ng::IWebKernelState, public Ng::IWebConfig
{
public:
    CPeerKernelLinks(std::string sUserName, std::string sPassword);
    ~CPeerKernelLinks() override;
    CPeerKernelLinks(const CPeerKernelLinks&) = delete;
    CPeerKernelLinks& operator=(const CPeerKernelLinks&) = delete;

    // Plugs the links into the process-wide pieces; Unplug takes them out.
    void Plug();
    void Unplug();

    // IAccountStore
    std::string GetUserName() const override { return m_sUserName; }
    std::string GetPassword() const override { return m_sPassword; }
    // IWebKernelState
    bool IsVtpUp() override;
    bool IsLoggedOn() override;
    uint32_t GetConnectionMethod() override;
    std::string GetUserName() override { return m_sUserName; }
    // IWebConfig
    void OnConfigLoaded() override;
    void OnConfigChanged() override;
    void OnConfigFailed() override;

private:
    std::string m_sUserName;
    std::string m_sPassword;
};

} // namespace Zeq::Testing
