/*
 * Holds the process-wide sink pointer without owning it; release store and acquire load make the
 * sink's earlier writes visible.
 */
#include "framework/messaging/StatusSink.h"

#include <atomic>

namespace Zeq::Ng::Messaging {
namespace {

std::atomic<IStatusSink*> g_pStatusSink {nullptr};

} // namespace

void SetStatusSink(IStatusSink* pSink)
{
    g_pStatusSink.store(pSink, std::memory_order_release);
}

IStatusSink* GetStatusSink()
{
    return g_pStatusSink.load(std::memory_order_acquire);
}

} // namespace Zeq::Ng::Messaging
