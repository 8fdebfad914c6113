#include "ui/contacts/SpeedDialStore.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "client/stores/Contact.h"
#include "client/stores/ContactStore.h"
#include "framework/core/LogCapture.h"
#include "util/RegistryKey.h"
#include "util/RegistryTesting.h"

namespace Zeq::Ng {
namespace {

std::string ReadAll(const std::string& sPath)
{
    std::ifstream file(sPath, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteAll(const std::string& sPath, const std::string& sText)
{
    std::filesystem::create_directories(std::filesystem::path(sPath).parent_path());
    std::ofstream(sPath, std::ios::binary) << sText;
}

class SpeedDialStoreTest : public ::testing::Test
{
protected:
    std::string DataFolder() const { return m_registry.Folder().Path() + "/data/ZeriDarevo"; }
    std::string FilePath(const std::string& sName = "bob@work") const
    {
        return DataFolder() + "/SpeedDial_" + sName + ".dat";
    }
    bool SetRegistryValue(const std::string& sName, const std::string& sValue)
    {
        CRegistryKey section;
        return section.OpenAppSubKey("SpeedDial", true) && section.SetString(sName, sValue);
    }
    bool RegistrySectionExists()
    {
        CRegistryKey section;
        return section.OpenAppSubKey("SpeedDial", false);
    }

    CTestRegistry m_registry;
    CSpeedDialStore m_store;
};

// One "number=user name;kind" line per binding, in number order without
// regard to case; '*' in the user name becomes '@' in the file name.
TEST_F(SpeedDialStoreTest, WritesOneLinePerBindingInNumberOrder)
{
    m_store.Load("bob*work");
    EXPECT_EQ(m_store.GetUserName(), "bob@work");
    EXPECT_TRUE(m_store.AddEntry("bob", TContact::kAccount, "7", false));
    EXPECT_TRUE(m_store.AddEntry("alice", TContact::kPhone, "12", false));
    EXPECT_TRUE(m_store.AddEntry("carol", 0, "B2", false));
    EXPECT_TRUE(m_store.AddEntry("dave", 3, "a1", true));
    EXPECT_EQ(ReadAll(FilePath()), "12=alice;2\r\n7=bob;1\r\na1=dave;3\r\nB2=carol;0\r\n");
    EXPECT_FALSE(m_store.AddEntry("", 1, "9", true));
    EXPECT_FALSE(m_store.AddEntry("erin", 1, "", true));
    m_store.Clear();
    EXPECT_FALSE(m_store.Save()) << "no user";
}

// Lines are trimmed at both ends only; a line without ';' binds kind 0,
// which any kind of that user name finds when it has no binding of its own.
TEST_F(SpeedDialStoreTest, ReadsTheLinesOfTheFile)
{
    WriteAll(FilePath(), " 7 = bob ;2\r\n12=alice\nnoequals\r\n=9;1\r\n5=;2\r\n\r\n 8=carl;1 \r\n");
    m_store.Load("bob@work");
    std::string sUser;
    uint32_t uiKind = 9;
    ASSERT_TRUE(m_store.GetByNumber("7 ", sUser, uiKind));
    EXPECT_EQ(sUser, " bob ");
    EXPECT_EQ(uiKind, 2u);
    EXPECT_FALSE(m_store.GetByNumber("7", sUser, uiKind));
    EXPECT_EQ(m_store.GetNumberForContact("alice", 1), "12");
    EXPECT_EQ(m_store.GetNumberForContact("alice", 2), "12");
    EXPECT_EQ(m_store.GetNumberForContact("carl", 1), "8");
    EXPECT_EQ(m_store.GetNumberForContact("carl", 2), "");
    EXPECT_EQ(m_store.GetCount(), 3u);
}

// The older registry form: SpeedDial05 and SpeedDial42 become the numbers
// 5 and 42 (a value without ';' has kind 0); while it is there it is the
// whole store, written to the file in place of what the file held, and
// the section goes. Once: the next log-on reads the file alone.
TEST_F(SpeedDialStoreTest, ImportsTheRegistryValuesOnceAndDeletesThem)
{
    WriteAll(FilePath(), "9=erin;1\r\n5=gina;1\r\n");
    ASSERT_TRUE(SetRegistryValue("SpeedDial05", "carol;2"));
    ASSERT_TRUE(SetRegistryValue("SpeedDial42", "dave"));
    ASSERT_TRUE(SetRegistryValue("SpeedDial07", ""));
    ASSERT_TRUE(SetRegistryValue("SpeedDial100", "frank;1"));
    m_store.Load("bob*work");
    EXPECT_FALSE(RegistrySectionExists());
    EXPECT_EQ(ReadAll(FilePath()), "42=dave;0\r\n5=carol;2\r\n");
    EXPECT_EQ(ReadAll(FilePath() + ".damaged"), "9=erin;1\r\n5=gina;1\r\n") << "the file it replaced is kept";
    EXPECT_EQ(m_store.GetNumberForContact("gina", 1), "");
    ASSERT_TRUE(m_store.AddEntry("carol", 2, "6", true));
    m_store.Load("bob*work");
    EXPECT_EQ(m_store.GetNumberForContact("carol", 2), "6") << "read again from the file alone";
    EXPECT_EQ(m_store.GetCount(), 2u);
}

// Files and registry values of older versions hold names in Windows-1252:
// they bind the contact of that name, and the file is written in UTF-8.
TEST_F(SpeedDialStoreTest, NamesInWindows1252ReadAsMeantAndAreWrittenInUtf8)
{
    WriteAll(FilePath(), "5=Ren\xE9 Stra\xDF" "e \x8E\x80;2\r\n6=\xD0\x96" "enya;2\r\n");
    m_store.Load("bob*work");
    EXPECT_EQ(m_store.GetNumberForContact("Ren\xC3\xA9 Stra\xC3\x9F" "e \xC5\xBD\xE2\x82\xAC", 2), "5");
    EXPECT_EQ(m_store.GetNumberForContact("\xD0\x96" "enya", 2), "6");
    ASSERT_TRUE(m_store.AddEntry("carol", 1, "7", true));
    EXPECT_EQ(ReadAll(FilePath()),
        "5=Ren\xC3\xA9 Stra\xC3\x9F" "e \xC5\xBD\xE2\x82\xAC;2\r\n6=\xD0\x96" "enya;2\r\n7=carol;1\r\n");

    ASSERT_TRUE(SetRegistryValue("SpeedDial08", "Ren\xE9;2"));
    m_store.Load("bob*work");
    EXPECT_EQ(m_store.GetNumberForContact("Ren\xC3\xA9", 2), "8");
    EXPECT_EQ(ReadAll(FilePath()), "8=Ren\xC3\xA9;2\r\n");
}

// One number per contact and one contact per number.
TEST_F(SpeedDialStoreTest, ANewBindingUnbindsTheOldOnes)
{
    m_store.Load("bob@work");
    m_store.AddEntry("B", 1, "7", true);
    m_store.AddEntry("A", 1, "7", true);
    EXPECT_EQ(m_store.GetNumberForContact("B", 1), "");
    EXPECT_EQ(ReadAll(FilePath()), "7=A;1\r\n");
    m_store.AddEntry("A", 1, "8", true);
    std::string sUser;
    uint32_t uiKind = 0;
    EXPECT_FALSE(m_store.GetByNumber("7", sUser, uiKind));
    EXPECT_EQ(ReadAll(FilePath()), "8=A;1\r\n");
    m_store.RemoveByContact("A", 1);
    EXPECT_EQ(ReadAll(FilePath()), "");
}

TEST_F(SpeedDialStoreTest, FindsTheBoundContactInTheContactStore)
{
    CContactStore contacts;
    auto* pPhone = new TContact;
    pPhone->userName = "pat";
    pPhone->kind = TContact::kPhone;
    contacts.Put(pPhone);
    m_store.Load("bob");
    m_store.AddEntry("pat", 0, "3", false);
    m_store.AddEntry("gone", 1, "4", false);
    TContact contact;
    ASSERT_TRUE(m_store.FindContactByNumber(contacts, "3", contact)) << "kind 0 tries a phone contact too";
    EXPECT_EQ(contact.kind, TContact::kPhone);
    EXPECT_FALSE(m_store.FindContactByNumber(contacts, "4", contact));
    EXPECT_FALSE(m_store.FindContactByNumber(contacts, "5", contact));
}

// Damaged lines: a clear error, the good lines kept, and the file kept
// beside the next one so nothing is lost.
TEST_F(SpeedDialStoreTest, BadLinesAreReportedAndNothingIsLost)
{
    struct Case
    {
        const char* pszName;
        std::string sLine;
        const char* pszError;
    };
    const Case cases[] = {
        {"no '='", "12 alice;1", "no number before '='"},
        {"'=' first", "=alice;1", "no number before '='"},
        {"no user name", "12=;1", "no user name"},
        {"41-character number", std::string(41, '1') + "=alice;1", "longer than 40"},
        {"41-character user name", "12=" + std::string(41, 'a') + ";1", "longer than 40"},
        {"zero byte", "12=al" + std::string(1, '\0') + "ice;1", "zero byte"},
        {"huge kind", "12=alice;99999999999", "kind out of range"},
        {"negative kind", "12=alice;-1", "kind out of range"},
    };
    // Each damaged file keeps a name of its own beside the new one: an
    // older copy there neither blocks the save nor is replaced.
    int iKept = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        const std::string sFile = "1=good;1\r\n" + c.sLine + "\r\n";
        WriteAll(FilePath(), sFile);
        CSpeedDialStore store;
        std::string sError;
        store.Load("bob@work");
        EXPECT_FALSE(store.ReadFile(FilePath(), sError));
        EXPECT_NE(sError.find(c.pszError), std::string::npos) << sError;
        EXPECT_EQ(sError.rfind("line 2: ", 0), 0u) << sError;
        EXPECT_EQ(store.GetCount(), 1u);
        store.AddEntry("new", 1, "2", true);
        EXPECT_EQ(ReadAll(FilePath()), "1=good;1\r\n2=new;1\r\n");
        EXPECT_EQ(ReadAll(FilePath() + ".damaged" + (iKept == 0 ? "" : "." + std::to_string(iKept))), sFile);
        ++iKept;
    }
    EXPECT_FALSE(std::filesystem::exists(FilePath() + ".damaged." + std::to_string(iKept)));
}

// Lines of the log that name the file.
size_t LinesNaming(const std::string& sLog, const std::string& sPath)
{
    size_t uiLines = 0;
    std::istringstream lines(sLog);
    for (std::string sLine; std::getline(lines, sLine);)
        uiLines += sLine.find(sPath) != std::string::npos ? 1 : 0;
    return uiLines;
}

// A file cut short (its last line without its end), a folder or a link in
// its place is moved beside the next save, and a read-only file is left as
// it is; each case gives one log line, however many saves follow, and a
// link's target is never written.
TEST_F(SpeedDialStoreTest, ADamagedOrWriteProtectedFileIsKeptAndToldOnce)
{
    enum class EDamage { CutShort, Folder, Link, ReadOnly };
    struct Case
    {
        const char* pszName;
        EDamage eDamage;
        const char* pszLogged;
    };
    const Case cases[] = {
        {"cut short", EDamage::CutShort, "could not be read (the last line is cut short); it was kept as"},
        {"folder", EDamage::Folder, "could not be read"},
        {"link", EDamage::Link, "could not be read"},
        {"read-only", EDamage::ReadOnly, "is write-protected; it is not saved"},
    };
    const std::string sTarget = m_registry.Folder().Path() + "/elsewhere.dat";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::filesystem::remove_all(FilePath());
        std::filesystem::remove_all(FilePath() + ".damaged");
        WriteAll(sTarget, "1=good;1\r\n");
        switch (c.eDamage) {
        case EDamage::CutShort: WriteAll(FilePath(), "1=good;1\r\n2=car"); break;
        case EDamage::Folder: std::filesystem::create_directories(FilePath()); break;
        case EDamage::Link: ASSERT_EQ(::symlink(sTarget.c_str(), FilePath().c_str()), 0); break;
        case EDamage::ReadOnly:
            WriteAll(FilePath(), "1=good;1\r\n");
            ASSERT_EQ(::chmod(FilePath().c_str(), 0400), 0);
            break;
        }
        const CLogCapture log(m_registry.Folder().Path() + "/log-" + std::to_string(&c - cases) + ".txt");
        CSpeedDialStore store;
        store.Load("bob@work");
        std::string sUser;
        uint32_t uiKind = 0;
        EXPECT_FALSE(store.GetByNumber("2", sUser, uiKind));
        const bool bWritable = c.eDamage != EDamage::ReadOnly;
        EXPECT_EQ(store.AddEntry("new", 1, "3", true), true);
        EXPECT_EQ(store.Save(), bWritable);
        const std::string sLog = log.GetText();
        EXPECT_EQ(LinesNaming(sLog, FilePath()), 1u) << sLog;
        EXPECT_NE(sLog.find(c.pszLogged), std::string::npos) << sLog;
        EXPECT_EQ(ReadAll(sTarget), "1=good;1\r\n");
        switch (c.eDamage) {
        case EDamage::CutShort:
            EXPECT_EQ(ReadAll(FilePath() + ".damaged"), "1=good;1\r\n2=car");
            EXPECT_EQ(ReadAll(FilePath()), "1=good;1\r\n3=new;1\r\n");
            break;
        case EDamage::Folder: EXPECT_TRUE(std::filesystem::is_directory(FilePath() + ".damaged")); break;
        case EDamage::Link: EXPECT_TRUE(std::filesystem::is_symlink(FilePath() + ".damaged")); break;
        case EDamage::ReadOnly:
            EXPECT_EQ(ReadAll(FilePath()), "1=good;1\r\n");
            EXPECT_FALSE(std::filesystem::exists(FilePath() + ".damaged"));
            break;
        }
        std::filesystem::remove_all(FilePath());
    }
}

// What is bound comes back as it was after a save and a load: names with
// ';' or '=' and numbers with inner blanks or ';'; what a line cannot carry
// back (a number with '=' or a blank start, a line end) is refused.
TEST_F(SpeedDialStoreTest, BindingsComeBackAsTheyWereSaved)
{
    struct Case
    {
        std::string sNumber;
        std::string sUser;
        uint32_t uiKind;
        bool bKept;
    };
    const Case cases[] = {
        {"1", "Jan;Jansen", 2, true},
        {"2", "a=b;c;", 1, true},
        {"3 4;5", "x", 0, true},
        {"6 ", " pat", 3, true},
        {"1=2", "carol", 1, false},
        {" 7", "dave", 1, false},
        {"8", "line\nbreak", 1, false},
        {"9\r", "erin", 1, false},
    };
    m_store.Load("bob@work");
    for (const Case& c : cases)
        EXPECT_EQ(m_store.AddEntry(c.sUser, c.uiKind, c.sNumber, true), c.bKept) << c.sNumber;
    CSpeedDialStore reloaded;
    reloaded.Load("bob@work");
    EXPECT_EQ(reloaded.GetCount(), 4u) << ReadAll(FilePath());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sNumber);
        std::string sUser;
        uint32_t uiKind = 99;
        EXPECT_EQ(reloaded.GetByNumber(c.sNumber, sUser, uiKind), c.bKept);
        if (c.bKept) {
            EXPECT_EQ(sUser, c.sUser);
            EXPECT_EQ(uiKind, c.uiKind);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(FilePath() + ".damaged"));
}

// User names become one file name in the data folder, or none.
TEST_F(SpeedDialStoreTest, UserNamesStayInsideTheDataFolder)
{
    struct Case
    {
        std::string sUser;
        std::string sFile; // empty: refused
    };
    const Case cases[] = {
        {"a/b", "SpeedDial_a%2Fb.dat"},
        {"../up", "SpeedDial_..%2Fup.dat"},
        {"..", ""},
        {std::string("a\0b", 3), "SpeedDial_a%00b.dat"},
        {std::string(250, 'n'), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sUser.substr(0, 20));
        m_store.Load(c.sUser);
        std::string sPath;
        EXPECT_EQ(m_store.GetFilePath(sPath), !c.sFile.empty());
        EXPECT_EQ(m_store.AddEntry("x", 1, "1", false), true);
        EXPECT_EQ(m_store.Save(), !c.sFile.empty());
        if (!c.sFile.empty()) {
            EXPECT_EQ(sPath, DataFolder() + "/" + c.sFile);
        }
    }
}

} // namespace
} // namespace Zeq::Ng
