// The connection server's stand-in: contact requests, which wait for the
// named user's approval or refusal, and the removal of contacts.
#include <algorithm>

#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "testing/service/FakeConnectionServer.h"
#include "testing/service/FakeServerMessages.h"

namespace Zeq::Testing {

namespace {

using CMessage = CVoipSignalingMessageV2;

constexpr uint16_t kFakeConnectionServerContactsOffline = 2;
// Takes the place of a presence status in UserInfo: the requester sees the other user with 100,
// while the user who must decide sees the requester with 101.
constexpr uint16_t kWaitingForApproval = 100;
constexpr uint16_t kAsksForApproval = 101;
constexpr uint16_t kFakeConnectionServerContactsResultOk = 1;
constexpr uint16_t kResultAlreadyContact = 2;
constexpr uint16_t kFakeConnectionServerContactsResultUnknownUser = 4;
// A contact kind, not a result or a status, although the number 2 also stands for both of those
// above. It is compared with uiContactKind only.
constexpr uint16_t kPhoneContact = 2;
// Phone contacts an account keeps at most.
constexpr size_t kMaxPhoneContacts = 1000;

CMessage Message(uint32_t uiType)
{
    CMessage message;
    message.HasHeader = true;
    message.Header.uiMessageType = uiType;
    return message;
}

bool Contains(const std::vector<std::string>& names, const std::string& sName)
{
    return std::find(names.begin(), names.end(), sName) != names.end();
}

void AddOnce(std::vector<std::string>& names, const std::string& sName)
{
    if (!Contains(names, sName))
        names.push_back(sName);
}

} // namespace

// The pair is ordered: a request from A to B is not found when asked for B to A. Gives end() when
// there is none, and the iterator holds only until m_requests next changes.
std::vector<CFakeConnectionServer::TContactRequest>::iterator CFakeConnectionServer::FindRequest(
    const std::string& sFrom, const std::string& sTo)
{
    return std::find_if(m_requests.begin(), m_requests.end(),
        [&](const TContactRequest& request) { return request.sFrom == sFrom && request.sTo == sTo; });
}

// Answers the requester first and only then queues the request, so the result reaches the asking
// client before the other user hears of it. A client that is not logged on gets no answer at all.
void CFakeConnectionServer::AddContact(TClient client, TClientState& state, const CVoipSignalingMessageV2& message)
{
    // A phone contact has no account behind it, so it comes with user info but without a user
    // name. This test must precede the next one, which drops messages that lack a name.
    if (state.bLoggedOn && !message.HasUsernameV1 && message.HasUserInfoV2
        && message.UserInfoV2.uiContactKind == kPhoneContact) {
        AddPhoneContact(client, state, message);
        return;
    }
    if (!state.bLoggedOn || !message.HasUsernameV1)
        return;
    CMessage answer = Message(105);
    // The query id goes back unchanged, so that the client can match the answer to its question;
    // without one the answer has none either.
    if (message.HasQueryIdV1) {
        answer.HasQueryIdV1 = true;
        answer.QueryIdV1 = message.QueryIdV1;
    }
    const TFakeAccount* pContact = FindAccount(message.UsernameV1.sUsername);
    // Adding oneself is answered just like an unknown name. From here on the name comes from the
    // account found, not from the message.
    if (pContact == nullptr || pContact->sUserName == state.sUserName) {
        SetResult(answer, kFakeConnectionServerContactsResultUnknownUser, "No such user");
        Answer(client, state, answer);
        return;
    }
    if (Contains(m_accounts[state.sUserName].contacts, pContact->sUserName)) {
        SetResult(answer, kResultAlreadyContact, "Already a contact");
        Answer(client, state, answer);
        return;
    }
    const std::string sText = message.HasApprovalTextV1 ? message.ApprovalTextV1.sApprovalText : std::string();
    SetResult(answer, kFakeConnectionServerContactsResultOk);
    answer.HasUserInfoV2 = true;
    // The contact is shown as waiting, not with its real status, because neither contact list
    // changes until ModifyContact approves.
    answer.UserInfoV2 = UserInfo(*pContact, kWaitingForApproval);
    Answer(client, state, answer);
    QueueRequest(state.sUserName, pContact->sUserName, sText);
}

void CFakeConnectionServer::AddPhoneContact(TClient client, TClientState& state, const CVoipSignalingMessageV2& message)
{
    CMessage answer = Message(105);
    if (message.HasQueryIdV1) {
        answer.HasQueryIdV1 = true;
        answer.QueryIdV1 = message.QueryIdV1;
    }
    const std::string& sName = message.UserInfoV2.sUsername;
    // Phone contacts are kept per account as whole messages, and their names need only be unique
    // within that account.
    auto& stored = m_phoneContacts[state.sUserName];
    const bool bKnown = std::any_of(stored.begin(), stored.end(),
        [&](const auto& pStored) { return pStored->UserInfoV2.sUsername == sName; });
    // A known name takes precedence over a full list in the result: with 1000 stored, a repeated
    // name gets 2 and a new one gets 4. An empty name gets 4 as well, unless it is already stored.
    if (sName.empty() || bKnown || stored.size() >= kMaxPhoneContacts) {
        SetResult(answer, bKnown ? kResultAlreadyContact : kFakeConnectionServerContactsResultUnknownUser, "Phone contact refused");
        Answer(client, state, answer);
        return;
    }
    Note("phone contact " + state.sUserName + " " + sName);
    // Keeps a copy of its own, since the message belongs to the caller.
    stored.push_back(std::make_unique<CMessage>(message));
    SetResult(answer, kFakeConnectionServerContactsResultOk);
    answer.HasUserInfoV2 = true;
    answer.UserInfoV2 = message.UserInfoV2;
    Answer(client, state, answer);
}

// Starts a request without a client message, under the same conditions as AddContact: both
// accounts exist, they differ, and sTo is not yet a contact of sFrom. False means that nothing was
// queued.
bool CFakeConnectionServer::RequestContact(const std::string& sFrom, const std::string& sTo, const std::string& sText)
{
    const TFakeAccount* pFrom = FindAccount(sFrom);
    if (pFrom == nullptr || FindAccount(sTo) == nullptr || sFrom == sTo
        || Contains(m_accounts[sFrom].contacts, sTo))
        return false;
    QueueRequest(sFrom, sTo, sText);
    return true;
}

// Stores the request whether or not the named user is logged on. One who is gets told at once; for
// the others the stored entry remains for SendContactRequests.
void CFakeConnectionServer::QueueRequest(const std::string& sFrom, const std::string& sTo, const std::string& sText)
{
    Note("request " + sFrom + " to " + sTo + (sText.empty() ? "" : " text " + sText));
    // A repeated request replaces the text of the waiting one, so a pair has one entry here and a
    // single approval or refusal settles it.
    auto it = FindRequest(sFrom, sTo);
    if (it != m_requests.end())
        it->sText = sText;
    else
        m_requests.push_back({sFrom, sTo, sText});

    TClient other = 0;
    if (TClientState* pOther = FindLoggedOn(sTo, other)) {
        CMessage request = Message(107);
        request.HasUserInfoV2 = true;
        request.UserInfoV2 = UserInfo(*FindAccount(sFrom), kAsksForApproval);
        request.HasApprovalTextV1 = !sText.empty();
        request.ApprovalTextV1.sApprovalText = sText;
        Answer(other, *pOther, request);
    }
}

// Approves a request addressed to the sender. Without a matching request nothing happens, so a
// client cannot make itself someone's contact by sending this unasked.
void CFakeConnectionServer::ModifyContact(TClient client, TClientState& state, const CVoipSignalingMessageV2& message)
{
    if (!state.bLoggedOn || !message.HasUsernameV1)
        return;
    const std::string& sRequester = message.UsernameV1.sUsername;
    auto it = FindRequest(sRequester, state.sUserName);
    if (it == m_requests.end())
        return;
    // The iterator is not used after this. The names below come from the message and the client's
    // state, not from the erased entry.
    m_requests.erase(it);
    Note("approve " + state.sUserName + " for " + sRequester);
    // Approval makes the contact mutual. One side may already list the other, for instance after
    // only the other one deleted the contact, hence AddOnce.
    AddOnce(m_accounts[state.sUserName].contacts, sRequester);
    AddOnce(m_accounts[sRequester].contacts, state.sUserName);

    TClient requester = 0;
    TClientState* pRequester = FindLoggedOn(sRequester, requester);
    // Both lists have changed by now, so an approval also counts while the requester is offline;
    // only the messages are left out.
    if (pRequester == nullptr)
        return;
    // Each side learns the other's current status: the requester gets the approver's user info,
    // then the approver gets the requester's presence.
    CMessage contact = Message(107);
    contact.HasUserInfoV2 = true;
    contact.UserInfoV2 = UserInfo(*FindAccount(state.sUserName), state.uiStatus);
    SetMutualFlags(contact);
    Answer(requester, *pRequester, contact);
    CMessage presence = StatusMessage(sRequester, pRequester->uiStatus);
    SetMutualFlags(presence);
    Answer(client, state, presence);
}

// Changes a stored phone contact or the numbers kept for an ordinary contact. UsernameV1 names the
// entry as it is now, and UserInfoV2 holds the name it shall have.
void CFakeConnectionServer::UpdateContactDetails(
    TClient client, TClientState& state, const CVoipSignalingMessageV2& message)
{
    if (!state.bLoggedOn || !message.HasUsernameV1 || !message.HasUserInfoV2)
        return;
    const std::string& sOld = message.UsernameV1.sUsername;
    const std::string& sNew = message.UserInfoV2.sUsername;
    CMessage answer = Message(112);
    answer.HasUsernameV1 = true;
    answer.UsernameV1.sUsername = sOld;
    if (message.UserInfoV2.uiContactKind == kPhoneContact) {
        auto& stored = m_phoneContacts[state.sUserName];
        const auto named = [&](const std::string& sName) {
            return std::find_if(stored.begin(), stored.end(),
                [&](const auto& pStored) { return pStored->UserInfoV2.sUsername == sName; });
        };
        const auto it = named(sOld);
        // A new name must be free, but keeping the old one is no clash. With Ann and Bob stored,
        // Ann to Bob is refused, while Ann to Ann with other details passes, as does Ann to Carl.
        if (sNew.empty() || it == stored.end() || (sNew != sOld && named(sNew) != stored.end())) {
            SetResult(answer, kResultAlreadyContact, "Phone contact not changed");
            Answer(client, state, answer);
            return;
        }
        Note("details " + state.sUserName + " " + sOld + " now " + sNew);
        (*it)->CopyFrom(message);
    } else if (message.HasPhoneNrInfoV1 && sNew == sOld && Contains(m_accounts[state.sUserName].contacts, sOld)) {
        Note("numbers " + state.sUserName + " " + sOld);
        // Numbers are stored per account and contact, so one user's entries do not show up for
        // another. A later message replaces the earlier one.
        m_ownNumbers[state.sUserName][sOld] = std::make_unique<CMessage>(message);
    }
    // Reached by ordinary contacts even if nothing was stored above; the answer repeats the
    // details as they were sent.
    SetResult(answer, kFakeConnectionServerContactsResultOk);
    answer.HasUserInfoV2 = true;
    answer.UserInfoV2 = message.UserInfoV2;
    answer.HasPhoneNrInfoV1 = message.HasPhoneNrInfoV1;
    answer.PhoneNrInfoV1 = message.PhoneNrInfoV1;
    Answer(client, state, answer);
}

// Covers three cases with one message: refusing a request, taking one back and removing a contact.
// An unknown name gets no reply.
void CFakeConnectionServer::DeleteContact(TClient, TClientState& state, const CVoipSignalingMessageV2& message)
{
    if (!state.bLoggedOn || !message.HasUsernameV1)
        return;
    const std::string& sOther = message.UsernameV1.sUsername;
    bool bKnown = false;
    // A refused request, or one the requester takes back.
    for (auto it : {FindRequest(sOther, state.sUserName), FindRequest(state.sUserName, sOther)}) {
        if (it == m_requests.end())
            continue;
        Note("refuse " + it->sTo + " for " + it->sFrom);
        // Both iterators were found before the loop, and erasing from the vector can invalidate
        // the other one. The break therefore has to follow the erase.
        m_requests.erase(it);
        TellDeleted(sOther, state.sUserName);
        bKnown = true;
        break;
    }
    auto& contacts = m_accounts[state.sUserName].contacts;
    // Removes the contact from the sender's own list only; the other user's list stays as it is.
    if (auto it = std::find(contacts.begin(), contacts.end(), sOther); it != contacts.end()) {
        contacts.erase(it);
        // Otherwise the old numbers would still be there if the same user became a contact again.
        m_ownNumbers[state.sUserName].erase(sOther);
        bKnown = true;
    }
    // This is the sender's own confirmation. TellDeleted above informed the other user, and only
    // when a request was dropped.
    if (bKnown)
        TellDeleted(state.sUserName, sOther);
}

// Tells sTo that sUserName is gone, shown as offline whatever the real status. Nothing is sent if
// sTo is not logged on or sUserName has no account.
void CFakeConnectionServer::TellDeleted(const std::string& sTo, const std::string& sUserName)
{
    TClient client = 0;
    TClientState* pState = FindLoggedOn(sTo, client);
    const TFakeAccount* pAccount = FindAccount(sUserName);
    if (pState == nullptr || pAccount == nullptr)
        return;
    CMessage deleted = Message(106);
    SetResult(deleted, kFakeConnectionServerContactsResultOk);
    deleted.HasUserInfoV2 = true;
    deleted.UserInfoV2 = UserInfo(*pAccount, kFakeConnectionServerContactsOffline);
    Answer(client, *pState, deleted);
}

// Sends what still waits in both directions. The requests stay stored, so each call repeats them
// until they are approved or deleted.
void CFakeConnectionServer::SendContactRequests(TClient client, TClientState& state)
{
    // The client's own requests share one message, as they need no text.
    CMessage waiting = Message(107);
    for (const TContactRequest& request : m_requests) {
        if (request.sFrom != state.sUserName)
            continue;
        if (const TFakeAccount* pContact = FindAccount(request.sTo))
            waiting.AddUserInfoV2(UserInfo(*pContact, kWaitingForApproval));
    }
    if (waiting.HasUserInfoV2List)
        Answer(client, state, waiting);
    for (const TContactRequest& request : m_requests) {
        const TFakeAccount* pRequester = FindAccount(request.sFrom);
        if (request.sTo != state.sUserName || pRequester == nullptr)
            continue;
        // Requests from others go out one by one, because each message has room for a single
        // approval text.
        CMessage asks = Message(107);
        asks.HasUserInfoV2 = true;
        asks.UserInfoV2 = UserInfo(*pRequester, kAsksForApproval);
        asks.HasApprovalTextV1 = !request.sText.empty();
        asks.ApprovalTextV1.sApprovalText = request.sText;
        Answer(client, state, asks);
    }
}

} // namespace Zeq::Testing
