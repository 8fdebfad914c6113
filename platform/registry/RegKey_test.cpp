/*
 * Checks CRegKey and the store beneath it on real files: names, values and error numbers, then
 * sharing between stores and processes, and last how a store treats files that are damaged,
 * write-protected or foreign. Each test works on registry.db in a folder of its fixture, often
 * closing one store and opening another on the same path to see what reached the file. Some tests
 * use child processes, which report through their exit status or through what they leave in the
 * file. Others use SQLite, file modes and /proc/locks directly to look past the store's own
 * answers.
 */
#include "platform/registry/RegKey.h"

#include "platform/TestFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Zeq::Platform::Registry {
namespace {

class RegKeyTest : public ::testing::Test
{
protected:
    // Must stay first, since both paths below are computed from it while the fixture is built.
    CTestFolder m_folder;
    const std::string m_sFolder = m_folder.Path();
    const std::string m_sPath = m_folder / "registry.db";
};

// Builds data with zeros inside, which a plain string literal would cut short. It takes int so
// that values such as 0xFF can be written without a narrowing error.
std::string Bytes(std::initializer_list<int> bytes)
{
    std::string s;
    for (const int b : bytes) {
        s += static_cast<char>(b);
    }
    return s;
}

TEST_F(RegKeyTest, ValuesSurviveReopenAndMatchInAnyLetterCase)
{
    {
        // Lives in a scope of its own, so this store is closed before the next one opens and the
        // later reads rest on the file.
        CRegistryStore store(m_sPath);
        ASSERT_EQ(store.GetOpenError(), ERROR_SUCCESS);
        CRegKey key;
        ASSERT_EQ(
            CRegKey::Hive(EHive::eCurrentUser, store).Create("Software\\Travik\\Größe", key), ERROR_SUCCESS);
        ASSERT_EQ(key.SetString("DisplayName", "Alice"), ERROR_SUCCESS);
        ASSERT_EQ(key.SetDword("Port", 5060), ERROR_SUCCESS);
    }
    CRegistryStore store(m_sPath);
    CRegKey key;
    // Letters are matched one to one: ß is not widened to SS, so this spelling names a different
    // key. The next line shows that Ö and ö do match.
    ASSERT_EQ(CRegKey::Hive(EHive::eCurrentUser, store).Open("SOFTWARE\\travik\\GRÖSSE", key),
        ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(CRegKey::Hive(EHive::eCurrentUser, store).Open("SOFTWARE\\travik\\GRÖßE", key), ERROR_SUCCESS);
    uint32_t uiType = 0;
    std::string sData;
    ASSERT_EQ(key.QueryValue("DISPLAYNAME", &uiType, &sData), ERROR_SUCCESS);
    EXPECT_EQ(uiType, REG_SZ);
    EXPECT_EQ(sData, std::string("Alice", 6));
    ASSERT_EQ(key.QueryValue("port", &uiType, &sData), ERROR_SUCCESS);
    EXPECT_EQ(uiType, REG_DWORD);
    // 5060 is 0x13C4, lowest byte first.
    EXPECT_EQ(sData, Bytes({0xC4, 0x13, 0x00, 0x00}));

    // Rewriting under another spelling keeps the first one.
    ASSERT_EQ(key.SetString("DISPLAYNAME", "Bob"), ERROR_SUCCESS);
    std::string sName;
    ASSERT_EQ(key.EnumValue(0, sName, &uiType, &sData), ERROR_SUCCESS);
    EXPECT_EQ(sName, "DisplayName");
    EXPECT_EQ(sData, std::string("Bob", 4));
    CRegKey parent;
    ASSERT_EQ(CRegKey::Hive(EHive::eCurrentUser, store).Open("software\\TRAVIK", parent), ERROR_SUCCESS);
    // Enumeration gives the spelling of the creation, though the key was since opened in capitals.
    ASSERT_EQ(parent.EnumKey(0, sName), ERROR_SUCCESS);
    EXPECT_EQ(sName, "Größe");
    // The hives are apart.
    EXPECT_EQ(CRegKey::Hive(EHive::eLocalMachine, store).Open("Software\\Travik", key), ERROR_FILE_NOT_FOUND);
}

// Data is stored as given, without regard to what its type would suggest, and that includes empty
// data and the unnamed value.
TEST_F(RegKeyTest, EveryValueTypeKeepsItsBytes)
{
    CRegistryStore store(m_sPath);
    CRegKey key;
    ASSERT_EQ(CRegKey::Hive(EHive::eLocalMachine, store).Create("Types", key), ERROR_SUCCESS);
    struct Case
    {
        const char* pszName;
        uint32_t uiType;
        std::string sData;
    };
    const Case cases[] = {
        {"sz", REG_SZ, Bytes({'a', 'b', 0})},
        {"expand", REG_EXPAND_SZ, Bytes({'%', 'H', '%', 0})},
        {"multi", REG_MULTI_SZ, Bytes({'a', 0, 'b', 0, 0})},
        {"dword", REG_DWORD, Bytes({0x01, 0x02, 0x03, 0x04})},
        {"big", REG_DWORD_BIG_ENDIAN, Bytes({0x00, 0x00, 0x00, 0x01})},
        {"qword", REG_QWORD, Bytes({1, 2, 3, 4, 5, 6, 7, 8})},
        {"binary", REG_BINARY, Bytes({0x00, 0xFF, 0x00})},
        {"none", REG_NONE, ""},
        {"", REG_SZ, Bytes({'d', 0})},
    };
    // All values are written before any is read, so that the index in the second loop can be
    // compared with the order of writing.
    for (const auto& c : cases) {
        ASSERT_EQ(key.SetValue(c.pszName, c.uiType, c.sData), ERROR_SUCCESS) << c.pszName;
    }
    uint32_t uiValues = 0;
    ASSERT_EQ(key.QueryInfo(nullptr, &uiValues), ERROR_SUCCESS);
    EXPECT_EQ(uiValues, std::size(cases));
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        // No case expects 99, so a call that leaves the type unset is noticed. Zero would not do,
        // as it equals REG_NONE.
        uint32_t uiType = 99;
        std::string sData;
        ASSERT_EQ(key.QueryValue(c.pszName, &uiType, &sData), ERROR_SUCCESS) << c.pszName;
        EXPECT_EQ(uiType, c.uiType) << c.pszName;
        EXPECT_EQ(sData, c.sData) << c.pszName;
        std::string sName;
        ASSERT_EQ(key.EnumValue(i, sName), ERROR_SUCCESS);
        EXPECT_EQ(sName, c.pszName) << "values enumerate in the order they were written";
    }
    // Comes after the count and the enumeration, which it would otherwise upset. The highest byte,
    // 01, has to end up last.
    EXPECT_EQ(key.SetQword("q", 0x0102030405060708ull), ERROR_SUCCESS);
    std::string sData;
    ASSERT_EQ(key.QueryValue("q", nullptr, &sData), ERROR_SUCCESS);
    EXPECT_EQ(sData, Bytes({8, 7, 6, 5, 4, 3, 2, 1}));
}

// The calls are made while the table is being filled, from top to bottom, and the loop afterwards
// only compares results. The order of the rows therefore matters: a failed Open or Create must
// leave key on a\b for the rows after it, and the enumeration past the last value has to run
// before "big" is added.
TEST_F(RegKeyTest, ErrorNumbers)
{
    CRegistryStore store(m_sPath);
    const CRegKey root = CRegKey::Hive(EHive::eCurrentUser, store);
    CRegKey key;
    ASSERT_EQ(root.Create("a\\b", key), ERROR_SUCCESS);
    ASSERT_EQ(key.SetValue("v", REG_BINARY, "12345678"), ERROR_SUCCESS);
    std::string sName;
    char buffer[8];
    // Smaller than the 8 bytes stored in v, so the call fails and must replace it with the size
    // needed.
    uint32_t uiSize = 4;
    uint32_t uiSizeOnly = 0;
    CRegKey closed;
    // One character above the limit, the shortest name that must be refused.
    const std::string sLongName(kMaxKeyNameLength + 1, 'x');
    struct Case
    {
        const char* pszWhat;
        uint32_t uiResult;
        uint32_t uiExpected;
    };
    const Case cases[] = {
        {"open a missing key", root.Open("a\\missing", key), ERROR_FILE_NOT_FOUND},
        {"open with a leading backslash", root.Open("\\a", key), ERROR_BAD_PATHNAME},
        {"a name that is too long", root.Create(sLongName, key), ERROR_INVALID_PARAMETER},
        {"query a missing value", key.QueryValue("w", nullptr, nullptr), ERROR_FILE_NOT_FOUND},
        {"buffer too small", key.QueryValue("v", nullptr, buffer, &uiSize), ERROR_MORE_DATA},
        {"size only", key.QueryValue("v", nullptr, nullptr, &uiSizeOnly), ERROR_SUCCESS},
        {"enumerate past the last key", root.EnumKey(1, sName), ERROR_NO_MORE_ITEMS},
        {"enumerate past the last value", key.EnumValue(1, sName), ERROR_NO_MORE_ITEMS},
        {"delete a missing value", key.DeleteValue("w"), ERROR_FILE_NOT_FOUND},
        {"delete a key with sub-keys", root.DeleteKey("a"), ERROR_ACCESS_DENIED},
        {"delete a hive's root", root.DeleteTree(""), ERROR_ACCESS_DENIED},
        {"a closed handle", closed.SetDword("x", 1), ERROR_INVALID_HANDLE},
        {"data above the cap", key.SetValue("big", REG_BINARY, std::string(kMaxValueSize + 1, 'b')),
            ERROR_INVALID_PARAMETER},
        {"data at the cap", key.SetValue("big", REG_BINARY, std::string(kMaxValueSize, 'b')), ERROR_SUCCESS},
        {"a value name above the cap", key.SetValue(std::string(kMaxValueNameLength + 1, 'n'), REG_SZ, "x"),
            ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.uiResult, c.uiExpected) << c.pszWhat;
    }
    // The failed read and the size-only read report the same size.
    EXPECT_EQ(uiSize, 8u);
    EXPECT_EQ(uiSizeOnly, 8u);
}

// The first path is base, two backslashes, machines and a trailing backslash. It must lead to the
// same key as the plain path, without making keys with empty names.
TEST_F(RegKeyTest, PathsCollapseRepeatedAndTrailingBackslashes)
{
    CRegistryStore store(m_sPath);
    const CRegKey root = CRegKey::Hive(EHive::eCurrentUser, store);
    CRegKey created;
    CRegKey opened;
    bool bCreated = false;
    ASSERT_EQ(root.Create("base\\\\machines\\", created, &bCreated), ERROR_SUCCESS);
    EXPECT_TRUE(bCreated);
    // bCreated is still true from the first call, so the check below also proves that it is
    // written when nothing is created.
    ASSERT_EQ(root.Create("BASE\\machines", opened, &bCreated), ERROR_SUCCESS);
    EXPECT_FALSE(bCreated);
    // Equality compares store and key id, so this shows one key and not two alike.
    EXPECT_EQ(created, opened);
}

// A handle refers to a key's id and not to its path, so a key made again under the same path does
// not bring old handles back to life.
TEST_F(RegKeyTest, DeletedKeysAnswerKeyDeletedThroughOldHandles)
{
    CRegistryStore store(m_sPath);
    const CRegKey root = CRegKey::Hive(EHive::eCurrentUser, store);
    CRegKey top;
    CRegKey deep;
    ASSERT_EQ(root.Create("top", top), ERROR_SUCCESS);
    // One call makes three levels, so the tree to delete is deeper than its direct sub-keys.
    ASSERT_EQ(top.Create("x\\y\\z", deep), ERROR_SUCCESS);
    ASSERT_EQ(deep.SetDword("n", 1), ERROR_SUCCESS);
    ASSERT_EQ(top.SetDword("m", 2), ERROR_SUCCESS);

    ASSERT_EQ(root.DeleteTree("top"), ERROR_SUCCESS);
    EXPECT_EQ(deep.SetDword("n", 3), ERROR_KEY_DELETED);
    EXPECT_EQ(deep.QueryValue("n", nullptr, nullptr), ERROR_KEY_DELETED);
    CRegKey again;
    // Creating below a deleted key must fail too, or the new key would hang under a parent that is
    // gone.
    EXPECT_EQ(top.Create("x", again), ERROR_KEY_DELETED);
    // A new key of the same name starts empty and old handles stay dead.
    ASSERT_EQ(root.Create("top\\x\\y\\z", again), ERROR_SUCCESS);
    // The value went with the old key; the new one of the same path does not inherit it.
    EXPECT_EQ(again.QueryValue("n", nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(deep.QueryValue("n", nullptr, nullptr), ERROR_KEY_DELETED);

    // A key without sub-keys goes with DeleteKey, also through its own handle.
    ASSERT_EQ(again.DeleteKey(""), ERROR_SUCCESS);
    EXPECT_EQ(root.Open("top\\x\\y\\z", again), ERROR_FILE_NOT_FOUND);
    // The parent y stays: deleting a key does not tidy up the levels above it.
    EXPECT_EQ(root.Open("top\\x\\y", again), ERROR_SUCCESS);
}

TEST_F(RegKeyTest, SubKeysEnumerateInNameOrderWithoutRegardToCase)
{
    CRegistryStore store(m_sPath);
    const CRegKey root = CRegKey::Hive(EHive::eCurrentUser, store);
    CRegKey key;
    // The names are chosen to tell the orders apart: by creation beta would be first, and by plain
    // bytes ALPHA2 would come before Alpha.
    for (const char* pszName : {"beta", "Alpha", "gamma", "ALPHA2"}) {
        ASSERT_EQ(root.Create(pszName, key), ERROR_SUCCESS);
    }
    std::vector<std::string> names;
    std::string sName;
    // Any error ends the loop, not just the end of the list; a list cut short by another error
    // then fails the comparison.
    for (uint32_t i = 0; root.EnumKey(i, sName) == ERROR_SUCCESS; ++i) {
        names.push_back(sName);
    }
    EXPECT_EQ(names, (std::vector<std::string> {"Alpha", "ALPHA2", "beta", "gamma"}));
    uint32_t uiSubKeys = 0;
    ASSERT_EQ(root.QueryInfo(&uiSubKeys, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(uiSubKeys, 4u);
}

// A process that ends without closing its store still leaves every value it
// wrote: each write is committed before the call returns.
TEST_F(RegKeyTest, WritesSurviveAProcessThatDiesWithoutClosing)
{
    // The fork comes before this process opens a store, because an SQLite connection must not be
    // carried over into a child.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Allocated and deliberately never deleted, so that no destructor closes the store.
        auto* pStore = new CRegistryStore(m_sPath);
        CRegKey key;
        // Results are not checked here, as a test failure noted in the child would not reach the
        // parent. The parent judges by the number of values found.
        CRegKey::Hive(EHive::eCurrentUser, *pStore).Create("crash", key);
        for (uint32_t i = 0; i < 20; ++i) {
            key.SetDword("v" + std::to_string(i), i);
        }
        // Ends at once, without exit handlers or destructors of static objects, which might
        // otherwise close something.
        _exit(0);
    }
    int iStatus = 0;
    // The child has to be gone before the file is opened, or the count could be taken too early.
    ASSERT_EQ(waitpid(pid, &iStatus, 0), pid);
    CRegistryStore store(m_sPath);
    CRegKey key;
    ASSERT_EQ(CRegKey::Hive(EHive::eCurrentUser, store).Open("crash", key), ERROR_SUCCESS);
    uint32_t uiValues = 0;
    ASSERT_EQ(key.QueryInfo(nullptr, &uiValues), ERROR_SUCCESS);
    EXPECT_EQ(uiValues, 20u);
}

// Two processes write into the same keys at once; none of their writes is lost.
TEST_F(RegKeyTest, TwoProcessesWritingAtOnceLoseNoUpdate)
{
    constexpr int kWrites = 300;
    pid_t children[2];
    // The parent only forks and goes on to the next round. A child runs the rest of the body and
    // leaves through _exit, so it never forks or reaches the checks below.
    for (int iChild = 0; iChild < 2; ++iChild) {
        children[iChild] = fork();
        ASSERT_GE(children[iChild], 0);
        if (children[iChild] != 0) {
            continue;
        }
        // Each child opens its own store after the fork, so the two share the file and no
        // connection.
        CRegistryStore store(m_sPath);
        const CRegKey root = CRegKey::Hive(EHive::eCurrentUser, store);
        // A store that failed to open counts as a failure from the start, since the exit status is
        // all the parent learns.
        int iFailures = store.GetOpenError() == ERROR_SUCCESS ? 0 : 1;
        for (int i = 0; i < kWrites; ++i) {
            CRegKey key;
            // Both create the same keys, in different letter cases.
            const char* pszPath = (i + iChild) % 2 == 0 ? "Load\\Shared" : "LOAD\\shared";
            // The key is created or opened anew for every write, so creation races as well as
            // writing. The value names carry the child's number, p0_0 to p0_299 and p1_0 to
            // p1_299, so a missing one is a lost write and not an overwritten one.
            if (root.Create(pszPath, key) != ERROR_SUCCESS
                || key.SetDword("p" + std::to_string(iChild) + "_" + std::to_string(i), i) != ERROR_SUCCESS) {
                ++iFailures;
            }
        }
        _exit(iFailures == 0 ? 0 : 1);
    }
    for (const pid_t pid : children) {
        int iStatus = 0;
        ASSERT_EQ(waitpid(pid, &iStatus, 0), pid);
        // A child ended by a signal has no exit status, hence both conditions.
        EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0);
    }
    CRegistryStore store(m_sPath);
    CRegKey load;
    ASSERT_EQ(CRegKey::Hive(EHive::eCurrentUser, store).Open("load", load), ERROR_SUCCESS);
    uint32_t uiSubKeys = 0;
    ASSERT_EQ(load.QueryInfo(&uiSubKeys, nullptr), ERROR_SUCCESS);
    // A single sub-key shows that the two spellings, created at the same time, ended in one key.
    EXPECT_EQ(uiSubKeys, 1u);
    CRegKey shared;
    ASSERT_EQ(load.Open("shared", shared), ERROR_SUCCESS);
    for (int iChild = 0; iChild < 2; ++iChild) {
        for (int i = 0; i < kWrites; ++i) {
            std::string sData;
            ASSERT_EQ(
                shared.QueryValue("p" + std::to_string(iChild) + "_" + std::to_string(i), nullptr, &sData),
                ERROR_SUCCESS);
            // Two bytes are enough for numbers below 300: 299 is 0x12B, stored as 2B 01. The casts
            // keep bytes from 0x80 up from turning negative where char is signed.
            EXPECT_EQ(static_cast<unsigned char>(sData[0]) | (static_cast<unsigned char>(sData[1]) << 8), i);
        }
    }
}

TEST_F(RegKeyTest, AnotherStoreOnTheSameFileSeesWritesAtOnce)
{
    CRegistryStore writer(m_sPath);
    CRegistryStore reader(m_sPath);
    CRegKey written;
    ASSERT_EQ(CRegKey::Hive(EHive::eCurrentUser, writer).Create("shared", written), ERROR_SUCCESS);
    CRegKey seen;
    // Opened once, before the writes, so the loop shows that a handle held for long still reads
    // current data and not a copy from the time of opening.
    ASSERT_EQ(CRegKey::Hive(EHive::eCurrentUser, reader).Open("shared", seen), ERROR_SUCCESS);
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(written.SetDword("n", i), ERROR_SUCCESS);
        std::string sData;
        ASSERT_EQ(seen.QueryValue("n", nullptr, &sData), ERROR_SUCCESS);
        // The numbers go up to 2, so the lowest byte holds the whole value.
        EXPECT_EQ(static_cast<uint32_t>(sData[0]), i);
    }
}

// The user store opens once per process, in the folder of that moment: the
// test looks at it in a process of its own, which exits 0 when every check held.
void CheckUserStoreIn(const std::string& sFolder)
{
    const std::string sConfig = sFolder + "/config";
    // Has to come before the first call of GetUserStore, which settles the path for the rest of
    // the process.
    setenv("XDG_CONFIG_HOME", sConfig.c_str(), 1);
    CRegistryStore& store = CRegistryStore::GetUserStore();
    ASSERT_EQ(store.GetOpenError(), ERROR_SUCCESS);
    EXPECT_EQ(store.GetPath(), sConfig + "/ZeriDarevo/registry.db");
    CRegKey key;
    // Uses the overload without a store, to show that it lands in the same user store. The write
    // also makes sure that the -wal file checked below exists.
    ASSERT_EQ(CRegKey::Hive(EHive::eCurrentUser).Create("x", key), ERROR_SUCCESS);
    struct stat st
    {
    };
    ASSERT_EQ(stat((sConfig + "/ZeriDarevo").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Looked at while the store is still open. The -wal file holds recent writes, so it needs the
    // same private mode as the store itself.
    for (const char* pszSuffix : {"", "-wal"}) {
        ASSERT_EQ(stat((store.GetPath() + pszSuffix).c_str(), &st), 0) << pszSuffix;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << pszSuffix;
    }
}

TEST_F(RegKeyTest, UserStoreLivesInThePrivateConfigFolder)
{
    // In this style the child starts the test program afresh, so a user store opened earlier in
    // this process cannot have fixed the path already.
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a new process, not a fork of this one
    // A failed ASSERT only leaves CheckUserStoreIn, so the statement turns any recorded failure
    // into exit status 1 for the parent to see.
    EXPECT_EXIT(
        {
            CheckUserStoreIn(m_sFolder);
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(RegKeyTest, FilesThatAreNotOursAreLeftAlone)
{
    {
        // The unnamed stream is closed at the end of the statement, so the text is in the file
        // before the store opens it.
        std::ofstream(m_sPath)
            << "not a database, and long enough to be looked at as one.....................";
    }
    const auto before = std::filesystem::file_size(m_sPath);
    {
        CRegistryStore store(m_sPath);
        // The error of opening is kept: operations on the store answer with it later, and Create
        // does not start a database over the text.
        EXPECT_EQ(store.GetOpenError(), ERROR_BADDB);
        CRegKey key;
        EXPECT_EQ(CRegKey::Hive(EHive::eCurrentUser, store).Create("x", key), ERROR_BADDB);
    }
    EXPECT_EQ(std::filesystem::file_size(m_sPath), before);

    // A store of a newer layout is not touched either.
    const std::string sNewer = m_sFolder + "/newer.db";
    sqlite3* pDb = nullptr;
    ASSERT_EQ(sqlite3_open(sNewer.c_str(), &pDb), SQLITE_OK);
    // Setting the version makes SQLite write a valid database file, so the refusal rests on the
    // layout number and not on a broken format.
    ASSERT_EQ(sqlite3_exec(pDb, "PRAGMA user_version=99", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(pDb);
    CRegistryStore store(sNewer);
    EXPECT_EQ(store.GetOpenError(), ERROR_BADDB);
}

// Reads without any translation, for comparing files byte by byte. A file that cannot be opened
// gives an empty string.
std::string ReadWhole(const std::string& sPath)
{
    std::ifstream file(sPath, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// A damaged settings file is kept aside under a name of its own, with
// nothing written through a link, and a new store starts in its place;
// without being asked to, the store leaves it as it is.
// A settings file the user made read-only is read, never written, and
// keeps its mode, though the program runs as root.
TEST_F(RegKeyTest, AWriteProtectedFileIsReadAndNeverWritten)
{
    {
        // Closed before the mode changes and the bytes are taken, so nothing this store does at
        // closing can blur the comparison.
        CRegistryStore store(m_sPath);
        CRegKey key;
        ASSERT_EQ(CRegKey::Hive(EHive::eCurrentUser, store).Create("Software\\ZeriDarevo", key), ERROR_SUCCESS);
        ASSERT_EQ(key.SetString("Name", "kept"), ERROR_SUCCESS);
    }
    ASSERT_EQ(::chmod(m_sPath.c_str(), 0400), 0);
    // Bytes are compared rather than trusting the errors of the writes, because root could write
    // to the file in spite of its mode.
    const std::string sBefore = ReadWhole(m_sPath);
    {
        // The last argument asks for a damaged file to be moved aside. A write-protected file is
        // not damaged, so nothing may be moved, as the checks of GetKeptAside and of the .damaged
        // path show.
        CRegistryStore store(m_sPath, 1000, true);
        ASSERT_EQ(store.GetOpenError(), ERROR_SUCCESS);
        EXPECT_TRUE(store.IsWriteProtected());
        EXPECT_TRUE(store.GetKeptAside().empty());
        CRegKey key;
        ASSERT_EQ(CRegKey::Hive(EHive::eCurrentUser, store).Open("Software\\ZeriDarevo", key), ERROR_SUCCESS);
        uint32_t uiType = 0;
        std::string sValue;
        EXPECT_EQ(key.QueryValue("Name", &uiType, &sValue), ERROR_SUCCESS);
        // The stored string ends in a zero byte, so only the four letters are compared.
        EXPECT_EQ(sValue.substr(0, 4), "kept");
        // Both changing a value and adding one must fail; which error they give is left open.
        EXPECT_NE(key.SetString("Name", "changed"), ERROR_SUCCESS);
        EXPECT_NE(key.SetString("Other", "new"), ERROR_SUCCESS);
    }
    EXPECT_EQ(ReadWhole(m_sPath), sBefore);
    struct stat info {};
    // lstat looks at the path itself, so a link put in the file's place would not pass for it.
    ASSERT_EQ(::lstat(m_sPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0400u);
    EXPECT_FALSE(std::filesystem::exists(m_sPath + ".damaged"));
}

// Each case fills a store, damages it, then opens it twice: first without the request to keep it
// aside, which must fail and move nothing, then with it, which must yield an empty, working store.
TEST_F(RegKeyTest, ADamagedFileIsKeptAsideAndANewStoreStarts)
{
    // Writes 300 values of 61 bytes each, over 18,000 in all, so that cutting the file in half
    // takes away real content. The last value has a name that one of the cases can find in the raw
    // bytes.
    const auto fill = [this] {
        CRegistryStore store(m_sPath);
        CRegKey key;
        ASSERT_EQ(CRegKey::Hive(EHive::eCurrentUser, store).Create("Software\\ZeriDarevo", key), ERROR_SUCCESS);
        for (int i = 0; i < 300; ++i) {
            ASSERT_EQ(key.SetString("Value" + std::to_string(i), std::string(60, 'v')), ERROR_SUCCESS);
        }
        ASSERT_EQ(key.SetString("ZZZZZZZZ", "flip"), ERROR_SUCCESS);
    };
    const std::string sOutside = m_sFolder + "/outside.txt";
    struct Case
    {
        const char* pszName;
        std::function<void()> damage;
    };
    const Case cases[] = {
        {"cut to half", [&] {
             const auto size = std::filesystem::file_size(m_sPath);
             std::filesystem::resize_file(m_sPath, size / 2);
         }},
        {"eight bits flipped", [&] {
             std::string sBytes = ReadWhole(m_sPath);
             // The value was named in capitals, yet its lower-case form is looked for: the file
             // also holds the name folded for matching.
             const size_t uiAt = sBytes.find("zzzzzzzz");
             ASSERT_NE(uiAt, std::string::npos);
             // Turns one z, 0x7A, into 0x85. The file keeps its length and its header, so the
             // damage lies inside the data alone.
             sBytes[uiAt + 3] = static_cast<char>(sBytes[uiAt + 3] ^ 0xFF);
             std::ofstream(m_sPath, std::ios::binary | std::ios::trunc) << sBytes;
         }},
        {"a folder", [&] {
             // Something that is no file at all stands at the path.
             std::filesystem::remove(m_sPath);
             std::filesystem::create_directory(m_sPath);
         }},
        {"a symbolic link", [&] {
             std::filesystem::remove(m_sPath);
             // The target lies outside the store, to show later that nothing was written through
             // the link.
             std::ofstream(sOutside) << "someone else's";
             std::filesystem::create_symlink(sOutside, m_sPath);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Clears what the case before left behind, including its .damaged entry, whose name this
        // case needs again. For a link this removes the link and not its target.
        std::filesystem::remove_all(m_sPath);
        std::filesystem::remove_all(m_sPath + ".damaged");
        fill();
        c.damage();
        // symlink_status does not follow a link, so the link case is seen as a link. Folder and
        // link have no bytes to compare and leave sBefore empty.
        const std::filesystem::file_status before = std::filesystem::symlink_status(m_sPath);
        const std::string sBefore = std::filesystem::is_regular_file(before) ? ReadWhole(m_sPath) : "";
        {
            // Closed again before the second attempt, which then has to find the damaged entry
            // still in its place.
            CRegistryStore untouched(m_sPath);
            EXPECT_NE(untouched.GetOpenError(), ERROR_SUCCESS);
            EXPECT_TRUE(untouched.GetKeptAside().empty());
        }
        CRegistryStore store(m_sPath, 1000, true);
        ASSERT_EQ(store.GetOpenError(), ERROR_SUCCESS);
        EXPECT_EQ(store.GetKeptAside(), m_sPath + ".damaged");
        EXPECT_FALSE(store.GetDamage().empty());
        // The entry is moved as it was: a folder stays a folder and a link stays a link, instead
        // of being replaced by a copy of what it points to.
        EXPECT_EQ(std::filesystem::symlink_status(m_sPath + ".damaged").type(), before.type());
        if (!sBefore.empty()) {
            EXPECT_EQ(ReadWhole(m_sPath + ".damaged"), sBefore);
        }
        // The new store must be a file of its own, not one reached through a link.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(m_sPath)));
        CRegKey key;
        ASSERT_EQ(CRegKey::Hive(EHive::eCurrentUser, store).Create("Software\\ZeriDarevo", key), ERROR_SUCCESS);
        std::string sValue;
        // Value1 was written by fill, so its absence shows that no old content was taken over.
        EXPECT_EQ(key.QueryValue("Value1", nullptr, &sValue), ERROR_FILE_NOT_FOUND) << "a new store";
        EXPECT_EQ(key.SetString("kept", "yes"), ERROR_SUCCESS);
    }
    // Reached after the link case, which wrote this text; opening, filling and closing the new
    // store must not have changed it.
    EXPECT_EQ(ReadWhole(sOutside), "someone else's");
}

// Gives the permission bits alone. It uses EXPECT because ASSERT cannot stand in a function that
// returns a value; if stat fails, the failure is recorded and the zeroed structure gives mode 0.
mode_t ModeOf(const std::string& sPath)
{
    struct stat st
    {
    };
    EXPECT_EQ(stat(sPath.c_str(), &st), 0) << sPath;
    return st.st_mode & 0777;
}

TEST_F(RegKeyTest, OurFilesAreTightenedTo0600)
{
    // Stays open through the whole test, because closing the last connection would normally remove
    // the -wal and -shm files.
    CRegistryStore first(m_sPath);
    CRegKey key;
    ASSERT_EQ(CRegKey::Hive(EHive::eCurrentUser, first).Create("x", key), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDword("n", 1), ERROR_SUCCESS);
    // While the first store is open, its -wal and -shm files exist.
    for (const char* pszSuffix : {"", "-wal", "-shm"}) {
        ASSERT_EQ(chmod((m_sPath + pszSuffix).c_str(), 0644), 0) << pszSuffix;
    }
    // Opening is what tightens the modes; no write through this store is needed.
    CRegistryStore second(m_sPath);
    ASSERT_EQ(second.GetOpenError(), ERROR_SUCCESS);
    for (const char* pszSuffix : {"", "-wal", "-shm"}) {
        EXPECT_EQ(ModeOf(m_sPath + pszSuffix), 0600u) << pszSuffix;
    }
}

// POSIX locks this process holds on a file, from /proc/locks.
int CountOwnLocks(const std::string& sPath)
{
    struct stat st
    {
    };
    if (stat(sPath.c_str(), &st) != 0) {
        return -1;
    }
    std::ifstream locks("/proc/locks");
    int iCount = 0;
    for (std::string sLine; std::getline(locks, sLine);) {
        std::istringstream fields(sLine);
        std::string sId, sKind, sMode, sAccess, sPid, sDevice;
        // The sixth field has the form major:minor:inode, so the inode is what follows the last
        // colon. A waiting lock has an arrow before its kind, which shifts the fields, and is
        // therefore not counted.
        fields >> sId >> sKind >> sMode >> sAccess >> sPid >> sDevice;
        if (sKind == "POSIX" && sPid == std::to_string(getpid())
            && sDevice.substr(sDevice.rfind(':') + 1) == std::to_string(st.st_ino)) {
            ++iCount;
        }
    }
    return iCount;
}

// Opening a second store on a file must not take away the locks SQLite holds
// on it for the first one (closing any descriptor of the file would).
TEST_F(RegKeyTest, ASecondStoreLeavesTheFirstOnesLocks)
{
    CRegistryStore first(m_sPath);
    CRegKey key;
    ASSERT_EQ(CRegKey::Hive(EHive::eCurrentUser, first).Create("x", key), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDword("n", 1), ERROR_SUCCESS);
    const int iBefore = CountOwnLocks(m_sPath);
    // Makes sure there is a lock to lose; without one the last check would prove nothing.
    ASSERT_GT(iBefore, 0); // a WAL connection keeps a shared lock on the file
    CRegistryStore second(m_sPath);
    ASSERT_EQ(second.GetOpenError(), ERROR_SUCCESS);
    // Asks only that locks remain: both stores belong to one process, so the number may change
    // when the second opens.
    EXPECT_GT(CountOwnLocks(m_sPath), 0);
}

// Another application's SQLite file, or a file of another user, is refused
// before anything in it changes.
TEST_F(RegKeyTest, ForeignDatabasesAndFilesOfOtherUsersStayByteIdentical)
{
    // Three ways to be foreign: tables without an application id, a different id with a table, and
    // a different id in a database with no tables, which could be mistaken for a new one.
    const struct
    {
        const char* pszName;
        const char* pszSql;
    } cases[] = {
        {"tables.db", "CREATE TABLE notes(text TEXT); INSERT INTO notes VALUES('mine');"},
        {"other-id.db", "PRAGMA application_id=42; CREATE TABLE t(x);"},
        {"other-id-only.db", "PRAGMA application_id=42;"},
    };
    for (const auto& c : cases) {
        const std::string sPath = m_folder / c.pszName;
        sqlite3* pDb = nullptr;
        ASSERT_EQ(sqlite3_open(sPath.c_str(), &pDb), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(pDb, c.pszSql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(pDb);
        // Our own files would be tightened to 0600, so a mode that is still 0644 afterwards shows
        // the file was refused before that step.
        ASSERT_EQ(chmod(sPath.c_str(), 0644), 0);
        const std::string sBefore = ReadWhole(sPath);
        {
            // Destroyed before the comparison, so that changes made on closing would show as well.
            CRegistryStore store(sPath);
            EXPECT_EQ(store.GetOpenError(), ERROR_BADDB) << c.pszName;
        }
        EXPECT_EQ(ReadWhole(sPath), sBefore) << c.pszName;
        EXPECT_EQ(ModeOf(sPath), 0644u) << c.pszName;
        // A -wal file would mean that the store had begun to work on the database before refusing
        // it.
        EXPECT_FALSE(std::filesystem::exists(sPath + "-wal")) << c.pszName;
    }

    // A store of another user, when the test may give a file away.
    {
        // Makes a valid store first, so that the owner is the only reason left to refuse the file.
        CRegistryStore store(m_sPath);
        ASSERT_EQ(store.GetOpenError(), ERROR_SUCCESS);
    }
    // Giving a file away normally needs root. Without that right the test ends as skipped, after
    // the cases above have run.
    if (chown(m_sPath.c_str(), 65534, 65534) != 0) {
        GTEST_SKIP() << "cannot give a file to another user here";
    }
    const std::string sBefore = ReadWhole(m_sPath);
    {
        CRegistryStore store(m_sPath);
        // The error differs from ERROR_BADDB, which speaks of the content; here the content is
        // fine and the owner is not.
        EXPECT_EQ(store.GetOpenError(), ERROR_ACCESS_DENIED);
    }
    EXPECT_EQ(ReadWhole(m_sPath), sBefore);
}

TEST(RegistryErrorText, KnownCodesHaveTheirMessageOthersTheirNumber)
{
    EXPECT_EQ(GetRegistryErrorText(ERROR_FILE_NOT_FOUND), "The file was not found");
    // A code without a text comes back as its decimal number, so a message built from it still
    // says which error it was.
    EXPECT_EQ(GetRegistryErrorText(4242), "4242");
}

} // namespace
} // namespace Zeq::Platform::Registry
