#pragma once
// One conversation of the Skype friends import: attach, agree the protocol,
// bring the user online when needed, list the friends, ask their online
// status and full names and hand the records over; also the chat-invitation
// path, whose replies it recognises (nothing in the client starts it).
// Free of threads and windows: CSkypeContactsImporter feeds it the events of
// its own thread, one at a time, and carries its actions out.
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Zeq::Ng {

namespace SkypeImport {

enum EResult : int {
    resNone = 0,
    resSuccess = 1,
    resError = 2,
    resNotOnline = 3,
    resOldVersionOfSkype = 4,
    resSkypeNotInstalled = 5,
    resSkypeNotAvailForCurrentUser = 6,
    resReset = 7,
    resRefused = 8,
    resPending = 9,
    resStoppedByApplication = 10,
    resMessageSuccess = 11,
    resStopRequest = 12,
};
// The invitation path's result once every sent chat was left.
inline constexpr int kResultChatsLeft = 13;

enum EMessage : int {
    mesUndefined = 0,
    mesProtocol = 1,
    mesProtocolResult = 2,
    mesSearchFriends = 3,
    mesSearchFriendsResult = 4,
    mesAccessDenied = 5,
    mesOnlineStatus = 6,
    mesOnlineStatusResult = 7,
    mesFullname = 8,
    mesFullnameResult = 9,
    mesSendMessage = 10,
    mesSendMessageResult = 11,
    mesSentMessage = 12,
    mesApiAvailable = 13,
};

std::string GetResultName(int iResult);
std::string GetMessageName(int iMessage);

// Without command ids at most this many friends are asked.
inline constexpr size_t kMaxOldProtocolFriends = 18;
// Queries are at most this long; longer handles are refused.
inline constexpr size_t kMaxQueryLength = 99;
// Sent chats waiting to be left; ids beyond are not kept.
inline constexpr size_t kMaxPendingChats = 1000;

// Carries out what the run decides; called from within the run's calls.
class IRunHost
{
public:
    // False when the peer did not take the command.
    virtual bool Send(const std::string& sCommand) = 0;
    // Asks every peer to attach (again).
    virtual void Discover() = 0;
    // The one-shot attach timer.
    virtual void SetAttachTimer(uint32_t uiMs) = 0;
    virtual void KillAttachTimer() = 0;
    // The import's end, with the records found.
    virtual void Report(int iResult, const std::vector<std::string>& records) = 0;
    // The invitation path's end.
    virtual void ReportInvitation(int iResult) = 0;
    // Whether the owner is being stopped.
    virtual bool IsStopping() = 0;

protected:
    ~IRunHost() = default;
};

class CRun
{
public:
    static constexpr uint32_t kAttachTimeoutMs = 5000;

    explicit CRun(IRunHost& host);

    // A clean run: every list and flag cleared, the attach timer armed and
    // every peer asked to attach.
    void Begin();
    void OnAttach(uint32_t uiStatus);
    void OnReply(std::string_view sText);
    // A reply over the transport's cap.
    void OnRefusedReply();
    void OnDetached();
    void OnAttachTimeout();
    void Cancel();
    // The owner stops: a status this run changed goes back.
    void End();

    // The invitation path. False for a text or handle that cannot go on one
    // command line.
    bool SetInvitationText(std::string_view sText);
    bool SendInvitation(std::string_view sHandle);
    void LeaveSentChats();

    int GetResult() const { return m_iResult; }
    EMessage GetMessage() const { return m_eMessage; }
    int GetProtocol() const { return m_iProtocol; }
    bool UsesCommandIds() const { return m_bCommandIds; }
    size_t GetFriendCount() const { return m_friends.size(); }
    const std::vector<std::string>& GetRecords() const { return m_records; }
    bool IsDone() const { return m_bDone; }
    size_t GetPendingChatCount() const { return m_chats.size(); }

private:
    enum ECategory { eSkypeOut, eNa, eAway, eOnline, eOffline, eCategories, eNoCategory = eCategories };

    void ClearConversation();
    void SendProtocol();
    bool ChatStep(std::string_view sReply);
    void SearchFriends();
    void TakeFriends(std::string_view sList);
    void AskNextFriend();
    void RecordAnswer(std::string_view sReply);
    void AskNextName();
    void RecordName(std::string_view sReply);
    // Parses "USER <handle> FULLNAME <name>" into a record with the tag;
    // false for a reply without those words.
    bool AddRecord(std::string_view sReply, const char* pszTag);
    bool SentMessageStep(std::string_view sReply);
    void LeaveChat(const std::string& sChat);
    void Rediscover();
    void ReportIfEnded();
    void Finish(int iResult);
    void RestoreUserStatus();
    std::string RestoreCommand() const;
    bool IsCancelEnd(std::string_view sReply) const;

    IRunHost& m_host;
    int m_iResult = resNone;
    EMessage m_eMessage = mesUndefined;
    int m_iProtocol = 0;
    bool m_bCommandIds = false;
    bool m_bAttached = false;
    bool m_bDone = false;
    bool m_bRediscovered = false;
    bool m_bUserStatusAsked = false;
    bool m_bSetOnline = false;
    bool m_bSetOffline = false;
    bool m_bStatusRestored = false;
    bool m_bCancelling = false;
    bool m_bNameLimit = false;
    std::string m_sOldStatus;

    std::vector<std::string> m_friends;
    // Counts the friends asked, then down the names still to ask.
    size_t m_uiIndex = 0;
    std::deque<std::string> m_categories[eCategories];
    ECategory m_eAsked = eNoCategory;
    std::vector<std::string> m_records;

    bool m_bChatMode = false;
    bool m_bSending = false;
    int m_iPendingMessages = 0;
    std::string m_sInvitation;
    std::map<int, std::string> m_chats;
    std::deque<int> m_chatOrder;
};

} // namespace SkypeImport

} // namespace Zeq::Ng
