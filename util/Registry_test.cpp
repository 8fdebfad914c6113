/*
 * Checks the registry helpers against a store file in a temporary folder. Values go in through one
 * function and come out through another, or as raw type and bytes, so a mistake made alike in a
 * writer and its reader can still show. The fixture's tests start with a fresh store, which also
 * serves the AppReg calls; the last test does without the fixture and installs a store that fails
 * to open. Several tests walk a table of cases, where SCOPED_TRACE names the case that failed. The
 * cases of one table share a store, so what one leaves behind is there for the next.
 */
#include "util/Registry.h"

#include "util/LabelSettings.h"
#include "util/RegistryTesting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace Zeq::Ng {
namespace {

using namespace Platform;
using namespace Platform::Registry;

using RegistryTest = CRegistryFixture;

// Writes through one spelling of the path and reads, lists and deletes through another, so a call
// that kept the leading backslashes would miss the key. The third case writes with three
// backslashes and reads with one.
TEST_F(RegistryTest, LeadingBackslashesAddressTheSameKey)
{
    struct TCase
    {
        const char* pszWritePath;
        const char* pszReadPath;
    };
    const TCase cases[] = {
        {"A\\B", "\\A\\B"},
        {"\\A\\B", "A\\B"},
        {"\\\\\\A\\B", "\\A\\B"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.pszWritePath) + " / " + c.pszReadPath);
        ASSERT_TRUE(RegWriteInt(m_root, c.pszWritePath, "Int", -5));
        ASSERT_TRUE(RegWriteDword(m_root, c.pszWritePath, "Dword", 7));
        // Bit 40 lies above the low 32 bits, so a value cut to a DWORD would read back as 0.
        ASSERT_TRUE(RegWriteQword(m_root, c.pszWritePath, "Qword", 1ull << 40));
        ASSERT_TRUE(RegWriteString(m_root, c.pszWritePath, "Text", "hello"));
        EXPECT_EQ(RegReadInt(m_root, c.pszReadPath, "Int", 0), -5);
        EXPECT_EQ(RegReadDword(m_root, c.pszReadPath, "Dword", 0), 7u);
        EXPECT_EQ(RegReadQword(m_root, c.pszReadPath, "Qword", 0), 1ull << 40);
        EXPECT_EQ(RegReadString(m_root, c.pszReadPath, "Text", "-"), "hello");
        uint32_t uiValue = 0;
        EXPECT_TRUE(RegQueryDword(m_root, c.pszReadPath, "Dword", uiValue));
        EXPECT_EQ(uiValue, 7u);
        std::string sText;
        EXPECT_TRUE(RegQueryString(m_root, c.pszReadPath, "Text", sText));
        EXPECT_EQ(sText, "hello");
        // The four names written above must stand under one key; a spelling that led to a second
        // key would split the list.
        EXPECT_EQ(RegGetValueNames(m_root, c.pszReadPath).size(), 4u);
        EXPECT_TRUE(RegRemoveValue(m_root, c.pszReadPath, "Text"));
        // Deleting through the reading path proves once more that it is the same key, and it
        // leaves nothing that the next case could read instead of its own values.
        EXPECT_TRUE(RegDeleteKeyRecursive(m_root, c.pszReadPath));
        EXPECT_FALSE(m_registry.KeyExists("A\\B"));
    }
}

// Each reader gives its result as text, with a default that marks "absent".
TEST_F(RegistryTest, TypedReadersTreatOtherTypesAsAbsent)
{
    using TReader = std::function<std::string()>;
    // A local copy lets the lambdas capture the key by value; naming m_root in them would capture
    // the fixture's this pointer.
    const CRegKey root = m_root;
    const TReader readInt = [root] { return std::to_string(RegReadInt(root, "K", "V", -1)); };
    const TReader readDword = [root] { return std::to_string(RegReadDword(root, "K", "V", 99)); };
    const TReader readQword = [root] { return std::to_string(RegReadQword(root, "K", "V", 99)); };
    const TReader readString = [root] { return RegReadString(root, "K", "V", "default"); };
    // The query readers put the output variable into their text even on failure, so "false/42"
    // shows both the result and that the variable kept its old value.
    const TReader queryDword = [root] {
        uint32_t uiValue = 42;
        return RegQueryDword(root, "K", "V", uiValue) ? std::to_string(uiValue)
                                                      : "false/" + std::to_string(uiValue);
    };
    const TReader queryString = [root] {
        std::string sText = "kept";
        return RegQueryString(root, "K", "V", sText) ? sText : "false/" + sText;
    };
    struct TCase
    {
        const char* pszWhat;
        uint32_t uiType;
        std::string data;
        TReader reader;
        std::string sExpected;
    };
    // Data with zeros inside needs an explicit length, because a std::string made from a plain
    // literal ends at the first zero: "ab\0cd" with 5 keeps all five bytes, while "abc" has no
    // closing zero at all. Numbers are little-endian, so fe ff ff ff is 0xfffffffe, which is -2 as
    // an int. In the Windows-1252 case the byte FC is not valid UTF-8 and becomes C3 BC, and 80
    // becomes the euro sign, E2 82 AC.
    const TCase cases[] = {
        {"empty REG_SZ of size 0", REG_SZ, std::string(), readString, ""},
        {"empty REG_SZ of one zero", REG_SZ, std::string(1, '\0'), readString, ""},
        {"REG_SZ without its zero", REG_SZ, "abc", readString, "abc"},
        {"REG_SZ ends at the first zero", REG_SZ, std::string("ab\0cd", 5), readString, "ab"},
        {"REG_EXPAND_SZ as text", REG_EXPAND_SZ, std::string("%HOME%\0", 7), readString, "default"},
        {"REG_MULTI_SZ as text", REG_MULTI_SZ, std::string("a\0b\0\0", 5), readString, "default"},
        {"REG_EXPAND_SZ as DWORD", REG_EXPAND_SZ, std::string("1\0", 2), readDword, "99"},
        {"REG_MULTI_SZ as DWORD", REG_MULTI_SZ, std::string("1\0\0", 3), readInt, "-1"},
        {"REG_QWORD as int", REG_QWORD, std::string("\x05\0\0\0\0\0\0\0", 8), readInt, "-1"},
        {"REG_QWORD as DWORD", REG_QWORD, std::string("\x05\0\0\0\0\0\0\0", 8), readDword, "99"},
        {"REG_DWORD as QWORD", REG_DWORD, std::string("\x05\0\0\0", 4), readQword, "99"},
        {"REG_DWORD of two bytes", REG_DWORD, std::string("\x05\0", 2), readDword, "99"},
        {"REG_DWORD as int", REG_DWORD, std::string("\xfe\xff\xff\xff", 4), readInt, "-2"},
        {"REG_SZ as DWORD query", REG_SZ, std::string("5\0", 2), queryDword, "false/42"},
        {"REG_BINARY as text query", REG_BINARY, "abc", queryString, "false/kept"},
        {"REG_SZ query", REG_SZ, std::string("x\0", 2), queryString, "x"},
        // Texts are UTF-8; one written in Windows-1252 by an older version reads as before.
        {"REG_SZ in UTF-8", REG_SZ, std::string("\xD0\x96\xE2\x82\xAC\xF0\x9F\x98\x80\0", 10), readString,
            "\xD0\x96\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"REG_SZ in Windows-1252", REG_SZ, std::string("f\xFCr \x80\0", 7), queryString, "f\xC3\xBCr \xE2\x82\xAC"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        // Each case overwrites the same value, type included, so the readers can keep one fixed
        // path and name.
        ASSERT_TRUE(m_registry.SetRaw("K", "V", c.uiType, c.data));
        EXPECT_EQ(c.reader(), c.sExpected);
    }
    // With the key itself gone, the readers must act just as they do for a value of the wrong
    // type.
    ASSERT_TRUE(RegDeleteKeyRecursive(m_root, "K"));
    EXPECT_EQ(readString(), "default");
    EXPECT_EQ(queryDword(), "false/42");
}

// Reads the values back with the key's own QueryValue instead of the typed readers, which would
// hide the exact bytes. An empty text is stored as its single closing zero, whereas the buffer
// writer stores just the two bytes it is given and adds none.
TEST_F(RegistryTest, WritersStoreTheirTypeAndBytes)
{
    ASSERT_TRUE(RegWriteString(m_root, "W\\X\\Y", "Empty", ""));
    ASSERT_TRUE(RegWriteStringBuffer(m_root, "W\\X\\Y", "Buffer", "ab", 2));
    ASSERT_TRUE(RegWriteInt(m_root, "W\\X\\Y", "Int", -1));
    ASSERT_TRUE(RegWriteQword(m_root, "W\\X\\Y", "Qword", 0x0102030405060708ull));
    struct TCase
    {
        const char* pszName;
        uint32_t uiType;
        std::string data;
    };
    const TCase cases[] = {
        {"Empty", REG_SZ, std::string(1, '\0')},
        {"Buffer", REG_SZ, "ab"},
        {"Int", REG_DWORD, "\xff\xff\xff\xff"},
        {"Qword", REG_QWORD, "\x08\x07\x06\x05\x04\x03\x02\x01"},
    };
    CRegKey key;
    // This also shows that the first write created the whole path, since nothing made W or W\X
    // beforehand.
    ASSERT_EQ(m_root.Open("W\\X\\Y", key), ERROR_SUCCESS);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        // REG_NONE is none of the expected types, so a query that left the type unset would fail
        // the comparison.
        uint32_t uiType = REG_NONE;
        std::string sData;
        ASSERT_EQ(key.QueryValue(c.pszName, &uiType, &sData), ERROR_SUCCESS);
        EXPECT_EQ(uiType, c.uiType);
        EXPECT_EQ(sData, c.data);
    }
}

// The text "abc" is stored with its closing zero, 4 bytes in all. A capacity of 4 is therefore the
// exact fit and 3 is one byte short; the query must then fail and not deliver a part.
TEST_F(RegistryTest, BinaryQueryReadsAnyTypeWithinItsCapacity)
{
    ASSERT_TRUE(RegWriteString(m_root, "B", "Text", "abc"));
    struct TCase
    {
        uint32_t uiCapacity;
        bool bRead;
    };
    const TCase cases[] = {{4, true}, {16, true}, {3, false}, {0, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.uiCapacity);
        char buffer[16];
        // The filler shows whether a refused query touched the buffer: its first four bytes must
        // still be "xxxx".
        std::memset(buffer, 'x', sizeof(buffer));
        EXPECT_EQ(RegQueryBinary(m_root, "\\B", "Text", buffer, c.uiCapacity), c.bRead);
        EXPECT_EQ(std::string(buffer, 4), c.bRead ? std::string("abc\0", 4) : "xxxx");
    }
    char buffer[4];
    EXPECT_FALSE(RegQueryBinary(m_root, "B", "Missing", buffer, sizeof(buffer)));
}

// The deleted key has a branch three levels deep and a second one beside it, so removing only
// direct children or only the first branch is not enough. Top\Keep has the same parent and must
// survive.
TEST_F(RegistryTest, RecursiveDeleteRemovesEveryLevelBelowTheKey)
{
    ASSERT_TRUE(RegWriteDword(m_root, "Top\\One\\Two\\Three", "V", 1));
    ASSERT_TRUE(RegWriteDword(m_root, "Top\\One\\Side", "V", 1));
    ASSERT_TRUE(RegWriteDword(m_root, "Top\\Keep", "V", 1));
    EXPECT_TRUE(RegDeleteKeyRecursive(m_root, "\\Top\\One"));
    EXPECT_FALSE(m_registry.KeyExists("Top\\One"));
    EXPECT_TRUE(m_registry.KeyExists("Top\\Keep"));
    // Deleting a key that is already gone reports false, as does one that was not created.
    EXPECT_FALSE(RegDeleteKeyRecursive(m_root, "Top\\One"));
    EXPECT_FALSE(RegDeleteKeyRecursive(m_root, "Missing"));
}

// The two listings are ordered differently. Subkeys come sorted, a before b although b was created
// first; values come in the order they were written, Second before Large and V before Only.
TEST_F(RegistryTest, ListingsGiveNamesInEnumerationOrder)
{
    ASSERT_TRUE(RegWriteDword(m_root, "L\\b", "V", 1));
    ASSERT_TRUE(RegWriteDword(m_root, "L\\a", "V", 1));
    ASSERT_TRUE(RegWriteString(m_root, "L", "Second", "x"));
    // The 2000 bytes of data must not keep the name out of the listing, which depends on names
    // alone.
    ASSERT_TRUE(m_registry.SetRaw("L", "Large", REG_BINARY, std::string(2000, 'z')));
    ASSERT_TRUE(RegWriteDword(m_root, "L\\a", "Only", 1));
    struct TCase
    {
        const char* pszPath;
        bool bSubKeys;
        std::vector<std::string> expected;
    };
    // Extra backslashes at both ends of the path are ignored, and a missing key gives the same
    // empty list as a key without entries.
    const TCase cases[] = {
        {"L", true, {"a", "b"}},
        {"\\\\L\\\\", true, {"a", "b"}},
        {"L", false, {"Second", "Large"}},
        {"L\\a", true, {}},
        {"L\\a", false, {"V", "Only"}},
        {"Missing", true, {}},
        {"Missing", false, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.pszPath) + (c.bSubKeys ? " keys" : " values"));
        EXPECT_EQ(c.bSubKeys ? RegGetSubKeyNames(m_root, c.pszPath) : RegGetValueNames(m_root, c.pszPath),
            c.expected);
    }
}

TEST_F(RegistryTest, ForkedChildWriteIsSeenByTheParentAtOnce)
{
    // The parent reads before the fork, so its store has already looked at this value; an answer
    // remembered from here would make the last check fail.
    ASSERT_EQ(RegReadDword(m_root, "Shared", "FromChild", 0), 0u);
    const pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
        // The child opens the same file through a store of its own and leaves the inherited one
        // alone, as a separate process would.
        CRegistryStore store(m_registry.Store().GetPath());
        const bool bWritten
            = RegWriteDword(CRegKey::Hive(EHive::eCurrentUser, store), "\\Shared", "FromChild", 1234);
        // _exit ends the child without running destructors or exit handlers, so it neither
        // continues with the test run nor removes the temporary folder that the parent still uses.
        _exit(bWritten ? 0 : 1);
    }
    int iStatus = 0;
    // Waiting for the child puts its write before the parent's second read.
    ASSERT_EQ(waitpid(pid, &iStatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0);
    EXPECT_EQ(RegReadDword(m_root, "Shared", "FromChild", 0), 1234u);
}

TEST_F(RegistryTest, ApplicationProfileLivesUnderTheProductKey)
{
    const std::string sAppPath = "SOFTWARE\\" + GetCompanyName() + "\\" + GetProductName();
    EXPECT_EQ(AppRegGetString("Section", "Name", "default"), "default");
    // Reading a default must not create the section's key as a side effect.
    EXPECT_FALSE(m_registry.KeyExists(sAppPath + "\\Section"));

    ASSERT_TRUE(AppRegWriteString("\\Section", "Name", "text"));
    // The top bit is set on purpose: the same four bytes read as 0xfffffffe through the DWORD
    // reader and as -2 through the int reader.
    ASSERT_TRUE(AppRegWriteDword("Section", "Dword", 0xfffffffe));
    ASSERT_TRUE(AppRegWriteQword("Section", "Qword", 1ull << 35));
    EXPECT_EQ(RegReadString(m_root, sAppPath + "\\Section", "Name", ""), "text");
    EXPECT_EQ(AppRegGetString("Section", "Name", "default"), "text");
    EXPECT_EQ(AppRegGetDword("Section", "Dword", 0), 0xfffffffeu);
    EXPECT_EQ(AppRegGetInt("Section", "Dword", 0), -2);
    EXPECT_EQ(AppRegGetQword("Section", "Qword", 0), 1ull << 35);
    // Readers pass the section as it is given.
    EXPECT_EQ(AppRegGetString("\\Section", "Name", "default"), "default");
    // Another type is absent.
    EXPECT_EQ(AppRegGetQword("Section", "Dword", 5), 5u);
    EXPECT_EQ(AppRegGetDword("Section", "Qword", 5), 5u);
    // Name holds a text, so the int reader reports false and must leave the 3 in place.
    int32_t iValue = 3;
    EXPECT_FALSE(AppRegReadInt("Section", "Name", iValue));
    EXPECT_EQ(iValue, 3);
    std::string sText;
    EXPECT_TRUE(AppRegReadString("Section", "Name", sText));
    EXPECT_EQ(sText, "text");
}

// Runs without the fixture, because it has to install its own application store.
TEST(RegistryWithoutStoreTest, ApplicationProfileGivesDefaultsAndWritesNothing)
{
    Platform::CTestFolder folder;
    // The parent folder does not exist, so the file can't be created. The constructor still
    // returns, and the error is asked for with GetOpenError.
    CRegistryStore broken(folder / "missing-folder/registry.db");
    ASSERT_NE(broken.GetOpenError(), ERROR_SUCCESS);
    SetAppRegistryStore(&broken);
    CRegKey key;
    EXPECT_FALSE(OpenAppRegistryKey(key));
    EXPECT_EQ(AppRegGetString("Section", "Name", "default"), "default");
    EXPECT_EQ(AppRegGetQword("Section", "Name", 9), 9u);
    EXPECT_FALSE(AppRegWriteString("Section", "Name", "text"));
    // The application holds only a pointer to the local store, so it must be reset before the
    // store goes out of scope.
    SetAppRegistryStore(nullptr);
}

} // namespace
} // namespace Zeq::Ng
