/*
 * Checks that the source a CConfiguration is initialised with decides the root key of the store
 * and whether Start loads anything. The tests build their own CConfiguration on a test host, but
 * the store behind it is the process-wide one, so a root or tree would carry over from one test to
 * the next without the fixture's TearDown.
 */
#include "framework/config/Configuration.h"

#include "framework/config/ConfigurationTesting.h"

#include "platform/TestFolder.h"

#include "framework/config/TestConfigurationHost.h"
#include "framework/core/FrameworkLock.h"

#include <gtest/gtest.h>

namespace Zeq::Ng::Configuration {
namespace {

using ConfigurationTest = CConfigurationFixture;

TEST_F(ConfigurationTest, RootPerSource)
{
    Platform::CTestFolder folder;
    folder.UseForXdgFolders();
    struct Case
    {
        uint32_t uiSource;
        const char* pszRoot;
    };
    const Case cases[] = {
        {eNoneInstance, "\\machines\\desk-pc\\zeridarevo\\0\\"},
        {eNone, "\\"},
        {eRegistry, "\\machines\\desk-pc\\"},
        {eDb2, "\\"},
        {eDb2Alternate, "\\"},
    };
    for (const auto& c : cases) {
        // Three of the cases expect the same root, so a root left by the previous case could pass
        // for the right one. The stale value makes a case fail when Init does not write the root
        // itself.
        CConfigurationStore::GetInstance().SetRoot("stale");
        CTestConfigurationHost host(c.uiSource);
        CConfiguration configuration;
        EXPECT_TRUE(configuration.Init(host));
        EXPECT_EQ(CConfigurationStore::GetInstance().GetRoot(), c.pszRoot)
            << GetConfigurationSourceName(c.uiSource);
        EXPECT_EQ(configuration.GetSource(), c.uiSource);
    }
}

TEST_F(ConfigurationTest, SourceZeroRunsOnTheEmptyStoreWithoutLoading)
{
    CTestConfigurationHost host(eNoneInstance);
    CConfiguration configuration;
    configuration.Init(host);
    EXPECT_FALSE(configuration.Start()) << "no management-service connection in this client";
    EXPECT_EQ(CConfigurationStore::GetInstance().RequestLoad(&configuration, 0), CPhysicalStore::eNotTaken);
    configuration.Exit();
    // A second Exit in a row must do no harm.
    configuration.Exit();
}

TEST_F(ConfigurationTest, SourceTwoLoadsTheRegistryAtStart)
{
    Platform::CTestFolder folder;
    folder.UseForXdgFolders();
    Platform::Registry::CRegKey key;
    // Written as Desk-PC and Port, but read back below as PORT, which holds the lookup to ignoring
    // case.
    ASSERT_EQ(
        Platform::Registry::CRegKey::Hive(Platform::Registry::EHive::eCurrentUser)
            .Create(
                std::string(CPhysicalStoreReg::kBasePath) + "machines\\Desk-PC\\system\\Connections", key),
        Platform::ERROR_SUCCESS);
    ASSERT_EQ(key.SetDword("Port", 5060), Platform::ERROR_SUCCESS);

    CTestConfigurationHost host(eRegistry);
    CConfiguration configuration;
    {
        Synchronization::CFrameworkLock lock;
        configuration.Init(host);
    }
    EXPECT_FALSE(configuration.Start()) << "the result is the management-service connection's";
    EXPECT_TRUE(configuration.GetLoadResult());
    EXPECT_EQ(configuration.GetLoadErrorText(), "");
    Synchronization::CFrameworkLock lock;
    CConfigurationValue value;
    ASSERT_TRUE(CConfigurationStore::GetInstance().GetValue("Connections", "PORT", value));
    EXPECT_EQ(value.GetInteger(), 5060);
    configuration.Exit();
}

} // namespace
} // namespace Zeq::Ng::Configuration
