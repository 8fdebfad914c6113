#include "client/kernel/ConnectionState.h"

#include <array>
#include <cstddef>

namespace Zeq::Ng {

const char* GetConnectionStateName(int32_t iState)
{
    static constexpr std::array<const char*, 10> kNames = {"NULL", "CHECKING_INTERNET", "CONNECTING",
        "CONNECTING_VTP_STEP1", "CONNECTING_VTP_STEP2", "CONNECTING_VTP_STEP3", "LOGGING_ON", "LOGGED_ON",
        "LOGGING_OFF", "REGISTERING"};
    return iState >= 0 && static_cast<size_t>(iState) < kNames.size() ? kNames[static_cast<size_t>(iState)]
                                                                        : "Unknown";
}

} // namespace Zeq::Ng
