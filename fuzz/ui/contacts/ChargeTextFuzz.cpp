// The charge text from any two amounts (each given as two parts) and notice:
// never empty, a figure only for amounts in range, the free text only for
// two zero amounts.
#include "ui/contacts/ChargeText.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "fuzz/FuzzCheck.h"

namespace {

uint64_t Take64(const uint8_t*& pData, size_t& uiSize)
{
    uint64_t uiValue = 0;
    const size_t uiBytes = uiSize < sizeof uiValue ? uiSize : sizeof uiValue;
    std::memcpy(&uiValue, pData, uiBytes);
    pData += uiBytes;
    uiSize -= uiBytes;
    return uiValue;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    const uint64_t parts[] = {Take64(pData, uiSize), Take64(pData, uiSize), Take64(pData, uiSize),
        Take64(pData, uiSize)};
    Zeq::Ng::TChargeInfo info;
    info.iNotice = static_cast<int32_t>(Take64(pData, uiSize));
    if (!Zeq::Ng::SumChargeParts(parts[0], parts[1], info.uiPerMinute)
        || !Zeq::Ng::SumChargeParts(parts[2], parts[3], info.uiConnectionFee))
        return 0;
    const std::string sText = Zeq::Ng::BuildChargeText(info);
    FuzzCheck(!sText.empty());
    constexpr uint64_t kLargest = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    const bool bInRange = info.uiPerMinute <= kLargest && info.uiConnectionFee <= kLargest;
    FuzzCheck(bInRange == (sText.rfind("Not available", 0) != 0));
    const bool bFree = info.uiPerMinute == 0 && info.uiConnectionFee == 0;
    FuzzCheck(bFree == (sText.rfind("This call is FREE!", 0) == 0));
    return 0;
}
