/*
 * Keeps one process-wide atomic pointer to the receiver of transport notices. A null pointer
 * stands for the receiver that does nothing, so callers get a usable reference before anything is
 * installed.
 */
#include "client/kernel/LiveUpdateNotices.h"

#include <atomic>

namespace Zeq::Ng {

namespace {

class CNoLiveUpdate : public ILiveUpdateNotices
{
public:
    void OnTransportUp() override {}
    void OnTransportDown(const std::string&) override {}
};

CNoLiveUpdate g_noLiveUpdate;
std::atomic<ILiveUpdateNotices*> g_pNotices {nullptr};

} // namespace

ILiveUpdateNotices& GetLiveUpdateNotices()
{
    ILiveUpdateNotices* pNotices = g_pNotices.load();
    return pNotices != nullptr ? *pNotices : g_noLiveUpdate;
}

void SetLiveUpdateNotices(ILiveUpdateNotices* pNotices)
{
    g_pNotices.store(pNotices);
}

} // namespace Zeq::Ng
