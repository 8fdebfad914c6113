#pragma once
// Error reports for the service's support. The report text is formatted
// here; the installed sink sends it (and adds the buffered trace and log
// lines when asked). Until a sink is installed, reports go nowhere.
#include <string>
#include <string_view>

#include "client/kernel/TextFormat.h"

namespace Zeq::Ng {

struct TErrorReport
{
    bool bAsync = false;
    bool bWithTraceAndLog = false;
    std::string sAddress;
    std::string sSubject;
    std::string sText;
};

class IErrorReportSink
{
public:
    virtual ~IErrorReportSink() = default;
    virtual void Send(const TErrorReport& report) = 0;
};

// Not owned; nullptr drops later reports. Any thread may call.
void SetErrorReportSink(IErrorReportSink* pSink);
void SendErrorReport(TErrorReport report);

// The text is sFormat filled printf-style (see FormatText).
template <typename... TArgs>
void SendErrorReport(bool bAsync, bool bWithTraceAndLog, std::string sAddress, std::string sSubject,
                     std::string_view sFormat, const TArgs&... args)
{
    SendErrorReport(TErrorReport {bAsync, bWithTraceAndLog, std::move(sAddress), std::move(sSubject),
                                  FormatTextWith(sFormat, args...)});
}

} // namespace Zeq::Ng
