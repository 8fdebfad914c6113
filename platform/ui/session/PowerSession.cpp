/*
 * Holds logind back from sleep and shutdown until the program has acted, and keeps machine and
 * screen awake during calls. Start subscribes to logind's two signals and takes the delay
 * inhibitor; from then on the slots pass the signals to IPowerEvents. Sleep gives the delay up by
 * itself once the handler returns, and waking takes it again, while shutdown keeps it until
 * ReleaseShutdownDelay. SetCallsActive works on a second inhibitor and the screen saver's cookie,
 * so the end of a call leaves the delay alone.
 */
#include "platform/ui/session/PowerSession.h"

#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

#include <unistd.h>

#include "platform/ui/session/DesktopBus.h"

namespace Zeq::Platform {

namespace {

constexpr const char* kWho = "ZeriDarevo";
constexpr const char* kScreenSaverService = "org.freedesktop.ScreenSaver";
constexpr const char* kScreenSaverPath = "/org/freedesktop/ScreenSaver";

// An inhibitor lasts as long as logind's descriptor stays open.
class CInhibitor
{
public:
    ~CInhibitor() { Release(); }

    // True at once when a descriptor is already held, whatever the arguments, so repeated calls
    // leave one inhibitor. After a failure m_fd is still -1 and the next call asks again.
    bool Take(const QDBusConnection& bus, const char* pszWhat, const char* pszWhy, const char* pszMode)
    {
        if (m_fd >= 0)
            return true;
        QDBusMessage inhibit = QDBusMessage::createMethodCall(kLogindService, kLogindPath, kLogindManager, "Inhibit");
        inhibit << QString(pszWhat) << QString(kWho) << QString(pszWhy) << QString(pszMode);
        const QDBusMessage reply = bus.call(inhibit, QDBus::Block, kLogindTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return false;
        const auto fd = reply.arguments().first().value<QDBusUnixFileDescriptor>();
        // The QDBusUnixFileDescriptor closes its own descriptor when it goes, which would end the
        // inhibitor on return; the duplicate keeps it alive.
        m_fd = fd.isValid() ? dup(fd.fileDescriptor()) : -1;
        return m_fd >= 0;
    }

    void Release()
    {
        if (m_fd >= 0)
            close(m_fd);
        // Back to -1, so a second Release closes nothing and Take can ask anew.
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

class CLogindPowerSession : public QObject, public IPowerSession
{
    Q_OBJECT

public:
    CLogindPowerSession(const std::string& sSystemBus, const std::string& sSessionBus)
        : m_system(ConnectBus(sSystemBus, QDBusConnection::SystemBus)),
          m_session(ConnectBus(sSessionBus, QDBusConnection::SessionBus))
    {
    }

    bool Start(IPowerEvents& events) override
    {
        if (!m_system.isConnected())
            return false;
        // Set before the connects, so the slots have a receiver from the first signal on.
        m_pEvents = &events;
        const bool bSleep = m_system.connect(kLogindService, kLogindPath, kLogindManager, "PrepareForSleep", this,
                                             SLOT(PrepareForSleep(bool)));
        const bool bShutdown = m_system.connect(kLogindService, kLogindPath, kLogindManager, "PrepareForShutdown",
                                                this, SLOT(PrepareForShutdown(bool)));
        return bSleep && bShutdown && m_delay.Take(m_system, "sleep:shutdown", "Logs off first", "delay");
    }

    void SetCallsActive(bool bActive) override
    {
        // Both branches can be repeated: the descriptor and the cookie tell whether there is
        // anything to do.
        if (bActive) {
            m_block.Take(m_system, "sleep", "A call is in progress", "block");
            InhibitScreenSaver();
        } else {
            m_block.Release();
            UninhibitScreenSaver();
        }
    }

    void ReleaseShutdownDelay() override { m_delay.Release(); }

private slots:
    void PrepareForSleep(bool bSleeping)
    {
        // Taken before the event goes out, so the program already has the delay for the next sleep
        // when it handles the waking.
        if (!bSleeping)
            m_delay.Take(m_system, "sleep:shutdown", "Logs off first", "delay");
        if (m_pEvents != nullptr)
            m_pEvents->OnPrepareForSleep(bSleeping);
        // Only after the handler has returned; closing the descriptor earlier would let the system
        // sleep in the middle of the logging off.
        if (bSleeping)
            m_delay.Release();
    }

    void PrepareForShutdown(bool bShuttingDown)
    {
        // The delay stays held here, as the program may need longer than this call. A signal with
        // false is dropped.
        if (bShuttingDown && m_pEvents != nullptr)
            m_pEvents->OnPrepareForShutdown();
    }

private:
    void InhibitScreenSaver()
    {
        if (m_uiScreenSaverCookie != 0 || !m_session.isConnected())
            return;
        QDBusMessage inhibit =
            QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kScreenSaverService, "Inhibit");
        inhibit << QString(kWho) << QString("A call is in progress");
        const QDBusMessage reply = m_session.call(inhibit, QDBus::Block, kLogindTimeoutMs);
        // An error or an empty reply leaves the cookie at 0, so the next SetCallsActive(true)
        // tries again.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            m_uiScreenSaverCookie = reply.arguments().first().toUInt();
    }

    void UninhibitScreenSaver()
    {
        if (m_uiScreenSaverCookie == 0)
            return;
        QDBusMessage uninhibit =
            QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kScreenSaverService, "UnInhibit");
        uninhibit << m_uiScreenSaverCookie;
        m_session.call(uninhibit, QDBus::Block, kLogindTimeoutMs);
        m_uiScreenSaverCookie = 0;
    }

    QDBusConnection m_system;
    QDBusConnection m_session;
    IPowerEvents* m_pEvents = nullptr;
    CInhibitor m_delay;
    CInhibitor m_block;
    // Names our inhibit to the screen saver; 0 means none is held.
    uint m_uiScreenSaverCookie = 0;
};

} // namespace

std::unique_ptr<IPowerSession> CreateLogindPowerSession(const std::string& sSystemBus, const std::string& sSessionBus)
{
    return std::make_unique<CLogindPowerSession>(sSystemBus, sSessionBus);
}

} // namespace Zeq::Platform

#include "PowerSession.moc"
