/*
 * Copies contacts and groups field by field into signaling elements and back. The user information
 * travels in one UserInfoV2 value, while six name fields travel as separate elements, driven in
 * both directions by one table of member pointers. Writing marks those name elements present;
 * reading takes over only the optional elements that are marked, so a contact keeps what it had
 * for the absent ones. The UserInfoV2 fields themselves are copied without a look at a presence
 * flag.
 */
#include "client/stores/ContactMessage.h"

namespace Zeq::Ng {
namespace {

using CMessage = CVoipSignalingMessageV2;

// UserInfoV2 keeps province, city and street in its first three texts,
// e-mail and home page in the next two, and the VoIP-in number in its last
// text; the country is its 32-bit field and the language its 16-bit one.
enum EAddressText { kProvince, kCity, kStreet };
enum EMoreText { kEmail, kHomePage };

// Used for sending and receiving alike: 1 and 2 pass, and anything else, such as 7, becomes 0.
int32_t KnownSex(int32_t iSex)
{
    return (iSex == 1 || iSex == 2) ? iSex : 0;
}

// The six name elements in the order of the contact's fields.
struct TNameElement
{
    // Applied to a message or a contact, these member pointers select the text element, its
    // presence flag and the contact field that belong together. A row with mismatched members
    // would still compile, as the types are the same.
    CMessage::IETypedText CMessage::*pElement;
    bool CMessage::*pHas;
    std::string TContactFields::*pField;
};
constexpr TNameElement kNameElements[] = {
    {&CMessage::FirstNameV1, &CMessage::HasFirstNameV1, &TContactFields::firstName},
    {&CMessage::MiddleNameV1, &CMessage::HasMiddleNameV1, &TContactFields::middleName},
    {&CMessage::LastNameV1, &CMessage::HasLastNameV1, &TContactFields::lastName},
    {&CMessage::CompanyV1, &CMessage::HasCompanyV1, &TContactFields::company},
    {&CMessage::ZipcodeV1, &CMessage::HasZipcodeV1, &TContactFields::zipCode},
    {&CMessage::AreacodeV1, &CMessage::HasAreacodeV1, &TContactFields::areaCode},
};

} // namespace

// Fields not assigned here keep what the value held before, which matters when a caller passes in
// a value that is already filled.
void ContactToUserInfoValue(const TContact& contact, CMessage::IEUserInfoV2& value)
{
    value.uiContactKind = static_cast<uint16_t>(contact.kind);
    // The cast by way of uint16_t keeps the low 16 bits of the status.
    value.eStatus = static_cast<CMessage::EUserStatus>(static_cast<uint16_t>(contact.status));
    value.uiGender = static_cast<uint8_t>(KnownSex(contact.sex));
    value.sUsername = contact.userName;
    if (contact.kind == TContact::kAccount)
        value.sDisplayName = contact.displayName;
    else if (contact.kind == TContact::kPhone)
        value.sDisplayName.clear();
    value.aMoreTexts[kEmail] = contact.email;
    value.aMoreTexts[kHomePage] = contact.homePage;
    value.aTexts[kProvince] = contact.province;
    value.aTexts[kCity] = contact.city;
    value.aTexts[kStreet] = contact.street;
    for (int i = 0; i < TContact::kNumberSlots; ++i) {
        value.aPhoneNumbers[i].eType = static_cast<CMessage::EPhoneNrType>(static_cast<uint16_t>(contact.numberTypes[i]));
        value.aPhoneNumbers[i].sNumber = contact.numbers[i];
    }
    value.tDate.uiYear = contact.birthDate.year;
    value.tDate.uiMonth = contact.birthDate.month;
    value.tDate.uiDay = contact.birthDate.day;
    // Despite the field's name this is the language; UserInfoToContact reads it back from the same
    // place.
    value.uiGroupNumber = static_cast<uint16_t>(contact.language);
    // Written as -1 whatever the contact holds, and not read back by UserInfoToContact.
    value.iContactValue = -1;
    value.iValue = contact.country;
    value.sLastText = contact.voipInNumber;
    value.bLastFlag = contact.userInfoFlag;
}

void ContactToUserInfo(const TContact& contact, CMessage* pMessage, CMessage::IEUserInfoV2* pValue)
{
    // A value given by the caller wins, and the message's own UserInfoV2 then stays untouched.
    // With both pointers null the function does nothing.
    if (pValue == nullptr && pMessage != nullptr)
        pValue = &pMessage->UserInfoV2;
    if (pValue != nullptr)
        ContactToUserInfoValue(contact, *pValue);
    if (pMessage == nullptr)
        return;
    for (const TNameElement& name : kNameElements) {
        (pMessage->*name.pElement).sText = contact.*name.pField;
        // Set for empty texts too: the receiver skips unmarked elements, so an emptied name would
        // otherwise keep its old text there.
        pMessage->*name.pHas = true;
    }
}

void UserInfoToContact(const CMessage& message, TContact& contact, const CMessage::IEUserInfoV2* pValue)
{
    // HasUserInfoV2 is not consulted. The caller must know that the chosen value is filled, since
    // a default one would overwrite the contact's fields as well.
    const CMessage::IEUserInfoV2& value = pValue != nullptr ? *pValue : message.UserInfoV2;
    contact.kind = value.uiContactKind;
    contact.status = value.eStatus;
    contact.sex = KnownSex(value.uiGender);
    contact.userName = value.sUsername;
    // Tests the kind just received, not the contact's former one, so the kind has to be assigned
    // first. For other kinds the contact keeps its display name.
    if (contact.kind == TContact::kAccount)
        contact.displayName = value.sDisplayName;
    else if (contact.kind == TContact::kPhone)
        contact.displayName.clear();
    contact.email = value.aMoreTexts[kEmail];
    contact.homePage = value.aMoreTexts[kHomePage];
    contact.province = value.aTexts[kProvince];
    contact.city = value.aTexts[kCity];
    contact.street = value.aTexts[kStreet];
    for (int i = 0; i < TContact::kNumberSlots; ++i) {
        contact.numberTypes[i] = value.aPhoneNumbers[i].eType;
        contact.numbers[i] = value.aPhoneNumbers[i].sNumber;
    }
    contact.birthDate.year = value.tDate.uiYear;
    contact.birthDate.month = value.tDate.uiMonth;
    contact.birthDate.day = value.tDate.uiDay;
    contact.language = value.uiGroupNumber;
    contact.country = value.iValue;
    contact.voipInNumber = value.sLastText;
    contact.userInfoFlag = value.bLastFlag;

    for (const TNameElement& name : kNameElements)
        if (message.*name.pHas)
            contact.*name.pField = (message.*name.pElement).sText;
    if (message.HasDisplayPictureChecksumV1) {
        contact.pictureChecksumKnown = true;
        // The element's checksum is signed; the cast keeps its bits, so -1 becomes 0xFFFFFFFF.
        contact.pictureChecksum = static_cast<uint32_t>(message.DisplayPictureChecksumV1.iChecksum);
    }
    if (message.HasType311) {
        // The known flag tells a reported false from no report at all. It is not cleared when the
        // element is absent, so earlier reports stay valid.
        contact.reachFlagsKnown = true;
        contact.reachFlag1 = message.Type311.aFlags[0];
        contact.reachFlag2 = message.Type311.aFlags[1];
        contact.reachFlag3 = message.Type311.aFlags[2];
    }
    if (message.HasPlatformIdV1)
        contact.platformId = message.PlatformIdV1.ePlatform;
    if (message.HasConnectionMethodV1) {
        contact.connectionMethodKnown = true;
        contact.connectionMethod = message.ConnectionMethodV1.eConnectionMethod;
    }
}

// Null means no forwarding and resets the mode and the slots, unlike SetPhoneNrInfo, where null
// leaves the stored numbers alone.
void TContact::SetForwardInfo(const CMessage::IEForwardInfoV1* pForward)
{
    if (pForward == nullptr) {
        forwardMode = 0;
        forwardEnabled.fill(false);
        forwardNumbers.fill({});
        return;
    }
    forwardMode = pForward->uiValue;
    for (int i = 0; i < kForwardSlots; ++i) {
        forwardEnabled[i] = pForward->aForwards[i].bActive;
        forwardNumbers[i] = pForward->aForwards[i].sNumber;
    }
}

void TContact::SetPhoneNrInfo(const CMessage::IEPhoneNrInfoV1* pInfo)
{
    if (pInfo == nullptr)
        return;
    for (int i = 0; i < kNumberSlots; ++i) {
        phoneNrInfoTypes[i] = pInfo->aPhoneNumbers[i].eType;
        phoneNrInfoNumbers[i] = pInfo->aPhoneNumbers[i].sNumber;
    }
}

void TContact::GetPhoneNrInfo(CMessage::IEPhoneNrInfoV1* pInfo) const
{
    if (pInfo == nullptr)
        return;
    // Type and number share a slot index, so empty slots are copied too and positions are kept.
    for (int i = 0; i < kNumberSlots; ++i) {
        pInfo->aPhoneNumbers[i].eType = static_cast<CMessage::EPhoneNrType>(static_cast<uint16_t>(phoneNrInfoTypes[i]));
        pInfo->aPhoneNumbers[i].sNumber = phoneNrInfoNumbers[i];
    }
}

void GroupToIE(const TContactGroup& group, CMessage::IEContactGroupV1& value)
{
    // Only the low 16 bits travel: a parent of -1 goes out as 65535, and 70000 would go out as
    // 4464.
    value.uiFirstNumber = static_cast<uint16_t>(group.parentNumber);
    value.uiSecondNumber = static_cast<uint16_t>(group.number);
    value.sName = group.name;
}

void IEToGroup(const CMessage::IEContactGroupV1& value, TContactGroup& group)
{
    // Widens without restoring a sign, so a parent sent as -1 is stored as 65535.
    group.parentNumber = value.uiFirstNumber;
    group.number = value.uiSecondNumber;
    group.name = value.sName;
}

} // namespace Zeq::Ng
