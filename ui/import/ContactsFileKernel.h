#pragma once
// What the contacts file asks of the kernel, its stores and the main window;
// the program's is CContactsFileKernel, tests give stand-ins.
#include <cstdint>
#include <string>

#include "client/stores/Contact.h"
#include "platform/winmsg/WindowMessages.h"

namespace Zeq::Ng {

class IContactsFileKernel
{
public:
    virtual ~IContactsFileKernel() = default;

    // On the worker threads; each call takes the framework lock itself.
    // The contact store in key order, one record per call.
    virtual bool GetFirstContact(TContact& contact) = 0;
    virtual bool GetNextContact(TContact& contact) = 0;
    // A stored account or phone contact of that user name.
    virtual bool IsContactStored(const std::string& sUserName) = 0;
    // The add request, answered to the window as the message with the query
    // id in the high word of wParam; false when nothing was sent.
    virtual bool AddContact(Platform::HWND hWnd, Platform::UINT uiMsg, uint16_t& uiQueryId, const TContact& contact)
        = 0;
    // The pause before each add request.
    virtual void Pause(uint32_t uiMs) = 0;

    // On the thread that starts a run.
    virtual std::string GetAccountUserName() = 0;
    // The signed-in user's own profile record.
    virtual TContact GetOwnProfile() = 0;
};

// Over the process-wide kernel and account store; the own profile is the
// main window's record, read on its thread.
class CContactsFileKernel final : public IContactsFileKernel
{
public:
    explicit CContactsFileKernel(const TContact& ownProfile)
        : m_ownProfile(ownProfile)
    {
    }

    bool GetFirstContact(TContact& contact) override;
    bool GetNextContact(TContact& contact) override;
    bool IsContactStored(const std::string& sUserName) override;
    bool AddContact(Platform::HWND hWnd, Platform::UINT uiMsg, uint16_t& uiQueryId, const TContact& contact) override;
    void Pause(uint32_t uiMs) override;
    std::string GetAccountUserName() override;
    TContact GetOwnProfile() override { return m_ownProfile; }

private:
    const TContact& m_ownProfile;
};

} // namespace Zeq::Ng
