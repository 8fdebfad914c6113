#include "client/kernel/MostUsedStore.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/core/LogCapture.h"
#include "platform/TestFolder.h"
#include "util/TimeZoneTesting.h"

namespace Zeq::Ng {
namespace {

constexpr auto kGermany = CVoipCommonTypes::ECountry::Germany;
// 2023-11-14 22:13:20 UTC, 23:13:20 in Berlin (winter time).
constexpr int64_t kNovember = 1700000000;
// 2023-07-22 04:26:40 UTC, 06:26:40 in Berlin (summer time).
constexpr int64_t kJuly = 1690000000;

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

class MostUsedStoreTest : public ::testing::Test
{
protected:
    MostUsedStoreTest()
    {
        m_folder.UseForXdgFolders();
        m_store.SetClock([this] { return m_tNow; });
        m_store.SetUserName("alice*home");
    }

    std::string FilePath() const { return m_folder.Path() + "/data/ZeriDarevo/alice@home/MostUsedContacts.dat"; }
    // The name the n-th damaged file was kept under (0 the first).
    std::string AsidePath(int iNth) const
    {
        return FilePath() + ".damaged" + (iNth == 0 ? std::string() : "." + std::to_string(iNth));
    }

    // Destinations from the most used down.
    std::vector<std::string> Ranking() { return RankingOf(m_store); }
    static std::vector<std::string> RankingOf(CMostUsedStore& store)
    {
        std::vector<std::string> order;
        CMostUsedStore::TRankPosition position;
        TMostUsedEntry entry;
        for (bool b = store.GetFirstRanked(position, entry); b; b = store.GetNextRanked(position, entry))
            order.push_back(entry.sDestination + ":" + std::to_string(entry.uiUsageCount + entry.uiUsageCountSms));
        return order;
    }

    void Use(const std::string& sDestination, int iCalls, int iSms, uint32_t uiType = 1)
    {
        for (int i = 0; i < iCalls; ++i)
            m_store.AddCallUse(sDestination, kGermany, uiType);
        for (int i = 0; i < iSms; ++i)
            m_store.AddSmsUse(sDestination, kGermany, uiType);
    }

    // Local times are Berlin's, with its summer time.
    Testing::CScopedTimeZone m_zone {"CET-1CEST,M3.5.0,M10.5.0/3"};
    Platform::CTestFolder m_folder;
    Platform::CRecursiveMutex m_mutex;
    int64_t m_tNow = kNovember;
    CMostUsedStore m_store {m_mutex};
};

std::string Record(const char* pszDestination, int iType, const char* pszLastUsed, int iCount,
    const char* pszLastUsedSms, int iSmsCount)
{
    std::ostringstream text;
    text << "DESTINATION=" << pszDestination << "\r\nDESTINATIONTYPE=" << iType << "\r\nLASTUSED=" << pszLastUsed
         << "\r\nUSAGECOUNT=" << iCount << "\r\nLASTUSEDSMS=" << pszLastUsedSms << "\r\nUSAGECOUNTSMS=" << iSmsCount
         << "\r\n----------\r\n";
    return text.str();
}

TEST_F(MostUsedStoreTest, ClearWritesOnlyTheHeaderAndNeedsAUser)
{
    Use("bob", 1, 0);
    EXPECT_TRUE(m_store.Clear());
    EXPECT_EQ(ReadAll(FilePath()), "FILEVERSION=2\r\n----------\r\n");
    EXPECT_TRUE(Ranking().empty());

    CMostUsedStore nobody(m_mutex);
    EXPECT_FALSE(nobody.Clear());
    EXPECT_FALSE(nobody.Save());
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path() + "/data/ZeriDarevo/MostUsedContacts.dat"));
}

// Key order: the destination without regard to case, then the type; local
// times in winter and summer.
TEST_F(MostUsedStoreTest, WritesEveryEntryInKeyOrderWithLocalTimes)
{
    m_tNow = kNovember;
    Use("bob", 2, 0);
    m_tNow = kJuly;
    Use("Alice", 0, 3, 2);
    Use("alice", 1, 0, 1);
    const std::string sExpected = std::string("FILEVERSION=2\r\n----------\r\n")
        + "DESTINATION=alice\r\nDESTINATIONTYPE=1\r\nLASTUSED=2023-07-22 06:26:40\r\nUSAGECOUNT=1\r\n"
          "LASTUSEDSMS=2023-07-22 06:26:40\r\nUSAGECOUNTSMS=0\r\n----------\r\n"
        + "DESTINATION=Alice\r\nDESTINATIONTYPE=2\r\nLASTUSED=2023-07-22 06:26:40\r\nUSAGECOUNT=0\r\n"
          "LASTUSEDSMS=2023-07-22 06:26:40\r\nUSAGECOUNTSMS=3\r\n----------\r\n"
        + "DESTINATION=bob\r\nDESTINATIONTYPE=1\r\nLASTUSED=2023-11-14 23:13:20\r\nUSAGECOUNT=2\r\n"
          "LASTUSEDSMS=2023-11-14 23:13:20\r\nUSAGECOUNTSMS=0\r\n----------\r\n";
    EXPECT_EQ(ReadAll(FilePath()), sExpected);
}

// An entry not used since is written again in the zone the times are now
// local to.
TEST_F(MostUsedStoreTest, AZoneChangeRewritesEveryEntrysTimes)
{
    m_tNow = kNovember;
    Use("bob", 1, 0);
    ::setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
    ::tzset();
    m_tNow = kJuly;
    Use("carl", 1, 0);
    EXPECT_EQ(ReadAll(FilePath()),
        "FILEVERSION=2\r\n----------\r\n" + Record("bob", 1, "2023-11-14 17:13:20", 1, "2023-11-14 17:13:20", 0)
            + Record("carl", 1, "2023-07-22 00:26:40", 1, "2023-07-22 00:26:40", 0));
}

TEST_F(MostUsedStoreTest, ReadsTheRecordsTheFileHolds)
{
    // Lines of a record in another order, tags in small letters, LF ends.
    WriteAll(FilePath(),
        "FILEVERSION=2\r\n----------\r\n" + Record("+49301234567", 0, "2023-11-14 23:13:20", 4, "1970-03-04 05:06:07", 1)
            + "usagecount=2\ndestination=carol\nDestinationType=3\n----------\n");
    m_store.Load();
    TMostUsedEntry entry;
    ASSERT_TRUE(m_store.Find("030 1234567", kGermany, 0, entry)) << "the national form finds the international one";
    EXPECT_EQ(entry.sDestination, "+49301234567");
    EXPECT_EQ(entry.tLastUsed, kNovember);
    EXPECT_EQ(entry.uiUsageCount, 4u);
    EXPECT_EQ(entry.uiUsageCountSms, 1u);
    // 1970 is raised to 1980: 1980-03-04 05:06:07 in Berlin (winter time).
    EXPECT_EQ(entry.tLastUsedSms, 320990767);
    ASSERT_TRUE(m_store.Find("CAROL", kGermany, 3, entry));
    EXPECT_EQ(entry.uiUsageCount, 2u);
    EXPECT_EQ(Ranking(), (std::vector<std::string> {"+49301234567:5", "carol:2"}));
}

// Names of older versions are Windows-1252: they find the contact of that
// name, and the file is written again in UTF-8.
TEST_F(MostUsedStoreTest, NamesInWindows1252ReadAsMeantAndAreWrittenInUtf8)
{
    WriteAll(FilePath(), "FILEVERSION=2\r\n----------\r\n"
            + Record("Ren\xE9 Stra\xDF" "e \x8E\x80", 2, "2023-11-14 23:13:20", 1, "2023-11-14 23:13:20", 0)
            + Record("\xD0\x96" "enya", 2, "2023-11-14 23:13:20", 2, "2023-11-14 23:13:20", 0));
    m_store.Load();
    const std::string sRene = "Ren\xC3\xA9 Stra\xC3\x9F" "e \xC5\xBD\xE2\x82\xAC";
    TMostUsedEntry entry;
    ASSERT_TRUE(m_store.Find(sRene, kGermany, 2, entry));
    EXPECT_EQ(entry.uiUsageCount, 1u);
    ASSERT_TRUE(m_store.Find("\xD0\x96" "enya", kGermany, 2, entry));
    EXPECT_EQ(entry.uiUsageCount, 2u);
    Use(sRene, 1, 0, 2);
    EXPECT_EQ(ReadAll(FilePath()), "FILEVERSION=2\r\n----------\r\n"
            + Record(sRene.c_str(), 2, "2023-11-14 23:13:20", 2, "2023-11-14 23:13:20", 0)
            + Record("\xD0\x96" "enya", 2, "2023-11-14 23:13:20", 2, "2023-11-14 23:13:20", 0));
}

// Totals 7, 5 and 5: the 7 first, then the 5 counted last.
TEST_F(MostUsedStoreTest, RanksByTotalThenByTheLatestUse)
{
    Use("anna", 3, 2);
    Use("bert", 5, 0);
    Use("cleo", 4, 3);
    EXPECT_EQ(Ranking(), (std::vector<std::string> {"cleo:7", "bert:5", "anna:5"}));

    // One of three equal totals moving up keeps the others in their order.
    Use("dora", 5, 0);
    EXPECT_EQ(Ranking(), (std::vector<std::string> {"cleo:7", "dora:5", "bert:5", "anna:5"}));
    Use("anna", 1, 0);
    EXPECT_EQ(Ranking(), (std::vector<std::string> {"cleo:7", "anna:6", "dora:5", "bert:5"}));
    Use("bert", 0, 1);
    EXPECT_EQ(Ranking(), (std::vector<std::string> {"cleo:7", "bert:6", "anna:6", "dora:5"}));
    EXPECT_TRUE(m_store.Remove("BERT", kGermany, 1));
    EXPECT_EQ(Ranking(), (std::vector<std::string> {"cleo:7", "anna:6", "dora:5"}));
}

// Finding a destination: names without regard to case and with their type,
// numbers as numbers of the country, a text that is no number as itself.
TEST_F(MostUsedStoreTest, CountsEachDestinationOnce)
{
    struct Case
    {
        std::string sDestination;
        uint32_t uiType;
        uint32_t uiCalls; // after this use
    };
    const Case cases[] = {
        {"alice", 1, 1},
        {"Alice", 1, 2},
        {"alice", 2, 1},
        {"+49 30 1234567", 0, 1},
        {"030/1234567", 0, 2},
        {"0049301234567", 0, 3},
        {"030 1234568", 0, 1},
        {"*31#", 0, 1},
        {"*31#", 0, 2},
        {std::string(40, 'x'), 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_store.AddCallUse(c.sDestination, kGermany, c.uiType), c.uiCalls) << c.sDestination;
    EXPECT_EQ(m_store.AddCallUse(std::string(41, 'x'), kGermany, 1), 0u) << "longer than a key";
    EXPECT_EQ(m_store.GetCount(), 6u);
    EXPECT_EQ(Ranking().size(), 6u);

    // A national number is one of the country it is looked up in, each
    // time: the stored "030 1234568" is Dutch in the Netherlands.
    constexpr auto kNetherlands = CVoipCommonTypes::ECountry::Netherlands;
    TMostUsedEntry entry;
    ASSERT_TRUE(m_store.Find("0031301234568", kNetherlands, 0, entry));
    EXPECT_EQ(entry.sDestination, "030 1234568");
    EXPECT_FALSE(m_store.Find("0049301234568", kNetherlands, 0, entry));
    EXPECT_TRUE(m_store.Find("0049301234568", kGermany, 0, entry));
    EXPECT_FALSE(m_store.Find("0031301234568", kGermany, 0, entry));
    EXPECT_EQ(m_store.AddCallUse("0301234567", kNetherlands, 0), 1u);
    EXPECT_EQ(m_store.GetCount(), 7u);
}

// One number stored under several texts: a use counts the text first in key
// order ('+' before '0'), also one read in after numbers were looked up, and
// once that text is removed the next one.
TEST_F(MostUsedStoreTest, ANumberStoredUnderSeveralTextsCountsTheFirstInKeyOrder)
{
    std::string sError;
    ASSERT_TRUE(m_store.ReadContent("FILEVERSION=2\r\n----------\r\n"
            + Record("0301234567", 0, "2023-1-1 0:0:0", 1, "2023-1-1 0:0:0", 0)
            + Record("+49301234567", 0, "2023-1-1 0:0:0", 1, "2023-1-1 0:0:0", 0),
        sError))
        << sError;
    EXPECT_EQ(m_store.AddCallUse("030 1234567", kGermany, 0), 2u);
    ASSERT_TRUE(m_store.ReadContent(
        "FILEVERSION=2\r\n" + Record("+4930 1234567", 0, "2023-1-1 0:0:0", 4, "2023-1-1 0:0:0", 0), sError))
        << sError;
    EXPECT_EQ(m_store.AddCallUse("0049301234567", kGermany, 0), 5u);
    EXPECT_TRUE(m_store.Remove("030-1234567", kGermany, 0));
    EXPECT_EQ(m_store.AddCallUse("030 1234567", kGermany, 0), 3u);
    EXPECT_TRUE(m_store.Remove("030 1234567", kGermany, 0));
    EXPECT_EQ(m_store.AddCallUse("030 1234567", kGermany, 0), 2u);
    TMostUsedEntry entry;
    ASSERT_TRUE(m_store.Find("030 1234567", kGermany, 0, entry));
    EXPECT_EQ(entry.sDestination, "0301234567");
    // Looked up in another country, the stored text is that country's number.
    constexpr auto kNetherlands = CVoipCommonTypes::ECountry::Netherlands;
    EXPECT_FALSE(m_store.Find("0049301234567", kNetherlands, 0, entry));
    ASSERT_TRUE(m_store.Find("0031301234567", kNetherlands, 0, entry));
    EXPECT_EQ(entry.sDestination, "0301234567");
    EXPECT_TRUE(m_store.Find("0049301234567", kGermany, 0, entry));
    EXPECT_TRUE(m_store.Remove("030 1234567", kGermany, 0));
    EXPECT_FALSE(m_store.Find("030 1234567", kGermany, 0, entry));
    EXPECT_TRUE(Ranking().empty());
}

// A file of another version is neither read nor written over: it is kept
// beside the new file.
TEST_F(MostUsedStoreTest, AFileOfAnotherVersionLoadsNothingAndIsKept)
{
    int iKept = 0;
    for (const std::string& sOld : {std::string("FILEVERSION=1\r\n----------\r\n") + Record("old", 1, "2020-01-01 00:00:00", 9, "2020-01-01 00:00:00", 0),
             Record("old", 1, "2020-01-01 00:00:00", 9, "2020-01-01 00:00:00", 0)}) {
        // The copy kept before stays: each keeps a name of its own.
        WriteAll(FilePath(), sOld);
        m_store.RemoveAll();
        m_store.Load();
        EXPECT_EQ(m_store.GetCount(), 0u);
        m_tNow = kNovember;
        Use("new", 1, 0);
        EXPECT_EQ(ReadAll(FilePath()),
            "FILEVERSION=2\r\n----------\r\n" + Record("new", 1, "2023-11-14 23:13:20", 1, "2023-11-14 23:13:20", 0));
        EXPECT_EQ(ReadAll(AsidePath(iKept++)), sOld);
    }
    EXPECT_FALSE(std::filesystem::exists(AsidePath(iKept)));
}

// Separators end records: values before one never reach the next record,
// and a destination read twice is one entry ranked once.
TEST_F(MostUsedStoreTest, EverySeparatorEndsARecord)
{
    WriteAll(FilePath(),
        "FILEVERSION=2\r\n----------\r\nUSAGECOUNT=9\r\nUSAGECOUNTSMS=9\r\n----------\r\nDESTINATION=bare\r\n----------\r\n"
            + Record("twice", 1, "2023-11-14 23:13:20", 3, "2023-11-14 23:13:20", 0)
            + Record("TWICE", 1, "2023-11-14 23:13:20", 1, "2023-11-14 23:13:20", 0)
            + "DESTINATION=unended\r\nUSAGECOUNT=4\r\n");
    m_store.Load();
    EXPECT_EQ(Ranking(), (std::vector<std::string> {"TWICE:1", "bare:0"}));
    EXPECT_TRUE(m_store.Remove("bare", kGermany, 1) == false) << "bare has type 0";
    EXPECT_TRUE(m_store.Remove("bare", kGermany, 0));
    EXPECT_EQ(Ranking(), (std::vector<std::string> {"TWICE:1"}));
    EXPECT_EQ(m_store.AddSmsUse("twice", kGermany, 1), 1u);
    EXPECT_EQ(Ranking(), (std::vector<std::string> {"TWICE:2"}));
}

// Damaged input: a clear error, the good records kept, the file kept aside
// before the next save so nothing read badly is lost.
TEST_F(MostUsedStoreTest, BadInputIsReportedAndNothingIsLost)
{
    struct Case
    {
        const char* pszName;
        std::string sFile;
        std::vector<std::string> ranking;
        const char* pszError; // part of the error; empty: read whole
    };
    const std::string sHeader = "FILEVERSION=2\r\n----------\r\n";
    const std::string sGood = Record("good", 1, "2023-11-14 23:13:20", 2, "2023-11-14 23:13:20", 0);
    const Case cases[] = {
        {"no separators", "FILEVERSION=2\r\nDESTINATION=a\r\nUSAGECOUNT=1\r\n", {}, "not closed"},
        // A time that cannot be read is skipped alone: no damage.
        {"month 13", sHeader + Record("m13", 1, "2023-13-01 00:00:00", 1, "2023-11-14 23:13:20", 0) + sGood,
            {"good:2", "m13:1"}, ""},
        {"30 February", sHeader + Record("feb", 1, "2023-02-30 00:00:00", 1, "2023-11-14 23:13:20", 0),
            {"feb:1"}, ""},
        {"huge count", sHeader + "DESTINATION=big\r\nUSAGECOUNT=99999999999999999999\r\n----------\r\n" + sGood,
            {"good:2", "big:0"}, "usage count out of range"},
        {"negative count", sHeader + "DESTINATION=neg\r\nUSAGECOUNTSMS=-3\r\n----------\r\n", {"neg:0"},
            "SMS count out of range"},
        {"41 characters", sHeader + Record(std::string(41, 'y').c_str(), 1, "2023-11-14 23:13:20", 5,
            "2023-11-14 23:13:20", 0) + sGood, {"good:2"}, "longer than 40"},
        {"zero byte", sHeader + "DESTINATION=a" + std::string(1, '\0') + "b\r\nUSAGECOUNT=5\r\n----------\r\n" + sGood,
            {"good:2"}, "zero byte"},
        {"words for a time", sHeader + "DESTINATION=w\r\nLASTUSED=yesterday\r\n----------\r\n",
            {"w:0"}, ""},
    };
    // Damaged files are kept one beside the other, none replaced.
    int iKept = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        WriteAll(FilePath(), c.sFile);
        m_store.RemoveAll();
        std::string sError;
        EXPECT_EQ(m_store.ReadFile(FilePath(), sError), std::string(c.pszError).empty());
        EXPECT_NE(sError.find(c.pszError), std::string::npos) << sError;
        EXPECT_EQ(Ranking(), c.ranking);

        m_store.RemoveAll();
        m_store.SetUserName("");
        m_store.SetUserName("alice*home");
        m_store.Load();
        Use("next", 1, 0);
        EXPECT_NE(ReadAll(FilePath()).find("DESTINATION=next\r\n"), std::string::npos);
        if (!std::string(c.pszError).empty()) {
            EXPECT_EQ(ReadAll(AsidePath(iKept++)), c.sFile);
        }
        EXPECT_FALSE(std::filesystem::exists(AsidePath(iKept)));
    }
}

// A file not read whole (cut short), a folder or a link in its place is
// moved beside the next save, and a read-only file is left as it is; each
// case gives one log line however many saves follow, and a link's target is
// never written.
TEST_F(MostUsedStoreTest, ADamagedOrWriteProtectedFileIsKeptAndToldOnce)
{
    enum class EDamage { CutShort, Folder, Link, ReadOnly };
    struct Case
    {
        const char* pszName;
        EDamage eDamage;
        const char* pszLogged;
        bool bTogether = false;
    };
    const Case cases[] = {
        {"cut short", EDamage::CutShort, "record not closed by a separator); it was kept as"},
        {"folder", EDamage::Folder, "could not be read"},
        {"link", EDamage::Link, "could not be read"},
        {"read-only", EDamage::ReadOnly, "is write-protected; it is not saved"},
        {"cut short, uses together", EDamage::CutShort, "record not closed by a separator); it was kept as", true},
        {"read-only, uses together", EDamage::ReadOnly, "is write-protected; it is not saved", true},
    };
    const std::string sWhole = "FILEVERSION=2\r\n----------\r\n" + Record("old", 1, "2023-11-14 23:13:20", 2,
        "2023-11-14 23:13:20", 0);
    const std::string sCut = sWhole.substr(0, sWhole.size() - 30);
    const std::string sTarget = m_folder.Path() + "/elsewhere.dat";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::filesystem::remove_all(FilePath());
        std::filesystem::remove_all(AsidePath(0));
        WriteAll(sTarget, sWhole);
        switch (c.eDamage) {
        case EDamage::CutShort: WriteAll(FilePath(), sCut); break;
        case EDamage::Folder: std::filesystem::create_directories(FilePath()); break;
        case EDamage::Link: ASSERT_EQ(::symlink(sTarget.c_str(), FilePath().c_str()), 0); break;
        case EDamage::ReadOnly:
            WriteAll(FilePath(), sWhole);
            ASSERT_EQ(::chmod(FilePath().c_str(), 0400), 0);
            break;
        }
        const CLogCapture log(m_folder.Path() + "/log-" + std::to_string(&c - cases) + ".txt");
        m_store.RemoveAll();
        m_store.SetUserName("");
        m_store.SetUserName("alice*home");
        m_store.Load();
        // Uses counted together meet the file as uses one by one do.
        if (c.bTogether)
            m_store.BeginUses();
        Use("next", 2, 0);
        EXPECT_EQ(c.bTogether ? m_store.EndUses() : m_store.Save(), c.eDamage != EDamage::ReadOnly);
        const std::string sLog = log.GetText();
        size_t uiLines = 0;
        std::istringstream lines(sLog);
        for (std::string sLine; std::getline(lines, sLine);)
            uiLines += sLine.find(FilePath()) != std::string::npos ? 1 : 0;
        EXPECT_EQ(uiLines, 1u) << sLog;
        EXPECT_NE(sLog.find(c.pszLogged), std::string::npos) << sLog;
        EXPECT_EQ(ReadAll(sTarget), sWhole);
        switch (c.eDamage) {
        case EDamage::CutShort:
            EXPECT_EQ(ReadAll(AsidePath(0)), sCut);
            EXPECT_NE(ReadAll(FilePath()).find("DESTINATION=next\r\n"), std::string::npos);
            break;
        case EDamage::Folder: EXPECT_TRUE(std::filesystem::is_directory(AsidePath(0))); break;
        case EDamage::Link: EXPECT_TRUE(std::filesystem::is_symlink(AsidePath(0))); break;
        case EDamage::ReadOnly:
            EXPECT_EQ(ReadAll(FilePath()), sWhole);
            EXPECT_FALSE(std::filesystem::exists(AsidePath(0)));
            break;
        }
        std::filesystem::remove_all(FilePath());
    }
}

// User names become one file name inside the data folder or none.
TEST_F(MostUsedStoreTest, UserNamesStayInsideTheDataFolder)
{
    struct Case
    {
        std::string sUser;
        std::string sFolder; // empty: refused
    };
    const Case cases[] = {
        {"a/b", "a%2Fb"},
        {"../x", "..%2Fx"},
        {"..", ""},
        {".", ""},
        {"", ""},
        {std::string("a\0b", 3), "a%00b"},
        {"bob*work", "bob@work"},
        {std::string(60, 'n'), std::string(60, 'n')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sUser);
        std::string sPath;
        const bool bBuilt = m_store.GetFilePath(c.sUser, sPath);
        m_store.SetUserName(c.sUser);
        if (c.sFolder.empty()) {
            EXPECT_FALSE(bBuilt);
            EXPECT_FALSE(m_store.Save());
            continue;
        }
        const std::string& sFolder = c.sFolder;
        EXPECT_TRUE(bBuilt);
        EXPECT_EQ(sPath, m_folder.Path() + "/data/ZeriDarevo/" + sFolder + "/MostUsedContacts.dat");
        EXPECT_TRUE(m_store.Save());
    }
}

// A store that counts the files it writes.
class CCountingStore : public CMostUsedStore
{
public:
    using CMostUsedStore::CMostUsedStore;
    int iWrites = 0;

protected:
    void OnFileWritten() override { ++iWrites; }
};

// Uses counted together (the recipients of one SMS) give the counts, the
// ranking and the file that counting them one by one gives, in one write.
TEST_F(MostUsedStoreTest, UsesCountedTogetherAreWrittenOnce)
{
    struct TUse
    {
        const char* pszDestination;
        uint32_t uiType;
    };
    const TUse uses[] = {{"bob", 1}, {"+49 30 1234567", 0}, {"carl", 2}, {"030/1234567", 0}, {"Bob", 1}};
    CCountingStore together(m_mutex);
    CCountingStore single(m_mutex);
    for (CCountingStore* pStore : {&together, &single}) {
        pStore->SetClock([this] { return m_tNow; });
        pStore->SetUserName(pStore == &together ? "alice*home" : "alice*work");
        m_tNow = kNovember;
        EXPECT_EQ(pStore->AddCallUse("bob", kGermany, 1), 1u);
        EXPECT_EQ(pStore->iWrites, 1) << "a use alone is written at once";
    }
    const std::string sSinglePath = m_folder.Path() + "/data/ZeriDarevo/alice@work/MostUsedContacts.dat";
    const std::string sBefore = ReadAll(FilePath());
    m_tNow = kJuly;
    together.BeginUses();
    std::vector<uint32_t> togetherCounts;
    std::vector<uint32_t> singleCounts;
    for (const TUse& use : uses) {
        togetherCounts.push_back(together.AddSmsUse(use.pszDestination, kGermany, use.uiType));
        singleCounts.push_back(single.AddSmsUse(use.pszDestination, kGermany, use.uiType));
    }
    EXPECT_EQ(together.iWrites, 1);
    EXPECT_EQ(ReadAll(FilePath()), sBefore);
    EXPECT_TRUE(together.EndUses());
    EXPECT_EQ(together.iWrites, 2);
    EXPECT_EQ(single.iWrites, 6);
    EXPECT_EQ(togetherCounts, (std::vector<uint32_t> {1, 1, 1, 2, 2}));
    EXPECT_EQ(togetherCounts, singleCounts);
    EXPECT_EQ(RankingOf(together), RankingOf(single));
    EXPECT_EQ(ReadAll(FilePath()),
        "FILEVERSION=2\r\n----------\r\n"
        "DESTINATION=+49 30 1234567\r\nDESTINATIONTYPE=0\r\nLASTUSED=2023-07-22 06:26:40\r\nUSAGECOUNT=0\r\n"
        "LASTUSEDSMS=2023-07-22 06:26:40\r\nUSAGECOUNTSMS=2\r\n----------\r\n"
        "DESTINATION=bob\r\nDESTINATIONTYPE=1\r\nLASTUSED=2023-11-14 23:13:20\r\nUSAGECOUNT=1\r\n"
        "LASTUSEDSMS=2023-07-22 06:26:40\r\nUSAGECOUNTSMS=2\r\n----------\r\n"
        "DESTINATION=carl\r\nDESTINATIONTYPE=2\r\nLASTUSED=2023-07-22 06:26:40\r\nUSAGECOUNT=0\r\n"
        "LASTUSEDSMS=2023-07-22 06:26:40\r\nUSAGECOUNTSMS=1\r\n----------\r\n");
    EXPECT_EQ(ReadAll(FilePath()), ReadAll(sSinglePath));

    // Nothing counted: nothing written. A use after the end is written at
    // once again; a removal while uses wait writes them with it.
    together.BeginUses();
    EXPECT_TRUE(together.EndUses());
    EXPECT_EQ(together.iWrites, 2);
    together.AddSmsUse("dora", kGermany, 1);
    EXPECT_EQ(together.iWrites, 3);
    together.BeginUses();
    together.AddSmsUse("erik", kGermany, 1);
    EXPECT_TRUE(together.Remove("dora", kGermany, 1));
    EXPECT_EQ(together.iWrites, 4);
    EXPECT_NE(ReadAll(FilePath()).find("DESTINATION=erik\r\n"), std::string::npos);
    EXPECT_TRUE(together.EndUses());
    EXPECT_EQ(together.iWrites, 4);
}

// A store whose save dies between writing the new file and renaming it.
class CDyingStore : public CMostUsedStore
{
public:
    using CMostUsedStore::CMostUsedStore;

protected:
    void OnFileWritten() override { ::raise(SIGKILL); }
};

TEST_F(MostUsedStoreTest, AKillBeforeTheRenameLeavesTheOldFile)
{
    Use("kept", 2, 1);
    const std::string sOld = ReadAll(FilePath());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CDyingStore dying(m_mutex);
        dying.SetUserName("alice*home");
        dying.Load();
        dying.AddCallUse("lost", kGermany, 1);
        ::_exit(0);
    }
    int iStatus = 0;
    ASSERT_EQ(::waitpid(child, &iStatus, 0), child);
    ASSERT_TRUE(WIFSIGNALED(iStatus));
    EXPECT_EQ(WTERMSIG(iStatus), SIGKILL);
    EXPECT_EQ(ReadAll(FilePath()), sOld);
    m_store.RemoveAll();
    m_store.Load();
    EXPECT_EQ(Ranking(), (std::vector<std::string> {"kept:3"}));
}

} // namespace
} // namespace Zeq::Ng
