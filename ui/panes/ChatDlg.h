#pragma once
// The chat window: the conversation with one contact (or the service's
// support staff) in a read-only transcript, an input box of at most 512
// characters, Send and Call, and a status bar with the last-message and
// writing texts. It starts its contact's session itself, queues lines until
// the session connects, sends writing notices and writes every line to the
// contact's chat history. The main window owns it and hands it the reports
// of its sessions. UI thread only.
#include <cstdint>
#include <ctime>
#include <string>

#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "ui/controls/DialogResizer.h"
#include "ui/controls/GdiImageCtrl.h"
#include "ui/controls/HyperEdit.h"
#include "ui/panes/ChatSessions.h"
#include "ui/panes/ChatTranscript.h"

class CVoipSignalingMessageV2;

namespace Zeq::Ng {

class CChatDlg;
class CChatHistory;

// What a chat window asks of the main window.
class IChatWindowHost
{
public:
    virtual ~IChatWindowHost() = default;
    // The sessions of chat windows, or of support-staff windows.
    virtual IChatSessionLink& GetChatSessionLink(bool bSupport) = 0;
    virtual CChatHistory& GetChatHistory() = 0;
    virtual std::string GetOwnUserName() = 0;
    virtual std::string GetOwnDisplayName() = 0;
    // The peer of a session; false when the session is gone.
    virtual bool GetSessionPeer(int32_t iCallId, std::string& sUserName, std::string& sDisplayName) = 0;
    virtual void StartCall(const std::string& sDestination) = 0;
    // The kernel's connection state goes to the window as uiMsg (wParam the
    // state) while it listens.
    virtual void RegisterStateListener(bool bAdd, Platform::HWND hWnd, Platform::UINT uiMsg) = 0;
    // The new-line sound, without waiting for a busy device.
    virtual void PlayNewLineSound() = 0;
    // The window closed and ended its sessions; the host lets it go later,
    // never inside this call.
    virtual void OnChatWindowClosed(CChatDlg& window) = 0;
};

inline constexpr Platform::UINT IDD_CHAT = 795;
inline constexpr Platform::UINT IDC_CHAT_TRANSCRIPT = 1020;
inline constexpr Platform::UINT IDC_CHAT_INPUT = 1400;
inline constexpr Platform::UINT IDC_CHAT_SEND = 1099;
inline constexpr Platform::UINT IDC_CHAT_CALL = 1541;
inline constexpr Platform::UINT IDC_CHAT_CONTACT_PICTURE = 1287;
inline constexpr Platform::UINT IDC_CHAT_OWN_PICTURE = 1289;
// The kernel's connection state; the kernel's notifications the main
// window passes on (only a contact's status change is read).
inline constexpr Platform::UINT kChatStateMsg = Platform::WM_APP + 0;
inline constexpr Platform::UINT kChatKernelMsg = Platform::WM_APP + 5;
// A contact's display picture changed (lParam the user name as a const
// std::string*); the user's own picture changed.
inline constexpr Platform::UINT kChatContactPictureMsg = Platform::WM_APP + 19;
inline constexpr Platform::UINT kChatOwnPictureMsg = Platform::WM_APP + 20;
// The own picture's folder below the data folder, and the largest picture
// file shown.
inline constexpr const char* kOwnPictureFolder = "My Display Pictures";
inline constexpr size_t kMaxPictureBytes = 51200;
inline constexpr int kMaxChatInputChars = 512;
// The writing notice is withdrawn this long after the last keystroke.
inline constexpr Platform::UINT kWritingTimeoutMs = 5000;
// Shown after a line that could not be sent; it goes out with the next
// session.
inline constexpr const char* kUndeliveredMark = " (not delivered)";

// Session events as the sessions report them.
enum EChatSessionEvent : uint32_t {
    cseRequest = 1,
    cseEnded = 2,
    cseState3 = 3,
    cseConnected = 4,
    cseState5 = 5,
    cseFailed = 6,
    cseOtherMessage = 100,
    cseChatData = 101,
    cseContactData = 102,
    cseMessage = 103,
};

class CChatDlg : public Platform::CDialog
{
public:
    // For a contact the user chose; the session starts when the window opens.
    CChatDlg(IChatWindowHost& host, const std::string& sUserName, bool bSupport);
    // For a session a peer started.
    CChatDlg(IChatWindowHost& host, int32_t iCallId, bool bSupport);

    // Creates the window from its template, owned by nobody, and shows it.
    bool CreateAndShow();

    // One session report; true when the window used it.
    bool OnSessionEvent(uint32_t uiEvent, int32_t iCallId, const CVoipSignalingMessageV2* pMessage);
    void SetConnected(bool bConnected);
    // The contact's attribute from a presence change: whether chatting with
    // it is possible. Windows without a record of that user ignore it.
    void SetContactAvailable(const std::string& sUserName, bool bAvailable);
    void FlushPending(int32_t iCallId) { m_sessions.FlushPending(iCallId); }
    bool ForgetSession(int32_t iCallId) { return m_sessions.ForgetSession(iCallId); }
    bool HasSession(int32_t iCallId) const { return m_sessions.HasSession(iCallId); }
    bool HasContact(const std::string& sUserName) const { return m_sessions.HasContact(sUserName); }
    // The contact's stored picture, or the default one, shown at the top.
    void SetContactPicture(const std::string& sUserName);

    const std::string& GetTranscript() const { return m_transcript.GetText(); }
    std::string GetStatusText() const;

    // Local time now; tests set their own.
    time_t (*m_pfnNow)(time_t*) = &std::time;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    bool PreTranslateMessage(Platform::MSG* pMsg) override;
    // Enter and Escape never close the window.
    void OnOK() override { }
    void OnCancel() override { }
    void OnSend();
    void OnCall();
    void OnInputChange();
    void OnTimer(Platform::UINT_PTR uiId);
    void OnClose();
    void OnDestroy();
    void OnSize(Platform::UINT uiType, int iWidth, int iHeight);
    Platform::LRESULT OnConnectionState(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnKernelNotification(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnContactPictureChanged(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnOwnPictureChanged(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnGetMinMaxInfo(Platform::WPARAM wParam, Platform::LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void ReceiveMessage(int32_t iCallId, const CVoipSignalingMessageV2& message);
    void AddMessage(const std::string& sUserName, const std::string& sDisplayName, const std::string& sText);
    void SendWritingNotice(bool bWriting);
    // The picture the user chose, or the default one, at the lower right.
    void LoadOwnPicture();
    void WriteSentLineToHistory(const std::string& sText);
    std::string LastMessageText() const;
    std::string SupportName() const;

    IChatWindowHost& m_host;
    const bool m_bSupport;
    CChatSessions m_sessions;
    CChatTranscript m_transcript;
    CHyperEdit m_transcriptEdit;
    Platform::CEdit m_input;
    Platform::CStatusBarCtrl m_statusBar;
    CGdiImageCtrl m_contactPicture;
    CGdiImageCtrl m_ownPicture;
    CDialogResizer m_resizer;
    bool m_bMessageReceived = false;
    time_t m_lastReceived = 0;
    bool m_bWriting = false;
    bool m_bConnected = false;
};

} // namespace Zeq::Ng
