/*
 * Generates the message's members from its schema list, and names its platform values through the
 * table of CLocationMessage::CDetails.
 */
#include "protocol/service/GsmProxyMessage.h"

#include "protocol/service/LocationMessage.h"

namespace {

const char* PlatformName(GsmProxyMessage::CDeviceAndAppInfo::EPlatform ePlatform)
{
    // The value crosses between two separate enumerations as a number, so both must number the
    // platforms alike.
    return CLocationMessage::CDetails::GetValueName(
        static_cast<CLocationMessage::CDetails::EPlatform>(static_cast<int32_t>(ePlatform)));
}

} // namespace

#define ZD_MESSAGE_CLASS GsmProxyMessage
#define ZD_SCHEMA_FILE "protocol/service/GsmProxyMessage.def"
#include "protocol/service/CatalogueDefine.h"
