#pragma once
// The main window's side of the command service: what other programs on
// the desktop may read and do. A program is served only once the user
// approved its executable (remembered per path in the profile); calls and
// SMS that come from outside are placed only after the user said Yes to
// them. The user-interface actions, calls and approvals run on the window's
// thread (the bridge carries them there); the queries take the framework
// lock.
#include "desktop/VoipApiCallbacks.h"
#include "platform/ui/UiTypes.h"
#include "platform/winmsg/WindowMessages.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace Zeq::Ng {

class CZeriDarevoDlg;

class CMainWindowCommands final
{
public:
    // The profile section of the approved executables: one value per path,
    // named by the MD5 text of the path (names compare without case, paths
    // do not), holding the path.
    static constexpr const char* kApprovedSection = "CommandService\\Approved";

    explicit CMainWindowCommands(CZeriDarevoDlg& window);

    // The callbacks of the same names (VoipApiCallbacks.h); the service's
    // thread.
    bool GetContacts(int nKind, const std::string& sText, std::vector<TContact>& contacts);
    bool GetCallRecords(std::vector<VoipApi::TVoipApiCallRecord>& records);
    bool AudioDevice(int nOperation, std::string& sName);

    // Window's thread from here on.
    // The call once the user said Yes to it; done learns whether it started
    // and its id, also after a No (false).
    void PlaceCall(bool bKnownContact, const std::string& sTarget, bool bFlag, bool bDirectCall,
        const std::string& sUserName, uint32_t uiKind, std::function<void(bool, uint32_t)> done);
    bool UiAction(VoipApi::EVoipApiUiAction eAction, const std::string& sParameter, std::string& sOut);
    bool IsApproved(const std::string& sExecutable);
    // Asks once while the question is open; a No holds for this run.
    void AskApproval(const std::string& sExecutable);
    // Timers 34 and 35: the kept direct-call number or caller number to the
    // direct-call pane.
    void OnDirectCallTimer(Platform::UINT_PTR uiId);

    // The posted call control (wParam the call id, lParam the operation).
    void OnCallControl(Platform::WPARAM wParam, Platform::LPARAM lParam);

private:
    bool SetUserStatus(const std::string& sWord, std::string& sOut);
    std::string SetSmsOriginator(const std::string& sInput);
    bool SendDtmf(const std::string& sInput);
    void Report(int32_t iCallId, int iOperation, const std::string& sText);

    CZeriDarevoDlg& m_window;
    std::string m_sDirectCallNumber;
    std::string m_sDirectCallCaller;
    std::string m_sSmsText;
    std::string m_sSmsOriginator;
    std::set<std::string> m_asking;
    std::set<std::string> m_refused;
};

} // namespace Zeq::Ng
