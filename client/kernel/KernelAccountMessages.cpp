// Account messages from the connection server: the answers that drive the
// connection machine, the stores kept in step, and the notifications.
#include <strings.h>

#include "client/kernel/AccountStore.h"
#include "client/kernel/HeartbeatInterval.h"
#include "client/kernel/Kernel.h"
#include "client/kernel/TranslatedStrings.h"
#include "client/stores/ContactMessage.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/TimerQueue.h"
#include "platform/TickSource.h"
#include "protocol/service/ConnectionServerRelay.h"
#include "protocol/service/UserServerRequests.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace Zeq::Ng {

namespace {

using Synchronization::CFrameworkLock;
using CMessage = CVoipSignalingMessageV2;

constexpr uint16_t kResultOk = 1;
constexpr uint16_t kResultServerError = 7;
constexpr uint16_t kResultServerDisabled = 16;
// The limit is inclusive: a media key of exactly 100 bytes is kept, one of 101 leaves the stored
// key empty.
constexpr size_t kMaxMediaKey = 100;
constexpr int32_t kLogoffPasswordChanged = 10;
constexpr int32_t kRelogonServerDisabled = 14;
// Placed in the output variable before a conversion, so it is the interval that a unit the
// converter does not recognise ends up with.
constexpr uint32_t kUnknownUnitHeartbeatMs = 15000;
// Compared with a strict less-than, so an answer 29999 ms after the request belongs to this client
// and one after 30000 ms does not.
constexpr uint64_t kPasswordChangeWaitMs = 30000;

// A message without a result element matches no code. Callers therefore see a missing result as
// "not ok", but also as none of the specific refusals.
bool HasResult(const CMessage& message, uint16_t uiCode)
{
    return message.HasResultV1 && message.ResultV1.uiResultCode == uiCode;
}

// "Error %d %s": the code, and the result text in brackets when there is one.
std::string ErrorText(uint32_t uiString, const CMessage& message)
{
    // The brackets are added here and not in the translated text, so an empty result text leaves
    // no empty pair behind: code 5 with "busy" ends in "Error 5 (busy)", code 9 without text in
    // "Error 9 ".
    const std::string& sText = message.ResultV1.sResultText;
    return FormatTranslatedString(uiString, static_cast<int32_t>(message.ResultV1.uiResultCode),
        sText.empty() ? std::string() : "(" + sText + ")");
}

// The contact a message describes, with its groups when it names them.
TContact ContactFrom(const CMessage& message, const CMessage::IEUserInfoV2* pEntry = nullptr)
{
    TContact contact;
    UserInfoToContact(message, contact, pEntry);
    // The mask comes from the message and not from pEntry, so all contacts built from one list
    // message get the same mask. Without the element, the mask stays as UserInfoToContact left it.
    if (message.HasContactGroupNrV1)
        contact.groupMask = message.ContactGroupNrV1.uiGroupNumber;
    return contact;
}

TContactGroup GroupFrom(const CMessage::IEContactGroupV1& value)
{
    TContactGroup group;
    IEToGroup(value, group);
    return group;
}

} // namespace

// Works as a chain of filters whose order matters. Verification answers, key exchange answers and
// server errors are taken out before the session check, because each has its own rule for which
// session it may belong to. What passes the session and user checks first drives the connection
// machine, and then, if the kernel is logged on, reaches HandleAccountMessage and the window that
// asked.
void CKernel::HandleServerMessage(CVoipSignalingMessageV2& message)
{
    // Held until the function returns, so the state change, the stores and the pending requests
    // touched by one message change under a single lock.
    CFrameworkLock lock;
    // Called before any filter, so this handler also gets messages of other sessions and other
    // users.
    if (m_pAccountHandler != nullptr)
        m_pAccountHandler->HandleServerMessage(message);
    const uint32_t uiType = message.Header.uiMessageType;
    const uint64_t uiNow = Platform::GetMonotonicMilliseconds();
    // Expiry runs before delivery, so an answer that comes too late finds its registration already
    // gone.
    m_pending.Expire(uiNow);

    // These answers are matched to their request by m_pending and return here, so neither the
    // session, the user name nor the kernel state is checked for them.
    if (uiType == 806 || uiType == 40) {
        m_pending.DeliverVerificationAnswer(message);
        return;
    }
    // Must come before the session check: the answer carries the id of the new session, which
    // m_uiSessionId does not hold until HandleKeyExchangeAnswer has stored it.
    if (uiType == 203) {
        HandleKeyExchangeAnswer(message);
        return;
    }
    // Result 7 counts as a server error on every type that gets this far. Types 806, 40 and 203
    // have already returned, so a 7 in a key exchange answer is handled there as a failed connect.
    if (uiType == 201 || HasResult(message, kResultServerError)) {
        // A message of an earlier session must not end this one.
        if (message.Header.iSessionId == 0 || static_cast<uint32_t>(message.Header.iSessionId) == m_uiSessionId)
            HandleEvent(evSERVER_ERROR, nullptr, nullptr);
        return;
    }
    // The header's id is signed and the stored one unsigned; the cast makes ids with the top bit
    // set compare equal.
    if (static_cast<uint32_t>(message.Header.iSessionId) != m_uiSessionId)
        return;
    // The comparison ignores case, so "ALICE" is accepted for "alice". Type 103 is exempt because
    // a registration is answered under the new name, which the account store need not hold yet.
    if (uiType != 103 && strcasecmp(message.Header.sUsername.c_str(), GetAccountStore().GetUserName().c_str()) != 0)
        return;
    // Only now, with the session and user checked, is the media key kept.
    if (uiType == 101 || uiType == 103) {
        // Cleared before the new key is looked at, so a refused, keyless or oversized answer also
        // drops the key of the previous log-on.
        m_mediaKey.clear();
        if (HasResult(message, kResultOk) && message.HasCryptoKeyV1
            && message.CryptoKeyV1.tKey.aBytes.size() <= kMaxMediaKey)
            m_mediaKey = message.CryptoKeyV1.tKey.aBytes;
    }

    switch (uiType) {
    case 127:
        if (message.HasGenericTextV1)
            NotifyUIWithText(msgPopupMessage, message.GenericTextV1.sText);
        break;
    case 1001:
    case 1002:
        Session::Outbound::ConnectionServer::_Private::GetRelayRegistry().HandleAnswer(message);
        break;
    case 113:
        HandleEvent(evLOGGED_ON_AT_ANOTHER_PLACE, nullptr, nullptr);
        // Runs after the event, so timers that the transition itself has started are stopped as
        // well.
        m_pServices->KernelTimers().KillAllTimers();
        break;
    case 101:
    case 103: {
        const bool bOk = HasResult(message, kResultOk);
        if (bOk) {
            m_uiSessionId = static_cast<uint32_t>(message.Header.iSessionId);
            if (message.HasUserInfoV2) {
                // The own name and address are stored before the log-on or registration event
                // below, so whatever the transition does already finds the new values.
                m_sOwnDisplayName = message.UserInfoV2.sDisplayName;
                m_sOwnEmail = message.UserInfoV2.aMoreTexts[0];
            }
        }
        if (uiType == 101) {
            HandleEvent(bOk ? evLOGON_OK : evLOGON_FAIL, &message, nullptr);
            // The state is asked again because an ok answer only leads to LOGGED_ON if the machine
            // was in a state that accepts evLOGON_OK.
            if (bOk && GetState() == LOGGED_ON)
                Session::Outbound::ConnectionServer::UserServer::SendClientInformation(
                    GetAccountStore().GetUserName());
        } else
            HandleEvent(bOk ? evREGISTER_OK : evREGISTER_FAIL, &message, nullptr);
        break;
    }
    case 104:
        HandleEvent(evLOGOFF_OK, nullptr, nullptr);
        break;
    default:
        break;
    }

    // Reads the state after the switch above. A 101 that has just logged on goes on from here,
    // while a 104 or 113 that ended the session stops.
    if (GetState() != LOGGED_ON)
        return;
    HandleAccountMessage(message, uiNow);
    // Checked once more because an account message can itself end the session, as 114 and 102 do.
    // Delivery comes last, so the window that asked finds the stores already updated when its
    // answer arrives.
    if (GetState() == LOGGED_ON && message.HasQueryIdV1)
        m_pending.DeliverQueryAnswer(message, uiNow);
}

// Accepts the answer only in the two states that wait for it; in any other state the session id,
// cipher and rearm flag stay untouched. Missing result, missing key and failed import all end in
// the same evCONNECT_FAIL.
void CKernel::HandleKeyExchangeAnswer(const CVoipSignalingMessageV2& message)
{
    const int32_t iState = GetState();
    if (iState != CONNECTING && iState != CONNECTING_VTP_STEP3)
        return;
    const auto& version = message.ProcessVersionV1.aVersion;
    // True when the server's version is not below kRearmVersion, compared number by number from
    // the left: 2.0.0 passes against 1.0.1 on its first number, 1.0.0 fails on its last. It is set
    // before the result is examined, so a refused answer changes it too.
    m_bHeartbeatRearm = message.HasProcessVersionV1
        && std::lexicographical_compare(version.begin(), version.end(), kRearmVersion.begin(), kRearmVersion.end())
            == false;
    const auto& blob = message.CryptoKeyV1.tKey.aBytes;
    // The order of the conditions matters: the import runs only once the result is ok and the key
    // element is present.
    if (HasResult(message, kResultOk) && message.HasCryptoKeyV1
        && m_cryptoSession.ImportSessionKey(blob.data(), static_cast<uint32_t>(blob.size()))) {
        // Session id, key blob and cipher are all in place before evCONNECT_OK, because that event
        // moves the machine on to the log-on, which belongs to the new session.
        m_uiSessionId = static_cast<uint32_t>(message.Header.iSessionId);
        m_sessionKeyBlob.assign(blob.begin(), blob.end());
        m_connection.SetServerCipher(m_cryptoSession);
        m_bServerCipher = true;
        HandleEvent(evCONNECT_OK, &message, nullptr);
    } else {
        HandleEvent(evCONNECT_FAIL, &message, nullptr);
    }
}

// Treats the interval and the "disabled" result as two independent parts, so one answer can both
// change the interval and start a relogon.
void CKernel::HandleHeartbeatAnswer(const CVoipSignalingMessageV2& message)
{
    // The server compares in seconds whatever the unit it names; an interval
    // that no heartbeat may run at leaves the current one.
    const auto& element = message.HeartbeatIntervalV1;
    // Widened to 64 bits so that multiplying a large value by 1000 cannot overflow. With 15000 ms
    // running, a value of 15 is "unchanged" in any unit, while 15000 in milliseconds becomes
    // 15000000, counts as different and restarts the timer although the interval stays the same.
    if (message.HasHeartbeatIntervalV1 && element.iValue != 0
        && int64_t {element.iValue} * 1000 != int64_t {m_uiHeartbeatInterval.load()}) {
        uint32_t uiInterval = kUnknownUnitHeartbeatMs;
        // Only outOfRange is turned away. An unknown unit goes on with the 15000 ms set above.
        if (ConvertHeartbeatInterval(element.uiUnit, element.iValue, uiInterval) != EHeartbeatInterval::outOfRange) {
            m_uiHeartbeatInterval.store(uiInterval);
            StartTimer(tmHeartbeat);
        }
    }
    // A relayed call runs until it ends before the client leaves a disabled server; the check is
    // made again with each later answer. The silent flag is set ahead of the event so the relogon
    // already sees it.
    if (HasResult(message, kResultServerDisabled) && CountRelayedCalls() == 0) {
        m_bSilentRelogon = true;
        const TLogoffReason reason {kRelogonServerDisabled, "Connectionserver was disabled"};
        HandleEvent(evRELOGON, nullptr, &reason);
    }
}

// Runs with the framework lock held and the kernel logged on, both ensured by HandleServerMessage.
// Cases that keep data change the store first and notify afterwards, so a window that reacts by
// reading the store finds the new state. Where a case tests bOk, a missing result counts as a
// refusal.
void CKernel::HandleAccountMessage(CVoipSignalingMessageV2& message, uint64_t uiNowMs)
{
    const bool bOk = HasResult(message, kResultOk);
    switch (message.Header.uiMessageType) {
    case 20:
        NotifyUIWithMessage(msgUSStats, &message);
        break;
    case 28:
        NotifyUIWithMessage(msgSmsResponse, &message);
        break;
    case 35:
        if (message.HasUsernameV1 && message.HasDisplayPictureChecksumV1) {
            // Looks among account contacts only, and a name that is not stored is ignored without
            // a notification.
            if (TContact* pContact = m_contacts.FindPtr(message.UsernameV1.sUsername, TContact::kAccount))
                UpdatePictureChecksum(*pContact, message);
        }
        break;
    case 102:
        HandleHeartbeatAnswer(message);
        break;
    case 105:
        if (bOk)
            StoreReceivedContact(ContactFrom(message));
        break;
    case 106:
        if (bOk) {
            // The payload is filled before the removal and owns its copy of the contact, so the
            // window can still tell which one has gone.
            auto pPayload = std::make_unique<TKernelContactPayload>();
            pPayload->contact = ContactFrom(message);
            uint32_t uiKind = pPayload->contact.kind;
            m_contacts.Remove(pPayload->contact.userName, uiKind);
            NotifyUIRaw(msgCONTACT_DELETED, 0, std::move(pPayload));
        }
        break;
    case 107:
        // The single element wins if a message carries both forms; the list is read only without
        // it.
        if (message.HasUserInfoV2) {
            TContact contact = ContactFrom(message);
            if (message.HasApprovalTextV1)
                contact.SetApprovalText(message.ApprovalTextV1.sApprovalText);
            // The mere presence of the element means "on", so a message without it switches
            // forwarding off.
            contact.SetForwardingActive(message.HasForwardingActiveV1);
            if (message.HasPhoneNrInfoV1)
                contact.SetPhoneNrInfo(&message.PhoneNrInfoV1);
            StoreReceivedContact(contact);
        } else if (message.HasUserInfoV2List) {
            // The contact list at log-on: stored in one go, then announced.
            std::vector<TContact*> contacts;
            // Names and kinds are copied out before PutList receives the raw pointers, so the
            // notifications do not depend on those objects still existing.
            std::vector<std::pair<std::string, uint32_t>> received;
            for (const auto& entry : message.UserInfoV2List) {
                contacts.push_back(new TContact(ContactFrom(message, &entry)));
                received.emplace_back(contacts.back()->userName, contacts.back()->kind);
            }
            m_contacts.PutList(contacts);
            for (const auto& [sName, uiKind] : received)
                NotifyUIWithTextAndValue(msgCONTACT_RECEIVED, sName, static_cast<int32_t>(uiKind));
        }
        break;
    case 109:
        if (bOk) {
            if (message.HasEmailAddressV1)
                m_sOwnEmail = message.EmailAddressV1.sEmailAddress;
            if (message.HasDisplayNameV1)
                m_sOwnDisplayName = message.DisplayNameV1.sDisplayName;
            // Comes after the single elements, so its name and address replace theirs when a
            // message holds both.
            if (message.HasUserInfoV2) {
                m_sOwnEmail = message.UserInfoV2.aMoreTexts[0];
                m_sOwnDisplayName = message.UserInfoV2.sDisplayName;
            }
            NotifyUIWithMessage(msgPROFILE_CHANGE, &message);
        } else {
            NotifyUIWithText(msgPopupMessage, LoadTranslatedString(747));
        }
        break;
    case 110:
        HandleContactStatus(message);
        break;
    case 111:
    case 112:
        HandleProfileChange(message, bOk);
        break;
    case 114:
        // Tells the answer to this client's own password change from a change made elsewhere. At
        // 29999 ms after the request the answer goes to the window; at 30000 ms, or with nothing
        // pending, the client logs off.
        if (m_pending.GetResultWindow().bPasswordChangePending
            && uiNowMs - m_pending.GetResultWindow().ui64PasswordChangeMs < kPasswordChangeWaitMs) {
            // One request accounts for one answer: with the flag cleared, a second 114 takes the
            // log-off branch.
            m_pending.GetResultWindow().bPasswordChangePending = false;
            m_pending.GetResultWindow().SendCopy(*this, message);
        } else {
            Logoff(kLogoffPasswordChanged, "The password was changed from another location");
        }
        break;
    case 115:
        NotifyUIWithMessage(msgBALANCE, &message);
        break;
    case 116:
        if (bOk)
            NotifyUIWithValue(msgSTATUS_CHANGE, message.UserstatusV2.uiStatus);
        break;
    case 120:
        if (m_bEmailRequestPending)
            m_pending.GetResultWindow().SendCopy(*this, message);
        break;
    case 121:
        if (m_pending.GetResultWindow().bMailRequestPending)
            m_pending.GetResultWindow().SendCopy(*this, message);
        break;
    case 123:
    case 126:
        // A 123 needs result 1, whereas 126 is taken whatever its result says.
        if (message.Header.uiMessageType == 123 && !bOk)
            break;
        if (message.HasContactGroupV1) {
            StoreReceivedGroup(GroupFrom(message.ContactGroupV1));
        } else if (message.Header.uiMessageType == 126) {
            for (const auto& entry : message.ContactGroupV1List)
                StoreReceivedGroup(GroupFrom(entry));
        }
        break;
    case 124:
        if (bOk) {
            auto pPayload = std::make_unique<TKernelGroupPayload>();
            pPayload->group = GroupFrom(message.ContactGroupV1);
            m_groups.Update(pPayload->group.number, pPayload->group);
            NotifyUIRaw(msgCONTACTGROUP_CHANGE, 0, std::move(pPayload));
        } else {
            // The codes are compared as character values, so '#' is 35 and '%' is 37. Any other
            // code, 9 for instance, is shown as a number by ErrorText.
            const uint16_t uiCode = message.ResultV1.uiResultCode;
            PostPopup(uiCode == '#' ? LoadTranslatedString(666)
                    : uiCode == '%' ? LoadTranslatedString(674)
                                    : ErrorText(667, message));
        }
        break;
    case 125:
        if (bOk) {
            auto pPayload = std::make_unique<TKernelGroupPayload>();
            pPayload->group = GroupFrom(message.ContactGroupV1);
            m_groups.Remove(pPayload->group.number);
            NotifyUIRaw(msgCONTACTGROUP_DELETED, 0, std::move(pPayload));
        } else if (HasResult(message, 38)) {
            // Other refusals of a group deletion pass without a popup.
            NotifyUIWithText(msgPopupMessage, LoadTranslatedString(676));
        }
        break;
    case 128:
        // Without this exit a message that has no result would fall into the !bOk branch and show
        // an error.
        if (!message.HasResultV1)
            break;
        if (bOk && message.HasUsernameV1 && message.HasDisplayNameV1 && message.HasContactTypeV1) {
            m_contacts.SetDisplayName(message.UsernameV1.sUsername,
                static_cast<uint32_t>(message.ContactTypeV1.eContactType), message.DisplayNameV1.sDisplayName);
            NotifyUIWithMessage(msgCONTACT_NAME_CHANGE, &message);
        } else if (!bOk) {
            PostPopup(ContactErrorText(message));
        }
        break;
    case 130:
        if (bOk) {
            TContact* pContact = m_contacts.FindPtr(
                message.UsernameV1.sUsername, static_cast<uint32_t>(message.ContactTypeV1.eContactType));
            // The notification below is sent even if the contact is not stored or the message
            // names no group.
            if (pContact != nullptr && message.HasContactGroupNrV1)
                pContact->groupMask = message.ContactGroupNrV1.uiGroupNumber;
            NotifyUIWithMessage(msgCONTACT_GROUP_CHANGE, &message);
        } else {
            PostPopup(message.ResultV1.uiResultCode == 8 ? LoadTranslatedString(644) : ErrorText(643, message));
        }
        break;
    case 301:
        NotifyUIWithMessage(msgINBOUND_CALL, &message);
        break;
    case 602:
        NotifyUIWithMessage(msgQueuedMessage, &message);
        break;
    case 804:
        NotifyUIWithMessage(msgBonusQueryResponse, &message);
        break;
    case 903:
        NotifyUIWithMessage(msgSubscriptionMutation, &message);
        break;
    default:
        break;
    }
}

// Shared by the answers to a rename (128) and to a contact change (112); codes without a text of
// their own get the numbered one.
std::string CKernel::ContactErrorText(const CVoipSignalingMessageV2& message)
{
    switch (message.ResultV1.uiResultCode) {
    case 2:
        return LoadTranslatedString(645);
    case 8:
        return LoadTranslatedString(644);
    default:
        return ErrorText(643, message);
    }
}

void CKernel::PostPopup(const std::string& sText)
{
    // An empty text shows no popup at all, which keeps blank boxes off the screen.
    if (!sText.empty())
        NotifyUIWithText(msgPopupMessage, sText);
}

void CKernel::StoreReceivedContact(const TContact& contact)
{
    // The store gets its own heap copy, and the notification reads the caller's contact, so it
    // stays valid whatever Put does with the new object.
    m_contacts.Put(new TContact(contact));
    NotifyUIWithTextAndValue(msgCONTACT_RECEIVED, contact.userName, static_cast<int32_t>(contact.kind));
}

void CKernel::StoreReceivedGroup(const TContactGroup& group)
{
    m_groups.Put(new TContactGroup(group));
    NotifyUIWithValue(msgCONTACTGROUP_RECEIVED, group.number);
}

// The first checksum for a contact counts as a change even when it equals the field's present
// value, for example 0, because pictureChecksumKnown is still false then. After that, only a
// different sum is announced.
void CKernel::UpdatePictureChecksum(TContact& contact, const CVoipSignalingMessageV2& message)
{
    const uint32_t uiSum = static_cast<uint32_t>(message.DisplayPictureChecksumV1.iChecksum);
    const bool bChanged = !contact.pictureChecksumKnown || contact.pictureChecksum != uiSum;
    contact.pictureChecksumKnown = true;
    contact.pictureChecksum = uiSum;
    if (bChanged)
        NotifyUIWithText(msgCONTACT_DISPLAYPICTURE_CHANGE, contact.userName);
}

void CKernel::HandleContactStatus(const CVoipSignalingMessageV2& message)
{
    if (!message.HasUsernameV1 || !message.HasUserstatusV2)
        return;
    TContact* pContact = m_contacts.FindPtr(message.UsernameV1.sUsername, TContact::kAccount);
    if (pContact == nullptr)
        return;
    auto pPayload = std::make_unique<TKernelStatusPayload>();
    pPayload->sUserName = pContact->userName;
    pPayload->uiKind = pContact->kind;
    // Must be read before the status is overwritten below; a change from online 2 to 3 reaches the
    // window as the pair 2 and 3.
    pPayload->iPreviousStatus = pContact->status;
    pPayload->iNewStatus = message.UserstatusV2.uiStatus;
    pPayload->bSecondStatusByte = message.UserstatusV2.bFlag;
    pContact->status = message.UserstatusV2.uiStatus;
    pContact->SetForwardingActive(message.HasForwardingActiveV1);
    // Sends its own notification at once, so a changed picture is announced ahead of the status.
    if (message.HasDisplayPictureChecksumV1)
        UpdatePictureChecksum(*pContact, message);
    if (message.HasType311) {
        // The element's first three flags, kept in the record's order.
        const auto& flags = message.Type311.aFlags;
        pContact->reachFlag3 = flags[2];
        pContact->reachFlag1 = flags[0];
        pContact->reachFlag2 = flags[1];
        pContact->reachFlagsKnown = true;
        pPayload->bHasReachFlags = true;
        // The payload uses the order third, first, second. With only flags[0] set it holds 0, 1,
        // 0, and reachFlag1 is the one set in the contact.
        pPayload->abReachFlags[0] = flags[2];
        pPayload->abReachFlags[1] = flags[0];
        pPayload->abReachFlags[2] = flags[1];
    }
    if (message.HasPlatformIdV1)
        pContact->platformId = static_cast<int32_t>(message.PlatformIdV1.ePlatform);
    // When an optional element is missing, the contact keeps its earlier value and the payload's
    // "has" flag is not set, so the window can tell "not mentioned" from a new value.
    if (message.HasConnectionMethodV1) {
        pContact->connectionMethod = static_cast<int32_t>(message.ConnectionMethodV1.eConnectionMethod);
        pContact->connectionMethodKnown = true;
        pPayload->bHasConnectionMethod = true;
        pPayload->iConnectionMethod = pContact->connectionMethod;
    }
    NotifyUIRaw(msgCONTACT_STATUS_CHANGE, 0, std::move(pPayload));
}

void CKernel::HandleProfileChange(const CVoipSignalingMessageV2& message, bool bOk)
{
    const bool bProfileChange = message.Header.uiMessageType == 111;
    // The two types are accepted on different grounds: 111 needs the user info and ignores the
    // result, 112 needs result 1. An unusable 111 is dropped silently, a refused 112 shows a
    // popup.
    if (bProfileChange ? !message.HasUserInfoV2 : !bOk) {
        if (!bProfileChange)
            PostPopup(ContactErrorText(message));
        return;
    }
    auto pPayload = std::make_unique<TKernelProfileChangePayload>();
    pPayload->contact = ContactFrom(message);
    if (bProfileChange)
        pPayload->contact.SetForwardingActive(message.HasForwardingActiveV1);
    else if (message.HasPhoneNrInfoV1)
        pPayload->contact.SetPhoneNrInfo(&message.PhoneNrInfoV1);
    pPayload->sUserName = pPayload->contact.userName;
    // The contact is looked up under its old name, which stands in a separate element from the new
    // one. Renaming "bob" to "robert" calls Update with "bob" and a contact named "robert".
    pPayload->sPreviousName = message.UsernameV1.sUsername;
    // The store works on copies of the name, kind and contact, so the payload sent afterwards
    // still holds exactly what was received.
    std::string sPrevious = pPayload->sPreviousName;
    uint32_t uiKind = pPayload->contact.kind;
    TContact stored = pPayload->contact;
    m_contacts.Update(sPrevious, uiKind, stored);
    NotifyUIRaw(msgCONTACT_PROFILE_CHANGE, 0, std::move(pPayload));
}

} // namespace Zeq::Ng
