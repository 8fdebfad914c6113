/*
 * Checks the path of queued lines to the disk: formatting, flow control, rotation, file creation
 * and stopping. Most file tests build lines with MakeLine, queue them on a CStorageFile in a
 * temporary folder, let WriteAll drain the queue and then compare the bytes on disk. Nothing is
 * written before that thread runs, so the number of waiting lines is exact at each step, which the
 * flow-control test depends on. WritesBatchesWhileRunning differs: its writer runs while lines are
 * still being queued.
 */
#include "framework/core/StorageFile.h"

#include "framework/core/LogTraceTesting.h"
#include "framework/core/Storage.h"
#include "platform/Files.h"
#include "platform/TestFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace Zeq::Ng::Storage {
namespace {

// The length counts the terminating zero, so "line" gives a length of 5. The default maximum size
// of 1 << 30 bytes is far above what these tests write, so a file rotates only where a test passes
// a small limit.
TStorageLine* MakeLine(const std::string& sText, uint32_t uiMaxFileSize = 1u << 30,
    IStorageInterface::EStorageDataType eDataType = IStorageInterface::eText)
{
    TStorageBuffer* pBuffer = CStorage::GetInstance().GetBuffer(static_cast<uint32_t>(sText.size()) + 1);
    std::memcpy(pBuffer->GetData(), sText.c_str(), sText.size() + 1);
    return new TStorageLine {static_cast<uint32_t>(sText.size()) + 1, pBuffer, IStorageInterface::eLog,
        eDataType, "S ", "", uiMaxFileSize};
}

// Takes lines from the front of the queue and gives them back without writing them, so a test can
// shrink the queue by an exact count. The zero wait keeps TakeLines from waiting for more. A
// failed ASSERT leaves just this helper; the calling test goes on.
void FreeOldest(CStorageFile& file, size_t uiCount)
{
    std::vector<TStorageLine*> taken;
    ASSERT_EQ(file.TakeLines(taken, uiCount, std::chrono::milliseconds(0)), uiCount);
    CStorage::GetInstance().ReleaseLines(taken.data(), taken.size());
}

// Runs the file's loop to its end on a thread of its own, as the writer does.
void WriteAll(CStorageFile& file)
{
    // The stop comes first because the loop ends only on a stop; without it join would wait
    // forever. Lines already queued are still written.
    file.RequestStop();
    std::thread([&file] { file.WriteUntilStopped(); }).join();
}

// Returns the names sorted, as readdir promises no order. Names with a leading dot are skipped,
// which removes "." and ".." too. A folder that cannot be opened gives an empty list, just like an
// empty folder.
std::vector<std::string> ListFolder(const std::string& sPath)
{
    std::vector<std::string> names;
    if (DIR* pDir = opendir(sPath.c_str())) {
        while (dirent* pEntry = readdir(pDir)) {
            if (pEntry->d_name[0] != '.') {
                names.emplace_back(pEntry->d_name);
            }
        }
        closedir(pDir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// "x_" + 14 digits of local time + the suffix.
bool IsRotatedName(const std::string& sName, const std::string& sSuffix)
{
    // The length is tested first because compare throws when its start lies past the end. For
    // "_0.log" the name needs 2 + 14 + 6 = 22 characters, with the suffix starting at index 16.
    if (sName.size() != 2 + 14 + sSuffix.size() || sName.compare(0, 2, "x_") != 0
        || sName.compare(16, std::string::npos, sSuffix) != 0) {
        return false;
    }
    return std::all_of(sName.begin() + 2, sName.begin() + 16, [](char c) { return c >= '0' && c <= '9'; });
}

using StorageFileTest = StorageWriterTest;

// Each piece between line breaks gets its own start and end text. A final break adds no piece when
// there are several pieces, but a single piece keeps it as an extra empty line: "piece\n" becomes
// "S piece\n\n".
TEST(StorageLineFormat, LinesOfTheFile)
{
    struct Case
    {
        std::string sStart;
        std::string sText;
        std::string sEnd;
        std::string sExpected;
    };
    // The two starts lie inside and at the end of the padded field. 30 + 5 characters need 65
    // blanks to reach column 100, 30 + 80 are already past it and get none, and a start of 100
    // leaves nothing to pad.
    const std::string s30(30, 's');
    const std::string s100(100, 's');
    const Case cases[] = {
        {"S ", "text", "", "S text\n"},
        {"S ", "one\ntwo\n", "", "S one\nS two\n"},
        {"S ", "one\ntwo", "", "S one\nS two\n"},
        {"S ", "a\n\nb", "", "S a\nS \nS b\n"},
        {"S ", "piece\n", "", "S piece\n\n"},
        {"S ", "", "", "S \n"},
        // The text fills a field that ends at column 100; the end text starts at 102.
        {s30, "short", "E", s30 + "short" + std::string(65, ' ') + " E\n"},
        {s30, std::string(80, 'x'), "E", s30 + std::string(80, 'x') + " E\n"},
        {s100, "t", "E", s100 + "t E\n"},
        {s30, "a\nb\n", "E",
            s30 + "a" + std::string(69, ' ') + " E\n" + s30 + "b" + std::string(69, ' ') + " E\n"},
    };
    for (const Case& c : cases) {
        std::string sOut;
        AppendStorageLine(sOut, c.sStart, c.sText, c.sEnd);
        EXPECT_EQ(sOut, c.sExpected) << c.sText;
    }
    std::string sOut;
    AppendStorageLine(sOut, s30, "short", "E");
    EXPECT_EQ(sOut.find(" E"), 100u); // the blank in column 101, "E" in column 102
}

// The extension comes back in lower case, and ".act" is removed only when another extension stands
// before it. A dot in a folder name or at the start of the file name does not begin an extension.
TEST(StorageLineFormat, RotationNames)
{
    struct Case
    {
        std::string sPath;
        std::string sBase;
        std::string sExtension;
    };
    const Case cases[] = {
        {"/d/x.log.act", "/d/x", ".log"},
        {"/d/x.TRC.ACT", "/d/x", ".trc"},
        {"/d/x.act", "/d/x.act", ""},
        {"/d/App[0].log", "/d/App[0]", ".log"},
        {"/d/App[0].trc", "/d/App[0]", ".trc"},
        {"/d/App[0].funstatus", "/d/App[0]", ".funstatus"},
        {"/d.x/name", "/d.x/name", ""},
        {"/d/.hidden", "/d/.hidden", ""},
    };
    for (const Case& c : cases) {
        const TRotationName name = GetRotationName(c.sPath);
        EXPECT_EQ(name.sBase, c.sBase) << c.sPath;
        EXPECT_EQ(name.sExtension, c.sExtension) << c.sPath;
    }
}

TEST_F(StorageFileTest, FlowControlMarksTheLimitAndDropsUntilTheQueueShrinks)
{
    CStorageFile file(folder.Path(), "flow.log");
    for (int i = 1; i <= 2000; ++i) {
        file.Queue(MakeLine("line " + std::to_string(i)));
    }
    // With 2000 lines waiting, this one is still queued as number 2001, but its text is replaced
    // by the marker and Queue already returns false.
    EXPECT_FALSE(file.Queue(MakeLine("this line becomes the flow-control marker")));
    EXPECT_FALSE(file.Queue(MakeLine("dropped at 2001")));
    FreeOldest(file, 201); // 1800 wait now
    // The drop state does not end at the limit but lower down: 2001 - 201 = 1800 waiting lines
    // still refuse a new one, and 1799 accept it.
    EXPECT_FALSE(file.Queue(MakeLine("dropped at 1800")));
    FreeOldest(file, 1); // 1799 wait
    EXPECT_TRUE(file.Queue(MakeLine("after")));
    WriteAll(file);

    std::string sExpected;
    for (int i = 203; i <= 2000; ++i) {
        sExpected += "S line " + std::to_string(i) + "\n";
    }
    sExpected += "S #### FLOWCONTROL LIMIT ####\n\nS after\n";
    EXPECT_EQ(ReadTestFile(folder / "flow.log"), sExpected);
}

// The marker is cut to the length of the line it replaces. "1234" has a length of 5 with its zero,
// which leaves room for four characters of the marker.
TEST_F(StorageFileTest, ShortLineKeepsItsLengthAsMarker)
{
    CStorageFile file(folder.Path(), "short.log");
    for (int i = 0; i < 2000; ++i) {
        file.Queue(MakeLine("x"));
    }
    file.Queue(MakeLine("1234"));
    FreeOldest(file, 2000);
    WriteAll(file);
    EXPECT_EQ(ReadTestFile(folder / "short.log"), "S ####\n");
}

TEST_F(StorageFileTest, RotatesAboveTheMaximumSize)
{
    // The framework's own plain names rotate like the ".act" names.
    for (const std::string& sName : {std::string("x.log.act"), std::string("x.log")}) {
        Platform::CTestFolder rotated; // a fresh folder per name
        CStorageFile file(rotated.Path(), sName);
        for (int i = 0; i < 1001; ++i) { // two batches, one rotation after each
            // "S line\n" takes 7 bytes, one more than the limit of 6. The size is checked after a
            // batch, not after each line, so the first rotated file holds 1000 lines or 7000
            // bytes.
            file.Queue(MakeLine("line", 6));
        }
        WriteAll(file);

        const std::vector<std::string> names = ListFolder(rotated.Path());
        ASSERT_EQ(names.size(), 2u) << sName;
        // The time digits sort before the number, so a local clock set back between the rotations
        // could list "_1" first. The suffix therefore decides which file is which.
        const bool bFirstIsZero = IsRotatedName(names[0], "_0.log");
        const std::string& sZero = bFirstIsZero ? names[0] : names[1];
        const std::string& sOne = bFirstIsZero ? names[1] : names[0];
        EXPECT_TRUE(IsRotatedName(sZero, "_0.log")) << sZero;
        EXPECT_TRUE(IsRotatedName(sOne, "_1.log")) << sOne;
        EXPECT_EQ(ReadTestFile(rotated / sZero).size(), 1000u * 7);
        EXPECT_EQ(ReadTestFile(rotated / sOne), "S line\n");
    }
}

TEST_F(StorageFileTest, KeepsAFileAtItsMaximumSize)
{
    CStorageFile file(folder.Path(), "x.log.act");
    file.Queue(MakeLine("line", 7)); // exactly 7 bytes on disk
    WriteAll(file);
    // Rotation needs a size above the limit; 7 bytes at a limit of 7 leave the name as it is.
    EXPECT_EQ(ListFolder(folder.Path()), std::vector<std::string> {"x.log.act"});
}

TEST_F(StorageFileTest, WritesOnlyDataAndTextLines)
{
    CStorageFile file(folder.Path(), "types.log");
    file.Queue(MakeLine("data", 1u << 30, IStorageInterface::eData));
    // The value 3 has no enumerator, but the enum's fixed underlying type makes the cast valid.
    // The line vanishes without leaving an empty one behind.
    file.Queue(MakeLine("other", 1u << 30, static_cast<IStorageInterface::EStorageDataType>(3)));
    file.Queue(MakeLine("text"));
    WriteAll(file);
    EXPECT_EQ(ReadTestFile(folder / "types.log"), "S data\nS text\n");
}

TEST_F(StorageFileTest, CreatesPrivateFoldersAndFiles)
{
    const std::string sDirectory = folder / "a/b";
    CStorageFile file(sDirectory, "new.log");
    file.Queue(MakeLine("line"));
    WriteAll(file);

    // The word struct is required because the function stat hides the type of the same name.
    struct stat info
    {
    };
    ASSERT_EQ(stat((sDirectory + "/new.log").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The parent folder is checked as well, since both levels are created here and each must be
    // closed to other users.
    ASSERT_EQ(stat((folder / "a").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(sDirectory.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(StorageFileTest, DoesNotFollowALink)
{
    std::string sError;
    ASSERT_TRUE(Platform::SaveFileAtomically(folder / "target", "keep", sError));
    ASSERT_EQ(symlink((folder / "target").c_str(), (folder / "link.log").c_str()), 0);
    CStorageFile file(folder.Path(), "link.log");
    file.Queue(MakeLine("line"));
    WriteAll(file);
    // The target keeps its content, so the line was neither appended to it nor did it replace it
    // through the link.
    EXPECT_EQ(ReadTestFile(folder / "target"), "keep");
}

// A FIFO or a link at the file's name never holds the writer, and the lost
// file is reported on standard error once.
TEST_F(StorageFileTest, AFileThatCannotBeOpenedIsReportedOnce)
{
    std::string sError;
    ASSERT_TRUE(Platform::SaveFileAtomically(folder / "target", "keep", sError));
    ASSERT_EQ(symlink((folder / "target").c_str(), (folder / "link.log").c_str()), 0);
    // Opening a FIFO for writing normally waits for a reader. There is none here, so a blocking
    // open would hang WriteAll in its join.
    ASSERT_EQ(mkfifo((folder / "fifo.log").c_str(), 0600), 0);
    for (const char* pszName : {"link.log", "fifo.log"}) {
        CStorageFile file(folder.Path(), pszName);
        testing::internal::CaptureStderr();
        // Two batches: the second finds the file still unopenable.
        for (size_t i = 0; i < CStorageFile::kBatchLines + 1; ++i)
            file.Queue(MakeLine("line"));
        WriteAll(file);
        const std::string sReported = testing::internal::GetCapturedStderr();
        const size_t uiFirst = sReported.find("log file lost");
        EXPECT_NE(uiFirst, std::string::npos) << pszName << ": " << sReported;
        // The search resumes one character after the first hit, so a second report would be found.
        EXPECT_EQ(sReported.find("log file lost", uiFirst + 1), std::string::npos) << sReported;
        EXPECT_NE(sReported.find(pszName), std::string::npos) << sReported;
    }
    EXPECT_EQ(ReadTestFile(folder / "target"), "keep");
}

TEST_F(StorageFileTest, WritesNothingRelativeToTheCurrentFolder)
{
    char szOld[4096];
    ASSERT_NE(getcwd(szOld, sizeof szOld), nullptr);
    // A relative path would resolve against the current folder, so a wrongly created file or
    // folder would show up in the listing below.
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    for (const std::string& sDirectory : {std::string(), std::string("relative")}) {
        CStorageFile file(sDirectory, "x.log");
        file.Queue(MakeLine("line"));
        WriteAll(file);
    }
    EXPECT_TRUE(ListFolder(folder.Path()).empty());
    // The current folder belongs to the whole process, so it is restored for later tests. The
    // EXPECT above does not leave the test when it fails, so this line is reached then too.
    ASSERT_EQ(chdir(szOld), 0);
}

// The file thread writes a whole batch as soon as it waits and the rest
// after about a second, without being stopped.
TEST_F(StorageFileTest, WritesBatchesWhileRunning)
{
    CStorageFile file(folder.Path(), "run.log");
    std::thread writer([&file] { file.WriteUntilStopped(); });
    std::string sExpected;
    // The loop queues kBatchLines + 1 lines: one full batch and a single line that has to wait for
    // the timed write.
    for (size_t i = 0; i <= CStorageFile::kBatchLines; ++i) {
        file.Queue(MakeLine("line"));
        sExpected += "S line\n";
    }
    // The 30 seconds are only an upper bound for a slow machine; polling ends as soon as the
    // content matches.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ReadTestFile(folder / "run.log") != sExpected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // This must not be an ASSERT: leaving here would destroy a thread that was not joined, which
    // terminates the program.
    EXPECT_EQ(ReadTestFile(folder / "run.log"), sExpected);
    file.RequestStop();
    writer.join();
}

// A stop closes the queue to new lines but keeps those already waiting. WriteAll requests the stop
// a second time, which changes nothing.
TEST_F(StorageFileTest, LinesAfterAStopAreDropped)
{
    CStorageFile file(folder.Path(), "late.log");
    file.Queue(MakeLine("before"));
    file.RequestStop();
    file.Queue(MakeLine("after"));
    WriteAll(file);
    EXPECT_EQ(ReadTestFile(folder / "late.log"), "S before\n");
}

} // namespace
} // namespace Zeq::Ng::Storage
