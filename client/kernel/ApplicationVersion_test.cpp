/*
 * Checks how the version text is split into numbers, how a caller id is compared with the
 * installed translation, and how a contact record becomes the list of caller ids. The phone list
 * tests share the process-wide string table, which their fixture puts back after each test.
 */
#include "client/kernel/ApplicationVersion.h"

#include <gtest/gtest.h>

#include "client/kernel/PhoneInfoList.h"
#include "client/kernel/TranslatedStrings.h"
#include "client/stores/Contact.h"

namespace Zeq::Ng {
namespace {

TEST(ApplicationVersion, NumbersOnlyFromTheBuildForm)
{
    struct TCase
    {
        const char* pszText;
        int iMajor, iMinor, iBuild;
    };
    const TCase cases[] = {
        {"2.1 build 40", 2, 1, 40},
        {"10.0 build 1234", 10, 0, 1234},
        {"2.1.40.0", 0, 0, 0},
        {"2.1", 0, 0, 0},
        {"", 0, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszText);
        const CApplicationVersion version(c.pszText);
        EXPECT_EQ(version.iMajor, c.iMajor);
        EXPECT_EQ(version.iMinor, c.iMinor);
        EXPECT_EQ(version.iBuild, c.iBuild);
        EXPECT_EQ(version.sVersion, c.pszText);
    }
}

class PhoneInfoListTest : public ::testing::Test
{
protected:
    // The table is process-wide, so a Dutch or empty one left installed would change the result of
    // later tests.
    void TearDown() override { InstallStringTable(GetEnglishStringTable()); }
};

TEST_F(PhoneInfoListTest, PresentationRestrictedComparesExactlyWithTheInstalledString)
{
    CPhoneInfoList list;
    // A different capital, a trailing space, an empty text and a plain number each have to fail,
    // which rules out trimming and case folding in the comparison.
    const std::pair<const char*, bool> english[] = {{"presentation restricted", true},
        {"Presentation restricted", false}, {"presentation restricted ", false}, {"", false}, {"+4420", false}};
    for (const auto& [pszCallerId, bRestricted] : english) {
        list.sCallerId = pszCallerId;
        EXPECT_EQ(list.IsPresentationRestricted(), bRestricted) << pszCallerId;
    }

    // Copied from the English table so that one string differs; the English text must then stop
    // matching, which shows that the comparison follows the installed table.
    TStringTable dutch = GetEnglishStringTable();
    dutch[IDS_PRESENTATION_RESTRICTED] = "nummerweergave beperkt";
    InstallStringTable(dutch);
    list.sCallerId = "presentation restricted";
    EXPECT_FALSE(list.IsPresentationRestricted());
    list.sCallerId = "nummerweergave beperkt";
    EXPECT_TRUE(list.IsPresentationRestricted());

    // A table without the string never makes an empty caller id withheld.
    InstallStringTable({});
    list.sCallerId.clear();
    EXPECT_FALSE(list.IsPresentationRestricted());
}

TEST_F(PhoneInfoListTest, TheOwnRecordFillsTheCallerIds)
{
    TContact own;
    own.voipInNumber = "+31201234567";
    // The blanks at positions 1 and 3 have types and flags of their own, so a fill that skipped a
    // blank but lost step with the parallel vectors would show up.
    own.numbers = {"0612345678", "", "+4420", "", "5"};
    own.numberTypes = {3, 1, 2, 4, 5};
    own.numberVerified = {true, false, false, false, true};
    CPhoneInfoList list;
    // An entry from before the fill, which must be gone afterwards: the fill replaces the list and
    // does not append to it.
    list.elements.emplace_back("stale");
    list.FillFromContact(own, "0612345678");

    struct TExpected
    {
        const char* pszNumber;
        int32_t iType, iFlag, iIndex, iKind;
    };
    // The VoipIn number comes first and "No CallerID" last. iIndex is the position in own.numbers
    // with blanks counted, so "+4420" has 2 and "5" has 4.
    const TExpected expected[] = {
        {"+31201234567", 0, 0, 0, 2},
        {"0612345678", 3, 1, 0, 1},
        {"+4420", 2, 0, 2, 1},
        {"5", 5, 1, 4, 1},
        {"No CallerID", 0, 0, 0, 3},
    };
    // Stops the test on a wrong size, since the loop indexes both arrays by the expected count.
    ASSERT_EQ(list.elements.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const CPhoneInfoList::TPhoneInfo& entry = list.elements[i];
        EXPECT_EQ(entry.sNumber, expected[i].pszNumber);
        EXPECT_EQ(entry.iValue1, expected[i].iType) << entry.sNumber;
        EXPECT_EQ(entry.iValue2, expected[i].iFlag) << entry.sNumber;
        EXPECT_EQ(entry.iIndex, expected[i].iIndex) << entry.sNumber;
        EXPECT_EQ(entry.iKind, expected[i].iKind) << entry.sNumber;
    }
    EXPECT_EQ(list.sCallerId, "0612345678");

    // Without a VoipIn number or numbers only the "No CallerID" entry stays.
    list.FillFromContact(TContact {}, "");
    ASSERT_EQ(list.elements.size(), 1u);
    EXPECT_EQ(list.elements[0].iKind, 3);
    // Relies on the English table, which this test leaves installed.
    list.SetCallerId("presentation restricted");
    EXPECT_TRUE(list.IsPresentationRestricted());
}

} // namespace
} // namespace Zeq::Ng
