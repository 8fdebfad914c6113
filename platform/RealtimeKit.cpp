/*
 * Asks the RealtimeKit broker on the D-Bus system bus to give a thread real-time priority.
 * AskRealtimeKit admits one request at a time and fixes its deadline; Ask then connects, says
 * Hello, reads the broker's two limits, bounds the process's real-time CPU time and only then
 * sends the request. Each exchange goes through Call and draws on the same deadline. When the bus
 * or the broker cannot be reached, g_bUnavailable is set and later requests fail at once.
 */
#include "platform/RealtimeKit.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include <dbus/dbus.h>
#include <sched.h>
#include <sys/resource.h>

namespace Zeq::Platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kService = "org.freedesktop.RealtimeKit1";
constexpr const char* kObject = "/org/freedesktop/RealtimeKit1";
constexpr const char* kSystemBus = "unix:path=/var/run/dbus/system_bus_socket";

// Held for a whole request, so a thread that waited here sees the flag the one before it may have
// set.
std::mutex g_askMutex;
// Set once the bus or the broker did not answer: asking again would only
// hold up the next sound thread.
std::atomic<bool> g_bUnavailable {false};

// A private connection must be closed by its owner before the last reference is dropped; the unref
// alone is not enough.
struct TCloseConnection
{
    void operator()(DBusConnection* pConnection) const
    {
        dbus_connection_close(pConnection);
        dbus_connection_unref(pConnection);
    }
};
struct TUnrefMessage
{
    void operator()(DBusMessage* pMessage) const { dbus_message_unref(pMessage); }
};
using ConnectionPtr = std::unique_ptr<DBusConnection, TCloseConnection>;
using MessagePtr = std::unique_ptr<DBusMessage, TUnrefMessage>;

// Owns what libdbus stores in the error. Copying is forbidden because two destructors would free
// the same strings.
struct TError
{
    TError() { dbus_error_init(&error); }
    ~TError() { dbus_error_free(&error); }
    TError(const TError&) = delete;
    TError& operator=(const TError&) = delete;
    std::string Text() const { return error.message != nullptr ? error.message : "no answer"; }
    DBusError error {};
};

// The reply to pRequest within the time left; empty with sError set on an
// error reply or none. bAnswered says whether the other end replied at all.
// Waits by hand: libdbus's blocking call waits without limit for a bus that
// takes the connection and never authenticates it.
MessagePtr Call(DBusConnection* pConnection, DBusMessage* pRequest, Clock::time_point deadline,
    bool& bAnswered, std::string& sError)
{
    bAnswered = false;
    DBusPendingCall* pPending = nullptr;
    // The infinite timeout leaves the deadline below as the only limit. On a closed connection the
    // send can succeed and still give no pending call, so both are checked.
    if (!dbus_connection_send_with_reply(pConnection, pRequest, &pPending, DBUS_TIMEOUT_INFINITE)
        || !pPending) {
        sError = "disconnected";
        return {};
    }
    for (;;) {
        if (dbus_pending_call_get_completed(pPending))
            break;
        // Computed anew each round, since a dispatch can return before the reply is there: with
        // 500 ms allowed and 120 spent, the next wait is at most 380. Less than a whole
        // millisecond rounds to 0 and counts as expired.
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || !dbus_connection_read_write_dispatch(pConnection, static_cast<int>(left))) {
            // Cancelled first, so that libdbus no longer expects the reply, then our reference is
            // dropped.
            dbus_pending_call_cancel(pPending);
            dbus_pending_call_unref(pPending);
            sError = left <= 0 ? "no answer in time" : "disconnected";
            return {};
        }
    }
    MessagePtr pReply(dbus_pending_call_steal_reply(pPending));
    dbus_pending_call_unref(pPending);
    if (!pReply) {
        sError = "no answer";
        return {};
    }
    TError error;
    if (dbus_set_error_from_message(&error.error, pReply.get())) {
        sError = error.Text();
        // These errors mean that the request got no answer from the service itself. Another error,
        // such as a refusal, is a real answer, and the caller then leaves the broker marked as
        // reachable.
        bAnswered = std::strcmp(error.error.name, DBUS_ERROR_NO_REPLY) != 0
            && std::strcmp(error.error.name, DBUS_ERROR_TIMEOUT) != 0
            && std::strcmp(error.error.name, DBUS_ERROR_DISCONNECTED) != 0
            && std::strcmp(error.error.name, DBUS_ERROR_SERVICE_UNKNOWN) != 0
            && std::strcmp(error.error.name, DBUS_ERROR_NAME_HAS_NO_OWNER) != 0
            && std::strcmp(error.error.name, DBUS_ERROR_NO_MEMORY) != 0;
        return {};
    }
    bAnswered = true;
    return pReply;
}

// A number the broker publishes (int32 or int64 in a variant).
bool GetProperty(DBusConnection* pConnection, const char* pszName, Clock::time_point deadline,
    int64_t& iValue, std::string& sError)
{
    const MessagePtr pRequest(
        dbus_message_new_method_call(kService, kObject, DBUS_INTERFACE_PROPERTIES, "Get"));
    // libdbus wants the address of each argument, for a string the address of its pointer, so the
    // constant needs a variable.
    const char* pszInterface = kService;
    if (!pRequest
        || !dbus_message_append_args(
            pRequest.get(), DBUS_TYPE_STRING, &pszInterface, DBUS_TYPE_STRING, &pszName, DBUS_TYPE_INVALID)) {
        sError = "out of memory";
        return false;
    }
    bool bAnswered = false;
    const MessagePtr pReply = Call(pConnection, pRequest.get(), deadline, bAnswered, sError);
    if (!pReply)
        return false;
    DBusMessageIter reply {};
    DBusMessageIter variant {};
    if (!dbus_message_iter_init(pReply.get(), &reply)
        || dbus_message_iter_get_arg_type(&reply) != DBUS_TYPE_VARIANT) {
        sError = std::string(pszName) + " is not a variant";
        return false;
    }
    // The value sits one level down, inside the variant.
    dbus_message_iter_recurse(&reply, &variant);
    // Either width ends up in an int64_t, so the caller need not know in which type a limit is
    // published.
    switch (dbus_message_iter_get_arg_type(&variant)) {
    case DBUS_TYPE_INT32: {
        dbus_int32_t iNumber = 0;
        dbus_message_iter_get_basic(&variant, &iNumber);
        iValue = iNumber;
        return true;
    }
    case DBUS_TYPE_INT64: {
        dbus_int64_t iNumber = 0;
        dbus_message_iter_get_basic(&variant, &iNumber);
        iValue = iNumber;
        return true;
    }
    default:
        sError = std::string(pszName) + " is not a number";
        return false;
    }
}

// The broker demands a bound on the CPU time a real-time thread may take
// without blocking, at most its own; the kernel then stops a runaway one.
bool BoundRealTime(int64_t iMaxMicroseconds, std::string& sError)
{
    rlimit limit {};
    if (getrlimit(RLIMIT_RTTIME, &limit) != 0) {
        const int iError = errno;
        sError = std::string("RLIMIT_RTTIME: ") + std::strerror(iError);
        return false;
    }
    const auto uiMax = static_cast<rlim_t>(iMaxMicroseconds);
    // Limits are only lowered, since an ordinary process cannot raise its hard limit again. With a
    // maximum of 200000, two unlimited values both become 200000, while a soft limit of 100000
    // stays. The new limits hold for the whole process and remain if the request fails later.
    if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > uiMax)
        limit.rlim_max = uiMax;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > limit.rlim_max)
        limit.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_RTTIME, &limit) != 0) {
        const int iError = errno;
        sError = std::string("RLIMIT_RTTIME: ") + std::strerror(iError);
        return false;
    }
    return true;
}

bool Ask(pid_t iThreadId, int iPriority, Clock::time_point deadline, int& iGot, std::string& sError)
{
    const char* pszAddress = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    TError error;
    // A private connection can be closed afterwards without disturbing other D-Bus users in the
    // process.
    const ConnectionPtr pConnection(
        dbus_connection_open_private(pszAddress ? pszAddress : kSystemBus, &error.error));
    if (!pConnection) {
        g_bUnavailable = true;
        sError = "no system bus: " + error.Text();
        return false;
    }
    // By hand rather than dbus_bus_register, which waits 25 s or more.
    const MessagePtr pHello(
        dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello"));
    bool bAnswered = false;
    if (!pHello || !Call(pConnection.get(), pHello.get(), deadline, bAnswered, sError)) {
        g_bUnavailable = true;
        sError = "system bus: " + sError;
        return false;
    }
    int64_t iMaxPriority = 0;
    int64_t iMaxRealTime = 0;
    if (!GetProperty(pConnection.get(), "MaxRealtimePriority", deadline, iMaxPriority, sError)
        || !GetProperty(pConnection.get(), "RTTimeUSecMax", deadline, iMaxRealTime, sError)) {
        g_bUnavailable = true;
        return false;
    }
    // The broker did answer, so it is not marked unavailable. The check also guarantees a valid
    // range for the clamp below.
    if (iMaxPriority < 1 || iMaxRealTime < 1) {
        sError = "it allows no real-time priority";
        return false;
    }
    // This has to precede the request, because the broker refuses a process without a small enough
    // limit.
    if (!BoundRealTime(iMaxRealTime, sError))
        return false;
    const MessagePtr pRequest(
        dbus_message_new_method_call(kService, kObject, kService, "MakeThreadRealtime"));
    const dbus_uint64_t uiThread = static_cast<dbus_uint64_t>(iThreadId);
    // With a broker maximum of 20, asking for 50 gives 20 and asking for 0 gives 1.
    const dbus_uint32_t uiPriority = static_cast<dbus_uint32_t>(std::clamp<int64_t>(
        iPriority, 1, std::min<int64_t>(iMaxPriority, sched_get_priority_max(SCHED_FIFO))));
    if (!pRequest
        || !dbus_message_append_args(
            pRequest.get(), DBUS_TYPE_UINT64, &uiThread, DBUS_TYPE_UINT32, &uiPriority, DBUS_TYPE_INVALID)) {
        sError = "out of memory";
        return false;
    }
    if (!Call(pConnection.get(), pRequest.get(), deadline, bAnswered, sError)) {
        // A refusal concerns this request alone; silence stops later ones too.
        if (!bAnswered)
            g_bUnavailable = true;
        return false;
    }
    // The priority actually sent, which can differ from the one asked for; iGot is untouched on
    // failure.
    iGot = static_cast<int>(uiPriority);
    return true;
}

} // namespace

std::string RealTimeAsAsked(int iPriority)
{
    return "real-time priority " + std::to_string(iPriority);
}

bool AskRealtimeKit(pid_t iThreadId, int iPriority, uint32_t uiTimeoutMs, int& iGot, std::string& sError)
{
    const std::lock_guard lock(g_askMutex);
    // Nothing clears the flag again, so it holds until the process ends.
    if (g_bUnavailable) {
        sError = "rtkit: not reachable";
        return false;
    }
    // The time starts once the lock is held; waiting for another thread's request is not counted.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(uiTimeoutMs);
    if (!Ask(iThreadId, iPriority, deadline, iGot, sError)) {
        sError = "rtkit: " + sError;
        return false;
    }
    return true;
}

} // namespace Zeq::Platform
