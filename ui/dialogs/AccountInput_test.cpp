/*
 * Pins the account-field rules with tables of inputs and expected results: name and password
 * messages, field colours, birth years and suggested names. Rows sit on both sides of the limits
 * of 4 and 39 characters, and multi-byte text shows that characters rather than bytes are counted.
 * Expected ids, colours and ranges are written out as literals, so changing them in the code means
 * changing them here too.
 */
#include "ui/dialogs/AccountInput.h"

#include <string>

#include <gtest/gtest.h>

#include "ui/app/base/AppTexts.h"

namespace Zeq::Ng {
namespace {

// Both checks run on every name, as neither implies the other: "a b" has three characters and a
// space, so it yields 216 and 220. "café" is four characters in five bytes and passes the length
// check.
TEST(AccountInputTest, UserNameChecksGiveTheirMessages)
{
    const struct
    {
        std::string sName;
        uint32_t uiLengthId;
        uint32_t uiCharacterId;
        const char* pszMessage;
    } cases[] = {
        {"abcd", 0, 0, ""},
        {std::string(39, 'z'), 0, 0, ""},
        {"abc", 216, 0, "The username is too short, it should be at least 4 characters."},
        {std::string(40, 'z'), 215, 0, "The username is too long, it should not exceed 39 characters."},
        {"12345", 0, 221, "A username must at least contain one letter instead of only digits"},
        {"a b", 216, 220,
            "An unsupported character ' ' was used in the username, please choose a different name."},
        {"-_@.()09AZaz", 0, 0, ""},
        {"ab+cd", 0, 220,
            "An unsupported character '+' was used in the username, please choose a different name."},
        {"caf\xC3\xA9", 0, 220,
            "An unsupported character '\xC3\xA9' was used in the username, please choose a different name."},
        {"-_@.()09", 0, 221, "A username must at least contain one letter instead of only digits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sName);
        std::string sLengthMessage;
        std::string sCharacterMessage;
        EXPECT_EQ(CheckUserNameLength(c.sName, sLengthMessage), c.uiLengthId);
        EXPECT_EQ(CheckUserNameCharacters(c.sName, sCharacterMessage), c.uiCharacterId);
        // With both ids set, the character message is the one compared. When both are 0 the length
        // message must still be empty, which shows that a pass writes nothing to it.
        EXPECT_EQ(c.uiCharacterId != 0 ? sCharacterMessage : sLengthMessage, c.pszMessage);
    }
}

// Each row breaks one rule, so its message cannot be due to another: the short and the long
// password are retyped correctly, and the differing pair has an allowed length.
TEST(AccountInputTest, NewPasswordMessagesAreTheTranslatedTexts)
{
    const struct
    {
        const char* pszPassword;
        const char* pszRetyped;
        const char* pszMessage;
    } cases[] = {
        {"abc", "abc", "The password is too short, it should be at least 4 characters."},
        {"0123456789012345678901234567890123456789", "0123456789012345678901234567890123456789",
            "The password is too long, it should not exceed 39 characters."},
        {"abcd", "abce", "The typed passwords differ, please retype the passwords"},
        {"ab cd", "ab cd",
            "An unsupported character ' ' was used in the password, please choose a different password."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszPassword);
        std::string sMessage;
        EXPECT_FALSE(ValidateNewPassword(c.pszPassword, c.pszRetyped, sMessage));
        EXPECT_EQ(sMessage, c.pszMessage);
    }
}

TEST(AccountInputTest, FieldsTurnGreenFromFourToThirtyNineCharacters)
{
    EXPECT_EQ(kFieldNotAcceptable, Platform::RGB(255, 230, 230));
    EXPECT_EQ(kFieldAcceptable, Platform::RGB(175, 255, 175));
    const struct
    {
        std::string sText;
        bool bAcceptable;
    } cases[] = {
        {"", false}, {"abc", false}, {"abcd", true}, {std::string(39, 'p'), true},
        {std::string(40, 'p'), false},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", true}, // four characters in eight bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sText);
        EXPECT_EQ(GetFieldColour(HasAcceptableLength(c.sText)),
            c.bAcceptable ? Platform::RGB(175, 255, 175) : Platform::RGB(255, 230, 230));
    }
}

TEST(AccountInputTest, BirthYearsRunFrom1900ToFourteenYearsAgo)
{
    // 2026 - 14 = 2012, and 1900 to 2012 inclusive makes 113 years. For 1913 the last year would
    // be 1899, so there is none.
    const std::vector<int> years = GetBirthYears(2026);
    ASSERT_EQ(years.size(), 113U);
    EXPECT_EQ(years.front(), 1900);
    EXPECT_EQ(years.back(), 2012);
    EXPECT_TRUE(GetBirthYears(1913).empty());
}

TEST(AccountInputTest, SuggestionsAreTheBaseAndNumbersOfTheirRanges)
{
    const std::string sLongBase(39, 'b');
    std::string sWideBase;
    // This makes 39 characters in 78 bytes, so a cut by bytes would keep too few characters or
    // split one.
    for (int i = 0; i < 39; ++i)
        sWideBase += "\xC3\xA9";
    const struct
    {
        std::string sBase;
        size_t uiMaxBaseCharacters[5];
    } cases[] = {
        {"alice", {5, 5, 5, 5, 5}},
        {sLongBase, {37, 36, 36, 35, 35}},
        {sWideBase, {37, 36, 36, 35, 35}},
    };
    const std::pair<uint32_t, uint32_t> ranges[]
        = {{0, 99}, {100, 999}, {100, 999}, {1000, 9999}, {1000, 9999}};
    for (const auto& c : cases) {
        // Fixed seeds give many different draws while keeping a failure repeatable.
        for (uint32_t uiSeed = 0; uiSeed < 200; ++uiSeed) {
            std::mt19937 random(uiSeed);
            const auto names = MakeSuggestedNames(c.sBase, random);
            for (size_t i = 0; i < names.size(); ++i) {
                SCOPED_TRACE(names[i]);
                size_t uiDigits = 0;
                // Counting digits back from the end finds the number because no base ends in a
                // digit. The size test comes first so that the index cannot drop below 0, and the
                // cast keeps the bytes of "é" valid for std::isdigit where char is signed.
                while (uiDigits < names[i].size()
                    && std::isdigit(static_cast<unsigned char>(names[i][names[i].size() - 1 - uiDigits])))
                    ++uiDigits;
                const std::string sNumber = names[i].substr(names[i].size() - uiDigits);
                ASSERT_FALSE(sNumber.empty());
                const uint32_t uiNumber = static_cast<uint32_t>(std::stoul(sNumber));
                EXPECT_GE(uiNumber, ranges[i].first);
                EXPECT_LE(uiNumber, ranges[i].second);
                const std::string sBase = names[i].substr(0, names[i].size() - uiDigits);
                // The cut follows the digits actually drawn: a 39-character base keeps 38 before 7
                // but 37 before 42.
                EXPECT_EQ(sBase, CutToCharacters(c.sBase, 39 - sNumber.size()));
                EXPECT_TRUE(HasAcceptableLength(names[i]));
            }
        }
    }
}

} // namespace
} // namespace Zeq::Ng
