/*
 * Runs the file functions against real files in a test folder and the name checks against a table.
 * The save tests look at two things: what the target holds, and how many entries its folder has,
 * since a forgotten temporary file would raise the count. The open tests put links, FIFOs and
 * devices at the path and expect a refusal with a reason.
 */
#include "platform/Files.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/TestFolder.h"

namespace Zeq::Platform {
namespace {

// A failed read is reported but does not stop the test; the caller then gets an empty string.
std::string ReadText(const std::string& sPath)
{
    std::string sContent, sError;
    EXPECT_TRUE(ReadWholeFile(sPath, sContent, sError)) << sError;
    return sContent;
}

// "." and ".." are left out, so an empty folder counts 0.
size_t CountEntries(const std::string& sFolder)
{
    size_t uiCount = 0;
    DIR* pDir = opendir(sFolder.c_str());
    while (dirent* pEntry = readdir(pDir)) {
        if (std::string_view(pEntry->d_name) != "." && std::string_view(pEntry->d_name) != "..")
            ++uiCount;
    }
    closedir(pDir);
    return uiCount;
}

TEST(Files, AtomicSaveReplacesTheWholeFileWithMode0600)
{
    CTestFolder folder;
    const std::string sPath = folder / "history.dat";
    std::string sError;
    ASSERT_TRUE(SaveFileAtomically(sPath, "old content", sError)) << sError;
    // Shorter than the old content, so a write in place without truncation would leave a tail and
    // be noticed.
    ASSERT_TRUE(SaveFileAtomically(sPath, "new", sError)) << sError;
    EXPECT_EQ(ReadText(sPath), "new");
    struct stat info
    {
    };
    ASSERT_EQ(stat(sPath.c_str(), &info), 0);
    // The mask removes the file type bits that st_mode also holds.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(CountEntries(folder.Path()), 1u);
}

TEST(Files, AnInterruptedSaveLeavesTheOldFile)
{
    CTestFolder folder;
    const std::string sPath = folder / "contacts.xml";
    std::string sError;
    ASSERT_TRUE(SaveFileAtomically(sPath, "old content", sError));
    {
        // The inner block ends the writer without Commit, so its destructor has to clean up.
        CAtomicFileWriter writer;
        ASSERT_TRUE(writer.Open(sPath, sError)) << sError;
        ASSERT_TRUE(writer.Write("half of the new con", sError));
        // Stopped before the rename: the target must still be the old file.
        EXPECT_EQ(ReadText(sPath), "old content");
    }
    EXPECT_EQ(ReadText(sPath), "old content");
    // The abandoned temporary file is gone.
    EXPECT_EQ(CountEntries(folder.Path()), 1u);
}

TEST(Files, ASaveThatCannotRenameKeepsTheOldFile)
{
    CTestFolder folder;
    // A folder where the file should be: the rename fails, nothing is lost.
    const std::string sPath = folder / "taken";
    ASSERT_EQ(mkdir(sPath.c_str(), 0700), 0);
    // Gives the folder some content, so that the last check can show it was left alone.
    ASSERT_EQ(mkdir((sPath + "/inside").c_str(), 0700), 0);
    std::string sError;
    EXPECT_FALSE(SaveFileAtomically(sPath, "data", sError));
    EXPECT_NE(sError.find("taken"), std::string::npos) << sError;
    EXPECT_EQ(CountEntries(folder.Path()), 1u);
    EXPECT_EQ(CountEntries(sPath), 1u);
}

TEST(Files, ASaveIntoAMissingFolderFailsWithAReason)
{
    CTestFolder folder;
    std::string sError;
    // The save does not create folders, so making the temporary file already fails.
    EXPECT_FALSE(SaveFileAtomically(folder / "missing/file", "data", sError));
    EXPECT_FALSE(sError.empty());
}

TEST(Files, OpeningNeverFollowsASymbolicLink)
{
    CTestFolder folder;
    const std::string sTarget = folder / "target";
    const std::string sLink = folder / "link";
    std::string sError;
    ASSERT_TRUE(SaveFileAtomically(sTarget, "kept", sError));
    ASSERT_EQ(symlink(sTarget.c_str(), sLink.c_str()), 0);
    // CreateNew is left out: O_EXCL makes it fail on an existing name, link or not.
    for (EOpenMode eMode : {EOpenMode::Read, EOpenMode::CreateOrTruncate, EOpenMode::CreateOrAppend}) {
        sError.clear();
        EXPECT_FALSE(OpenFile(sLink, eMode, sError).IsOpen());
        EXPECT_FALSE(sError.empty());
    }
    // Truncating through the link would have emptied the target.
    EXPECT_EQ(ReadText(sTarget), "kept");
}

TEST(Files, AFifoOrDeviceIsRefusedWithoutWaiting)
{
    CTestFolder folder;
    const std::string sFifo = folder / "fifo";
    ASSERT_EQ(mkfifo(sFifo.c_str(), 0600), 0);
    for (const std::string& sPath : {sFifo, std::string("/dev/null")}) {
        // The modes fail on the FIFO in different ways: opening for reading succeeds without a
        // writer and is refused by the file type check, while opening for writing without a reader
        // fails at once with ENXIO.
        for (EOpenMode eMode : {EOpenMode::Read, EOpenMode::CreateOrAppend}) {
            std::string sError;
            EXPECT_FALSE(OpenFile(sPath, eMode, sError).IsOpen()) << sPath;
            EXPECT_FALSE(sError.empty()) << sPath;
        }
        std::string sContent, sError;
        EXPECT_FALSE(ReadWholeFile(sPath, sContent, sError)) << sPath;
    }
}

TEST(Files, CreateNewRefusesAnExistingFileAndAppendAppends)
{
    CTestFolder folder;
    const std::string sPath = folder / "log";
    std::string sError;
    {
        CFileDescriptor file = OpenFile(sPath, EOpenMode::CreateNew, sError);
        ASSERT_TRUE(file.IsOpen()) << sError;
        ASSERT_TRUE(WriteAll(file.Get(), "one\n", sError));
    }
    EXPECT_FALSE(OpenFile(sPath, EOpenMode::CreateNew, sError).IsOpen());
    {
        CFileDescriptor file = OpenFile(sPath, EOpenMode::CreateOrAppend, sError);
        // Without O_APPEND this would overwrite "one" at the start of the file.
        ASSERT_TRUE(WriteAll(file.Get(), "two\n", sError));
    }
    EXPECT_EQ(ReadText(sPath), "one\ntwo\n");
}

TEST(Files, ReadingIsRefusedAboveItsLimit)
{
    CTestFolder folder;
    std::string sContent = "unchanged", sError;
    ASSERT_TRUE(SaveFileAtomically(folder / "big", std::string(100, 'x'), sError));
    // 99 is one byte too few for the 100 in the file, and 100 is just enough. The refused read
    // must not touch sContent.
    EXPECT_FALSE(ReadWholeFile(folder / "big", sContent, sError, 99));
    EXPECT_EQ(sContent, "unchanged");
    EXPECT_TRUE(ReadWholeFile(folder / "big", sContent, sError, 100));
    EXPECT_EQ(sContent.size(), 100u);
}

TEST(Files, NamesAndRelativePathsThatLeaveTheirFolderAreRefused)
{
    // The two checks differ for "a/b.txt" and ".", which are contained paths but not plain names.
    // The last entry gives its length, since the text would otherwise end at the NUL.
    const struct
    {
        std::string_view sText;
        bool bPlainName;
        bool bContainedPath;
    } cases[] = {
        {"chat.xml", true, true},
        {"..chat", true, true},
        {"a/b.txt", false, true},
        {"", false, false},
        {".", false, true},
        {"..", false, false},
        {"../x", false, false},
        {"a/../../x", false, false},
        {"a/..", false, false},
        {"/etc/passwd", false, false},
        {"a\\b", false, false},
        {"..\\x", false, false},
        {std::string_view("a\0b", 3), false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsPlainName(c.sText), c.bPlainName) << c.sText;
        EXPECT_EQ(IsContainedRelativePath(c.sText), c.bContainedPath) << c.sText;
    }
}

} // namespace
} // namespace Zeq::Platform
