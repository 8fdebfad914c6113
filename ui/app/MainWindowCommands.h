#pragma once
// The main window's side of the command service: what other programs on
// the desktop may read and do. A program is served only once the user
// approved its executable (remembered per path in the profile); calls and
// SMS that come from outside are placed only after the user said Yes to
// them. The user-interface actions, calls and approvals run on the window's
// thread (the bridge carries them there); the queries take the framework
// lock.
#include "desktop/VoipApiCallbacks.h"
#include "desktop/VoipApiClientGate.h"
#include "platform/winmsg/WindowMessages.h"

#include <set>
#include <string>
#include <vector>

namespace Zeq::Ng {

class CZeriDarevoDlg;

class CMainWindowCommands final : public VoipApi::IVoipApiCallbacks, public VoipApi::IVoipApiClientGate
{
public:
    // The profile section of the approved executables: one value per path,
    // named by the MD5 text of the path (names compare without case, paths
    // do not), holding the path.
    static constexpr const char* kApprovedSection = "CommandService\\Approved";

    explicit CMainWindowCommands(CZeriDarevoDlg& window);

    bool GetContacts(int nKind, const std::string& sText, std::vector<TContact>& contacts) override;
    bool GetCallRecords(std::vector<VoipApi::TVoipApiCallRecord>& records) override;
    bool AudioDevice(int nOperation, std::string& sName) override;
    bool PlaceCall(bool bKnownContact, const std::string& sTarget, uint32_t& uiCallId, bool bFlag, bool bDirectCall,
        const std::string& sUserName, uint32_t uiKind) override;
    bool CallControl(uint32_t uiCallId, VoipApi::EVoipApiCallControl eOperation) override;
    bool UiAction(VoipApi::EVoipApiUiAction eAction, const std::string& sParameter, std::string& sOut) override;

    // Window's thread.
    bool IsApproved(const std::string& sExecutable) override;
    // Asks once while the question is open; a No holds for this run.
    void AskApproval(const std::string& sExecutable) override;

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
