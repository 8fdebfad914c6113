/*
 * Runs the phone number functions over tables of typed input. Tests of functions that rewrite
 * their argument copy the row's text into a std::string first. Countries are given as plain
 * numbers and cast; 276 is Germany. Where a row holds an optional result, an empty one means two
 * things at once: the call returns false and the number stays as typed. The match key is checked
 * against IsSamePhoneNumber for every pair in a list, so the two must change together.
 */
#include "countries/PhoneNumber.h"

#include <gtest/gtest.h>

#include <optional>

namespace Zeq::Ng {
namespace {

using ECountry = CVoipCommonTypes::ECountry;

// Also used for -99, which the tests plant to see whether an output country was written.
ECountry PhoneNumberC(int value)
{
    return static_cast<ECountry>(value);
}

const std::optional<std::string> kFails;

// One row per example of how users type numbers and what the service gets.
TEST(PhoneNumberTest, WorkedExamples)
{
    // The first two differ in keepFormatting. The four cleaning operations choose the output
    // pointer, digits or formatted, and whether a plus may stay.
    enum EOperation {
        Normalize,
        KeepFormatting,
        CleanDigits,
        CleanFormatted,
        CleanDigitsWithPlus,
        CleanFormattedWithPlus,
    };
    struct Case
    {
        EOperation eOperation;
        int iCountry; // for the conversions only
        const char* pszNumber;
        std::optional<std::string> result; // kFails: not converted, number unchanged
    };
    // "+049301234" fails because "+0" needs a second zero, and "+000493012" because a third one
    // follows. From Russia "81049301234" loses the access prefix "810", while "84951234567" loses
    // just "8" and gains 7. In "(+49) 30" cleaned to digits the bracket is dropped, so the plus
    // leads and stays; with fillers the bracket leads and the plus goes. Of "ext. 5" the letters
    // go and the dot, a filler, stays.
    const Case cases[] = {
        // Germany
        {Normalize, 276, "+49 30 1234567", "49301234567"},
        {Normalize, 276, "+0049301234", "49301234"},
        {Normalize, 276, "0049301234", "49301234"},
        {Normalize, 276, "030 1234567", "49301234567"},
        {Normalize, 276, "+049301234", kFails},
        {Normalize, 276, "+000493012", kFails},
        {Normalize, 276, "+001", kFails},
        {Normalize, 276, "+1", kFails},
        {Normalize, 276, "+0012", "12"},
        {Normalize, 276, "301234567", "301234567"},
        {Normalize, 276, "0", kFails},
        {Normalize, 276, "00", kFails},
        {Normalize, 276, "", kFails},
        {Normalize, 276, "  ", kFails},
        {KeepFormatting, 276, "+49 (30) 123-45", "49 (30) 123-45"},
        {KeepFormatting, 276, "030/1234", "4930/1234"},
        {Normalize, 276, "030/1234", "49301234"},
        // Italy keeps its zero, Spain takes its own code as international
        {Normalize, 380, "0612345678", "390612345678"},
        {Normalize, 724, "612345678", "34612345678"},
        {Normalize, 724, "0612345678", "34612345678"},
        {Normalize, 724, "34612345678", "34612345678"},
        // Denmark: no trunk prefix
        {Normalize, 208, "033123456", "4533123456"},
        {Normalize, 208, "33123456", "33123456"},
        {Normalize, 208, "004533123456", "4533123456"},
        // Russian Federation
        {Normalize, 643, "84951234567", "74951234567"},
        {Normalize, 643, "81049301234", "49301234"},
        {Normalize, 643, "04951234567", "74951234567"},
        // United States
        {Normalize, 840, "011493012345", "493012345"},
        {Normalize, 840, "12125551234", "12125551234"},
        {Normalize, 840, "2125551234", "2125551234"},
        {Normalize, 840, "(212) 555-1234", "2125551234"},
        // Guernsey dials within the United Kingdom's plan
        {Normalize, 831, "01481123456", kFails},
        {Normalize, 831, "+441481123456", "441481123456"},
        // No plan
        {Normalize, 0, "0049301234", "49301234"},
        {Normalize, 0, "049301234", kFails},
        {Normalize, 0, "49301234", "49301234"},
        {Normalize, 0, "001", kFails},
        {Normalize, 736, "0049301234", "49301234"},
        // Cleaning, with and without a leading plus
        {CleanDigits, 0, "  +0049 (30) 12-34 ext. 5 ", "493012345"},
        {CleanFormatted, 0, "  +0049 (30) 12-34 ext. 5 ", "49 (30) 12-34 . 5"},
        {CleanDigitsWithPlus, 0, " (+49) 30", "+4930"},
        {CleanFormattedWithPlus, 0, " (+49) 30", "(49) 30"},
    };
    for (const Case& c : cases) {
        std::string number = c.pszNumber;
        // CleanPhoneNumber returns nothing, so its rows count as converted and must carry a
        // result.
        bool bConverted = true;
        switch (c.eOperation) {
        case Normalize:
        case KeepFormatting:
            bConverted = NormalizePhoneNumber(number, PhoneNumberC(c.iCountry), c.eOperation == KeepFormatting);
            break;
        case CleanDigits:
        case CleanDigitsWithPlus:
            CleanPhoneNumber(c.pszNumber, &number, nullptr, c.eOperation == CleanDigitsWithPlus);
            break;
        case CleanFormatted:
        case CleanFormattedWithPlus:
            CleanPhoneNumber(c.pszNumber, nullptr, &number, c.eOperation == CleanFormattedWithPlus);
            break;
        }
        EXPECT_EQ(bConverted, c.result.has_value()) << c.iCountry << " '" << c.pszNumber << "'";
        EXPECT_EQ(number, c.result.value_or(c.pszNumber)) << c.iCountry << " '" << c.pszNumber << "'";
    }
}

// A formatted number may hold the three-byte en dash; the limits of the
// conversion count it as one character.
// Eight countries without a trunk prefix take a number that begins with
// their own calling code as international; any other number gets the code
// in front. Other countries without a trunk prefix always put it in front.
TEST(PhoneNumberTest, OwnCodeRuleOfEveryCountryThatHasOne)
{
    struct TCase
    {
        int32_t iCountry;
        const char* pszCode;
        bool bOwnCodeRule;
    };
    const TCase cases[] = {
        {180, "243", true},
        {196, "357", true},
        {203, "420", true},
        {233, "372", true},
        {300, "30", true},
        {574, "672", true},
        {620, "351", true},
        {724, "34", true},
        {380, "39", false},
        {702, "65", false},
        {744, "47", false},
    };
    for (const TCase& c : cases) {
        const auto country = static_cast<CVoipCommonTypes::ECountry>(c.iCountry);
        const std::string sOwn = std::string(c.pszCode) + "123456";
        std::string sNumber = sOwn;
        ASSERT_TRUE(NormalizePhoneNumber(sNumber, country, false)) << c.iCountry;
        // Spain keeps "34123456"; Italy, outside the rule, turns "39123456" into "3939123456".
        EXPECT_EQ(sNumber, c.bOwnCodeRule ? sOwn : c.pszCode + sOwn) << c.iCountry;
        // Starts with none of the listed codes and no zero, so each country must put its code in
        // front: "34987654" for Spain.
        sNumber = "987654";
        ASSERT_TRUE(NormalizePhoneNumber(sNumber, country, false)) << c.iCountry;
        EXPECT_EQ(sNumber, std::string(c.pszCode) + "987654") << c.iCountry;
    }
}

TEST(PhoneNumberTest, KeepingFormattingCountsCharactersNotBytes)
{
    struct Case
    {
        int iCountry;
        const char* pszNumber;
        std::optional<std::string> result;
    };
    // The dash takes three bytes, so a byte count would let short numbers through. "+–" has two
    // characters of the three needed, but four bytes. "00–" leaves one character where two are
    // needed, and from Germany "00–4" leaves two where three are needed. "+4–" just reaches three
    // and passes. "0–" fails for another reason: country 0 gives no calling code to replace the
    // zero.
    const Case cases[] = {
        {276, "+\u2013", kFails},
        {276, "+4\u2013", "4\u2013"},
        {0, "00\u2013", kFails},
        {0, "0\u2013", kFails},
        {276, "00\u20134", kFails},
        {276, "0030\u20131234", "30\u20131234"},
        {276, "030\u20131234", "4930\u20131234"},
    };
    for (const Case& c : cases) {
        std::string number = c.pszNumber;
        EXPECT_EQ(NormalizePhoneNumber(number, PhoneNumberC(c.iCountry), true), c.result.has_value()) << c.pszNumber;
        EXPECT_EQ(number, c.result.value_or(c.pszNumber)) << c.pszNumber;
    }
}

TEST(PhoneNumberTest, NormalizeReportsTheCountryOfTheResult)
{
    struct Case
    {
        int iCountry;
        const char* pszNumber;
        int iNumberCountry;
    };
    // The country comes from the converted number, not from where it is dialled: from 840, "011 7
    // 495 1234567" becomes "74951234567" and reports 643. "+0012345" becomes "12345" and reports
    // 840.
    const Case cases[] = {
        {276, "030 1234567", 276},
        {276, "+44 1624 123456", 833},
        {840, "011 7 495 1234567", 643},
        {276, "+0012345", 840},
    };
    for (const Case& c : cases) {
        std::string number = c.pszNumber;
        ECountry numberCountry = PhoneNumberC(-99);
        EXPECT_TRUE(NormalizePhoneNumber(number, PhoneNumberC(c.iCountry), false, &numberCountry)) << c.pszNumber;
        EXPECT_EQ(numberCountry, c.iNumberCountry) << c.pszNumber;
    }
    // A prefix no row knows, or a failed conversion, leaves the country alone.
    std::string number = "+80012345";
    ECountry numberCountry = PhoneNumberC(-99);
    EXPECT_TRUE(NormalizePhoneNumber(number, PhoneNumberC(276), false, &numberCountry));
    EXPECT_EQ(numberCountry, -99);
    // A trunk prefix with nothing behind it, so the function returns before the country lookup.
    number = "0";
    EXPECT_FALSE(NormalizePhoneNumber(number, PhoneNumberC(276), false, &numberCountry));
    EXPECT_EQ(numberCountry, -99);
}

TEST(PhoneNumberTest, NormalizePutsTheAreaCodeInFrontOfNationalNumbers)
{
    struct Case
    {
        int iCountry;
        const char* pszAreaCode;
        const char* pszNumber;
        std::optional<std::string> result;
    };
    // "8495" and "1234567" join to "84951234567", lose the trunk prefix 8 and gain 7, the same
    // result as with "495". An area code that is just the trunk prefix disappears: "8" and
    // "123456" give "371123456". The access prefix in "81049301234" is found first, so "495" is
    // not used. An empty area code counts as none, and from Germany "301234" then stays as typed.
    const Case cases[] = {
        {643, "495", "1234567", "74951234567"},
        {643, "8495", "1234567", "74951234567"},
        {208, "33", "123456", "4533123456"},
        {428, "8", "123456", "371123456"},
        {276, "", "301234", "301234"},
        {276, "030", "1234", "49301234"}, // a trunk prefix at the start is taken as such
        {643, "495", "81049301234", "49301234"},
        {831, "1481", "123456", kFails},
    };
    for (const Case& c : cases) {
        std::string number = c.pszNumber;
        std::string areaCode = c.pszAreaCode;
        EXPECT_EQ(
            NormalizePhoneNumber(number, PhoneNumberC(c.iCountry), false, nullptr, &areaCode), c.result.has_value())
            << c.pszNumber;
        EXPECT_EQ(number, c.result.value_or(c.pszNumber)) << c.pszNumber;
    }
}

TEST(PhoneNumberTest, ApplyTrunkPrefixRule)
{
    struct Case
    {
        const char* pszNumber;
        const char* pszCallingCode; // null: none
        bool bResult;
        const char* pszAfter;
    };
    // Failure does not mean unchanged here: "001" loses both zeros and is then too short, so "1"
    // remains with false. Callers that need the old text must keep a copy. An empty calling code
    // acts like a null one, and a single leading zero then fails without a change.
    const Case cases[] = {
        {"", "49", false, ""},
        {"5", "49", false, "5"},
        {"301234", "49", true, "301234"},
        {"0049", nullptr, true, "49"},
        {"001", "49", false, "1"},
        {"030", "49", true, "4930"},
        {"030", nullptr, false, "030"},
        {"030", "", false, "030"},
    };
    for (const Case& c : cases) {
        std::string number = c.pszNumber;
        // Keeps the string alive for the pointer below and keeps null apart from an empty code.
        std::optional<std::string> code;
        if (c.pszCallingCode)
            code = c.pszCallingCode;
        EXPECT_EQ(ApplyTrunkPrefixRule(number, code ? &*code : nullptr), c.bResult) << c.pszNumber;
        EXPECT_EQ(number, c.pszAfter) << c.pszNumber;
    }
}

TEST(PhoneNumberTest, Clean)
{
    struct Case
    {
        const char* pszSource;
        bool bAllowPlus;
        const char* pszDigits;
        const char* pszFormatted;
    };
    // Without allowPlus "0+49 30" has no leading plus to strip, loses its zero, and the plus now
    // in front is dropped by the filter. "++49" keeps the first plus; the second finds the result
    // no longer empty. The lone byte 0x96 is not valid UTF-8 and goes without taking the digits
    // behind it along. The literals are split because a hex escape would swallow the digits that
    // follow.
    const Case cases[] = {
        {"+49 30", true, "+4930", "+49 30"},
        {"0+49 30", false, "4930", "49 30"},
        {"++49", true, "+49", "+49"},
        {"49+30", true, "4930", "4930"},
        {"", true, "", ""},
        {" \t ", false, "", ""},
        {"\t030\t/\t12 ", false, "3012", "30\t/\t12"},
        // UTF-8: the en dash is a filler, other characters go whole.
        {"030\xE2\x80\x93"
         "12",
            false, "3012",
            "30\xE2\x80\x93"
            "12"},
        {"030\xC3\x96"
         "12",
            false, "3012", "3012"},
        {"030\x96"
         "12",
            false, "3012", "3012"},
    };
    for (const Case& c : cases) {
        std::string digits = "stale", formatted = "stale";
        CleanPhoneNumber(c.pszSource, &digits, &formatted, c.bAllowPlus);
        EXPECT_EQ(digits, c.pszDigits) << "'" << c.pszSource << "'";
        EXPECT_EQ(formatted, c.pszFormatted) << "'" << c.pszSource << "'";
    }
}

TEST(PhoneNumberTest, CleanWritesOnlyTheResultsAskedFor)
{
    std::string digits = "untouched";
    CleanPhoneNumber("+49 30", nullptr, nullptr, true);
    CleanPhoneNumber("+49 30", nullptr, &digits, false);
    EXPECT_EQ(digits, "49 30");
    // The source may be one of the results.
    std::string number = " +49 (30) 12";
    // Writing number before the second result is built would make digits "+493012", because the
    // source is a view of number.
    CleanPhoneNumber(number, &number, &digits, true);
    EXPECT_EQ(number, "+493012");
    EXPECT_EQ(digits, "+49 (30) 12");
}

TEST(PhoneNumberTest, IsValidPhoneNumber)
{
    struct Case
    {
        const char* pszNumber;
        int iCountry;
        bool bEmptyIsValid;
        bool bValid;
    };
    // "0 0" has the two digits required but both are zero, and "+000" is all zeros too. "49+30"
    // and "++49" fail on the plus that is not at position 0. "01481123456" consists of allowed
    // characters yet fails from 831, since validity includes conversion.
    const Case cases[] = {
        {"", 276, true, true},
        {"", 276, false, false},
        {"  \t", 276, true, true},
        {" ", 276, false, false},
        {"00", 276, true, false},
        {"0 0", 276, true, false},
        {"7", 276, true, false},
        {"12a", 276, true, false},
        {"++49", 276, true, false},
        {"*31#", 276, true, false},
        {"49+30", 276, true, false},
        {"+49 30 12", 276, false, true},
        {" 030 / 1234 ", 276, false, true},
        {"030\xE2\x80\x93"
         "1234",
            276, false, true},
        {"030\xC3\x96"
         "1234",
            276, false, false},
        {"+000", 276, false, false},
        {"01481123456", 831, false, false},
        {"+441481123456", 831, false, true},
    };
    for (const Case& c : cases) {
        std::string number = c.pszNumber;
        EXPECT_EQ(IsValidPhoneNumber(number, PhoneNumberC(c.iCountry), c.bEmptyIsValid), c.bValid)
            << "'" << c.pszNumber << "'";
        EXPECT_EQ(number, c.pszNumber);
    }
}

TEST(PhoneNumberTest, IsValidPhoneNumberExTrimsAndConverts)
{
    std::string number = "  030 / 1234 ";
    EXPECT_TRUE(IsValidPhoneNumberEx(number, PhoneNumberC(276), true, false));
    EXPECT_EQ(number, "4930 / 1234");
    number = " 12a ";
    EXPECT_FALSE(IsValidPhoneNumberEx(number, PhoneNumberC(276), false, false));
    // Trimming comes before the checks, so a rejected number has still lost its outer spaces.
    EXPECT_EQ(number, "12a");
}

TEST(PhoneNumberTest, IsSamePhoneNumber)
{
    struct Case
    {
        const char* pszFirst;
        const char* pszSecond;
        int iCountry;
        bool bRejectEmpty;
        bool bValidateFirst;
        bool bSame;
    };
    // "abc" and "ABC" cannot be converted, so without validation their text is compared, ignoring
    // case; with validation the letters rule them out. "01481123456" from 831 equals itself in the
    // same way although it is not valid. Two empty numbers are the same just when rejectEmpty is
    // off, with or without validation.
    const Case cases[] = {
        {"+49 30 1234", "030/1234", 276, true, true, true},
        {"0049301234", "030-1234", 276, true, true, true},
        {"+49 30 1234", "030/1235", 276, true, true, false},
        {"", "", 276, true, true, false},
        {"", "", 276, false, false, true},
        {"", "", 276, true, false, false},
        {"", "", 276, false, true, true},
        {"abc", "ABC", 276, false, false, true},
        {"abc", "ABC", 276, true, true, false},
        {"84951234567", "+7 495 123 45 67", 643, true, true, true},
        {"01481123456", "+441481123456", 831, true, true, false},
        {"01481123456", "01481123456", 831, true, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSamePhoneNumber(c.pszFirst, c.pszSecond, PhoneNumberC(c.iCountry), c.bRejectEmpty, c.bValidateFirst),
            c.bSame)
            << "'" << c.pszFirst << "' '" << c.pszSecond << "'";
    }
}

// The key must split numbers exactly as the comparison does: an index on it
// finds the same contacts as a walk comparing every number.
TEST(PhoneNumberTest, MatchKeyAgreesWithIsSamePhoneNumber)
{
    // Mixes equal numbers in different spelling with text that is not valid. "+49 (0)30 1234"
    // converts to "490301234", since the plus form does not remove an inner zero, and so must not
    // match "49301234".
    const char* const numbers[] = {"+49 30 1234", "030/1234", "0049301234", "030-1235", "", "abc", "ABC", "0",
        "84951234567", "+7 495 123 45 67", "01481123456", "+441481123456", "  030 1234 ", "+49 (0)30 1234",
        "1234", "+1 212 555 0100", "001 212 5550100"};
    // Which numbers match depends on the country: "030/1234" becomes "49301234" from 276 and fails
    // from 831.
    for (int iCountry : {276, 643, 831, 840}) {
        for (const char* pszFirst : numbers) {
            for (const char* pszSecond : numbers) {
                // Two rejected numbers would both leave "unset" and look equal, hence the test of
                // both return values below.
                std::string sFirstKey = "unset";
                std::string sSecondKey = "unset";
                const bool bFirst = GetPhoneNumberMatchKey(pszFirst, PhoneNumberC(iCountry), sFirstKey);
                const bool bSecond = GetPhoneNumberMatchKey(pszSecond, PhoneNumberC(iCountry), sSecondKey);
                EXPECT_EQ(bFirst && bSecond && sFirstKey == sSecondKey,
                    IsSamePhoneNumber(pszFirst, pszSecond, PhoneNumberC(iCountry), true, true))
                    << "'" << pszFirst << "' '" << pszSecond << "' " << iCountry;
                if (!bFirst) {
                    EXPECT_EQ(sFirstKey, "unset");
                }
            }
        }
    }
    std::string sKey;
    // Pins the form of a key once, as the loop above shows just equal or unequal.
    ASSERT_TRUE(GetPhoneNumberMatchKey("030/1234", PhoneNumberC(276), sKey));
    EXPECT_EQ(sKey, "49301234");
}

TEST(PhoneNumberTest, RemoveTrunkAfterCountryCode)
{
    struct Case
    {
        const char* pszNumber;
        int iCountry;
        const char* pszResult;
    };
    // In "49030123" the trunk prefix 0 follows the 49 and goes; "4930123" has none. For 840 code
    // and trunk prefix are both 1, so "11212555" loses one of them. "39061234" keeps its zero
    // because Italy has no trunk prefix, and 831 and 208 are left alone for lack of a standard
    // plan. "030123" does not start with the calling code.
    const Case cases[] = {
        {"49030123", 276, "4930123"},
        {"4930123", 276, "4930123"},
        {"39061234", 380, "39061234"},
        {"4530123", 208, "4530123"},
        {"78495123", 643, "7495123"},
        {"11212555", 840, "1212555"},
        {"030123", 276, "030123"},
        {"440123", 831, "440123"},
        {"49", 276, "49"},
    };
    for (const Case& c : cases) {
        std::string number = c.pszNumber;
        RemoveTrunkAfterCountryCode(number, PhoneNumberC(c.iCountry));
        EXPECT_EQ(number, c.pszResult) << c.pszNumber;
    }
}

} // namespace
} // namespace Zeq::Ng
