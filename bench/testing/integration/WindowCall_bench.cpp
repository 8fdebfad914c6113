// The client's cost in a call beside the headless peer's, in one run: the
// client's main window with its real kernel, calls and voice engines over
// in-memory sound (zd_app_peer, offscreen, as the integration tests start
// it) calls the headless peer (zd_peer) through the service stand-in's
// media relay in G.711; both speak the speech fixture. Over the same
// seconds of call: each end's CPU time (user and system, every thread) as
// a share of one core, and the window's share over the peer's (the goal
// is at most 1.3). Beside them, each end's threads that ran, by name, so
// that a rise shows where it is.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/testing/integration/ProcessFigures.h"
#include "platform/TestFolder.h"
#include "testing/integration/ChildProcess.h"
#include "testing/integration/LoopbackRoles.h"
#include "voice/engine/base/WaveFile.h"

namespace {

using namespace Zeq::Testing;
using namespace std::chrono_literals;

constexpr auto kSettle = 3s;
constexpr auto kCallLength = 20s;
// Longer than the set-up, the settling and the call together.
constexpr size_t kSpeechSeconds = 90;

// The speech fixture repeated for kSpeechSeconds into sPath.
bool WriteLongSpeech(const std::string& sPath)
{
    VoiceEngine::TWaveFormat format;
    std::vector<uint8_t> once;
    if (!VoiceEngine::ReadWaveFile(std::string(ZD_SPEECH_DIR) + "/speech-8k.wav", format, once) || once.empty())
        return false;
    std::vector<uint8_t> speech;
    while (speech.size() < kSpeechSeconds * format.uiAvgBytesPerSec)
        speech.insert(speech.end(), once.begin(), once.end());
    return VoiceEngine::WriteWaveFile(sPath, format, speech.data(), speech.size());
}

// The service, the window as alice and the headless peer as bob, logged on.
class CWindowCallRun
{
public:
    CWindowCallRun()
    {
        std::vector<std::string> options = ServiceArguments(m_folder / "service");
        for (const char* psz : {"--account", "alice:secret:Alice", "--account", "bob:hunter2:Bob", "--number",
                 "3120000001=alice", "--number", "3120000002=bob", "--codecs", "1"})
            options.push_back(psz);
        if (!WriteLongSpeech(m_folder / "speech.wav") || !m_service.Start(ZD_FAKE_SERVICE, options)
            || m_service.WaitFor("ready") < 0)
            return;
        const int iCa = m_service.WaitFor("ca ", 0, 1s);
        const std::string sCa = iCa >= 0 ? m_service.Lines()[static_cast<size_t>(iCa)].substr(3) : "";
        // No display is needed, as in the integration tests.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        m_bStarted = Start(m_window, ZD_APP_PEER, "alice", "secret", 21, sCa)
            && Start(m_peer, ZD_PEER, "bob", "hunter2", 22, sCa);
        // The window logs on by itself with its stored account.
        if (m_bStarted)
            m_peer.Send("logon");
    }
    ~CWindowCallRun()
    {
        m_window.Stop();
        m_peer.Stop();
        m_service.Stop();
    }

    // The window dials the peer's number, the peer answers; false when the
    // call did not connect in time.
    bool Connect()
    {
        if (!m_bStarted || m_window.WaitFor("kernel 2 ", 0, 60s) < 0 || m_peer.WaitFor("kernel 2 ", 0, 60s) < 0)
            return false;
        m_peer.Send("answer auto");
        m_window.Send("call +3120000002");
        return m_peer.WaitFor("WM_APP+6 7 ") >= 0 && m_window.WaitFor("WM_APP+6 7 ") >= 0;
    }
    pid_t Window() const { return m_window.Pid(); }
    pid_t Peer() const { return m_peer.Pid(); }
    void HangUp() { m_window.Send("hangup"); }

private:
    bool Start(CChildProcess& process, const char* pszProgram, const std::string& sUser,
        const std::string& sPassword, int iLast, const std::string& sCa)
    {
        std::vector<std::string> arguments =
            PeerArguments(sUser, sPassword, LoopbackAddress(iLast), m_folder / sUser, sCa);
        arguments.push_back("-udp");
        arguments.push_back("-in:" + (m_folder / "speech.wav"));
        arguments.push_back("-out:" + (m_folder / (sUser + "-heard.wav")));
        return process.Start(pszProgram, arguments) && process.WaitFor("ready") >= 0;
    }

    Zeq::Platform::CTestFolder m_folder;
    CChildProcess m_service;
    CChildProcess m_window;
    CChildProcess m_peer;
    bool m_bStarted = false;
};

// The threads of a process that ran in the call, busiest first, as
// "name share%" (threads of one name summed).
std::string BusyThreads(const std::map<pid_t, TThreadCpu>& before, const std::map<pid_t, TThreadCpu>& after,
    double dSeconds)
{
    std::map<std::string, double> byName;
    for (const auto& [tid, thread] : after) {
        const auto it = before.find(tid);
        const double dSpent = thread.dSeconds - (it != before.end() ? it->second.dSeconds : 0);
        if (dSpent > 0)
            byName[thread.sName] += dSpent;
    }
    std::vector<std::pair<double, std::string>> busiest;
    for (const auto& [sName, dSpent] : byName)
        busiest.emplace_back(dSpent, sName);
    std::sort(busiest.rbegin(), busiest.rend());
    std::string sThreads;
    char szShare[32];
    for (const auto& [dSpent, sName] : busiest) {
        std::snprintf(szShare, sizeof szShare, " %.2f%%", 100.0 * dSpent / dSeconds);
        sThreads += (sThreads.empty() ? "" : ", ") + sName + szShare;
    }
    return sThreads;
}

void WindowBesidePeer(benchmark::State& state)
{
    for (auto _ : state) {
        CWindowCallRun run;
        if (!run.Connect()) {
            state.SkipWithError("the call did not connect");
            return;
        }
        std::this_thread::sleep_for(kSettle);
        const double dWindowBefore = CpuSeconds(run.Window());
        const double dPeerBefore = CpuSeconds(run.Peer());
        const auto windowThreadsBefore = ThreadCpuSeconds(run.Window());
        const auto peerThreadsBefore = ThreadCpuSeconds(run.Peer());
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(kCallLength);
        const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double dWindow = 100.0 * (CpuSeconds(run.Window()) - dWindowBefore) / dSeconds;
        const double dPeer = 100.0 * (CpuSeconds(run.Peer()) - dPeerBefore) / dSeconds;
        const std::string sWindowThreads = BusyThreads(windowThreadsBefore, ThreadCpuSeconds(run.Window()), dSeconds);
        const std::string sPeerThreads = BusyThreads(peerThreadsBefore, ThreadCpuSeconds(run.Peer()), dSeconds);
        run.HangUp();
        state.SetIterationTime(dSeconds);
        state.counters["window_core_percent"] = dWindow;
        state.counters["peer_core_percent"] = dPeer;
        state.counters["window_over_peer"] = dPeer > 0 ? dWindow / dPeer : 0;
        std::printf("G.711 relayed call, %.0f s: window %.2f %% of one core, headless peer %.2f %%: %.2f times\n"
                    "  the window's threads: %s\n  the peer's threads: %s\n",
            dSeconds, dWindow, dPeer, dPeer > 0 ? dWindow / dPeer : 0.0, sWindowThreads.c_str(), sPeerThreads.c_str());
    }
}

BENCHMARK(WindowBesidePeer)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
