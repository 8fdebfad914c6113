/*
 * Exercises the key class, the tree functions and the user erasure against the registry supplied
 * by the fixture. Values are often planted with SetRaw, which takes any type and bytes, so that
 * reads meet data the class's own setters would not write. The tree tests plant one table of
 * values under "Src", run a copy or move into "Dst" and compare with the same table. The erasure
 * tests also make real folders in the program's data folder and check both what vanished and what
 * had to stay.
 */
#include "util/RegistryKey.h"

#include "platform/Folders.h"
#include "util/LabelSettings.h"
#include "util/RegistryTesting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sys/stat.h>

namespace Zeq::Ng {
namespace {

using namespace Platform;
using namespace Platform::Registry;

using RegistryKeyTest = CRegistryFixture;

// Covers opening with and without creation, then what a key object answers once it has lost its
// key.
TEST_F(RegistryKeyTest, OpenCreatesEveryMissingLevelOnlyWhenAsked)
{
    CRegistryKey key;
    EXPECT_FALSE(key.Open(m_root, "One\\Two\\Three"));
    EXPECT_FALSE(key.IsOpen());
    EXPECT_TRUE(key.Open(m_root, "\\\\One\\Two\\Three", true));
    EXPECT_TRUE(m_registry.KeyExists("One\\Two\\Three"));
    ASSERT_TRUE(key.SetDword("V", 3));

    // A second object must see what the first wrote, and here the path has no leading backslashes,
    // so both spellings name the same key.
    CRegistryKey again;
    ASSERT_TRUE(again.Open(m_root, "One\\Two\\Three"));
    EXPECT_EQ(again.GetDwordDefault("V", 0), 3u);
    CRegistryKey child;
    ASSERT_TRUE(child.OpenSubKey(again, "\\Four", true));
    EXPECT_TRUE(again.CreateSubKey("Five\\Six"));
    // "Four" and "Five" are the direct sub-keys; "Six" lies one level further down and does not
    // count.
    EXPECT_EQ(again.GetSubKeyCount(), 2u);

    // The key is open before this call, so the checks after it show that a refused remote open
    // drops it. "V" still holds 3 in the registry, yet the read by default gives 8.
    EXPECT_FALSE(key.OpenRemote("host", m_root, "One", true));
    EXPECT_FALSE(key.IsOpen());
    EXPECT_FALSE(key.SetDword("V", 1));
    EXPECT_EQ(key.GetValueCount(), 0u);
    EXPECT_EQ(key.GetDwordDefault("V", 8), 8u);
    EXPECT_FALSE(key.DeleteAllValues());
}

// Each read gives its outcome as text: "false" or "true:" and the output.
TEST_F(RegistryKeyTest, ReadsServeTheirTypeGroupOnly)
{
    using TRead = std::function<std::string(const CRegistryKey&)>;
    // The output starts as "kept", so "false:kept" proves that a failed read left it alone. The
    // numeric readers use 77 in the same way.
    const TRead getString = [](const CRegistryKey& key) {
        std::string sText = "kept";
        return key.GetString("V", sText) ? "true:" + sText : "false:" + sText;
    };
    const TRead getStringAt = [](const CRegistryKey& key) {
        std::string sText = "kept";
        return key.GetStringAt(0, sText) ? "true:" + sText : "false:" + sText;
    };
    const TRead getDword = [](const CRegistryKey& key) {
        uint32_t uiValue = 77;
        const bool bRead = key.GetDword("V", uiValue);
        return (bRead ? "true:" : "false:") + std::to_string(uiValue);
    };
    const TRead getDwordAt = [](const CRegistryKey& key) {
        uint32_t uiValue = 77;
        const bool bRead = key.GetDwordAt(0, uiValue);
        return (bRead ? "true:" : "false:") + std::to_string(uiValue);
    };
    const TRead getQword = [](const CRegistryKey& key) {
        uint64_t uiValue = 77;
        const bool bRead = key.GetQword("V", uiValue);
        return (bRead ? "true:" : "false:") + std::to_string(uiValue);
    };
    // The dashes show which bytes were written: "ab--/2" means two bytes copied and no terminator
    // added, "----/6" means nothing copied but the needed size reported.
    const TRead getBinary4 = [](const CRegistryKey& key) {
        char buffer[4] = {'-', '-', '-', '-'};
        uint32_t uiSize = sizeof(buffer);
        const bool bRead = key.GetBinaryInto("V", buffer, uiSize);
        return (bRead ? "true:" : "false:") + std::string(buffer, 4) + "/" + std::to_string(uiSize);
    };
    const TRead getName = [](const CRegistryKey& key) {
        std::string sName = "kept";
        return key.GetValueName(0, sName) ? "true:" + sName : "false:" + sName;
    };
    // Starts from 0, so "false:3" shows that the size comes out even though the read of an
    // unsupported type fails.
    const TRead getSize = [](const CRegistryKey& key) {
        uint32_t uiSize = 0;
        const bool bRead = key.GetValueSize("V", uiSize);
        return (bRead ? "true:" : "false:") + std::to_string(uiSize);
    };
    // One stored value, the read applied to it and the text that read must give.
    struct TCase
    {
        const char* pszWhat;
        uint32_t uiType;
        std::string data;
        TRead read;
        std::string sExpected;
    };
    // The length of 14 counts both words with their terminators and the closing zero: 5 + 1 + 6 +
    // 1 + 1. Without it the string would end after "first".
    const std::string multi("first\0second\0\0", 14);
    // Data given as a bare literal ends at its first zero byte, so the REG_DWORD rows store just
    // one or two bytes and also show that short data is filled up with zeros: 01 02 gives 513.
    // Rows that need their zeros stored pass a length. "Stra\xDF" and "e" are separate literals
    // because the e would otherwise be read as another hex digit.
    const TCase cases[] = {
        {"string of REG_SZ", REG_SZ, std::string("abc\0", 4), getString, "true:abc"},
        {"string of empty REG_SZ", REG_SZ, std::string(), getString, "true:"},
        {"string of UTF-8 REG_SZ", REG_SZ, std::string("\xD0\x96 \xE2\x82\xAC\0", 7), getString,
            "true:\xD0\x96 \xE2\x82\xAC"},
        {"string of Windows-1252 REG_SZ", REG_SZ, std::string("Ren\xE9 \x80 \x8E\0", 9), getString,
            "true:Ren\xC3\xA9 \xE2\x82\xAC \xC5\xBD"},
        {"string at of Windows-1252 REG_EXPAND_SZ", REG_EXPAND_SZ, std::string("Stra\xDF" "e\0", 7), getStringAt,
            "true:Stra\xC3\x9F" "e"},
        {"string of REG_MULTI_SZ", REG_MULTI_SZ, multi, getStringAt, "true:first"},
        {"string of REG_EXPAND_SZ", REG_EXPAND_SZ, std::string("%HOME%\0", 7), getString, "true:%HOME%"},
        {"string of REG_DWORD", REG_DWORD, "\x01\0\0\0", getString, "false:kept"},
        {"dword of REG_SZ", REG_SZ, std::string("5\0", 2), getDword, "false:77"},
        {"dword at of REG_SZ", REG_SZ, std::string("5\0", 2), getDwordAt, "false:77"},
        {"dword of REG_DWORD", REG_DWORD, "\x01\x02\0\0", getDword, "true:513"},
        {"dword of big-endian", REG_DWORD_BIG_ENDIAN, "\x01\0\0\0", getDword, "true:1"},
        {"dword of REG_QWORD", REG_QWORD, std::string(8, '\0'), getDword, "false:77"},
        {"qword of REG_QWORD", REG_QWORD, std::string("\x02\0\0\0\0\0\0\0", 8), getQword, "true:2"},
        {"qword of REG_DWORD", REG_DWORD, "\x01\0\0\0", getQword, "false:77"},
        {"binary fits", REG_BINARY, "ab", getBinary4, "true:ab--/2"},
        {"binary too small", REG_BINARY, "abcdef", getBinary4, "false:----/6"},
        {"binary of REG_SZ", REG_SZ, std::string("ab\0", 3), getBinary4, "false:----/3"},
        {"name of REG_SZ", REG_SZ, "x", getName, "true:V"},
        {"name of REG_NONE", REG_NONE, "x", getName, "false:kept"},
        {"name of REG_LINK", REG_LINK, "x", getName, "false:kept"},
        {"size of REG_SZ", REG_SZ, "xyz", getSize, "true:3"},
        {"size of REG_NONE", REG_NONE, "xyz", getSize, "false:3"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        // Each case starts without the key, so "V" is the sole value and sits at index 0 for the
        // indexed reads. In the first round there is nothing to delete, which the second condition
        // allows.
        ASSERT_TRUE(RegDeleteKeyRecursive(m_root, "T") || !m_registry.KeyExists("T"));
        ASSERT_TRUE(m_registry.SetRaw("T", "V", c.uiType, c.data));
        CRegistryKey key;
        ASSERT_TRUE(key.Open(m_root, "T"));
        EXPECT_EQ(c.read(key), c.sExpected);
    }
}

// The block must match the stored bytes exactly, and a failed read must not leave an earlier block
// in place.
TEST_F(RegistryKeyTest, BinaryBlockHoldsOnlyValueData)
{
    CRegistryKey key;
    ASSERT_TRUE(key.Open(m_root, "Bin", true));
    ASSERT_TRUE(key.SetBinary("Data", "\x01\x02\x03", 3));
    ASSERT_TRUE(key.SetString("Text", "abc"));
    std::unique_ptr<uint8_t[]> pBlock;
    uint32_t uiSize = 0;
    ASSERT_TRUE(key.GetBinary("Data", pBlock, uiSize));
    ASSERT_EQ(uiSize, 3u);
    EXPECT_EQ(std::memcmp(pBlock.get(), "\x01\x02\x03", 3), 0);
    // The size of a text can be read, so this fails at the byte read, after a new block was
    // allocated. The missing value below fails earlier, at the size.
    EXPECT_FALSE(key.GetBinary("Text", pBlock, uiSize));
    EXPECT_EQ(pBlock, nullptr);
    EXPECT_FALSE(key.GetBinary("Missing", pBlock, uiSize));
    EXPECT_EQ(pBlock, nullptr);
}

TEST_F(RegistryKeyTest, UnnamedValueAndIndexedWrites)
{
    CRegistryKey key;
    ASSERT_TRUE(key.Open(m_root, "D", true));
    ASSERT_TRUE(key.SetDefaultString(""));
    uint32_t uiSize = 0;
    ASSERT_TRUE(key.GetDefaultSize(uiSize));
    // The empty text is stored with its terminator, hence one byte.
    EXPECT_EQ(uiSize, 1u);
    // Replaces the text under the same empty name; the type changes with it, so the 32-bit read
    // below is refused.
    ASSERT_TRUE(key.SetDefaultQword(9));
    uint64_t uiQword = 0;
    EXPECT_TRUE(key.GetDefaultQword(uiQword));
    EXPECT_EQ(uiQword, 9u);
    uint32_t uiDword = 0;
    EXPECT_FALSE(key.GetDefaultDword(uiDword));
    ASSERT_TRUE(key.SetDword("Second", 1));
    // The unnamed value holds index 0 and "Second" index 1. Index 2 has no value, and a write by
    // index does not create one.
    ASSERT_TRUE(key.SetDwordAt(1, 5));
    EXPECT_EQ(key.GetDwordAtDefault(1, 0), 5u);
    EXPECT_FALSE(key.SetStringAt(2, "none there"));
    ASSERT_TRUE(key.DeleteDefaultValue());
    EXPECT_EQ(key.GetValueCount(), 1u);
}

// A REG_NONE value is counted, but its name cannot be read by index, so the delete loop cannot get
// past it.
TEST_F(RegistryKeyTest, DeleteAllStopsAtAValueWhoseNameCannotBeRead)
{
    ASSERT_TRUE(m_registry.SetRaw("N", "None", REG_NONE, "x"));
    ASSERT_TRUE(m_registry.SetRaw("N", "Text", REG_SZ, "x"));
    ASSERT_TRUE(m_registry.SetRaw("N\\Sub\\Deeper", "V", REG_SZ, "x"));
    CRegistryKey key;
    ASSERT_TRUE(key.Open(m_root, "N"));
    EXPECT_EQ(key.GetValueCount(), 2u);
    EXPECT_FALSE(key.DeleteAllValues());
    // Still 2: the loop met "None" first and gave up before it reached "Text".
    EXPECT_EQ(key.GetValueCount(), 2u);
    EXPECT_TRUE(key.DeleteAllSubKeys());
    EXPECT_EQ(key.GetSubKeyCount(), 0u);
    // Deleting by name does not look at the type, which clears the way for the second attempt.
    ASSERT_TRUE(key.DeleteValue("None"));
    EXPECT_TRUE(key.DeleteAllValues());
}

// Plants the tree under "Src" and opens it together with an empty "Dst" before each test.
class RegistryTreeTest : public RegistryKeyTest
{
protected:
    struct TValue
    {
        const char* pszPath; // below the tree's root
        const char* pszName;
        uint32_t uiType;
        std::string data;
    };

    void SetUp() override
    {
        for (const TValue& value : m_tree)
            ASSERT_TRUE(m_registry.SetRaw(
                std::string("Src") + value.pszPath, value.pszName, value.uiType, value.data));
        ASSERT_TRUE(m_source.Open(m_root, "Src"));
        ASSERT_TRUE(m_destination.Open(m_root, "Dst", true));
    }

    // Reads through the plain key instead of CRegistryKey, so type and bytes are compared as
    // stored, without text conversion or the cut at a zero byte.
    void ExpectCopied()
    {
        for (const TValue& value : m_tree) {
            SCOPED_TRACE(std::string(value.pszPath) + " " + value.pszName);
            CRegKey copy;
            ASSERT_EQ(m_root.Open(std::string("Dst") + value.pszPath, copy), ERROR_SUCCESS);
            uint32_t uiType = 0;
            std::string sData;
            ASSERT_EQ(copy.QueryValue(value.pszName, &uiType, &sData), ERROR_SUCCESS);
            EXPECT_EQ(uiType, value.uiType);
            EXPECT_EQ(sData, value.data);
        }
    }

    // Each row guards something a careless copy would lose: "y" behind an inner zero byte, the
    // unexpanded %HOME%, the top byte of the 64-bit value, a second level of keys and an unnamed
    // value. The empty path is the root of the tree itself.
    const std::vector<TValue> m_tree = {
        {"", "Own", REG_SZ, std::string("own\0", 4)},
        {"\\A", "Text", REG_SZ, std::string("t\0", 2)},
        {"\\A", "Multi", REG_MULTI_SZ, std::string("x\0y\0\0", 5)},
        {"\\A", "Expand", REG_EXPAND_SZ, std::string("%HOME%\0", 7)},
        {"\\A\\Deep", "Bin", REG_BINARY, "\x01\x02"},
        {"\\A\\Deep", "Big", REG_QWORD, std::string("\x07\0\0\0\0\0\0\1", 8)},
        {"\\B", "Dword", REG_DWORD, "\x04\0\0\0"},
        {"\\B", "", REG_SZ, std::string("unnamed\0", 8)},
    };
    CRegistryKey m_source;
    CRegistryKey m_destination;
};

TEST_F(RegistryTreeTest, CopyTakesEveryKeyAndValueWithItsType)
{
    EXPECT_TRUE(RegCopyTree(m_source, m_destination));
    ExpectCopied();
    // A copy leaves its source in place, unlike the move in the next test.
    EXPECT_TRUE(m_registry.KeyExists("Src\\A\\Deep"));
}

// "Own" belongs to the source key itself: it is copied like the rest but not deleted, as a move
// removes sub-keys alone.
TEST_F(RegistryTreeTest, MoveTakesTheSubKeysAndLeavesTheSourcesOwnValues)
{
    EXPECT_TRUE(RegMoveTree(m_source, m_destination));
    ExpectCopied();
    EXPECT_EQ(m_source.GetSubKeyCount(), 0u);
    EXPECT_EQ(m_source.GetStringDefault("Own", ""), "own");
}

TEST_F(RegistryTreeTest, CopyStopsAtAValueItCannotReadAndMoveThenDeletesNothing)
{
    // REG_LINK is outside the supported type groups, so the copy fails inside "B".
    ASSERT_TRUE(m_registry.SetRaw("Src\\B", "Link", REG_LINK, "x"));
    EXPECT_FALSE(RegMoveTree(m_source, m_destination));
    // "A" was already copied and is not rolled back, while the source keeps both "A" and "B".
    EXPECT_TRUE(m_registry.KeyExists("Dst\\A\\Deep"));
    EXPECT_EQ(m_source.GetSubKeyCount(), 2u);
    CRegistryKey closed;
    EXPECT_FALSE(RegCopyTree(closed, m_destination));
}

class ForgetUserDataTest : public RegistryKeyTest
{
protected:
    std::string UserKey(const std::string& sUser)
    {
        return "SOFTWARE\\" + GetCompanyName() + "\\" + GetProductName() + "\\" + sUser;
    }
    // Uses EXPECT because ASSERT returns without a value and so does not compile in a function
    // that returns a string.
    std::string UserFolder(const std::string& sFolderName)
    {
        std::string sData;
        std::string sError;
        EXPECT_TRUE(Platform::GetFolder(Platform::EFolder::Data, sData, sError));
        return sData + "/" + sFolderName;
    }
    // The folder name is passed apart from the user name, so each test spells out the expected
    // change of '*' to '@' instead of repeating the code's rule.
    void MakeUser(const std::string& sUser, const std::string& sFolderName)
    {
        ASSERT_TRUE(m_registry.SetRaw(UserKey(sUser) + "\\Settings", "V", REG_SZ, "x"));
        ASSERT_EQ(mkdir(UserFolder(sFolderName).c_str(), 0700), 0);
        std::ofstream(UserFolder(sFolderName) + "/history.xml") << "data";
    }
    // lstat judges the entry itself, so a link counts as present whatever its target is.
    static bool Exists(const std::string& sPath)
    {
        struct stat info
        {
        };
        return lstat(sPath.c_str(), &info) == 0;
    }
};

// The key keeps the '*' and the folder has '@', so both spellings must be found. A second user
// shows that nothing beside the named one is touched.
TEST_F(ForgetUserDataTest, ErasesTheUsersKeyAndFolderOnly)
{
    MakeUser("alice*home", "alice@home");
    MakeUser("bob", "bob");
    EXPECT_TRUE(ForgetUserData("alice*home"));
    EXPECT_FALSE(m_registry.KeyExists(UserKey("alice*home")));
    EXPECT_FALSE(Exists(UserFolder("alice@home")));
    EXPECT_TRUE(m_registry.KeyExists(UserKey("bob")));
    EXPECT_TRUE(Exists(UserFolder("bob") + "/history.xml"));
    // Nothing left to forget is no failure.
    EXPECT_TRUE(ForgetUserData("alice*home"));
}

TEST_F(ForgetUserDataTest, RefusesNamesThatReachBeyondTheUser)
{
    MakeUser("bob", "bob");
    // Slashes would lead out of the user's folder and backslashes to another registry key, so
    // names with either are refused, as are the bare dot names.
    const char* const names[] = {"", ".", "..", "../bob", "x/..", "bob\\..", "a\\b"};
    for (const char* pszName : names) {
        SCOPED_TRACE(pszName);
        EXPECT_FALSE(ForgetUserData(pszName));
    }
    // The length of 5 carries the zero byte into the name. As a C path it would end at "bob", a
    // user who exists here, so the two checks below would notice if it were accepted.
    EXPECT_FALSE(ForgetUserData(std::string("bob\0x", 5)));
    EXPECT_TRUE(m_registry.KeyExists(UserKey("bob")));
    EXPECT_TRUE(Exists(UserFolder("bob") + "/history.xml"));
}

// A directory outside the data folder is linked to from inside the user's folder; its file must
// survive the deletion.
TEST_F(ForgetUserDataTest, FolderDeletionRemovesLinksNotTheirTargets)
{
    MakeUser("carol", "carol");
    const std::string sOutside = m_registry.Folder() / "outside";
    ASSERT_EQ(mkdir(sOutside.c_str(), 0700), 0);
    std::ofstream(sOutside + "/keep") << "keep";
    ASSERT_EQ(symlink(sOutside.c_str(), (UserFolder("carol") + "/link").c_str()), 0);
    // The folder can only go once the link in it is removed, so success here shows that the link
    // itself was deleted and not entered.
    EXPECT_TRUE(ForgetUserData("carol"));
    EXPECT_FALSE(Exists(UserFolder("carol")));
    EXPECT_TRUE(Exists(sOutside + "/keep"));
    // A user "folder" that is a link or a file is not deleted.
    ASSERT_EQ(symlink(sOutside.c_str(), UserFolder("dave").c_str()), 0);
    // Here the link stands where the user's folder would be. It is no directory, so the call
    // reports failure and leaves its target alone.
    EXPECT_FALSE(ForgetUserData("dave"));
    EXPECT_TRUE(Exists(sOutside + "/keep"));
}

} // namespace
} // namespace Zeq::Ng
