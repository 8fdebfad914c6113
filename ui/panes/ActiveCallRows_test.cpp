/*
 * Checks what a row shows of a call or click-to-call, and which calls get a contact's name,
 * against a fake kernel filled for each case. The first three tests compare fields of the row that
 * ReadCallRow returns; the last compares the names that UpdateCallerNames gave, as the fake
 * recorded them.
 */
#include "ui/panes/ActiveCallRows.h"

#include <gtest/gtest.h>

#include "ui/panes/ActiveCallRowsTesting.h"

namespace Zeq::Ng {
namespace {

TEST(ActiveCallRowsTest, NameLineTakesTheFirstOfContactNumberAndName)
{
    struct TCase
    {
        const char* pszOtherParty;
        const char* pszNumber;
        const char* pszName;
        const char* pszExpected;
    };
    // "bob" is the contact "Bob Smith"; "carol" is no contact.
    const TCase cases[] = {
        {"bob", "+3120000002", "bob", "Bob Smith (+3120000002)"},
        {"bob", "", "bob", "Bob Smith"},
        {"carol", "+3120000003", "Carol", "Carol (+3120000003)"},
        {"", "0201234567", "", "0201234567"},
        {"carol", "", "Carol", "Carol"},
        {"", "", "", ""},
        {"RIVA123", "", "", "RIVA123"},
    };
    for (const TCase& test : cases) {
        // A new kernel for each case, so that no call or recorded lookup of an earlier case
        // remains.
        CFakeRowKernel kernel;
        kernel.contactNames["bob"] = "Bob Smith";
        // The fields not named keep their defaults, so each case is a call of kind 1.
        kernel.calls[4] = {.sOtherParty = test.pszOtherParty, .sNumber = test.pszNumber, .sName = test.pszName};
        EXPECT_EQ(ReadCallRow(kernel, 4).sName, test.pszExpected) << test.pszOtherParty << "/" << test.pszNumber;
    }
    // The echo test is named as it is, without asking the contacts.
    CFakeRowKernel kernel;
    // Written with a capital, unlike kEchoTestUser: the match has to ignore case, and the row has
    // to keep the call's own spelling.
    kernel.calls[4] = {.sOtherParty = "Riva123"};
    EXPECT_EQ(ReadCallRow(kernel, 4).sName, "Riva123");
    EXPECT_TRUE(kernel.lookedUp.empty());
}

TEST(ActiveCallRowsTest, CallRowCarriesStatusRateTimesAndHold)
{
    CFakeRowKernel kernel;
    // The link and end cause 5 together are what the account link below needs.
    kernel.calls[2] = {.sStatus = "Not enough credit<a href=http://x/>Buy</a>", .iEndCause = 5,
        .sRate = "0.02 EUR/min B-side", .sOtherParty = "bob", .bHeld = true};
    const TCallRowUpdate row = ReadCallRow(kernel, 2);
    EXPECT_TRUE(kernel.lastWithDate);
    EXPECT_EQ(row.sStatusLine1, "Not enough credit");
    EXPECT_EQ(row.link, "<a href=http://x/>Buy</a>");
    EXPECT_TRUE(row.bAccountLink);
    // A call's rate text stays whole, and its second rate line is not
    // touched.
    EXPECT_EQ(row.sRateLine1, "0.02 EUR/min B-side");
    EXPECT_EQ(row.rateLine2, std::nullopt);
    EXPECT_EQ(row.sDuration, "00:01:05");
    EXPECT_EQ(row.sStartTime, "15-12 17:20");
    EXPECT_TRUE(row.bOnHold);
    // Without a link the link line is left as it is.
    kernel.calls[2].sStatus = "Connected";
    EXPECT_EQ(ReadCallRow(kernel, 2).link, std::nullopt);
}

TEST(ActiveCallRowsTest, ClickToCallRowNamesBothSidesAndSplitsTheRate)
{
    CFakeRowKernel kernel;
    // End cause 5 and the hold flag are set on purpose: the row is still expected to show neither
    // an account link, as the status has no link, nor a hold.
    kernel.calls[70] = {.iKind = 3, .sStatus = "B-side ringing...", .iEndCause = 5, .sASide = "+31201",
        .sBSide = "+31202", .sRate = "A 0.02 EUR/m B-side 0.05 EUR/m", .bHeld = true};
    const TCallRowUpdate row = ReadCallRow(kernel, 70);
    EXPECT_EQ(row.sName, "Phone-to-phone (+31201 to +31202)");
    EXPECT_EQ(row.sStatusLine1, "B-side ringing...");
    EXPECT_FALSE(row.bAccountLink);
    // The space before "B-side" stays at the end of the first line, because the split falls right
    // at the "B".
    EXPECT_EQ(row.sRateLine1, "A 0.02 EUR/m ");
    EXPECT_EQ(row.rateLine2, "B-side 0.05 EUR/m");
    EXPECT_FALSE(row.bOnHold);
}

TEST(ActiveCallRowsTest, UnnamedPhoneCallsTakeTheContactsName)
{
    CFakeRowKernel kernel;
    kernel.numberNames["0201"] = "Dora";
    // Calls 1 and 2 qualify by type and number. Call 3 already has a name, call 4 is of another
    // type, and call 5 has a number without a contact.
    kernel.calls[1] = {.iType = 1, .sNumber = "0201"};
    kernel.calls[2] = {.iType = 31, .sNumber = "0201"};
    kernel.calls[3] = {.iType = 2, .sNumber = "0201", .sName = "Named"};
    kernel.calls[4] = {.iType = 5, .sNumber = "0201"};
    kernel.calls[5] = {.iType = 2, .sNumber = "0999"};
    // Id 9 is in no table, so the fake gives it type 0 and no name is expected for it. The last
    // argument is the country, not the call type 31 used above.
    UpdateCallerNames(kernel, {1, 2, 3, 4, 5, 9}, 31);
    EXPECT_EQ(kernel.lastCountry, 31);
    EXPECT_EQ(kernel.named, (std::vector<std::pair<int32_t, std::string>> {{1, "Dora"}, {2, "Dora"}}));
}

} // namespace
} // namespace Zeq::Ng
