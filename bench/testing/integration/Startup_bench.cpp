// The client's start as scripts/run.sh starts it (the loopback service, a
// profile of its own with the password remembered, the splash) beside a
// minimal Qt widget program (a main window with a menu, a list and a status
// bar), in turns, on one Xvfb display of their own: the time from the start
// to the main window mapped, the client's to its log-on, the shared objects
// each links (the loader's closure, as ldd lists it) and has mapped, its
// threads, resident set and CPU time once idle. The goals: the client's
// main window within 3x the minimal program's time, at most 80 shared
// objects linked and 12 threads idle after the log-on. The splash's pause
// (800 ms before the main window is made) is part of the client's time; the
// time without it is printed beside. Both programs find a session bus, as on
// a desktop: without one, each would start its own (dbus-launch) before its
// first window shows.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/testing/integration/ProcessFigures.h"
#include "platform/TestFolder.h"
#include "testing/integration/ChildProcess.h"
#include "testing/integration/LoopbackRoles.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using namespace Zeq::Testing;
using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

constexpr int kRuns = 5;
// The splash's pause before the main window is made.
constexpr double kSplashPauseSeconds = 0.8;
// After the window (the minimal program) or the log-on (the client), the
// time the program is left alone before its idle figures are read: longer
// than a worker that ends idle stays after its last work. That is 5 s for
// most (resolvers, timer services, file writers), and 5 s more for a timer
// loop's pool worker, which becomes idle only when the loop ends.
constexpr auto kSettle = 12s;
constexpr auto kWindowLimit = 60s;

double SecondsSince(TClock::time_point start)
{
    return std::chrono::duration<double>(TClock::now() - start).count();
}

// The shared objects the loader maps for the program before its main.
int LinkedSharedObjects(const std::string& sProgram)
{
    std::unique_ptr<FILE, int (*)(FILE*)> pLdd(::popen(("ldd '" + sProgram + "'").c_str(), "r"), ::pclose);
    if (pLdd == nullptr)
        return -1;
    int iCount = 0;
    char szLine[1024];
    while (std::fgets(szLine, sizeof(szLine), pLdd.get()) != nullptr) {
        const std::string sLine = szLine;
        if (sLine.find("linux-vdso") == std::string::npos && sLine.find('/') != std::string::npos)
            ++iCount;
    }
    return iCount;
}

// A top-level window that was mapped, and its titles over time.
struct TWindow
{
    Window window = 0;
    pid_t pid = -1;
    double dMapped = 0;
    std::vector<std::pair<double, std::string>> titles;
};

// The display's top-level windows as they are mapped and titled; times are
// seconds since Watch.
class CWindowWatch
{
public:
    ~CWindowWatch() { Close(); }
    void Close()
    {
        if (m_pDisplay != nullptr)
            XCloseDisplay(m_pDisplay);
        m_pDisplay = nullptr;
    }
    bool Open(const std::string& sDisplay)
    {
        m_pDisplay = XOpenDisplay(sDisplay.c_str());
        if (m_pDisplay == nullptr)
            return false;
        // A window can go before its properties are read (a pop-up); Xlib's
        // own handler would end the benchmark.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        m_pid = XInternAtom(m_pDisplay, "_NET_WM_PID", False);
        m_name = XInternAtom(m_pDisplay, "_NET_WM_NAME", False);
        m_utf8 = XInternAtom(m_pDisplay, "UTF8_STRING", False);
        XSelectInput(m_pDisplay, DefaultRootWindow(m_pDisplay), SubstructureNotifyMask);
        XSync(m_pDisplay, False);
        return true;
    }
    void Watch()
    {
        Drain(0ms);
        m_windows.clear();
        m_start = TClock::now();
    }
    // Reads events until the condition holds over the windows so far, or the limit.
    bool WaitUntil(const std::function<bool(const std::vector<TWindow>&)>& holds, std::chrono::milliseconds limit)
    {
        const auto end = TClock::now() + limit;
        while (!holds(m_windows)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - TClock::now());
            if (left <= 0ms)
                return false;
            Drain(left);
        }
        return true;
    }
    const std::vector<TWindow>& Windows() const { return m_windows; }

private:
    // Handles the events waiting, after waiting up to the limit for one.
    void Drain(std::chrono::milliseconds limit)
    {
        if (XPending(m_pDisplay) == 0) {
            pollfd wait {ConnectionNumber(m_pDisplay), POLLIN, 0};
            ::poll(&wait, 1, static_cast<int>(limit.count()));
        }
        while (XPending(m_pDisplay) > 0) {
            XEvent event;
            XNextEvent(m_pDisplay, &event);
            const double dAt = SecondsSince(m_start);
            if (event.type == MapNotify && event.xmap.event == DefaultRootWindow(m_pDisplay)) {
                TWindow window;
                window.window = event.xmap.window;
                window.dMapped = dAt;
                window.pid = Pid(window.window);
                XSelectInput(m_pDisplay, window.window, PropertyChangeMask);
                window.titles.emplace_back(dAt, Title(window.window));
                m_windows.push_back(window);
            } else if (event.type == PropertyNotify
                && (event.xproperty.atom == m_name || event.xproperty.atom == XA_WM_NAME)) {
                for (TWindow& window : m_windows) {
                    if (window.window == event.xproperty.window)
                        window.titles.emplace_back(dAt, Title(window.window));
                }
            }
        }
    }
    pid_t Pid(Window window)
    {
        Atom type = 0;
        int iFormat = 0;
        unsigned long ulItems = 0;
        unsigned long ulAfter = 0;
        unsigned char* pData = nullptr;
        pid_t pid = -1;
        if (XGetWindowProperty(m_pDisplay, window, m_pid, 0, 1, False, XA_CARDINAL, &type, &iFormat, &ulItems,
                &ulAfter, &pData)
                == Success
            && pData != nullptr && ulItems == 1 && iFormat == 32)
            pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(pData));
        if (pData != nullptr)
            XFree(pData);
        return pid;
    }
    std::string Title(Window window)
    {
        Atom type = 0;
        int iFormat = 0;
        unsigned long ulItems = 0;
        unsigned long ulAfter = 0;
        unsigned char* pData = nullptr;
        std::string sTitle;
        if (XGetWindowProperty(m_pDisplay, window, m_name, 0, 256, False, m_utf8, &type, &iFormat, &ulItems,
                &ulAfter, &pData)
                == Success
            && pData != nullptr && iFormat == 8)
            sTitle.assign(reinterpret_cast<const char*>(pData), ulItems);
        if (pData != nullptr)
            XFree(pData);
        return sTitle;
    }

    Display* m_pDisplay = nullptr;
    Atom m_pid = 0;
    Atom m_name = 0;
    Atom m_utf8 = 0;
    TClock::time_point m_start;
    std::vector<TWindow> m_windows;
};

// The first window of the process whose title passes, or null.
const TWindow* FindWindow(const std::vector<TWindow>& windows, pid_t pid,
    const std::function<bool(const std::string&)>& titled)
{
    for (const TWindow& window : windows) {
        if (window.pid == pid
            && std::any_of(window.titles.begin(), window.titles.end(), [&](const auto& t) { return titled(t.second); }))
            return &window;
    }
    return nullptr;
}

// When the process's windows first had a title that passes; -1 if never.
double TitledAt(const std::vector<TWindow>& windows, pid_t pid, const std::function<bool(const std::string&)>& titled)
{
    double dFirst = -1;
    for (const TWindow& window : windows) {
        for (const auto& [dAt, sTitle] : window.titles) {
            if (window.pid == pid && titled(sTitle) && (dFirst < 0 || dAt < dFirst))
                dFirst = dAt;
        }
    }
    return dFirst;
}

bool IsMainWindowTitle(const std::string& sTitle)
{
    return sTitle.rfind("ZeriDarevo", 0) == 0;
}

bool IsLoggedOnTitle(const std::string& sTitle)
{
    return sTitle.rfind("ZeriDarevo - alice", 0) == 0;
}

struct TRun
{
    double dFirstWindow = -1; // the splash, for the client
    double dMainWindow = -1;
    double dLoggedOn = -1;
    int iThreads = 0;
    std::string sThreads;
    double dResidentMiB = 0;
    int iMapped = 0;
    double dCpuSeconds = 0;
};

// Ends the program as the desktop's log-out would.
void End(CChildProcess& program)
{
    if (program.Pid() > 0)
        ::kill(program.Pid(), SIGTERM);
    program.Stop(20s);
}

void ReadIdleFigures(pid_t pid, TRun& run)
{
    std::this_thread::sleep_for(kSettle);
    run.sThreads = ThreadNames(pid, run.iThreads);
    run.dResidentMiB = ResidentMiB(pid);
    run.iMapped = MappedSharedObjects(pid);
    run.dCpuSeconds = CpuSeconds(pid);
}

class CStartupRun
{
public:
    bool Start(std::string& sError)
    {
        if (!m_display.Start("/bin/sh", {"-c", "exec Xvfb -displayfd 1 -nolisten tcp -screen 0 1280x1024x24 2>/dev/null"})) {
            sError = "Xvfb did not start";
            return false;
        }
        const int iLine = m_display.WaitFor([](const std::string& s) { return !s.empty(); }, 0, 20s);
        if (iLine < 0) {
            sError = "Xvfb named no display";
            return false;
        }
        m_sDisplay = ":" + m_display.Lines()[static_cast<size_t>(iLine)];
        if (!m_watch.Open(m_sDisplay)) {
            sError = "no connection to Xvfb's display " + m_sDisplay;
            return false;
        }
        if (!m_bus.Start("/bin/sh", {"-c", "exec dbus-daemon --session --nofork --print-address 2>/dev/null"})) {
            sError = "dbus-daemon did not start";
            return false;
        }
        const int iBus = m_bus.WaitFor([](const std::string& s) { return !s.empty(); }, 0, 20s);
        if (iBus < 0) {
            sError = "dbus-daemon named no address";
            return false;
        }
        m_sBus = "DBUS_SESSION_BUS_ADDRESS=" + m_bus.Lines()[static_cast<size_t>(iBus)];
        std::vector<std::string> options = ServiceArguments(m_folder / "service");
        for (const char* psz : {"--account", "alice:demo-alice:Alice:bob,carol:4=Friends", "--account",
                 "bob:demo-bob:Bob:alice", "--account", "carol:demo-carol:Carol:alice", "--number",
                 "3120000001=alice", "--number", "3120000002=bob", "--verified-number", "alice"})
            options.push_back(psz);
        if (!m_service.Start(ZD_FAKE_SERVICE, options) || m_service.WaitFor("ready") < 0) {
            sError = "the loopback service did not start";
            return false;
        }
        const int iCa = m_service.WaitFor("ca ", 0, 5s);
        if (iCa < 0) {
            sError = "the loopback service named no CA file";
            return false;
        }
        m_sCa = m_service.Lines()[static_cast<size_t>(iCa)].substr(3);
        return true;
    }
    ~CStartupRun()
    {
        m_service.Stop();
        m_watch.Close();
        End(m_bus);
        End(m_display);
    }

    bool Minimal(TRun& run)
    {
        CChildProcess program;
        m_watch.Watch();
        if (!program.Start("/bin/sh", {"-c", "exec \"$@\" 2>/dev/null", "sh", "/usr/bin/env", "DISPLAY=" + m_sDisplay,
                m_sBus, ZD_MINIMAL_WINDOW}))
            return false;
        const pid_t pid = program.Pid();
        const bool bMapped = m_watch.WaitUntil(
            [&](const auto& windows) { return FindWindow(windows, pid, [](const auto&) { return true; }); },
            kWindowLimit);
        if (bMapped) {
            run.dMainWindow = FindWindow(m_watch.Windows(), pid, [](const auto&) { return true; })->dMapped;
            run.dFirstWindow = run.dMainWindow;
            ReadIdleFigures(pid, run);
        }
        End(program);
        return bMapped;
    }

    bool Client(int iRun, TRun& run, std::string& sError)
    {
        // A profile of its own each time, alice's password remembered, as
        // run.sh makes it.
        const std::string sProfile = m_folder / ("alice" + std::to_string(iRun));
        std::vector<std::string> environment = {"DISPLAY=" + m_sDisplay, m_sBus, "HOME=" + sProfile};
        for (const auto& [pszVariable, pszFolder] : {std::pair {"XDG_CONFIG_HOME", "config"},
                 {"XDG_DATA_HOME", "data"}, {"XDG_STATE_HOME", "state"}, {"XDG_CACHE_HOME", "cache"},
                 {"XDG_RUNTIME_DIR", "runtime"}}) {
            const std::string sFolder = sProfile + "/" + pszFolder;
            std::filesystem::create_directories(sFolder);
            ::chmod(sFolder.c_str(), 0700);
            environment.push_back(std::string(pszVariable) + "=" + sFolder);
        }
        {
            CChildProcess store;
            std::vector<std::string> command = environment;
            command.insert(command.end(), {ZD_STORE_ACCOUNT, "-user:alice"});
            if (!store.Start("/usr/bin/env", command) || !store.Send("demo-alice") || store.Stop(20s) != 0) {
                sError = "zd_store_account did not store alice's password";
                return false;
            }
        }
        std::vector<std::string> command = {"-c", "exec \"$@\" 2>/dev/null", "sh", "/usr/bin/env"};
        command.insert(command.end(), environment.begin(), environment.end());
        command.insert(command.end(), {ZD_CLIENT, "-bind:" + LoopbackAddress(20), "-server:" + LoopbackConnection(),
                                          "-port:11113", "-web:" + LoopbackWeb(), "-dns:" + LoopbackAddress(14) + ":53",
                                          "-proxy:" + LoopbackAddress(2) + ":443", "-ca:" + m_sCa,
                                          "-bandwidth:" + LoopbackAddress(15) + ":443", "-qualityport:80"});
        CChildProcess client;
        m_watch.Watch();
        if (!client.Start("/bin/sh", command)) {
            sError = "the client did not start";
            return false;
        }
        const pid_t pid = client.Pid();
        if (!m_watch.WaitUntil([&](const auto& windows) { return TitledAt(windows, pid, IsLoggedOnTitle) >= 0; },
                kWindowLimit)) {
            sError = "the client did not log on within a minute";
            End(client);
            return false;
        }
        const std::vector<TWindow>& windows = m_watch.Windows();
        run.dFirstWindow = FindWindow(windows, pid, [](const auto&) { return true; })->dMapped;
        run.dMainWindow = FindWindow(windows, pid, IsMainWindowTitle)->dMapped;
        run.dLoggedOn = TitledAt(windows, pid, IsLoggedOnTitle);
        ReadIdleFigures(pid, run);
        End(client);
        return true;
    }

private:
    Zeq::Platform::CTestFolder m_folder;
    CChildProcess m_display;
    CChildProcess m_bus;
    CChildProcess m_service;
    CWindowWatch m_watch;
    std::string m_sDisplay;
    std::string m_sBus;
    std::string m_sCa;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

template<typename T> double MedianOf(const std::vector<TRun>& runs, T TRun::*pField)
{
    std::vector<double> values;
    for (const TRun& run : runs)
        values.push_back(static_cast<double>(run.*pField));
    return Median(values);
}

void Startup(benchmark::State& state)
{
    for (auto _ : state) {
        CStartupRun startup;
        std::string sError;
        if (!startup.Start(sError)) {
            state.SkipWithError(sError.c_str());
            return;
        }
        std::vector<TRun> minimal;
        std::vector<TRun> client;
        for (int i = 0; i < kRuns; ++i) {
            TRun run;
            if (!startup.Minimal(run)) {
                state.SkipWithError("the minimal program's window was not mapped");
                return;
            }
            minimal.push_back(run);
            std::printf("minimal %d: window %.3f s, %d threads (%s), %.1f MiB, %d shared objects mapped\n", i + 1,
                run.dMainWindow, run.iThreads, run.sThreads.c_str(), run.dResidentMiB, run.iMapped);
            run = {};
            if (!startup.Client(i, run, sError)) {
                state.SkipWithError(sError.c_str());
                return;
            }
            client.push_back(run);
            std::printf("client %d: splash %.3f s, main window %.3f s, logged on %.3f s, %d threads idle (%s), "
                        "%.1f MiB, %d shared objects mapped, %.2f CPU seconds\n",
                i + 1, run.dFirstWindow, run.dMainWindow, run.dLoggedOn, run.iThreads, run.sThreads.c_str(),
                run.dResidentMiB, run.iMapped, run.dCpuSeconds);
        }
        const double dMinimal = MedianOf(minimal, &TRun::dMainWindow);
        const double dClient = MedianOf(client, &TRun::dMainWindow);
        const int iMinimalLinked = LinkedSharedObjects(ZD_MINIMAL_WINDOW);
        const int iClientLinked = LinkedSharedObjects(ZD_CLIENT);
        std::printf("median of %d: main window %.3f s beside the minimal program's %.3f s: %.1fx (goal 3x); "
                    "%.1fx without the splash's pause\n",
            kRuns, dClient, dMinimal, dClient / dMinimal, (dClient - kSplashPauseSeconds) / dMinimal);
        std::printf("client: logged on %.3f s, %d shared objects linked (goal 80), %.0f mapped, %.0f threads idle "
                    "(goal 12), %.1f MiB resident, %.2f CPU seconds to idle\n",
            MedianOf(client, &TRun::dLoggedOn), iClientLinked, MedianOf(client, &TRun::iMapped),
            MedianOf(client, &TRun::iThreads), MedianOf(client, &TRun::dResidentMiB),
            MedianOf(client, &TRun::dCpuSeconds));
        std::printf("minimal: %d shared objects linked, %.0f mapped, %.0f threads, %.1f MiB resident, %.2f CPU "
                    "seconds\n",
            iMinimalLinked, MedianOf(minimal, &TRun::iMapped), MedianOf(minimal, &TRun::iThreads),
            MedianOf(minimal, &TRun::dResidentMiB), MedianOf(minimal, &TRun::dCpuSeconds));
        state.SetIterationTime(dClient);
        state.counters["window_ratio"] = dClient / dMinimal;
        state.counters["linked"] = iClientLinked;
        state.counters["mapped"] = MedianOf(client, &TRun::iMapped);
        state.counters["idle_threads"] = MedianOf(client, &TRun::iThreads);
        state.counters["rss_mib"] = MedianOf(client, &TRun::dResidentMiB);
    }
}

BENCHMARK(Startup)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
