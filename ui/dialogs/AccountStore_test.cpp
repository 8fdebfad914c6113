/*
 * Exercises the account store against the real application profile and a real key-file vault. A
 * restart is played by building a second store over the same vault, which must find its data in
 * the profile alone. Some tests plant or read the stored blob directly, and others work on the
 * vault itself by damaging or removing its key file between Seal and Open. The fixture clears the
 * profile sections and the key file around each test, so no test depends on another.
 */
#include "ui/dialogs/AccountStore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/stores/controls/AppProfileStore.h"
#include "client/stores/controls/HistoryComboModel.h"
#include "framework/core/LogCapture.h"
#include "platform/Files.h"
#include "util/RegistryKey.h"

namespace Zeq::Ng {
namespace {

// Refuses both directions, to reach the path where StorePassword has a password but gets no blob
// for it.
class CFailingVault : public IPasswordVault
{
public:
    bool Seal(const std::string&, std::vector<uint8_t>& blob) const override
    {
        blob.clear();
        return false;
    }
    bool Open(const std::vector<uint8_t>&, std::string&) const override { return false; }
};

class AccountStoreTest : public ::testing::Test
{
protected:
    // Also serves as TearDown, so nothing is left for the next test. The key file may not exist
    // yet, so the result of unlink is ignored; the vault makes a new key on the next Seal.
    void SetUp() override
    {
        CRegistryKey app;
        ASSERT_TRUE(app.OpenAppKey());
        app.DeleteSubKey(AccountStore::GetSectionName());
        app.DeleteSubKey(AccountStore::kUserNameHistorySection);
        unlink(m_vault.GetKeyPath().c_str());
    }
    void TearDown() override { SetUp(); }

    // False when the section or the value is missing, which is how the tests show that no password
    // was written. The size is asked first to fit the buffer.
    static bool ReadStoredBlob(std::vector<uint8_t>& blob)
    {
        CRegistryKey key;
        uint32_t uiSize = 0;
        if (!key.OpenAppSubKey(AccountStore::GetSectionName()) || !key.GetValueSize("Password", uiSize))
            return false;
        blob.resize(uiSize);
        return key.GetBinaryInto("Password", blob.data(), uiSize);
    }
    // Plants a blob past the store, so that a store built afterwards has to load it. An ASSERT
    // ends only this helper, not the calling test.
    static void WriteStoredBlob(const std::vector<uint8_t>& blob)
    {
        CRegistryKey key;
        ASSERT_TRUE(key.OpenAppSubKey(AccountStore::GetSectionName(), true));
        ASSERT_TRUE(key.SetBinary("Password", blob.data(), static_cast<uint32_t>(blob.size())));
    }

    const CKeyFileVault m_vault;
};

TEST_F(AccountStoreTest, FirstStartHasAnEmptyAccount)
{
    const AccountStore store(m_vault);
    EXPECT_EQ(store.GetUserName(), "");
    EXPECT_EQ(store.GetPassword(), "");
    // The member starts as true; false shows that loading from a missing section has reset it.
    EXPECT_FALSE(store.IsAutoLogon());
}

TEST_F(AccountStoreTest, AccountSurvivesARestartWithThePasswordSealed)
{
    {
        // The block destroys this store before the next one is built, so the values checked below
        // come from the profile and not from memory.
        AccountStore store(m_vault);
        ASSERT_TRUE(store.SetPassword("alice", "s3cret-pw", true));
    }
    const AccountStore store(m_vault);
    EXPECT_EQ(store.GetUserName(), "alice");
    EXPECT_EQ(store.GetPassword(), "s3cret-pw");
    EXPECT_TRUE(store.IsAutoLogon());

    CRegistryKey key;
    ASSERT_TRUE(key.OpenAppSubKey("Accounts"));
    std::string sMarker;
    EXPECT_TRUE(key.GetDefaultString(sMarker));
    EXPECT_EQ(sMarker, "1");
    EXPECT_EQ(key.GetStringDefault("Username", ""), "alice");
    // The fallback 7 differs from both flag values, so a missing entry could not pass for a stored
    // one.
    EXPECT_EQ(key.GetDwordDefault("AutoLogon", 7), 1U);
    std::vector<uint8_t> blob;
    ASSERT_TRUE(ReadStoredBlob(blob));
    const std::string sBlob(blob.begin(), blob.end());
    EXPECT_EQ(sBlob.find("s3cret"), std::string::npos);
    // 9 is the length of "s3cret-pw": sealing adds the nonce and the tag and no padding.
    EXPECT_EQ(blob.size(), CKeyFileVault::kNonceBytes + 9 + CKeyFileVault::kTagBytes);
}

TEST_F(AccountStoreTest, PasswordNotRememberedStaysOutOfTheProfileButServesThisRun)
{
    {
        AccountStore store(m_vault);
        ASSERT_TRUE(store.StorePassword("alice", "s3cret-pw", false, true));
        // The password comes from the sealed blob in memory, as the profile holds none.
        EXPECT_EQ(store.GetPassword(), "s3cret-pw");
        std::vector<uint8_t> blob;
        EXPECT_FALSE(ReadStoredBlob(blob));
        // Storing again without remember also removes a password stored earlier.
        ASSERT_TRUE(store.SetPassword("alice", "first", false));
        // Confirms that "first" really is in the profile; otherwise the check after the next store
        // would prove nothing about deletion.
        ASSERT_TRUE(ReadStoredBlob(blob));
        ASSERT_TRUE(store.StorePassword("alice", "second", false, false));
        EXPECT_FALSE(ReadStoredBlob(blob));
        EXPECT_EQ(store.GetPassword(), "second");
    }
    // After a restart the name is still there, but the password went with the store that held it.
    const AccountStore store(m_vault);
    EXPECT_EQ(store.GetUserName(), "alice");
    EXPECT_EQ(store.GetPassword(), "");
    EXPECT_FALSE(store.IsAutoLogon());
}

TEST_F(AccountStoreTest, LongUserNamesAreCutToThirtyNineCharacters)
{
    AccountStore store(m_vault);
    const std::string sLong(45, 'n');
    ASSERT_TRUE(store.SetPassword(sLong, "pw12", false));
    EXPECT_EQ(store.GetUserName(), sLong.substr(0, 39));
    EXPECT_EQ(AccountStore::ReadLastUserName(), sLong.substr(0, 39));
    // Characters, not bytes: a name of two-byte letters keeps 39 of them whole.
    std::string sWide;
    // One letter of two bytes in UTF-8. The cut keeps 39 letters, which is 39 * 2 = 78 bytes; a
    // cut at 39 bytes would split the twentieth letter.
    for (int i = 0; i < 45; ++i)
        sWide += "\xC3\xA9";
    store.SelectUser(sWide);
    EXPECT_EQ(store.GetUserName(), sWide.substr(0, 78));
}

TEST_F(AccountStoreTest, SelectingAnotherNameKeepsTheOneStoredPassword)
{
    AccountStore store(m_vault);
    ASSERT_TRUE(store.SetPassword("alice", "s3cret-pw", true));
    // The name is no key to the password: the section holds one blob, and loading does not compare
    // names. The last check shows that the profile still names alice, since selecting writes
    // nothing.
    store.SelectUser("bob");
    EXPECT_EQ(store.GetUserName(), "bob");
    EXPECT_EQ(store.GetPassword(), "s3cret-pw");
    EXPECT_TRUE(store.IsAutoLogon());
    EXPECT_EQ(AccountStore::ReadLastUserName(), "alice");
}

TEST_F(AccountStoreTest, StoredPasswordsThatDoNotUnsealReadAsAbsent)
{
    std::vector<uint8_t> sealed;
    ASSERT_TRUE(m_vault.Seal("s3cret-pw", sealed));
    std::vector<uint8_t> changed = sealed;
    // Flips a bit in the first byte after the nonce, leaving the length as it was, so that only
    // the vault's check of the contents can reject it.
    changed[CKeyFileVault::kNonceBytes] ^= 1;
    std::vector<uint8_t> noTag(sealed.begin(), sealed.end() - 1);
    const struct
    {
        const char* pszCase;
        std::vector<uint8_t> blob;
    } cases[] = {
        {"shorter than nonce and tag", std::vector<uint8_t>(10, 0x41)},
        {"45 bytes of the older form", std::vector<uint8_t>(45, 0x5A)},
        {"one bit changed", changed},
        {"tag cut short", noTag},
        {"larger than any sealed password", std::vector<uint8_t>(CKeyFileVault::kMaxBlobBytes + 1, 0)},
    };
    // The last case is one byte over the limit and is dropped by the store's size check before the
    // vault sees it. The others get as far as Open, which must fail.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        WriteStoredBlob(c.blob);
        const AccountStore store(m_vault);
        EXPECT_EQ(store.GetPassword(), "");
    }
    // Sealed under a key that has been replaced since.
    WriteStoredBlob(sealed);
    // The control: the blob opens while its key is in place, so the empty result further down is
    // due to the changed key.
    ASSERT_EQ(AccountStore(m_vault).GetPassword(), "s3cret-pw");
    unlink(m_vault.GetKeyPath().c_str());
    std::vector<uint8_t> other;
    // With the key file gone, this Seal creates a new key. Its own output does not matter.
    ASSERT_TRUE(m_vault.Seal("x", other));
    EXPECT_EQ(AccountStore(m_vault).GetPassword(), "");
}

TEST_F(AccountStoreTest, APasswordThatCannotBeSealedIsNotStoredButNameAndFlagsAre)
{
    // Seals nothing, while the restarted store below uses the working vault. An empty password
    // there would come from the profile, not from this vault.
    const CFailingVault failing;
    AccountStore store(failing);
    EXPECT_FALSE(store.SetPassword("alice", "s3cret-pw", true));
    EXPECT_EQ(store.GetPassword(), "");
    std::vector<uint8_t> blob;
    EXPECT_FALSE(ReadStoredBlob(blob));
    const AccountStore restarted(m_vault);
    EXPECT_EQ(restarted.GetUserName(), "alice");
    EXPECT_TRUE(restarted.IsAutoLogon());
}

TEST_F(AccountStoreTest, KeyFileIsPrivateAndABrokenOneIsReplaced)
{
    std::vector<uint8_t> blob;
    // The fixture removed the key file, so this Seal creates the one examined below.
    ASSERT_TRUE(m_vault.Seal("s3cret-pw", blob));
    struct stat info
    {
    };
    // lstat looks at the path itself and would not follow a symbolic link. The mask 0777 leaves
    // the permission bits: read and write for the owner, nothing for others.
    ASSERT_EQ(lstat(m_vault.GetKeyPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600U);
    EXPECT_EQ(info.st_size, static_cast<off_t>(CKeyFileVault::kKeyBytes));

    // A key file cut short: the password cannot be read, said once in the
    // log; the next seal keeps the file aside before it makes a new key.
    const std::string sKeyPath = m_vault.GetKeyPath();
    ::unlink((sKeyPath + ".damaged").c_str());
    const std::string sLogPath = sKeyPath.substr(0, sKeyPath.rfind('/')) + "/vault-log.txt";
    ::unlink(sLogPath.c_str());
    // Must be in place before the first Open, whose log line is checked at the end.
    const CLogCapture log(sLogPath);
    std::string sError;
    ASSERT_TRUE(Platform::SaveFileAtomically(sKeyPath, "short", sError)) << sError;
    // A marker to show that a failed Open leaves its output alone.
    std::string sPassword = "untouched";
    EXPECT_FALSE(m_vault.Open(blob, sPassword));
    // The second failure must not log again.
    EXPECT_FALSE(m_vault.Open(blob, sPassword));
    EXPECT_EQ(sPassword, "untouched");
    ASSERT_TRUE(m_vault.Seal("again", blob));
    ASSERT_TRUE(m_vault.Open(blob, sPassword));
    EXPECT_EQ(sPassword, "again");
    ASSERT_EQ(lstat(sKeyPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, static_cast<off_t>(CKeyFileVault::kKeyBytes));
    std::string sKept;
    ASSERT_TRUE(Platform::ReadWholeFile(sKeyPath + ".damaged", sKept, sError)) << sError;
    EXPECT_EQ(sKept, "short");
    const std::string sLog = log.GetText();
    const std::string sUnread = sKeyPath + " holds no key; the stored password cannot be read";
    EXPECT_NE(sLog.find(sUnread), std::string::npos) << sLog;
    // The first and the last match at one position mean that the line occurs exactly once.
    EXPECT_EQ(sLog.find(sUnread), sLog.rfind(sUnread)) << "once: " << sLog;
    EXPECT_NE(sLog.find(sKeyPath + " held no key; it was kept as " + sKeyPath + ".damaged"), std::string::npos)
        << sLog;
    ::unlink((sKeyPath + ".damaged").c_str());
}

// A key file whose bits were flipped still holds a key, but not the one that
// sealed the password: it cannot be read, said once in the log, and the key
// file stays as it is.
TEST_F(AccountStoreTest, AKeyThatDoesNotOpenThePasswordIsToldOnceAndKept)
{
    std::vector<uint8_t> blob;
    ASSERT_TRUE(m_vault.Seal("s3cret-pw", blob));
    const std::string sKeyPath = m_vault.GetKeyPath();
    std::string sKey;
    std::string sError;
    ASSERT_TRUE(Platform::ReadWholeFile(sKeyPath, sKey, sError)) << sError;
    // One bit changes and the length stays, so the file still passes as a key and is not treated
    // as damaged.
    sKey[0] = static_cast<char>(sKey[0] ^ 0x40);
    ASSERT_TRUE(Platform::SaveFileAtomically(sKeyPath, sKey, sError)) << sError;
    const std::string sLogPath = sKeyPath.substr(0, sKeyPath.rfind('/')) + "/flipped-log.txt";
    ::unlink(sLogPath.c_str());
    const CLogCapture log(sLogPath);
    std::string sPassword = "untouched";
    EXPECT_FALSE(m_vault.Open(blob, sPassword));
    EXPECT_FALSE(m_vault.Open(blob, sPassword));
    EXPECT_EQ(sPassword, "untouched");
    std::string sAfter;
    ASSERT_TRUE(Platform::ReadWholeFile(sKeyPath, sAfter, sError)) << sError;
    // Compared with the flipped key, not the first one: a failed Open must neither replace nor
    // repair the file.
    EXPECT_EQ(sAfter, sKey);
    const std::string sLog = log.GetText();
    const std::string sLine = "the stored password does not open with the key in " + sKeyPath;
    EXPECT_NE(sLog.find(sLine), std::string::npos) << sLog;
    EXPECT_EQ(sLog.find(sLine), sLog.rfind(sLine)) << "once: " << sLog;
}

// Each seal has to use a fresh nonce. With a fixed one, equal passwords would give equal blobs.
TEST_F(AccountStoreTest, TwoSealsOfOnePasswordDiffer)
{
    std::vector<uint8_t> first;
    std::vector<uint8_t> second;
    ASSERT_TRUE(m_vault.Seal("s3cret-pw", first));
    ASSERT_TRUE(m_vault.Seal("s3cret-pw", second));
    EXPECT_NE(first, second);
}

TEST_F(AccountStoreTest, TheKernelReadsWholeAccountsWhileTheWindowsStoreThem)
{
    AccountStore store(m_vault);
    // Stored before the reader starts, so an empty password is never a valid reading later on.
    ASSERT_TRUE(store.StorePassword("alice", "first-pw", false, false));
    std::atomic<bool> bDone {false};
    std::vector<std::string> seen;
    // StorePassword empties the blob before it seals the new one. Without the shared lock the
    // reader could catch that moment and get an empty string. Only this thread touches seen until
    // join, after which the test may read it without a lock.
    std::thread reader([&] {
        while (!bDone.load())
            seen.push_back(store.GetPassword());
    });
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(store.StorePassword("alice", i % 2 == 0 ? "second-pw" : "first-pw", false, false));
    bDone = true;
    reader.join();
    for (const std::string& sPassword : seen)
        ASSERT_TRUE(sPassword == "first-pw" || sPassword == "second-pw") << sPassword;
}

TEST_F(AccountStoreTest, UserNameHistoryKeepsTheLastTen)
{
    CAppProfileStore profile;
    CHistoryComboModel history(profile);
    history.LoadHistory(AccountStore::kUserNameHistorySection, AccountStore::kUserNameHistoryPrefix);
    // Eleven names for ten places: user0 is pushed out, the newest, user10, stands at Name00, and
    // user1 is last at Name09.
    for (int i = 0; i < 11; ++i)
        history.AddToHistory("user" + std::to_string(i));

    CRegistryKey key;
    ASSERT_TRUE(key.OpenAppSubKey("Usernames"));
    EXPECT_EQ(key.GetDwordDefault("Count", 0), 10U);
    EXPECT_EQ(key.GetStringDefault("Name00", ""), "user10");
    EXPECT_EQ(key.GetStringDefault("Name09", ""), "user1");
    // The fallback "none" tells a missing value from an empty one.
    EXPECT_EQ(key.GetStringDefault("Name10", "none"), "none");
}

} // namespace
} // namespace Zeq::Ng
