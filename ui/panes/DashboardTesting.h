#pragma once
// For tests and demos: the dashboard's call access over one connected call's
// statistics and echo filter.
#include <algorithm>
#include <vector>

#include "client/calls/CallVoiceEngine.h"
#include "ui/panes/Dashboard.h"

namespace Zeq::Ng {

// No call is connected until iConnected is set.
class CFakeDashboardKernel : public IDashboardKernel
{
public:
    int32_t FindConnectedCall() override { return iConnected; }
    bool GetCallVoiceStatistics(int32_t iCallId, CCallStatistics& out) override
    {
        if (iCallId != iConnected || !bStatistics)
            return false;
        out = statistics;
        return true;
    }
    bool GetCallEchoFilter(int32_t iCallId, float* pValues, int32_t iCapacity, int32_t& iCount) override
    {
        if (iCallId != iConnected)
            return false;
        iCount = static_cast<int32_t>(filter.size());
        std::copy_n(filter.begin(), std::min<size_t>(filter.size(), static_cast<size_t>(iCapacity)), pValues);
        lastCapacity = iCapacity;
        return true;
    }

    int32_t iConnected = -1;
    bool bStatistics = true;
    CCallStatistics statistics;
    std::vector<float> filter;
    int32_t lastCapacity = 0;
};

} // namespace Zeq::Ng
