// The connection server's stand-in: the account's contact groups (add 24,
// delete 25, modify 26) and a contact's move between them (31), answered as
// the service does (123, 125, 124, 130) and logged one line each.
#include <algorithm>

#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "testing/service/FakeConnectionServer.h"
#include "testing/service/FakeServerMessages.h"

namespace Zeq::Testing {

namespace {

using CMessage = CVoipSignalingMessageV2;

constexpr uint16_t kFakeConnectionServerGroupsResultOk = 1;
constexpr uint16_t kResultInvalidName = 35;
constexpr uint16_t kResultTooManyGroups = 36;
constexpr uint16_t kResultNotEmpty = 38;
constexpr uint16_t kResultUnknownGroup = 4;
// Group numbers are the bits of a contact's 64-bit mask; 0 is the top.
constexpr uint16_t kGroupLimit = 64;

// Takes over the query id together with its presence flag, so a request without an id gets an
// answer without one. The result and the group or contact are left for the caller to add.
CMessage GroupAnswer(uint32_t uiType, const CMessage& request)
{
    CMessage answer;
    answer.HasHeader = true;
    answer.Header.uiMessageType = uiType;
    answer.HasQueryIdV1 = request.HasQueryIdV1;
    answer.QueryIdV1 = request.QueryIdV1;
    return answer;
}

} // namespace

// Works on two containers that share the group number as key, the account's groups and
// m_groupParents, so a change to one needs the matching change to the other. A type that is
// neither 24 nor 26 and names a stored group falls into the delete branch, so the caller must pass
// 24, 25 or 26. A request before the log-on or without a group returns unanswered.
void CFakeConnectionServer::ChangeGroups(TClient client, TClientState& state, const CVoipSignalingMessageV2& message)
{
    const uint32_t uiType = message.Header.uiMessageType;
    if (!state.bLoggedOn || !message.HasContactGroupV1)
        return;
    auto& groups = m_accounts[state.sUserName].groups;
    auto& parents = m_groupParents[state.sUserName];
    // A working copy: the branches fill in the number, name or parent, and it goes back in the
    // answer on failure too.
    CMessage::IEContactGroupV1 group = message.ContactGroupV1;
    CMessage answer = GroupAnswer(uiType == 24 ? 123 : uiType == 25 ? 125 : 124, message);
    auto stored = std::find_if(groups.begin(), groups.end(),
        [&](const auto& entry) { return entry.first == group.uiSecondNumber; });
    uint16_t uiResult = kFakeConnectionServerGroupsResultOk;
    if (uiType == 24) {
        // Looks for the lowest free number from 1 up: with only group 4 stored it stops at 1, with
        // 1, 2 and 4 stored at 3. With 1 to 63 taken it stops at 64, which the limit check below
        // refuses.
        uint16_t uiNumber = 1;
        while (uiNumber < kGroupLimit && std::any_of(groups.begin(), groups.end(), [&](const auto& entry) {
            return entry.first == uiNumber;
        }))
            ++uiNumber;
        if (group.sName.empty())
            uiResult = kResultInvalidName;
        else if (uiNumber >= kGroupLimit)
            uiResult = kResultTooManyGroups;
        else {
            // The number sent with the request is replaced here. A refused add keeps it, so its
            // log line and answer show the client's own number.
            group.uiSecondNumber = uiNumber;
            groups.emplace_back(uiNumber, group.sName);
            parents[uiNumber] = group.uiFirstNumber;
        }
        Note("group add " + state.sUserName + " " + std::to_string(group.uiSecondNumber) + " " + group.sName
            + " parent " + std::to_string(group.uiFirstNumber) + " result " + std::to_string(uiResult));
    } else if (stored == groups.end()) {
        uiResult = kResultUnknownGroup;
    } else if (uiType == 26) {
        if (group.sName.empty()) {
            uiResult = kResultInvalidName;
        } else {
            // Name and parent are both overwritten, so a request that only renames must repeat the
            // parent, or the group moves.
            stored->second = group.sName;
            parents[group.uiSecondNumber] = group.uiFirstNumber;
        }
        Note("group modify " + state.sUserName + " " + std::to_string(group.uiSecondNumber) + " " + group.sName
            + " parent " + std::to_string(group.uiFirstNumber) + " result " + std::to_string(uiResult));
    } else {
        // Group 1 gives bit value 2, group 4 gives 16. The shift is defined only for numbers below
        // 64.
        const uint64_t uiBit = uint64_t {1} << group.uiSecondNumber;
        const auto& masks = m_contactGroups[state.sUserName];
        const bool bHoldsContacts = std::any_of(
            masks.begin(), masks.end(), [&](const auto& entry) { return (entry.second & uiBit) != 0; });
        // A group that is another group's parent counts as filled even when no contact's mask has
        // its bit.
        const bool bHoldsGroups = std::any_of(
            parents.begin(), parents.end(), [&](const auto& entry) { return entry.second == group.uiSecondNumber; });
        if (bHoldsContacts || bHoldsGroups) {
            uiResult = kResultNotEmpty;
        } else {
            // The answer describes the deleted group as it was stored. Both reads must come before
            // the erasures, which end the iterator and the parent entry.
            group.sName = stored->second;
            group.uiFirstNumber = parents[group.uiSecondNumber];
            groups.erase(stored);
            parents.erase(group.uiSecondNumber);
        }
        Note("group delete " + state.sUserName + " " + std::to_string(group.uiSecondNumber) + " result "
            + std::to_string(uiResult));
    }
    SetResult(answer, uiResult);
    answer.HasContactGroupV1 = true;
    answer.ContactGroupV1 = group;
    Answer(client, state, answer);
}

// The mask replaces the contact's old one whole: 2 puts the contact into group 1 and takes it out
// of the others. The delete branch of ChangeGroups reads these masks to tell whether a group is
// empty.
void CFakeConnectionServer::ChangeContactGroup(
    TClient client, TClientState& state, const CVoipSignalingMessageV2& message)
{
    if (!state.bLoggedOn || !message.HasUsernameV1 || !message.HasContactGroupNrV1)
        return;
    const std::string& sContact = message.UsernameV1.sUsername;
    const uint64_t uiMask = message.ContactGroupNrV1.uiGroupNumber;
    m_contactGroups[state.sUserName][sContact] = uiMask;
    Note("contact group " + state.sUserName + " " + sContact + " " + std::to_string(uiMask));
    CMessage answer = GroupAnswer(130, message);
    SetResult(answer, kFakeConnectionServerGroupsResultOk);
    answer.HasUsernameV1 = true;
    answer.UsernameV1 = message.UsernameV1;
    answer.HasContactTypeV1 = message.HasContactTypeV1;
    answer.ContactTypeV1 = message.ContactTypeV1;
    answer.HasContactGroupNrV1 = true;
    answer.ContactGroupNrV1 = message.ContactGroupNrV1;
    Answer(client, state, answer);
}

} // namespace Zeq::Testing
