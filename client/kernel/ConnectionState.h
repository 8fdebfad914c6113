#pragma once
// The kernel's connection states; other parts test "logged on" as
// LOGGED_ON.
#include <cstdint>

namespace Zeq::Ng {

enum EConnectionState : int32_t {
    NULL_STATE = 0,
    CHECKING_INTERNET = 1,
    CONNECTING = 2,
    CONNECTING_VTP_STEP1 = 3,
    CONNECTING_VTP_STEP2 = 4,
    CONNECTING_VTP_STEP3 = 5,
    LOGGING_ON = 6,
    LOGGED_ON = 7,
    LOGGING_OFF = 8,
    REGISTERING = 9,
};

// "Unknown" for any other value.
const char* GetConnectionStateName(int32_t iState);

} // namespace Zeq::Ng
