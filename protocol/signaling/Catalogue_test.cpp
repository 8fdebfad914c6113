// The element catalogue: per group of elements, what the encoder writes for a
// message and what the decoder makes of received elements, with older
// versions written beside and lifted into newer ones.
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "platform/TestBytes.h"

#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace {

using Zeq::Platform::Testing::Bytes;
using Zeq::Platform::Testing::Hex;

using Msg = CVoipSignalingMessageV2;

// Flag byte and both headers of a cleared message, and the end marker.
const std::string kHeaders = "00  00 25 00 10 00 01 00 00 00 00 00 00 00 00 00 00 00 01 00 00"
                             "    00 01 00 0F 00 01 00 00 00 00 00 00 00 00 00 00 00 01 00";
// An element is a two-byte type and a two-byte payload length, both big-endian, then the payload.
// The end marker is type 46 with length 0; the two headers above carry 16 and 15 bytes.
const std::string kEnd = "00 2E 00 00";

// n times the same byte, as hex.
std::string Rep(const char* pByte, size_t n)
{
    // Each copy starts with a space, so the result can be joined straight onto other hex text.
    // pByte may also hold several bytes: Rep("00 01 00", 3) gives nine.
    std::string sHex;
    for (size_t i = 0; i < n; ++i) {
        sHex += std::string(" ") + pByte;
    }
    return sHex;
}

// A message to encode, with the exact bytes expected, so the order of the elements counts. check
// may be left out; it sees the same message after Encode, which leaves shortened texts and derived
// older versions behind in it.
struct TEncodeCase
{
    const char* pName;
    std::function<void(Msg&)> fill;
    std::string sElements; // what follows the headers, before the end
    std::function<void(const Msg&)> check = nullptr; // the message after encoding
};

// Elements to decode between the usual headers and end marker. check must be set, since
// RunDecodeCases calls it without testing it and an empty std::function throws.
struct TDecodeCase
{
    const char* pName;
    std::string sElements;
    std::function<void(const Msg&)> check;
};

// Each case works on a fresh message, so nothing leaks from one to the next. A failed ASSERT
// returns from this function and skips the rest of the group, while a failed EXPECT lets the next
// case run.
void RunEncodeCases(const std::vector<TEncodeCase>& cases)
{
    for (const TEncodeCase& c : cases) {
        SCOPED_TRACE(c.pName);
        Msg message;
        c.fill(message);
        // Set here for all cases, as the expected bytes always open with the headers.
        message.HasHeader = true;
        // Asked before Encode, so the answer must already allow for shortened texts and for the
        // older versions that are written as well.
        const uint32_t uiSize = message.GetEncodedSize();
        ASSERT_TRUE(message.Encode()) << message.GetLastError();
        // The expected text passes through Bytes and Hex to get the same spelling as the output;
        // double spaces in the cases merely set elements apart.
        EXPECT_EQ(Hex(message.GetEncodedData(), message.GetEncodedLength()),
            Hex(Bytes(kHeaders + " " + c.sElements + " " + kEnd)));
        EXPECT_EQ(uiSize, message.GetEncodedLength());
        if (c.check) {
            c.check(message);
        }
    }
}

void RunDecodeCases(const std::vector<TDecodeCase>& cases)
{
    for (const TDecodeCase& c : cases) {
        SCOPED_TRACE(c.pName);
        const std::vector<uint8_t> bytes = Bytes(kHeaders + " " + c.sElements + " " + kEnd);
        Msg message;
        ASSERT_TRUE(message.Decode(bytes.data(), static_cast<uint32_t>(bytes.size())))
            << message.GetLastError();
        // A failed ASSERT inside check leaves only that check, so the cases after it still run.
        c.check(message);
    }
}

// The fills set the newest version of an element, and the encoder writes the older one behind it
// with whatever fields that version has. Decoding goes the other way: a lone old element also
// fills the newer field.
TEST(Catalogue, AccountLogOnAndProfile)
{
    RunEncodeCases({
        {"password of 40 characters",
            [](Msg& m) {
                // One character too many: 39 remain. The text length 0x28 is 40 because it counts
                // the NUL, and the element length 0x2A is 42 because it adds the two length bytes.
                m.PasswordV1.sPassword.assign(40, 'p');
                m.HasPasswordV1 = true;
            },
            "00 03 00 2A 00 28" + Rep("70", 39) + " 00",
            [](const Msg& m) { EXPECT_EQ(m.PasswordV1.sPassword, std::string(39, 'p')); }},
        {"e-mail address of 60 characters also as V1",
            [](Msg& m) {
                // V2 keeps all 60 characters (61 with the NUL, 0x3D), while the V1 copy is cut to
                // 39. The check makes sure that this cut does not reach back into V2.
                m.EmailAddressV2.sEmailAddress.assign(60, 'e');
                m.HasEmailAddressV2 = true;
            },
            "00 7E 00 3F 00 3D" + Rep("65", 60) + " 00  00 1C 00 2A 00 28" + Rep("65", 39) + " 00",
            [](const Msg& m) {
                EXPECT_TRUE(m.HasEmailAddressV1);
                EXPECT_EQ(m.EmailAddressV2.sEmailAddress.size(), 60u);
            }},
        {"user status also as V1",
            [](Msg& m) {
                // V1 has no room for the flag, so only the number 5 is repeated in it.
                m.UserstatusV2 = {5, true};
                m.HasUserstatusV2 = true;
            },
            "00 1F 00 03 00 05 01  00 04 00 02 00 05"},
        {"account status also as V1",
            [](Msg& m) {
                m.AccountStatusV2 = {1, 2};
                m.HasAccountStatusV2 = true;
            },
            "01 3C 00 04 00 01 00 02  01 21 00 02 00 01"},
        {"MAC address, process version and typed first name",
            [](Msg& m) {
                // Filled in the order 26, 43, 127 but written as 127, 43, 26: the encoder's order
                // decides, not that of the assignments.
                m.MacAddressV1.aMac = {1, 2, 3, 4, 5, 6};
                m.HasMacAddressV1 = true;
                m.ProcessVersionV1 = {1, {1, 0, 1}};
                m.HasProcessVersionV1 = true;
                m.FirstNameV1.sText = "Ann";
                m.HasFirstNameV1 = true;
            },
            "00 7F 00 06 00 04 41 6E 6E 00"
            "  00 2B 00 0E 00 01 00 00 00 01 00 00 00 00 00 00 00 01"
            "  00 1A 00 06 01 02 03 04 05 06"},
        {"subscription mutation of 37 bytes",
            [](Msg& m) {
                // 8 bytes for the first number, four numbers of 4, one flag and three numbers of 4
                // make 37, or 0x25.
                m.SubscriptionMutationV1 = {0x0102030405060708ULL, {1, 2, 3, 4}, true, {5, 6, 7}};
                m.HasSubscriptionMutationV1 = true;
            },
            "01 22 00 25 01 02 03 04 05 06 07 08 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 04 01"
            " 00 00 00 05 00 00 00 06 00 00 00 07"},
    });
    RunDecodeCases({
        {"typed text is trimmed", "00 7F 00 0A 00 08 20 20 41 6E 6E 20 20 00",
            [](const Msg& m) {
                // Eight bytes arrive: two spaces, "Ann", two spaces and the NUL. The spaces go at
                // both ends.
                EXPECT_TRUE(m.HasFirstNameV1);
                EXPECT_EQ(m.FirstNameV1.sText, "Ann");
            }},
        {"account status V1 alone", "01 21 00 02 00 01",
            [](const Msg& m) {
                // Both presence flags are set, and the second V2 number, which V1 does not carry,
                // becomes 0.
                EXPECT_TRUE(m.HasAccountStatusV1);
                EXPECT_TRUE(m.HasAccountStatusV2);
                EXPECT_EQ(m.AccountStatusV2, (Msg::IEAccountStatusV2 {1, 0}));
            }},
        {"e-mail address V1 alone", "00 1C 00 04 00 02 61 00",
            [](const Msg& m) {
                EXPECT_TRUE(m.HasEmailAddressV2);
                EXPECT_EQ(m.EmailAddressV2.sEmailAddress, "a");
            }},
        {"display name of 200 characters", "00 3B 00 CB 00 C9" + Rep("64", 200) + " 00",
            [](const Msg& m) { EXPECT_EQ(m.DisplayNameV1.sDisplayName.size(), 200u); }},
        {"user status V1 alone", "00 04 00 02 00 09",
            [](const Msg& m) {
                // The flag that V1 lacks is read as false.
                EXPECT_EQ(m.UserstatusV2, (Msg::IEUserstatusV2 {9, false}));
            }},
    });
}

TEST(Catalogue, AddressesConnectionAndRouting)
{
    RunEncodeCases({
        {"public address",
            [](Msg& m) {
                // memcpy lays the octets in network order whatever the byte order of the host, and
                // they go out as they lie. The port is an ordinary number: 5060 is 0x13C4, written
                // big-endian in four bytes.
                const uint8_t address[4] = {10, 0, 0, 1};
                std::memcpy(&m.PublicAddressV1.tAddress.uiAddress, address, 4);
                m.PublicAddressV1.tAddress.iPort = 5060;
                m.HasPublicAddressV1 = true;
            },
            "00 2C 00 08 0A 00 00 01 00 00 13 C4"},
        {"IPv6 loopback",
            [](Msg& m) {
                // Only the last of the 16 address bytes is set, so the case relies on a fresh
                // message having zeros in the others. With the four-byte port that makes 20, or
                // 0x14.
                m.PublicAddressIPV6V1.tAddress.aAddress[15] = 1;
                m.PublicAddressIPV6V1.tAddress.iPort = 1;
                m.HasPublicAddressIPV6V1 = true;
            },
            "01 3F 00 14" + Rep("00", 15) + " 01 00 00 00 01"},
        {"log-on media count 7 is written as 5",
            [](Msg& m) {
                // The element has room for five codecs, so a larger count is lowered to 5 and the
                // payload stays at 15 bytes: 1 + 5 * 2 + 4. The decoder limits the count too, from
                // 9 to 5 in the case below.
                m.LogonMediaInfoV1 = {7, {1, 2, 3, 4, 5}, {true, false, true, false}};
                m.HasLogonMediaInfoV1 = true;
            },
            "00 34 00 0F 05 00 01 00 02 00 03 00 04 00 05 01 00 01 00"},
        {"connection type also as V1",
            [](Msg& m) {
                m.ConnectionTypeV2 = {1, "x"};
                m.HasConnectionTypeV2 = true;
            },
            "01 3B 00 06 00 01 00 02 78 00  01 29 00 02 00 01"},
    });
    RunDecodeCases({
        {"connection type V1 alone", "01 29 00 02 00 01",
            [](const Msg& m) {
                // V1 carries no text, so the decoder supplies one for the number: 1 gives "WiFi",
                // and 7, which it does not know, gives "Unknown".
                EXPECT_EQ(m.ConnectionTypeV2, (Msg::IEConnectionTypeV2 {1, "WiFi"}));
            }},
        {"connection type V1 of an unknown kind", "01 29 00 02 00 07",
            [](const Msg& m) {
                EXPECT_EQ(m.ConnectionTypeV2, (Msg::IEConnectionTypeV2 {7, "Unknown"}));
            }},
        {"log-on media count above 5", "00 34 00 0F 09 00 01 00 02 00 03 00 04 00 05 01 00 01 00",
            [](const Msg& m) { EXPECT_EQ(m.LogonMediaInfoV1.uiCodecCount, 5); }},
    });
}

// An empty user-information value (70 bytes): kind and flag, the user name,
// then the rest.
const std::string kUserInfoAfterName = "00 01 00 00 00" + Rep("00 00 00 01 00", 5)
    + " 07 BC 00 01 00 01 00 00 00 00 00" + Rep("00 01 00", 3) + " 00 00 FF FF" + Rep("00 01 00", 3) + " 00";
// 6 bytes up to the end of the name and 64 after it make 70, or 0x46. An empty name still takes
// three bytes, the length 1 and the NUL, so a name of one letter brings the total to 71.
const std::string kEmptyUserInfo = "00 00 01 00 01 00 " + kUserInfoAfterName;

TEST(Catalogue, ContactsGroupsAndSearch)
{
    RunEncodeCases({
        {"contact attributes also as V1 with the sum",
            [](Msg& m) {
                // V1 holds two numbers: the first attribute as it is, then the sum of the other
                // five, 2 + 3 + 4 + 5 + 6 = 20, or 0x14.
                m.ContactAttributesV2.aAttributes = {1, 2, 3, 4, 5, 6};
                m.HasContactAttributesV2 = true;
            },
            "01 3D 00 18 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 05 00 00 00 06"
            "  00 8C 00 08 00 00 00 01 00 00 00 14"},
        {"empty user information is 70 bytes",
            [](Msg& m) {
                m.UserInfoV2.Reset();
                m.HasUserInfoV2 = true;
            },
            "00 13 00 46 " + kEmptyUserInfo},
        {"search information also as V1",
            [](Msg& m) {
                // V1 carries just the first text, so 21 bytes shrink to 5: the length 3, "ab" and
                // the NUL.
                m.SearchInfoV2 = {"ab", 1, "c", "", 2, 3, 4, 5};
                m.HasSearchInfoV2 = true;
            },
            "00 30 00 15 00 03 61 62 00 00 01 00 02 63 00 00 01 00 00 02 03 00 04 00 05"
            "  00 0B 00 05 00 03 61 62 00"},
        {"contact groups in order",
            [](Msg& m) {
                // Each entry becomes an element of its own, in the order of adding. The empty text
                // still costs three bytes, which makes the second payload 7 against 8.
                m.AddContactGroupV1({1, 2, "g"});
                m.AddContactGroupV1({3, 4, ""});
            },
            "00 3C 00 08 00 01 00 02 00 02 67 00  00 3C 00 07 00 03 00 04 00 01 00"},
    });
    const std::string sUserInfo = "00 13 00 46 " + kEmptyUserInfo;
    // pName must be a single byte in hex, because the lengths 0x47 and 2 are fixed in the text.
    auto named = [&](const char* pName) {
        // The same value with a one-letter user name.
        return "00 13 00 47 00 00 01 00 02 " + std::string(pName) + " 00 " + kUserInfoAfterName;
    };
    RunDecodeCases({
        {"search information V1 alone", "00 0B 00 05 00 03 61 62 00",
            [](const Msg& m) {
                // Fields missing from V1 become 0 or empty, except the last number, which becomes
                // -1.
                EXPECT_EQ(m.SearchInfoV2, (Msg::IESearchInfoV2 {"ab", 0, "", "", 0, 0, 0, -1}));
            }},
        {"contact attributes V1 alone", "00 8C 00 08 00 00 00 01 00 00 00 02",
            [](const Msg& m) {
                // The two V1 numbers land in the first two attributes. The second one is not split
                // up again, even though the encoder writes a sum there.
                EXPECT_EQ(m.ContactAttributesV2.aAttributes, (std::array<int32_t, 6> {1, 2, 0, 0, 0, 0}));
            }},
        {"three user informations", named("61") + " " + named("62") + " " + named("63"),
            [](const Msg& m) {
                // Repeated elements go to the list, and the flag of the single field stays off.
                // Code that reads user information has to look in both places.
                EXPECT_FALSE(m.HasUserInfoV2);
                ASSERT_EQ(m.UserInfoV2List.size(), 3u);
                EXPECT_EQ(m.UserInfoV2List[0].sUsername, "a");
                EXPECT_EQ(m.UserInfoV2List[2].sUsername, "c");
                // Encode changes the message it works on and m is const, so a copy is encoded. The
                // round trip shows that the list is written out in full and in order.
                Msg again(m);
                ASSERT_TRUE(again.Encode());
                Msg back;
                ASSERT_TRUE(back.Decode(again.GetEncodedData(), again.GetEncodedLength()));
                EXPECT_EQ(back.UserInfoV2List, m.UserInfoV2List);
            }},
        {"one user information", sUserInfo,
            [](const Msg& m) {
                // The counterpart of the case above: a single element fills the plain field and
                // leaves the list flag off.
                EXPECT_TRUE(m.HasUserInfoV2);
                EXPECT_FALSE(m.HasUserInfoV2List);
                EXPECT_EQ(m.UserInfoV2, Msg::IEUserInfoV2());
            }},
    });
}

// The 44 bytes that both versions share: the connection type in 2, two addresses of 8, the port
// type in 2, three numbers of 4, the codec count, five codecs of 2 and the encryption flag.
const std::string kMediaFields = "00 01 0A 00 00 01 00 00 13 C4 0A 00 00 02 00 00 13 C5 00 02 00 00 00 03"
                                 " 00 00 00 04 00 00 00 05 02 00 12 00 34 00 00 00 00 00 00 01";

TEST(Catalogue, CallsMediaStatisticsAndForwarding)
{
    RunEncodeCases({
        {"source V3 also as V2 and V1",
            [](Msg& m) {
                // Each older version drops one field: V2 lacks the first flag (10 bytes instead of
                // 11), and V1 also lacks the final number (8 bytes).
                m.SourceV3 = {1, true, "ab", true, 7};
                m.HasSourceV3 = true;
            },
            "00 70 00 0B 00 01 01 00 03 61 62 00 01 00 07"
            "  00 1D 00 0A 00 01 00 03 61 62 00 01 00 07"
            "  00 0E 00 08 00 01 00 03 61 62 00 01",
            [](const Msg& m) { EXPECT_TRUE(m.HasSourceV2 && m.HasSourceV1); }},
        {"media information V2 is 48 bytes, then V1 of 44",
            [](Msg& m) {
                const uint8_t first[4] = {10, 0, 0, 1};
                const uint8_t second[4] = {10, 0, 0, 2};
                Msg::IEMediaInfoV2& tMedia = m.MediaInfoV2;
                tMedia.uiInternetConnectionType = 1;
                std::memcpy(&tMedia.tPrivateAddress.uiAddress, first, 4);
                tMedia.tPrivateAddress.iPort = 5060;
                std::memcpy(&tMedia.tPublicAddress.uiAddress, second, 4);
                tMedia.tPublicAddress.iPort = 5061;
                tMedia.ePublicPortInfoType = Msg::EPublicPortInfoType {2};
                tMedia.iNrOfPublicPorts = 3;
                tMedia.uiPublicPortStep = 4;
                tMedia.iStreamId = 5;
                tMedia.uiNumberOfCodecs = 2;
                tMedia.aCodecs = {Msg::ECodec {0x12}, Msg::ECodec {0x34}, {}, {}, {}};
                tMedia.bEncryptionEnabled = true;
                // This flag and bRtp exist only in V2, as the second and fourth of the four bytes
                // that follow the shared 44. V1 goes out without them.
                tMedia.bZeqCustom2 = true;
                tMedia.bRtp = true;
                m.HasMediaInfoV2 = true;
            },
            "00 32 00 30 " + kMediaFields + " 00 01 00 01  00 10 00 2C " + kMediaFields},
        {"media information V1 alone is not sent", [](Msg& m) { m.HasMediaInfoV1 = true; }, ""},
        {"charge information V1 twice",
            [](Msg& m) {
                // With both versions set, V1 appears twice: first with its own values 1, 2, 3,
                // then behind V2 with the first three of V2's values, 4, 5, 6.
                m.ChargeInfoV1 = {1, 2, 3};
                m.HasChargeInfoV1 = true;
                m.ChargeInfoV2 = {4, 5, 6, 7};
                m.HasChargeInfoV2 = true;
            },
            "00 23 00 14 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 02 00 00 00 03"
            "  01 00 00 18 00 00 00 00 00 00 00 04 00 00 00 00 00 00 00 05 00 00 00 06 00 00 00 07"
            "  00 23 00 14 00 00 00 00 00 00 00 04 00 00 00 00 00 00 00 05 00 00 00 06"},
        {"call statistics text cut to 99",
            [](Msg& m) {
                // 99 characters and the NUL make the length 100, or 0x64. In the rest of the 180
                // bytes, an empty text is the three bytes 00 01 00, and an unset date with its
                // time takes twelve, starting at 1 January 1980 (07 BC is 1980).
                m.CallStatsV3.sText1.assign(150, 's');
                m.HasCallStatsV3 = true;
            },
            "00 3A 00 B4 00 00 00 64" + Rep("73", 99) + " 00" + Rep("00 01 00", 3)
                + Rep("07 BC 00 01 00 01 00 00 00 00 00 00", 2) + Rep("00", 18) + Rep("00 01 00", 3)
                + Rep("00", 16)},
    });
    RunDecodeCases({
        {"source V2 alone", "00 1D 00 0A 00 01 00 03 61 62 00 01 00 07",
            [](const Msg& m) {
                // Lifting goes only upwards: V3 is filled, with false for the flag that V2 lacks,
                // and V1 stays absent.
                EXPECT_EQ(m.SourceV3, (Msg::IESourceV3 {1, false, "ab", true, 7}));
                EXPECT_FALSE(m.HasSourceV1);
            }},
        {"source V1 alone", "00 0E 00 08 00 01 00 03 61 62 00 01",
            [](const Msg& m) {
                // V1 is lifted straight to V3, and V2 in between stays unset. Testing for V3 is
                // therefore enough to see a source of either older version.
                EXPECT_TRUE(m.HasSourceV3);
                EXPECT_FALSE(m.HasSourceV2);
                EXPECT_EQ(m.SourceV3, (Msg::IESourceV3 {1, false, "ab", true, 0}));
            }},
        {"media information V1 alone", "00 10 00 2C " + kMediaFields,
            [](const Msg& m) {
                ASSERT_TRUE(m.HasMediaInfoV2);
                // Not all fields that V1 lacks become false: bZeqCustom1 comes out true, the other
                // three false.
                EXPECT_TRUE(m.MediaInfoV2.bZeqCustom1);
                EXPECT_FALSE(m.MediaInfoV2.bZeqCustom2 || m.MediaInfoV2.bZeqCustom3 || m.MediaInfoV2.bRtp);
                EXPECT_EQ(m.MediaInfoV2.iStreamId, 5);
                EXPECT_EQ(m.MediaInfoV2.aCodecs[1], 0x34);
            }},
        {"client statistics V1 alone",
            "00 27 00 34 07 E8 00 01 00 02 00 03 00 04 00 05" + Rep("00 00 00 09", 10),
            [](const Msg& m) {
                // The 52 bytes are six two-byte fields for date and time and ten counters of 4. V2
                // has more counters, and the one after the tenth reads 0.
                ASSERT_TRUE(m.HasClientStatsV2);
                EXPECT_EQ(m.ClientStatsV2.aCounters[9], 9);
                EXPECT_EQ(m.ClientStatsV2.aCounters[10], 0);
                EXPECT_EQ(m.ClientStatsV2.tTime, (TTime {3, 4, 5}));
            }},
    });
}

// 22 bytes: a flag, the amount in 8, three numbers of 2 and the currency. The amount is in two's
// complement: 1234567 is 0x12D687, so its negative ends in ED 29 79.
const std::string kBalanceFields = "01 FF FF FF FF FF ED 29 79 00 02 00 03 00 04 00 05 45 55 52 4F 00";

TEST(Catalogue, ChargesBalancesAndTariffs)
{
    RunEncodeCases({
        {"balance V4 also as V3 and V2",
            [](Msg& m) {
                // The currency keeps four characters, so "EURO5" goes out as "EURO". V3 adds ten
                // bytes to the shared 22, a zero date and FF FF FF FF, and V2 is those 22 alone.
                m.BalanceV4 = {1, -1234567, {2, 3, 4}, "EURO5"};
                m.HasBalanceV4 = true;
            },
            "00 55 00 16 " + kBalanceFields + "  00 4D 00 20 " + kBalanceFields
                + " 00 00 00 00 00 00 FF FF FF FF  00 20 00 16 " + kBalanceFields,
            [](const Msg& m) {
                // The cut is also visible in the message itself. The derived V3 has a date of
                // zeros, not the 1980 default used elsewhere.
                EXPECT_EQ(m.BalanceV4.sCurrency, "EURO");
                EXPECT_EQ(m.BalanceV3.tDate, (TDate {0, 0, 0}));
            }},
        {"bonus V2 only",
            [](Msg& m) {
                m.BonusV2.aFlags = {true, false, true};
                m.HasBonusV2 = true;
            },
            "01 17 00 03 01 00 01",
            [](const Msg& m) {
                // V1 is filled in the message with the first two flags although it does not go on
                // the wire, so a presence flag after encoding does not prove that the element was
                // sent.
                EXPECT_TRUE(m.HasBonusV1);
                EXPECT_EQ(m.BonusV1.aFlags, (std::array<bool, 2> {true, false}));
            }},
    });
    RunDecodeCases({
        {"balance V2 alone", "00 20 00 16 " + kBalanceFields,
            [](const Msg& m) {
                // Unlike source V1, which skips V2, this one fills both newer versions.
                ASSERT_TRUE(m.HasBalanceV3 && m.HasBalanceV4);
                EXPECT_EQ(m.BalanceV3.iAmount, -1234567);
                EXPECT_EQ(m.BalanceV3.uiValue, 0xFFFFFFFFu);
                EXPECT_EQ(m.BalanceV3.tDate, (TDate {0, 0, 0}));
                EXPECT_EQ(m.BalanceV4.iAmount, -1234567);
                EXPECT_EQ(m.BalanceV4.sCurrency, "EURO");
            }},
        {"alternative charge information V1 is kept unknown", "00 64 00 02 AB CD",
            [](const Msg& m) {
                // Type 100 (0x64) has its payload kept byte for byte under its number, instead of
                // being dropped or failing the message.
                ASSERT_EQ(m.UnknownIEs.size(), 1u);
                EXPECT_EQ(m.UnknownIEs[0], (Msg::IEUnknown {100, {0xAB, 0xCD}}));
            }},
    });
}

TEST(Catalogue, ChatQueuedMessagesAndSms)
{
    RunEncodeCases({
        {"queued message of 300 characters",
            [](Msg& m) {
                // 255 of the 300 characters are sent, 256 bytes with the NUL. V2 is then 279
                // bytes: 3 for the empty first text, 4, 12 for date and time, 2, the text length
                // in 2 and 256. V1 lacks the first text and has 276. The limit holds for encoding
                // only; a received text of 300 is kept whole, as a case below shows.
                m.QueuedMessageV2 = {"", 1, {}, 2, std::string(300, 'q')};
                m.HasQueuedMessageV2 = true;
            },
            "00 5B 01 17 00 01 00 00 00 00 01 07 BC 00 01 00 01 00 00 00 00 00 00 00 02 01 00"
                + Rep("71", 255)
                + " 00  00 58 01 14 00 00 00 01 07 BC 00 01 00 01 00 00 00 00 00 00 00 02 01 00"
                + Rep("71", 255) + " 00",
            [](const Msg& m) { EXPECT_EQ(m.QueuedMessageV2.sMessageText.size(), 255u); }},
        {"billing statistics also as V1",
            [](Msg& m) {
                // V1 ends after the fourth number: 20 bytes instead of 24.
                m.SmsBillingStatisticsInfoV2 = {1, 2, 3, 4, 5};
                m.HasSmsBillingStatisticsInfoV2 = true;
            },
            "00 7D 00 18 00 00 00 01 00 00 00 00 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 05"
            "  00 75 00 14 00 00 00 01 00 00 00 00 00 00 00 02 00 00 00 03 00 00 00 04"},
    });
    RunDecodeCases({
        {"queued message V1 alone",
            "00 58 00 17 00 00 00 01 07 BC 00 01 00 01 00 00 00 00 00 00 00 02 00 03 71 71 00",
            [](const Msg& m) {
                // The empty braces stand for the default date and time, which equals the received
                // 1 January 1980, 0:00.
                EXPECT_EQ(m.QueuedMessageV2, (Msg::IEQueuedMessageV2 {"", 1, {}, 2, "qq"}));
            }},
        {"queued message text of 300 characters",
            "00 58 01 41 00 00 00 01 07 BC 00 01 00 01 00 00 00 00 00 00 00 02 01 2D" + Rep("71", 300)
                + " 00",
            [](const Msg& m) { EXPECT_EQ(m.QueuedMessageV1.sMessageText.size(), 300u); }},
        {"two carriers to exclude", "01 01 00 04 00 00 00 01  01 01 00 04 00 00 00 02",
            [](const Msg& m) {
                EXPECT_FALSE(m.HasSmsCarrierExcludeV1);
                EXPECT_EQ(m.SmsCarrierExcludeV1List, (std::vector<Msg::IESmsCarrierExcludeV1> {{1}, {2}}));
            }},
        {"one carrier to exclude", "01 01 00 04 00 00 00 01",
            [](const Msg& m) {
                // Even a single carrier goes to the list, unlike user information, so
                // HasSmsCarrierExcludeV1 does not tell whether any were received.
                EXPECT_FALSE(m.HasSmsCarrierExcludeV1);
                EXPECT_EQ(m.SmsCarrierExcludeV1List.size(), 1u);
            }},
        {"billing statistics V1 alone",
            "00 75 00 14 00 00 00 01 00 00 00 00 00 00 00 02 00 00 00 03 00 00 00 04",
            [](const Msg& m) {
                // The number that V1 lacks becomes 0xFFFFFFFF, not 0, so it can be told from a
                // real zero.
                EXPECT_EQ(m.SmsBillingStatisticsInfoV2,
                    (Msg::IESmsBillingStatisticsInfoV2 {1, 2, 3, 4, 0xFFFFFFFF}));
            }},
    });
}

TEST(Catalogue, VerificationLabelsAndRemainingTypes)
{
    RunEncodeCases({
        {"type 153 empties the entries beyond its count",
            [](Msg& m) {
                // All entries hold text, but only the first two of each array go out with it, in 4
                // bytes each. The three behind them are written as empty texts of 3 bytes.
                m.Type153.uiCount = 2;
                m.Type153.aFirstTexts.fill("x");
                m.Type153.aSecondTexts.fill("y");
                m.HasType153 = true;
            },
            "00 99 00 39 00 00 00 00 00 01 00 02" + Rep("00 00", 5) + Rep("00 02 78 00", 2)
                + Rep("00 01 00", 3) + Rep("00 02 79 00", 2) + Rep("00 01 00", 3) + Rep("00", 5)},
        {"verification code cut to 9",
            [](Msg& m) {
                // Nine characters and the NUL give the length 10. Decoding has no such limit: the
                // last case below keeps all 12.
                m.VerificationCodeV1.sCode = "123456789012";
                m.HasVerificationCodeV1 = true;
            },
            "00 73 00 0C 00 0A 31 32 33 34 35 36 37 38 39 00"},
        {"type 310, six flags of type 311 and a typed label",
            [](Msg& m) {
                // Again the encoder's order decides: the label, type 303 (0x12F), is filled last
                // but written first.
                m.Type310.bFlag = true;
                m.HasType310 = true;
                m.Type311.aFlags = {true, false, true, false, true, false};
                m.HasType311 = true;
                m.TarnwellLabelTypeV1.iValue = 3;
                m.HasTarnwellLabelTypeV1 = true;
            },
            "01 2F 00 04 00 00 00 03  01 36 00 01 01  01 37 00 06 01 00 01 00 01 00"},
    });
    RunDecodeCases({
        {"type 308 keeps a count above 5", "01 34 00 0B 09 00 01 00 02 00 03 00 04 00 05",
            [](const Msg& m) {
                // Unlike the log-on media count, this one is not lowered, so it can exceed the
                // five values received. A loop over aValues must not rely on uiCount alone.
                EXPECT_EQ(m.Type308.uiCount, 9);
                EXPECT_EQ(m.Type308.aValues[4], 5);
            }},
        {"type 310 is kept unknown", "01 36 00 01 01",
            [](const Msg& m) {
                // Type 310 goes one way: the encoder writes it from its field, but the decoder
                // stores it with the unknown elements.
                EXPECT_FALSE(m.HasType310);
                EXPECT_EQ(m.UnknownIEs.size(), 1u);
            }},
        {"verification code of 12 characters", "00 73 00 0F 00 0D 31 32 33 34 35 36 37 38 39 30 31 32 00",
            [](const Msg& m) { EXPECT_EQ(m.VerificationCodeV1.sCode, "123456789012"); }},
    });
}

} // namespace
