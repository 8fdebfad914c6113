/*
 * Checks the encoding and dumps of CUserServerMessageNG: the description dropped on success, the
 * names of shared enumerations and the absence of an empty array. Expected records start with an
 * 8-byte identifier and a 4-byte length of the content after it.
 */
#include "protocol/service/UserServerMessageNG.h"

#include "framework/messaging/TestBytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Zeq::Ng::Messaging::Testing::DecodeHex;
using Zeq::Ng::Messaging::Testing::EncodedHex;
using Zeq::Ng::Messaging::Testing::HexOf;

// First 8 bytes of MD5 of the wire names.
const std::string kUserServerMessageNGResultId = "8eea62084ca7e541 ";
const std::string kCountryId = "59716c97497eb969 ";
const std::string kPersonalInfoId = "10bc36a0caef6517 ";
const std::string kUserServerMessageNGErrorId = "902b0d55fddef6f8 ";

TEST(UserServerMessageNG, SuccessfulResultLosesItsDescription)
{
    // With "ok" the content is 1 + 1 + 4 + 3 + 4 = 13 bytes, or 0d. The emptied description keeps
    // only its closing zero, which leaves 11, or 0b. The last four bytes belong to a field that
    // the test does not set.
    const std::pair<bool, std::string> cases[] = {
        {true, "0000000b 01 01 00000001 00 00000000"},
        {false, "0000000d 01 00 00000003 6f 6b 00 00000000"},
    };
    for (const auto& [bSuccess, content] : cases) {
        CUserServerMessageNG message;
        message.m_cResult.SetPresent(true);
        message.m_cResult.Success.Set(bSuccess);
        message.m_cResult.Description.Set("ok");
        EXPECT_EQ(EncodedHex(message), HexOf(kUserServerMessageNGResultId + content)) << bSuccess;
    }
}

TEST(UserServerMessageNG, SharedEnumerationsPrintTheirNames)
{
    struct TCase
    {
        std::string sRecordHex;
        const char* pszDump;
    };
    // Countries are ISO 3166 numeric codes: hex 114 is 276 and fa is 250. The birth date is a
    // 2-byte year and two single bytes, so 07c4 05 06 is 1988-05-06. The language packs its two
    // letters into one number: 65 and 6e make 656e, which is 25966.
    const TCase cases[] = {
        {kCountryId + "00000005 01 00000114", "Country:\n  Country= Germany (276)"},
        {kCountryId + "00000005 01 000000fa", "Country:\n  Country= France (250)"},
        {kCountryId + "00000005 01 00000000", "Country:\n  Country= Unknown (0)"},
        {kUserServerMessageNGErrorId + "0000000a 01 00000001 00 00000005",
            "Error:\n  Description= \"\"\n  Code       = Unknown (5)"},
        // Display name, birth date, gender 2, language "en", home page, company.
        {kPersonalInfoId + "0000001c 01 00000001 00 07c4 05 06 00000002 0000656e 00000001 00 00000001 00",
            "PersonalInfo:\n  DisplayName= \"\"\n  BirthDate  = 1988-05-06\n  Gender     = Female (2)\n"
            "  Language   = English (25966)\n  Homepage   = \"\"\n  Company    = \"\""},
    };
    for (const auto& test : cases) {
        CUserServerMessageNG message;
        ASSERT_TRUE(DecodeHex(message, test.sRecordHex)) << test.pszDump;
        // Unnamed values such as country 0 and error code 5 must also be encoded again unchanged.
        EXPECT_EQ(EncodedHex(message), HexOf(test.sRecordHex));
        EXPECT_EQ(message.ToString(), test.pszDump);
    }
}

TEST(UserServerMessageNG, EmptyBandwidthArrayIsAbsent)
{
    // With nothing present the whole message encodes to no bytes at all.
    CUserServerMessageNG message;
    EXPECT_EQ(EncodedHex(message), "");
    CUserServerMessageNG::IEBandwidthStats stats;
    stats.WanNr.Set(1);
    // Adding an element is enough to make the array present; unlike the single fields, it gets no
    // SetPresent call here.
    message.m_aBandwidthStats.Add(stats);
    EXPECT_TRUE(message.m_aBandwidthStats.IsPresent());
    EXPECT_NE(EncodedHex(message), "");
}

} // namespace
