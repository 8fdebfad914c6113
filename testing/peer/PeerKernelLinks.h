#pragma once
// The account the headless peer logs on with, installed as the kernel's
// account store; the kernel's own services join the web configuration.
#include <string>

#include "client/kernel/AccountStore.h"

namespace Zeq::Testing {

class CPeerKernelLinks : public Ng::IAccountStore
{
public:
    CPeerKernelLinks(std::string sUserName, std::string sPassword);
    ~CPeerKernelLinks() override;
    CPeerKernelLinks(const CPeerKernelLinks&) = delete;
    CPeerKernelLinks& operator=(const CPeerKernelLinks&) = delete;

    // Installs the account; Unplug takes it out.
    void Plug();
    void Unplug();

    // IAccountStore
    std::string GetUserName() const override { return m_sUserName; }
    std::string GetPassword() const override { return m_sPassword; }

private:
    std::string m_sUserName;
    std::string m_sPassword;
};

} // namespace Zeq::Testing
