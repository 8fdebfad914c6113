#pragma once
// The application base object: the log and trace entry of the application's
// own classes, with the thread helpers they share. It writes through the
// framework's storage and file writer: by default into the framework's log
// and trace files; after SetLogFileName or SetTraceFileName into files of
// its own, formatted by the settings below. Log and Trace may be called from
// any thread, also with the framework lock held.
#include "platform/Thread.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace Zeq::Ng {

class CLogTraceTesting; // LogTraceTesting.h: puts the process-wide state back for the next test

class CZeqBase
{
public:
    // How the continuation lines of a multi-line text are written.
    enum EContinuationMode : int32_t {
        eContinuationAsIs = 0,
        eContinuationFullPrefix = 1,
        eContinuationIndented = 2,
    };

    using TThreadProcedure = unsigned (*)(void* pArgument);
    using TThreadHandle = std::unique_ptr<Platform::CThread>;
    static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

    static CZeqBase& GetInstance();

    CZeqBase() = default;
    CZeqBase(const CZeqBase&) = delete;
    CZeqBase& operator=(const CZeqBase&) = delete;

    void Log(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
    // Returns at once, without any lock, while tracing is off.
    void Trace(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
    bool IsTraceOn() const { return iTraceSwitch.load() == 1; }
    void SetTrace(bool bOn);

    // From now on Log and Trace of every base object write nothing.
    static void Shutdown();
    // From now on Log and Trace of this object write nothing.
    void Stop();

    // A bare name lives in the framework's log or trace folder; an absolute
    // path names its own folder. Empty goes back to the framework's file.
    void SetLogFileName(const std::string& sPath);
    void SetTraceFileName(const std::string& sPath);
    // The current files as full paths.
    std::string GetLogFilePath() const;
    std::string GetTraceFilePath() const;
    void SetContinuationMode(int32_t iMode);
    // Own trace lines carry the writing thread's id as "[%.6u] ".
    void SetTraceThreadIds(bool bOn);
    // The base object has no children or parents here: only its own tracing changes.
    void SetTraceEnabled(bool bOn, bool bChildren, bool bParents);

    // A running thread, or a null handle when none could be started.
    static TThreadHandle BeginThread(TThreadProcedure procedure, void* pArgument);
    // Null handle: false at once. True, with the handle reset, when the
    // thread ended within the time (kInfinite waits without time-out);
    // otherwise false and the handle stays. Called without the framework
    // lock, or the thread may never end.
    static bool WaitForThreadEnd(TThreadHandle* pHandle, uint32_t uiTimeoutMs);

    static void PushTraceIndent();
    static void PopTraceIndent();

    class CTraceIndentScope
    {
    public:
        CTraceIndentScope() { PushTraceIndent(); }
        ~CTraceIndentScope() { PopTraceIndent(); }
        CTraceIndentScope(const CTraceIndentScope&) = delete;
        CTraceIndentScope& operator=(const CTraceIndentScope&) = delete;
    };

private:
    friend class CLogTraceTesting;
    // Set under the framework lock, so no line begins after Shutdown returns.
    static inline std::atomic<bool> bShutDown {false};

    struct TOwnFile
    {
        std::string sDirectory; // empty: the framework's folder of the type
        std::string sName; // empty: the framework's own file
    };

    void WriteFormatted(bool bTrace, const char* pszFormat, va_list args)
        __attribute__((format(printf, 3, 0)));
    void Write(bool bTrace, const std::string& sText);
    void WriteOwnFile(bool bTrace, const TOwnFile& file, const std::string& sText);
    std::string GetFilePath(bool bTrace) const;

    std::atomic<int32_t> iTraceSwitch {0};
    mutable std::mutex settingsMutex;
    TOwnFile logFile;
    TOwnFile traceFile;
    int32_t iContinuationMode = eContinuationAsIs;
    bool bThreadIds = false;
    bool bStopped = false;
};

} // namespace Zeq::Ng
