/*
 * Runs regtool command lines against a registry store in a test folder and checks exit status,
 * exact output and error text. The fixture splits a line into words, or takes the words
 * ready-made, and calls RunRegCommand on the one store it holds, so the commands of a test build
 * on what earlier ones left. Checks read the output of the latest run only. One test also opens
 * the same store through CRegKey to compare the stored bytes with the printed form.
 */
#include "platform/registry/RegCommand.h"

#include "platform/TestFolder.h"
#include "platform/registry/RegKey.h"

#include <gtest/gtest.h>

#include <sstream>

namespace Zeq::Platform::Registry {
namespace {

class RegCommandTest : public ::testing::Test
{
protected:
    // Runs a command line split at blanks; returns the exit status.
    int Run(const std::string& sLine)
    {
        // An empty line gives an empty vector, which is how the "" case below reaches the command
        // with no arguments. Quotes mean nothing here; an argument holding a blank has to go
        // through the other overload.
        std::vector<std::string> args;
        std::istringstream words(sLine);
        for (std::string sWord; words >> sWord;) {
            args.push_back(sWord);
        }
        return Run(args);
    }
    int Run(const std::vector<std::string>& args)
    {
        // Emptied before the run so that a check sees text of this run only, also when the run
        // prints nothing.
        m_sOut.clear();
        m_sErr.clear();
        return RunRegCommand(args, *m_pStore, m_sOut, m_sErr);
    }

    // Declared before the store because members are built in this order: the store's path comes
    // from the folder, and on destruction the store goes before the folder does.
    CTestFolder m_folder;
    std::unique_ptr<CRegistryStore> m_pStore = std::make_unique<CRegistryStore>(m_folder / "registry.db");
    std::string m_sOut;
    std::string m_sErr;
};

TEST_F(RegCommandTest, AddedValuesQueryBackInTheirStoredForm)
{
    struct Case
    {
        const char* pszAdd;
        const char* pszLine;
        std::string sBytes;
    };
    // Lengths are given because the data holds zero bytes: "hello" with 6 takes in its terminating
    // zero. 4294967296 is 2 to the power 32, so in little-endian order its fifth byte is 1.
    const Case cases[] = {
        {"/v Text /d hello", "    Text    REG_SZ    hello\n", std::string("hello", 6)},
        {"/v E /t reg_expand_sz /d %HOME%", "    E    REG_EXPAND_SZ    %HOME%\n", std::string("%HOME%", 7)},
        {"/v M /t REG_MULTI_SZ /d a\\0b", "    M    REG_MULTI_SZ    a\\0b\n", std::string("a\0b\0\0", 5)},
        {"/v D /t REG_DWORD /d 0x1F", "    D    REG_DWORD    0x1f\n", std::string("\x1F\0\0\0", 4)},
        {"/v B /t REG_DWORD_BIG_ENDIAN /d 1", "    B    REG_DWORD_BIG_ENDIAN    0x1\n",
            std::string("\0\0\0\x01", 4)},
        {"/v Q /t REG_QWORD /d 4294967296", "    Q    REG_QWORD    0x100000000\n",
            std::string("\0\0\0\0\x01\0\0\0", 8)},
        {"/v Bin /t REG_BINARY /d 00ff10", "    Bin    REG_BINARY    00FF10\n", std::string("\0\xFF\x10", 3)},
        {"/ve /d default", "    (Default)    REG_SZ    default\n", std::string("default", 8)},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Run(std::string("add HKCU\\Software\\Tool ") + c.pszAdd + " /f"), 0) << c.pszAdd << m_sErr;
        std::string sName = c.pszAdd;
        // Cuts the name out of the add arguments: in "/v Text /d hello" the blank after the name
        // is at 7, so four characters from 3 give "Text". "/v E" is not taken for "/ve", since its
        // third character is a blank.
        sName = sName.rfind("/ve", 0) == 0 ? "/ve" : "/v " + sName.substr(3, sName.find(' ', 3) - 3);
        // Key and hive are typed in other letters than at the add. The heading expected below
        // shows the hive's full name but the rest of the path as typed here, not as stored.
        ASSERT_EQ(Run("query hkey_current_user\\software\\TOOL " + sName), 0) << c.pszAdd << m_sErr;
        EXPECT_EQ(m_sOut, "\nHKEY_CURRENT_USER\\software\\TOOL\n" + std::string(c.pszLine)) << c.pszAdd;
    }
    CRegKey key;
    ASSERT_EQ(CRegKey::Hive(EHive::eCurrentUser, *m_pStore).Open("Software\\Tool", key), ERROR_SUCCESS);
    for (const auto& c : cases) {
        std::string sData;
        std::string sName;
        uint32_t uiType = 0;
        // The position in the array serves as the value index, since values enumerate in the order
        // they were written. The loop must go by reference, or &c would not point into the array.
        const uint32_t uiIndex = static_cast<uint32_t>(&c - cases);
        ASSERT_EQ(key.EnumValue(uiIndex, sName, &uiType, &sData), ERROR_SUCCESS);
        EXPECT_EQ(sData, c.sBytes) << c.pszAdd;
    }
}

// Without /s the key's values come first, then its sub-keys by name only; with /s each key gets a
// block of its own.
TEST_F(RegCommandTest, QueryListsValuesAndSubKeysRecursively)
{
    ASSERT_EQ(Run("add HKLM\\A /v x /t REG_DWORD /d 1"), 0);
    ASSERT_EQ(Run("add HKLM\\A\\B /v y /d t"), 0);
    // A key without values: under /s it must still show its heading.
    ASSERT_EQ(Run("add HKLM\\A\\C"), 0);
    ASSERT_EQ(Run("query HKLM\\A"), 0);
    EXPECT_EQ(m_sOut,
        "\nHKEY_LOCAL_MACHINE\\A\n    x    REG_DWORD    0x1\n"
        "\nHKEY_LOCAL_MACHINE\\A\\B\nHKEY_LOCAL_MACHINE\\A\\C\n");
    ASSERT_EQ(Run("query HKLM\\A /s"), 0);
    EXPECT_EQ(m_sOut,
        "\nHKEY_LOCAL_MACHINE\\A\n    x    REG_DWORD    0x1\n"
        "\nHKEY_LOCAL_MACHINE\\A\\B\n    y    REG_SZ    t\n"
        "\nHKEY_LOCAL_MACHINE\\A\\C\n");
}

TEST_F(RegCommandTest, DeleteRemovesValuesAndTrees)
{
    ASSERT_EQ(Run("add HKCU\\K\\Sub /v a /d 1"), 0);
    ASSERT_EQ(Run("add HKCU\\K /v b /d 2"), 0);
    ASSERT_EQ(Run("add HKCU\\K /v c /d 3"), 0);
    // The value was added as b; the other letter case must find it.
    ASSERT_EQ(Run("delete HKCU\\K /v B"), 0);
    EXPECT_NE(Run("query HKCU\\K /v b"), 0);
    EXPECT_EQ(m_sErr, "ERROR: The file was not found\n");
    // Takes a value-only path: c goes, while the sub-key Sub stays and is listed below.
    ASSERT_EQ(Run("delete HKCU\\K /va /f"), 0);
    ASSERT_EQ(Run("query HKCU\\K"), 0);
    EXPECT_EQ(m_sOut, "\nHKEY_CURRENT_USER\\K\n\nHKEY_CURRENT_USER\\K\\Sub\n");
    // The key still has a sub-key here, so this shows that the command deletes whole trees.
    ASSERT_EQ(Run("delete HKCU\\K"), 0);
    EXPECT_NE(Run("query HKCU\\K"), 0);
}

TEST_F(RegCommandTest, BadInputIsRefusedAndChangesNothing)
{
    // The value that each refused command aims at; the query at the end must still find 7.
    ASSERT_EQ(Run("add HKCU\\K /v n /t REG_DWORD /d 7"), 0);
    // Each is refused as arguments (2), its message naming the bad word.
    const std::pair<const char*, const char*> kBad[] = {
        {"add HKCU\\K /v n /t REG_DWORD /d 4294967296", "ERROR: Invalid data for REG_DWORD: 4294967296\n"},
        {"add HKCU\\K /v n /t REG_DWORD /d -1", "ERROR: Invalid data for REG_DWORD: -1\n"},
        {"add HKCU\\K /v n /t REG_DWORD /d 12abc", "ERROR: Invalid data for REG_DWORD: 12abc\n"},
        {"add HKCU\\K /v n /t REG_BINARY /d 0g", "ERROR: Invalid data for REG_BINARY: 0g\n"},
        {"add HKCU\\K /v n /t REG_BINARY /d 123", "ERROR: Invalid data for REG_BINARY: 123\n"},
        {"add HKCU\\K /v n /t REG_WORD /d 1", "ERROR: Invalid type REG_WORD.\n"},
        {"add HKCR\\K /v n /d 1", "ERROR: Invalid key name HKCR\\K.\n"},
        {"add HKCU\\K /t REG_DWORD /d 1", "ERROR: /t and /d need /v or /ve.\n"},
        {"query HKCU\\K /v", "ERROR: Invalid syntax near /v.\n"},
        {"query HKCU\\K /t REG_SZ", "ERROR: Invalid syntax near /t.\n"},
        {"delete HKCU\\K /v n /va", "ERROR: Invalid syntax.\n"},
        {"remove HKCU\\K", "ERROR: Invalid command remove.\n"},
        {"bogus x", "ERROR: Invalid command bogus.\n"},
        {"query", "ERROR: Invalid syntax.\n"},
        {"", "ERROR: Invalid syntax.\n"},
    };
    for (const auto& [pszLine, pszError] : kBad) {
        EXPECT_EQ(Run(pszLine), 2) << pszLine;
        // Compares the first line only, as more may follow it. With no line break at all, npos + 1
        // wraps to 0 and the empty text fails the comparison.
        EXPECT_EQ(m_sErr.substr(0, m_sErr.find('\n') + 1), pszError) << pszLine;
        EXPECT_EQ(m_sOut, "") << pszLine;
    }
    // Numbers and bytes are digits only: no blanks or signs that the C
    // library's conversions would skip or accept.
    const std::pair<const char*, const char*> kBadData[] = {
        {"REG_QWORD", " -1"},
        {"REG_QWORD", "\t5"},
        {"REG_DWORD", " 5"},
        {"REG_DWORD", "0x-1"},
        {"REG_DWORD", "0x 1"},
        {"REG_DWORD", "0x"},
        {"REG_BINARY", " f"},
        {"REG_BINARY", "-1"},
    };
    for (const auto& [pszType, pszData] : kBadData) {
        // Passed as separate words, because splitting a line at blanks would remove the very
        // blanks under test.
        EXPECT_EQ(Run({"add", "HKCU\\K", "/v", "n", "/t", pszType, "/d", pszData}), 2) << pszData;
        // rfind from position 0 asks whether the text starts with the prefix.
        EXPECT_EQ(m_sErr.rfind("ERROR: ", 0), 0u) << pszData;
    }
    ASSERT_EQ(Run("query HKCU\\K /v n"), 0);
    EXPECT_EQ(m_sOut, "\nHKEY_CURRENT_USER\\K\n    n    REG_DWORD    0x7\n");
}

// Help goes to standard output and succeeds; a failed operation is 1, not
// the 2 of bad arguments.
TEST_F(RegCommandTest, HelpAndFailuresHaveTheirOwnStatus)
{
    for (const char* pszHelp : {"--help", "-h", "/?"}) {
        EXPECT_EQ(Run(pszHelp), 0) << pszHelp;
        EXPECT_EQ(m_sOut.rfind("Usage:\n  regtool query", 0), 0u) << pszHelp;
        EXPECT_EQ(m_sErr, "") << pszHelp;
    }
    EXPECT_EQ(Run("query HKCU\\Missing"), 1);
    EXPECT_EQ(m_sErr, "ERROR: The file was not found\n");
}

} // namespace
} // namespace Zeq::Platform::Registry
