/*
 * Turns typed commands and session notifications into chats, contact lists, pictures and file
 * transfers over the kernel's peer-to-peer sessions. Command and OnMessage are the ways in, Pump
 * clears up afterwards, and each takes the framework lock before it touches the shared state. A
 * command that needs a new session starts it and keeps the data to send under its call id or user.
 * OnSessionEvent sends that data once the session can carry it and forgets it when the session
 * ends. Transfers report through OnTransfer, which prints their lines.
 */
#include "testing/peer/PeerSessions.h"

#include "client/calls/P2PFileTransfer.h"
#include "client/calls/P2PSession.h"
#include "client/calls/KernelSessionHost.h"
#include "client/kernel/Kernel.h"
#include "client/stores/ContactMessage.h"
#include "client/stores/DisplayPicture.h"
#include "framework/core/FrameworkLock.h"

namespace Zeq::Testing {

using namespace Zeq::Ng;
using Lock = Synchronization::CFrameworkLock;

namespace {

// The destructor looks for open sessions under the call ids 0 to 63.
constexpr int32_t kPeerSessionsCallIds = 64;
constexpr uint32_t kKindContacts = 2;
constexpr uint32_t kKindChat = 3;
constexpr uint32_t kKindSupportChat = 7;
constexpr uint32_t kKindPicture = 5;
constexpr uint32_t kTypeFileOffer = 319;
// The end reason of a chat window that closes.
constexpr uint32_t kPeerSessionsReasonNormal = 1;
// A session kind that is not wanted.
constexpr uint32_t kReasonUnwanted = 24;
// Progress is printed for the first block and then once a mebibyte.
constexpr uint32_t kProgressStep = 1 << 20;

} // namespace

// One transfer and what its owner needs to print its progress.
struct CPeerSessions::TTransfer
{
    // A plain back pointer: the owner holds the transfer in m_transfers, so it outlives it.
    CPeerSessions* pOwner = nullptr;
    std::unique_ptr<CP2PFileTransfer> pTransfer;
    // The byte count of the last progress line, from which the next step is measured.
    uint32_t uiPrinted = 0;
    bool bProgressPrinted = false;
    // The session that ends with the transfer (a picture's), or -1.
    int32_t iEndsCallId = -1;
};

CPeerSessions::CPeerSessions(Platform::HWND hWnd, TPrint print)
    : m_hWnd(hWnd)
    , m_print(std::move(print))
{
    Lock lock;
    StartKernelSessions();
}

// Needs a running kernel, so this object has to go before the kernel's shutdown steps.
CPeerSessions::~CPeerSessions()
{
    Lock lock;
    // Transfers find their session by call id through the kernel, so they go before the sessions
    // are deleted.
    m_transfers.clear();
    CKernel& kernel = GetKernel();
    for (int32_t iCallId = 0; iCallId < kPeerSessionsCallIds; ++iCallId) {
        if (CP2PSession* pSession = kernel.GetP2PSession(iCallId)) {
            pSession->End(kPeerSessionsReasonNormal);
            // StartSession gave up its ownership, so the sessions left in the table are deleted
            // here.
            delete pSession;
        }
    }
}

void CPeerSessions::OnMessage(
    Platform::UINT uiMsg, Platform::WPARAM wParam, Platform::LPARAM, const Platform::TPayload* pPayload)
{
    // The cast yields null for a missing payload as well as for one of another type, so one test
    // below covers both.
    const auto* pNotification = dynamic_cast<const CP2PSession::TNotification*>(pPayload);
    if (uiMsg != kSessionMsg || pNotification == nullptr)
        return;
    Lock lock;
    OnSessionEvent(static_cast<uint32_t>(wParam), *pNotification);
}

void CPeerSessions::OnSessionEvent(uint32_t uiCode, const CP2PSession::TNotification& notification)
{
    CKernel& kernel = GetKernel();
    const int32_t iCallId = notification.iCallId;
    const uint32_t uiKind = notification.uiSessionKind;
    switch (uiCode) {
    // A picture request is accepted here once there is an own picture. Without one it waits for an
    // answer like the other kinds.
    case CP2PSession::ntfPrepared: {
        if (uiKind == kKindPicture && !m_sPicture.empty()) {
            m_pictureSessions.push_back(iCallId);
            kernel.AcceptP2PSession(iCallId, kCleanupMs);
            break;
        }
        // One request is remembered at a time: if session 4 asks while session 3 still waits,
        // "accept" answers 4.
        m_iRequestCallId = iCallId;
        std::string sUser;
        const bool bChat = uiKind == kKindChat || uiKind == kKindSupportChat;
        // Filed under the peer's name, so that a later "chat" or "sendfile" to that user goes over
        // the session the peer started.
        if (bChat && kernel.GetCallOtherPartyName(iCallId, sUser))
            m_chats[sUser].iCallId = iCallId;
        if ((bChat && m_bAutoChat) || (uiKind == kKindContacts && m_bAutoContacts))
            Accept(true);
        break;
    }
    case CP2PSession::ntfDataKind3Or7:
        // The echo sends lines only: a writing notice would come back as one.
        if (m_bAutoChat && notification.pMessage && notification.pMessage->HasChatTextV1)
            SendLine(iCallId, notification.pMessage->ChatTextV1.sChatText);
        break;
    case CP2PSession::ntfDirectTimedOut:
        // Through the server: the picture goes that way.
        SendPicture(iCallId);
        break;
    // Falls through, so an active session also sends what a connected one does. Whatever Connected
    // already sent is gone from the lists by then and is not sent twice.
    case CP2PSession::ntfActive:
        SendPicture(iCallId);
        [[fallthrough]];
    case CP2PSession::ntfConnected:
        SendContacts(iCallId);
        // The chat window waits for Active; lines go through the server before.
        for (auto& [sUser, chat] : m_chats) {
            if (chat.iCallId != iCallId)
                continue;
            // Lines leave in the order they were typed; the clear below keeps a later event from
            // repeating them.
            for (const std::string& sText : chat.pending)
                SendLine(iCallId, sText);
            chat.pending.clear();
        }
        break;
    case CP2PSession::ntfEnded: {
        uint32_t uiReason = 0;
        uint32_t uiSide = 0;
        // The session may already have left the table. Then there is no reason to print, but the
        // call id must still be removed from the lists below.
        if (kernel.GetP2PSession(iCallId) != nullptr) {
            kernel.GetP2PSessionEndInfo(iCallId, uiReason, uiSide);
            m_print("session " + std::to_string(iCallId) + " end " + std::to_string(uiReason) + " side "
                + std::to_string(uiSide));
        }
        // Resetting the chat drops its unsent lines too, and the next "chat" to this user starts a
        // new session.
        for (auto& [sUser, chat] : m_chats) {
            if (chat.iCallId == iCallId)
                chat = TChat();
        }
        if (m_iRequestCallId == iCallId)
            m_iRequestCallId = -1;
        std::erase(m_pictureSessions, iCallId);
        m_contactLists.erase(iCallId);
        break;
    }
    case CP2PSession::ntfOther:
        // A file offered over the session.
        if (notification.pMessage && notification.pMessage->Header.uiMessageType == kTypeFileOffer) {
            // Each offer gets its own transfer, which Accept later finds by its state.
            NewTransfer().OnOffer(iCallId, *notification.pMessage);
        }
        break;
    default:
        break;
    }
}

// The caller holds the framework lock. When the start is refused, the unique_ptr destroys the
// session and the caller gets -1, which it must not use as a call id.
int32_t CPeerSessions::StartSession(uint32_t uiKind, const std::string& sUser)
{
    auto pSession = std::make_unique<CP2PSession>(StartKernelSessions(), m_hWnd, kSessionMsg);
    // A display picture needs a peer that knows how to send one.
    if (uiKind == kKindPicture)
        pSession->SetMinimumPeerVersion(4, 1, 462, -1);
    int32_t iCallId = -1;
    if (!pSession->StartOutbound(uiKind, sUser, "", iCallId, kCleanupMs)) {
        m_print("session refused " + sUser);
        return -1;
    }
    // The session lives in the engine's table until its cleanup.
    (void)pSession.release();
    return iCallId;
}

// The callback keeps the address of the TTransfer, so that lives on the heap, where it stays put
// when m_transfers grows. The returned reference is good until Pump drops the finished transfer.
CP2PFileTransfer& CPeerSessions::NewTransfer(int32_t iEndsCallId)
{
    auto pTransfer = std::make_unique<TTransfer>();
    pTransfer->pOwner = this;
    pTransfer->iEndsCallId = iEndsCallId;
    pTransfer->pTransfer = std::make_unique<CP2PFileTransfer>(
        &OnTransfer, pTransfer.get(), [](int32_t iCallId) { return GetKernel().GetP2PSession(iCallId); });
    return *m_transfers.emplace_back(std::move(pTransfer))->pTransfer;
}

void CPeerSessions::SendLine(int32_t iCallId, const std::string& sText)
{
    CVoipSignalingMessageV2 message;
    message.HasChatTextV1 = true;
    message.ChatTextV1.sChatText = sText;
    if (!GetKernel().SendP2PSessionMessage(iCallId, message))
        m_print("chat not sent " + std::to_string(iCallId));
}

// The words must not be empty, since the first is read unchecked. True means the command was
// recognised, even if it was then refused with a printed line.
bool CPeerSessions::Command(const std::vector<std::string>& words)
{
    Lock lock;
    CKernel& kernel = GetKernel();
    const std::string& sCommand = words[0];
    // Tested before the general form and by exact word count: "chat auto" sets the switch, while
    // "chat auto hi" sends "hi" to a user named auto.
    if (sCommand == "chat" && words.size() == 2 && (words[1] == "auto" || words[1] == "manual")) {
        m_bAutoChat = words[1] == "auto";
    } else if (sCommand == "contacts" && words.size() == 2 && (words[1] == "auto" || words[1] == "manual")) {
        m_bAutoContacts = words[1] == "auto";
    } else if (sCommand == "chat" && words.size() >= 3) {
        // The words are joined again with single spaces, so a run of spaces in the typed line
        // comes out as one.
        std::string sText = words[2];
        for (size_t i = 3; i < words.size(); ++i)
            sText += " " + words[i];
        TChat& chat = m_chats[words[1]];
        const CP2PSession* pSession = chat.iCallId != -1 ? kernel.GetP2PSession(chat.iCallId) : nullptr;
        if (pSession != nullptr && pSession->IsActive()) {
            SendLine(chat.iCallId, sText);
            return true;
        }
        // A session still being set up takes the line when it carries messages.
        if (pSession == nullptr || pSession->GetState() >= CP2PSession::stLocalEnding)
            chat.iCallId = StartSession(kKindChat, words[1]);
        // OnSessionEvent sends the line when the session connects. If the start was refused, the
        // id is -1 and the line is dropped.
        if (chat.iCallId != -1)
            chat.pending.push_back(sText);
    } else if (sCommand == "endchat" && words.size() == 2) {
        const auto it = m_chats.find(words[1]);
        if (it != m_chats.end() && it->second.iCallId != -1)
            kernel.EndP2PSession(it->second.iCallId, kPeerSessionsReasonNormal);
    } else if (sCommand == "sendcontacts" && words.size() >= 3) {
        // The names are kept under the new call id, where SendContacts looks for them:
        // "sendcontacts bob ann joe" stores ann and joe.
        const int32_t iCallId = StartSession(kKindContacts, words[1]);
        if (iCallId != -1)
            m_contactLists[iCallId].assign(words.begin() + 2, words.end());
    } else if (sCommand == "picture" && words.size() == 2) {
        StartSession(kKindPicture, words[1]);
    } else if ((sCommand == "accept" || sCommand == "reject") && words.size() == 1) {
        Accept(sCommand == "accept");
    } else if (sCommand == "sendfile" && words.size() == 3) {
        // A file needs a chat session that is already active; unlike "chat", this command starts
        // none.
        const auto it = m_chats.find(words[1]);
        const CP2PSession* pSession = it != m_chats.end() && it->second.iCallId != -1
            ? kernel.GetP2PSession(it->second.iCallId)
            : nullptr;
        if (pSession == nullptr || !pSession->IsActive()) {
            m_print("sendfile refused " + words[1]);
            return true;
        }
        NewTransfer().StartSend(it->second.iCallId, words[2]);
    } else if (sCommand == "mypicture" && words.size() == 2) {
        // As the chooser's OK: the picture and its sum, told to the service.
        uint32_t uiSum = 0;
        // The sum is computed first, so a failure leaves the earlier picture in place.
        if (!ComputeFileByteSum(words[1], uiSum)) {
            m_print("mypicture refused " + words[1]);
            return true;
        }
        m_sPicture = words[1];
        kernel.SendDisplayPictureChecksum(static_cast<int32_t>(uiSum));
        m_print("mypicture " + std::to_string(uiSum));
    } else if (sCommand == "savefolder" && words.size() == 2) {
        m_sSaveFolder = words[1];
    } else {
        // A known command with the wrong number of words also ends here, for example "sendfile"
        // with a space in its path.
        return false;
    }
    return true;
}

// Called for both Connected and Active. The list is erased after the first pass, so the second
// call finds nothing and returns.
void CPeerSessions::SendContacts(int32_t iCallId)
{
    const auto it = m_contactLists.find(iCallId);
    if (it == m_contactLists.end())
        return;
    // As the send-contacts dialog: one message per contact, then the end.
    for (const std::string& sUser : it->second) {
        TContact contact;
        contact.kind = TContact::kAccount;
        contact.userName = sUser;
        CVoipSignalingMessageV2 message;
        message.HasUserInfoV2 = true;
        ContactToUserInfo(contact, &message, nullptr);
        if (!GetKernel().SendP2PSessionMessage(iCallId, message))
            m_print("contacts not sent " + std::to_string(iCallId));
    }
    m_print("contacts sent " + std::to_string(it->second.size()));
    m_contactLists.erase(it);
    GetKernel().EndP2PSession(iCallId, kPeerSessionsReasonNormal);
}

// Does nothing unless the call id is in m_pictureSessions, so it can be called for a session of
// any kind.
void CPeerSessions::SendPicture(int32_t iCallId)
{
    const auto it = std::find(m_pictureSessions.begin(), m_pictureSessions.end(), iCallId);
    if (it == m_pictureSessions.end())
        return;
    // Once per session; the session ends when the transfer does.
    m_pictureSessions.erase(it);
    NewTransfer(iCallId).StartSend(iCallId, m_sPicture);
}

// Answers one thing per call: the newest waiting file offer, else the remembered session request.
void CPeerSessions::Accept(bool bAccept)
{
    // A file offer that waits comes first, then a session request.
    for (auto it = m_transfers.rbegin(); it != m_transfers.rend(); ++it) {
        CP2PFileTransfer& transfer = *(*it)->pTransfer;
        if (transfer.GetState() != CP2PFileTransfer::stOfferReceived)
            continue;
        if (!bAccept) {
            transfer.Reject();
        } else if (m_sSaveFolder.empty()) {
            // The offer keeps waiting, so "savefolder" followed by another "accept" still takes
            // it.
            m_print("accept refused: no save folder");
        } else {
            // The transfer takes only the last name of what the peer offered.
            transfer.Accept(m_sSaveFolder + "/" + transfer.GetFileName());
        }
        return;
    }
    if (m_iRequestCallId == -1) {
        m_print("nothing to " + std::string(bAccept ? "accept" : "reject"));
        return;
    }
    if (bAccept)
        GetKernel().AcceptP2PSession(m_iRequestCallId, kCleanupMs);
    else
        GetKernel().RejectP2PSession(m_iRequestCallId, kReasonUnwanted, kCleanupMs);
    // Forgotten once answered, so a second "accept" cannot answer the same session again.
    m_iRequestCallId = -1;
}

// pOwner is the TTransfer that NewTransfer registered, not the CPeerSessions; that one is reached
// through its pOwner field. pData is read as an offer for ntfOffer alone.
void CPeerSessions::OnTransfer(void* pOwner, uint32_t uiCode, const void* pData)
{
    auto& transfer = *static_cast<TTransfer*>(pOwner);
    const CP2PFileTransfer& fileTransfer = *transfer.pTransfer;
    std::string sLine = "file " + std::to_string(uiCode);
    switch (uiCode) {
    case CP2PFileTransfer::ntfOffer: {
        const auto& offer = *static_cast<const CP2PFileTransfer::TOffer*>(pData);
        sLine += " " + offer.sFileName + " " + std::to_string(offer.uiSize);
        break;
    }
    case CP2PFileTransfer::ntfProgress:
        // After a line at 4096 bytes, the next one comes at 1052672 bytes (4096 + 1048576) or
        // later.
        if (transfer.bProgressPrinted && fileTransfer.GetTransferred() - transfer.uiPrinted < kProgressStep)
            return;
        transfer.bProgressPrinted = true;
        transfer.uiPrinted = fileTransfer.GetTransferred();
        sLine += " " + std::to_string(transfer.uiPrinted);
        break;
    default:
        sLine += " " + fileTransfer.GetFileName() + " " + std::to_string(fileTransfer.GetTransferred());
        break;
    }
    transfer.pOwner->m_print(sLine);
    // A picture session serves one transfer, so it ends on failure as well as on completion. Files
    // sent over a chat carry -1 and leave the chat open.
    if ((uiCode == CP2PFileTransfer::ntfFailed || uiCode == CP2PFileTransfer::ntfCompleted)
        && transfer.iEndsCallId != -1)
        GetKernel().EndP2PSession(transfer.iEndsCallId, kPeerSessionsReasonNormal);
}

// Finished transfers are destroyed here and not in OnTransfer, because there the transfer is still
// running the callback.
void CPeerSessions::Pump()
{
    Lock lock;
    std::erase_if(m_transfers, [](const std::unique_ptr<TTransfer>& pTransfer) {
        return pTransfer->pTransfer->GetState() == CP2PFileTransfer::stFinished;
    });
}

} // namespace Zeq::Testing
