#pragma once
// The trace writer, its indentation and the scopes that indent it.
//
// CTrace writes trace lines to the trace storage and hands them to the memory
// trace. Lines of an application part and activity are switched by two
// configured sets: parts 1 to 4 are traced unless switched off, and single
// (part, activity) pairs may be traced although their part is off.
//
// CTraceIndent is the indentation that follows the thread id in every trace
// line; CTraceScope indents the lines written while it lives. The outermost
// scope that wrote lines ends with a separator line of one blank.
//
// Any thread may call; the indentation is one process-wide state, so lines of
// threads that trace at the same time share it (callers normally hold the
// framework lock).
#include "framework/core/LogTraceBase.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Zeq::Ng::LogTrace {

class CTraceIndent
{
public:
    static CTraceIndent& GetInstance();

    void Push(int32_t iCount);
    void Pop();
    void Clear();
    void GetLineTexts(std::string& sStartOfLine, std::string& sEndOfLine);

private:
    std::mutex mutex;
    std::string sIndentation;
    std::vector<size_t> lengths;
};

// One entry of the configured trace switches: "applicationpart", "activity"
// (entries of the activity set only) and "enable".
struct TTraceSwitch
{
    int32_t iApplicationPart = 0;
    int32_t iActivity = 0;
    int32_t iEnable = 0;
};

class CTrace final : public CLogTraceBase
{
public:
    static constexpr int32_t kApplicationParts = 4;

    static CTrace& GetInstance();

    // Hands the line to the memory trace and, when enabled, to the storage.
    void WriteAlways(const char* pszFormat, va_list args) __attribute__((format(printf, 2, 0)));

    // When enabled and the activity is traced the line goes to the trace
    // storage only; otherwise it goes to the memory trace only.
    void TraceActivity(int32_t iApplicationPart, int32_t iActivity, const char* pszFormat, ...)
        __attribute__((format(printf, 4, 5)));

    bool IsActivityTraced(int32_t iApplicationPart, int32_t iActivity);
    bool IsTraced(int32_t iApplicationPart, int32_t iActivity);

    // Loads the two switch sets once (entries as read from the configuration).
    void Start(
        const std::vector<TTraceSwitch>& activities, const std::vector<TTraceSwitch>& applicationParts);
    // Stops producing lines and goes back to the default switches, so that
    // the next Start loads them again.
    void Exit();

    // Changes pushed by the configuration; the old entry is absent for a new one.
    void OnActivityChange(const std::string& sKey, const TTraceSwitch* pOld, const TTraceSwitch& newSwitch);
    void OnActivityDelete(const std::string& sKey, const TTraceSwitch& deleted);
    void OnApplicationPartChange(
        const std::string& sKey, const TTraceSwitch* pOld, const TTraceSwitch& newSwitch);
    void OnApplicationPartDelete(const std::string& sKey, const TTraceSwitch& deleted);

    // Lines written to the trace storage since the outermost scope opened.
    int32_t GetWrittenLines() const { return iWrittenLines.load(std::memory_order_relaxed); }
    void ResetWrittenLines() { iWrittenLines.store(0, std::memory_order_relaxed); }

private:
    CTrace();
    void SetApplicationPart(int32_t iApplicationPart, bool bOn);

    std::atomic<int32_t> iWrittenLines {0};
    std::atomic<bool> bStarted {false};

    std::mutex switchMutex;
    bool abApplicationParts[kApplicationParts] = {true, true, true, true};
    std::set<std::pair<int32_t, int32_t>> activities;
};

// Indents the trace lines written while it lives by iCount blanks more.
class CTraceScope
{
public:
    explicit CTraceScope(int32_t iCount);
    // Indents only when bCondition holds and the activity is traced.
    CTraceScope(int32_t iApplicationPart, int32_t iActivity, bool bCondition, int32_t iCount);
    ~CTraceScope();
    CTraceScope(const CTraceScope&) = delete;
    CTraceScope& operator=(const CTraceScope&) = delete;

private:
    bool bActive = false;
};

} // namespace Zeq::Ng::LogTrace
