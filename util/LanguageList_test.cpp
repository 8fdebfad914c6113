/*
 * Checks the language list against real files in a temporary folder. The fixture makes a "program"
 * folder, Write puts small language files there or beside it, and MakeList builds a list whose
 * factory hands out CHeaderReader, a stand-alone reader with the header rules the list expects.
 * Each test writes its files first and then calls Refresh, because the list reads the disk only at
 * that moment.
 */
#include "util/LanguageList.h"

#include "platform/TestFolder.h"

#include <gtest/gtest.h>

#include <cctype>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace Zeq::Ng {
namespace {

namespace fs = std::filesystem;

// Reads headers as the translator does: a "FILEVERSION=" line above 0, then
// both "LANGUAGE=" and "LANGVERSION=".
class CHeaderReader : public ILanguageHeaderReader
{
public:
    explicit CHeaderReader(std::string sProgramFolder)
        : m_sProgramFolder(std::move(sProgramFolder))
    {
    }

    bool ReadHeader(const std::string& sPath) override
    {
        // A bare file name is looked up in the program folder; a path with a slash is used as it
        // is. A file that cannot be opened yields no lines, so the result is false.
        std::ifstream file(sPath.find('/') == std::string::npos ? m_sProgramFolder + "/" + sPath : sPath);
        std::string sLine;
        bool bVersion = false, bLanguage = false, bLangVersion = false;
        while (std::getline(file, sLine)) {
            if (!bVersion) {
                // rfind with position 0 is a prefix test, and 12 is the length of "FILEVERSION=".
                // Until such a line with a number above 0 has been met, language lines are passed
                // over, so the order in the file matters.
                bVersion = sLine.rfind("FILEVERSION=", 0) == 0 && std::atoi(sLine.c_str() + 12) > 0;
            } else if (sLine.rfind("LANGUAGE=", 0) == 0) {
                // The name is stored even if the header later proves incomplete, so it counts only
                // after ReadHeader has returned true.
                m_sName = sLine.substr(9);
                bLanguage = true;
            } else if (sLine.rfind("LANGVERSION=", 0) == 0) {
                bLangVersion = true;
            }
        }
        return bVersion && bLanguage && bLangVersion;
    }
    std::string GetLanguageName() const override { return m_sName; }

private:
    std::string m_sProgramFolder;
    std::string m_sName;
};

class LanguageListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = m_testFolder.Path();
        fs::create_directory(m_folder / "program");
    }

    // With bValid false the "LANGVERSION=" line is left out, which is enough for the reader to
    // reject the file. Returns the path as text, ready for Refresh or FindByPath.
    std::string Write(const fs::path& path, const std::string& sLanguage, bool bValid = true)
    {
        std::ofstream file(path);
        file << "FILEVERSION=1\nLANGUAGE=" << sLanguage << "\n";
        if (bValid)
            file << "LANGVERSION=3\n";
        file << "Hello=Hallo\n";
        return path.string();
    }
    std::string Program() const { return (m_folder / "program").string(); }
    CLanguageList MakeList()
    {
        std::string sProgram = Program();
        // The lambda holds its own copy of the folder, because the list keeps the factory after
        // this function's local has gone.
        return CLanguageList(sProgram, [sProgram] { return std::make_unique<CHeaderReader>(sProgram); });
    }

    Zeq::Platform::CTestFolder m_testFolder;
    fs::path m_folder;
};

TEST_F(LanguageListTest, FolderGivesAtMost99AndTheCustomFileStandsAt99)
{
    for (int i = 0; i < 120; ++i) {
        char szName[32];
        // Three padded digits make the name order equal the number order: lang007 takes position 7
        // and lang098 position 98.
        std::snprintf(szName, sizeof szName, "lang%03d.lang", i);
        Write(m_folder / "program" / szName, "Language " + std::to_string(i));
    }
    std::string sCustom = Write(m_folder / "mine.lang", "Deutsch");
    CLanguageList list = MakeList();
    list.Refresh("");
    EXPECT_EQ(list.GetCount(), 99);
    std::string sName;
    ASSERT_TRUE(list.GetName(98, sName));
    EXPECT_EQ(sName, "Language 98");

    // The limit applies to the folder scan alone, so the custom file is still added as the
    // hundredth entry, at position 99.
    list.Refresh(sCustom);
    ASSERT_EQ(list.GetCount(), 100);
    ASSERT_TRUE(list.GetName(99, sName));
    EXPECT_EQ(sName, "Custom language file (Deutsch)");
    std::string sPath;
    ASSERT_TRUE(list.GetPath(99, sPath));
    EXPECT_EQ(sPath, sCustom);
    int iNumber = -1;
    ASSERT_TRUE(list.FindByPath(sCustom, iNumber));
    EXPECT_EQ(iNumber, 99);
    ASSERT_TRUE(list.FindByPath(Program() + "/lang007.lang", iNumber));
    EXPECT_EQ(iNumber, 7);
    // lang100 exists on disk but sorts after the first 99 names, so it never entered the list.
    EXPECT_FALSE(list.FindByPath(Program() + "/lang100.lang", iNumber));
}

// b.lang lacks a header line, d.txt has another ending and the custom file does not exist. That
// leaves a.lang at 0 and c.lang at 1, without a gap where b.lang was skipped.
TEST_F(LanguageListTest, InvalidFilesTakeNoPosition)
{
    Write(m_folder / "program" / "a.lang", "English");
    Write(m_folder / "program" / "b.lang", "Broken", false);
    Write(m_folder / "program" / "c.lang", "Deutsch");
    Write(m_folder / "program" / "d.txt", "Text");
    CLanguageList list = MakeList();
    list.Refresh((m_folder / "missing.lang").string());
    ASSERT_EQ(list.GetCount(), 2);
    std::string sName = "untouched";
    ASSERT_TRUE(list.GetName(1, sName));
    EXPECT_EQ(sName, "Deutsch");
    sName = "untouched";
    EXPECT_FALSE(list.GetName(2, sName));
    EXPECT_FALSE(list.GetName(-1, sName));
    std::string sPath = "untouched";
    EXPECT_FALSE(list.GetPath(2, sPath));
    EXPECT_EQ(sName, "untouched");
    EXPECT_EQ(sPath, "untouched");
}

// The folder scan puts de.lang at 0 and the custom entry follows at 1 under the same path key, so
// the map holds number 1.
TEST_F(LanguageListTest, CustomPathEqualToAFolderFileIsListedTwiceAndFoundAsCustom)
{
    std::string sFile = Write(m_folder / "program" / "de.lang", "Deutsch");
    CLanguageList list = MakeList();
    list.Refresh(sFile);
    ASSERT_EQ(list.GetCount(), 2);
    int iNumber = -1;
    ASSERT_TRUE(list.FindByPath(sFile, iNumber));
    EXPECT_EQ(iNumber, 1);
}

TEST_F(LanguageListTest, PathLookupIgnoresCaseAndLooksAtTheFirst260Bytes)
{
    const std::string sName(240, 'x');
    std::string sFirst = Write(m_folder / "program" / (sName + "1.lang"), "One");
    std::string sSecond = Write(m_folder / "program" / (sName + "2.lang"), "Two");
    // The two names differ only in the digit before ".lang". The test proves something only if
    // that digit lies at offset 260 or later, outside the key, which depends on how long the
    // temporary folder's path is.
    ASSERT_GE(sFirst.rfind("1.lang"), CLanguageList::kPathKeyLength);
    CLanguageList list = MakeList();
    list.Refresh("");
    ASSERT_EQ(list.GetCount(), 2);
    // Both paths have the same first 260 bytes: the later entry holds them.
    int iNumber = -1;
    ASSERT_TRUE(list.FindByPath(sFirst, iNumber));
    EXPECT_EQ(iNumber, 1);
    std::string sUpper = sSecond;
    // No file has the upper-case path; the lookup goes to the map alone and does not touch the
    // disk.
    for (char& c : sUpper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    iNumber = -1;
    ASSERT_TRUE(list.FindByPath(sUpper, iNumber));
    EXPECT_EQ(iNumber, 1);
}

TEST_F(LanguageListTest, CustomPathWithoutFolderIsReadBesideTheProgram)
{
    // The ending is not ".lang", so the folder scan passes the file over and the single entry can
    // only come from the custom path. That path is stored as given, without the folder.
    Write(m_folder / "program" / "own.custom", "Français");
    CLanguageList list = MakeList();
    list.Refresh("own.custom");
    ASSERT_EQ(list.GetCount(), 1);
    std::string sPath;
    ASSERT_TRUE(list.GetPath(0, sPath));
    EXPECT_EQ(sPath, "own.custom");
}

TEST_F(LanguageListTest, SecondRefreshReplacesEverything)
{
    Write(m_folder / "program" / "a.lang", "A");
    Write(m_folder / "program" / "b.lang", "B");
    CLanguageList list = MakeList();
    list.Refresh("");
    ASSERT_EQ(list.GetCount(), 2);
    // With a.lang gone, b.lang moves from position 1 to 0, and the old path must have left the map
    // as well as the vector.
    fs::remove(m_folder / "program" / "a.lang");
    list.Refresh("");
    ASSERT_EQ(list.GetCount(), 1);
    std::string sName;
    EXPECT_TRUE(list.GetName(0, sName));
    EXPECT_EQ(sName, "B");
    EXPECT_FALSE(list.GetName(1, sName));
    int iNumber;
    EXPECT_FALSE(list.FindByPath(Program() + "/a.lang", iNumber));
}

} // namespace
} // namespace Zeq::Ng
