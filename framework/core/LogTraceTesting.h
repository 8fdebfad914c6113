#pragma once
// For tests: the log and trace writers of application "App", instance 0,
// writing into a temporary folder; the XDG folders point into it as well.
#include "framework/core/LogTrace.h"
#include "framework/core/Storage.h"
#include "framework/core/StorageFileWriter.h"
#include "platform/Files.h"
#include "platform/TestFolder.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Zeq::Ng {

// A whole file, or an empty text when it cannot be read.
inline std::string ReadTestFile(const std::string& sPath)
{
    std::string sContent;
    std::string sError;
    Platform::ReadWholeFile(sPath, sContent, sError);
    return sContent;
}

namespace LogTrace {

class LogTraceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Platform::CThread::SetIdleClassAllowed(false); // the tests wait for the writer threads
        folder.UseForXdgFolders();
        Storage::CStorage& storage = Storage::CStorage::GetInstance();
        storage.ApplySettings(Storage::IStorageInterface::eLog, {true, folder.Path(), 1u << 30}, {});
        storage.ApplySettings(Storage::IStorageInterface::eTrace, {true, folder.Path(), 1u << 30}, {});
        Storage::CStorageFileWriter::GetInstance().Start();
        TApplicationInfo application;
        application.sName = "App";
        CLogTrace::GetInstance().Init(application);
    }
    void TearDown() override { Storage::CStorageFileWriter::GetInstance().Stop(); }

    // Writes what waits and returns the lines of a file.
    std::vector<std::string> ReadLines(const std::string& sFileName)
    {
        Storage::CStorageFileWriter::GetInstance().Stop();
        Storage::CStorageFileWriter::GetInstance().Start();
        const std::string sContent = ReadTestFile(folder / sFileName);
        std::vector<std::string> lines;
        for (size_t uiPos = 0; uiPos < sContent.size();) {
            const size_t uiEnd = sContent.find('\n', uiPos);
            lines.push_back(sContent.substr(uiPos, uiEnd - uiPos));
            uiPos = uiEnd == std::string::npos ? sContent.size() : uiEnd + 1;
        }
        return lines;
    }

    // The text of a trace line after "YYYY-mm-dd HH:MM:SS [thread] ".
    static std::string TraceText(const std::string& sLine)
    {
        const size_t uiPos = sLine.find("] ");
        return uiPos == std::string::npos ? sLine : sLine.substr(uiPos + 2);
    }

    Platform::CTestFolder folder;
};

} // namespace LogTrace

namespace Storage {

// For tests of the file writers alone: the writer threads stay at normal
// priority, the storage object (which creates the user's state folder when
// first used) finds the XDG folders in `home`, and `folder` holds only the
// files the test writes.
class StorageWriterTest : public ::testing::Test
{
protected:
    StorageWriterTest()
    {
        Platform::CThread::SetIdleClassAllowed(false);
        home.UseForXdgFolders();
    }

    Platform::CTestFolder home;
    Platform::CTestFolder folder;
};

} // namespace Storage
} // namespace Zeq::Ng
