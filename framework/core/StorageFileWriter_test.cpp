#include "framework/core/StorageFileWriter.h"

#include "framework/core/LogTraceTesting.h"
#include "framework/core/Storage.h"
#include "platform/Files.h"
#include "platform/TestFolder.h"
#include "platform/TestThreads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace Zeq::Ng::Storage {
namespace {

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
    StorageFileWriterWrite(folder.Path(), "a.log", "before start");
    writer.Start();
    StorageFileWriterWrite(folder.Path(), "a.log", "started");
    writer.Stop();
    StorageFileWriterWrite(folder.Path(), "a.log", "after stop");
    writer.Start(); // a second start opens the file anew
    StorageFileWriterWrite(folder.Path(), "a.log", "restarted");
    writer.Stop();
    EXPECT_EQ(ReadTestFile(folder / "a.log"), "started\nrestarted\n");
}

// True once the file holds the text and no file thread runs, within 10 s.
bool WaitForTextAndNoWriter(const std::filesystem::path& path, const std::string& sText)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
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
            writer.SetIdleEnd(std::chrono::milliseconds(50));
        }
        ~TIdleEnd() { writer.SetIdleEnd(CStorageFile::kIdleEnd); }
        CStorageFileWriter& writer;
    } shortIdle(writer);
    writer.Start();
    StorageFileWriterWrite(folder.Path(), "a.log", "first");
    EXPECT_TRUE(WaitForTextAndNoWriter(folder / "a.log", "first\n")) << "the file's thread idles on";
    StorageFileWriterWrite(folder.Path(), "a.log", "second");
    EXPECT_TRUE(WaitForTextAndNoWriter(folder / "a.log", "first\nsecond\n")) << "the second line";
    StorageFileWriterWrite(folder.Path(), "a.log", "third");
    writer.Stop();
    EXPECT_EQ(ReadTestFile(folder / "a.log"), "first\nsecond\nthird\n");
}

} // namespace
} // namespace Zeq::Ng::Storage
