/*
 * Sends each enabled log line first to the log storage and then to the trace writer.
 */
#include "framework/core/Log.h"

#include "framework/core/Trace.h"

namespace Zeq::Ng::LogTrace {

CLog& CLog::GetInstance()
{
    static CLog log;
    return log;
}

CLog::CLog()
    : CLogTraceBase(Storage::IStorageInterface::eLog)
    , trace(CTrace::GetInstance())
{
}

void CLog::Write(const char* pszFormat, va_list args)
{
    if (!IsEnabled()) {
        return;
    }
    va_list argsCopy;
    // Formatting consumes an argument list, so each writer gets its own.
    va_copy(argsCopy, args);
    CLogTraceBase::Write(pszFormat, argsCopy);
    va_end(argsCopy);
    trace.WriteAlways(pszFormat, args);
}

} // namespace Zeq::Ng::LogTrace
