/*
 * Holds the latest trace and log lines in two static rings guarded by one spin flag.
 * KeepLineForCrashReport waits for the flag and copies a line into the ring of its kind;
 * WriteCrashReportLines tries the flag once and writes the trace ring, then the log ring. Acquire
 * on taking and release on clearing make one holder's changes visible to the next.
 */
#include "util/CrashReportLines.h"

#include <atomic>
#include <cstring>

namespace Zeq::Ng {

namespace {

struct TLineRing
{
    char lines[kCrashReportLines][kCrashReportLineBytes];
    size_t uiNext;
    size_t uiCount;
};

struct TKeptLines
{
    std::atomic_flag busy;
    TLineRing trace;
    TLineRing log;
};

// Static storage: zeroed before any thread runs, never freed.
TKeptLines g_kept;

// The caller must hold busy. A full ring overwrites its oldest line.
void Keep(TLineRing& ring, const char* pszLine)
{
    char* pszSlot = ring.lines[ring.uiNext];
    const size_t uiLength = strnlen(pszLine, kCrashReportLineBytes - 1);
    std::memcpy(pszSlot, pszLine, uiLength);
    pszSlot[uiLength] = '\0';
    ring.uiNext = (ring.uiNext + 1) % kCrashReportLines;
    if (ring.uiCount < kCrashReportLines)
        ++ring.uiCount;
}

void WriteRing(CCrashRecordWriter& writer, const char* pszKey, const TLineRing& ring)
{
    // Slot of the oldest line: after 60 lines uiNext is 10 and uiCount 50, so reading starts at
    // slot 10; after 3 lines it starts at 0. Adding kCrashReportLines first keeps the unsigned
    // subtraction from wrapping below zero.
    const size_t uiFirst = (ring.uiNext + kCrashReportLines - ring.uiCount) % kCrashReportLines;
    for (size_t i = 0; i < ring.uiCount; ++i)
        writer.Text(pszKey).Value(ring.lines[(uiFirst + i) % kCrashReportLines]).EndLine();
}

} // namespace

void KeepLineForCrashReport(Storage::IStorageInterface::EStorageType eType, const char* pszLine)
{
    if (eType != Storage::IStorageInterface::eLog && eType != Storage::IStorageInterface::eTrace)
        return;
    while (g_kept.busy.test_and_set(std::memory_order_acquire)) {
    }
    Keep(eType == Storage::IStorageInterface::eLog ? g_kept.log : g_kept.trace, pszLine);
    g_kept.busy.clear(std::memory_order_release);
}

void WriteCrashReportLines(CCrashRecordWriter& writer)
{
    // A writer interrupted by the crash, or still copying on another
    // thread, may leave a ring half written: no lines then.
    if (g_kept.busy.test_and_set(std::memory_order_acquire))
        return;
    WriteRing(writer, "trace ", g_kept.trace);
    WriteRing(writer, "log ", g_kept.log);
    g_kept.busy.clear(std::memory_order_release);
}

void ClearCrashReportLines()
{
    while (g_kept.busy.test_and_set(std::memory_order_acquire)) {
    }
    // The texts stay in their slots; a count of 0 keeps WriteRing from reading them.
    g_kept.trace.uiNext = g_kept.trace.uiCount = 0;
    g_kept.log.uiNext = g_kept.log.uiCount = 0;
    g_kept.busy.clear(std::memory_order_release);
}

} // namespace Zeq::Ng
