/*
 * These tests check the walk to parent keys, the trimming of backslashes and the handling of the
 * root prefix. The prefix tests first run Init on the process-wide CConfiguration with a test
 * host, because both the source and the tree's root are read from shared objects.
 */
#include "framework/config/ConfigurationKeys.h"

#include "framework/config/Configuration.h"
#include "framework/config/ConfigurationTesting.h"

#include "framework/config/TestConfigurationHost.h"

#include <gtest/gtest.h>

namespace Zeq::Ng::Configuration {
namespace {

using ConfigurationKeys = CConfigurationFixture;

TEST_F(ConfigurationKeys, ParentKeyWalksFromAValueToTheTop)
{
    std::string sKey = "\\a\\b";
    std::string sValueName = "v";
    // The first step must set the level to 0 whatever it held before; later steps add one.
    int32_t iLevel = -1;
    const std::pair<const char*, int32_t> steps[] = {{"\\a\\b", 0}, {"\\a", 1}, {"\\", 2}};
    for (const auto& [pszKey, iExpectedLevel] : steps) {
        ASSERT_TRUE(ParentKey(sKey, sValueName, iLevel));
        EXPECT_EQ(sKey, pszKey);
        EXPECT_EQ(sValueName, "");
        EXPECT_EQ(iLevel, iExpectedLevel);
    }
    EXPECT_FALSE(ParentKey(sKey, sValueName, iLevel));

    // The value name is already empty, so the first step works on the key itself. A relative key
    // without a backslash ends at the empty key, not at "\".
    sKey = "relative";
    ASSERT_TRUE(ParentKey(sKey, sValueName, iLevel));
    EXPECT_EQ(sKey, "");
    EXPECT_FALSE(ParentKey(sKey, sValueName, iLevel));
}

TEST_F(ConfigurationKeys, TrimAndStartsWith)
{
    // Only trailing backslashes go, and a key made up of nothing else is kept whole, so "\\"
    // doesn't shrink to "\".
    const std::pair<const char*, const char*> trims[]
        = {{"\\a\\b\\\\", "\\a\\b"}, {"\\", "\\"}, {"\\\\", "\\\\"}, {"a", "a"}};
    for (const auto& [pszKey, pszTrimmed] : trims) {
        std::string sResult;
        TrimKeyBackslashes(sResult, pszKey);
        EXPECT_EQ(sResult, pszTrimmed) << pszKey;
    }
    EXPECT_FALSE(StartsWith("", "a"));
    EXPECT_TRUE(StartsWith("abc", ""));
    EXPECT_TRUE(StartsWith("abc", "ab"));
    EXPECT_FALSE(StartsWith("xabc", "ab"));
}

TEST_F(ConfigurationKeys, RootPrefixOfSourceZero)
{
    // With this source Init builds the root from the computer, application and instance names,
    // which gives four levels before the relative key.
    CTestConfigurationHost host(eNoneInstance);
    CConfiguration::GetInstance().Init(host);
    std::string sResult;
    AddRootPrefix(sResult, "Storage\\Log");
    EXPECT_EQ(sResult, "\\machines\\desk-pc\\zeridarevo\\0\\storage\\log");
    AddRootPrefix(sResult, "\\Absolute");
    EXPECT_EQ(sResult, "\\Absolute") << "absolute keys are not even lower-cased";
    RemoveRootPrefix(sResult, "\\machines\\desk-pc\\zeridarevo\\0\\Storage");
    EXPECT_EQ(sResult, "storage");
    RemoveRootPrefix(sResult, "\\MACHINES\\desk-pc\\zeridarevo\\0\\Storage");
    EXPECT_EQ(sResult, "\\machines\\desk-pc\\zeridarevo\\0\\storage") << "the root compares exactly";
}

TEST_F(ConfigurationKeys, RootPrefixOfSourceOne)
{
    CTestConfigurationHost host(eNone);
    CConfiguration::GetInstance().Init(host);
    std::string sResult;
    AddRootPrefix(sResult, "Storage\\Log");
    EXPECT_EQ(sResult, "storage\\log");
    // This source has no prefix to remove, so the leading backslash stays and only the case
    // changes.
    RemoveRootPrefix(sResult, "\\Storage");
    EXPECT_EQ(sResult, "\\storage");
}

} // namespace
} // namespace Zeq::Ng::Configuration
