#include "client/kernel/ErrorReport.h"

#include <shared_mutex>

namespace Zeq::Ng {

namespace {

// Held shared while a report is handed over, so that a removed sink is
// never called again once SetErrorReportSink has returned.
std::shared_mutex g_sinkLock;
IErrorReportSink* g_pSink = nullptr;

} // namespace

void SetErrorReportSink(IErrorReportSink* pSink)
{
    std::unique_lock lock(g_sinkLock);
    g_pSink = pSink;
}

void SendErrorReport(TErrorReport report)
{
    std::shared_lock lock(g_sinkLock);
    if (g_pSink != nullptr)
        g_pSink->Send(report);
}

} // namespace Zeq::Ng
