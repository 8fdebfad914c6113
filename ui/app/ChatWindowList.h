#pragma once
// The main window's open chat windows and the way the data sessions reach
// them: requests accepted or refused by kind and privacy, a chat window
// opened when chat text arrives on a session that has none, every report of
// a chat session passed to its window. UI thread, under the framework lock.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/panes/ChatDlg.h"
#include "ui/panes/ChatHistory.h"

class CVoipSignalingMessageV2;

namespace Zeq::Ng {

// Session kinds.
inline constexpr uint32_t kSessionContactList = 2;
inline constexpr uint32_t kSessionChat = 3;
inline constexpr uint32_t kSessionPicture = 5;
inline constexpr uint32_t kSessionSupportChat = 7;
// Refusal reasons: a kind not wanted or not allowed; a contact list that
// cannot be taken now.
inline constexpr uint32_t kRefuseUnwanted = 24;
inline constexpr uint32_t kRefuseNotNow = 2;

struct TSessionRequest
{
    uint32_t uiKind = 0;
    // "AllowChats" 1: chats only from contacts.
    bool bChatsOnlyFromContacts = false;
    bool bFromContact = false;
    // The incoming-contacts page exists and is not on screen.
    bool bContactListPossible = false;
    // The web configuration's DISPLAYPICTURES.
    bool bPicturesAllowed = false;
};

struct TSessionAnswer
{
    bool bAccept = false;
    uint32_t uiReason = 0;
    bool operator==(const TSessionAnswer&) const = default;
};

TSessionAnswer DecideSessionRequest(const TSessionRequest& request);

// The kernel and the desktop as the chat windows and their list use them.
class IChatKernel
{
public:
    virtual ~IChatKernel() = default;
    // A new outbound session of the kind; its call id, or -1.
    virtual int32_t StartSession(uint32_t uiKind, const std::string& sUserName) = 0;
    virtual bool SendSessionMessage(int32_t iCallId, CVoipSignalingMessageV2& message) = 0;
    virtual void EndSession(int32_t iCallId, uint32_t uiReason) = 0;
    virtual void AcceptSession(int32_t iCallId) = 0;
    virtual void RejectSession(int32_t iCallId, uint32_t uiReason) = 0;
    virtual bool GetSessionPeer(int32_t iCallId, std::string& sUserName, std::string& sDisplayName) = 0;
    virtual uint32_t GetSessionKind(int32_t iCallId) = 0;
    virtual bool IsContact(const std::string& sUserName) = 0;
    virtual std::string GetOwnUserName() = 0;
    virtual std::string GetOwnDisplayName() = 0;
    virtual void StartCall(const std::string& sDestination) = 0;
    virtual void PlayNewLineSound() = 0;
    virtual void RegisterStateListener(bool bAdd, Platform::HWND hWnd, Platform::UINT uiMsg) = 0;
};

class CChatWindowList : public IChatWindowHost
{
public:
    explicit CChatWindowList(IChatKernel& kernel);
    ~CChatWindowList() override;
    CChatWindowList(const CChatWindowList&) = delete;
    CChatWindowList& operator=(const CChatWindowList&) = delete;

    // One report of a data session (wParam of its message).
    void OnSessionEvent(uint32_t uiEvent, int32_t iCallId, uint32_t uiKind, const CVoipSignalingMessageV2* pMessage,
        const TSessionRequest& policy);
    // The user chose to chat with a contact: that contact's window, or a
    // new one.
    void OpenChatWindow(const std::string& sUserName);

    CChatDlg* FindBySession(int32_t iCallId);
    CChatDlg* FindByUser(const std::string& sUserName);
    size_t GetCount() const { return m_windows.size(); }
    // Sends the message to every open window and waits for each; how many
    // were open.
    size_t Broadcast(Platform::UINT uiMsg, Platform::WPARAM wParam, Platform::LPARAM lParam);
    // Closes every window (the main window goes away).
    void DestroyAll();

    // IChatWindowHost
    IChatSessionLink& GetChatSessionLink(bool bSupport) override;
    CChatHistory& GetChatHistory() override { return m_history; }
    std::string GetOwnUserName() override { return m_kernel.GetOwnUserName(); }
    std::string GetOwnDisplayName() override { return m_kernel.GetOwnDisplayName(); }
    bool GetSessionPeer(int32_t iCallId, std::string& sUserName, std::string& sDisplayName) override
    {
        return m_kernel.GetSessionPeer(iCallId, sUserName, sDisplayName);
    }
    void StartCall(const std::string& sDestination) override { m_kernel.StartCall(sDestination); }
    void PlayNewLineSound() override { m_kernel.PlayNewLineSound(); }
    void RegisterStateListener(bool bAdd, Platform::HWND hWnd, Platform::UINT uiMsg) override
    {
        m_kernel.RegisterStateListener(bAdd, hWnd, uiMsg);
    }
    void OnChatWindowClosed(CChatDlg& window) override;

private:
    // The sessions of one kind.
    class CKindLink : public IChatSessionLink
    {
    public:
        CKindLink(IChatKernel& kernel, uint32_t uiKind)
            : m_kernel(kernel)
            , m_uiKind(uiKind)
        {
        }
        int32_t StartChatSession(const std::string& sUserName) override
        {
            return m_kernel.StartSession(m_uiKind, sUserName);
        }
        bool SendSessionMessage(int32_t iCallId, CVoipSignalingMessageV2& message) override
        {
            return m_kernel.SendSessionMessage(iCallId, message);
        }
        void EndSession(int32_t iCallId, uint32_t uiReason) override { m_kernel.EndSession(iCallId, uiReason); }

    private:
        IChatKernel& m_kernel;
        const uint32_t m_uiKind;
    };

    void OnChatSessionEvent(uint32_t uiEvent, int32_t iCallId, const CVoipSignalingMessageV2* pMessage,
        const TSessionRequest& policy);
    // Windows closed since the last event; they go once no handler of
    // theirs runs.
    void DropClosed() { m_closed.clear(); }

    IChatKernel& m_kernel;
    CKindLink m_chatLink;
    CKindLink m_supportLink;
    CChatHistory m_history;
    std::vector<std::unique_ptr<CChatDlg>> m_windows;
    std::vector<std::unique_ptr<CChatDlg>> m_closed;
};

} // namespace Zeq::Ng
