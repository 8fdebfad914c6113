#include "client/kernel/ErrorReport.h"

#include <atomic>

namespace Zeq::Ng {

namespace {

std::atomic<IErrorReportSink*> g_pSink {nullptr};

} // namespace

void SetErrorReportSink(IErrorReportSink* pSink)
{
    g_pSink.store(pSink);
}

void SendErrorReport(TErrorReport report)
{
    if (IErrorReportSink* pSink = g_pSink.load())
        pSink->Send(report);
}

} // namespace Zeq::Ng
