#pragma once
// Contacts and groups to and from the V2 signaling message. Plain functions
// on the caller's records; no lock.
#include "client/stores/Contact.h"

namespace Zeq::Ng {

// Conversions with the V2 message. With no value given the message's own
// UserInfoV2 is used; with a message the six name elements are set too. The
// caller marks UserInfoV2 present.
void ContactToUserInfo(const TContact& contact, CVoipSignalingMessageV2* pMessage,
    CVoipSignalingMessageV2::IEUserInfoV2* pValue);
void ContactToUserInfoValue(const TContact& contact, CVoipSignalingMessageV2::IEUserInfoV2& value);
// Fills the contact from the value (or the message's own UserInfoV2) and from
// the name, picture, reachability, platform and connection elements present.
void UserInfoToContact(const CVoipSignalingMessageV2& message, TContact& contact,
    const CVoipSignalingMessageV2::IEUserInfoV2* pValue);

void GroupToIE(const TContactGroup& group, CVoipSignalingMessageV2::IEContactGroupV1& value);
void IEToGroup(const CVoipSignalingMessageV2::IEContactGroupV1& value, TContactGroup& group);

} // namespace Zeq::Ng
