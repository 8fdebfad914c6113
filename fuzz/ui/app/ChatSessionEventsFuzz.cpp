// The chat windows' session events fed V2 messages with a random choice of
// elements and values: the input's first bytes pick the seed, the event, the
// session and its kind, whether chat text and a writing notice ride along,
// and the odds of the other elements. The list runs over a kernel of four
// sessions with two peers; windows open, take lines and notices, close and
// open again; presence changes and picture notices name the input's user
// names. No window may hold more than its transcript's cap, and no session
// may have more than one window.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "client/kernel/KernelNotifications.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/ui/FuzzApplication.h"
#include "platform/TestFolder.h"
#include "platform/ui/UiLoop.h"
#include "protocol/signaling/RandomMessage.h"
#include "resources/ClientResources.h"
#include "ui/app/ChatWindowList.h"

namespace {

using namespace Zeq::Ng;

constexpr uint32_t kEvents[] = {cseRequest, cseEnded, cseState3, cseConnected, cseState5, cseFailed, 7,
    cseOtherMessage, cseChatData, cseContactData, cseMessage};
constexpr uint32_t kKinds[] = {kSessionChat, kSessionSupportChat, kSessionContactList, kSessionPicture};
constexpr int32_t kSessions = 4;

class CFuzzKernel : public IChatKernel
{
public:
    int32_t StartSession(uint32_t, const std::string&) override { return 0; }
    bool SendSessionMessage(int32_t, CVoipSignalingMessageV2&) override { return true; }
    void EndSession(int32_t, uint32_t) override { }
    void AcceptSession(int32_t) override { }
    void RejectSession(int32_t, uint32_t) override { }
    bool GetSessionPeer(int32_t iCallId, std::string& sUserName, std::string& sDisplayName) override
    {
        sUserName = iCallId % 2 == 0 ? "anna" : "bob";
        sDisplayName = iCallId % 2 == 0 ? "Anna" : "";
        return iCallId >= 0 && iCallId < kSessions;
    }
    uint32_t GetSessionKind(int32_t iCallId) override { return iCallId == 3 ? kSessionSupportChat : kSessionChat; }
    bool IsContact(const std::string& sUserName) override { return sUserName == "anna"; }
    std::string GetOwnUserName() override { return "me"; }
    std::string GetOwnDisplayName() override { return "Me"; }
    void StartCall(const std::string&) override { }
    void PlayNewLineSound() override { }
    void RegisterStateListener(bool, Zeq::Platform::HWND, Zeq::Platform::UINT) override { }
};

struct TChats
{
    TChats()
    {
        folder.UseForXdgFolders();
        Zeq::Resources::InstallClientResources();
        list.GetChatHistory().SetKeepHistory(true);
    }
    Zeq::Platform::CTestFolder folder;
    CFuzzKernel kernel;
    CChatWindowList list {kernel};
};

TChats& Chats()
{
    EnsureFuzzApplication();
    // The fixed fonts, as the program uses them.
    static const bool bLook = (Zeq::Platform::ApplyFixedLook(), true);
    (void)bLook;
    static TChats chats;
    return chats;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    if (uiSize < 8)
        return 0;
    TChats& chats = Chats();
    uint32_t uiSeed = 0;
    std::memcpy(&uiSeed, pData, sizeof(uiSeed));
    const uint32_t uiEvent = kEvents[pData[4] % std::size(kEvents)];
    const int32_t iCallId = static_cast<int32_t>(pData[5] % (kSessions + 1)) - (pData[5] % 7 == 6 ? 1 : 0);
    const uint32_t uiKind = kKinds[(pData[6] >> 4) % std::size(kKinds)];
    CVoipSignalingMessageV2 message;
    CRandomMessage(uiSeed).Fill(message, 1 + pData[6] % 8);
    if (pData[7] & 1) {
        message.HasChatTextV1 = true;
        message.ChatTextV1.sChatText.assign(reinterpret_cast<const char*>(pData + 8), uiSize - 8);
    }
    if (pData[7] & 2) {
        message.HasChatInfoV1 = true;
        message.ChatInfoV1.uiValue = (pData[7] & 4) ? 1 : pData[7] >> 4;
        message.ChatInfoV1.bFlag = (pData[7] & 8) != 0;
    }
    TSessionRequest policy;
    policy.bChatsOnlyFromContacts = (pData[7] & 0x40) != 0;
    chats.list.OnSessionEvent(uiEvent, iCallId, uiKind, (pData[7] & 0x80) ? nullptr : &message, policy);
    // The service's presence changes and picture notices may name anyone.
    if (pData[4] % 5 == 0) {
        TKernelStatusPayload change;
        change.sUserName = (pData[6] & 1) != 0
            ? std::string("anna")
            : std::string(reinterpret_cast<const char*>(pData + 8), std::min<size_t>(uiSize - 8, 64));
        change.bHasReachFlags = (pData[6] & 2) != 0;
        change.abReachFlags[0] = (pData[6] & 4) != 0;
        chats.list.Broadcast(kChatKernelMsg, msgCONTACT_STATUS_CHANGE, reinterpret_cast<Zeq::Platform::LPARAM>(&change));
        chats.list.Broadcast(kChatContactPictureMsg, 0, reinterpret_cast<Zeq::Platform::LPARAM>(&change.sUserName));
    }
    // Now and then a window closes, as a person closes it.
    if (pData[4] % 13 == 0) {
        if (CChatDlg* pWindow = chats.list.FindBySession(iCallId))
            pWindow->SendMessage(Zeq::Platform::WM_CLOSE);
    }
    for (const char* pszUser : {"anna", "bob"}) {
        if (CChatDlg* pWindow = chats.list.FindByUser(pszUser))
            FuzzCheck(pWindow->GetTranscript().size() <= kMaxChatTranscriptBytes);
    }
    // One window per peer at most.
    FuzzCheck(chats.list.GetCount() <= 2);
    return 0;
}
