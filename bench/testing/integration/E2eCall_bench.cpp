// Full-duplex calls between headless peers and the service stand-in on
// this process's own loopback block: the CPU time (user and system, every
// thread) the peers spend per second of call, per codec, beside the same
// call on the peers' frame-counting engines, which carry frames as often
// but run no voice processing, in one run. Both peers speak the speech
// fixture and write what they heard. G.711 and iLBC calls go between two
// peers over the media relay; a G.729A call goes to the relay's echo (a
// client takes G.729A only from a gateway's answer), so one peer is both
// of its ends' engine work. The counter is one call end's share of one
// core in percent; the goals are at most 2 % for G.711 and 5 % for G.729A
// (the client offers no 16 kHz codec, so no call here runs at 16 kHz).
// Beside each, the threads of a peer in the call, by name.
// Beside them, what the capture thread's 5 ms poll costs on this machine
// with no work at all; a call end's other threads wake about as often
// again (the playout's timed waits, every packet received).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/testing/integration/ProcessFigures.h"
#include "platform/TestFolder.h"
#include "testing/integration/ChildProcess.h"
#include "testing/integration/LoopbackRoles.h"

namespace {

using namespace Zeq::Testing;
using namespace std::chrono_literals;

constexpr auto kCallLength = 10s;
constexpr const char* kEchoNumber = "3129999999";

// The service with one codec and the peers of one call, logged on.
class CCallRun
{
public:
    CCallRun(const std::string& sCodec, bool bEcho, bool bVoice)
    {
        std::vector<std::string> options = ServiceArguments(m_folder / "service");
        for (const char* psz : {"--account", "alice:secret:Alice", "--account", "bob:hunter2:Bob", "--number",
                 "3120000002=bob", "--codecs"})
            options.push_back(psz);
        options.push_back(sCodec);
        if (!m_service.Start(ZD_FAKE_SERVICE, options) || m_service.WaitFor("ready") < 0)
            return;
        const int iCa = m_service.WaitFor("ca ", 0, 1s);
        const std::string sCa = iCa >= 0 ? m_service.Lines()[static_cast<size_t>(iCa)].substr(3) : "";
        m_pAlice = StartPeer("alice", "secret", 21, sCa, bVoice);
        m_pBob = bEcho ? nullptr : StartPeer("bob", "hunter2", 22, sCa, bVoice);
    }
    ~CCallRun()
    {
        for (CChildProcess* pPeer : {m_pAlice.get(), m_pBob.get()}) {
            if (pPeer != nullptr)
                pPeer->Stop();
        }
        m_service.Stop();
    }

    // Connects the call; false when it did not connect in time.
    bool Connect()
    {
        if (!m_pAlice || m_pAlice->WaitFor("kernel 2 ") < 0 || (m_pBob && m_pBob->WaitFor("kernel 2 ") < 0))
            return false;
        m_pAlice->Send(std::string("call ") + (m_pBob ? "3120000002" : kEchoNumber));
        if (m_pBob) {
            if (m_pBob->WaitFor("WM_APP+6 10 ") < 0)
                return false;
            m_pBob->Send("answer");
            if (m_pBob->WaitFor("WM_APP+6 7 ") < 0)
                return false;
        }
        return m_pAlice->WaitFor("WM_APP+6 7 ") >= 0;
    }
    double PeersCpuSeconds() const
    {
        double d = CpuSeconds(m_pAlice->Pid());
        if (m_pBob)
            d += CpuSeconds(m_pBob->Pid());
        return d;
    }
    int Peers() const { return m_pBob ? 2 : 1; }
    // The most threads either peer has now, and their names.
    int PeerThreads(std::string& sNames) const
    {
        int iMost = 0;
        for (const CChildProcess* pPeer : {m_pAlice.get(), m_pBob.get()}) {
            int iCount = 0;
            const std::string sPeer = pPeer != nullptr ? ThreadNames(pPeer->Pid(), iCount) : "";
            if (iCount > iMost) {
                iMost = iCount;
                sNames = sPeer;
            }
        }
        return iMost;
    }
    void HangUp() { m_pAlice->Send("hangup"); }

private:
    std::unique_ptr<CChildProcess> StartPeer(
        const std::string& sUser, const std::string& sPassword, int iLast, const std::string& sCa, bool bVoice)
    {
        auto pPeer = std::make_unique<CChildProcess>();
        std::vector<std::string> arguments =
            PeerArguments(sUser, sPassword, LoopbackAddress(iLast), m_folder / sUser, sCa);
        arguments.push_back("-udp");
        if (bVoice) {
            arguments.push_back(std::string("-in:") + ZD_SPEECH_DIR + "/speech-8k.wav");
            arguments.push_back("-out:" + (m_folder / (sUser + "-heard.wav")));
        }
        if (!pPeer->Start(ZD_PEER, arguments) || pPeer->WaitFor("ready") < 0)
            return nullptr;
        pPeer->Send("logon");
        return pPeer;
    }

    Zeq::Platform::CTestFolder m_folder;
    CChildProcess m_service;
    std::unique_ptr<CChildProcess> m_pAlice;
    std::unique_ptr<CChildProcess> m_pBob;
};

// Arguments: the codec, and 1 for the voice engine or 0 for the
// frame-counting engines.
void Call(benchmark::State& state)
{
    const std::string sCodec = std::to_string(state.range(0));
    const bool bVoice = state.range(1) != 0;
    for (auto _ : state) {
        CCallRun run(sCodec, sCodec == "16", bVoice);
        if (!run.Connect()) {
            state.SkipWithError("the call did not connect");
            return;
        }
        const double dBefore = run.PeersCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(kCallLength);
        const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double dCpu = run.PeersCpuSeconds() - dBefore;
        std::string sThreads;
        const int iThreads = run.PeerThreads(sThreads);
        run.HangUp();
        state.counters["peer_threads"] = iThreads;
        state.SetIterationTime(dSeconds);
        state.counters["end_core_percent"] = 100.0 * dCpu / dSeconds / run.Peers();
        std::printf("codec %s, %s: %.2f %% of one core per call end; %d threads: %s\n", sCodec.c_str(),
            bVoice ? "voice engine" : "no voice processing", 100.0 * dCpu / dSeconds / run.Peers(), iThreads,
            sThreads.c_str());
    }
}

// A thread that only sleeps 5 ms at a time for a call's length.
void CapturePollAlone(benchmark::State& state)
{
    for (auto _ : state) {
        double dCpu = 0;
        const auto start = std::chrono::steady_clock::now();
        std::thread poll([&] {
            while (std::chrono::steady_clock::now() - start < kCallLength)
                std::this_thread::sleep_for(5ms);
            rusage usage {};
            ::getrusage(RUSAGE_THREAD, &usage);
            dCpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        });
        poll.join();
        const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(dSeconds);
        state.counters["core_percent"] = 100.0 * dCpu / dSeconds;
        std::printf("a 5 ms poll alone: %.2f %% of one core\n", 100.0 * dCpu / dSeconds);
    }
}

BENCHMARK(CapturePollAlone)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK(Call)
    ->ArgNames({"codec", "voice"})
    ->ArgsProduct({{1, 18, 16}, {1, 0}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
