#include "client/kernel/ApplicationVersion.h"

#include <gtest/gtest.h>

#include "client/kernel/PhoneInfoList.h"
#include "client/kernel/TranslatedStrings.h"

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
    void TearDown() override { InstallStringTable(GetEnglishStringTable()); }
};

TEST_F(PhoneInfoListTest, PresentationRestrictedComparesExactlyWithTheInstalledString)
{
    CPhoneInfoList list;
    const std::pair<const char*, bool> english[] = {{"presentation restricted", true},
        {"Presentation restricted", false}, {"presentation restricted ", false}, {"", false}, {"+4420", false}};
    for (const auto& [pszCallerId, bRestricted] : english) {
        list.sCallerId = pszCallerId;
        EXPECT_EQ(list.IsPresentationRestricted(), bRestricted) << pszCallerId;
    }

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

} // namespace
} // namespace Zeq::Ng
