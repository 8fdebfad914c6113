// The main window's data sessions: chats, support chats and the requests of
// other kinds, handed to the chat window list over the kernel.
#include "ui/app/ZeriDarevoDlg.h"

#include "client/calls/KernelSessionHost.h"
#include "client/calls/P2PSession.h"
#include "client/kernel/Kernel.h"
#include "client/kernel/SoundPlayer.h"
#include "client/kernel/TranslatedStrings.h"
#include "client/kernel/web/WebConfig.h"
#include "client/stores/ContactStore.h"
#include "client/stores/controls/HistoryComboModel.h"
#include "desktop/sounds/WaveSound.h"
#include "framework/core/FrameworkLock.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "ui/app/CallControl.h"
#include "ui/app/ChatWindowList.h"
#include "ui/app/ContactImportDialogs.h"
#include "ui/app/base/AppTexts.h"
#include "ui/contacts/ChildDlgContacts.h"
#include "ui/contacts/DisplayPictureReply.h"
#include "ui/panes/KernelUi.h"

namespace Zeq::Ng {

using namespace Platform;

namespace {

// How long a session of ours stays in the kernel's table after its end.
constexpr uint32_t kSessionCleanupMs = 3000;
// The peer's client cannot take the session's kind.
constexpr uint16_t kResultUnsupported = 13;
constexpr uint32_t IDS_PEER_TOO_OLD = 578;
constexpr int kNewLineSound = 945;
constexpr uint32_t kDefaultDevice = static_cast<uint32_t>(-1);

// The process-wide kernel as the chat windows use it; sessions report to the
// main window.
class CKernelChat : public IChatKernel
{
public:
    explicit CKernelChat(CZeriDarevoDlg& window)
        : m_window(window)
    {
    }
    // Returns the call ID of the new session, or -1 when it could not be started. After a failure
    // the unique_ptr still owns the session and deletes it. The session's events arrive at the
    // main window as kSessionMsg.
    int32_t StartSession(uint32_t uiKind, const std::string& sUserName) override
    {
        Synchronization::CFrameworkLock lock;
        auto pSession = std::make_unique<CP2PSession>(StartKernelSessions(), m_window.GetSafeHwnd(), CZeriDarevoDlg::kSessionMsg);
        int32_t iCallId = -1;
        if (!pSession->StartOutbound(uiKind, sUserName, "", iCallId, kSessionCleanupMs))
            return -1;
        // The session lives in the kernel's table until its cleanup.
        (void)pSession.release();
        return iCallId;
    }
    bool SendSessionMessage(int32_t iCallId, CVoipSignalingMessageV2& message) override
    {
        return GetKernel().SendP2PSessionMessage(iCallId, message);
    }
    void EndSession(int32_t iCallId, uint32_t uiReason) override { GetKernel().EndP2PSession(iCallId, uiReason); }
    void AcceptSession(int32_t iCallId) override { GetKernel().AcceptP2PSession(iCallId, 0); }
    void RejectSession(int32_t iCallId, uint32_t uiReason) override
    {
        GetKernel().RejectP2PSession(iCallId, uiReason, 0);
    }
    // Fails only when the call has no user name. A missing display name is replaced by the user
    // name, so a peer known just as "bob" gives "bob" for both.
    bool GetSessionPeer(int32_t iCallId, std::string& sUserName, std::string& sDisplayName) override
    {
        CKernel& kernel = GetKernel();
        if (!kernel.GetCallOtherPartyName(iCallId, sUserName))
            return false;
        if (!kernel.GetP2PSessionPeerName(iCallId, sDisplayName))
            sDisplayName = sUserName;
        return true;
    }
    uint32_t GetSessionKind(int32_t iCallId) override { return GetKernel().GetP2PSessionKind(iCallId); }
    bool IsContact(const std::string& sUserName) override
    {
        // Filled for the sake of the call and not read afterwards: a contact of whichever kind
        // counts.
        uint32_t uiKind = 0;
        return m_window.GetKernelUi().GetContactStore().Exists(sUserName, uiKind);
    }
    std::string GetOwnUserName() override { return m_window.GetKernelUi().GetLoggedOnUserName(); }
    std::string GetOwnDisplayName() override
    {
        const TContact& own = m_window.GetOwnContact();
        return own.displayName.empty() ? GetOwnUserName() : own.displayName;
    }
    void StartCall(const std::string& sDestination) override
    {
        CCallControl::TCallRequest request;
        request.sDestination = sDestination;
        m_window.GetCallControl().StartCall(request);
    }

    void RegisterStateListener(bool bAdd, HWND hWnd, UINT uiMsg) override
    {
        GetKernel().RegisterStateListener(bAdd, hWnd, uiMsg);
    }
    // Loads the sound at the first line and keeps it. A sample rate of 0 marks it as not loaded,
    // so a failed load is tried again at the next line. The player is kept too, but opened with
    // the sound's format each time. A failure on the way leaves the line silent and is not
    // reported.
    void PlayNewLineSound() override
    {
        if (m_newLine.GetSampleRate() == 0 && !LoadNewLineSound())
            return;
        if (!m_pPlayer)
            m_pPlayer = std::make_unique<CSoundPlayer>();
        if (m_pPlayer->Open(kDefaultDevice, "", m_newLine.IsStereo(), m_newLine.GetSampleRate(),
                m_newLine.GetBitsPerSample()))
            m_pPlayer->Play(m_newLine.GetData(), m_newLine.GetSize(), 1);
    }

private:
    // A resource without a format plays nothing.
    bool LoadNewLineSound() { return m_newLine.LoadFromResource(kNewLineSound) && m_newLine.GetSampleRate() != 0; }

    CZeriDarevoDlg& m_window;
    // Declared before the player, so the player is destroyed first and the samples outlive it.
    Sounds::CWaveSound m_newLine;
    // Made at the first line, on the sound outputs installed by then.
    std::unique_ptr<CSoundPlayer> m_pPlayer;
};

} // namespace

// Answers a request for the own picture without a chat window. The caller supplies the general
// settings in the request; the session kind and whether the peer is a contact are filled in here
// on a copy, and DecideSessionRequest turns them into an acceptance or a rejection with a reason.
void CZeriDarevoDlg::AnswerPictureSession(int32_t iCallId, const TSessionRequest& request)
{
    std::string sPeer;
    std::string sPeerName;
    TSessionRequest policy = request;
    policy.uiKind = kSessionPicture;
    policy.bFromContact = m_pChatKernel != nullptr && m_pChatKernel->GetSessionPeer(iCallId, sPeer, sPeerName)
        && m_pChatKernel->IsContact(sPeer);
    const TSessionAnswer answer = DecideSessionRequest(policy);
    // If the reply cannot be attached, the unique_ptr keeps it and deletes it on return.
    auto pReply = std::make_unique<CDisplayPictureReply>();
    // Once attached to its session the reply ends itself.
    if (answer.bAccept ? pReply->Accept(iCallId) : pReply->Reject(iCallId, answer.uiReason))
        (void)pReply.release();
}

// Makes the list at its first use. The chat kernel is made before the list, which is constructed
// with a reference to it. After this call m_pChatKernel is set as well.
CChatWindowList& CZeriDarevoDlg::GetChatWindows()
{
    if (!m_pChatWindows) {
        m_pChatKernel = std::make_unique<CKernelChat>(*this);
        m_pChatWindows = std::make_unique<CChatWindowList>(*m_pChatKernel);
        // History is kept only if the stored value is exactly 1; without an entry the default of 0
        // leaves it off.
        m_pChatWindows->GetChatHistory().SetKeepHistory(m_profile.GetProfileInt("Privacy", "KeepChatHistory", 0) == 1);
    }
    return *m_pChatWindows;
}

void CZeriDarevoDlg::OnChatButton()
{
    // The selection survives while another pane shows. Without this test the button would open a
    // chat for a contact that the user cannot see.
    if (GetCurrentPane() != CCallControl::kContactsPane)
        return;
    CChildDlgContacts& pane = ContactsPane();
    // With several contacts selected, only the first one gets a chat window.
    const CContactListModel::TItem* pItem = pane.GetList().Model().GetFirstSelected();
    // A group header names nobody.
    if (pItem == nullptr || CContactListModel::IsHeader(pItem))
        return;
    const std::string sUserName = CContactListModel::GetUserName(pItem);
    if (!sUserName.empty())
        OpenChatWindow(sUserName);
}

// Handles one event of a data session. wParam holds the event, and the session's ID, kind and
// message come in the payload. Picture requests are answered directly; the rest goes to the chat
// window list first, and then a received contact list or an unsupported session kind gets its
// extra step.
LRESULT CZeriDarevoDlg::OnSessionEvent(WPARAM wParam, LPARAM)
{
    // Moved out of the window, so the payload belongs to this call and pMessage stays valid to its
    // end, even if other messages are handled while the message box below is up.
    const TPayloadPtr pPayload = std::move(GetPayload());
    const auto* pNotification = dynamic_cast<const CP2PSession::TNotification*>(pPayload.get());
    // A payload of another type makes the cast give null, and the event is dropped. The same
    // happens once the window has no handle.
    if (pNotification == nullptr || GetSafeHwnd() == kNoWindow)
        return 0;
    Synchronization::CFrameworkLock lock;
    const auto uiEvent = static_cast<uint32_t>(wParam);
    const CVoipSignalingMessageV2* pMessage = pNotification->pMessage.get();
    TSessionRequest policy;
    // Only the value 1 limits chats to contacts. Without an entry the default of 0 applies, and
    // the limit is off.
    policy.bChatsOnlyFromContacts = m_profile.GetProfileInt("Privacy", "AllowChats", 0) == 1;
    const CWebConfig* pConfig = GetWebConfig();
    // Without a web configuration, pictures are not allowed.
    policy.bPicturesAllowed = pConfig != nullptr && pConfig->GetDisplayPictures();
    // The window's tests run with imports that take no contact lists.
    auto* pReceived = dynamic_cast<IReceivedContacts*>(m_pImports.get());
    policy.bContactListPossible = pReceived != nullptr && pReceived->CanTakeContactList();
    // Only the request itself takes this way. Later events of a picture session go on to the chat
    // window list.
    if (pNotification->uiSessionKind == kSessionPicture && uiEvent == cseRequest) {
        AnswerPictureSession(pNotification->iCallId, policy);
        return 0;
    }
    // Must stay ahead of the contact list step: GetChatWindows makes m_pChatKernel if there is
    // none yet, and the code below uses that pointer without a null check.
    GetChatWindows().OnSessionEvent(uiEvent, pNotification->iCallId, pNotification->uiSessionKind, pMessage, policy);
    std::string sSender;
    std::string sSenderName;
    // The sender is the session's peer, whom the service names, not the
    // name the message itself carries.
    if (pNotification->uiSessionKind == kSessionContactList && uiEvent == cseContactData && pMessage != nullptr
        && pReceived != nullptr && m_pChatKernel->GetSessionPeer(pNotification->iCallId, sSender, sSenderName))
        pReceived->TakeContactList(*pMessage, sSender);
    const bool bChat = pNotification->uiSessionKind == kSessionChat
        || pNotification->uiSessionKind == kSessionSupportChat;
    // Not each event carries a message, nor each message a result, so both are tested before the
    // code is read. A peer that fails a non-chat session with result 13 brings up the box; chat
    // kinds are left to the chat window list.
    if (!bChat && uiEvent == cseFailed && pMessage != nullptr && pMessage->HasResultV1
        && pMessage->ResultV1.uiResultCode == kResultUnsupported) {
        // Other threads may take the lock while the box is up.
        Synchronization::CFrameworkLockRelease release;
        // Runs a modal box with the framework lock released. The lock is taken again when this
        // block ends, before the method returns.
        AppMessageBox(this, LoadTranslatedString(IDS_PEER_TOO_OLD), nullptr, MB_OK);
    }
    return 0;
}

} // namespace Zeq::Ng
