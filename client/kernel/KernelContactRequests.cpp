// Requests about contacts, groups and the own profile.
#include "client/kernel/Kernel.h"
#include "client/stores/ContactMessage.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace Zeq::Ng {

namespace {

// The Has flag and the value are set together, since an element counts as part of the message by
// its flag.
void SetUserName(CVoipSignalingMessageV2& message, const std::string& sUserName)
{
    message.HasUsernameV1 = true;
    message.UsernameV1.sUsername = sUserName;
}

// The contact's groupMask is sent unchanged as the group number, and the element is present even
// when the mask is zero.
void SetGroupNumbers(CVoipSignalingMessageV2& message, const TContact& contact)
{
    message.HasContactGroupNrV1 = true;
    message.ContactGroupNrV1.uiGroupNumber = contact.groupMask;
}

// Query id 0 stands for "no query": the element is then marked absent, though the zero is still
// stored. An id of 7 is sent as 7, and a negative id is sent too.
void SetQueryId(CVoipSignalingMessageV2& message, int32_t iQueryId)
{
    message.HasQueryIdV1 = iQueryId != 0;
    message.QueryIdV1.iQueryId = iQueryId;
}

void SetGroup(CVoipSignalingMessageV2& message, const TContactGroup& group)
{
    message.HasContactGroupV1 = true;
    GroupToIE(group, message.ContactGroupV1);
}

} // namespace

// An account is identified by its user name, a phone contact by its user info. A contact of
// another kind goes out with just its group number and, if not zero, the query id.
bool CKernel::SendAddContact(const TContact& contact, int32_t iQueryId)
{
    CVoipSignalingMessageV2 message;
    message.Header.uiMessageType = 5;
    if (contact.kind == TContact::kAccount) {
        SetUserName(message, contact.userName);
        // An empty approval text leaves the element out instead of sending it blank.
        message.HasApprovalTextV1 = !contact.approvalText.empty();
        message.ApprovalTextV1.sApprovalText = contact.approvalText;
    } else if (contact.kind == TContact::kPhone) {
        message.HasUserInfoV2 = true;
        ContactToUserInfo(contact, &message, nullptr);
    }
    SetGroupNumbers(message, contact);
    SetQueryId(message, iQueryId);
    return Send(message);
}

// Unlike SendAddContact this does not look at the kind: user name and user info are both sent. The
// groups are not included; SendChangeContactGroup carries those.
bool CKernel::SendModifyContact(const TContact& contact)
{
    CVoipSignalingMessageV2 message;
    message.Header.uiMessageType = 6;
    SetUserName(message, contact.userName);
    message.HasUserInfoV2 = true;
    ContactToUserInfo(contact, &message, nullptr);
    return Send(message);
}

// Fills the message but does not send it, which is left to the caller. It works on a copy because
// the kind is forced to kAccount before the conversion, whatever kind the profile came with.
void CKernel::FillProfileMessage(const TContact& profile, CVoipSignalingMessageV2& message)
{
    TContact own(profile);
    own.kind = TContact::kAccount;
    message.Header.uiMessageType = 9;
    message.HasUserInfoV2 = true;
    ContactToUserInfo(own, &message, nullptr);
    message.HasForwardInfoV1 = true;
    message.ForwardInfoV1.uiValue = static_cast<uint16_t>(own.forwardMode);
    // The message's array sets the number of rounds, so the profile's two forward arrays must have
    // at least as many entries.
    for (size_t i = 0; i < message.ForwardInfoV1.aForwards.size(); ++i)
        message.ForwardInfoV1.aForwards[i] = {own.forwardEnabled[i], own.forwardNumbers[i]};
}

// UsernameV1 takes sUserName, which may differ from contact.userName; the contact itself travels
// in the user info, the group number and the phone number info.
bool CKernel::SendContactDetails(const std::string& sUserName, const TContact& contact)
{
    CVoipSignalingMessageV2 message;
    message.Header.uiMessageType = 10;
    SetUserName(message, sUserName);
    message.HasUserInfoV2 = true;
    ContactToUserInfo(contact, &message, nullptr);
    SetGroupNumbers(message, contact);
    message.HasPhoneNrInfoV1 = true;
    contact.GetPhoneNrInfo(&message.PhoneNrInfoV1);
    return Send(message);
}

// Builds one message per owner and looks the names up again for each. With two owners and three
// names, one of them unknown, two messages with two entries each go out. The results of Send are
// not reported.
void CKernel::SendUserInfoList(const std::vector<std::string>& owners, const std::vector<std::string>& names)
{
    for (const std::string& sOwner : owners) {
        CVoipSignalingMessageV2 message;
        message.Header.uiMessageType = 23;
        message.Header.sUsername = sOwner;
        for (const std::string& sName : names) {
            const TContact* pContact = m_contacts.FindPtr(sName, TContact::kNone);
            if (pContact == nullptr)
                continue;
            if (pContact->kind == TContact::kAccount) {
                CVoipSignalingMessageV2::IEUserInfoV2 info;
                ContactToUserInfoValue(*pContact, info);
                message.AddUserInfoV2(info);
            } else {
                message.AddUsernameV1(pContact->userName);
            }
        }
        // When none of the names is a known contact, the owner gets no message at all.
        if (message.HasUserInfoV2List || message.HasUsernameV1List)
            Send(message);
    }
}

bool CKernel::SendAddContactGroup(const TContactGroup& group, int32_t iQueryId)
{
    CVoipSignalingMessageV2 message;
    message.Header.uiMessageType = 24;
    SetGroup(message, group);
    SetQueryId(message, iQueryId);
    return Send(message);
}

bool CKernel::SendDeleteContactGroup(const TContactGroup& group)
{
    CVoipSignalingMessageV2 message;
    message.Header.uiMessageType = 25;
    SetGroup(message, group);
    return Send(message);
}

bool CKernel::SendModifyContactGroup(const TContactGroup& group)
{
    CVoipSignalingMessageV2 message;
    message.Header.uiMessageType = 26;
    SetGroup(message, group);
    return Send(message);
}

// The kind is cast by number, so the values of TContact's kinds must stay in step with
// EContactType.
bool CKernel::SendChangeContactGroup(const TContact& contact)
{
    CVoipSignalingMessageV2 message;
    message.Header.uiMessageType = 31;
    SetUserName(message, contact.userName);
    message.HasContactTypeV1 = true;
    message.ContactTypeV1.eContactType = static_cast<CVoipSignalingMessageV2::EContactType>(contact.kind);
    SetGroupNumbers(message, contact);
    return Send(message);
}

} // namespace Zeq::Ng
