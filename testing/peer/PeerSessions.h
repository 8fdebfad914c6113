#pragma once
// The headless peer's data sessions with other clients, as the chat window
// and the main window keep them: chats (kind 3) carry their lines as
// session data once the session carries messages, display-picture sessions
// (kind 5) ask for the peer's 4.1.462 or later and, once the peer has a
// picture of its own, answer other clients' with it, and files go over a
// chat session into the save folder. Requests from peers wait for "accept" or
// "reject". What a transfer tells its owner is printed as "file <code> ...".
//
// Runs on the window's thread.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/calls/P2PSession.h"
#include "platform/winmsg/WindowMessages.h"

namespace Zeq::Ng {
class CP2PFileTransfer;
}

namespace Zeq::Testing {

class CPeerSessions
{
public:
    using TPrint = std::function<void(const std::string& sLine)>;
    static constexpr Platform::UINT kSessionMsg = Platform::WM_APP + 7;
    // How long an ended session keeps its call id.
    static constexpr uint32_t kCleanupMs = 3000;

    CPeerSessions(Platform::HWND hWnd, TPrint print);
    // Ends the sessions still open, as closing the chat windows does.
    ~CPeerSessions();
    CPeerSessions(const CPeerSessions&) = delete;
    CPeerSessions& operator=(const CPeerSessions&) = delete;

    // Every message of the window, after it was printed; a session's end
    // also prints "session <call id> end <reason> side <side>".
    void OnMessage(Platform::UINT uiMsg, Platform::WPARAM wParam, Platform::LPARAM lParam,
        const Platform::TPayload* pPayload);
    // "chat <user> <text>", "chat auto|manual", "contacts auto|manual",
    // "sendcontacts <user> <name>...",
    // "endchat <user>", "picture <user>", "mypicture <path>", "accept",
    // "reject", "sendfile <user> <path>", "savefolder <dir>"; false for any
    // other command.
    bool Command(const std::vector<std::string>& words);
    // Drops the transfers that have finished.
    void Pump();

private:
    struct TChat
    {
        int32_t iCallId = -1;
        // Lines waiting for the session to carry messages.
        std::vector<std::string> pending;
    };
    // An outgoing session of the kind to the user; its call id or -1.
    int32_t StartSession(uint32_t uiKind, const std::string& sUser);
    // A transfer that reports to this object, kept until it has finished.
    Ng::CP2PFileTransfer& NewTransfer(int32_t iEndsCallId = -1);
    // The own picture as a file over an accepted picture session.
    void SendPicture(int32_t iCallId);
    // The account names waiting for the contacts session, once it carries
    // messages; the session ends after them.
    void SendContacts(int32_t iCallId);
    void SendLine(int32_t iCallId, const std::string& sText);
    void OnSessionEvent(uint32_t uiCode, const Ng::CP2PSession::TNotification& notification);
    void Accept(bool bAccept);
    static void OnTransfer(void* pOwner, uint32_t uiCode, const void* pData);

    Platform::HWND m_hWnd;
    TPrint m_print;
    std::map<std::string, TChat> m_chats;
    // The last session a peer asked for, still waiting for an answer.
    int32_t m_iRequestCallId = -1;
    std::string m_sSaveFolder;
    // The own display picture: picture sessions a peer starts are accepted
    // and get it as a file; none waits for accept or reject.
    std::string m_sPicture;
    std::vector<int32_t> m_pictureSessions;
    std::map<int32_t, std::vector<std::string>> m_contactLists;
    // Chats a peer starts are accepted at once and each line goes back.
    bool m_bAutoChat = false;
    // Contacts other users send (kind 2) are taken at once.
    bool m_bAutoContacts = false;
    struct TTransfer;
    std::vector<std::unique_ptr<TTransfer>> m_transfers;
};

} // namespace Zeq::Testing
