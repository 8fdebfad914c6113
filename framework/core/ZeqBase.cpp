/*
 * Formats printf-style log and trace calls and sends the text either to the framework's files or
 * to a file of the object's own. Log and Trace meet in WriteFormatted, which works under the
 * framework lock; Write then picks the target by whether an own file name is set, and WriteOwnFile
 * splits the text and builds the prefixes itself. Settings are copied out under settingsMutex,
 * which is released before any file is written. The thread helpers wrap platform threads in owning
 * handles.
 */
#include "framework/core/ZeqBase.h"

#include "framework/core/FormatText.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/Log.h"
#include "framework/core/LogTrace.h"
#include "framework/core/Storage.h"
#include "framework/core/StorageFileWriter.h"
#include "framework/core/Trace.h"
#include "framework/core/TraceSuspender.h"
#include "platform/LocalTime.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace Zeq::Ng {
namespace {

using Storage::IStorageInterface;
using Synchronization::CFrameworkLock;

IStorageInterface::EStorageType TypeOf(bool bTrace)
{
    return bTrace ? IStorageInterface::eTrace : IStorageInterface::eLog;
}

} // namespace

CZeqBase& CZeqBase::GetInstance()
{
    static CZeqBase base;
    return base;
}

void CZeqBase::Log(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    WriteFormatted(false, pszFormat, args);
    va_end(args);
}

void CZeqBase::Trace(const char* pszFormat, ...)
{
    // The switch is atomic and the guard count belongs to the thread, so neither test needs a
    // lock.
    if (!IsTraceOn() || CTraceSuspender::IsSuspended()) {
        return;
    }
    va_list args;
    va_start(args, pszFormat);
    WriteFormatted(true, pszFormat, args);
    va_end(args);
}

void CZeqBase::WriteFormatted(bool bTrace, const char* pszFormat, va_list args)
{
    Synchronization::CFrameworkLock lock;
    // Shutdown and Stop set these flags under the same lock, so once either returns no earlier
    // call is still writing. A null format drops the line.
    if (bShutDown.load() || bStopped || pszFormat == nullptr) {
        return;
    }
    Write(bTrace, FormatTextV(pszFormat, args));
}

void CZeqBase::Write(bool bTrace, const std::string& sText)
{
    // Works on a copy, so a name changed meanwhile by another thread cannot split one text over
    // two files.
    TOwnFile file;
    {
        std::lock_guard lock(settingsMutex);
        file = bTrace ? traceFile : logFile;
    }
    if (!file.sName.empty()) {
        WriteOwnFile(bTrace, file, sText);
    } else if (bTrace) {
        LogTrace::CLogTrace::GetInstance().TraceText(sText);
    } else {
        LogTrace::CLogTrace::GetInstance().LogText(sText);
    }
}

void CZeqBase::WriteOwnFile(bool bTrace, const TOwnFile& file, const std::string& sText)
{
    const IStorageInterface::EStorageType eType = TypeOf(bTrace);
    const bool bEnabled
        = bTrace ? LogTrace::CTrace::GetInstance().IsEnabled() : LogTrace::CLog::GetInstance().IsEnabled();
    Storage::CStorage& storage = Storage::CStorage::GetInstance();
    const Storage::TLocalStorageSettings settings = storage.GetLocalSettings(eType);
    // Both the switch of the framework's log or trace and the stored setting must be on, so own
    // files fall silent together with the framework's.
    if (!bEnabled || !settings.bEnable) {
        return;
    }
    int32_t iMode = eContinuationAsIs;
    bool bWithThreadId = false;
    {
        std::lock_guard lock(settingsMutex);
        iMode = iContinuationMode;
        bWithThreadId = bThreadIds && bTrace;
    }
    const Platform::TLocalTime now = Platform::GetLocalTime();
    char szPrefix[64];
    // The date, the time and their blanks take 20 characters with a four-digit year. A thread id
    // adds at least nine, as in "[000042] " for id 42, and at most 13, so 64 bytes are enough.
    int iPrefix = std::snprintf(szPrefix, sizeof szPrefix, "%04u-%02u-%02u %02u:%02u:%02u ", now.uiYear,
        now.uiMonth, now.uiDay, now.uiHour, now.uiMinute, now.uiSecond);
    // snprintf returns a negative value on failure, which must not be used as an offset.
    if (bWithThreadId && iPrefix > 0) {
        std::snprintf(szPrefix + iPrefix, sizeof szPrefix - static_cast<size_t>(iPrefix), "[%.6u] ",
            Platform::GetCurrentThreadId());
    }
    std::string sPrefix = szPrefix;
    if (bTrace) {
        std::string sIndent;
        std::string sEnd;
        // Own trace lines take the process-wide indentation, so they nest with the framework's
        // scopes.
        LogTrace::CTraceIndent::GetInstance().GetLineTexts(sIndent, sEnd);
        sPrefix += sIndent;
    }
    const std::string sDirectory = file.sDirectory.empty() ? storage.GetDirectory(eType) : file.sDirectory;

    // One storage line per text line, so the writer never adds its own
    // prefix to the continuation lines.
    size_t uiPos = 0;
    // For "first\nsecond" the feed is found at 5, "first" is written and the search goes on at 6;
    // the second pass finds no feed, writes the rest and ends. A feed at the very end adds no
    // empty line, while an empty text still writes one line with its prefix.
    for (bool bFirst = true;; bFirst = false) {
        const size_t uiFeed = sText.find('\n', uiPos);
        const std::string sLine = sText.substr(uiPos, uiFeed == std::string::npos ? uiFeed : uiFeed - uiPos);
        std::string sStart;
        if (bFirst || iMode == eContinuationFullPrefix) {
            sStart = sPrefix;
        } else if (iMode == eContinuationIndented) {
            // As many blanks as the whole prefix, thread id and indentation included, so the texts
            // line up.
            sStart.assign(sPrefix.size(), ' ');
        }
        // Counts the terminating zero, which the copy below takes along.
        const auto uiLength = static_cast<uint32_t>(sLine.size() + 1);
        Storage::TStorageBuffer* pBuffer = storage.GetBuffer(uiLength);
        // Without this check a buffer smaller than asked for would be overrun by the copy.
        if (pBuffer->GetSize() < uiLength) {
            pBuffer->Resize(uiLength);
        }
        std::memcpy(pBuffer->GetData(), sLine.c_str(), uiLength);
        Storage::CStorageFileWriter::GetInstance().Write(sDirectory, eType, file.sName,
            IStorageInterface::eText, sStart, pBuffer, uiLength, {}, settings.uiMaxFileSize);
        if (uiFeed == std::string::npos || uiFeed + 1 == sText.size()) {
            break;
        }
        uiPos = uiFeed + 1;
    }
}

void CZeqBase::SetTrace(bool bOn)
{
    iTraceSwitch.exchange(bOn ? 1 : 0);
}

void CZeqBase::Shutdown()
{
    CFrameworkLock lock;
    bShutDown.store(true);
}

// bStopped is a plain bool guarded by the framework lock, so taking the lock here also waits for a
// line in progress on another thread.
void CZeqBase::Stop()
{
    CFrameworkLock lock;
    bStopped = true;
}

namespace {

// "/logs/a.log" gives "/logs" and "a.log", and "/a.log" gives "/" and "a.log". "sub/a.log" keeps
// only "a.log". An empty path, or one ending in a slash, leaves the name empty, which selects the
// framework's file again.
void SplitPath(const std::string& sPath, std::string& sDirectory, std::string& sName)
{
    const size_t uiSlash = sPath.rfind('/');
    if (sPath.empty() || sPath.front() != '/' || uiSlash == std::string::npos) {
        // Not absolute: only the name counts, in the framework's folder.
        sDirectory.clear();
        sName = uiSlash == std::string::npos ? sPath : sPath.substr(uiSlash + 1);
        return;
    }
    sDirectory = uiSlash == 0 ? std::string("/") : sPath.substr(0, uiSlash);
    sName = sPath.substr(uiSlash + 1);
}

} // namespace

void CZeqBase::SetLogFileName(const std::string& sPath)
{
    std::lock_guard lock(settingsMutex);
    SplitPath(sPath, logFile.sDirectory, logFile.sName);
}

void CZeqBase::SetTraceFileName(const std::string& sPath)
{
    std::lock_guard lock(settingsMutex);
    SplitPath(sPath, traceFile.sDirectory, traceFile.sName);
}

// Makes the same choice as Write and WriteOwnFile, so the reported path is the one the lines go
// to.
std::string CZeqBase::GetFilePath(bool bTrace) const
{
    TOwnFile file;
    {
        std::lock_guard lock(settingsMutex);
        file = bTrace ? traceFile : logFile;
    }
    if (file.sName.empty()) {
        return bTrace ? LogTrace::CTrace::GetInstance().GetFilePath()
                      : LogTrace::CLog::GetInstance().GetFilePath();
    }
    std::string sDirectory = file.sDirectory.empty()
        ? Storage::CStorage::GetInstance().GetDirectory(TypeOf(bTrace))
        : file.sDirectory;
    // The root folder already ends in a slash; a second one would give "//a.log".
    if (!sDirectory.empty() && sDirectory.back() != '/') {
        sDirectory += '/';
    }
    return sDirectory + file.sName;
}

std::string CZeqBase::GetLogFilePath() const
{
    return GetFilePath(false);
}

std::string CZeqBase::GetTraceFilePath() const
{
    return GetFilePath(true);
}

void CZeqBase::SetContinuationMode(int32_t iMode)
{
    std::lock_guard lock(settingsMutex);
    // A value outside 0 to 2, such as 3 or -1, falls back to writing continuation lines as they
    // are.
    iContinuationMode
        = iMode >= eContinuationAsIs && iMode <= eContinuationIndented ? iMode : eContinuationAsIs;
}

void CZeqBase::SetTraceThreadIds(bool bOn)
{
    std::lock_guard lock(settingsMutex);
    bThreadIds = bOn;
}

void CZeqBase::SetTraceEnabled(bool bOn, bool, bool)
{
    SetTrace(bOn);
}

CZeqBase::TThreadHandle CZeqBase::BeginThread(TThreadProcedure procedure, void* pArgument)
{
    auto pThread = std::make_unique<Platform::CThread>();
    std::string sError;
    // The thread gets a copy of the bare pointer, so the caller must keep the argument valid for
    // as long as the procedure uses it. The procedure's result is dropped.
    if (!pThread->Start(
            "ZeqBase", [procedure, pArgument] { procedure(pArgument); }, sError)) {
        return nullptr;
    }
    return pThread;
}

bool CZeqBase::WaitForThreadEnd(TThreadHandle* pHandle, uint32_t uiTimeoutMs)
{
    if (pHandle == nullptr || !*pHandle) {
        return false;
    }
    // kInfinite has to be singled out, since as a number of milliseconds it would be a time-out of
    // about 49 days.
    const bool bEnded = uiTimeoutMs == kInfinite ? (*pHandle)->Join() : (*pHandle)->TimedJoin(uiTimeoutMs);
    if (!bEnded) {
        return false;
    }
    // Reset only after a successful join, so after a time-out the caller can wait again with the
    // same handle.
    pHandle->reset();
    return true;
}

void CZeqBase::PushTraceIndent()
{
    // Two blanks for each level. Each push needs its own pop, which CTraceIndentScope ensures.
    LogTrace::CTraceIndent::GetInstance().Push(2);
}

void CZeqBase::PopTraceIndent()
{
    LogTrace::CTraceIndent::GetInstance().Pop();
}

} // namespace Zeq::Ng
