#pragma once
// What the log-on pane and the log-on progress pane ask of the program: the
// stored account, the kernel's log-on and its connection states, the
// application's exit and the provider's pages. The main window implements
// it; tests give their own. User-interface thread.
#include <cstdint>
#include <string>

#include "platform/ui/UiTypes.h"

namespace Zeq::Ng {

struct TLogonAccount
{
    std::string sUserName;
    // Empty when none is stored for this user.
    std::string sPassword;
    bool bAutoLogon = false;
};

class ILogonPaneHost
{
public:
    virtual ~ILogonPaneHost() = default;

    // Makes the user name the current account and reads what is stored for
    // it; another user's password never comes back.
    virtual TLogonAccount SelectAccount(const std::string& sUserName) = 0;
    // Replaces the stored account (the password is kept only when
    // remembered).
    virtual void StoreAccount(const std::string& sUserName, std::string sPassword, bool bRemember, bool bAutoLogon)
        = 0;
    // Deletes what is stored for this user alone; false when something
    // could not be deleted.
    virtual bool ForgetUser(const std::string& sUserName) = 0;

    virtual void Logon() = 0;
    virtual void Logoff(int32_t iCode, const std::string& sReason) = 0;
    // The kernel's connection state (0 null … 8 logging off).
    virtual int32_t GetConnectionState() = 0;
    // Connection states reach hWnd as uiMsg (wParam the state); listening
    // twice is listening once.
    virtual void ListenToKernel(Platform::HWND hWnd, Platform::UINT uiMsg, bool bListen) = 0;

    // The application ends without asking.
    virtual void ExitApplication(int32_t iCode, const std::string& sReason) = 0;
    virtual void OpenProviderLink(int iLinkType) = 0;
    // The program's about box, modal.
    virtual void ShowAbout() = 0;
};

} // namespace Zeq::Ng
