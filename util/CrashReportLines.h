#pragma once
// The most recent log and trace lines, kept for the crash report in fixed
// memory, so that the crash handler can write them into its record without
// allocating or waiting. Any thread may add lines; the handler leaves them
// out when a thread is adding one at the moment of the crash.
#include "framework/core/StorageInterface.h"
#include "util/CrashRecord.h"

#include <cstddef>

namespace Zeq::Ng {

inline constexpr size_t kCrashReportLines = 50; // of each kind
inline constexpr size_t kCrashReportLineBytes = 256; // longer lines are cut

// The line observer of the log and trace writers: keeps each log line and
// each trace line.
void KeepLineForCrashReport(Storage::IStorageInterface::EStorageType eType, const char* pszLine);

// Writes "trace <line>" and then "log <line>" record lines, oldest first.
// Async-signal-safe.
void WriteCrashReportLines(CCrashRecordWriter& writer);

// Forgets every kept line (tests).
void ClearCrashReportLines();

} // namespace Zeq::Ng
