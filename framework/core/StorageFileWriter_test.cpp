/*
 * Tests the file writer end to end: lines go in through Write, and the files in the test folder
 * are compared with the expected text. The writer is a singleton shared by the tests, so each one
 * starts it, stops it before the final comparison and puts back the settings it changed. Stop
 * joins the file threads, which makes the file contents final without any sleeping.
 */
#include "framework/core/StorageFileWriter.h"

#include "framework/core/LogTraceTesting.h"
#include "framework/core/Storage.h"
#include "platform/Files.h"
#include "platform/TestFolder.h"
#include "platform/TestThreads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

namespace Zeq::Ng::Storage {
namespace {

// The text and its zero must fit the 64 bytes requested, so it may have at most 63 characters. The
// size limit of 1 GiB keeps rotation out of these tests.
void StorageFileWriterWrite(const std::string& sDirectory, const std::string& sFileName, const std::string& sText)
{
    TStorageBuffer* pBuffer = CStorage::GetInstance().GetBuffer(64);
    std::memcpy(pBuffer->GetData(), sText.c_str(), sText.size() + 1);
    CStorageFileWriter::GetInstance().Write(sDirectory, IStorageInterface::eLog, sFileName,
        IStorageInterface::eText, "", pBuffer, static_cast<uint32_t>(sText.size()) + 1, "", 1u << 30);
}

using StorageFileWriterTest = StorageWriterTest;

TEST_F(StorageFileWriterTest, StopWritesEveryQueuedLine)
{
    CStorageFileWriter& writer = CStorageFileWriter::GetInstance();
    writer.Start();
    std::string sExpected;
    // 1500 lines per file stay below the flow-control limit of 2000, so none can be dropped
    // however slow the threads are. They also exceed one batch of 1000, so more than one batch is
    // needed.
    for (int i = 0; i < 1500; ++i) {
        const std::string sText = "line " + std::to_string(i);
        StorageFileWriterWrite(folder.Path(), "a.log", sText);
        StorageFileWriterWrite(folder.Path() + "/", "b.log", sText); // another entry, same folder
        sExpected += sText + "\n";
    }
    writer.Stop();
    EXPECT_EQ(ReadTestFile(folder / "a.log"), sExpected);
    EXPECT_EQ(ReadTestFile(folder / "b.log"), sExpected);
}

TEST_F(StorageFileWriterTest, DropsLinesWhileNotStarted)
{
    CStorageFileWriter& writer = CStorageFileWriter::GetInstance();
    // This relies on the shared writer being stopped when the test begins.
    StorageFileWriterWrite(folder.Path(), "a.log", "before start");
    writer.Start();
    StorageFileWriterWrite(folder.Path(), "a.log", "started");
    writer.Stop();
    StorageFileWriterWrite(folder.Path(), "a.log", "after stop");
    // Stop emptied the table of files, so this creates a new entry for the same path; the file is
    // opened for appending and keeps its first line.
    writer.Start(); // a second start opens the file anew
    StorageFileWriterWrite(folder.Path(), "a.log", "restarted");
    writer.Stop();
    EXPECT_EQ(ReadTestFile(folder / "a.log"), "started\nrestarted\n");
}

// True once the file holds the text and no file thread runs, within 10 s.
bool WaitForTextAndNoWriter(const std::filesystem::path& path, const std::string& sText)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The text alone is not enough, since a thread lives on after writing it until its idle time
    // has passed.
    while (ReadTestFile(path) != sText || Platform::CountThreadsNamed("Storage writer") != 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST_F(StorageFileWriterTest, AFilesThreadEndsWhenNothingComesAndTheNextLineStartsOne)
{
    CStorageFileWriter& writer = CStorageFileWriter::GetInstance();
    struct TIdleEnd
    {
        explicit TIdleEnd(CStorageFileWriter& w)
            : writer(w)
        {
            // The idle time is copied into a file's entry when that entry is created, so it must
            // be set before the first line. The loop still waits up to a second for a batch before
            // it checks, so a thread ends after about a second without lines, not after 50 ms.
            writer.SetIdleEnd(std::chrono::milliseconds(50));
        }
        ~TIdleEnd() { writer.SetIdleEnd(CStorageFile::kIdleEnd); }
        CStorageFileWriter& writer;
    } shortIdle(writer);
    writer.Start();
    StorageFileWriterWrite(folder.Path(), "a.log", "first");
    EXPECT_TRUE(WaitForTextAndNoWriter(folder / "a.log", "first\n")) << "the file's thread idles on";
    // The entry outlives its thread, so this line goes to the same queue and claims a new loop.
    StorageFileWriterWrite(folder.Path(), "a.log", "second");
    EXPECT_TRUE(WaitForTextAndNoWriter(folder / "a.log", "first\nsecond\n")) << "the second line";
    StorageFileWriterWrite(folder.Path(), "a.log", "third");
    writer.Stop();
    EXPECT_EQ(ReadTestFile(folder / "a.log"), "first\nsecond\nthird\n");
}

// A file's thread that let go of its file as it idled out may be slow to end
// (idle priority on a busy machine): the next line neither waits for it nor is
// lost.
TEST_F(StorageFileWriterTest, ALineComingAsAnIdleThreadEndsDoesNotWaitForItsEnd)
{
    CStorageFileWriter& writer = CStorageFileWriter::GetInstance();
    std::promise<void> ending;
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<int> iEnds {0};
    writer.SetIdleEnd(std::chrono::milliseconds(50));
    writer.SetOnThreadEnd([&] {
        // Only the first thread to end is held. A later one must pass, and setting the promise a
        // second time would throw.
        if (iEnds++ == 0) {
            ending.set_value();
            released.wait();
        }
    });
    writer.Start();
    StorageFileWriterWrite(folder.Path(), "a.log", "first");
    const bool bEnding = ending.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // The write runs on its own thread so that a Write that blocks shows up as a timeout instead
    // of hanging the test.
    auto second = std::async(std::launch::async, [&] { StorageFileWriterWrite(folder.Path(), "a.log", "second"); });
    const bool bReturned = second.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // This must come before Stop: the second line's thread joins the held one first, and Stop
    // joins the second, so it would otherwise wait forever.
    release.set_value();
    second.wait();
    writer.Stop();
    // The callback refers to locals of this test, so it is removed before they go out of scope,
    // after Stop has joined the threads that hold copies of it.
    writer.SetOnThreadEnd(nullptr);
    writer.SetIdleEnd(CStorageFile::kIdleEnd);
    EXPECT_TRUE(bEnding) << "the first line's thread did not idle out";
    EXPECT_TRUE(bReturned) << "the second line waited for the ending thread";
    EXPECT_EQ(ReadTestFile(folder / "a.log"), "first\nsecond\n");
}

} // namespace
} // namespace Zeq::Ng::Storage
