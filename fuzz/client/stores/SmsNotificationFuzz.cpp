// SMS delivery notifications as the service sends them.
#include "client/stores/SmsRecord.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    int32_t iStatus = 0;
    Zeq::Ng::ParseSmsDeliveryNotification(std::string(reinterpret_cast<const char*>(pData), uiSize), iStatus);
    return 0;
}
