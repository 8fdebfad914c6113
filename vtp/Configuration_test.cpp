/*
 * Checks the configuration against a storage held in memory and an install id file in a temporary
 * folder. The fixture writes a fixed id, so encrypted names and values come out the same on each
 * run and can be compared as literals. The tests without the fixture need another id file: one
 * with bad content, one made by several threads at once, and the real one of the process-wide
 * instance.
 */
#include "vtp/Configuration.h"

#include "framework/core/LogCapture.h"
#include "platform/Files.h"
#include "platform/TestFolder.h"
#include "vtp/InstallId.h"
#include "vtp/TestConfiguration.h"

#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>
#include <thread>

namespace Zav::Os {
namespace {

// The encrypted literals and the unique key expected below follow from this id, so changing it
// means working them all out again.
constexpr const char* kId = "00112233445566778899aabbccddeeff";

using Testing::CMemoryStorage;

class ConfigurationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string sError;
        // The configuration member already exists at this point, before its file does. That works
        // because the constructor only keeps the path and the file is read at the first need of
        // the passphrase.
        ASSERT_TRUE(Zeq::Platform::SaveFileAtomically(folder / "id", std::string(kId) + "\n", sError)) << sError;
        configuration.SetStorage(&storage);
    }

    // Must stay declared before the configuration, whose initializer uses it to build the path.
    Zeq::Platform::CTestFolder folder;
    CMemoryStorage storage;
    CConfiguration configuration {folder / "id"};
};

TEST_F(ConfigurationTest, StoredValuesAreEncryptedUnderTheInstallId)
{
    // RC4 keyed with MD5(id) over the text and its zero, then Base64.
    configuration.SetSetting("Proxy_GroupSize", "3");
    configuration.SetProxyList({{"10.0.0.1", "svc"}, {"127.0.0.2", "x"}});
    configuration.SetSearchPosition(1700000000u, 4);
    // Comparing the whole map also shows that nothing else was written. The value "3" plus its
    // zero is two bytes, hence four Base64 characters with one '='.
    EXPECT_EQ(storage.values,
        (std::map<std::string, std::string> {{"VtpS_6FqNf3uX0PaUhhkHLnAj7w", "iyg="},
            {"Vtp0", "iiLTNyz4ubTVwmMnMWlM3gZDAIkzaS/rcOlivA=="}, {"Vtp1", "iR/SNzL4p7TLw1NgRw=="}}));

    std::string sValue;
    ASSERT_TRUE(configuration.GetSetting("Proxy_GroupSize", sValue));
    EXPECT_EQ(sValue, "3");
    EXPECT_FALSE(configuration.GetSetting("Proxy_SlowDownTimeSeconds", sValue));
    std::vector<TStringPair> list;
    configuration.GetProxyList(list);
    EXPECT_EQ(list, (std::vector<TStringPair> {{"10.0.0.1", "svc"}, {"127.0.0.2", "x"}}));
    uint32_t uiTime = 0;
    int iPosition = 0;
    ASSERT_TRUE(configuration.GetSearchPosition(uiTime, iPosition));
    EXPECT_EQ(uiTime, 1700000000u);
    EXPECT_EQ(iPosition, 4);
    EXPECT_EQ(configuration.GetUniqueKey(), "a2baf0d00873e8ce2388e236be1d82a3bc40af4df6a0faf9ea23f8efd3d244dd");
}

TEST_F(ConfigurationTest, SettingNamesAreSafeInKeyNames)
{
    // With their terminating zero the names take 30, 23, 2 and 8 bytes, so the first needs no
    // Base64 padding and the others one '=' each, which has to be gone from the value name.
    for (const char* pszName : {"InetProxySetting_ProxyAddress", "InetProxySetting_Flags", "a", "a>b?c~d"}) {
        const std::string sValueName = configuration.SettingValueName(pszName);
        ASSERT_EQ(sValueName.rfind("VtpS_", 0), 0u);
        EXPECT_EQ(sValueName.find_first_of("+/="), std::string::npos) << sValueName;
        // The value contains the name, so two settings sharing one value name would show up.
        configuration.SetSetting(pszName, std::string("v-") + pszName);
        std::string sValue;
        ASSERT_TRUE(configuration.GetSetting(pszName, sValue));
        EXPECT_EQ(sValue, std::string("v-") + pszName);
    }
}

TEST_F(ConfigurationTest, NothingStored)
{
    std::vector<TStringPair> list;
    configuration.GetEmergencyProxyList(list);
    EXPECT_EQ(list, GetBuiltInEmergencyProxies());
    EXPECT_EQ(list.size(), 5u);
    // The list still holds the five built-in entries here, so this also shows that the getter
    // empties its output when nothing is stored.
    configuration.GetProxyList(list);
    EXPECT_TRUE(list.empty());
    uint32_t uiTime = 0;
    int iPosition = 0;
    EXPECT_FALSE(configuration.GetSearchPosition(uiTime, iPosition));
    std::vector<TAddressPort> servers;
    EXPECT_FALSE(configuration.GetWellKnownServer("ConnectionServer", servers));
}

TEST_F(ConfigurationTest, UnreadableValuesReadAsAbsent)
{
    // Three ways to fail: an empty value, text that is not Base64, and the encrypted "3" from the
    // first test, which decrypts but is neither a pair list nor a position.
    for (const char* pszStored : {"", "***", "iyg="}) {
        storage.values["Vtp0"] = pszStored;
        storage.values["Vtp1"] = pszStored;
        std::vector<TStringPair> list;
        configuration.GetProxyList(list);
        EXPECT_TRUE(list.empty()) << pszStored;
        uint32_t uiTime = 0;
        int iPosition = 0;
        EXPECT_FALSE(configuration.GetSearchPosition(uiTime, iPosition)) << pszStored;
    }
}

TEST_F(ConfigurationTest, EmergencyListAndAddingToIt)
{
    configuration.SetEmergencyProxyCache({{"127.0.0.2", "a"}});
    configuration.AddEmergencyProxy("127.0.0.2", "b");
    // The address was already in the cache, so only its service name changed and nothing was
    // written.
    EXPECT_TRUE(storage.values.empty());
    std::vector<TStringPair> list;
    configuration.GetEmergencyProxyList(list);
    EXPECT_EQ(list, (std::vector<TStringPair> {{"127.0.0.2", "b"}}));

    // A new address stores the whole cache, so the "b" that was only in memory until now is saved
    // with it.
    configuration.AddEmergencyProxy("127.0.0.3", "c");
    configuration.GetEmergencyProxyList(list);
    EXPECT_EQ(list, (std::vector<TStringPair> {{"127.0.0.2", "b"}, {"127.0.0.3", "c"}}));
    // The returned list is a copy.
    list.clear();
    configuration.GetEmergencyProxyList(list);
    EXPECT_EQ(list.size(), 2u);

    // Only the cache changes for a known address; the stored list comes back.
    configuration.AddEmergencyProxy("127.0.0.3", "changed");
    configuration.GetEmergencyProxyList(list);
    EXPECT_EQ(list, (std::vector<TStringPair> {{"127.0.0.2", "b"}, {"127.0.0.3", "c"}}));

    // An empty stored list is still an answer: neither the two cached entries nor the built-in
    // ones come back.
    configuration.SetEmergencyProxyList({});
    configuration.GetEmergencyProxyList(list);
    EXPECT_TRUE(list.empty());
}

TEST_F(ConfigurationTest, WellKnownServersUnderTheirNameInClear)
{
    configuration.SetWellKnownServer("VtpTcpProxy", {{"127.0.0.2", 443}, {"127.0.0.3", 8443}});
    ASSERT_EQ(storage.values.count("VtpWKS_VtpTcpProxy"), 1u);
    std::vector<TAddressPort> servers;
    ASSERT_TRUE(configuration.GetWellKnownServer("VtpTcpProxy", servers));
    EXPECT_EQ(servers, (std::vector<TAddressPort> {{"127.0.0.2", 443}, {"127.0.0.3", 8443}}));
    // An empty list can be stored, but reading it returns false just as if the server had never
    // been set.
    configuration.SetWellKnownServer("VtpTcpProxy", {});
    EXPECT_FALSE(configuration.GetWellKnownServer("VtpTcpProxy", servers));
}

TEST_F(ConfigurationTest, TheEnforcedProxyIsTakenOnce)
{
    std::string sAddress;
    std::string sService;
    EXPECT_FALSE(configuration.TakeEnforcedProxy(sAddress, sService));
    configuration.SetEnforcedProxy("127.0.0.2", "proxy.test");
    EXPECT_TRUE(storage.values.empty());
    ASSERT_TRUE(configuration.TakeEnforcedProxy(sAddress, sService));
    EXPECT_EQ(sAddress, "127.0.0.2");
    EXPECT_EQ(sService, "proxy.test");
    EXPECT_FALSE(configuration.TakeEnforcedProxy(sAddress, sService));
    // Set again because the take above used it up; this time it is withdrawn before anyone takes
    // it.
    configuration.SetEnforcedProxy("127.0.0.2", "proxy.test");
    configuration.ClearEnforcedProxy();
    EXPECT_FALSE(configuration.TakeEnforcedProxy(sAddress, sService));
}

TEST(Configuration, WithoutAnInstallIdNothingIsWritten)
{
    Zeq::Platform::CTestFolder folder;
    std::string sError;
    ASSERT_TRUE(Zeq::Platform::SaveFileAtomically(folder / "id", "not an id\n", sError));
    CMemoryStorage storage;
    // A leftover position, there to prove that SetSearchPosition overwrites it even though it
    // cannot encrypt the new one.
    storage.values["Vtp1"] = "old";
    CConfiguration configuration(folder / "id");
    configuration.SetStorage(&storage);
    // Has to be in place before the first GetPassphrase, because the failure is logged only once
    // per object.
    const Zeq::Ng::CLogCapture log(folder / "log.txt");
    EXPECT_EQ(configuration.GetPassphrase(), "");
    EXPECT_EQ(configuration.GetUniqueKey(), "");
    // Said once, with the file's name.
    const std::string sLogged = log.GetText();
    EXPECT_NE(sLogged.find("VTP install id: The file " + folder / "id" + " does not hold an install id"),
        std::string::npos) << sLogged;
    // First and last match at the same place means a single line, although both calls above tried
    // the file.
    EXPECT_EQ(sLogged.find("VTP install id:"), sLogged.rfind("VTP install id:")) << sLogged;
    configuration.SetSetting("a", "b");
    configuration.SetProxyList({{"a", "b"}});
    configuration.SetSearchPosition(1, 2);
    // The position is cleared so an old one is not used again.
    EXPECT_EQ(storage.values, (std::map<std::string, std::string> {{"Vtp1", ""}}));
    std::string sContent;
    // A file with wrong content is left as it was and not replaced by a fresh id.
    ASSERT_TRUE(Zeq::Platform::ReadWholeFile(folder / "id", sContent, sError));
    EXPECT_EQ(sContent, "not an id\n");
}

TEST(InstallId, MadeOnceKeptPrivateAndSharedByConcurrentMakers)
{
    Zeq::Platform::CTestFolder folder;
    const std::string sPath = folder / "install-id";
    std::string ids[4];
    std::vector<std::thread> makers;
    for (std::string& sId : ids) {
        // The capture refers to the array element itself, not to the loop variable, so each thread
        // fills its own slot after the loop has moved on.
        makers.emplace_back([&] {
            std::string sError;
            EXPECT_TRUE(LoadOrCreateInstallId(sPath, sId, sError)) << sError;
        });
    }
    // The ids may be read only after all threads have finished.
    for (std::thread& maker : makers) {
        maker.join();
    }
    EXPECT_EQ(ids[0].size(), 32u);
    for (const std::string& sId : ids) {
        EXPECT_EQ(sId, ids[0]);
    }
    struct stat info {};
    ASSERT_EQ(stat(sPath.c_str(), &info), 0);
    // The mask drops the file type bits; what remains must be read and write for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::string sAgain;
    std::string sError;
    // The file exists now, so this call has to load the id instead of making another.
    ASSERT_TRUE(LoadOrCreateInstallId(sPath, sAgain, sError));
    EXPECT_EQ(sAgain, ids[0]);
    EXPECT_NE(UniqueKeyOf(sAgain), sAgain);
    EXPECT_EQ(UniqueKeyOf(sAgain).size(), 64u);
}

TEST(Configuration, TheProcessWideInstanceKeepsItsIdInTheConfigurationFolder)
{
    std::string sError;
    const std::string sPath = GetInstallIdPath(sError);
    ASSERT_FALSE(sPath.empty()) << sError;
    // Works on the real configuration folder, not a temporary one, and makes the id there if there
    // is none yet.
    EXPECT_FALSE(GetConfiguration().GetPassphrase().empty());
    std::string sId;
    ASSERT_TRUE(LoadOrCreateInstallId(sPath, sId, sError));
    EXPECT_EQ(GetConfiguration().GetPassphrase(), sId);
    const uint64_t uiFirst = GetConfiguration().GetMilliseconds();
    // Equal readings are allowed, since both calls can fall within the same millisecond.
    EXPECT_LE(uiFirst, GetConfiguration().GetMilliseconds());
}

} // namespace
} // namespace Zav::Os
