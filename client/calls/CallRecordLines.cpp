#include "client/calls/CallRecordLines.h"

#include <cstdio>

#include "client/stores/HistoryFile.h"

namespace Zeq::Ng {

bool StartsWithKey(std::string_view sLine, std::string_view sKey, std::string_view& sRest)
{
    if (sLine.substr(0, sKey.size()) != sKey)
        return false;
    sRest = sLine.substr(sKey.size());
    return true;
}

int32_t ReadRecordInt(std::string_view sText)
{
    return static_cast<int32_t>(ParseLeadingNumber(sText));
}

uint32_t ReadRecordDuration(std::string_view sText)
{
    const std::string sCopy(sText);
    int iHours = 0, iMinutes = 0, iSeconds = 0;
    if (std::sscanf(sCopy.c_str(), "%d:%d:%d", &iHours, &iMinutes, &iSeconds) != 3)
        return 0;
    const int64_t iTotal
        = static_cast<int64_t>(iHours) * 3600 + static_cast<int64_t>(iMinutes) * 60 + static_cast<int64_t>(iSeconds);
    return iTotal < 0 || iTotal > UINT32_MAX ? 0 : static_cast<uint32_t>(iTotal);
}

std::string FormatRecordDuration(uint32_t uiSeconds)
{
    return std::to_string(uiSeconds / 3600) + ":" + std::to_string(uiSeconds / 60 % 60) + ":"
        + std::to_string(uiSeconds % 60);
}

void ReadRecordTime(std::string_view sText, std::time_t& tTime)
{
    int64_t iTime = tTime;
    if (ParseHistoryTime(sText, iTime))
        tTime = static_cast<std::time_t>(iTime);
}

} // namespace Zeq::Ng
