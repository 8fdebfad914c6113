/*
 * Formats trace lines into a ring in memory and, on request, hands the ring to a background thread
 * that appends it to a dump file. Write and Dump work on pCurrent under one mutex; Dump moves that
 * ring to the queue and starts a thread if none is running. DumpThread empties the queue and then
 * ends, clearing bDumpRunning, which WaitForDumps waits for. File output and logging happen
 * without the mutex, so that writers are not held up and logging can enter Write again.
 */
#include "framework/core/MemTrace.h"

#include "framework/core/LogTrace.h"
#include "framework/core/MemTraceConfig.h"
#include "platform/Files.h"
#include "platform/LocalTime.h"
#include "platform/Thread.h"

#include <cstdio>
#include <ctime>

namespace Zeq::Ng {

bool MemTraceWrite(const char* pszFormat, va_list args)
{
    // At level 0 the call ends here, without taking the mutex or formatting.
    if (!LogTrace::MemTrace::Private::CConfig::GetInstance().IsEnabled()) {
        return false;
    }
    return LogTrace::MemTrace::CMemTrace::GetInstance().Write(pszFormat, args);
}

void MemTraceDump()
{
    LogTrace::MemTrace::CMemTrace::GetInstance().Dump();
}

namespace LogTrace::MemTrace {
namespace {

// Output is collected up to this size, so a full ring needs neither one write per line nor one
// string for the whole dump.
constexpr size_t kFlushSize = 64 * 1024;
constexpr char kBanner[] = "*****************************************\r\n"
                           "*                                       *\r\n"
                           "*         file is not contiguous        *\r\n"
                           "*                                       *\r\n"
                           "*****************************************\r\n";

} // namespace

CMemTrace& CMemTrace::GetInstance()
{
    static CMemTrace memTrace;
    return memTrace;
}

CMemTrace::CMemTrace()
    : pCurrent(std::make_unique<Private::CTraceArray>())
{
}

CMemTrace::~CMemTrace()
{
    // The dump thread uses this object through its captured pointer, so it must have ended before
    // the members go away.
    WaitForDumps();
}

bool CMemTrace::Write(const char* pszFormat, va_list args)
{
    const Private::CConfig& config = Private::CConfig::GetInstance();
    // Taken before formatting because formatBuffer is shared by all callers.
    std::lock_guard lock(mutex);
    FormatIntoBuffer(formatBuffer, kFormatStep, pszFormat, args);
    // Level 1 stops here: the line has been formatted but is not kept.
    if (!config.IsStoring()) {
        return false;
    }
    // The text is taken up to its terminating zero, so remains of a longer earlier line in the
    // buffer do no harm.
    pCurrent->Add(formatBuffer.data(), std::time(nullptr), config.UseDynamicBufferOnly());
    return true;
}

void CMemTrace::Dump()
{
    bool bThrownAway = false;
    {
        std::lock_guard lock(mutex);
        // With five rings waiting, the current one is given up: its lines are lost and the
        // assignment below frees it.
        if (queue.size() < kMaxQueuedArrays) {
            queue.push_back(std::move(pCurrent));
        } else {
            bThrownAway = true;
        }
        pCurrent = std::make_unique<Private::CTraceArray>();
        // A running thread looks at the queue again after each ring and so finds the new one; a
        // second thread is not needed.
        if (!bDumpRunning) {
            // Joining with the mutex held cannot deadlock: the thread cleared bDumpRunning under
            // this mutex as its last use of it.
            dumpThread.Join(); // the last dump thread has ended or is ending
            std::string sError;
            bDumpRunning = dumpThread.Start(
                "Trace dumpthread", [this] { DumpThread(); }, sError);
        }
    }
    // Logged only after the mutex is released, because a log line comes back through Write, which
    // locks the same mutex.
    if (bThrownAway) {
        CLogTrace::GetInstance().Log("MemTraceArray thrown away because 5 arrays are already on the queue");
    }
}

void CMemTrace::WaitForDumps()
{
    std::unique_lock lock(mutex);
    // The wait releases the mutex, which the dump thread needs to take the remaining rings. While
    // dumps are held and a thread is running, this does not return.
    dumpsDone.wait(lock, [this] { return !bDumpRunning; });
    dumpThread.Join();
}

void CMemTrace::HoldDumps(bool bHold)
{
    {
        std::lock_guard lock(mutex);
        bDumpsHeld = bHold;
    }
    dumpsReleased.notify_all();
}

std::string CMemTrace::GetDumpPath(const std::string& sTracePath)
{
    std::string sPath;
    size_t uiPos = 0;
    // Copies the text between matches and goes on after each one. "/a.trc/App[0].trc" becomes
    // "/a_dmp.trc/App[0]_dmp.trc", folder included; a path without ".trc" comes back unchanged.
    for (size_t uiFound; (uiFound = sTracePath.find(".trc", uiPos)) != std::string::npos;
         uiPos = uiFound + 4) {
        sPath.append(sTracePath, uiPos, uiFound - uiPos);
        sPath += "_dmp.trc";
    }
    sPath.append(sTracePath, uiPos);
    return sPath;
}

void CMemTrace::DumpThread()
{
    // The dump is background work; the thread is its own, so the lowered
    // priority ends with it.
    Platform::CThread::LowerCurrentThreadToIdle();
    const std::string sPath = GetDumpPath(CTrace::GetInstance().GetFilePath());
    for (;;) {
        std::unique_ptr<Private::CTraceArray> pArray;
        {
            std::unique_lock lock(mutex);
            dumpsReleased.wait(lock, [this] { return !bDumpsHeld; });
            if (queue.empty()) {
                // Cleared under the same lock as the check for an empty queue. A ring queued
                // earlier is therefore still taken here, and a later Dump sees false and starts a
                // new thread.
                bDumpRunning = false;
                dumpsDone.notify_all();
                return;
            }
            pArray = std::move(queue.front());
            queue.pop_front();
        }
        // A ring that fails is dropped, and the loop goes on with the next one.
        if (!WriteArray(sPath, *pArray)) {
            CLogTrace::GetInstance().Log("Something went wrong while writing a trace dump");
        }
    }
}

bool CMemTrace::WriteArray(const std::string& sPath, const Private::CTraceArray& array)
{
    std::string sError;
    Platform::CFileDescriptor file = Platform::OpenFile(sPath, Platform::EOpenMode::CreateOrAppend, sError);
    if (!file.IsOpen()) {
        return false;
    }
    std::string sOut;
    if (!array.IsContiguous()) {
        sOut = kBanner;
    }
    int64_t iShownTime = -1;
    std::string sTime;
    for (uint32_t i = 0; i < array.GetCount(); ++i) {
        const Private::TTraceEntry& entry = array.GetEntry(i);
        // Entries of the same second share one formatted prefix, so the local time is converted
        // only when the second changes.
        if (entry.iTime != iShownTime) {
            iShownTime = entry.iTime;
            sTime = Platform::FormatLocalTime("%Y-%m-%d %H:%M:%S ", static_cast<time_t>(entry.iTime));
        }
        sOut += sTime;
        sOut += entry.GetText();
        sOut += "\r\n";
        if (sOut.size() >= kFlushSize) {
            if (!Platform::WriteAll(file.Get(), sOut, sError)) {
                return false;
            }
            sOut.clear();
        }
    }
    // Writes what is left below the flush size.
    return Platform::WriteAll(file.Get(), sOut, sError);
}

} // namespace LogTrace::MemTrace
} // namespace Zeq::Ng
