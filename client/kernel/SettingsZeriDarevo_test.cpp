/*
 * Tests how the settings object reads, changes and writes its values in the registry sections of
 * one account. A test usually prepares sections through the fixture's helpers, calls Load with the
 * account name, then checks the getters or opens the sections again to see what was stored.
 * Ordinary changes go out through Save, while the proxy values have their own path through
 * SaveProxy. Transport values take a third path, the Zav key, which works without an account being
 * loaded.
 */
#include "client/kernel/SettingsZeriDarevo.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "util/PassphraseCrypt.h"
#include "util/RegistryKey.h"
#include "util/RegistryTesting.h"

namespace Zeq::Ng {
namespace {

constexpr const char* kUser = "alice";

// GoogleTest builds a new fixture object for each test, so m_settings starts with its defaults and
// without an account every time.
class SettingsZeriDarevoTest : public CRegistryFixture
{
protected:
    // Opens a section of the account, creating it.
    bool Section(const std::string& sSection, CRegistryKey& key)
    {
        CRegistryKey account;
        return account.OpenAppSubKey(kUser, true) && key.OpenSubKey(account, sSection, true);
    }
    bool SectionExists(const std::string& sSection)
    {
        // Leaves out the create argument that Section passes. Creating here would bring about the
        // very section whose absence the tests check.
        CRegistryKey account, key;
        return account.OpenAppSubKey(kUser) && key.OpenSubKey(account, sSection);
    }

    CSettingsZeriDarevo m_settings;
};

TEST_F(SettingsZeriDarevoTest, DefaultsAndLoadWithMissingValuesOrSections)
{
    const CSettingsZeriDarevo& s = m_settings;
    EXPECT_EQ(s.GetVoiceMailDelay(), 25);
    EXPECT_EQ(s.GetChatHistoryStyleSheet(), 1);
    EXPECT_TRUE(s.GetShowMostUsedContactList());
    EXPECT_EQ(s.GetMaxMostUsedContactListItems(), 10);
    EXPECT_EQ(s.GetCashedBestWanNumber(), -1);
    EXPECT_FALSE(s.IsDirty());

    // A VoiceMail section without "Delay" gives 25; no Misc section keeps -1.
    CRegistryKey voiceMail;
    ASSERT_TRUE(Section("VoiceMail", voiceMail));
    // "Enabled" makes the section hold a value, so the test can tell a section that was read with
    // "Delay" missing from one that was not read.
    ASSERT_TRUE(voiceMail.SetDword("Enabled", 1));
    // 40 and 3 differ from the defaults, so getting 25 and -1 back means something. Load leaves
    // the members of an absent section alone, so the -1 has to come from Reset.
    m_settings.SetVoiceMailDelay(40);
    m_settings.SetCashedBestWanNumber(3);
    m_settings.Reset();
    m_settings.Load(kUser);
    EXPECT_TRUE(s.GetVoiceMailEnabled());
    EXPECT_EQ(s.GetVoiceMailDelay(), 25);
    EXPECT_EQ(s.GetCashedBestWanNumber(), -1);
    EXPECT_EQ(s.GetAccountKeyPath(), kUser);

    // Without the VoiceMail section the members keep their values.
    m_settings.Reset();
    // This time the value is set after Reset, so 40 is in place when Load finds no VoiceMail
    // section. Before Reset it would be lost and the test would see 25.
    m_settings.SetVoiceMailDelay(40);
    CRegistryKey account;
    ASSERT_TRUE(account.OpenAppSubKey(kUser));
    ASSERT_TRUE(account.DeleteSubKey("VoiceMail"));
    m_settings.Load(kUser);
    EXPECT_EQ(s.GetVoiceMailDelay(), 40);
    // The setter left a change that was not saved; Load clears the dirty mark even though the 40
    // itself stays.
    EXPECT_FALSE(s.IsDirty());
}

TEST_F(SettingsZeriDarevoTest, LoadMovesTheOldCallerIdAndDeletesCallSettings)
{
    CRegistryKey callerId, callSettings;
    ASSERT_TRUE(Section("CallerId", callerId));
    ASSERT_TRUE(callerId.SetString("LastSelectedCallerId", "+4420"));
    ASSERT_TRUE(Section("CallSettings", callSettings));
    ASSERT_TRUE(callSettings.SetDword("Anything", 1));

    // The move happens in Load itself: the test calls no Save, yet the registry already has the
    // new name and has lost the old one.
    m_settings.Load(kUser);
    EXPECT_EQ(m_settings.GetCallerIdForSMS(), "+4420");
    std::string sText;
    CRegistryKey reread;
    ASSERT_TRUE(Section("CallerId", reread));
    EXPECT_TRUE(reread.GetString("CallerIdForSMS", sText));
    EXPECT_EQ(sText, "+4420");
    EXPECT_FALSE(reread.GetString("LastSelectedCallerId", sText));
    EXPECT_FALSE(SectionExists("CallSettings"));
}

TEST_F(SettingsZeriDarevoTest, SaveWritesOnlyChangesAndNeverTheProxyValues)
{
    // Loading an account without sections and saving it unchanged must not create any.
    // SectionExists does the check because Section would create what it looks for.
    m_settings.Load(kUser);
    m_settings.Save();
    EXPECT_FALSE(SectionExists("VoiceMail"));

    // Setting the current value changes nothing.
    EXPECT_FALSE(m_settings.SetVoiceMailDelay(25));
    EXPECT_FALSE(m_settings.IsDirty());
    m_settings.Save();
    EXPECT_FALSE(SectionExists("VoiceMail"));

    // True from a setter means that the value differed from the current one, and that is what
    // makes the object dirty.
    EXPECT_TRUE(m_settings.SetNextTimeConnectViaVtp(true));
    EXPECT_TRUE(m_settings.SetProxyUsername("proxyuser"));
    EXPECT_TRUE(m_settings.SetProxyPassword("proxypass"));
    EXPECT_TRUE(m_settings.SetCallerIdForCalls("+3120"));
    m_settings.Save();
    EXPECT_FALSE(m_settings.IsDirty());

    CRegistryKey connection, callerId;
    ASSERT_TRUE(Section("Connection", connection));
    uint32_t uiValue = 0;
    EXPECT_TRUE(connection.GetDword("NextTimeConnectViaVtp", uiValue));
    EXPECT_EQ(uiValue, 1u);
    // A count of one is what shows that Save left out the user name and password:
    // NextTimeConnectViaVtp is the single value in the section.
    EXPECT_EQ(connection.GetValueCount(), 1u);
    ASSERT_TRUE(Section("CallerId", callerId));
    EXPECT_EQ(callerId.GetStringDefault("CallerIdForCalls", ""), "+3120");
}

TEST_F(SettingsZeriDarevoTest, TheStoredProxyPasswordDecryptsUnderThePassPhrase)
{
    std::vector<uint8_t> encrypted;
    // The block is made directly and not through SaveProxy, so this test checks the decryption in
    // Load on its own.
    ASSERT_TRUE(EncryptStringWithPassphrase("Qp7#Lw2!mZ9@xT4$vN8%", "hunter2", encrypted));
    CRegistryKey connection;
    ASSERT_TRUE(Section("Connection", connection));
    ASSERT_TRUE(connection.SetBinary("ProxyPassword", encrypted.data(), static_cast<uint32_t>(encrypted.size())));
    ASSERT_TRUE(connection.SetDword("ProxyAuthentication", 1));
    ASSERT_TRUE(connection.SetString("ProxyUsername", "bob"));

    m_settings.Load(kUser);
    EXPECT_TRUE(m_settings.GetProxyAuthentication());
    EXPECT_EQ(m_settings.GetProxyUsername(), "bob");
    EXPECT_EQ(m_settings.GetProxyPassword(), "hunter2");
}

// The proxy values the user set are kept, the password never in the clear;
// without an account nothing is written.
TEST_F(SettingsZeriDarevoTest, SaveProxyKeepsTheProxyValuesWithTheirPasswordEncrypted)
{
    EXPECT_FALSE(m_settings.SaveProxy());
    m_settings.Load(kUser);
    m_settings.SetProxyAuthentication(true);
    m_settings.SetProxyUsername("bob");
    m_settings.SetProxyPassword("hunter2");
    ASSERT_TRUE(m_settings.SaveProxy());
    CRegistryKey connection;
    ASSERT_TRUE(Section("Connection", connection));
    std::unique_ptr<uint8_t[]> pBlock;
    uint32_t uiSize = 0;
    ASSERT_TRUE(connection.GetBinary("ProxyPassword", pBlock, uiSize));
    // The string is built with its size, so a zero byte inside the encrypted block does not end
    // the search early.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pBlock.get()), uiSize).find("hunter2"), std::string::npos);
    // A second object has to get its values from the registry; asking m_settings would only return
    // what was set in memory.
    CSettingsZeriDarevo loaded;
    loaded.Load(kUser);
    EXPECT_TRUE(loaded.GetProxyAuthentication());
    EXPECT_EQ(loaded.GetProxyUsername(), "bob");
    EXPECT_EQ(loaded.GetProxyPassword(), "hunter2");
}

TEST_F(SettingsZeriDarevoTest, UserNamesThatAreNoPlainKeyNameLoadNothing)
{
    for (const char* pszName : {"", "..", "a\\b", "a/b"}) {
        SCOPED_TRACE(pszName);
        m_settings.Load(pszName);
        EXPECT_EQ(m_settings.GetAccountKeyPath(), "");
    }
    // False means that 25 is already the current value, so the refused names left the default
    // delay in place.
    EXPECT_FALSE(m_settings.SetVoiceMailDelay(25));
}

TEST_F(SettingsZeriDarevoTest, TransportValuesLiveInTheZavKey)
{
    // The start text shows that a failed read leaves the output argument as it was.
    std::string sValue = "untouched";
    EXPECT_FALSE(m_settings.ReadVtpValue("Vtp0", sValue));
    EXPECT_EQ(sValue, "untouched");
    CRegistryKey zav;
    // Opened without the create argument, to show that the failed read did not create the key.
    EXPECT_FALSE(zav.OpenAppSubKey("Zav"));

    // Goes through the interface that the transport code sees. Neither Load nor Save is called, so
    // a written value can be read back at once and without an account.
    Zav::IVtpStorage& storage = m_settings;
    storage.WriteValue("VtpS_proxy1", "10.0.0.1:443");
    EXPECT_TRUE(storage.ReadValue("VtpS_proxy1", sValue));
    EXPECT_EQ(sValue, "10.0.0.1:443");
    EXPECT_FALSE(storage.ReadValue("Vtp1", sValue));
}

} // namespace
} // namespace Zeq::Ng
