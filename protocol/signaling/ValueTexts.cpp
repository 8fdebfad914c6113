#include "protocol/signaling/VoipSignalingMessageV2.h"

std::string CVoipSignalingMessageV2::GetConnectionTypeText(int32_t iConnectionType)
{
    switch (iConnectionType) {
    case ctDontCare:
        return "Don't Care";
    case ctWiFi:
        return "WiFi";
    case ct3G:
        return "3G";
    case ctBlackBerryBis:
        return "BlackBerryBis";
    case ctBlackBerryMds:
        return "BlackBerryMds";
    default:
        return "Unknown";
    }
}
