/*
 * Numbers the connection states, the connection events and the kernel's timers, and declares the
 * lookups that name them. State and event values double as table positions, so an enum, its count
 * and its name table have to change together.
 */
#pragma once
// The kernel's connection states, the events of its connection machine and
// its timers; other parts test "logged on" as LOGGED_ON.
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
// One more than the last state, REGISTERING = 9. It sizes the name table, so a new state raises it
// too.
inline constexpr int32_t kConnectionStateCount = 10;

enum EConnectionEvent : int32_t {
    evCONNECT = 0,
    evRECONNECT = 1,
    evLOGON = 2,
    evLOGOFF = 3,
    evREGISTER = 4,
    evRELOGON = 5,
    evADDRESS_OK = 6,
    evADDRESS_FAIL = 7,
    evNAT_OK = 8,
    evNAT_FAIL = 9,
    evNAT_SWITCH = 10,
    evCONNECT_OK = 11,
    evCONNECT_FAIL = 12,
    evLOGON_OK = 13,
    evLOGON_FAIL = 14,
    evREGISTER_OK = 15,
    evREGISTER_FAIL = 16,
    evLOGOFF_OK = 17,
    evSERVER_TIMEOUT = 18,
    evHEARTBEAT_TIMEOUT = 19,
    evLOGGED_ON_AT_ANOTHER_PLACE = 20,
    evSERVER_ERROR = 21,
    evHTTPS_OK = 22,
    evHTTPS_FAIL = 23,
    evHTTPS_CLOSED = 24,
    evUDP_STOPPED = 25,
    evCONFIG_LOADED = 26,
    evCONFIG_FAILED = 27,
    evSESSION_ENDED = 28,
    evMESSAGE_ERROR = 29,
    evINTERNET_OK = 30,
    evINTERNET_NOT_OK = 31,
    evVTP_UP = 32,
    evVTP_DOWN = 33,
    evVTP_CS_STOPPED = 34,
    evVTP_PROXY_WANTS_TO_STOP = 35,
};
// One more than the last event, 35. A name added without raising this gives the table too many
// initializers, which does not compile.
inline constexpr int32_t kConnectionEventCount = 36;

// The values have gaps, so a switch names them: a new timer needs its own case in
// GetKernelTimerName or it shows as "Unknown".
enum EKernelTimer : uint32_t {
    tmHeartbeat = 3,
    tmLogoffTimeout = 5,
    tmReConnect = 6,
    tmHeartbeatResponseTimeout = 13,
    tmTest = 15,
    tmReCheckInternet = 18,
    tmVtpProxyWantsToStop = 100,
};

// Connection methods of the P2P layer.
enum EKernelConnectionMethod : uint32_t {
    kMethodUdp = 0,
    kMethodTcp = 1,
    kMethodVtp = 2,
};

// "Unknown" for any other value.
const char* GetConnectionStateName(int32_t iState);
const char* GetConnectionEventName(int32_t iEvent);
const char* GetKernelTimerName(uint32_t uiTimer);

} // namespace Zeq::Ng
