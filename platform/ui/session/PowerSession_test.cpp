// The logind adapters against dbusmock's logind on a private bus; skipped
// where dbus-daemon or python3-dbusmock is missing.
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

#include "platform/ui/session/IdleTime.h"
#include "platform/ui/session/PowerSession.h"
#include "platform/ui/session/testing/ServerProcess.h"
#include "platform/ui/testing/UiTest.h"

namespace Zeq::Platform {
namespace {

constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kMock = "org.freedesktop.DBus.Mock";

// The fixed connection name lets later calls share the connection already open.
QDBusConnection TestBus()
{
    return QDBusConnection::connectToBus(QString::fromStdString(TestBusAddress()), "test-bus");
}

// A dbusmock server with the name on the test bus, started once per program.
bool StartMock(const std::vector<std::string>& args, const char* pszName)
{
    if (TestBusAddress().empty() || FindProgram(kPython).empty())
        return false;
    // The mock's "--session" means the bus in DBUS_SESSION_BUS_ADDRESS, which is set to the test
    // bus below.
    std::vector<std::string> argv{kPython, "-m", "dbusmock", "--session"};
    argv.insert(argv.end(), args.begin(), args.end());
    // Static, so the servers outlive the test that started them and serve the later ones.
    static std::vector<std::unique_ptr<CServerProcess>> mocks;
    mocks.push_back(std::make_unique<CServerProcess>(
        argv, std::vector<std::pair<std::string, std::string>>{{"DBUS_SESSION_BUS_ADDRESS", TestBusAddress()}}));
    return mocks.back()->IsRunning() &&
           PumpUntil([&] { return TestBus().interface()->isServiceRegistered(pszName).value(); });
}

bool LogindMock()
{
    // The static keeps a failure too: after one failed start the remaining tests skip without
    // trying again.
    static const bool bRunning = StartMock({"--template", "logind"}, "org.freedesktop.login1");
    return bRunning;
}

QDBusMessage Call(const char* pszService, const char* pszPath, const char* pszInterface, const char* pszMethod,
                  const QVariantList& args)
{
    QDBusMessage call = QDBusMessage::createMethodCall(pszService, pszPath, pszInterface, pszMethod);
    call.setArguments(args);
    return TestBus().call(call);
}

bool ScreenSaverMock()
{
    static const bool bRunning = [] {
        constexpr const char* kName = "org.freedesktop.ScreenSaver";
        if (!StartMock({kName, "/org/freedesktop/ScreenSaver", kName}, kName))
            return false;
        // Interface, name, argument types, return types and the Python body. Inhibit takes two
        // strings and returns 42; it must not be 0, which the session reads as no cookie.
        Call(kName, "/org/freedesktop/ScreenSaver", kMock, "AddMethod", {kName, "Inhibit", "ss", "u", "ret = 42"});
        Call(kName, "/org/freedesktop/ScreenSaver", kMock, "AddMethod", {kName, "UnInhibit", "u", "", ""});
        return true;
    }();
    return bRunning;
}

void EmitLogind(const char* pszSignal, bool bValue)
{
    // EmitSignal wants the signal's arguments as a list of variants, hence the QDBusVariant around
    // the bool that "b" announces.
    Call("org.freedesktop.login1", "/org/freedesktop/login1", kMock, "EmitSignal",
         {"org.freedesktop.login1.Manager", pszSignal, "b", QVariantList{QVariant::fromValue(QDBusVariant(bValue))}});
}

// The modes of the inhibitors this program holds, "what/mode" each.
std::vector<std::string> OurInhibitors()
{
    const QDBusMessage reply =
        Call("org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "ListInhibitors", {});
    std::vector<std::string> inhibitors;
    if (reply.arguments().isEmpty())
        return inhibitors;
    // Qt leaves an array of structures undecoded in a QDBusArgument, so it is read by hand; the
    // fields must be taken in the order and types logind sends them.
    const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString sWhat, sWho, sWhy, sMode;
        uint uiUid = 0, uiPid = 0;
        list.beginStructure();
        list >> sWhat >> sWho >> sWhy >> sMode >> uiUid >> uiPid;
        list.endStructure();
        // Other programs' inhibitors are left out, for instance any the mock lists by itself.
        if (sWho == "ZeriDarevo")
            inhibitors.push_back((sWhat + "/" + sMode).toStdString());
    }
    list.endArray();
    return inhibitors;
}

// Polls, since the mock notices a closed descriptor only some time later. The order counts as
// well: a test names the delay before the block.
bool InhibitorsBecome(const std::vector<std::string>& expected)
{
    return PumpUntil([&] { return OurInhibitors() == expected; });
}

// How often the mock was called with this method since it started, or -1 when the reply carries
// nothing.
int ScreenSaverCalls(const char* pszMethod)
{
    const QDBusMessage reply =
        Call("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", kMock, "GetMethodCalls", {pszMethod});
    if (reply.arguments().isEmpty())
        return -1;
    const QDBusArgument calls = reply.arguments().first().value<QDBusArgument>();
    int iCount = 0;
    calls.beginArray();
    while (!calls.atEnd()) {
        calls.beginStructure();
        qulonglong time = 0;
        calls >> time;
        calls.beginArray();
        // The arguments do not matter, but each has to be read to get to the end of the inner
        // array and on to the next call.
        while (!calls.atEnd()) {
            QDBusVariant arg;
            calls >> arg;
        }
        calls.endArray();
        calls.endStructure();
        ++iCount;
    }
    calls.endArray();
    return iCount;
}

// Notes each event with the first inhibitor held at that moment, such as "sleep with
// sleep:shutdown/delay", so a test can tell whether the delay was dropped before or after the
// handler ran.
class CRecordingEvents : public IPowerEvents
{
public:
    void OnPrepareForSleep(bool bSleeping) override
    {
        // What the program sees of logind while it handles the event.
        m_events.push_back(std::string(bSleeping ? "sleep" : "wake") + " with " +
                           (OurInhibitors().empty() ? "none" : OurInhibitors().front()));
    }
    void OnPrepareForShutdown() override { m_events.push_back("shutdown"); }

    std::vector<std::string> m_events;
};

class PowerSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!LogindMock())
            GTEST_SKIP() << "dbus-daemon or python3-dbusmock is missing";
        // Inhibitors of sessions of earlier tests go once the mock sees
        // their descriptors closed.
        ASSERT_TRUE(InhibitorsBecome({}));
    }

    // Lives in the fixture and so outlives the session each test creates, as Start demands.
    CRecordingEvents m_events;
};

TEST_F(PowerSessionTest, SleepIsDelayedUntilTheProgramHandledItAndWakingTakesTheDelayAgain)
{
    const auto pSession = CreateLogindPowerSession(TestBusAddress(), TestBusAddress());
    ASSERT_TRUE(pSession->Start(m_events));
    EXPECT_EQ(OurInhibitors(), std::vector<std::string>{"sleep:shutdown/delay"});

    EmitLogind("PrepareForSleep", true);
    ASSERT_TRUE(PumpUntil([&] { return m_events.m_events.size() == 1; }));
    EXPECT_EQ(m_events.m_events[0], "sleep with sleep:shutdown/delay");
    // The event above still saw the delay; now that the handler has returned it must go without
    // any further call.
    EXPECT_TRUE(InhibitorsBecome({}));

    EmitLogind("PrepareForSleep", false);
    ASSERT_TRUE(PumpUntil([&] { return m_events.m_events.size() == 2; }));
    // Wake with the delay and not with none: it was taken again before the handler ran.
    EXPECT_EQ(m_events.m_events[1], "wake with sleep:shutdown/delay");
}

TEST_F(PowerSessionTest, CallsBlockSleepAndHoldOffTheScreenSaverWhileTheyExist)
{
    if (!ScreenSaverMock())
        GTEST_SKIP() << "no screen-saver mock";
    // The mock's call log spans the whole program, so the test compares with the counts from
    // before instead of with fixed numbers.
    const int iInhibits = ScreenSaverCalls("Inhibit");
    const int iUninhibits = ScreenSaverCalls("UnInhibit");
    const auto pSession = CreateLogindPowerSession(TestBusAddress(), TestBusAddress());
    ASSERT_TRUE(pSession->Start(m_events));

    pSession->SetCallsActive(true);
    // The repetition must add neither a second block inhibitor nor a second Inhibit call.
    pSession->SetCallsActive(true);
    EXPECT_TRUE(InhibitorsBecome({"sleep:shutdown/delay", "sleep/block"}));
    EXPECT_EQ(ScreenSaverCalls("Inhibit"), iInhibits + 1);

    pSession->SetCallsActive(false);
    EXPECT_TRUE(InhibitorsBecome({"sleep:shutdown/delay"}));
    EXPECT_EQ(ScreenSaverCalls("UnInhibit"), iUninhibits + 1);
}

TEST_F(PowerSessionTest, ShutdownIsReportedOnceAndGoesOnWhenReleased)
{
    const auto pSession = CreateLogindPowerSession(TestBusAddress(), TestBusAddress());
    ASSERT_TRUE(pSession->Start(m_events));
    // Sent first on purpose: signals of one sender arrive in order, so once "shutdown" is there
    // the false one has been handled and has left no entry.
    EmitLogind("PrepareForShutdown", false);
    EmitLogind("PrepareForShutdown", true);
    ASSERT_TRUE(PumpUntil([&] { return !m_events.m_events.empty(); }));
    EXPECT_EQ(m_events.m_events, std::vector<std::string>{"shutdown"});
    // Unlike with sleep, the returned handler does not end the delay; only the call below does.
    EXPECT_EQ(OurInhibitors(), std::vector<std::string>{"sleep:shutdown/delay"});
    pSession->ReleaseShutdownDelay();
    EXPECT_TRUE(InhibitorsBecome({}));
}

TEST_F(PowerSessionTest, WithoutLogindTheSessionDoesNotStart)
{
    // Nothing listens at that path, so the system bus is not connected and Start gives up before
    // it subscribes.
    EXPECT_FALSE(CreateLogindPowerSession("unix:path=/nonexistent", {})->Start(m_events));
}

TEST_F(PowerSessionTest, WithoutXIdleTimeComesFromLogindsIdleHint)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Microseconds, five seconds back: at 1000.7 s this gives 995000000. The dropped fraction only
    // makes the idle time longer, here 5.7 s, so the lower bound of 5000 ms holds.
    const qulonglong since = (static_cast<qulonglong>(now.tv_sec) - 5) * 1000000u;
    const auto setProperty = [](const char* pszName, const QVariant& value) {
        Call("org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.DBus.Properties", "Set",
             {"org.freedesktop.login1.Manager", pszName, QVariant::fromValue(QDBusVariant(value))});
    };
    setProperty("IdleSinceHintMonotonic", QVariant::fromValue(since));
    // No X server has display -1, which leaves logind to answer.
    const auto pIdle = CreateDesktopIdleTime(":-1", TestBusAddress());

    struct Case
    {
        bool bIdle;
        uint64_t minMs;
        uint64_t maxMs;
    };
    // The time of the hint stays the same in both cases; with IdleHint false it must not count,
    // and the result is exactly 0. The wide upper bound allows for a slow machine.
    const Case cases[] = {{true, 5000, 60000}, {false, 0, 0}};
    for (const Case& c : cases) {
        setProperty("IdleHint", c.bIdle);
        // Starts at 1, so the 0 of the second case must really have been written.
        uint64_t idleMs = 1;
        ASSERT_TRUE(pIdle->GetIdleMilliseconds(&idleMs));
        EXPECT_GE(idleMs, c.minMs);
        EXPECT_LE(idleMs, c.maxMs);
    }
}

} // namespace
} // namespace Zeq::Platform
