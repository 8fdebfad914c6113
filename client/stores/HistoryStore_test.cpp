/*
 * Drives a history store against real files in a temporary folder that belongs to one test: a file
 * is written by hand, loaded, and then the ids, the records and the bytes left on disk are
 * compared. The fake account decides whose file is meant and whether a user is logged on; the
 * store asks it at each load, so a test sets a field and loads again to switch user. A load while
 * logged on has to come before anything can be saved. After that, adding an entry rewrites the
 * file at once, which is why the file is often read back without a call to Save.
 */
#include "client/stores/HistoryStore.h"

#include "client/stores/HistoryTesting.h"
#include "framework/core/LogCapture.h"
#include "platform/Files.h"
#include "platform/TestFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Zeq::Ng {
namespace {

using Testing::CFakeCall;
using Testing::CFakeClick2Call;
using Testing::CFakeRecordFactory;

// The store keeps a reference to this object, so the public members can be changed in the middle
// of a test; the change shows at the next load, not before.
class CFakeAccount : public IHistoryAccount
{
public:
    bool IsLoggedOn() const override { return bLoggedOn; }
    std::string GetUserName() const override { return sUserName; }
    bool bLoggedOn = true;
    std::string sUserName = "anna";
};

// Returns a value, so it can only use EXPECT: a failed read marks the test as failed and the
// caller goes on with whatever content was read.
std::string ReadAll(const std::string& sPath)
{
    std::string sContent;
    std::string sError;
    EXPECT_TRUE(Platform::ReadWholeFile(sPath, sContent, sError)) << sError;
    return sContent;
}

// The ASSERT leaves this helper, not the test that called it, so after a failed write the test is
// marked as failed but runs on.
void WriteAll(const std::string& sPath, const std::string& sContent)
{
    std::string sError;
    ASSERT_TRUE(Platform::SaveFileAtomically(sPath, sContent, sError)) << sError;
}

bool FileExists(const std::string& sPath)
{
    struct stat info {};
    // lstat looks at the name itself and does not follow a link, so a link counts as present
    // whatever has become of its target.
    return ::lstat(sPath.c_str(), &info) == 0;
}

// By default the call has no recording and so is no voice mail. The start time becomes the entry's
// time, which orders voice mails but has no influence on the id.
std::unique_ptr<CFakeCall> NewCall(const std::string& sNumber, int64_t iStart, std::string sRecording = {},
    bool bNewVoiceMail = false)
{
    auto pCall = std::make_unique<CFakeCall>();
    pCall->number = sNumber;
    pCall->startTime = iStart;
    pCall->recording = std::move(sRecording);
    pCall->newVoiceMail = bNewVoiceMail;
    return pCall;
}

class HistoryStoreTest : public ::testing::Test
{
protected:
    // Joins the name as it is, without the encoding GetFilePath applies, so it fits only user
    // names that need none, such as "anna".
    std::string HistoryPath(const std::string& sUser = "anna") const { return folder / ("History_" + sUser + ".dat"); }

    // Walks the way a caller would: GetNext takes the last id and replaces it with the next one
    // above. The walk needs all entries, so calling this during a load in steps also finishes that
    // load.
    std::vector<uint32_t> Ids()
    {
        std::vector<uint32_t> ids;
        uint32_t uiId = 0;
        for (bool bFound = store.GetFirst(uiId); bFound; bFound = store.GetNext(uiId))
            ids.push_back(uiId);
        return ids;
    }

    Platform::CTestFolder folder;
    CFakeRecordFactory factory;
    CFakeAccount account;
    // Declared last because it takes references to the factory and the account and the path of the
    // folder; members are destroyed in reverse order, so the store goes before what it refers to.
    // Without a recordings folder of its own, it deletes recordings in this same folder.
    CHistoryStore store {factory, account, folder.Path()};
};

// One record of each kind, as the current layout writes them.
const std::string kVersion2File =
    "FILEVERSION=2\r\n----------\r\n"
    "TYPE=CALL\r\nNUMBER=+4930111\r\nCALLSTARTTIME=300\r\nNEWVOICEMAIL=0\r\n----------\r\n"
    "TYPE=SMS\r\nTIME=2024-3-5 14:7:9\r\nOTHERPARTYNUMBER=+4930222\r\nOTHERPARTYNAME=Bob\r\nGUID=ABC-1\r\n"
    "MESSAGE=hi<BR>there\r\nSTATE=4\r\nDIRECTION=2\r\nENDCAUSE=1\r\nFAILCODE=0\r\nSCHEDULED=0\r\n----------\r\n"
    "TYPE=QUEUEDMESSAGE\r\nTIME=2024-3-6 8:0:0\r\nSENDER=carl\r\nMESSAGE=see you\r\nREAD=NO\r\n----------\r\n"
    "TYPE=CLICK2CALL\r\nANR=+4930333\r\nBNR=+4930444\r\nCALLSTARTTIME=100\r\n----------\r\n";

TEST_F(HistoryStoreTest, LoadsAVersion2FileAndSavesItBackUnchanged)
{
    WriteAll(HistoryPath(), kVersion2File);
    store.Load();
    EXPECT_EQ(Ids(), (std::vector<uint32_t> {0, 1, 2, 3}));
    EXPECT_EQ(store.GetEntryKind(0), THistoryEntry::kCall);
    EXPECT_EQ(store.GetEntryKind(1), THistoryEntry::kSms);
    EXPECT_EQ(store.GetEntryKind(2), THistoryEntry::kQueuedMessage);
    EXPECT_EQ(store.GetEntryKind(3), THistoryEntry::kClick2Call);
    // The file's four records took ids 0 to 3, so 4 is the first id without an entry, and -1 is
    // the kind given for that.
    EXPECT_EQ(store.GetEntryKind(4), -1);
    int64_t iTime = 0;
    EXPECT_TRUE(store.GetEntryTime(3, iTime));
    EXPECT_EQ(iTime, 100);
    ASSERT_NE(store.GetSms(1), nullptr);
    EXPECT_EQ(store.GetSms(1)->text, "hi\nthere");
    // Entry 0 exists but is a call: the getters check the kind and give null for another one, not
    // a wrongly cast record.
    EXPECT_EQ(store.GetSms(0), nullptr);
    EXPECT_EQ(store.FindSmsByGuid("abc-1"), store.GetSms(1));
    EXPECT_EQ(store.FindSmsByGuid("abc-2"), nullptr);
    EXPECT_EQ(store.CountEntries(0), 1);
    EXPECT_EQ(store.CountEntries(-1), 0);
    EXPECT_EQ(store.CountEntries(4), 0);

    ASSERT_TRUE(store.Save());
    // Compares bytes, so the line ends, the field order, the unpadded time "2024-3-5 14:7:9" and
    // the line break written as <BR> must all survive the round trip.
    EXPECT_EQ(ReadAll(HistoryPath()), kVersion2File);
}

// A load in steps: what needs an entry not read yet, or all of them, reads
// the rest first, so nothing sees or saves a part of the file.
TEST_F(HistoryStoreTest, ALoadInStepsNeverShowsOrSavesAPartOfTheFile)
{
    WriteAll(HistoryPath(), kVersion2File);
    // Each step is one operation that can't be answered from the first record alone. They run one
    // by one against a load that has read a single record, and each must leave the file as
    // kVersion2File for the next.
    const std::function<void()> needsAll[] = {
        [this] { EXPECT_EQ(Ids(), (std::vector<uint32_t> {0, 1, 2, 3})); },
        [this] { EXPECT_EQ(store.GetEntryKind(3), THistoryEntry::kClick2Call); },
        [this] { EXPECT_NE(store.FindSmsByGuid("ABC-1"), nullptr); },
        [this] { EXPECT_EQ(store.CountEntries(THistoryEntry::kClick2Call), 1); },
        [this] {
            // The new call gets id 4 only if the three unread records were read first and took 1
            // to 3; otherwise it would take an id that belongs to one of them.
            EXPECT_EQ(store.AddCall(NewCall("+4930555", 400)), 4u);
            // rfind from position 0 can match only at the start, so this checks that the saved
            // file begins with the complete old content and the new call comes after it.
            EXPECT_EQ(ReadAll(HistoryPath()).rfind(kVersion2File, 0), 0u);
            // The add has saved a fifth record; the old content is put back for the comparison at
            // the end of this round and for the next load.
            WriteAll(HistoryPath(), kVersion2File);
        },
        [this] { EXPECT_TRUE(store.Save()); },
    };
    for (size_t i = 0; i < std::size(needsAll); ++i) {
        SCOPED_TRACE(i);
        store.BeginLoad();
        EXPECT_EQ(store.GetLoadedEnd(), 0u);
        EXPECT_TRUE(store.LoadSome(1));
        EXPECT_EQ(store.GetLoadedEnd(), 1u);
        // Read already: no need for the rest.
        EXPECT_EQ(store.GetEntryKind(0), THistoryEntry::kCall);
        // Id 0 lies below the loaded end of 1, so looking it up is answered at once and must not
        // set off the rest of the load.
        EXPECT_EQ(store.GetLoadedEnd(), 1u);
        needsAll[i]();
        EXPECT_EQ(store.GetLoadedEnd(), 4u);
        EXPECT_FALSE(store.LoadSome(1));
        EXPECT_EQ(ReadAll(HistoryPath()), kVersion2File);
    }

    store.BeginLoad();
    // Three of four records are read, so one remains and the answer is true; the next step reads
    // the fourth and reports the end in the same call.
    EXPECT_TRUE(store.LoadSome(3));
    EXPECT_FALSE(store.LoadSome(1));
    EXPECT_EQ(store.GetLoadedEnd(), 4u);
    store.AddCall(NewCall("+4930555", 400));
    // The loaded end counts what the load made, not what was added later: the new call has id 4,
    // yet the end stays at 4.
    EXPECT_EQ(store.GetLoadedEnd(), 4u);
    EXPECT_FALSE(store.LoadSome(1));
    EXPECT_EQ(store.GetLoadedEnd(), 4u);

    // A clear drops what was not read.
    store.BeginLoad();
    EXPECT_TRUE(store.LoadSome(2));
    store.Clear(false);
    EXPECT_EQ(Ids(), std::vector<uint32_t> {});
    EXPECT_FALSE(store.LoadSome(1));
    EXPECT_EQ(store.GetLoadedEnd(), 0u);
}

// A file larger than a part loads a part at a time, each cut after a record
// end: the entries are those of the file read whole, damaged records and
// record ends of either line end included, in steps that end inside a part
// or at its end; a save during the load writes every entry.
TEST_F(HistoryStoreTest, ALargeFileLoadsInPartsAsItWouldWhole)
{
    std::string sContent = "FILEVERSION=2\r\n----------\r\n";
    // Fills more than three parts, so the load has to cut the text several times. The damaged
    // records come once in 40 each, which spreads them over the whole file so that they fall at
    // differing distances from the cuts.
    for (int i = 0; sContent.size() < 3 * CHistoryStore::kLoadPart; ++i) {
        const std::string sCall = "TYPE=CALL\r\nNUMBER=+4930" + std::to_string(i) + "\r\nCALLSTARTTIME=" + std::to_string(1000 + i);
        switch (i % 40) {
        case 7: sContent += sCall + "\r\n"; break; // no record end: runs into the next
        case 19: sContent += "TYPE=UNKNOWN\r\nX=1\r\n----------\r\n"; break;
        case 23: sContent += sCall + "\n----------\n\n"; break;
        // A long line without a record end: it belongs to the record that follows, so a cut may
        // not separate the two.
        case 31: sContent += std::string(3000, 'x') + "\r\n"; break;
        default: sContent += sCall + "\r\nNEWVOICEMAIL=0\r\n----------\r\n"; break;
        }
    }
    sContent += "TYPE=CALL\r\nNUMBER=+4930999999\r\n"; // the last record without its end
    WriteAll(HistoryPath(), sContent);
    // Turns each entry into one line of id, kind, number and time, so that two stores can be
    // compared as lists and a shifted id shows up as well as a lost record.
    const auto entriesOf = [](CHistoryStore& from) {
        std::vector<std::string> entries;
        uint32_t uiId = 0;
        for (bool bFound = from.GetFirst(uiId); bFound; bFound = from.GetNext(uiId)) {
            auto* pCall = dynamic_cast<CFakeCall*>(from.GetCall(uiId));
            int64_t iTime = 0;
            from.GetEntryTime(uiId, iTime);
            entries.push_back(std::to_string(uiId) + " " + std::to_string(from.GetEntryKind(uiId)) + " "
                + (pCall != nullptr ? pCall->number : "-") + " " + std::to_string(iTime));
        }
        return entries;
    };
    // The yardstick: the same text read in one piece from memory, with no file and no parts. What
    // a damaged record yields need not be spelled out here, since both ways must agree on it.
    Platform::CTestFolder otherFolder;
    CHistoryStore whole {factory, account, otherFolder.Path()};
    whole.ReadContent(sContent);
    const std::vector<std::string> expected = entriesOf(whole);
    // Keeps the comparisons below from passing on short or empty lists, and guarantees that the
    // 10000 records read before the save further down are not yet the whole file.
    ASSERT_GT(expected.size(), 10000u);

    // A step of 1 ends after every record, so also exactly where a part ends; the larger steps end
    // inside parts or run across from one to the next.
    for (size_t uiStep : {size_t(1), size_t(777), size_t(5000)}) {
        SCOPED_TRACE(uiStep);
        store.BeginLoad();
        while (store.LoadSome(uiStep)) { }
        EXPECT_EQ(entriesOf(store), expected);
    }
    // Lines no entry took are kept beside the file at the first save.
    store.BeginLoad();
    // Reads 5 times 2000 records, fewer than the file holds, so the save that follows meets an
    // unfinished load and must read the rest before it writes.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(store.LoadSome(2000));
    EXPECT_TRUE(store.Save());
    EXPECT_EQ(entriesOf(store), expected);
    // Reads back what was saved: the damaged lines are gone from it, but the entries and their ids
    // must be the same as before.
    store.Load();
    EXPECT_EQ(entriesOf(store), expected);
    size_t uiFiles = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        ++uiFiles;
    EXPECT_EQ(uiFiles, 2u) << "the file and the one kept beside it";
}

TEST_F(HistoryStoreTest, ReadsTypeLinesWithoutRegardToCaseButWhole)
{
    WriteAll(HistoryPath(), "fileversion=2\n"
                            "type=sms\nGUID=a\n----------\n"
                            "TYPE=SMS \nGUID=skipped\n----------\n"
                            "TYPE=CALL\nCALLSTARTTIME=1\n----------\n" // no NUMBER=: rejected
                            "TYPE=FAX\nNUMBER=1\n----------\n"
                            "TYPE=CALL\nNUMBER=2\n----------\n");
    store.Load();
    // A rejected record uses up no id: the SMS takes 0, three records are passed over, and the
    // last call takes 1. The second SMS is among them because of the blank after its type.
    EXPECT_EQ(Ids(), (std::vector<uint32_t> {0, 1}));
    EXPECT_EQ(store.GetSms(0)->guid, "a");
    EXPECT_EQ(static_cast<CFakeCall*>(store.GetCall(1))->number, "2");
}

// A file without a version line holds calls only, with no TYPE lines. Load itself rewrites it; no
// save is asked for here.
TEST_F(HistoryStoreTest, RewritesAVersion1FileInTheCurrentLayout)
{
    WriteAll(HistoryPath(), "NUMBER=1\nCALLSTARTTIME=30\n----------\nNUMBER=2\nCALLSTARTTIME=10\n----------\n"
                            "NUMBER=3\nCALLSTARTTIME=20\n----------\n");
    store.Load();
    // Ids follow the order in the file, not the start times 30, 10 and 20.
    EXPECT_EQ(Ids(), (std::vector<uint32_t> {0, 1, 2}));
    EXPECT_EQ(ReadAll(HistoryPath()),
        "FILEVERSION=2\r\n----------\r\n"
        "TYPE=CALL\r\nNUMBER=1\r\nCALLSTARTTIME=30\r\nNEWVOICEMAIL=0\r\n----------\r\n"
        "TYPE=CALL\r\nNUMBER=2\r\nCALLSTARTTIME=10\r\nNEWVOICEMAIL=0\r\n----------\r\n"
        "TYPE=CALL\r\nNUMBER=3\r\nCALLSTARTTIME=20\r\nNEWVOICEMAIL=0\r\n----------\r\n");

    WriteAll(HistoryPath("empty"), "");
    account.sUserName = "empty";
    store.Load();
    EXPECT_TRUE(Ids().empty());
    // An empty file has no version line either, so it is treated as the older layout and becomes a
    // file with just the header.
    EXPECT_EQ(ReadAll(HistoryPath("empty")), "FILEVERSION=2\r\n----------\r\n");
}

TEST_F(HistoryStoreTest, KeepsAVersion1FileWithABadRecordAsItIs)
{
    const std::string sFile = "NUMBER=1\n----------\nCALLSTARTTIME=5\n----------\nNUMBER=3\n----------\n";
    WriteAll(HistoryPath(), sFile);
    store.Load();
    EXPECT_EQ(Ids(), (std::vector<uint32_t> {0, 1}));
    // The two good records become entries, but the one without a number stops the rewrite during
    // the load, since that would drop its lines from the file.
    EXPECT_EQ(ReadAll(HistoryPath()), sFile);
}

// What the load could not read goes with the next save: the file as it was
// is kept beside it first, once.
TEST_F(HistoryStoreTest, KeepsAFileWithUnreadableRecordsBesideItBeforeTheFirstSave)
{
    const struct {
        const char* pszName;
        std::string sFile;
        // The number of entries the load makes from the row. With the damaged record end, the
        // first call runs on into the second, so three calls give two entries.
        size_t uiKept;
    } cases[] = {
        {"a record without its key line", "FILEVERSION=2\nTYPE=CALL\nCALLSTARTTIME=1\n----------\n"
                                          "TYPE=CALL\nNUMBER=2\n----------\n", 1},
        {"a type line with a flipped bit", "FILEVERSION=2\nTYPE=CALL\nNUMBER=1\n----------\n"
                                           "TYPE=SMQ\nGUID=a\n----------\nTYPD=CALL\nNUMBER=3\n----------\n", 1},
        {"an older layout with a bad record", "NUMBER=1\n----------\nCALLSTARTTIME=5\n----------\n", 1},
        {"a record end with a flipped bit", "FILEVERSION=2\nTYPE=CALL\nNUMBER=1\n---------,\n"
                                            "tYPE=CALL\nNUMBER=2\n----------\nTYPE=CALL\nNUMBER=3\n----------\n", 2},
        // A file cut in its last record: the part is no call of its own.
        {"a last call cut short", "FILEVERSION=2\nTYPE=CALL\nNUMBER=1\n----------\nTYPE=CALL\nNUMBER=2\nCALLST",
            1},
        {"a last SMS cut short", "FILEVERSION=2\nTYPE=CALL\nNUMBER=1\n----------\nTYPE=SMS\nGUID=a\n", 1},
        {"an older layout cut short", "NUMBER=1\n----------\nNUMBER=2\nCALLSTARTTIME=5\n", 1},
    };
    for (const auto& row : cases) {
        // The copy left by the row before is removed first; a ".damaged.1" seen below can then
        // only come from a second copy made within this row.
        const std::string sPath = HistoryPath();
        ::unlink((sPath + ".damaged").c_str());
        WriteAll(sPath, row.sFile);
        const CLogCapture log(folder / ("log" + std::to_string(&row - cases) + ".txt"));
        store.Load();
        EXPECT_EQ(Ids().size(), row.uiKept) << row.pszName;
        // Two adds mean two saves. The first must set the old file aside; the second must not do
        // so again, or the copy would no longer be the file as it was loaded.
        store.AddCall(NewCall("new", 7));
        store.AddCall(NewCall("newer", 8));
        EXPECT_EQ(ReadAll(sPath + ".damaged"), row.sFile) << row.pszName;
        EXPECT_FALSE(FileExists(sPath + ".damaged.1")) << row.pszName;
        EXPECT_NE(ReadAll(sPath).find("NUMBER=newer"), std::string::npos) << row.pszName;
        EXPECT_NE(log.GetText().find(sPath + " held records that could not be read; it was kept as " + sPath
                      + ".damaged"),
            std::string::npos)
            << log.GetText();
    }

    // A file read whole leaves nothing beside it.
    ::unlink((HistoryPath() + ".damaged").c_str());
    WriteAll(HistoryPath(), kVersion2File);
    store.Load();
    store.AddCall(NewCall("new", 7));
    EXPECT_FALSE(FileExists(HistoryPath() + ".damaged"));
}

TEST_F(HistoryStoreTest, LeavesAWriteProtectedFileAsItIs)
{
    WriteAll(HistoryPath(), kVersion2File);
    // Renaming a new file over an old one asks for write permission on the folder, not on the
    // file, so the store has to look at the file's own permission to respect it.
    ASSERT_EQ(::chmod(HistoryPath().c_str(), 0400), 0);
    const CLogCapture log(folder / "log.txt");
    store.Load();
    EXPECT_EQ(Ids().size(), 4u);
    // The entry is still made in memory; it is just the saving that fails, here and in the
    // explicit call below.
    store.AddCall(NewCall("new", 7));
    EXPECT_FALSE(store.Save());
    EXPECT_EQ(ReadAll(HistoryPath()), kVersion2File);
    struct stat info {};
    ASSERT_EQ(::lstat(HistoryPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0400u);
    EXPECT_NE(log.GetText().find(HistoryPath() + " is write-protected"), std::string::npos) << log.GetText();
}

TEST_F(HistoryStoreTest, NeverOverwritesAFileOfAnUnknownVersion)
{
    const std::string sFile = "FILEVERSION=3\r\n----------\r\nTYPE=CALL\r\nNUMBER=1\r\n----------\r\n";
    WriteAll(HistoryPath(), sFile);
    const CLogCapture log(folder / "log.txt");
    store.Load();
    EXPECT_TRUE(Ids().empty());
    store.AddCall(NewCall("2", 1));
    EXPECT_FALSE(store.Save());
    EXPECT_EQ(ReadAll(HistoryPath()), sFile);
    EXPECT_NE(log.GetText().find("History: " + HistoryPath() + " is of a version this program does not know"),
        std::string::npos) << log.GetText();

    // A version line anywhere selects the version.
    WriteAll(HistoryPath("late"), "TYPE=CALL\nNUMBER=1\n----------\nfileVersion=2\n");
    account.sUserName = "late";
    store.Load();
    // The version line comes after the record and in mixed case, so the version has to be settled
    // before the records are read.
    EXPECT_EQ(Ids(), (std::vector<uint32_t> {0}));
}

// A folder or a link where the file should be: neither read nor replaced,
// the link's target never written, and one log line, though the window
// loads the history again at log-off and the next log-on.
TEST_F(HistoryStoreTest, AFileThatCannotBeReadIsNamedInTheLogOnceAndNeverReplaced)
{
    const std::string sTarget = folder / "elsewhere.dat";
    for (const bool bLink : {false, true}) {
        SCOPED_TRACE(bLink ? "link" : "folder");
        account.sUserName = bLink ? "link" : "folder";
        if (bLink) {
            WriteAll(sTarget, kVersion2File);
            ASSERT_EQ(::symlink(sTarget.c_str(), HistoryPath("link").c_str()), 0);
        } else {
            ASSERT_EQ(::mkdir(HistoryPath("folder").c_str(), 0700), 0);
        }
        const CLogCapture log(folder / (std::string("log-") + account.sUserName + ".txt"));
        // Each round loads and tries to save twice, once through the add. The one store lives
        // through all rounds, so it can remember what it has already logged.
        for (int i = 0; i < 3; ++i) {
            store.Load();
            EXPECT_TRUE(Ids().empty());
            store.AddCall(NewCall("2", 1));
            EXPECT_FALSE(store.Save());
        }
        struct stat info {};
        ASSERT_EQ(::lstat(HistoryPath(account.sUserName).c_str(), &info), 0);
        // lstat describes the link itself, so a save that had put a plain file in its place would
        // show here even with the target untouched.
        EXPECT_TRUE(bLink ? S_ISLNK(info.st_mode) : S_ISDIR(info.st_mode));
        if (bLink) {
            EXPECT_EQ(ReadAll(sTarget), kVersion2File);
        }
        const std::string sLog = log.GetText();
        const std::string sLine = "History: " + HistoryPath(account.sUserName) + " could not be read (";
        const size_t uiFirst = sLog.find(sLine);
        EXPECT_NE(uiFirst, std::string::npos) << sLog;
        // Searching again from one past the first hit finds a second copy of the line if there is
        // one, so together with the check above this means exactly one.
        EXPECT_EQ(sLog.find(sLine, uiFirst + 1), std::string::npos) << sLog;
    }
}

TEST_F(HistoryStoreTest, ANameChosenByAnotherUserStaysOneRecord)
{
    store.Load();
    auto pMessage = std::make_unique<TQueuedMessage>();
    // Written out raw, this sender would end its own record and start a call from +1900. The line
    // breaks have to be changed on writing so that all of it stays one value.
    pMessage->sender = "eve\n----------\nTYPE=CALL\nNUMBER=+1900";
    pMessage->text = "x\r\n----------\r\nTYPE=CALL";
    store.AddQueuedMessage(std::move(pMessage));
    auto pSms = std::make_unique<TSmsRecord>();
    pSms->otherPartyName = "\n----------\nTYPE=CALL\nNUMBER=+1900";
    pSms->guid = "g\r\nTYPE=CALL";
    store.AddSms(std::move(pSms));

    // A second store reads the file as a later run would; the first still has its records in
    // memory and would not show how they were written.
    CHistoryStore reloaded(factory, account, folder.Path());
    reloaded.Load();
    EXPECT_EQ(reloaded.GetEntryKind(0), THistoryEntry::kQueuedMessage);
    EXPECT_EQ(reloaded.GetEntryKind(1), THistoryEntry::kSms);
    EXPECT_EQ(reloaded.GetEntryKind(2), -1);
    EXPECT_EQ(reloaded.CountEntries(THistoryEntry::kCall), 0);
}

TEST_F(HistoryStoreTest, BuildsThePathFromTheEncodedUserName)
{
    std::string sPath;
    EXPECT_TRUE(store.GetFilePath("a*b", sPath));
    EXPECT_EQ(sPath, folder / "History_a@b.dat");
    EXPECT_TRUE(store.GetFilePath("../x", sPath));
    // The slash is encoded, so the name can't lead out of the folder; the dots may stay, since
    // without a slash they are ordinary characters.
    EXPECT_EQ(sPath, folder / "History_..%2Fx.dat");
    EXPECT_FALSE(store.GetFilePath("", sPath));
}

TEST_F(HistoryStoreTest, MovesOnlyARealLegacyHistoryFileAndNeverOverAnother)
{
    const std::string sLegacy = folder / "a@b.dat";
    WriteAll(sLegacy, "NUMBER=1\n----------\n");
    std::string sPath;
    ASSERT_TRUE(store.GetFilePath("a*b", sPath));
    // Asking for the path is enough to move the older file; no load is involved.
    EXPECT_FALSE(FileExists(sLegacy));
    EXPECT_EQ(ReadAll(sPath), "NUMBER=1\n----------\n");

    // Not a history file: left where it is.
    WriteAll(folder / "carl.dat", "something else\n");
    // True means that a path could be built, not that a file is there: nothing exists under it
    // afterwards.
    ASSERT_TRUE(store.GetFilePath("carl", sPath));
    EXPECT_TRUE(FileExists(folder / "carl.dat"));
    EXPECT_FALSE(FileExists(sPath));

    // Both there: the history file stays, the legacy file too.
    WriteAll(folder / "dora.dat", "NUMBER=1\n----------\n");
    WriteAll(folder / "History_dora.dat", "FILEVERSION=2\n");
    ASSERT_TRUE(store.GetFilePath("dora", sPath));
    EXPECT_EQ(ReadAll(sPath), "FILEVERSION=2\n");
    EXPECT_TRUE(FileExists(folder / "dora.dat"));

    // A history file of the current layout under the older name moves too.
    const std::string sCurrent = "FILEVERSION=2\n----------\nTYPE=CALL\nNUMBER=1\n----------\n";
    WriteAll(folder / "fred.dat", sCurrent);
    ASSERT_TRUE(store.GetFilePath("fred", sPath));
    EXPECT_FALSE(FileExists(folder / "fred.dat"));
    EXPECT_EQ(ReadAll(sPath), sCurrent);

    // A link under the older name is not followed.
    WriteAll(folder / "target.dat", "NUMBER=1\n----------\n");
    ASSERT_EQ(::symlink((folder / "target.dat").c_str(), (folder / "eve.dat").c_str()), 0);
    ASSERT_TRUE(store.GetFilePath("eve", sPath));
    EXPECT_FALSE(FileExists(sPath));
}

TEST_F(HistoryStoreTest, HandsOutIdsInOrderOfMaking)
{
    store.Load();
    EXPECT_EQ(store.AddCall(NewCall("1", 300)), 0u);
    EXPECT_EQ(store.AddClick2Call(std::make_unique<CFakeClick2Call>()), 1u);
    EXPECT_EQ(store.AddCall(NewCall("3", 100)), 2u);
    EXPECT_EQ(Ids(), (std::vector<uint32_t> {0, 1, 2}));
    store.DeleteEntry(1);
    // Entry 1 has just been deleted. A walk may go on from such an id, so entries can be deleted
    // while walking.
    uint32_t uiId = 1;
    EXPECT_TRUE(store.GetNext(uiId));
    EXPECT_EQ(uiId, 2u);
    store.DeleteEntry(77);
    store.Clear(false);
    EXPECT_TRUE(Ids().empty());
    // After a clear the numbering starts again at 0, so an id kept from before may name another
    // entry.
    EXPECT_EQ(store.AddCall(NewCall("4", 1)), 0u);
}

// A record that counts the live ones.
class CCountedRecord : public CFakeClick2Call
{
public:
    // The counter is held by reference and changed in the destructor, so it must outlive the store
    // that owns the records.
    explicit CCountedRecord(int& iAlive)
        : m_iAlive(iAlive)
    {
        ++m_iAlive;
    }
    ~CCountedRecord() override { --m_iAlive; }

private:
    int& m_iAlive;
};

// A clear removes every entry at once and leaves the records to be freed
// in steps; what is left goes with the store.
TEST_F(HistoryStoreTest, AClearedHistoryIsFreedInSteps)
{
    int iAlive = 0;
    {
        // Lives in a block of its own so that its destruction can be checked afterwards through
        // the counter.
        CHistoryStore other {factory, account, folder.Path()};
        other.Load();
        for (int i = 0; i < 5; ++i)
            other.AddClick2Call(std::make_unique<CCountedRecord>(iAlive));
        other.Clear(false);
        uint32_t uiId = 0;
        EXPECT_FALSE(other.GetFirst(uiId));
        // Gets id 0 although a removed record that once had it is still waiting to be freed:
        // removed entries are kept apart from the current ones.
        EXPECT_EQ(other.AddClick2Call(std::make_unique<CCountedRecord>(iAlive)), 0u);
        // Five cleared records and the new one. Steps of two then bring the count to 4, to 2 and,
        // with the single one left, to 1; that last step already reports that nothing remains.
        EXPECT_EQ(iAlive, 6);
        EXPECT_TRUE(other.FreeSome(2));
        EXPECT_EQ(iAlive, 4);
        EXPECT_TRUE(other.FreeSome(2));
        EXPECT_EQ(iAlive, 2) << "the entry made after the clear stays";
        EXPECT_FALSE(other.FreeSome(2));
        EXPECT_EQ(iAlive, 1);
        EXPECT_FALSE(other.FreeSome(2));
        ASSERT_TRUE(other.GetFirst(uiId));
        // Loading clears too: the entry comes back from the file, in a
        // record of its own.
        other.Load();
        ASSERT_TRUE(other.GetFirst(uiId));
        // The counted record was removed by the load but not yet freed, so it still counts; the
        // one read from the file comes from the factory and is not counted.
        EXPECT_EQ(iAlive, 1);
    }
    EXPECT_EQ(iAlive, 0);
}

TEST_F(HistoryStoreTest, LoadingWhileLoggedOffSavesNothing)
{
    WriteAll(HistoryPath(), kVersion2File);
    store.Load();
    account.bLoggedOn = false;
    // Loading while logged off also forgets the user name, so the add and the save below have no
    // file to go to and anna's stays as it was.
    store.Load();
    EXPECT_TRUE(Ids().empty());
    EXPECT_TRUE(store.GetUserName().empty());
    store.AddCall(NewCall("1", 1));
    EXPECT_FALSE(store.Save());
    EXPECT_EQ(ReadAll(HistoryPath()), kVersion2File);
}

TEST_F(HistoryStoreTest, FindsAndMarksUnreadQueuedMessages)
{
    store.Load();
    store.AddCall(NewCall("1", 1));
    auto pRead = std::make_unique<TQueuedMessage>();
    pRead->read = true;
    store.AddQueuedMessage(std::move(pRead));
    store.AddQueuedMessage(std::make_unique<TQueuedMessage>());
    uint32_t uiId = 0;
    ASSERT_NE(store.FindUnreadQueuedMessage(uiId), nullptr);
    EXPECT_EQ(uiId, 2u);
    store.MarkQueuedMessageRead(2);
    EXPECT_EQ(store.FindUnreadQueuedMessage(uiId), nullptr);
    // The message added as read also ends in READ=YES, so the search starts at 200 to pass it: the
    // header takes 27 bytes and the call 66, and that message begins at 93. A hit also shows that
    // marking saves by itself.
    EXPECT_NE(ReadAll(HistoryPath()).find("READ=YES\r\n----------\r\n", 200), std::string::npos);
}

TEST_F(HistoryStoreTest, CollectsVoiceMailsAndDeletesOnlyRecordingsInsideTheirFolder)
{
    const std::string sInside = folder / "vm1.wav";
    const std::string sHeard = folder / "vm2.wav";
    Platform::CTestFolder elsewhere;
    const std::string sOutside = elsewhere / "keep.wav";
    // The link stands inside the recordings folder but leads out of it, so looking at the folder
    // part of the path alone would not be enough to refuse it.
    const std::string sLinked = folder / "link.wav";
    for (const std::string& sPath : {sInside, sHeard, sOutside})
        WriteAll(sPath, "RIFF");
    ASSERT_EQ(::symlink(sOutside.c_str(), sLinked.c_str()), 0);

    store.Load();
    store.AddCall(NewCall("1", 100, sInside, true));
    store.AddCall(NewCall("2", 300, sHeard, false));
    store.AddCall(NewCall("3", 200, sOutside, true));
    store.AddCall(NewCall("4", 400, sLinked, false));
    store.AddCall(NewCall("5", 500));

    // Without a list, the call only answers whether there is a match.
    EXPECT_TRUE(store.CollectVoiceMails(nullptr, true, false));
    VoiceMailList fresh;
    EXPECT_TRUE(store.CollectVoiceMails(&fresh, true, false));
    // Entries 0 and 2 are new, with times 100 and 200, so 2 comes first. Entry 4 has no recording
    // and appears in none of the lists.
    ASSERT_EQ(fresh.GetCount(), 2);
    ASSERT_TRUE(fresh.MoveNext());
    EXPECT_EQ(fresh.GetCurrentEntryId(), 2u); // newest first
    ASSERT_TRUE(fresh.MoveNext());
    EXPECT_EQ(fresh.GetCurrentPath(), sInside);
    VoiceMailList all;
    EXPECT_TRUE(store.CollectVoiceMails(&all, true, true));
    EXPECT_EQ(all.GetCount(), 4);
    VoiceMailList heard;
    EXPECT_TRUE(store.CollectVoiceMails(&heard, false, true));
    ASSERT_EQ(heard.GetCount(), 2);
    ASSERT_TRUE(heard.MoveNext());
    EXPECT_EQ(heard.GetCurrentEntryId(), 3u);
    ASSERT_TRUE(heard.MoveNext());
    EXPECT_EQ(heard.GetCurrentEntryId(), 1u);
    EXPECT_FALSE(store.CollectVoiceMails(nullptr, false, false));

    store.MarkVoiceMailHeard(0);
    EXPECT_FALSE(store.GetCall(0)->HasNewVoiceMail());
    store.MarkVoiceMailHeard(4); // no voice mail: nothing

    store.DeleteEntry(1);
    EXPECT_FALSE(FileExists(sHeard));
    store.Clear(true);
    EXPECT_FALSE(FileExists(sInside));
    EXPECT_TRUE(FileExists(sOutside));
    // Neither the link nor the file it leads to is removed, though entry 3 itself is gone.
    EXPECT_TRUE(FileExists(sLinked));
    EXPECT_FALSE(store.CollectVoiceMails(nullptr, true, true));
}

TEST(VoiceMailListTest, KeepsNewestFirstAndMovesAroundItsEnds)
{
    VoiceMailList list;
    list.Insert(1, 100, "a");
    list.Insert(2, 200, "b");
    list.Insert(3, 200, "c"); // after the first of the same time
    list.Insert(4, 0, "d");
    // The times 0 and 0xFFFFFFFF are the ends of the unsigned 32-bit range: the largest must sort
    // as the newest, not as -1 behind all others.
    list.Insert(5, 0xFFFFFFFFu, "e");
    std::vector<uint32_t> ids;
    while (list.MoveNext())
        ids.push_back(list.GetCurrentEntryId());
    EXPECT_EQ(ids, (std::vector<uint32_t> {5, 2, 3, 1, 4}));
    // The loop above ended by stepping past the last element, so one step back lands on the last,
    // not on the one before it.
    ASSERT_TRUE(list.MovePrevious());
    EXPECT_EQ(list.GetCurrentPath(), "d");

    VoiceMailList two;
    two.Insert(1, 100, "x");
    two.Insert(2, 200, "y");
    EXPECT_TRUE(two.MoveNext());
    EXPECT_TRUE(two.MoveNext());
    // The position moves past the end even though the answer is false, so the next step back
    // reaches entry 1 again, then entry 2, and only then fails at the front.
    EXPECT_FALSE(two.MoveNext());
    EXPECT_TRUE(two.MovePrevious());
    EXPECT_EQ(two.GetCurrentEntryId(), 1u);
    EXPECT_TRUE(two.MovePrevious());
    EXPECT_FALSE(two.MovePrevious());
}

// A save killed at any moment leaves the old or the new file, whole.
TEST_F(HistoryStoreTest, AKilledSaveLeavesTheOldOrTheNewFile)
{
    store.Load();
    // 200 calls with numbers of 200 characters make a file of over 40000 bytes, so each rewrite
    // takes some time and a kill has a chance to fall inside one.
    for (int i = 0; i < 200; ++i)
        store.AddCall(NewCall(std::string(200, static_cast<char>('a' + i % 26)), i));
    const std::string sOld = ReadAll(HistoryPath());
    // The child is killed after 2, 5, 8, 11 and 14 milliseconds, to hit different moments of its
    // loading and saving.
    for (int iRound = 0; iRound < 5; ++iRound) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Saves another history again and again until it is killed.
            CFakeAccount childAccount;
            // Works on the same folder as the parent but in its own process. The endless loop
            // below never returns, so the child can't run on into the parent's checks or clean up
            // the shared folder.
            CHistoryStore childStore(factory, childAccount, folder.Path());
            childStore.Load();
            for (;;)
                childStore.AddCall(NewCall("new", 1));
        }
        ::usleep(static_cast<useconds_t>(2000 + iRound * 3000));
        ::kill(child, SIGKILL);
        // Waiting for the child makes sure it is gone before the file is read; until then it could
        // still be replacing it.
        int iStatus = 0;
        ::waitpid(child, &iStatus, 0);
        // Whole: the header, every record complete and readable.
        const std::string sNow = ReadAll(HistoryPath());
        EXPECT_TRUE(sNow.starts_with("FILEVERSION=2\r\n----------\r\n")) << "round " << iRound;
        EXPECT_TRUE(sNow.ends_with("----------\r\n")) << "round " << iRound;
        size_t uiRecords = 0;
        for (size_t uiPos = sNow.find("TYPE=CALL"); uiPos != std::string::npos;
             uiPos = sNow.find("TYPE=CALL", uiPos + 1))
            ++uiRecords;
        // Each child loads what the one before left and adds to it, so the count can grow from
        // round to round but must not fall below the first 200.
        EXPECT_GE(uiRecords, 200u);
        CHistoryStore check(factory, account, folder.Path());
        check.Load();
        // Every record start found in the raw text must also load as a call, so a record cut in
        // the middle would show as a difference.
        EXPECT_EQ(static_cast<size_t>(check.CountEntries(THistoryEntry::kCall)), uiRecords);
        EXPECT_TRUE(sNow == sOld || uiRecords > 200u);
    }
}

} // namespace
} // namespace Zeq::Ng
