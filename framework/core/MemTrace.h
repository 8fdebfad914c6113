#pragma once
// The memory trace keeps the most recent trace lines in memory so that they
// can be written to a dump file after the fact, even when no trace file is
// written. A dump moves the current ring to a queue (at most 5 wait) and a
// thread of its own, at idle priority, appends it to the trace file's name
// with "_dmp.trc" in place of ".trc". Whether lines are formatted, stored and
// dumped follows the level of CConfig. Any thread may call.
#include "framework/core/MemTraceArray.h"
#include "platform/Thread.h"

#include <condition_variable>
#include <cstdarg>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Zeq::Ng {

class CLogTraceTesting; // LogTraceTesting.h: puts the process-wide state back for the next test

// Formats the line into the memory trace when its level is not 0; true when
// the line was stored.
bool MemTraceWrite(const char* pszFormat, va_list args) __attribute__((format(printf, 1, 0)));

// Queues the memory trace for its dump file and starts a new ring.
void MemTraceDump();

namespace LogTrace::MemTrace {

class CMemTrace
{
public:
    static constexpr size_t kMaxQueuedArrays = 5;
    static constexpr size_t kFormatStep = 2000;

    static CMemTrace& GetInstance();

    CMemTrace();
    ~CMemTrace();
    CMemTrace(const CMemTrace&) = delete;
    CMemTrace& operator=(const CMemTrace&) = delete;

    bool Write(const char* pszFormat, va_list args) __attribute__((format(printf, 2, 0)));
    void Dump();

    // Waits until every queued ring has been written. Called before the
    // program ends (and by tests).
    void WaitForDumps();
    // For tests: while held, the dump thread takes no ring from the queue.
    void HoldDumps(bool bHold);

    // The dump file of a trace file path: every ".trc" becomes "_dmp.trc".
    static std::string GetDumpPath(const std::string& sTracePath);

private:
    friend class Zeq::Ng::CLogTraceTesting;
    void DumpThread();
    bool WriteArray(const std::string& sPath, const Private::CTraceArray& array);

    std::mutex mutex;
    std::unique_ptr<Private::CTraceArray> pCurrent;
    std::deque<std::unique_ptr<Private::CTraceArray>> queue;
    bool bDumpRunning = false;
    bool bDumpsHeld = false;
    std::condition_variable dumpsDone;
    std::condition_variable dumpsReleased;
    Platform::CThread dumpThread;
    std::vector<char> formatBuffer = std::vector<char>(kFormatStep);
};

} // namespace LogTrace::MemTrace
} // namespace Zeq::Ng
