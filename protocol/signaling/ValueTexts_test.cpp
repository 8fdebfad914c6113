/*
 * Compares the text functions of the message class with exact strings, mostly through tables of
 * input and expected text. The inputs cover the ends of each range and values just outside,
 * because unlisted codes must give a fallback text. One test walks all 16-bit element types and
 * counts the names, and the last builds up a message step by step and checks how its dump grows.
 */
#include <gtest/gtest.h>

#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace {

using Msg = CVoipSignalingMessageV2;

TEST(ValueTexts, BalanceAmounts)
{
    // Stored and shown signs are opposite: 250000 becomes "-2.50". Both 999 and -999 are below one
    // cent and show no sign, while 1000 is the smallest amount that does. The two extreme values
    // differ by one unit in magnitude, which is lost below the cent, so their digits agree.
    const std::pair<int64_t, const char*> cases[] = {
        {-1234567, "12.34"},
        {250000, "-2.50"},
        {-999, "0.00"},
        {999, "0.00"},
        {0, "0.00"},
        {-100000, "1.00"},
        {1000, "-0.01"},
        {INT64_MIN, "92233720368547.75"},
        {INT64_MAX, "-92233720368547.75"},
    };
    for (const auto& [iAmount, pText] : cases) {
        Msg::IEBalanceV4 tBalance;
        tBalance.iAmount = iAmount;
        EXPECT_EQ(Msg::GetBalanceText(tBalance, true), pText) << iAmount;
        // With the flag off the text is empty whatever the amount.
        EXPECT_EQ(Msg::GetBalanceText(tBalance, false), "");
    }
}

TEST(ValueTexts, Intervals)
{
    EXPECT_EQ(Msg::GetIntervalText(3, 90, false), "90 Seconds (3)");
    // 9 is not a listed unit; the number in parentheses keeps it visible.
    EXPECT_EQ(Msg::GetIntervalText(9, 90, false), "90 Unknown (9)");
    EXPECT_EQ(Msg::GetIntervalText(4, 15, false), "15 Minutes (4)");
    EXPECT_EQ(Msg::GetIntervalText(4, 15, true), "15");
}

TEST(ValueTexts, Addresses)
{
    // The braces set all 16 bytes to zero, so only the last group differs from 0000.
    std::array<uint8_t, 16> aLoopback {};
    aLoopback[15] = 1;
    EXPECT_EQ(Msg::GetIPv6AddressText(aLoopback), "0000:0000:0000:0000:0000:0000:0000:0001");
    const std::array<uint8_t, 16> aAddress
        = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0xab, 0xcd, 0x00, 0x01};
    EXPECT_EQ(Msg::GetIPv6AddressText(aAddress), "2001:0db8:0000:0000:0000:0000:abcd:0001");
    // Even a filled-in endpoint gives an empty text.
    EXPECT_EQ(Msg::GetAddressText({0x0100000A, 5060}), "");
}

TEST(ValueTexts, Enumerations)
{
    struct TCase
    {
        // Only functions that take an int32_t fit this pointer type. GetProcessText takes a
        // uint32_t and so has its own test.
        std::string (*text)(int32_t);
        int32_t iValue;
        const char* pText;
    };
    // Platform is tried at 0 and 9, just outside its list of 1 to 8. Disable reason 0 is a listed
    // code whose text happens to equal the fallback.
    const TCase cases[] = {
        {&Msg::GetGenderText, 2, "Female"},
        {&Msg::GetGenderText, 3, "Unknown"},
        {&Msg::GetGenderText, -1, "Unknown"},
        {&Msg::GetAccountStatusText, 1, "Enabled"},
        {&Msg::GetAccountDisableReasonText, 0, "Unknown"},
        {&Msg::GetAccountDisableReasonText, 3, "InactiveTool"},
        {&Msg::GetPlatformText, 0, "Unknown"},
        {&Msg::GetPlatformText, 2, "IOS"},
        {&Msg::GetPlatformText, 7, "ZeriDarevoMac"},
        {&Msg::GetPlatformText, 9, "Unknown"},
        {&Msg::GetConnectionTypeText, 0, "Don't Care"},
        {&Msg::GetConnectionTypeText, 2, "3G"},
        {&Msg::GetTimeUnitText, 1, "NanoSeconds"},
        {&Msg::GetTimeUnitText, 6, "Unknown"},
        {&Msg::GetForwardConditionText, 1, "Unknown"},
        {&Msg::GetVerifyTypeText, 0, "Unknown"},
        {&Msg::GetUserStatusText, 1, "Unknown"},
        {&Msg::GetPublicPortInfoTypeText, 1, "Unknown"},
        {&Msg::GetCodecText, 18, "Unknown"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(c.text(c.iValue), c.pText) << c.iValue;
    }
}

TEST(ValueTexts, ProcessTexts)
{
    // Repeats the table on purpose of comparison, so an entry that is moved, added in the middle
    // or renamed shows up at its index. A new process has to be added in both places.
    const char* const kTexts[] = {"ptUnspecified", "ptClient", "ptConnectionServer", "ptUserServer",
        "ptQueryServer", "ptRuleServer", "ptSIPClient", "ptWebDialTool", "ptSIPRegistration", "ptH323Client",
        "ptBulkSmsServer", "ptVICWebClient", "ptClientCall", "ptUserServerPortal", "ptVerificationServer",
        "ptServiceProcessor", "ptNgClientUnspecified", "ptVtpWindowsClient", "ptVtpiPhoneClient",
        "ptTcpiPhoneClient", "ptVtpAndroidClient", "ptTcpAndroidClient", "ptVtpSymbianClient",
        "ptTcpSymbianClient", "ptMobileRegistrationServer", "ptVtpBlackBerryClient", "ptTcpBlackBerryClient",
        "ptVtpWindowsPhone7Client", "ptTcpWindowsPhone7Client", "ptMobileClient"};
    for (uint32_t i = 0; i < std::size(kTexts); ++i) {
        EXPECT_EQ(Msg::GetProcessText(i), kTexts[i]) << i;
    }
    // Ties the enumerator to its place in the table, which the loop over plain indexes cannot do.
    EXPECT_EQ(Msg::GetProcessText(Msg::ptWebDialTool), "ptWebDialTool");
    // The first number past the 30 entries.
    EXPECT_EQ(Msg::GetProcessText(30), "Unknown");
}

TEST(ValueTexts, ElementNames)
{
    // Mixes types that must stay nameless with named ones from both ends of the numbering; 400
    // lies above the highest named type listed here.
    const std::pair<uint16_t, const char*> cases[] = {
        {0, "unknown"},
        {149, "unknown"},
        {400, "unknown"},
        {310, "unknown"},
        {314, "unknown"},
        {1, "HeaderV1"},
        {2, "UsernameV1"},
        {46, "EndOfMessage"},
        {90, "BinaryDataV1"},
        {100, "AlternativeChargeInfoV1"},
        {127, "FirstNameV1"},
        {158, "IntervalV1"},
        {318, "CustomCallIsoCountryV1"},
        {321, "VoipStatReferenceV2"},
        {322, "NgAdditionalCallControlVoipBearerMessageV1"},
    };
    for (const auto& [uiType, pName] : cases) {
        EXPECT_EQ(Msg::GetIEName(uiType), pName) << uiType;
    }
    int iNamed = 0;
    // The counter is 32 bits wide because a 16-bit one would wrap from 65535 to 0 and the loop
    // would never end.
    for (uint32_t uiType = 0; uiType <= 0xFFFF; ++uiType) {
        iNamed += Msg::GetIEName(static_cast<uint16_t>(uiType)) != "unknown";
    }
    // Counts the named elements, so adding, removing or unnaming one in the .def file means
    // changing this number.
    EXPECT_EQ(iNamed, 193);
}

TEST(ValueTexts, DumpHasALinePerPresentElementAndNoValues)
{
    Msg message;
    EXPECT_EQ(message.Dump(), "");
    // The header's presence alone adds no line.
    message.HasHeader = true;
    EXPECT_EQ(message.Dump(), "");
    // Password and key are given real content, so the two bare line ends expected below prove that
    // neither value reaches the dump.
    message.PasswordV1.sPassword = "secret";
    message.HasPasswordV1 = true;
    message.CryptoKeyV1.tKey.aBytes = {'k', 'e', 'y'};
    message.HasCryptoKeyV1 = true;
    EXPECT_EQ(message.Dump(), "\n\n");
    // All 50 entries share one line, since the list counts as a single element.
    for (int i = 0; i < 50; ++i) {
        message.AddUserInfoV2({});
    }
    // Unknown elements count one by one, unlike list entries.
    message.UnknownIEs.push_back({999, {}});
    message.UnknownIEs.push_back({998, {}});
    message.BalanceV4.iAmount = -1234567;
    message.HasBalanceV4 = true;
    // Password, key, user list, two unknown elements and balance: 1 + 1 + 1 + 2 + 1 = 6 lines.
    EXPECT_EQ(message.Dump(), std::string(6, '\n'));
}

} // namespace
