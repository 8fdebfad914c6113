#include "framework/config/ConfigurationKeys.h"

#include "framework/config/Configuration.h"

#include <gtest/gtest.h>

namespace Zeq::Ng::Configuration {
namespace {

class CFakeHost : public IConfigurationHost
{
public:
    explicit CFakeHost(uint32_t uiSource)
        : m_uiSource(uiSource)
    {
    }
    uint32_t GetConfigurationSource() const override { return m_uiSource; }
    std::string GetStartOption(const std::string&, const std::string& sDefault) const override
    {
        return sDefault;
    }
    std::string GetComputerName() const override { return "PC"; }
    std::string GetApplicationName() const override { return "App"; }
    std::string GetInstanceString() const override { return "0"; }

private:
    uint32_t m_uiSource;
};

TEST(ConfigurationKeys, ParentKeyWalksFromAValueToTheTop)
{
    std::string sKey = "\\a\\b";
    std::string sValueName = "v";
    int32_t iLevel = -1;
    const std::pair<const char*, int32_t> steps[] = {{"\\a\\b", 0}, {"\\a", 1}, {"\\", 2}};
    for (const auto& [pszKey, iExpectedLevel] : steps) {
        ASSERT_TRUE(ParentKey(sKey, sValueName, iLevel));
        EXPECT_EQ(sKey, pszKey);
        EXPECT_EQ(sValueName, "");
        EXPECT_EQ(iLevel, iExpectedLevel);
    }
    EXPECT_FALSE(ParentKey(sKey, sValueName, iLevel));

    sKey = "relative";
    ASSERT_TRUE(ParentKey(sKey, sValueName, iLevel));
    EXPECT_EQ(sKey, "");
    EXPECT_FALSE(ParentKey(sKey, sValueName, iLevel));
}

TEST(ConfigurationKeys, TrimAndStartsWith)
{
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

TEST(ConfigurationKeys, RootPrefixOfSourceZero)
{
    CFakeHost host(eNoneInstance);
    CConfiguration::GetInstance().Init(host);
    std::string sResult;
    AddRootPrefix(sResult, "Storage\\Log");
    EXPECT_EQ(sResult, "\\machines\\pc\\app\\0\\storage\\log");
    AddRootPrefix(sResult, "\\Absolute");
    EXPECT_EQ(sResult, "\\Absolute") << "absolute keys are not even lower-cased";
    RemoveRootPrefix(sResult, "\\machines\\pc\\app\\0\\Storage");
    EXPECT_EQ(sResult, "storage");
    RemoveRootPrefix(sResult, "\\MACHINES\\pc\\app\\0\\Storage");
    EXPECT_EQ(sResult, "\\machines\\pc\\app\\0\\storage") << "the root compares exactly";
}

TEST(ConfigurationKeys, RootPrefixOfSourceOne)
{
    CFakeHost host(eNone);
    CConfiguration::GetInstance().Init(host);
    std::string sResult;
    AddRootPrefix(sResult, "Storage\\Log");
    EXPECT_EQ(sResult, "storage\\log");
    RemoveRootPrefix(sResult, "\\Storage");
    EXPECT_EQ(sResult, "\\storage");
}

} // namespace
} // namespace Zeq::Ng::Configuration
