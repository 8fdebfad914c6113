/*
 * These tests drive CConfigItemList through a small derived class whose members are bound to
 * setting names. The cycle under test is Reset, which marks settings as missing, then SetString
 * and SetInteger, which apply values by name, then Finish, which fills in defaults and reports
 * whether a value is still lacking. The applied flags behind GetMissing also take part in
 * comparing two lists.
 */
#include "framework/config/ConfigItemList.h"

#include <gtest/gtest.h>

namespace Zeq::Ng::Configuration {
namespace {

// A configured class as the framework writes them: members bound by name.
struct TPoolSettings : CConfigItemList
{
    std::string sName;
    std::string sDataSource;
    int32_t iPoolSize = 1;

    // The list writes through these member addresses, and GetMissing reports names in the order of
    // these calls. Name is bound without a default, so it alone can make Finish fail.
    TPoolSettings()
    {
        AddString(&sName, "Name");
        AddString(&sDataSource, "DataSource", "default-source");
        AddInteger(&iPoolSize, "PoolSize", 1);
    }
};

TEST(ConfigItemList, AppliesValuesByNameWithoutRegardToCase)
{
    TPoolSettings settings;
    settings.Reset();
    EXPECT_TRUE(settings.SetInteger("poolsize", 4));
    EXPECT_EQ(settings.iPoolSize, 4);
    EXPECT_FALSE(settings.SetInteger("name", 3)) << "an integer never goes into a text setting";
    EXPECT_EQ(settings.sName, "");
    EXPECT_FALSE(settings.SetString("Unknown", "x"));
    EXPECT_TRUE(settings.SetInteger("POOLSIZE", 5));
    // Only the applied PoolSize counts; the refused calls for "name" and "Unknown" add nothing.
    EXPECT_EQ(settings.GetCount(), 1) << "applying a setting twice counts once";
}

TEST(ConfigItemList, FinishWritesDefaultsAndTellsWhetherEverySettingHasAValue)
{
    TPoolSettings settings;
    settings.iPoolSize = 9;
    settings.Reset();
    // Name has neither a value nor a default, so the result is false, yet the other defaults are
    // still written: PoolSize goes from 9 to 1.
    EXPECT_FALSE(settings.Finish("\\section"));
    EXPECT_EQ(settings.sDataSource, "default-source");
    EXPECT_EQ(settings.iPoolSize, 1);
    EXPECT_EQ(settings.sName, "") << "a setting without default stays untouched";
    EXPECT_EQ(settings.GetSectionName(), "\\section");
    std::vector<std::string> names;
    std::vector<uint8_t> hasDefault;
    settings.GetMissing(names, hasDefault);
    // DataSource and PoolSize are no longer missing, because a default written by Finish counts as
    // a value.
    EXPECT_EQ(names, std::vector<std::string> {"Name"});

    settings.Reset();
    settings.SetString("name", "pool");
    EXPECT_TRUE(settings.Finish("\\other"));

    // A list without settings has nothing missing, so Finish succeeds.
    CConfigItemList empty;
    EXPECT_TRUE(empty.Finish("\\x"));
}

TEST(ConfigItemList, MissingSettingsAfterConstructionAndReset)
{
    TPoolSettings settings;
    std::vector<std::string> names;
    std::vector<uint8_t> hasDefault;
    settings.GetMissing(names, hasDefault);
    EXPECT_TRUE(names.empty()) << "every setting starts applied";
    settings.Reset();
    settings.GetMissing(names, hasDefault);
    EXPECT_EQ(names, (std::vector<std::string> {"Name", "DataSource", "PoolSize"}));
    // The flags run parallel to the names: 0 for Name, 1 for the two settings with a default.
    EXPECT_EQ(hasDefault, (std::vector<uint8_t> {0, 1, 1}));
}

TEST(ConfigItemList, TheFirstOfTwoSettingsOfOneNameWins)
{
    struct TTwice : CConfigItemList
    {
        int32_t iFirst = 0;
        int32_t iSecond = 0;
        TTwice()
        {
            AddInteger(&iFirst, "Value");
            AddInteger(&iSecond, "value");
        }
    } twice;
    twice.Reset();
    EXPECT_TRUE(twice.SetInteger("VALUE", 3));
    EXPECT_EQ(twice.iFirst, 3);
    EXPECT_EQ(twice.iSecond, 0);
    // The second setting can't be reached by name and has no default, so it stays missing and
    // Finish returns false.
    EXPECT_FALSE(twice.Finish("\\k"));
}

TEST(ConfigItemList, ListsCompareBoundValuesAndFlags)
{
    TPoolSettings a;
    TPoolSettings b;
    EXPECT_TRUE(a == b);
    b.iPoolSize = 2;
    EXPECT_TRUE(a != b);
    b.iPoolSize = a.iPoolSize;
    b.Reset();
    EXPECT_TRUE(a != b) << "applied flags differ";
    // Now both lists have equal values and all flags cleared, so they are equal again.
    a.Reset();
    EXPECT_TRUE(a == b);
    CConfigItemList shorter;
    EXPECT_TRUE(a != shorter);
}

} // namespace
} // namespace Zeq::Ng::Configuration
