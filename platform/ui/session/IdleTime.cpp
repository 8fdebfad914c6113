/*
 * Tells how long the user has been idle, from one of two sources. The X screen saver extension is
 * asked first, if the constructor found it; when it is absent or its query fails, logind's idle
 * hint is read over D-Bus and set against the monotonic clock. GetIdleTime serves this pair unless
 * SetIdleTime has installed a substitute.
 */
#include "platform/ui/session/IdleTime.h"

#include <ctime>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include "platform/ui/session/DesktopBus.h"
#include "platform/ui/session/XConnection.h"

namespace Zeq::Platform {

namespace {

// In microseconds, the unit of logind's timestamp, so that the two can be subtracted directly.
uint64_t MonotonicMicroseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

// Blocks until the reply or the timeout. An error, a timeout or an empty reply gives an invalid
// QVariant, which callers must test for; the value itself comes wrapped in a D-Bus variant and is
// unwrapped here.
QVariant GetManagerProperty(const QDBusConnection& bus, const char* pszName)
{
    QDBusMessage get = QDBusMessage::createMethodCall(kLogindService, kLogindPath,
                                                      "org.freedesktop.DBus.Properties", "Get");
    get << QString(kLogindManager) << QString(pszName);
    const QDBusMessage reply = bus.call(get, QDBus::Block, kLogindTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

class CDesktopIdleTime : public IIdleTime
{
public:
    CDesktopIdleTime(const std::string& sDisplay, const std::string& sLogindBus)
        : m_x(sDisplay), m_sLogindBus(sLogindBus)
    {
        int iEvent = 0;
        int iError = 0;
        m_bScreenSaver = m_x.IsOpen() && XScreenSaverQueryExtension(m_x.Get(), &iEvent, &iError) != 0;
    }

    bool GetIdleMilliseconds(uint64_t* pMs) override
    {
        if (m_bScreenSaver) {
            // The extension reports idle time in milliseconds already, so it is passed on
            // unconverted.
            XScreenSaverInfo info{};
            if (XScreenSaverQueryInfo(m_x.Get(), DefaultRootWindow(m_x.Get()), &info) != 0) {
                *pMs = info.idle;
                return true;
            }
        }
        return GetLogindIdle(pMs);
    }

private:
    // logind tells since when the session has been idle, on the monotonic
    // clock; a session that is not idle has been idle for 0 ms.
    bool GetLogindIdle(uint64_t* pMs) const
    {
        const QDBusConnection bus = ConnectBus(m_sLogindBus, QDBusConnection::SystemBus);
        const QVariant idle = GetManagerProperty(bus, "IdleHint");
        const QVariant since = GetManagerProperty(bus, "IdleSinceHintMonotonic");
        if (!idle.isValid() || !since.isValid())
            return false;
        // Read after both replies, so that a start logind has already reported normally lies in
        // the past.
        const uint64_t now = MonotonicMicroseconds();
        // With a start of 5000000 and now at 7500000 the result is 2500 ms. A start later than now
        // gives 0, as the unsigned difference would wrap to a huge time.
        const uint64_t start = since.toULongLong();
        *pMs = idle.toBool() && start <= now ? (now - start) / 1000u : 0;
        return true;
    }

    CXConnection m_x;
    std::string m_sLogindBus;
    bool m_bScreenSaver = false;
};

IIdleTime* g_pIdleTime = nullptr;

} // namespace

std::unique_ptr<IIdleTime> CreateDesktopIdleTime(const std::string& sDisplay, const std::string& sLogindBus)
{
    return std::make_unique<CDesktopIdleTime>(sDisplay, sLogindBus);
}

IIdleTime& GetIdleTime()
{
    static const std::unique_ptr<IIdleTime> pDesktop = CreateDesktopIdleTime({}, {});
    return g_pIdleTime != nullptr ? *g_pIdleTime : *pDesktop;
}

void SetIdleTime(IIdleTime* pIdleTime)
{
    g_pIdleTime = pIdleTime;
}

} // namespace Zeq::Platform
