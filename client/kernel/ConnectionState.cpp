/*
 * Turns connection states, events and timer numbers into fixed texts. States and events are
 * numbered from 0 without gaps, so NameOf uses the value as an index once it has checked it
 * against the table's length; timer numbers have gaps and go through a switch. Nothing here keeps
 * state, and the results are string literals that callers must not free.
 */
#include "client/kernel/ConnectionState.h"

#include <array>
#include <cstddef>

namespace Zeq::Ng {

namespace {

template <size_t N>
const char* NameOf(const std::array<const char*, N>& names, int64_t iValue)
{
    // The sign is tested before the cast, since -1 as size_t would be a huge index. With N = 10,
    // value 9 gives the last name and 10 gives "Unknown".
    return iValue >= 0 && static_cast<size_t>(iValue) < N ? names[static_cast<size_t>(iValue)] : "Unknown";
}

} // namespace

const char* GetConnectionStateName(int32_t iState)
{
    static constexpr std::array<const char*, kConnectionStateCount> kNames = {"NULL", "CHECKING_INTERNET",
        "CONNECTING", "CONNECTING_VTP_STEP1", "CONNECTING_VTP_STEP2", "CONNECTING_VTP_STEP3", "LOGGING_ON",
        "LOGGED_ON", "LOGGING_OFF", "REGISTERING"};
    return NameOf(kNames, iState);
}

const char* GetConnectionEventName(int32_t iEvent)
{
    // Must keep the order of EConnectionEvent. The size is fixed, so a name missing at the end
    // would still compile and leave a null pointer there.
    static constexpr std::array<const char*, kConnectionEventCount> kNames = {"CONNECT", "RECONNECT", "LOGON",
        "LOGOFF", "REGISTER", "RELOGON", "ADDRESS_OK", "ADDRESS_FAIL", "NAT_OK", "NAT_FAIL", "NAT_SWITCH",
        "CONNECT_OK", "CONNECT_FAIL", "LOGON_OK", "LOGON_FAIL", "REGISTER_OK", "REGISTER_FAIL", "LOGOFF_OK",
        "SERVER_TIMEOUT", "HEARTBEAT_TIMEOUT", "LOGGED_ON_AT_ANOTHER_PLACE", "SERVER_ERROR", "HTTPS_OK",
        "HTTPS_FAIL", "HTTPS_CLOSED", "UDP_STOPPED", "CONFIG_LOADED", "CONFIG_FAILED", "SESSION_ENDED",
        "MESSAGE_ERROR", "INTERNET_OK", "INTERNET_NOT_OK", "VTP_UP", "VTP_DOWN", "VTP_CS_STOPPED",
        "VTP_PROXY_WANTS_TO_STOP"};
    return NameOf(kNames, iEvent);
}

const char* GetKernelTimerName(uint32_t uiTimer)
{
    switch (uiTimer) {
    case tmHeartbeat:
        return "Heartbeat";
    case tmLogoffTimeout:
        return "LogoffTimeout";
    case tmReConnect:
        return "ReConnect";
    case tmHeartbeatResponseTimeout:
        return "HeartbeatResponseTimeout";
    case tmTest:
        return "Test";
    case tmReCheckInternet:
        return "ReCheckInternet";
    case tmVtpProxyWantsToStop:
        return "VtpProxyWantsToStop";
    default:
        return "Unknown";
    }
}

} // namespace Zeq::Ng
