/*
 * Answers requests for data sessions and routes the reports of chat sessions to the windows it
 * owns. OnSessionEvent settles other kinds itself and passes both chat kinds to
 * OnChatSessionEvent, which looks for a window by call id, then by peer name, and opens one when
 * text arrives from a known peer without a window. Open windows live in m_windows; a closed one
 * moves to m_closed and is freed at the start of a later event, broadcast or OpenChatWindow call.
 * A pointer from the Find methods must not be kept past that point.
 */
#include "ui/app/ChatWindowList.h"

#include "platform/ui/session/WindowAttention.h"

#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace Zeq::Ng {

// The answer depends on nothing but the request's fields. A support chat from a stranger with
// bChatsOnlyFromContacts set gives {false, 24}; with it clear, {true, 0}.
TSessionAnswer DecideSessionRequest(const TSessionRequest& request)
{
    switch (request.uiKind) {
    case kSessionChat:
    case kSessionSupportChat:
        if (request.bChatsOnlyFromContacts && !request.bFromContact)
            return {false, kRefuseUnwanted};
        return {true, 0};
    case kSessionContactList:
        // Contact lists only from contacts, and only while the page can
        // take them.
        if (!request.bFromContact)
            return {false, kRefuseUnwanted};
        // The contact check above comes first, so a stranger gets 24 whatever the page's state,
        // and a contact gets 2 while the list cannot be taken.
        return request.bContactListPossible ? TSessionAnswer {true, 0} : TSessionAnswer {false, kRefuseNotNow};
    case kSessionPicture:
        if (request.bPicturesAllowed && request.bFromContact)
            return {true, 0};
        return {false, kRefuseUnwanted};
    default:
        return {false, kRefuseUnwanted};
    }
}

CChatWindowList::CChatWindowList(IChatKernel& kernel)
    : m_kernel(kernel)
    , m_chatLink(kernel, kSessionChat)
    , m_supportLink(kernel, kSessionSupportChat)
{
}

CChatWindowList::~CChatWindowList()
{
    DestroyAll();
}

IChatSessionLink& CChatWindowList::GetChatSessionLink(bool bSupport)
{
    if (bSupport)
        return m_supportLink;
    return m_chatLink;
}

void CChatWindowList::OnSessionEvent(uint32_t uiEvent, int32_t iCallId, uint32_t uiKind,
    const CVoipSignalingMessageV2* pMessage, const TSessionRequest& policy)
{
    DropClosed();
    if (uiKind == kSessionChat || uiKind == kSessionSupportChat) {
        OnChatSessionEvent(uiEvent, iCallId, pMessage, policy);
        return;
    }
    if (uiEvent == cseRequest) {
        std::string sPeer;
        std::string sPeerName;
        TSessionRequest request = policy;
        // The kind and contact flag in the caller's policy are overwritten. A session whose peer
        // the kernel cannot name counts as a stranger's.
        request.uiKind = uiKind;
        request.bFromContact = m_kernel.GetSessionPeer(iCallId, sPeer, sPeerName) && m_kernel.IsContact(sPeer);
        const TSessionAnswer answer = DecideSessionRequest(request);
        if (answer.bAccept)
            m_kernel.AcceptSession(iCallId);
        else
            m_kernel.RejectSession(iCallId, answer.uiReason);
    }
}

void CChatWindowList::OnChatSessionEvent(
    uint32_t uiEvent, int32_t iCallId, const CVoipSignalingMessageV2* pMessage, const TSessionRequest& policy)
{
    std::string sPeer;
    std::string sPeerName;
    const bool bPeerKnown = m_kernel.GetSessionPeer(iCallId, sPeer, sPeerName);
    CChatDlg* pWindow = FindBySession(iCallId);
    // Falling back to the name lets a further session from the same person land in the window
    // already open.
    if (pWindow == nullptr && bPeerKnown)
        pWindow = FindByUser(sPeer);
    switch (uiEvent) {
    case cseRequest: {
        TSessionRequest request = policy;
        request.uiKind = kSessionChat;
        request.bFromContact = bPeerKnown && m_kernel.IsContact(sPeer);
        const TSessionAnswer answer = DecideSessionRequest(request);
        if (answer.bAccept)
            m_kernel.AcceptSession(iCallId);
        else
            m_kernel.RejectSession(iCallId, answer.uiReason);
        break;
    }
    case cseEnded:
        if (pWindow != nullptr)
            pWindow->ForgetSession(iCallId);
        break;
    case cseConnected:
        // Narrows the match to the window holding this call id: one found by peer name alone gets
        // neither the flush nor the report at the end.
        pWindow = FindBySession(iCallId);
        if (pWindow != nullptr)
            pWindow->FlushPending(iCallId);
        break;
    case cseChatData:
        // A session whose peer is gone opens nothing.
        if (pWindow == nullptr && bPeerKnown && pMessage != nullptr && pMessage->HasChatTextV1) {
            auto pNew = std::make_unique<CChatDlg>(
                *this, iCallId, m_kernel.GetSessionKind(iCallId) == kSessionSupportChat);
            if (!pNew->CreateAndShow())
                return;
            // The dialog joins the list after CreateAndShow succeeds; on failure pNew frees it.
            // The raw pointer survives growth of the vector because the dialog lives on the heap,
            // and the text that opened the window still reaches it below.
            pWindow = m_windows.emplace_back(std::move(pNew)).get();
            pWindow->SetConnected(true);
        }
        break;
    default:
        break;
    }
    if (pWindow != nullptr)
        pWindow->OnSessionEvent(uiEvent, iCallId, pMessage);
}

void CChatWindowList::OpenChatWindow(const std::string& sUserName)
{
    DropClosed();
    CChatDlg* pWindow = FindByUser(sUserName);
    if (pWindow == nullptr) {
        auto pNew = std::make_unique<CChatDlg>(*this, sUserName, false);
        if (!pNew->CreateAndShow())
            return;
        pWindow = m_windows.emplace_back(std::move(pNew)).get();
    }
    Platform::GetWindowAttention().BringToAttention(*pWindow);
}

CChatDlg* CChatWindowList::FindBySession(int32_t iCallId)
{
    for (const auto& pWindow : m_windows) {
        if (pWindow->HasSession(iCallId))
            return pWindow.get();
    }
    return nullptr;
}

CChatDlg* CChatWindowList::FindByUser(const std::string& sUserName)
{
    for (const auto& pWindow : m_windows) {
        if (pWindow->HasContact(sUserName))
            return pWindow.get();
    }
    return nullptr;
}

size_t CChatWindowList::Broadcast(Platform::UINT uiMsg, Platform::WPARAM wParam, Platform::LPARAM lParam)
{
    DropClosed();
    size_t uiSent = 0;
    for (const auto& pWindow : m_windows) {
        if (pWindow->GetSafeHwnd() == Platform::kNoWindow)
            continue;
        pWindow->SendMessage(uiMsg, wParam, lParam);
        ++uiSent;
    }
    return uiSent;
}

// Ownership moves to m_closed instead of ending here, because the window passed in may still be
// running the handler that made this call. A window not in m_windows is ignored.
void CChatWindowList::OnChatWindowClosed(CChatDlg& window)
{
    for (auto it = m_windows.begin(); it != m_windows.end(); ++it) {
        if (it->get() == &window) {
            m_closed.push_back(std::move(*it));
            m_windows.erase(it);
            return;
        }
    }
}

void CChatWindowList::DestroyAll()
{
    while (!m_windows.empty()) {
        // Taken out of the list before DestroyWindow, so that a close notice arriving meanwhile
        // finds no entry to move and the dialog is freed at the end of this pass.
        std::unique_ptr<CChatDlg> pWindow = std::move(m_windows.front());
        m_windows.erase(m_windows.begin());
        if (pWindow->GetSafeHwnd() != Platform::kNoWindow)
            pWindow->DestroyWindow();
    }
    m_closed.clear();
}

} // namespace Zeq::Ng
