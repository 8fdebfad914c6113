/*
 * Checks the conversions between contacts or groups and signaling elements, mostly by filling one
 * side by hand and comparing the other. One test goes through a real encode and decode, so it also
 * covers what the wire format keeps. The others call the conversions directly and look at absent
 * elements, null arguments, narrowed numbers and the handling of display names by kind. Several
 * reuse a contact or value across calls, so the order of their steps matters.
 */
#include "client/stores/ContactMessage.h"

#include <gtest/gtest.h>

namespace Zeq::Ng {
namespace {

using CMessage = CVoipSignalingMessageV2;

// Gives the user information and name fields values that differ from their defaults, so a field
// dropped on the way shows up in a comparison. Kind 1 is the one whose display name is copied in
// both directions.
TContact MakeAccountContact()
{
    TContact contact;
    contact.kind = 1;
    contact.userName = "anna";
    contact.displayName = "Anna S.";
    contact.status = 3;
    contact.sex = 2;
    contact.email = "anna@example.org";
    contact.homePage = "https://example.org";
    contact.province = "Berlin";
    contact.city = "Berlin";
    contact.street = "Hauptstr. 1";
    contact.firstName = "Anna";
    contact.middleName = "B.";
    contact.lastName = "Smith";
    contact.company = "Acme";
    contact.zipCode = "10115";
    // The leading zero survives only as long as the area code is handled as text.
    contact.areaCode = "030";
    contact.numberTypes = {3, 1, 2, 4, 5};
    // The empty slots in the middle check that numbers keep their positions and are not closed up.
    contact.numbers = {"+491711234567", "+4930123", "", "", "+4930999"};
    contact.birthDate = {1980, 2, 29};
    // Two different bytes, 0x64 and 0x65, so a lost or swapped byte in the 16-bit field would be
    // noticed.
    contact.language = 0x6465;
    contact.country = 276;
    contact.voipInNumber = "+4930555";
    contact.userInfoFlag = true;
    return contact;
}

TEST(ContactMessageTest, UserInformationSurvivesASendAndAReceive)
{
    const TContact sent = MakeAccountContact();
    CMessage message;
    ContactToUserInfo(sent, &message, nullptr);
    // ContactToUserInfo marks the name elements but leaves this flag to its caller.
    message.HasUserInfoV2 = true;
    ASSERT_TRUE(message.Encode());
    CMessage received;
    ASSERT_TRUE(received.Decode(message.GetEncodedData(), message.GetEncodedLength()));

    // Starts from a default contact, so what matches afterwards came out of the decoded message.
    TContact contact;
    UserInfoToContact(received, contact, nullptr);
    EXPECT_EQ(contact, sent);
    EXPECT_EQ(contact.voipInNumber, sent.voipInNumber);
    EXPECT_EQ(received.UserInfoV2.iContactValue, -1);
    EXPECT_TRUE(received.UserInfoV2.bFlag); // carried through untouched
}

TEST(ContactMessageTest, WritesTheNameElementsOnlyWithAMessage)
{
    const TContact contact = MakeAccountContact();
    CMessage message;
    CMessage::IEUserInfoV2 value;
    ContactToUserInfo(contact, nullptr, &value);
    EXPECT_EQ(value.sUsername, "anna");
    // With both given, the user information goes to the value and the names go to the message.
    ContactToUserInfo(contact, &message, &value);
    EXPECT_TRUE(message.HasFirstNameV1 && message.HasMiddleNameV1 && message.HasLastNameV1 &&
                message.HasCompanyV1 && message.HasZipcodeV1 && message.HasAreacodeV1);
    EXPECT_EQ(message.AreacodeV1.sText, "030");
    EXPECT_TRUE(message.UserInfoV2.sUsername.empty()); // the value was given
    TContact empty;
    // The message still holds Anna from the call before, so an empty first name afterwards proves
    // that empty texts overwrite old ones.
    ContactToUserInfo(empty, &message, nullptr);
    EXPECT_TRUE(message.HasFirstNameV1); // empty texts are sent as well
    EXPECT_TRUE(message.FirstNameV1.sText.empty());
}

TEST(ContactMessageTest, ReducesSexAndHandlesDisplayNamesByKind)
{
    CMessage message;
    message.UserInfoV2.uiGender = 7;
    message.UserInfoV2.uiContactKind = 1;
    message.UserInfoV2.sDisplayName = "Shown";
    TContact contact;
    // Starts at a valid 1, so the 0 expected below can only come from reducing the received 7.
    contact.sex = 1;
    UserInfoToContact(message, contact, nullptr);
    EXPECT_EQ(contact.sex, 0);
    EXPECT_EQ(contact.displayName, "Shown");

    message.UserInfoV2.uiContactKind = 2;
    UserInfoToContact(message, contact, nullptr);
    EXPECT_TRUE(contact.displayName.empty());

    // The message still says Shown, so finding kept afterwards shows that kind 3 ignores the
    // received display name.
    contact.displayName = "kept";
    message.UserInfoV2.uiContactKind = 3;
    UserInfoToContact(message, contact, nullptr);
    EXPECT_EQ(contact.displayName, "kept");

    // Sending: sex 7 goes as 0; a phone contact goes without a display name;
    // other kinds leave the value's display name alone.
    TContact phone;
    phone.kind = 2;
    phone.sex = 7;
    phone.displayName = "not sent";
    CMessage::IEUserInfoV2 value;
    value.sDisplayName = "old";
    ContactToUserInfoValue(phone, value);
    EXPECT_EQ(value.uiGender, 0);
    EXPECT_TRUE(value.sDisplayName.empty());
    phone.kind = 3;
    // The call for kind 2 cleared the value, so it is filled again; seeing old afterwards means
    // that the contact's own text was not written.
    value.sDisplayName = "old";
    ContactToUserInfoValue(phone, value);
    EXPECT_EQ(value.sDisplayName, "old");
}

TEST(ContactMessageTest, ReadsThePictureReachPlatformAndConnectionElements)
{
    CMessage message;
    message.HasDisplayPictureChecksumV1 = true;
    // A negative checksum shows the change to unsigned: -2 becomes 4294967294, which is
    // 0xFFFFFFFE.
    message.DisplayPictureChecksumV1.iChecksum = -2;
    message.HasType311 = true;
    // Only the first three of the six flags reach the contact. The second differs from its
    // neighbours, so mixing it up with either would fail the checks.
    message.Type311.aFlags = {true, false, true, true, true, true};
    message.HasPlatformIdV1 = true;
    message.PlatformIdV1.ePlatform = CVoipCommonTypes::pfWindowsDesktop;
    message.HasConnectionMethodV1 = true;
    message.ConnectionMethodV1.eConnectionMethod = CVoipSignalingMessageV2::cmTcp;
    CMessage::IEUserInfoV2 element;
    element.sUsername = "from the list";
    TContact contact;
    // The separate value supplies the user name, while the optional elements still come from the
    // message.
    UserInfoToContact(message, contact, &element);
    EXPECT_EQ(contact.userName, "from the list");
    EXPECT_TRUE(contact.pictureChecksumKnown);
    EXPECT_EQ(contact.pictureChecksum, 0xFFFFFFFEu);
    EXPECT_TRUE(contact.reachFlagsKnown);
    EXPECT_TRUE(contact.reachFlag1);
    EXPECT_FALSE(contact.reachFlag2);
    EXPECT_TRUE(contact.reachFlag3);
    EXPECT_EQ(contact.platformId, 1);
    EXPECT_TRUE(contact.connectionMethodKnown);
    EXPECT_EQ(contact.connectionMethod, 2);

    TContact untouched;
    // A fresh message has none of these elements marked, so the known flags must stay false.
    UserInfoToContact(CMessage(), untouched, nullptr);
    EXPECT_FALSE(untouched.pictureChecksumKnown);
    EXPECT_FALSE(untouched.reachFlagsKnown);
    EXPECT_FALSE(untouched.connectionMethodKnown);
}

TEST(ContactMessageTest, CopiesForwardAndSecondNumberSets)
{
    CMessage::IEForwardInfoV1 forward;
    forward.uiValue = 2;
    // Filling just the middle slot checks that the index is kept and that the other slots stay
    // off.
    forward.aForwards[1] = {true, "+4930"};
    TContact contact;
    contact.SetForwardInfo(&forward);
    EXPECT_EQ(contact.forwardMode, 2);
    EXPECT_EQ(contact.forwardEnabled, (std::array<bool, 3> {false, true, false}));
    EXPECT_EQ(contact.forwardNumbers[1], "+4930");
    // Runs on the filled contact, so the checks below see a real reset and not just defaults.
    contact.SetForwardInfo(nullptr);
    EXPECT_EQ(contact.forwardMode, 0);
    EXPECT_EQ(contact.forwardEnabled, (std::array<bool, 3> {}));
    EXPECT_TRUE(contact.forwardNumbers[1].empty());

    CMessage::IEPhoneNrInfoV1 info;
    info.aPhoneNumbers[4] = {CMessage::pntMobile, "+49171"};
    contact.SetPhoneNrInfo(&info);
    EXPECT_EQ(contact.phoneNrInfoTypes[4], 3);
    EXPECT_EQ(contact.phoneNrInfoNumbers[4], "+49171");
    // Null must leave the numbers stored just before, which is why the set read back below still
    // equals the one put in.
    contact.SetPhoneNrInfo(nullptr);
    CMessage::IEPhoneNrInfoV1 out;
    contact.GetPhoneNrInfo(&out);
    EXPECT_EQ(out, info);
    // The first argument is the low half of the mask and the second the high half, so bit 31 of
    // the second ends up as bit 63.
    contact.SetGroupMask(0x5, 0x80000000u);
    EXPECT_EQ(contact.groupMask, 0x8000000000000005ull);
}

TEST(ContactMessageTest, GroupsTravelWithSixteenBitNumbers)
{
    // The initialiser gives number 5, then parent -1, then the name.
    const TContactGroup group {5, -1, "Friends"};
    CMessage::IEContactGroupV1 value;
    GroupToIE(group, value);
    EXPECT_EQ(value.uiFirstNumber, 0xFFFF);
    EXPECT_EQ(value.uiSecondNumber, 5);
    EXPECT_EQ(value.sName, "Friends");
    TContactGroup received;
    IEToGroup(value, received);
    // The received group differs from the one sent: its parent is 65535, because the 16-bit field
    // carries no sign.
    EXPECT_EQ(received, (TContactGroup {5, 0xFFFF, "Friends"}));
}

} // namespace
} // namespace Zeq::Ng
