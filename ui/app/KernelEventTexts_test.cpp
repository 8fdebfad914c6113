/*
 * Pins the log-on texts against the English string table, word for word. One table of result codes
 * drives the failure report, with and without a lock-out interval; further tests cover answers
 * that carry no result and the window titles. Expected styles and texts are written out as
 * literals, so a changed constant or string shows up as a failure.
 */
#include "ui/app/KernelEventTexts.h"

#include <gtest/gtest.h>

#include <optional>

#include "client/kernel/TranslatedStrings.h"
#include "client/stores/Contact.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace Zeq::Ng {
namespace {

using Platform::UINT;

class KernelEventTextsTest : public ::testing::Test
{
protected:
    // Runs before each test, since the functions under test load their texts from the installed
    // table.
    void SetUp() override { InstallStringTable(GetEnglishStringTable()); }
};

constexpr const char* kInvalid = "The username/password is invalid.";
constexpr const char* kUnknownAtMoment = "Sorry, due to an unknown error we could not log you on at this moment.";

// The raw unit and value as the answer carries them, before any conversion to minutes.
struct TInterval
{
    uint16_t uiUnit;
    int32_t iValue;
};

TEST_F(KernelEventTextsTest, FailureTableGivesTextTitleAndStyle)
{
    struct TCase
    {
        uint16_t uiCode;
        std::string sResultText;
        // Left empty, the answer's interval flag stays unset, which is different from an interval
        // that is present but invalid.
        std::optional<TInterval> interval;
        std::string sMessage;
        // The Win32 box styles as plain numbers: 0 is MB_OK, 16 the error icon, 48 the warning
        // icon and 64 the information icon.
        UINT uiStyle;
        bool bVersionInvalid;
    };
    // Codes 51 and 52 appear with a good interval and without one, to show that the icon stays
    // while the text falls back to kInvalid.
    const TCase cases[] = {
        {3, "", {}, kInvalid, 0, false},
        {8, "", {}, kInvalid, 64, false},
        {11, "", {}, kInvalid, 64, false},
        {15, "", {},
         "Sorry, this version of the client is invalid.\r\nPlease download a new version or perform a LiveUpdate.", 0,
         true},
        {50, "ignored", {}, kUnknownAtMoment, 0, false},
        {51, "", TInterval {2, 300000},
         "The username/password is wrong.\r\n\r\nYou have only one attempt left to login correctly.\r\n"
         "If this attempt fails you will be locked out for 5 minutes.",
         48, false},
        {51, "", {}, kInvalid, 48, false},
        {52, "", TInterval {5, 2},
         "The maximum number of login attempts has been exceeded.\r\nYou are locked out of the system for 120 minutes.",
         16, false},
        {52, "", {}, kInvalid, 16, false},
        // A server's interval that is no interval reads as if it were absent.
        {52, "", TInterval {9, 2}, kInvalid, 16, false},
        {52, "", TInterval {4, -3}, kInvalid, 16, false},
        {77, "Server busy", {}, "Sorry, we could not log you on at this time.\r\nAdditional info: Server busy", 0, false},
        // A server's text is shown as it is, never as a format.
        {77, "%s%d%n", {}, "Sorry, we could not log you on at this time.\r\nAdditional info: %s%d%n", 0, false},
        {77, "", {}, kUnknownAtMoment, 0, false},
    };
    for (const TCase& c : cases) {
        // A new answer for each row, so that no interval or text carries over from the row before.
        CVoipSignalingMessageV2 answer;
        answer.HasResultV1 = true;
        answer.ResultV1.uiResultCode = c.uiCode;
        answer.ResultV1.sResultText = c.sResultText;
        if (c.interval) {
            answer.HasIntervalV1 = true;
            answer.IntervalV1.uiUnit = c.interval->uiUnit;
            answer.IntervalV1.iValue = c.interval->iValue;
        }
        // Filled in the order of the struct's fields. The defaulted equality compares all four, so
        // a wrong icon or flag fails as surely as a wrong text.
        const TLogonFailureReport expected {
            c.sMessage, "ZeriDarevo - (" + std::to_string(c.uiCode) + ")", c.uiStyle, c.bVersionInvalid};
        EXPECT_EQ(MakeLogonFailureReport(&answer, "ZeriDarevo"), expected) << "code " << c.uiCode;
    }
}

TEST_F(KernelEventTextsTest, FailureWithoutResultIsTheGenericOne)
{
    const TLogonFailureReport expected {
        "Sorry, due to an unknown error, we could not log you on.\r\nPlease try again later.", "ZeriDarevo - (-1)", 0,
        false};
    CVoipSignalingMessageV2 noResult;
    // An interval alone must not count as an answer: it is the missing result that leads to the
    // generic report.
    noResult.HasIntervalV1 = true;
    EXPECT_EQ(MakeLogonFailureReport(nullptr, "ZeriDarevo"), expected);
    EXPECT_EQ(MakeLogonFailureReport(&noResult, "ZeriDarevo"), expected);
}

TEST_F(KernelEventTextsTest, TitlesShowUserAndCallerId)
{
    TContact own;
    own.userName = "alice";
    // The first number is own but unverified and lacks the plus; the second is verified. That
    // separates a chosen number, which needs no verification, from the fallback, which does.
    own.numbers = {"31201234567", "+44207654321", "", "", ""};
    own.numberVerified = {false, true, false, false, false};
    const struct
    {
        std::string sChoice;
        std::string sTitle;
    } cases[] = {
        {"31201234567", "ZeriDarevo - alice (+31201234567)"},
        {"+31201234567", "ZeriDarevo - alice (+31201234567)"},
        {"+44207654321", "ZeriDarevo - alice (+44207654321)"},
        // Not an own number: the verified one stands in.
        {"999", "ZeriDarevo - alice (+44207654321)"},
        {"", "ZeriDarevo - alice (+44207654321)"},
        {"presentation restricted", "ZeriDarevo - alice"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatLoggedOnTitle("ZeriDarevo", own, c.sChoice), c.sTitle) << c.sChoice;

    // With no verified number left, the fallback finds nothing and the title ends after the user
    // name.
    own.numberVerified = {};
    EXPECT_EQ(FormatLoggedOnTitle("ZeriDarevo", own, "999"), "ZeriDarevo - alice");
    EXPECT_EQ(FormatLoggedOffTitle("ZeriDarevo"), "ZeriDarevo - The client is not logged on");
}

} // namespace
} // namespace Zeq::Ng
