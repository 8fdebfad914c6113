// The connection server's stand-in: the user directory's search and the
// support chat's lookup of a user, both from the account table.
#include <algorithm>
#include <cctype>
#include <utility>

#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "testing/service/FakeConnectionServer.h"
#include "testing/service/FakeServerMessages.h"

namespace Zeq::Testing {

namespace {

using CMessage = CVoipSignalingMessageV2;

// The status given for an account that has no logged-on client.
constexpr uint16_t kFakeConnectionServerSearchOffline = 2;
constexpr uint16_t kFakeConnectionServerSearchResultOk = 1;
constexpr uint16_t kResultNotFound = 3;
constexpr uint32_t kReasonMoreResults = 1;
constexpr size_t kUsersPerAnswer = 10;

std::string Lower(std::string sText)
{
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char above 127 can have.
    std::transform(sText.begin(), sText.end(), sText.begin(), [](unsigned char c) { return std::tolower(c); });
    return sText;
}

// Each account's e-mail address, for the searches by address.
std::string EmailOf(const TFakeAccount& account)
{
    return Lower(account.sUserName) + "@example.org";
}

// Finds the text anywhere in the user name or the display name, so "bo" finds "bob". The caller
// must have lowered the text already; an empty one matches every account.
bool Matches(const TFakeAccount& account, const std::string& sLowerName)
{
    return sLowerName.empty() || Lower(account.sUserName).find(sLowerName) != std::string::npos
        || Lower(account.sDisplayName).find(sLowerName) != std::string::npos;
}

} // namespace

// Gathers the matches first, then cuts them into answers of up to ten users and closes with one
// that has no users. The closing answer is sent even when nothing matched, so the client can tell
// that the search is over.
void CFakeConnectionServer::SearchUsers(TClient client, TClientState& state, const CVoipSignalingMessageV2& message)
{
    // Kind 4 of the newer search: one user by e-mail address.
    const bool bByAddress = message.HasSearchInfoV3 && message.SearchInfoV3.iValue == 4;
    if (!state.bLoggedOn || (!message.HasSearchInfoV2 && !bByAddress))
        return;
    // The search by address wins when a message carries both search elements.
    const std::string sText = bByAddress ? message.SearchInfoV3.sText1 : message.SearchInfoV2.sText1;
    const std::string sName = Lower(sText);
    Note("search " + state.sUserName + " for '" + sText + "'");
    std::vector<CMessage::IEUserInfoV2> found;
    bool bMore = false;
    for (const auto& [sUserName, account] : m_accounts) {
        // An address must match whole, while a name may match in part. Both sides are in lower
        // case.
        if (bByAddress ? EmailOf(account) != sName : !Matches(account, sName))
            continue;
        // Checked only when a further match turns up, so a count of matches exactly at the cap
        // does not report more.
        if (found.size() == kMaxSearchResults) {
            bMore = true;
            break;
        }
        TClient other = 0;
        const TClientState* pOther = FindLoggedOn(sUserName, other);
        found.push_back(UserInfo(account, pOther != nullptr ? pOther->uiStatus : kFakeConnectionServerSearchOffline));
    }
    auto answer = [&] {
        CMessage reply;
        reply.HasHeader = true;
        reply.Header.uiMessageType = 108;
        reply.HasQueryIdV1 = message.HasQueryIdV1;
        reply.QueryIdV1 = message.QueryIdV1;
        reply.HasResultV1 = true;
        reply.ResultV1.uiResultCode = kFakeConnectionServerSearchResultOk;
        return reply;
    };
    std::vector<CMessage> answers;
    for (size_t i = 0; i < found.size(); i += kUsersPerAnswer) {
        // The reference holds only until the next emplace_back, which may move the vector's
        // elements.
        CMessage& part = answers.emplace_back(answer());
        // With 12 users found, the second round covers entries 10 and 11.
        for (size_t j = i; j < std::min(found.size(), i + kUsersPerAnswer); ++j)
            part.AddUserInfoV2(found[j]);
    }
    CMessage& last = answers.emplace_back(answer());
    last.ResultV1.uiResultDetail = bMore ? kReasonMoreResults : 0;
    for (CMessage& reply : answers) {
        // Decided for each answer on its own, so one search can be held in part and dropped in
        // part when the queue fills up. The client's number is kept rather than its state, since
        // the client may be gone by the time of sending.
        if (!m_bHoldSearches) {
            Answer(client, state, reply);
        } else if (m_heldSearchAnswers.size() < kMaxHeldSearchAnswers) {
            m_heldSearchAnswers.emplace_back(client, reply);
        } else {
            Note("search answer dropped");
        }
    }
}

// Letting go takes the whole queue out of the member before sending, in the order it was filled.
// Holding again while answers wait leaves them waiting.
void CFakeConnectionServer::HoldSearchAnswers(bool bHold)
{
    m_bHoldSearches = bHold;
    if (bHold)
        return;
    // A client gone meanwhile gets nothing.
    for (auto& [client, reply] : std::exchange(m_heldSearchAnswers, {})) {
        const auto it = m_clients.find(client);
        if (it != m_clients.end() && it->second->bLoggedOn)
            Answer(client, *it->second, reply);
    }
}

// Sends the window message back unchanged beside the result, which lets the asker match the answer
// to its request. An unknown user gets result 3 and no user info.
void CFakeConnectionServer::LookUpUser(TClient client, TClientState& state, const CVoipSignalingMessageV2& message)
{
    if (!state.bLoggedOn || !message.HasUsernameV1 || !message.HasWindowMsgV1)
        return;
    CMessage answer;
    answer.HasHeader = true;
    answer.Header.uiMessageType = 501;
    answer.HasUsernameV1 = true;
    answer.UsernameV1 = message.UsernameV1;
    answer.HasWindowMsgV1 = true;
    answer.WindowMsgV1 = message.WindowMsgV1;
    answer.HasResultV1 = true;
    const TFakeAccount* pAccount = FindAccount(message.UsernameV1.sUsername);
    if (pAccount == nullptr) {
        answer.ResultV1.uiResultCode = kResultNotFound;
    } else {
        TClient other = 0;
        // The state is looked up under the account's own name, not under the spelling in the
        // request.
        const TClientState* pOther = FindLoggedOn(pAccount->sUserName, other);
        answer.ResultV1.uiResultCode = kFakeConnectionServerSearchResultOk;
        answer.HasUserInfoV2 = true;
        answer.UserInfoV2 = UserInfo(*pAccount, pOther != nullptr ? pOther->uiStatus : kFakeConnectionServerSearchOffline);
    }
    Answer(client, state, answer);
}

// Logs the request before looking at m_eMailAnswer, so even a request left unanswered shows in the
// log. Any setting other than Ok and Silent answers with result 5 and without the request.
void CFakeConnectionServer::Mail(TClient client, TClientState& state, const CVoipSignalingMessageV2& message)
{
    constexpr uint16_t kServerFailure = 5;
    if (!state.bLoggedOn || !message.HasMailRequestV1)
        return;
    const auto& mail = message.MailRequestV1;
    Note("mail " + state.sUserName + " user '" + mail.sFirstText + "' email '" + mail.sSecondText + "' template '"
        + mail.sThirdText + "' params '" + mail.sFourthText + "' value " + std::to_string(mail.iValue) + " product "
        + std::to_string(mail.uiValue));
    if (m_eMailAnswer == EMailAnswer::Silent)
        return;
    CMessage answer;
    answer.HasHeader = true;
    answer.Header.uiMessageType = 121;
    answer.HasResultV1 = true;
    answer.ResultV1.uiResultCode = m_eMailAnswer == EMailAnswer::Ok ? kFakeConnectionServerSearchResultOk : kServerFailure;
    // A sent mail comes back with its request.
    if (m_eMailAnswer == EMailAnswer::Ok) {
        answer.HasMailRequestV1 = true;
        answer.MailRequestV1 = mail;
    }
    Answer(client, state, answer);
}

} // namespace Zeq::Testing
