#include "framework/core/StorageFileWriter.h"

#include "framework/core/LogTraceTesting.h"
#include "framework/core/Storage.h"
#include "platform/Files.h"
#include "platform/TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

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

} // namespace
} // namespace Zeq::Ng::Storage
