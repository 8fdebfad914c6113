#pragma once
// For tests: the log and trace writers of application "App", instance 0,
// writing into a temporary folder; the XDG folders point into it as well.
#include "framework/core/LogTrace.h"
#include "framework/core/MemTrace.h"
#include "framework/core/MemTraceConfig.h"
#include "framework/core/Storage.h"
#include "framework/core/StorageFileWriter.h"
#include "framework/core/ZeqBase.h"
#include "platform/Files.h"
#include "platform/TestFolder.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <mutex>

#include <string>
#include <vector>

namespace Zeq::Ng {

// Puts the process-wide log and trace state back as a new process has it:
// the writers not yet initialised and producing nothing, default trace
// switches and memory trace settings, an empty memory trace, the storage's
// default settings with its folders from the current XDG folders, and the
// base objects not shut down. The file writer is stopped (queued lines are
// written first). A fixture that changes any of it calls this in TearDown.
class CLogTraceTesting
{
public:
    static void Reset()
    {
        Storage::CStorageFileWriter::GetInstance().Stop();

        LogTrace::MemTrace::CMemTrace& memTrace = LogTrace::MemTrace::CMemTrace::GetInstance();
        memTrace.WaitForDumps();
        {
            std::lock_guard lock(memTrace.mutex);
            memTrace.pCurrent = std::make_unique<LogTrace::MemTrace::Private::CTraceArray>();
        }
        LogTrace::MemTrace::Private::CConfig& memTraceConfig = LogTrace::MemTrace::Private::CConfig::GetInstance();
        memTraceConfig.Exit();
        for (const char* pszName : {memTraceConfig.kLevel, memTraceConfig.kDynamicBufferOnly}) {
            memTraceConfig.OnPushValue(memTraceConfig.kKey, pszName, {}, true);
        }

        Storage::CStorage& storage = Storage::CStorage::GetInstance();
        storage.Exit();
        {
            const Storage::CStorage fresh;
            std::lock_guard lock(storage.settingsMutex);
            std::copy(std::begin(fresh.local), std::end(fresh.local), std::begin(storage.local));
            std::copy(std::begin(fresh.remote), std::end(fresh.remote), std::begin(storage.remote));
            storage.pRemoteChannel = nullptr;
        }
        {
            std::lock_guard lock(storage.statusMutex);
            storage.statusTable.clear();
        }

        LogTrace::CTrace& trace = LogTrace::CTrace::GetInstance();
        LogTrace::CLog& log = LogTrace::CLog::GetInstance();
        trace.Exit();
        trace.ResetWrittenLines();
        for (LogTrace::CLogTraceBase* pWriter : {static_cast<LogTrace::CLogTraceBase*>(&log),
                 static_cast<LogTrace::CLogTraceBase*>(&trace)}) {
            pWriter->Exit();
            pWriter->SetEnabled(true, false);
            pWriter->sFileName = "Unknown";
        }
        LogTrace::CTraceIndent::GetInstance().Clear();
        CZeqBase::bShutDown.store(false);
    }
};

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
        CLogTraceTesting::Reset();
        Storage::CStorage& storage = Storage::CStorage::GetInstance();
        storage.ApplySettings(Storage::IStorageInterface::eLog, {true, folder.Path(), 1u << 30}, {});
        storage.ApplySettings(Storage::IStorageInterface::eTrace, {true, folder.Path(), 1u << 30}, {});
        Storage::CStorageFileWriter::GetInstance().Start();
        TApplicationInfo application;
        application.sName = "App";
        CLogTrace::GetInstance().Init(application);
    }
    void TearDown() override { CLogTraceTesting::Reset(); }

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
