#pragma once
// The log writer: log lines go to the log storage and are mirrored into the
// trace (and so into the memory trace). Any thread may call.
#include "framework/core/LogTraceBase.h"

#include <cstdarg>

namespace Zeq::Ng::LogTrace {

class CTrace;

class CLog final : public CLogTraceBase
{
public:
    static CLog& GetInstance();

    // When enabled: the line to the log storage, then to the trace writer.
    void Write(const char* pszFormat, va_list args) __attribute__((format(printf, 2, 0)));

private:
    CLog();

    CTrace& trace;
};

} // namespace Zeq::Ng::LogTrace
