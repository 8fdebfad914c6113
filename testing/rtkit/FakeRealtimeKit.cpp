/*
 * Starts a private dbus-daemon as a child process and answers on its bus under the real-time
 * broker's name. The constructor writes the bus configuration, waits for the daemon to listen,
 * then starts the thread that runs Serve and waits until that has tried to take the name. Serve
 * answers property reads and thread requests, and stores each request under the mutex, where
 * WaitForRequests is woken to copy them. The destructor ends the thread before the daemon, since
 * the thread talks over the daemon's socket.
 */
#include "testing/rtkit/FakeRealtimeKit.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include <dbus/dbus.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Zeq::Testing {
namespace {

constexpr const char* kService = "org.freedesktop.RealtimeKit1";
constexpr const char* kObject = "/org/freedesktop/RealtimeKit1";
// Bounds each of the constructor's two waits by itself, so together they may take about 40 s.
constexpr int kStartMs = 20000;

// Any user may connect: the callers give up root before they ask.
constexpr const char* kConfig
    = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>custom</type>
  <listen>%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)";

// The soft "Max realtime timeout" of the process thread iThread belongs to.
int64_t RealTimeLimitOf(uint64_t uiThread)
{
    // /proc also resolves the id of a single thread, though it does not list it there.
    std::ifstream limits("/proc/" + std::to_string(uiThread) + "/limits");
    std::string sLine;
    while (std::getline(limits, sLine)) {
        // rfind from position 0 can only match at the start, so this is a prefix test.
        if (sLine.rfind("Max realtime timeout", 0) != 0)
            continue;
        std::istringstream fields(sLine.substr(std::strlen("Max realtime timeout")));
        std::string sSoft;
        fields >> sSoft;
        // The soft limit is the first column after the name: "Max realtime timeout 200000 300000
        // us" gives 200000.
        return sSoft == "unlimited" ? -1 : std::stoll(sSoft);
    }
    // A file that cannot be opened, or has no such line, counts as unlimited too.
    return -1;
}

// Takes over the caller's reference to the reply: sending takes its own, so this one is released
// here. Null is what libdbus returns when it runs out of memory.
void Reply(DBusConnection* pConnection, DBusMessage* pReply)
{
    if (pReply == nullptr)
        return;
    dbus_connection_send(pConnection, pReply, nullptr);
    dbus_message_unref(pReply);
}

} // namespace

// An early return leaves m_bServing false, which is how a caller learns of the failure through
// IsServing.
CFakeRealtimeKit::CFakeRealtimeKit(const std::string& sFolder, int iMaxPriority, int64_t iMaxRealTimeUs)
    : m_iMaxPriority(iMaxPriority)
    , m_iMaxRealTimeUs(iMaxRealTimeUs)
{
    const std::string sAddress = AddressIn(sFolder);
    const std::string sConfig = sFolder + "/bus.conf";
    if (FILE* pFile = std::fopen(sConfig.c_str(), "w")) {
        std::fprintf(pFile, kConfig, sAddress.c_str());
        std::fclose(pFile);
    }
    // Other users must be able to pass through the folder to reach the socket in it.
    chmod(sFolder.c_str(), 0755);
    int fds[2] = {-1, -1};
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    m_daemon = fork();
    if (m_daemon == 0) {
        // A descriptor made by dup2 does not inherit close-on-exec, so the daemon keeps 3 while
        // the pipe's original ends close at the exec.
        dup2(fds[1], 3);
        const int fdNull = open("/dev/null", O_RDWR);
        dup2(fdNull, STDIN_FILENO);
        dup2(fdNull, STDOUT_FILENO);
        dup2(fdNull, STDERR_FILENO);
        const std::string sConfigArgument = "--config-file=" + sConfig;
        execlp(
            "dbus-daemon", "dbus-daemon", sConfigArgument.c_str(), "--nofork", "--print-address=3", nullptr);
        // Reached only when the exec failed. _exit skips the exit handlers and stdio buffers
        // copied from the parent, and closes the pipe, so the parent sees its end at once instead
        // of waiting out the time limit.
        _exit(127);
    }
    // While the parent held a write end itself, it would never see the pipe end when the daemon
    // dies early.
    close(fds[1]);
    // The daemon prints its address once it listens.
    pollfd ready {fds[0], POLLIN, 0};
    char c = 0;
    // poll also returns 1 when the pipe merely closes; reading one byte tells a printed address
    // from that. Its text is not needed, as the address was chosen above.
    const bool bListening = m_daemon > 0 && poll(&ready, 1, kStartMs) == 1 && read(fds[0], &c, 1) == 1;
    close(fds[0]);
    if (!bListening)
        return;
    // Connecting to a Unix socket needs write permission on its file.
    chmod((sFolder + "/bus").c_str(), 0777);
    std::string sError;
    if (!m_thread.Start(
            "FakeRtkit", [this, sAddress] { Serve(sAddress); }, sError))
        return;
    std::unique_lock lock(m_mutex);
    // Serve sets m_bReady whether or not it got the name, so a refusal does not cost the whole
    // wait.
    m_changed.wait_for(lock, std::chrono::milliseconds(kStartMs), [this] { return m_bReady; });
}

CFakeRealtimeKit::~CFakeRealtimeKit()
{
    {
        const std::lock_guard lock(m_mutex);
        m_bStop = true;
    }
    // Serve looks at the flag about every 100 ms, so this returns soon after it is set.
    m_thread.Join();
    if (m_daemon > 0) {
        kill(m_daemon, SIGTERM);
        // Collects the child so that no zombie stays behind.
        waitpid(m_daemon, nullptr, 0);
    }
}

// Returns a copy of the whole list, which may hold more than uiCount requests, or fewer after the
// time-out.
std::vector<CFakeRealtimeKit::TRequest> CFakeRealtimeKit::WaitForRequests(size_t uiCount, int iTimeoutMs)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(
        lock, std::chrono::milliseconds(iTimeoutMs), [&] { return m_requests.size() >= uiCount; });
    return m_requests;
}

void CFakeRealtimeKit::Serve(const std::string& sAddress)
{
    DBusError error;
    dbus_error_init(&error);
    // A private connection, because only such a one may be closed by its user, as happens at the
    // end.
    DBusConnection* pConnection = dbus_connection_open_private(sAddress.c_str(), &error);
    const bool bNamed = pConnection != nullptr && dbus_bus_register(pConnection, &error)
        && dbus_bus_request_name(pConnection, kService, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error)
            == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
    dbus_error_free(&error);
    {
        const std::lock_guard lock(m_mutex);
        m_bReady = true;
        m_bServing = bNamed;
    }
    m_changed.notify_all();
    for (;;) {
        {
            const std::lock_guard lock(m_mutex);
            // Without the name there is nothing to serve: the first pass leaves for the clean-up
            // below.
            if (m_bStop || !bNamed)
                break;
        }
        // Looks at the stop flag between waits.
        if (!dbus_connection_read_write(pConnection, 100))
            break;
        // One read can bring several messages, so the queue is emptied before the next wait.
        while (DBusMessage* pMessage = dbus_connection_pop_message(pConnection)) {
            if (dbus_message_is_method_call(pMessage, DBUS_INTERFACE_PROPERTIES, "Get")) {
                const char* pszInterface = nullptr;
                const char* pszName = nullptr;
                dbus_message_get_args(pMessage, nullptr, DBUS_TYPE_STRING, &pszInterface, DBUS_TYPE_STRING,
                    &pszName, DBUS_TYPE_INVALID);
                DBusMessage* pReply = dbus_message_new_method_return(pMessage);
                DBusMessageIter reply {};
                DBusMessageIter variant {};
                dbus_message_iter_init_append(pReply, &reply);
                if (pszName != nullptr && std::strcmp(pszName, "MaxRealtimePriority") == 0) {
                    const dbus_int32_t iValue = m_iMaxPriority;
                    // Get answers with a variant, whose signature must match the value appended:
                    // "i" for 32 bits here, "x" for 64 below.
                    dbus_message_iter_open_container(&reply, DBUS_TYPE_VARIANT, "i", &variant);
                    dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT32, &iValue);
                    dbus_message_iter_close_container(&reply, &variant);
                } else if (pszName != nullptr && std::strcmp(pszName, "RTTimeUSecMax") == 0) {
                    const dbus_int64_t iValue = m_iMaxRealTimeUs;
                    dbus_message_iter_open_container(&reply, DBUS_TYPE_VARIANT, "x", &variant);
                    dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT64, &iValue);
                    dbus_message_iter_close_container(&reply, &variant);
                } else {
                    dbus_message_unref(pReply);
                    pReply
                        = dbus_message_new_error(pMessage, DBUS_ERROR_UNKNOWN_PROPERTY, "no such property");
                }
                Reply(pConnection, pReply);
            } else if (dbus_message_is_method_call(pMessage, kService, "MakeThreadRealtime")) {
                TRequest request;
                dbus_message_get_args(pMessage, nullptr, DBUS_TYPE_UINT64, &request.uiThread,
                    DBUS_TYPE_UINT32, &request.uiPriority, DBUS_TYPE_INVALID);
                // Read before the scheduling class changes, so the record shows the limit the
                // caller had set when it asked.
                request.iRealTimeLimit = RealTimeLimitOf(request.uiThread);
                sched_param param {};
                param.sched_priority = static_cast<int>(request.uiPriority);
                // Linux takes a thread id here and changes that thread alone. With the reset flag,
                // its children start in the normal class.
                const bool bSet = sched_setscheduler(static_cast<pid_t>(request.uiThread),
                                      SCHED_FIFO | SCHED_RESET_ON_FORK, &param)
                    == 0;
                Reply(pConnection,
                    bSet ? dbus_message_new_method_return(pMessage)
                         : dbus_message_new_error(pMessage, DBUS_ERROR_ACCESS_DENIED, "refused"));
                {
                    const std::lock_guard lock(m_mutex);
                    // Refused requests are recorded as well.
                    m_requests.push_back(request);
                }
                m_changed.notify_all();
            } else if (dbus_message_get_type(pMessage) == DBUS_MESSAGE_TYPE_METHOD_CALL) {
                // An error spares the caller its reply time-out. Signals and replies fall through
                // unanswered.
                Reply(pConnection,
                    dbus_message_new_error(pMessage, DBUS_ERROR_UNKNOWN_METHOD, "no such method"));
            }
            dbus_message_unref(pMessage);
        }
    }
    if (pConnection != nullptr) {
        dbus_connection_close(pConnection);
        dbus_connection_unref(pConnection);
    }
}

} // namespace Zeq::Testing
