#include "platform/RealtimeKit.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dbus/dbus.h>
#include <sys/resource.h>

namespace Zeq::Platform {
namespace {

constexpr const char* kService = "org.freedesktop.RealtimeKit1";
constexpr const char* kPath = "/org/freedesktop/RealtimeKit1";
// A bus that does not answer within this leaves the thread as it was.
constexpr int kReplyTimeoutMs = 1000;

// A connection of our own, closed at the end: a shared one would keep the
// bus open for the program's life and end the program when the bus goes.
class CSystemBus
{
public:
    explicit CSystemBus(std::string& sWhy)
    {
        DBusError error;
        dbus_error_init(&error);
        m_pBus = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
        if (!m_pBus) {
            sWhy = std::string("no system bus: ") + (error.message ? error.message : "unknown error");
            dbus_error_free(&error);
            return;
        }
        dbus_connection_set_exit_on_disconnect(m_pBus, FALSE);
    }
    ~CSystemBus()
    {
        if (m_pBus) {
            dbus_connection_close(m_pBus);
            dbus_connection_unref(m_pBus);
        }
    }
    CSystemBus(const CSystemBus&) = delete;
    CSystemBus& operator=(const CSystemBus&) = delete;

    DBusConnection* Get() const { return m_pBus; }

    // Sends the call (and lets go of it); the reply, or nullptr with the reason.
    DBusMessage* Call(DBusMessage* pCall, std::string& sWhy) const
    {
        DBusError error;
        dbus_error_init(&error);
        DBusMessage* pReply = dbus_connection_send_with_reply_and_block(m_pBus, pCall, kReplyTimeoutMs, &error);
        dbus_message_unref(pCall);
        if (!pReply) {
            sWhy = error.message ? error.message : "no reply";
            dbus_error_free(&error);
        }
        return pReply;
    }

private:
    DBusConnection* m_pBus = nullptr;
};

// An integer property of rtkit (it answers int32 or int64).
bool GetProperty(const CSystemBus& bus, const char* pszName, int64_t& iValue, std::string& sWhy)
{
    DBusMessage* pCall = dbus_message_new_method_call(kService, kPath, "org.freedesktop.DBus.Properties", "Get");
    const char* pszInterface = kService;
    if (!pCall
        || !dbus_message_append_args(pCall, DBUS_TYPE_STRING, &pszInterface, DBUS_TYPE_STRING, &pszName,
            DBUS_TYPE_INVALID)) {
        if (pCall)
            dbus_message_unref(pCall);
        sWhy = "out of memory";
        return false;
    }
    DBusMessage* pReply = bus.Call(pCall, sWhy);
    if (!pReply)
        return false;
    bool bRead = false;
    DBusMessageIter reply;
    DBusMessageIter variant;
    if (dbus_message_iter_init(pReply, &reply) && dbus_message_iter_get_arg_type(&reply) == DBUS_TYPE_VARIANT) {
        dbus_message_iter_recurse(&reply, &variant);
        if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_INT32) {
            dbus_int32_t i = 0;
            dbus_message_iter_get_basic(&variant, &i);
            iValue = i;
            bRead = true;
        } else if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_INT64) {
            dbus_int64_t i = 0;
            dbus_message_iter_get_basic(&variant, &i);
            iValue = i;
            bRead = true;
        }
    }
    dbus_message_unref(pReply);
    if (!bRead)
        sWhy = std::string("rtkit's ") + pszName + " is not an integer";
    return bRead;
}

} // namespace

bool AskRealtimeKit(pid_t iThreadId, int iPriority, int& iGranted, std::string& sWhy)
{
    const CSystemBus bus(sWhy);
    if (!bus.Get())
        return false;
    int64_t iMaxPriority = 0;
    int64_t iMaxRunUs = 0;
    if (!GetProperty(bus, "MaxRealtimePriority", iMaxPriority, sWhy) || !GetProperty(bus, "RTTimeUSecMax", iMaxRunUs, sWhy))
        return false;
    if (iMaxPriority < 1 || iMaxRunUs < 1) {
        sWhy = "rtkit grants no real-time priority";
        return false;
    }
    rlimit limit {};
    if (getrlimit(RLIMIT_RTTIME, &limit) != 0) {
        sWhy = std::string("RLIMIT_RTTIME unreadable: ") + std::strerror(errno);
        return false;
    }
    const auto uiMaxRun = static_cast<rlim_t>(iMaxRunUs);
    if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > uiMaxRun || limit.rlim_cur > uiMaxRun) {
        limit.rlim_max = std::min(limit.rlim_max, uiMaxRun);
        limit.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_RTTIME, &limit) != 0) {
            sWhy = std::string("RLIMIT_RTTIME not lowered: ") + std::strerror(errno);
            return false;
        }
    }
    const int iAsked = static_cast<int>(std::min<int64_t>(iPriority, iMaxPriority));
    DBusMessage* pCall = dbus_message_new_method_call(kService, kPath, kService, "MakeThreadRealtime");
    const dbus_uint64_t uiThread = static_cast<dbus_uint64_t>(iThreadId);
    const dbus_uint32_t uiPriority = static_cast<dbus_uint32_t>(iAsked);
    if (!pCall
        || !dbus_message_append_args(pCall, DBUS_TYPE_UINT64, &uiThread, DBUS_TYPE_UINT32, &uiPriority,
            DBUS_TYPE_INVALID)) {
        if (pCall)
            dbus_message_unref(pCall);
        sWhy = "out of memory";
        return false;
    }
    DBusMessage* pReply = bus.Call(pCall, sWhy);
    if (!pReply)
        return false;
    dbus_message_unref(pReply);
    iGranted = iAsked;
    return true;
}

} // namespace Zeq::Platform
