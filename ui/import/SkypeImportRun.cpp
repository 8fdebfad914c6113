/*
 * Holds one import conversation with Skype as a state machine fed by attach statuses, replies, a
 * time-out and host calls. After an attach it agrees on a protocol, checks the user status,
 * setting ONLINE where needed, lists the friends and asks about them one query at a time. From
 * protocol 4 on, commands carry ids that replies repeat, and statuses are gathered before names;
 * older versions get one name query per friend. m_eMessage names the awaited reply, m_iResult the
 * outcome, and m_bDone closes a run to further replies. There are no locks, so calls must come
 * from one thread.
 */
#include "ui/import/SkypeImportRun.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "framework/core/ZeqBase.h"
#include "platform/TextCodec.h"
#include "ui/import/SkypeTransport.h"

namespace Zeq::Ng::SkypeImport {

namespace {

// A reply to a command with an id starts with that id. The ids are in lower case, so searches for
// words such as CHAT or USER do not hit inside them.
constexpr std::string_view kSearchFriendsId = "#1296_search_friends^";
constexpr std::string_view kOnlineStatusId = "#1296_online_status^";
constexpr std::string_view kCreateChatId = "#1296_create_chat^";
constexpr std::string_view kMessageChatId = "#1296_message_chat^";
constexpr std::string_view kLeaveChatId = "#1296_leave_chat^";
constexpr std::string_view kMailRequestId = "#1296_mail_request^";

// The place of an entry in kCategories is also its index in m_categories and its ECategory value,
// so the three have to stay in step.
struct TCategory
{
    std::string_view sStatus; // the ONLINESTATUS value
    std::string_view sQueryId;
    std::string_view sTag;
};
// The order in which the names are asked and the records come.
constexpr TCategory kCategories[] = {
    {"SKYPEOUT", "#1296_skype_out^", "SKYPEOUT"},
    {"NA", "#1296_skype_na^", "NA"},
    {"AWAY", "#1296_skype_away^", "AWAY"},
    {"ONLINE", "#1296_skype_online^", "ONLINE"},
    {"OFFLINE", "#1296_skype_offline^", "OFFLINE"},
};

// User statuses with which the friends are listed at once.
constexpr std::string_view kUsableUserStatuses[] = {"USERSTATUS ONLINE", "USERSTATUS OFFLINE",
    "USERSTATUS SKYPE ME", "USERSTATUS AWAY", "USERSTATUS NOT AVAILABLE", "USERSTATUS DO NOT DISTURB",
    "USERSTATUS INVISIBLE"};
// Statuses a SET USERSTATUS can bring back.
constexpr std::string_view kSettableStatuses[] = {"ONLINE", "OFFLINE", "SKYPEME", "AWAY", "NA", "DND", "INVISIBLE"};

// The longest query around a handle.
constexpr size_t kMaxHandleLength = kMaxQueryLength - (kOnlineStatusId.size() + sizeof(" GET USER ") - 1)
    - (sizeof(" ONLINESTATUS") - 1);

constexpr const char* kResultNames[] = {"resNone", "resSuccess", "resError", "resNotOnline",
    "resOldVersionOfSkype", "resSkypeNotInstalled", "resSkypeNotAvailForCurrentUser", "resReset", "resRefused",
    "resPending", "resStoppedByApplication", "resMessageSuccess", "resStopRequest"};
constexpr const char* kMessageNames[] = {"mesUndefined", "mesProtocol", "mesProtocolResult", "mesSearchFriends",
    "mesSearchFriendsResult", "mesAccessDenied", "mesOnlineStatus", "mesOnlineStatusResult", "mesFullname",
    "mesFullnameResult", "mesSendMessage", "mesSendMessageResult", "mesSentMessage", "mesApiAvailable"};

bool StartsWith(std::string_view sText, std::string_view sPrefix)
{
    return sText.substr(0, sPrefix.size()) == sPrefix;
}

bool Holds(std::string_view sText, std::string_view sPart)
{
    return sText.find(sPart) != std::string_view::npos;
}

// A command stays one line: no control characters.
bool IsOneLine(std::string_view sText)
{
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and count
    // as control characters.
    return std::none_of(sText.begin(), sText.end(), [](char c) { return uint8_t(c) < 0x20 || c == 0x7F; });
}

// Handles and chat names go into commands as one word; one that is not is
// refused rather than cut.
bool IsOneWord(std::string_view sWord)
{
    return !sWord.empty() && IsOneLine(sWord) && sWord.find(' ') == std::string_view::npos;
}

bool IsUsableHandle(std::string_view sHandle)
{
    return IsOneWord(sHandle) && sHandle.size() <= kMaxHandleLength;
}

std::string_view TrimBlanks(std::string_view sText)
{
    while (!sText.empty() && sText.front() == ' ')
        sText.remove_prefix(1);
    while (!sText.empty() && sText.back() == ' ')
        sText.remove_suffix(1);
    return sText;
}

// The leading decimal number; nothing without digits. Large values stop
// growing rather than overflow.
std::optional<int> LeadingNumber(std::string_view sText)
{
    int iValue = 0;
    size_t uiDigits = 0;
    while (uiDigits < sText.size() && sText[uiDigits] >= '0' && sText[uiDigits] <= '9') {
        // Capping each step at 100000000 keeps the next one at 1000000009 or less, within a 32-bit
        // int.
        iValue = std::min(iValue * 10 + (sText[uiDigits] - '0'), 100000000);
        ++uiDigits;
    }
    if (uiDigits == 0)
        return std::nullopt;
    return iValue;
}

// The message id between "MESSAGE " and " STATUS".
std::optional<int> MessageId(std::string_view sReply)
{
    const size_t uiStart = sReply.find("MESSAGE ");
    if (uiStart == std::string_view::npos)
        return std::nullopt;
    const size_t uiEnd = sReply.find(" STATUS", uiStart + 8);
    if (uiEnd == std::string_view::npos)
        return std::nullopt;
    // From "MESSAGE 42 STATUS SENT" this takes 42, which starts 8 characters in and ends before
    // the blank of STATUS. LeadingNumber alone would read 42x as 42, so the text must also be all
    // digits.
    const std::string_view sId = sReply.substr(uiStart + 8, uiEnd - uiStart - 8);
    std::optional<int> id = LeadingNumber(sId);
    if (!id || sId.size() > 9 || sId.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    return id;
}

} // namespace

std::string GetResultName(int iResult)
{
    if (iResult >= 0 && size_t(iResult) < std::size(kResultNames))
        return kResultNames[iResult];
    return "Unhandled EResult (" + std::to_string(iResult) + ")";
}

std::string GetMessageName(int iMessage)
{
    if (iMessage >= 0 && size_t(iMessage) < std::size(kMessageNames))
        return kMessageNames[iMessage];
    return "Unhandled EMessage (" + std::to_string(iMessage) + ")";
}

CRun::CRun(IRunHost& host)
    : m_host(host)
{
}

// Also clears what ClearConversation leaves alone, such as the remembered user status and the
// single retry of SendProtocol. m_bAttached stays false until a new attach arrives, so OnReply
// drops late replies.
void CRun::Begin()
{
    ClearConversation();
    m_iResult = resNone;
    m_eMessage = mesUndefined;
    m_bAttached = false;
    m_bDone = false;
    m_bRediscovered = false;
    m_bSetOnline = false;
    m_bStatusRestored = false;
    m_bCancelling = false;
    m_sOldStatus.clear();
    m_bSending = false;
    m_iPendingMessages = 0;
    Rediscover();
}

// Drops what belongs to one attached conversation. m_bSetOnline and m_sOldStatus stay, so a status
// changed before the peer's API restarted can still be brought back at the end.
void CRun::ClearConversation()
{
    m_friends.clear();
    m_uiIndex = 0;
    for (auto& queue : m_categories)
        queue.clear();
    m_eAsked = eNoCategory;
    m_records.clear();
    m_bNameLimit = false;
    m_bUserStatusAsked = false;
    m_bSetOffline = false;
}

void CRun::Rediscover()
{
    // A discovery nobody answers ends as one at the start does.
    m_host.SetAttachTimer(kAttachTimeoutMs);
    m_host.Discover();
}

void CRun::OnAttach(uint32_t uiStatus)
{
    // A finished or cancelling run just keeps track of the connection; a late attach must not
    // start the conversation over.
    if (m_bDone || m_bCancelling) {
        if (uiStatus == eSkypeAttachSuccess)
            m_bAttached = true;
        else if (uiStatus == eSkypeApiAvailable)
            m_bAttached = false;
        return;
    }
    // Pending authorization stops the clock too: the user may take a long time to allow access,
    // and the next status moves the run on.
    m_host.KillAttachTimer();
    switch (uiStatus) {
    case eSkypeAttachSuccess:
        // Every attach begins the conversation anew.
        ClearConversation();
        m_bAttached = true;
        m_eMessage = mesProtocol;
        m_iResult = resPending;
        SendProtocol();
        break;
    case eSkypeAttachPendingAuthorization:
        m_iResult = resPending;
        break;
    case eSkypeAttachRefused:
        m_iResult = resRefused;
        break;
    case eSkypeAttachNotAvailable:
        m_iResult = resNotOnline;
        break;
    case eSkypeApiAvailable:
        // The peer's API restarted: the conversation starts again after
        // the next attach.
        m_bAttached = false;
        m_eMessage = mesApiAvailable;
        ClearConversation();
        Rediscover();
        break;
    default:
        CZeqBase::GetInstance().Trace("Skype import: attach status %u ignored", uiStatus);
        return;
    }
    ReportIfEnded();
}

void CRun::SendProtocol()
{
    m_eMessage = mesProtocolResult;
    if (m_host.Send("PROTOCOL 99999"))
        return;
    // One more discovery; a peer that again does not take it ends the run
    // rather than attach and refuse for ever.
    if (m_bRediscovered) {
        m_iResult = resError;
        return;
    }
    m_bRediscovered = true;
    m_bAttached = false;
    m_eMessage = mesUndefined;
    Rediscover();
}

// A reply goes to the first branch that fits, so their order matters: chat replies come first in
// chat mode, the general Access denied test last. A branch sends the next command or sets
// m_iResult, and ReportIfEnded closes the run if that result is final.
void CRun::OnReply(std::string_view sText)
{
    const std::string_view sReply = sText.substr(0, sText.find('\0'));
    if (!m_bAttached)
        return;
    if (m_bCancelling) {
        if (IsCancelEnd(sReply))
            Finish(resStopRequest);
        return;
    }
    if (m_bDone || m_host.IsStopping())
        return;

    if (m_bChatMode && ChatStep(sReply)) {
    } else if (m_eMessage == mesProtocolResult && StartsWith(sReply, "PROTOCOL")) {
        const std::optional<int> protocol = LeadingNumber(TrimBlanks(sReply.substr(8)));
        if (!protocol) {
            m_iResult = resError;
        } else {
            m_iProtocol = *protocol;
            m_bCommandIds = m_iProtocol >= 4;
            m_bUserStatusAsked = true;
            if (!m_host.Send("GET USERSTATUS"))
                m_iResult = resError;
        }
    } else if (m_bUserStatusAsked
        && std::any_of(std::begin(kUsableUserStatuses), std::end(kUsableUserStatuses),
            [sReply](std::string_view sStatus) { return StartsWith(sReply, sStatus); })) {
        // Later status notifications must not list the friends again.
        m_bUserStatusAsked = false;
        SearchFriends();
    } else if (m_bUserStatusAsked && StartsWith(sReply, "USERSTATUS")) {
        // The present status will not do. USERSTATUS DND leaves DND as the one to restore, and the
        // search waits until CONNSTATUS ONLINE arrives.
        m_bUserStatusAsked = false;
        m_bSetOnline = true;
        m_sOldStatus = std::string(TrimBlanks(sReply.substr(10)));
        if (!m_host.Send("SET USERSTATUS ONLINE"))
            m_iResult = resError;
    } else if (m_bSetOnline && !m_bSetOffline && StartsWith(sReply, "CONNSTATUS ONLINE")) {
        // From here on a CONNSTATUS OFFLINE means the connection was lost and ends the run. The
        // flag also keeps a repeated CONNSTATUS ONLINE from searching twice.
        m_bSetOffline = true;
        SearchFriends();
    } else if (m_bSetOffline && StartsWith(sReply, "CONNSTATUS OFFLINE")) {
        Finish(resStopRequest);
    } else if (m_eMessage == mesSearchFriends && m_bCommandIds && StartsWith(sReply, kSearchFriendsId)) {
        const std::string_view sRest = sReply.substr(kSearchFriendsId.size());
        // The seventh character is checked so that a word merely beginning with USERS, such as
        // USERSTATUS, is not taken for a list.
        if (StartsWith(sRest, " USERS") && (sRest.size() == 6 || sRest[6] == ' '))
            TakeFriends(sRest.substr(6));
        else
            m_iResult = resError;
    } else if (m_eMessage == mesSearchFriends && !m_bCommandIds
        && (sReply == "USERS" || StartsWith(sReply, "USERS "))) {
        TakeFriends(sReply.substr(5));
    } else if (m_eMessage == mesOnlineStatus
        && (m_bCommandIds ? StartsWith(sReply, kOnlineStatusId)
                          : Holds(sReply, "ONLINESTATUS") || Holds(sReply, "FULLNAME"))) {
        m_eMessage = mesOnlineStatusResult;
        RecordAnswer(sReply);
    } else if (m_eAsked != eNoCategory && m_eMessage == mesFullname && Holds(sReply, "FULLNAME")) {
        m_eMessage = mesFullnameResult;
        RecordName(sReply);
    } else if (m_bSending && SentMessageStep(sReply)) {
    } else if (Holds(sReply, "Access denied")) {
        m_eMessage = mesAccessDenied;
        m_iResult = m_bCommandIds ? resError : resOldVersionOfSkype;
    }
    ReportIfEnded();
}

void CRun::OnRefusedReply()
{
    if (m_bDone || m_bCancelling || !m_bAttached)
        return;
    CZeqBase::GetInstance().Log("Skype import: a reply over %zu bytes was refused", kMaxSkypeReplyBytes);
    Finish(resError);
}

void CRun::OnDetached()
{
    const bool bWasAttached = m_bAttached;
    m_bAttached = false;
    // A detach before an attach says nothing new: the timer still ends that run. After Cancel it
    // stands for the awaited answer, so the run ends as stopped and not as failed.
    if (!bWasAttached || m_bDone)
        return;
    Finish(m_bCancelling ? resStopRequest : resError);
}

void CRun::OnAttachTimeout()
{
    if (m_bDone || m_bCancelling)
        return;
    Finish(resNotOnline);
}

// Returns whether the reply has been dealt with; false hands it on to the later branches of
// OnReply. An invitation goes through three replies: the created chat gets the message sent to it,
// the answer to that ties the message id to the chat, and a later status of that message makes the
// run leave the chat.
bool CRun::ChatStep(std::string_view sReply)
{
    if (Holds(sReply, "CHAT") && Holds(sReply, kCreateChatId)) {
        const size_t uiName = sReply.find("CHAT ");
        const size_t uiEnd = uiName == std::string_view::npos ? uiName : sReply.find(" STATUS", uiName + 5);
        const std::string_view sChat
            = uiEnd == std::string_view::npos ? std::string_view() : sReply.substr(uiName + 5, uiEnd - uiName - 5);
        if (!IsOneWord(sChat)) {
            CZeqBase::GetInstance().Trace("Skype import: created chat without a usable name");
            return true;
        }
        const std::string sChatName(sChat);
        // The chat name follows the id without a blank and so becomes part of it. The reply
        // repeats it, which lets the code below read the chat from the text between kMessageChatId
        // and the first blank.
        if (!m_host.Send(std::string(kMessageChatId) + sChatName + " CHATMESSAGE " + sChatName + " " + m_sInvitation))
            Rediscover();
        return true;
    }
    if (!Holds(sReply, "MESSAGE"))
        return false;
    const std::optional<int> id = MessageId(sReply);
    if (StartsWith(sReply, kMessageChatId)) {
        const std::string_view sAfter = sReply.substr(kMessageChatId.size());
        const std::string_view sChat = sAfter.substr(0, sAfter.find(' '));
        // An id enters m_chatOrder only when emplace took it as new, so the queue holds no id
        // twice.
        if (m_chats.size() >= kMaxPendingChats)
            CZeqBase::GetInstance().Trace("Skype import: more than %zu sent chats, message id not kept", kMaxPendingChats);
        else if (id && IsOneWord(sChat) && m_chats.emplace(*id, std::string(sChat)).second)
            m_chatOrder.push_back(*id);
        return true;
    }
    const auto it = id ? m_chats.find(*id) : m_chats.end();
    if (it == m_chats.end() || it->second.empty())
        return false;
    // The message is still on its way. The chat is left on the next status other than SENDING, not
    // just on SENT.
    if (Holds(sReply, "STATUS SENDING"))
        return true;
    const std::string sChat = it->second;
    m_chats.erase(it);
    m_chatOrder.erase(std::remove(m_chatOrder.begin(), m_chatOrder.end(), *id), m_chatOrder.end());
    if (m_chats.empty()) {
        m_bDone = true;
        m_eMessage = mesUndefined;
        m_iResult = kResultChatsLeft;
    }
    LeaveChat(sChat);
    if (m_bDone)
        m_host.ReportInvitation(m_iResult);
    return true;
}

void CRun::SearchFriends()
{
    m_eMessage = mesSearchFriends;
    m_uiIndex = 0;
    if (!m_host.Send(m_bCommandIds ? std::string(kSearchFriendsId) + " SEARCH FRIENDS" : "SEARCH FRIENDS"))
        m_iResult = resError;
}

void CRun::TakeFriends(std::string_view sList)
{
    m_eMessage = mesSearchFriendsResult;
    m_friends.clear();
    while (!sList.empty()) {
        if (m_host.IsStopping()) {
            m_iResult = resStoppedByApplication;
            return;
        }
        // "USERS ann, bob" arrives here as " ann, bob": the first pass finds the comma at 4 and
        // takes ann, the second finds none, takes bob and ends the loop. Empty items are skipped,
        // and refused handles are dropped without ending the run.
        const size_t uiComma = sList.find(',');
        const std::string_view sItem = TrimBlanks(sList.substr(0, uiComma));
        sList = uiComma == std::string_view::npos ? std::string_view() : sList.substr(uiComma + 1);
        if (sItem.empty())
            continue;
        if (IsUsableHandle(sItem))
            m_friends.emplace_back(sItem);
        else
            CZeqBase::GetInstance().Trace("Skype import: friend handle refused (%zu bytes)", sItem.size());
    }
    m_uiIndex = 0;
    AskNextFriend();
}

// m_uiIndex is moved past the friend being asked, so RecordAnswer finds that friend at m_uiIndex -
// 1. An empty friend list ends here with resError.
void CRun::AskNextFriend()
{
    m_eMessage = mesOnlineStatus;
    if (m_uiIndex >= m_friends.size()) {
        m_iResult = resError;
        return;
    }
    const std::string sHandle = m_friends[m_uiIndex++];
    if (!m_bCommandIds && m_uiIndex > kMaxOldProtocolFriends) {
        // Past the limit for old versions no more names are asked; those got so far are delivered
        // as a success and the remaining friends are left out.
        m_bNameLimit = true;
        m_uiIndex = m_friends.size();
        m_iResult = m_records.empty() ? resOldVersionOfSkype : resSuccess;
        return;
    }
    const std::string sQuery = m_bCommandIds ? std::string(kOnlineStatusId) + " GET USER " + sHandle + " ONLINESTATUS"
                                             : "GET USER " + sHandle + " FULLNAME";
    if (!m_host.Send(sQuery))
        m_iResult = resError;
}

// Files the answer under the friend asked last, which works because one query is out at a time.
// With ids it sorts the handle into a category queue and the names follow in a second round;
// without ids the reply already is the full name and becomes a record.
void CRun::RecordAnswer(std::string_view sReply)
{
    if (m_uiIndex == 0) {
        m_iResult = resError;
        return;
    }
    if (m_bCommandIds) {
        const size_t uiStatus = sReply.find("ONLINESTATUS");
        const std::string_view sStatus
            = uiStatus == std::string_view::npos ? std::string_view() : TrimBlanks(sReply.substr(uiStatus + 12));
        for (size_t i = 0; i < eCategories; ++i) {
            if (sStatus == kCategories[i].sStatus) {
                m_categories[i].push_back(m_friends[m_uiIndex - 1]);
                break;
            }
        }
    } else if (!m_bNameLimit && !AddRecord(sReply, "OFFLINE")) {
        m_iResult = resError;
        return;
    }
    if (m_uiIndex < m_friends.size())
        AskNextFriend();
    else if (m_bCommandIds)
        AskNextName();
    else
        m_iResult = m_records.empty() ? resOldVersionOfSkype : resSuccess;
}

// Here m_uiIndex counts down the names still due, starting from the number of friends; at 0 the
// run succeeds. With 2 friends of which 1 is queued, it is 1 after the first name while the queues
// are empty, which gives resError. Queues are emptied in table order, and that sets the order of
// the records.
void CRun::AskNextName()
{
    m_eMessage = mesFullname;
    if (m_uiIndex == 0) {
        m_iResult = resSuccess;
        return;
    }
    m_eAsked = eNoCategory;
    for (size_t i = 0; i < eCategories; ++i) {
        if (!m_categories[i].empty()) {
            m_eAsked = ECategory(i);
            break;
        }
    }
    // A friend whose status fell in no category is still outstanding.
    if (m_eAsked == eNoCategory) {
        m_iResult = resError;
        return;
    }
    auto& queue = m_categories[m_eAsked];
    const std::string sHandle = queue.front();
    queue.pop_front();
    --m_uiIndex;
    if (!m_host.Send(std::string(kCategories[m_eAsked].sQueryId) + " GET USER " + sHandle + " FULLNAME"))
        m_iResult = resError;
}

void CRun::RecordName(std::string_view sReply)
{
    if (!AddRecord(sReply, kCategories[m_eAsked].sTag.data())) {
        m_iResult = resError;
        return;
    }
    AskNextName();
}

// "USER bob FULLNAME Bob" has USER at 0, the handle from 5 and FULLNAME at 9, so the handle is 9 -
// 1 - 5 = 3 characters long and the name starts at 18. False means the reply lacks this form and
// ends the run; an unusable handle is skipped with true.
bool CRun::AddRecord(std::string_view sReply, const char* pszTag)
{
    const size_t uiUser = sReply.find("USER");
    if (uiUser == std::string_view::npos)
        return false;
    const size_t uiHandle = uiUser + 5;
    const size_t uiFullName = sReply.find("FULLNAME", uiUser + 4);
    // With FULLNAME any nearer, the length of the handle would wrap below zero as a size_t.
    if (uiFullName == std::string_view::npos || uiFullName < uiHandle + 1)
        return false;
    const std::string_view sHandle = sReply.substr(uiHandle, uiFullName - 1 - uiHandle);
    if (!IsOneWord(sHandle)) {
        CZeqBase::GetInstance().Trace("Skype import: full name of an unusable handle ignored");
        return true;
    }
    const size_t uiName = uiFullName + 9;
    std::string sName = uiName < sReply.size() ? Platform::Utf8ToAnsi(sReply.substr(uiName)) : std::string();
    if (sName.empty())
        sName = "???";
    m_records.push_back(sName + " <" + std::string(sHandle) + "><#" + pszTag + "#>");
    return true;
}

// Counterpart of ChatStep for invitations sent without a chat. It does not look at ids but counts:
// SENDING adds one, SENT takes one off, and reaching 0 gives resMessageSuccess.
bool CRun::SentMessageStep(std::string_view sReply)
{
    if (Holds(sReply, "STATUS SENDING")) {
        m_eMessage = mesSendMessageResult;
        ++m_iPendingMessages;
        return true;
    }
    if (!Holds(sReply, "STATUS SENT"))
        return false;
    m_eMessage = mesSentMessage;
    if (m_iPendingMessages > 0 && --m_iPendingMessages == 0) {
        m_bSending = false;
        m_iResult = resMessageSuccess;
    }
    return true;
}

void CRun::LeaveChat(const std::string& sChat)
{
    if (!m_host.Send(std::string(kLeaveChatId) + " ALTER CHAT " + sChat + " LEAVE"))
        Rediscover();
}

void CRun::ReportIfEnded()
{
    switch (m_iResult) {
    case resSuccess:
    case resError:
    case resNotOnline:
    case resOldVersionOfSkype:
    case resSkypeNotInstalled:
    case resSkypeNotAvailForCurrentUser:
    case resReset:
    case resRefused:
    case resStoppedByApplication:
    case resMessageSuccess:
        if (!m_bDone)
            Finish(m_iResult);
        break;
    default:
        break;
    }
}

// The records collected so far go along with an error too. The user status is brought back after
// the report, except with resStopRequest, where Cancel has dealt with it or the messenger went
// offline.
void CRun::Finish(int iResult)
{
    m_iResult = iResult;
    m_host.KillAttachTimer();
    m_bDone = true;
    m_bCancelling = false;
    m_eMessage = mesUndefined;
    m_host.Report(iResult, m_records);
    // A status the messenger lost by itself is not forced back.
    if (iResult != resStopRequest)
        RestoreUserStatus();
}

void CRun::Cancel()
{
    if (!m_chats.empty() || m_bCancelling)
        return;
    if (m_bSetOnline && !m_bStatusRestored && !m_bDone) {
        // Marked before sending, so neither Finish nor a later End sends the restoring command a
        // second time. If the send fails, the run ends at once below.
        m_bStatusRestored = true;
        if (m_host.Send(RestoreCommand())) {
            // The messenger's answer ends the run.
            m_bCancelling = true;
            m_bSetOffline = true;
            return;
        }
    }
    Finish(resStopRequest);
}

// Ends the run without a report, unlike Finish. A status that Cancel or Finish has already
// restored is not sent again.
void CRun::End()
{
    if (!m_bDone) {
        m_iResult = resStoppedByApplication;
        m_bDone = true;
        m_bCancelling = false;
    }
    m_host.KillAttachTimer();
    RestoreUserStatus();
}

void CRun::RestoreUserStatus()
{
    if (!m_bSetOnline || m_bStatusRestored)
        return;
    m_bStatusRestored = true;
    m_host.Send(RestoreCommand());
}

std::string CRun::RestoreCommand() const
{
    const bool bSettable = std::find(std::begin(kSettableStatuses), std::end(kSettableStatuses), m_sOldStatus)
        != std::end(kSettableStatuses);
    return "SET USERSTATUS " + (bSettable ? m_sOldStatus : std::string("OFFLINE"));
}

bool CRun::IsCancelEnd(std::string_view sReply) const
{
    // SET USERSTATUS and its blank are 15 characters, so what is left of the command is the status
    // itself, and the messenger has to confirm exactly that one.
    return StartsWith(sReply, "CONNSTATUS OFFLINE") || sReply == "USERSTATUS " + RestoreCommand().substr(15);
}

// Ends an import still under way without a report, because m_bDone makes OnReply and the time-out
// do nothing. Sent chats not yet left are forgotten.
bool CRun::SetInvitationText(std::string_view sText)
{
    if (!IsOneLine(sText))
        return false;
    m_bDone = true;
    m_bChatMode = true;
    m_chats.clear();
    m_chatOrder.clear();
    m_sInvitation = std::string(sText);
    return true;
}

// True means the handle was taken, not that the command went out: if sending fails, a new
// discovery is begun. Clearing m_bDone opens OnReply again. Above protocol 4 a chat is created
// first and ChatStep goes on from its reply; otherwise the text goes straight out and
// SentMessageStep counts it.
bool CRun::SendInvitation(std::string_view sHandle)
{
    if (!IsUsableHandle(sHandle))
        return false;
    m_bDone = false;
    m_eMessage = mesSendMessage;
    m_iResult = resPending;
    std::string sCommand;
    if (m_iProtocol > 4) {
        sCommand = std::string(kCreateChatId) + " CHAT CREATE " + std::string(sHandle);
    } else {
        m_bSending = true;
        sCommand = (m_bCommandIds ? std::string(kMailRequestId) + " MESSAGE " : std::string("MESSAGE "))
            + std::string(sHandle) + " " + m_sInvitation;
    }
    if (!m_host.Send(sCommand))
        Rediscover();
    return true;
}

// Leaves the chats in the order their message ids came in, without waiting for the messages to be
// sent. Ids whose chat is gone are skipped. Unlike ChatStep it makes no ReportInvitation call; the
// end shows in m_iResult.
void CRun::LeaveSentChats()
{
    while (!m_chats.empty() && !m_chatOrder.empty()) {
        const int iId = m_chatOrder.front();
        m_chatOrder.pop_front();
        const auto it = m_chats.find(iId);
        if (it == m_chats.end() || it->second.empty())
            continue;
        const std::string sChat = it->second;
        m_chats.erase(it);
        if (m_chats.empty()) {
            m_bDone = true;
            m_eMessage = mesUndefined;
            m_iResult = kResultChatsLeft;
        }
        LeaveChat(sChat);
    }
}

} // namespace Zeq::Ng::SkypeImport
