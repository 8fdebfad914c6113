// Calls with real audio between two headless peers: each peer's voice
// engine runs on in-memory devices whose microphone speaks the speech
// fixture; after the call each peer writes what its speaker played, which
// must carry the other peer's speech. The service puts the codec of each
// case in place of the caller's offer. The peers print the shared steady
// clock's time of their streams' starts, so the lag of the best match is
// the mouth-to-ear delay. Every wait is bounded.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <regex>
#include <thread>
#include <tuple>
#include <utility>

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Thread.h"
#include "testing/integration/LoopbackService.h"
#include "voice/engine/VoiceCallTesting.h"
#include "voice/engine/base/SpeechFixtureTesting.h"
#include "voice/engine/base/WaveFile.h"

namespace Zeq::Testing {
namespace {

constexpr int kRate = 8000;
// A number of nobody: the relay's echo answers it.
constexpr const char* kEchoNumber = "3129999999";
// Longer than any delay the jitter buffer may build under the sanitizers.
constexpr int kMaxDelayMs = 600;
// G.711 calls match at 0.93 to 0.96; under the sanitizers on a loaded
// machine the jitter buffer stretches and squeezes more (0.89 at 234 ms).
constexpr double kG711MinCorrelation = 0.85;

std::vector<float> LoadAsFloat(const std::string& sPath)
{
    const std::vector<int16_t> samples = VoiceEngine::LoadSpeechFixture(sPath, 1);
    std::vector<float> out(samples.size());
    std::transform(samples.begin(), samples.end(), out.begin(), [](int16_t s) { return s / 32768.0f; });
    return out;
}

// The microseconds of each "audio <kind> <us>" line, in order.
std::vector<int64_t> AudioTimes(CChildProcess& peer, const std::string& sKind)
{
    std::vector<int64_t> times;
    const std::string sPrefix = "audio " + sKind + " ";
    for (const std::string& sLine : peer.Lines()) {
        if (sLine.rfind(sPrefix, 0) == 0)
            times.push_back(std::strtoll(sLine.c_str() + sPrefix.size(), nullptr, 10));
    }
    return times;
}

struct TCodecCase
{
    const char* pszName;
    // "call <number>", "p2pcall <user>" or a call to the echo.
    const char* pszCommand;
    const char* pszCodec;
    // Parametric codecs keep the spectrum, not the waveform: on this
    // fixture the codec alone reaches 0.85 (iLBC) and 0.81 to 0.86 (G.729A,
    // our decoder and libavcodec's alike).
    double dMinCorrelation;
};

// The machine's own stalls while a call runs: on each core the test may use,
// a thread in the sound threads' class and priority (where it may be had)
// that wakes every 5 ms and notes how late it woke. A late wake-up there is
// the machine's (the kernel, a host that stopped the core), not the
// client's, whose sound threads run in that same class.
class CMachineStallWatch
{
public:
    static constexpr auto kStall = std::chrono::milliseconds(50);
    // What a stall may still touch after its end: a sender frozen with its
    // machine sends nothing for that long, and no buffer of a call's size
    // bridges it.
    static constexpr int64_t kAroundAStallMs = 1000;
    CMachineStallWatch()
    {
        cpu_set_t cpus;
        CPU_ZERO(&cpus);
        if (sched_getaffinity(0, sizeof cpus, &cpus) != 0)
            return;
        for (int iCpu = 0; iCpu < CPU_SETSIZE; ++iCpu) {
            if (CPU_ISSET(iCpu, &cpus))
                m_threads.emplace_back([this, iCpu] { Watch(iCpu); });
        }
    }
    ~CMachineStallWatch()
    {
        m_bStop = true;
        for (std::thread& thread : m_threads)
            thread.join();
    }
    CMachineStallWatch(const CMachineStallWatch&) = delete;
    CMachineStallWatch& operator=(const CMachineStallWatch&) = delete;
    // Each stall so far: when the watch should have woken and when it did,
    // in milliseconds of the steady clock.
    std::vector<std::pair<int64_t, int64_t>> Stalls() const
    {
        const std::lock_guard lock(m_lock);
        return m_stalls;
    }
    std::string Figures() const
    {
        return "machine stalls " + std::to_string(m_iStalls.load()) + " (longest "
            + std::to_string(m_iLongestMs.load()) + " ms" + (m_bRealTime ? "" : ", watched at normal priority")
            + ")";
    }

private:
    void Watch(int iCpu)
    {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(iCpu, &one);
        pthread_setaffinity_np(pthread_self(), sizeof one, &one);
        sched_param param {};
        param.sched_priority = Platform::kAudioThreadPriority;
        if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) != 0)
            m_bRealTime = false;
        auto next = std::chrono::steady_clock::now();
        while (!m_bStop) {
            next += std::chrono::milliseconds(5);
            std::this_thread::sleep_until(next);
            const auto now = std::chrono::steady_clock::now();
            if (now - next >= kStall) {
                const int iMs = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now - next).count());
                ++m_iStalls;
                {
                    const std::lock_guard lock(m_lock);
                    m_stalls.emplace_back(SteadyMs(next), SteadyMs(now));
                }
                for (int iLongest = m_iLongestMs; iMs > iLongest && !m_iLongestMs.compare_exchange_weak(iLongest, iMs);) {
                }
                next = now;
            }
        }
    }
    static int64_t SteadyMs(std::chrono::steady_clock::time_point at)
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
    }
    mutable std::mutex m_lock;
    std::vector<std::pair<int64_t, int64_t>> m_stalls;
    std::vector<std::thread> m_threads;
    std::atomic<bool> m_bStop {false};
    std::atomic<bool> m_bRealTime {true};
    std::atomic<int> m_iStalls {0};
    std::atomic<int> m_iLongestMs {0};
};

// The runs of exact zeros of a frame or longer heard while the talker
// spoke, after the first half second: gaps nothing filled. The talker
// speaks in a frame whose power, and that of the two frames on each side,
// is above -50 dBFS (the fixture has digital silence between its
// sentences); heard lags sent by the delay. Frames that reach into a range
// of leftOut are not looked at.
std::vector<size_t> GapsInSpeech(const std::vector<float>& sent, const std::vector<float>& heard, int iDelayMs,
    const VoiceEngine::TSampleRanges& leftOut = {})
{
    constexpr size_t kFrame = kRate / 50;
    constexpr size_t kGuard = 2;
    const size_t uiDelay = static_cast<size_t>(iDelayMs * kRate / 1000);
    std::vector<size_t> gaps;
    size_t uiRun = 0;
    const auto endRun = [&] {
        if (uiRun >= kFrame)
            gaps.push_back(uiRun);
        uiRun = 0;
    };
    for (size_t f = kRate / 2 / kFrame; (f + kGuard + 1) * kFrame <= sent.size(); ++f) {
        bool bSpeaking = std::none_of(leftOut.begin(), leftOut.end(),
            [&](const auto& range) { return f * kFrame < range.second && range.first < (f + 1) * kFrame; });
        for (size_t g = f - kGuard; g <= f + kGuard; ++g)
            bSpeaking = bSpeaking && VoiceEngine::Power(sent, g * kFrame, (g + 1) * kFrame) > 1e-5;
        if (!bSpeaking) {
            endRun();
            continue;
        }
        for (size_t i = f * kFrame + uiDelay; i < (f + 1) * kFrame + uiDelay && i < heard.size(); ++i) {
            if (heard[i] == 0.0f)
                ++uiRun;
            else
                endRun();
        }
    }
    endRun();
    return gaps;
}

// Two speaking peers and the service with one codec; what each heard.
class CAudioCallTest : public CLoopbackServiceTest
{
protected:
    virtual std::string Codec() const = 0;
    std::vector<std::string> ServiceOptions() const override
    {
        return {"--account", "alice:secret:Alice", "--account", "bob:hunter2:Bob", "--number", "3120000001=alice",
            "--number", "3120000002=bob", "--codecs", Codec()};
    }
    // iRepeats: the speech that many times over, for a longer call.
    CChildProcess& StartSpeakingPeer(const std::string& sUser, const std::string& sPassword, const std::string& sBind,
        int iRepeats = 1)
    {
        const std::string sSpeech = iRepeats > 1 ? Repeated(SpeechOf(sUser), iRepeats) : SpeechOf(sUser);
        CChildProcess& peer = StartPeer(
            sUser, sPassword, sBind, "-udp", kPeerProgram, {"-in:" + sSpeech, "-out:" + (m_folder / (sUser + "-heard.wav"))});
        m_spoken[&peer] = sSpeech;
        peer.Send("logon");
        EXPECT_GE(ExpectInOrder(peer, {"kernel 2 "}), 0);
        return peer;
    }
    // The call connected with the service's codec; the line's index.
    int ExpectConnected(CChildProcess& peer, int iFrom)
    {
        const int iCodec = ExpectInOrder(peer, {kConnected, "codec "}, iFrom);
        if (iCodec >= 0) {
            EXPECT_EQ(peer.Lines()[static_cast<size_t>(iCodec)], "codec " + Codec());
        }
        return iCodec;
    }
    // Alice places the call, Bob answers; the lines where each connected.
    std::pair<int, int> Connect(CChildProcess& alice, CChildProcess& bob, const std::string& sCommand)
    {
        const size_t uiAlice = alice.Lines().size();
        const size_t uiBob = bob.Lines().size();
        alice.Send(sCommand);
        const int iRings = ExpectInOrder(bob, {kPresentInboundCall}, static_cast<int>(uiBob));
        if (iRings < 0)
            return {-1, -1};
        bob.Send("answer");
        const int iBob = ExpectConnected(bob, iRings);
        return {ExpectConnected(alice, static_cast<int>(uiAlice)), iBob};
    }
    // The fixture's length of speech and a margin for the streams' starts.
    void LetThemSpeak() const
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(LoadAsFloat(m_sSpeech).size() * 1000 / kRate + 2500));
    }
    // What the listener heard from where the talker's uiCall-th capture
    // stream spoke its first sample; empty without the peers' times.
    std::vector<float> Aligned(CChildProcess& talker, CChildProcess& listener, const std::string& sListener,
        size_t uiCall = 0)
    {
        const std::vector<int64_t> inputs = AudioTimes(talker, "in");
        const std::vector<int64_t> outputs = AudioTimes(listener, "out");
        const std::vector<float> heard = LoadAsFloat(m_folder / (sListener + "-heard.wav"));
        if (inputs.size() <= uiCall || outputs.size() != 1)
            return {};
        const int64_t iOffset = (inputs[uiCall] - outputs[0]) * kRate / 1000000;
        if (iOffset < 0 || iOffset >= static_cast<int64_t>(heard.size()))
            return {};
        return std::vector<float>(heard.begin() + iOffset, heard.end());
    }
    // What the user's microphone speaks: Bob the speech fixture backwards,
    // everyone else the fixture. Two talkers saying the same words at
    // nearly the same moment look to each echo canceller like an echo of
    // the far end, which it then takes out of the near end's speech.
    std::string SpeechOf(const std::string& sUser)
    {
        if (sUser != "bob")
            return m_sSpeech;
        const std::string sBackwards = m_folder / "speech-backwards.wav";
        VoiceEngine::TWaveFormat format;
        std::vector<uint8_t> data;
        EXPECT_TRUE(VoiceEngine::ReadWaveFile(m_sSpeech, format, data));
        std::vector<int16_t> samples(data.size() / 2);
        std::memcpy(samples.data(), data.data(), samples.size() * 2);
        std::reverse(samples.begin(), samples.end());
        EXPECT_TRUE(VoiceEngine::WriteWaveFile(sBackwards, format, samples.data(), samples.size() * 2));
        return sBackwards;
    }
    std::string Repeated(const std::string& sWav, int iRepeats)
    {
        const std::string sName = std::filesystem::path(sWav).stem().string();
        const std::string sOut = m_folder / (sName + "-x" + std::to_string(iRepeats) + ".wav");
        VoiceEngine::TWaveFormat format;
        std::vector<uint8_t> data;
        EXPECT_TRUE(VoiceEngine::ReadWaveFile(sWav, format, data));
        std::vector<int16_t> samples;
        for (int i = 0; i < iRepeats; ++i) {
            const size_t uiAt = samples.size();
            samples.resize(uiAt + data.size() / 2);
            std::memcpy(samples.data() + uiAt, data.data(), data.size() / 2 * 2);
        }
        EXPECT_TRUE(VoiceEngine::WriteWaveFile(sOut, format, samples.data(), samples.size() * 2));
        return sOut;
    }
    // The median match of the talker's speech pieces in what was heard, and
    // their median lag in milliseconds: the mouth-to-ear delay.
    VoiceEngine::TMatch Heard(CChildProcess& talker, CChildProcess& listener, const std::string& sListener,
        size_t uiCall = 0, const VoiceEngine::TSampleRanges& leftOut = {})
    {
        const std::vector<float> aligned = Aligned(talker, listener, sListener, uiCall);
        const std::vector<float> sent = Spoken(talker);
        if (aligned.empty() || sent.size() < 3 * kRate)
            return {};
        VoiceEngine::TMatch match = VoiceEngine::MedianMatch(sent, kRate / 2, sent.size() - kRate, aligned, kRate,
            kMaxDelayMs, leftOut);
        match.iLagSamples = match.iLagSamples * 1000 / kRate;
        match.iLargestStepSamples = match.iLargestStepSamples * 1000 / kRate;
        return match;
    }
    // A figure (mouth-to-ear and the largest step in ms) with the machine's
    // load and the peers' stalls beside it, so
    // that a poor one on a busy machine shows as such; the thresholds stay.
    static void Report(const std::string& sWhat, const VoiceEngine::TMatch& match,
        std::initializer_list<CChildProcess*> peers)
    {
        std::printf("%s: correlation %.3f, mouth-to-ear %d ms, pace %+.2f %% (largest step %d ms); %s\n",
            sWhat.c_str(), match.dCorrelation, match.iLagSamples, match.dPacePercent, match.iLargestStepSamples,
            Conditions(peers).c_str());
    }
    // A peer's stalls ("stall <ms> at <end>"): from and to, steady clock ms.
    static std::vector<std::pair<int64_t, int64_t>> StallsOf(CChildProcess& peer)
    {
        std::vector<std::pair<int64_t, int64_t>> stalls;
        for (const std::string& sLine : peer.Lines()) {
            const size_t uiAt = sLine.find(" at ");
            if (sLine.rfind("stall ", 0) != 0 || uiAt == std::string::npos)
                continue;
            const int64_t iEndMs = std::atoll(sLine.c_str() + uiAt + 4);
            stalls.emplace_back(iEndMs - std::atoi(sLine.c_str() + 6), iEndMs);
        }
        return stalls;
    }
    // The talker's speech (its stream started at iStartMs) that these
    // stalls could touch: spoken from the longest delay before one (then in
    // the listener's buffers) to a second after it.
    static VoiceEngine::TSampleRanges AroundStalls(const std::vector<std::pair<int64_t, int64_t>>& stalls,
        int64_t iStartMs)
    {
        VoiceEngine::TSampleRanges ranges;
        for (const auto& [iStalledMs, iWokeMs] : stalls) {
            const int64_t iFrom = (iStalledMs - kMaxDelayMs - iStartMs) * kRate / 1000;
            const int64_t iTo = (iWokeMs + CMachineStallWatch::kAroundAStallMs - iStartMs) * kRate / 1000;
            if (iTo > 0)
                ranges.emplace_back(static_cast<size_t>(std::max<int64_t>(iFrom, 0)), static_cast<size_t>(iTo));
        }
        return ranges;
    }
    // With the machine watched: how many of the peers' stalls it did not
    // share (the peer's own, not its machine's), and its own stalls.
    static std::string Conditions(std::initializer_list<CChildProcess*> peers, const CMachineStallWatch& machine)
    {
        const std::vector<std::pair<int64_t, int64_t>> stalls = machine.Stalls();
        const int64_t iSlackMs = CMachineStallWatch::kStall.count();
        int iOwn = 0;
        for (CChildProcess* pPeer : peers) {
            for (const auto& [iStartMs, iEndMs] : StallsOf(*pPeer)) {
                iOwn += std::none_of(stalls.begin(), stalls.end(), [&](const auto& stall) {
                    return stall.first - iSlackMs <= iEndMs && iStartMs <= stall.second + iSlackMs;
                });
            }
        }
        return Conditions(peers) + ", " + std::to_string(iOwn) + " of them without a stall of the machine, "
            + machine.Figures();
    }
    static std::string Conditions(std::initializer_list<CChildProcess*> peers)
    {
        double dLoad = -1.0;
        if (FILE* pFile = std::fopen("/proc/loadavg", "r")) {
            if (std::fscanf(pFile, "%lf", &dLoad) != 1)
                dLoad = -1.0;
            std::fclose(pFile);
        }
        // Each peer's own, in the order given: whose capture went unread.
        std::string sStalls;
        std::string sLongest;
        for (CChildProcess* pPeer : peers) {
            int iStalls = 0;
            int iLongest = 0;
            for (const std::string& sLine : pPeer->Lines()) {
                if (sLine.rfind("stall ", 0) == 0) {
                    ++iStalls;
                    iLongest = std::max(iLongest, std::atoi(sLine.c_str() + 6));
                }
            }
            sStalls += (sStalls.empty() ? "" : "/") + std::to_string(iStalls);
            sLongest += (sLongest.empty() ? "" : "/") + std::to_string(iLongest);
        }
        char text[200];
        std::snprintf(text, sizeof text, "load %.1f on %u cores, stalls of the peers %s (longest %s ms)", dLoad,
            std::thread::hardware_concurrency(), sStalls.c_str(), sLongest.c_str());
        return text;
    }
    // Each "voice ..." line's value after sName, from line iFrom to iTo.
    static std::vector<int> VoiceValues(CChildProcess& peer, const std::string& sName, int iFrom, int iTo)
    {
        std::vector<int> values;
        const std::vector<std::string> lines = peer.Lines();
        for (int i = std::max(iFrom, 0); i < std::min(iTo, static_cast<int>(lines.size())); ++i) {
            const std::string& sLine = lines[static_cast<size_t>(i)];
            const size_t uiAt = sLine.find(" " + sName + " ");
            if (sLine.rfind("voice ", 0) == 0 && uiAt != std::string::npos)
                values.push_back(std::atoi(sLine.c_str() + uiAt + sName.size() + 2));
        }
        return values;
    }

    // Each "voice ..." line's steady-clock time of its counts (ms), from line
    // iFrom to iTo.
    static std::vector<int64_t> ReadAt(CChildProcess& peer, int iFrom, int iTo)
    {
        std::vector<int64_t> times;
        const std::vector<std::string> lines = peer.Lines();
        for (int i = std::max(iFrom, 0); i < std::min(iTo, static_cast<int>(lines.size())); ++i) {
            const std::string& sLine = lines[static_cast<size_t>(i)];
            const size_t uiAt = sLine.find(" at ");
            if (sLine.rfind("voice ", 0) == 0 && uiAt != std::string::npos)
                times.push_back(std::atoll(sLine.c_str() + uiAt + 4));
        }
        return times;
    }

    // The speech of a talker started here.
    std::vector<float> Spoken(CChildProcess& talker) { return LoadAsFloat(m_spoken.at(&talker)); }

    const std::string m_sSpeech = std::string(kSpeechFolder) + "/speech-8k.wav";
    std::map<const CChildProcess*, std::string> m_spoken;
};

class LoopbackAudioCallsTest : public CAudioCallTest, public ::testing::WithParamInterface<TCodecCase>
{
protected:
    std::string Codec() const override { return GetParam().pszCodec; }
    bool IsEcho() const { return std::string(GetParam().pszCommand).find(kEchoNumber) != std::string::npos; }
    bool IsDirect() const { return std::string(GetParam().pszCommand).rfind("p2pcall ", 0) == 0; }
    void Expect(const std::string& sHeard, const VoiceEngine::TMatch& match,
        std::initializer_list<CChildProcess*> peers)
    {
        Report(std::string(GetParam().pszName) + ", " + sHeard, match, peers);
        EXPECT_GE(match.dCorrelation, GetParam().dMinCorrelation) << sHeard;
    }
};

TEST_P(LoopbackAudioCallsTest, EachPeerHearsTheOthersSpeechAndBothEndsCloseCleanly)
{
    CChildProcess& alice = StartSpeakingPeer("alice", "secret", LoopbackAddress(21));
    CChildProcess* pBob = IsEcho() ? nullptr : &StartSpeakingPeer("bob", "hunter2", LoopbackAddress(22));
    std::vector<CChildProcess*> peers = {&alice};
    if (pBob != nullptr)
        peers.push_back(pBob);
    // A direct call offers the public address the NAT detection finds.
    for (CChildProcess* pPeer : peers) {
        if (IsDirect()) {
            ASSERT_NO_FATAL_FAILURE(WaitForPublicAddress(*pPeer));
        }
    }
    int iAlice = -1;
    int iBob = -1;
    if (pBob != nullptr) {
        std::tie(iAlice, iBob) = Connect(alice, *pBob, GetParam().pszCommand);
        ASSERT_GE(iBob, 0);
    } else {
        alice.Send(GetParam().pszCommand);
        iAlice = ExpectConnected(alice, 0);
    }
    ASSERT_GE(iAlice, 0);
    LetThemSpeak();

    alice.Send("hangup");
    EXPECT_GE(ExpectInOrder(alice, {"record ", kCallEnded, kCleanup}, iAlice), 0);
    if (pBob != nullptr) {
        EXPECT_GE(ExpectInOrder(*pBob, {"record ", kCallEnded, kCleanup}, iBob), 0);
    }
    for (CChildProcess* pPeer : peers) {
        EXPECT_EQ(pPeer->Stop(), 0) << Dump(*pPeer);
    }

    if (pBob == nullptr) {
        Expect("alice heard herself", Heard(alice, alice, "alice"), {&alice});
        return;
    }
    Expect("bob heard alice", Heard(alice, *pBob, "bob"), {&alice, pBob});
    Expect("alice heard bob", Heard(*pBob, alice, "alice"), {&alice, pBob});
}

INSTANTIATE_TEST_SUITE_P(Codecs, LoopbackAudioCallsTest,
    ::testing::Values(TCodecCase {"RelayedG711", "call 3120000002", "1", kG711MinCorrelation},
        TCodecCase {"RelayedIlbc", "call 3120000002", "18", 0.7},
        TCodecCase {"RelayedEchoG729A", "call 3129999999", "16", 0.7},
        TCodecCase {"DirectG711", "p2pcall bob", "1", kG711MinCorrelation}, TCodecCase {"DirectIlbc", "p2pcall bob", "18", 0.7}),
    [](const auto& info) { return std::string(info.param.pszName); });

class LoopbackAudioCallTest : public CAudioCallTest
{
protected:
    std::string Codec() const override { return "1"; }
};

// 5 % loss and up to 30 ms of jitter on the relay both ways while they
// speak: the call stays up, concealment fills the gaps, the jitter buffer's
// delay grows and, once the path is clean again, comes back. Without
// concealment about every lost packet would leave a frame of silence (a
// dozen here); what may stay is the silence the jitter buffer plays while
// it fills again after an underrun, and a late playout pass under load.
TEST_F(LoopbackAudioCallTest, LossAndJitterOnTheRelayAreConcealedAndTheDelayComesBack)
{
    constexpr size_t kFewGaps = 3;
    CChildProcess& alice = StartSpeakingPeer("alice", "secret", LoopbackAddress(21));
    CChildProcess& bob = StartSpeakingPeer("bob", "hunter2", LoopbackAddress(22));
    const auto [iAlice, iBob] = Connect(alice, bob, "call 3120000002");
    ASSERT_GE(iAlice, 0);
    ASSERT_GE(iBob, 0);
    const int iClean = ExpectInOrder(bob, {"voice "}, iBob);
    ASSERT_GE(iClean, 0);
    m_service.Send("impair 5 30 20261215");
    ASSERT_GE(m_service.WaitFor("impair 5 30"), 0);
    const int iImpaired = static_cast<int>(bob.Lines().size());
    LetThemSpeak();
    m_service.Send("impair 0 0 0");
    ASSERT_GE(m_service.WaitFor("impair 0 0"), 0);
    const int iRecovering = static_cast<int>(bob.Lines().size());

    const std::vector<int> impaired = VoiceValues(bob, "jitter", iImpaired, iRecovering);
    ASSERT_FALSE(impaired.empty());
    const int iPeak = *std::max_element(impaired.begin(), impaired.end());
    const int iBefore = VoiceValues(bob, "jitter", iClean, iClean + 1).at(0);
    EXPECT_GT(iPeak, iBefore);
    // Back to within a frame of where it started.
    bool bBack = false;
    for (int iFrom = iRecovering; !bBack;) {
        const int iLine = bob.WaitFor("voice ", static_cast<size_t>(iFrom), 60s);
        ASSERT_GE(iLine, 0) << "the delay stayed up: " << Dump(bob);
        bBack = VoiceValues(bob, "jitter", iLine, iLine + 1).at(0) <= iBefore + 20;
        iFrom = iLine + 1;
    }
    const std::vector<int> lost = VoiceValues(bob, "lost", iImpaired, iRecovering);
    EXPECT_GT(lost.back(), 0);
    std::printf("jitter delay %d ms before, %d ms at most while impaired; %d packets lost\n", iBefore, iPeak,
        lost.back());

    // Up until the hang-up.
    EXPECT_EQ(Count(alice, kCallEnded, static_cast<size_t>(iAlice)), 0);
    EXPECT_EQ(Count(bob, kCallEnded, static_cast<size_t>(iBob)), 0);
    alice.Send("hangup");
    for (auto [pPeer, iConnected] : {std::pair {&alice, iAlice}, std::pair {&bob, iBob}}) {
        EXPECT_GE(ExpectInOrder(*pPeer, {"record ", kCallEnded, kCleanup}, iConnected), 0);
    }
    EXPECT_EQ(alice.Stop(), 0) << Dump(alice);
    EXPECT_EQ(bob.Stop(), 0) << Dump(bob);

    for (auto [pTalker, pListener, pszListener] :
        {std::tuple {&alice, &bob, "bob"}, std::tuple {&bob, &alice, "alice"}}) {
        const std::vector<float> sent = Spoken(*pTalker);
        const VoiceEngine::TMatch match = Heard(*pTalker, *pListener, pszListener);
        Report(std::string("5 % loss, 30 ms jitter, ") + pszListener + " heard", match, {&alice, &bob});
        // The speech still gets through, worse.
        EXPECT_GE(match.dCorrelation, 0.5) << pszListener;
        const std::vector<float> heard = Aligned(*pTalker, *pListener, pszListener);
        ASSERT_GT(heard.size(), sent.size());
        const std::vector<size_t> gaps = GapsInSpeech(sent, heard, match.iLagSamples);
        const std::vector<int> rebuffers = VoiceValues(*pListener, "rebuffer", 0, INT_MAX);
        ASSERT_FALSE(rebuffers.empty());
        std::printf("%s: %zu gaps of a frame or more, %d re-bufferings; %s\n", pszListener, gaps.size(),
            rebuffers.back(), Conditions({&alice, &bob}).c_str());
        EXPECT_LE(gaps.size(), kFewGaps) << pszListener;
    }
}

// A loss-free direct call of 30 s: the jitter buffer never runs dry and
// fills again (each re-buffering is a jump of 100 ms or more in the delay, a
// gap a person hears). The wait is for each peer's own count of frames
// received, so a slow machine takes longer, not fewer frames. The peers'
// stalls are printed beside the figure and excuse nothing; a re-buffering
// counted within a second of a stall of the machine itself (each core
// watched, see above) is the machine's.
TEST_F(LoopbackAudioCallTest, AThirtySecondCleanDirectCallNeverReBuffers)
{
    constexpr int kThirtySecondsOfFrames = 30 * 50;
    constexpr int64_t kAroundAStallMs = CMachineStallWatch::kAroundAStallMs;
    const CMachineStallWatch machine;
    CChildProcess& alice = StartSpeakingPeer("alice", "secret", LoopbackAddress(21));
    CChildProcess& bob = StartSpeakingPeer("bob", "hunter2", LoopbackAddress(22));
    for (CChildProcess* pPeer : {&alice, &bob}) {
        ASSERT_NO_FATAL_FAILURE(WaitForPublicAddress(*pPeer));
    }
    const auto [iAlice, iBob] = Connect(alice, bob, "p2pcall bob");
    ASSERT_GE(iAlice, 0);
    ASSERT_GE(iBob, 0);
    for (auto [pPeer, iConnected, pszName] :
        {std::tuple {&alice, iAlice, "alice"}, std::tuple {&bob, iBob, "bob"}}) {
        int iLine = -1;
        for (int iFrom = iConnected, iReceived = 0; iReceived < kThirtySecondsOfFrames; iFrom = iLine + 1) {
            iLine = pPeer->WaitFor("voice ", static_cast<size_t>(iFrom), 60s);
            ASSERT_GE(iLine, 0) << "the media stopped: " << Dump(*pPeer);
            iReceived = VoiceValues(*pPeer, "received", iLine, iLine + 1).at(0);
        }
        // Each rise of the count lies between the readings of two lines.
        const std::vector<int> rebuffers = VoiceValues(*pPeer, "rebuffer", iConnected, iLine + 1);
        const std::vector<int64_t> readAt = ReadAt(*pPeer, iConnected, iLine + 1);
        ASSERT_EQ(readAt.size(), rebuffers.size()) << Dump(*pPeer);
        const std::vector<std::pair<int64_t, int64_t>> stalls = machine.Stalls();
        int iTheMachines = 0;
        int iUnexplained = 0;
        for (size_t i = 1; i < rebuffers.size(); ++i) {
            const int iNew = rebuffers[i] - rebuffers[i - 1];
            if (iNew <= 0)
                continue;
            const bool bNearAStall = std::any_of(stalls.begin(), stalls.end(), [&](const auto& stall) {
                return stall.first - kAroundAStallMs <= readAt[i] && readAt[i - 1] <= stall.second + kAroundAStallMs;
            });
            (bNearAStall ? iTheMachines : iUnexplained) += iNew;
        }
        std::printf("%s: %d re-bufferings in %d frames (%d within a second of a stall of the machine), jitter delay "
                    "%d ms, %d late; %s\n",
            pszName, rebuffers.back(), VoiceValues(*pPeer, "received", iLine, iLine + 1).at(0), iTheMachines,
            VoiceValues(*pPeer, "jitter", iLine, iLine + 1).at(0), VoiceValues(*pPeer, "late", iLine, iLine + 1).at(0),
            Conditions({&alice, &bob}, machine).c_str());
        EXPECT_EQ(iUnexplained, 0) << pszName << ":\n" << Dump(alice) << Dump(bob);
    }
    alice.Send("hangup");
    for (auto [pPeer, iConnected] : {std::pair {&alice, iAlice}, std::pair {&bob, iBob}}) {
        EXPECT_GE(ExpectInOrder(*pPeer, {"record ", kCallEnded, kCleanup}, iConnected), 0);
        EXPECT_EQ(pPeer->Stop(), 0) << Dump(*pPeer);
    }
}

// The talker's machine holds it up for a third of a second (the whole
// process stopped, as a host that stalls it): what it captured meanwhile
// comes at once after, when the listener has already concealed its time.
// The listener hears the gap and goes on at the call's delay: the speech
// after it is heard as well as before, and once the catch-up is over (on a
// busy machine the held frames may come spread out and lift the delay for
// a few seconds) its mouth-to-ear delay is within 60 ms of the one before.
// A delay lifted by the hold itself would be worked off at the pace
// allowance, 15 ms a second, and still stand there.
TEST_F(LoopbackAudioCallTest, ATalkerHeldUpForAThirdOfASecondIsHeardOnAtTheCallsDelay)
{
    constexpr auto kSpeaking = 2500ms;
    constexpr auto kHeldUp = 305ms;
    const CMachineStallWatch machine;
    // 12 s of speech: the stop comes 2.5 s into it.
    CChildProcess& alice = StartSpeakingPeer("alice", "secret", LoopbackAddress(21), 2);
    CChildProcess& bob = StartSpeakingPeer("bob", "hunter2", LoopbackAddress(22), 2);
    const auto [iAlice, iBob] = Connect(alice, bob, "call 3120000002");
    ASSERT_GE(iAlice, 0);
    ASSERT_GE(iBob, 0);
    std::this_thread::sleep_for(kSpeaking);
    const int64_t iStoppedUs =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    ASSERT_EQ(::kill(bob.Pid(), SIGSTOP), 0);
    std::this_thread::sleep_for(kHeldUp);
    ASSERT_EQ(::kill(bob.Pid(), SIGCONT), 0);
    const size_t uiSpoken = Spoken(bob).size();
    std::this_thread::sleep_for(std::chrono::milliseconds(uiSpoken * 1000 / kRate + 1000) - kSpeaking);
    alice.Send("hangup");
    for (auto [pPeer, iConnected] : {std::pair {&alice, iAlice}, std::pair {&bob, iBob}}) {
        EXPECT_GE(ExpectInOrder(*pPeer, {"record ", kCallEnded, kCleanup}, iConnected), 0);
    }
    EXPECT_EQ(alice.Stop(), 0) << Dump(alice);
    EXPECT_EQ(bob.Stop(), 0) << Dump(bob);

    const std::vector<int64_t> inputs = AudioTimes(bob, "in");
    ASSERT_FALSE(inputs.empty()) << Dump(bob);
    const std::vector<float> sent = Spoken(bob);
    const std::vector<float> aligned = Aligned(bob, alice, "alice");
    ASSERT_GT(aligned.size(), sent.size());
    const int64_t iStoppedAt = (iStoppedUs - inputs[0]) * kRate / 1000000;
    ASSERT_GT(iStoppedAt, kRate);
    const size_t uiStoppedAt = static_cast<size_t>(iStoppedAt);
    // Judged away from the machine's stalls and bob's others (the test's
    // stop excepted), as the window calls are.
    std::vector<std::pair<int64_t, int64_t>> others = machine.Stalls();
    for (const auto& stall : StallsOf(bob)) {
        if (stall.second < iStoppedUs / 1000 || stall.first > iStoppedUs / 1000 + 400)
            others.push_back(stall);
    }
    const VoiceEngine::TSampleRanges leftOut = AroundStalls(others, inputs[0] / 1000);
    const auto match = [&](size_t uiFrom, size_t uiTo) {
        VoiceEngine::TMatch m = VoiceEngine::MedianMatch(sent, uiFrom, uiTo, aligned, kRate, kMaxDelayMs, leftOut);
        m.iLagSamples = m.iLagSamples * 1000 / kRate;
        m.iLargestStepSamples = m.iLargestStepSamples * 1000 / kRate;
        return m;
    };
    const VoiceEngine::TMatch before = match(kRate / 2, uiStoppedAt);
    const VoiceEngine::TMatch after = match(uiStoppedAt + kRate, sent.size() - kRate);
    const VoiceEngine::TMatch settled = match(uiStoppedAt + 5 * kRate, sent.size() - kRate);
    Report("alice heard bob before he was held up", before, {&alice, &bob});
    Report("alice heard bob from 1 s after", after, {&alice, &bob});
    Report("alice heard bob from 5 s after", settled, {&alice, &bob});
    Report("bob, held up, heard alice", Heard(alice, bob, "bob"), {&alice, &bob});
    std::printf("%d and %d pieces matched, %d left out near other stalls; %s\n", before.iMatched, after.iMatched,
        before.iLeftOut + after.iLeftOut, Conditions({&alice, &bob}, machine).c_str());
    // As in the window calls: a part whose speech other stalls mostly
    // touched tells nothing of the hold.
    const auto mostlyTouched = [](const VoiceEngine::TMatch& m) { return m.iMatched < 3 || m.iMatched < m.iLeftOut; };
    if (mostlyTouched(before) || mostlyTouched(after) || mostlyTouched(settled))
        GTEST_SKIP() << "other stalls touched most of the speech: " << machine.Figures();
    EXPECT_GE(before.dCorrelation, kG711MinCorrelation);
    EXPECT_GE(after.dCorrelation, kG711MinCorrelation);
    EXPECT_LE(std::abs(settled.iLagSamples - before.iLagSamples), 60);
}

// Busy processes beside a test: stress-ng with two CPU workers per core this
// process may run on, in a process group of their own, ended with it.
class CBusyMachine
{
public:
    bool Start(std::string& sError)
    {
        cpu_set_t cpus;
        CPU_ZERO(&cpus);
        m_iCores = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
        const std::string sWorkers = std::to_string(2 * m_iCores);
        std::vector<std::string> arguments = {"stress-ng", "--cpu", sWorkers, "--timeout", "600s", "--quiet"};
        std::vector<char*> argv;
        for (std::string& s : arguments)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        const int iError = posix_spawnp(&m_pid, "stress-ng", nullptr, &attributes, argv.data(), environ);
        posix_spawnattr_destroy(&attributes);
        if (iError != 0) {
            m_pid = -1;
            sError = std::string("stress-ng could not start (scripts/deps.sh installs it): ") + std::strerror(iError);
            return false;
        }
        return true;
    }
    void Stop()
    {
        if (m_pid <= 0)
            return;
        ::kill(-m_pid, SIGKILL);
        int iStatus = 0;
        ::waitpid(m_pid, &iStatus, 0);
        m_pid = -1;
    }
    ~CBusyMachine() { Stop(); }
    int Cores() const { return m_iCores; }

private:
    pid_t m_pid = -1;
    int m_iCores = 0;
};

// A call on a busy machine (CTest label "load", ZD_LOAD_TEST=1; skipped
// otherwise, since its busy processes would slow every test beside it): two
// busy processes per core, a 30 s direct G.711 call with both speaking all
// along. Each way keeps the quiet machine's speech (correlation 0.85) and
// its mouth-to-ear delay within 60 ms (about 160 ms there, the speaker's
// 60 ms floor its largest part); re-bufferings and the pace are printed.
TEST_F(LoopbackAudioCallTest, AThirtySecondCallOnABusyMachineKeepsItsSpeechAndDelay)
{
    constexpr int kQuietMouthToEarMs = 160;
    constexpr int kThirtySecondsOfFrames = 30 * 50;
    const char* pszAsked = std::getenv("ZD_LOAD_TEST");
    if (pszAsked == nullptr || std::string(pszAsked) != "1")
        GTEST_SKIP() << "runs under the CTest label load (ZD_LOAD_TEST=1)";
    CBusyMachine busy;
    std::string sError;
    ASSERT_TRUE(busy.Start(sError)) << sError;
    const CMachineStallWatch machine;
    // 6 s of speech five times over: the call is 30 s long.
    CChildProcess& alice = StartSpeakingPeer("alice", "secret", LoopbackAddress(21), 5);
    CChildProcess& bob = StartSpeakingPeer("bob", "hunter2", LoopbackAddress(22), 5);
    for (CChildProcess* pPeer : {&alice, &bob}) {
        ASSERT_NO_FATAL_FAILURE(WaitForPublicAddress(*pPeer));
    }
    const auto [iAlice, iBob] = Connect(alice, bob, "p2pcall bob");
    ASSERT_GE(iAlice, 0);
    ASSERT_GE(iBob, 0);
    std::map<CChildProcess*, std::string> counts;
    for (auto [pPeer, iConnected] : {std::pair {&alice, iAlice}, std::pair {&bob, iBob}}) {
        int iLine = -1;
        for (int iFrom = iConnected, iReceived = 0; iReceived < kThirtySecondsOfFrames; iFrom = iLine + 1) {
            iLine = pPeer->WaitFor("voice ", static_cast<size_t>(iFrom), 60s);
            ASSERT_GE(iLine, 0) << "the media stopped: " << Dump(*pPeer);
            iReceived = VoiceValues(*pPeer, "received", iLine, iLine + 1).at(0);
        }
        counts[pPeer] = std::to_string(VoiceValues(*pPeer, "rebuffer", iLine, iLine + 1).at(0)) + " re-bufferings, "
            + std::to_string(VoiceValues(*pPeer, "late", iLine, iLine + 1).at(0)) + " late, jitter delay "
            + std::to_string(VoiceValues(*pPeer, "jitter", iLine, iLine + 1).at(0)) + " ms";
    }
    alice.Send("hangup");
    for (auto [pPeer, iConnected] : {std::pair {&alice, iAlice}, std::pair {&bob, iBob}}) {
        EXPECT_GE(ExpectInOrder(*pPeer, {"record ", kCallEnded, kCleanup}, iConnected), 0);
    }
    const std::string sConditions = Conditions({&alice, &bob}, machine) + ", "
        + std::to_string(2 * busy.Cores()) + " busy processes";
    busy.Stop();
    EXPECT_EQ(alice.Stop(), 0) << Dump(alice);
    EXPECT_EQ(bob.Stop(), 0) << Dump(bob);

    for (auto [pTalker, pListener, pszListener] :
        {std::tuple {&alice, &bob, "bob"}, std::tuple {&bob, &alice, "alice"}}) {
        const VoiceEngine::TMatch match = Heard(*pTalker, *pListener, pszListener);
        std::printf("under load, %s heard: correlation %.3f, mouth-to-ear %d ms, pace %+.2f %% (largest step %d ms), "
                    "%s; %s\n",
            pszListener, match.dCorrelation, match.iLagSamples, match.dPacePercent, match.iLargestStepSamples,
            counts[pListener].c_str(), sConditions.c_str());
        EXPECT_GE(match.dCorrelation, kG711MinCorrelation) << pszListener;
        EXPECT_LE(match.iLagSamples, kQuietMouthToEarMs + 60) << pszListener;
    }
}

// Two calls in a row between the same peers, the first ended by the
// caller, the second by the callee: the second starts from fresh
// statistics and carries the speech as well as the first; both peers end
// with every buffer freed (the sanitizer's leak check at exit).
TEST_F(LoopbackAudioCallTest, ASecondCallStartsCleanWhicheverEndHungUpTheFirst)
{
    CChildProcess& alice = StartSpeakingPeer("alice", "secret", LoopbackAddress(21));
    CChildProcess& bob = StartSpeakingPeer("bob", "hunter2", LoopbackAddress(22));
    int iLastReceived = 0;
    for (CChildProcess* pHangingUp : {&alice, &bob}) {
        const auto [iAlice, iBob] = Connect(alice, bob, "call 3120000002");
        ASSERT_GE(iAlice, 0);
        ASSERT_GE(iBob, 0);
        const int iFirstStatistics = ExpectInOrder(bob, {"voice "}, iBob);
        ASSERT_GE(iFirstStatistics, 0);
        LetThemSpeak();
        pHangingUp->Send("hangup");
        const int iBobEnded = ExpectInOrder(bob, {"record ", kCallEnded, kCleanup}, iBob);
        ASSERT_GE(iBobEnded, 0);
        ASSERT_GE(ExpectInOrder(alice, {"record ", kCallEnded, kCleanup}, iAlice), 0);
        // The second call counts from zero.
        if (iLastReceived > 0) {
            EXPECT_LT(VoiceValues(bob, "received", iFirstStatistics, iFirstStatistics + 1).at(0), iLastReceived / 2);
        }
        iLastReceived = VoiceValues(bob, "received", iBob, iBobEnded).back();
    }
    EXPECT_EQ(alice.Stop(), 0) << Dump(alice);
    EXPECT_EQ(bob.Stop(), 0) << Dump(bob);

    for (size_t uiCall : {0u, 1u}) {
        for (auto [pTalker, pListener, pszListener] :
            {std::tuple {&alice, &bob, "bob"}, std::tuple {&bob, &alice, "alice"}}) {
            const VoiceEngine::TMatch match = Heard(*pTalker, *pListener, pszListener, uiCall);
            Report("call " + std::to_string(uiCall + 1) + ", " + pszListener + " heard", match, {&alice, &bob});
            EXPECT_GE(match.dCorrelation, kG711MinCorrelation) << pszListener << " in call " << uiCall + 1;
        }
    }
}

// Bob lets the call ring three seconds before he answers; his speech
// starts with the answer, so Alice hears its first seconds.
TEST_F(LoopbackAudioCallTest, ACalleeThatLetsItRingSpeaksFromTheAnswer)
{
    CChildProcess& alice = StartSpeakingPeer("alice", "secret", LoopbackAddress(21));
    CChildProcess& bob = StartSpeakingPeer("bob", "hunter2", LoopbackAddress(22));
    bob.Send("answer auto 3");
    const int iCalled = static_cast<int>(alice.Lines().size());
    alice.Send("call 3120000002");
    const int iAlice = ExpectConnected(alice, iCalled);
    ASSERT_GE(iAlice, 0);
    LetThemSpeak();
    alice.Send("hangup");
    ASSERT_GE(ExpectInOrder(alice, {"record ", kCallEnded, kCleanup}, iAlice), 0);
    ASSERT_GE(ExpectInOrder(bob, {"record ", kCallEnded, kCleanup}), 0);
    EXPECT_EQ(alice.Stop(), 0) << Dump(alice);
    EXPECT_EQ(bob.Stop(), 0) << Dump(bob);

    const std::vector<float> aligned = Aligned(bob, alice, "alice");
    const std::vector<float> sent = Spoken(bob);
    ASSERT_FALSE(aligned.empty()) << Dump(bob);
    // Spoken while it rang, these would never have reached her.
    VoiceEngine::TMatch match = VoiceEngine::MedianMatch(sent, kRate / 2, 3 * kRate, aligned, kRate, kMaxDelayMs);
    match.iLagSamples = match.iLagSamples * 1000 / kRate;
    match.iLargestStepSamples = match.iLargestStepSamples * 1000 / kRate;
    Report("alice heard the first three seconds of bob's speech", match, {&alice, &bob});
    EXPECT_GE(match.dCorrelation, kG711MinCorrelation);
}

// Bob's microphone hears his loudspeaker through the room; Bob says
// nothing. Once the canceller has converged, the echo of Alice's speech at
// Bob's microphone comes back to Alice at least as far down as the
// canceller takes it in the engine's own two-engine test. A stall of the
// machine that held Bob moves what his loudspeaker plays against what his
// microphone hears, as a new room would: the time the canceller needs to
// learn it again is left out.
TEST_F(LoopbackAudioCallTest, TheEchoOfBobsRoomReachesAliceCancelled)
{
    constexpr double kCancellerErleDb = 30.0;
    // The room of the peer's microphone at the call rate: a quarter after
    // 30 ms, a tenth after 60 ms.
    constexpr size_t kFirstReflection = 30 * kRate / 1000;
    constexpr size_t kSecondReflection = 60 * kRate / 1000;
    // As in the engine's test, once the canceller has had the first
    // sentences to learn the room.
    constexpr size_t kConverged = 4 * kRate;
    const CMachineStallWatch machine;
    CChildProcess& alice = StartSpeakingPeer("alice", "secret", LoopbackAddress(21));
    CChildProcess& bob =
        StartPeer("bob", "hunter2", LoopbackAddress(22), "-udp", kPeerProgram, {"-out:" + (m_folder / "bob-heard.wav"), "-room"});
    bob.Send("logon");
    ASSERT_GE(ExpectInOrder(bob, {"kernel 2 "}), 0);
    const auto [iAlice, iBob] = Connect(alice, bob, "call 3120000002");
    ASSERT_GE(iAlice, 0);
    ASSERT_GE(iBob, 0);
    LetThemSpeak();
    const int iEnd = static_cast<int>(bob.Lines().size());
    alice.Send("hangup");
    EXPECT_GE(ExpectInOrder(alice, {"record ", kCallEnded, kCleanup}, iAlice), 0);
    EXPECT_GE(ExpectInOrder(bob, {"record ", kCallEnded, kCleanup}, iBob), 0);
    EXPECT_EQ(alice.Stop(), 0) << Dump(alice);
    EXPECT_EQ(bob.Stop(), 0) << Dump(bob);

    // The room really speaks into Bob's microphone.
    const std::vector<int> mic = VoiceValues(bob, "mic", iBob, iEnd);
    ASSERT_FALSE(mic.empty());
    EXPECT_GT(*std::max_element(mic.begin(), mic.end()), -40);

    const size_t uiSpeech = LoadAsFloat(m_sSpeech).size();
    const std::vector<float> atBob = Aligned(alice, bob, "bob");
    const std::vector<float> backAtAlice = Aligned(alice, alice, "alice");
    ASSERT_GT(atBob.size(), uiSpeech);
    ASSERT_GT(backAtAlice.size(), uiSpeech + kRate);
    std::vector<float> echo(atBob.size(), 0.0f);
    for (size_t i = kSecondReflection; i < echo.size(); ++i)
        echo[i] = 0.25f * atBob[i - kFirstReflection] + 0.1f * atBob[i - kSecondReflection];
    const std::vector<int64_t> inputs = AudioTimes(alice, "in");
    ASSERT_FALSE(inputs.empty()) << Dump(alice);
    // Only a stall of bob's that the machine shared moves his room; one of
    // bob's alone is the product's and stays judged.
    const std::vector<std::pair<int64_t, int64_t>> bobsStalls = StallsOf(bob);
    const int64_t iSlackMs = CMachineStallWatch::kStall.count();
    std::vector<bool> judged(backAtAlice.size(), true);
    for (const auto& [iStalledMs, iWokeMs] : machine.Stalls()) {
        if (std::none_of(bobsStalls.begin(), bobsStalls.end(), [&](const auto& stall) {
                return iStalledMs - iSlackMs <= stall.second && stall.first <= iWokeMs + iSlackMs;
            }))
            continue;
        const int64_t iFrom = (iStalledMs - kMaxDelayMs - inputs[0] / 1000) * kRate / 1000;
        const int64_t iTo = (iWokeMs - inputs[0] / 1000) * kRate / 1000 + static_cast<int64_t>(kConverged);
        for (int64_t i = std::max<int64_t>(iFrom, 0); i < iTo && i < static_cast<int64_t>(judged.size()); ++i)
            judged[static_cast<size_t>(i)] = false;
    }
    const auto power = [&](const std::vector<float>& signal, size_t uiFrom, size_t uiTo, size_t& uiCount) {
        double d = 0;
        uiCount = 0;
        for (size_t i = uiFrom; i < uiTo && i < signal.size(); ++i) {
            if (judged[i]) {
                d += static_cast<double>(signal[i]) * signal[i];
                ++uiCount;
            }
        }
        return d / static_cast<double>(std::max<size_t>(uiCount, 1));
    };
    size_t uiEchoJudged = 0;
    size_t uiBackJudged = 0;
    const double dEcho = power(echo, kConverged, uiSpeech, uiEchoJudged);
    // Back at Alice a round trip later, with its tail.
    const double dBack = power(backAtAlice, kConverged, uiSpeech + kRate / 2, uiBackJudged);
    const double dErle = 10.0 * std::log10(dEcho / std::max(dBack, 1e-12));
    std::printf("echo at Bob's microphone %.1f dBFS, back at Alice %.1f dBFS: %.1f dB down over %.1f s; %s\n",
        10.0 * std::log10(dEcho + 1e-12), 10.0 * std::log10(dBack + 1e-12), dErle,
        static_cast<double>(uiEchoJudged) / kRate, Conditions({&alice, &bob}, machine).c_str());
    if (uiEchoJudged < kRate)
        GTEST_SKIP() << "the machine stalled while the canceller had learnt the room: " << machine.Figures();
    EXPECT_GE(dErle, kCancellerErleDb);
}

// The service stand-in carries the relayed and transport calls' media as the
// network would: on a busy machine its threads must not be what delays a
// call, so where real-time may be had (as root) every one of them runs in
// the real-time class, below the client's sound threads.
TEST_F(LoopbackAudioCallTest, TheServiceStandInRunsAboveTheMachinesOtherWork)
{
    int iAllowed = -1;
    std::thread([&iAllowed] {
        sched_param param {};
        param.sched_priority = 1;
        iAllowed = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    }).join();
    if (iAllowed != 0)
        GTEST_SKIP() << "this process may not ask for real-time priority";
    const std::filesystem::path tasks = "/proc/" + std::to_string(m_service.Pid()) + "/task";
    int iThreads = 0;
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
        const pid_t iThread = static_cast<pid_t>(std::stol(task.path().filename().string()));
        sched_param param {};
        EXPECT_EQ(sched_getscheduler(iThread), SCHED_FIFO) << "thread " << iThread;
        ASSERT_EQ(sched_getparam(iThread, &param), 0);
        EXPECT_LT(param.sched_priority, Platform::kAudioThreadPriority) << "thread " << iThread;
        ++iThreads;
    }
    EXPECT_GT(iThreads, 1);
}

// The client's main window (zd_app_peer) on its voice engine, logged on over
// the parameter's way, and Bob, the headless peer on UDP, both speaking; the window's calls start, ring and are
// answered as a person does it: the dial field's text, the incoming-call
// pop-up's answer button, the end-call button.
class LoopbackWindowCallsTest : public CAudioCallTest, public ::testing::WithParamInterface<const char*>
{
protected:
    std::string Codec() const override { return "1"; }
    std::pair<CChildProcess*, CChildProcess*> StartBoth()
    {
        // No display is needed; run alone, no earlier test has set this.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        CChildProcess& window = StartPeer("alice", "secret", LoopbackAddress(21), GetParam(), kAppPeerProgram,
            {"-in:" + m_sSpeech, "-out:" + (m_folder / "alice-heard.wav")});
        m_spoken[&window] = m_sSpeech;
        // The window logs on by itself with the stored account.
        EXPECT_GE(ExpectInOrder(window, {"kernel 2 "}), 0);
        // Bob stays on UDP, the window's is the way under test.
        return {&window, &StartSpeakingPeer("bob", "hunter2", LoopbackAddress(22))};
    }
    // What the listener heard of the talker's uiCall-th stream, judged as
    // the clean call's re-bufferings: the speech a stall of the machine
    // itself could have touched (spoken from the longest delay before it,
    // then in the listener's buffers, to a second after it) is left out;
    // the rest must match and have no gap as long as a stall the watches
    // see (50 ms; shorter ones are printed). The peers' own stalls are
    // printed beside the figures and excuse nothing.
    void ExpectHeard(const std::string& sWhat, CChildProcess& talker, CChildProcess& listener,
        const std::string& sListener, size_t uiCall, const CMachineStallWatch& machine,
        std::initializer_list<CChildProcess*> peers)
    {
        const std::vector<int64_t> inputs = AudioTimes(talker, "in");
        ASSERT_GT(inputs.size(), uiCall) << Dump(talker);
        const VoiceEngine::TSampleRanges leftOut = AroundStalls(machine.Stalls(), inputs[uiCall] / 1000);
        const VoiceEngine::TMatch match = Heard(talker, listener, sListener, uiCall, leftOut);
        const std::vector<size_t> gaps =
            GapsInSpeech(Spoken(talker), Aligned(talker, listener, sListener, uiCall), match.iLagSamples, leftOut);
        constexpr size_t kLongGap = CMachineStallWatch::kStall.count() * kRate / 1000;
        size_t uiLongest = 0;
        size_t uiLong = 0;
        for (const size_t uiGap : gaps) {
            uiLongest = std::max(uiLongest, uiGap);
            uiLong += uiGap >= kLongGap ? 1 : 0;
        }
        std::printf("%s: correlation %.3f, mouth-to-ear %d ms, pace %+.2f %% (largest step %d ms), %zu gaps of a "
                    "frame or more (longest %zu ms); %d pieces of speech matched, %d left out near stalls of the "
                    "machine; %s\n",
            sWhat.c_str(), match.dCorrelation, match.iLagSamples, match.dPacePercent, match.iLargestStepSamples,
            gaps.size(), uiLongest * 1000 / kRate, match.iMatched, match.iLeftOut, Conditions(peers, machine).c_str());
        if (match.iMatched < match.iLeftOut)
            GTEST_SKIP() << "the machine stalled through most of the call: " << machine.Figures();
        EXPECT_GE(match.dCorrelation, kG711MinCorrelation) << sWhat;
        EXPECT_EQ(uiLong, 0u) << sWhat << ": gaps of 50 ms or more";
    }
};

TEST_P(LoopbackWindowCallsTest, WindowCallsThePeerAndEachHearsTheOther)
{
    const CMachineStallWatch machine;
    auto [pWindow, pBob] = StartBoth();
    CChildProcess& window = *pWindow;
    CChildProcess& bob = *pBob;
    window.Send("call +31 (0)20-000 002");
    ASSERT_GE(ExpectInOrder(window, {kAddCallToUI, "call started "}), 0);
    const int iRings = ExpectInOrder(bob, {kPresentInboundCall});
    ASSERT_GE(iRings, 0);
    bob.Send("answer");
    ASSERT_GE(ExpectConnected(bob, iRings), 0);
    const int iConnected = ExpectInOrder(window, {kConnected});
    ASSERT_GE(iConnected, 0);
    LetThemSpeak();

    window.Send("hangup");
    EXPECT_GE(ExpectInOrder(window, {kCallEnded, "missed 0", kCleanup}, iConnected), 0);
    EXPECT_GE(ExpectInOrder(bob, {kCallEnded, kCleanup}, iRings), 0);
    EXPECT_EQ(window.Stop(), 0) << Dump(window);
    EXPECT_EQ(bob.Stop(), 0) << Dump(bob);
    ExpectHeard("bob heard the window", window, bob, "bob", 0, machine, {&window, &bob});
    ExpectHeard("the window heard bob", bob, window, "alice", 0, machine, {&window, &bob});
}

// The active-calls pane shows the call with its name, status and running
// time; its menu holds the call, which the peer hears of, and resumes it.
TEST_P(LoopbackWindowCallsTest, TheCallsRowShowsTheCallAndItsMenuHoldsIt)
{
    if (std::string(GetParam()) == "-vtp")
        GTEST_SKIP() << "a direct call of a client on the transport ends at its start on the stand-in";
    auto [pWindow, pBob] = StartBoth();
    CChildProcess& window = *pWindow;
    CChildProcess& bob = *pBob;
    window.Send("call bob");
    ASSERT_GE(ExpectInOrder(window, {kAddCallToUI, "call started "}), 0);
    const int iRings = ExpectInOrder(bob, {kPresentInboundCall});
    ASSERT_GE(iRings, 0);
    bob.Send("answer");
    int iLine = ExpectInOrder(window, {kConnected});
    ASSERT_GE(iLine, 0);
    // The row's duration runs: wait for its second second.
    for (int i = 0; i < 50; ++i) {
        window.Send("rows");
        iLine = ExpectInOrder(window, {"rows end"}, iLine + 1);
        ASSERT_GE(iLine, 0);
        if (window.Lines()[static_cast<size_t>(iLine - 1)].find("| duration 00:00:02") != std::string::npos)
            break;
        std::this_thread::sleep_for(100ms);
    }
    const std::string sRow = window.Lines()[static_cast<size_t>(iLine - 1)];
    EXPECT_EQ(sRow.rfind("row ", 0), 0u) << sRow;
    EXPECT_NE(sRow.find(" name bob"), std::string::npos) << sRow;
    EXPECT_NE(sRow.find("| duration 00:00:02 | held 0"), std::string::npos) << sRow;
    EXPECT_EQ(sRow.find("| status  |"), std::string::npos) << sRow;

    // The dashboard shows the engine's statistics of the call, moving.
    std::vector<std::string> shown;
    for (int i = 0; i < 40 && shown.size() < 2; ++i) {
        window.Send("dashboard");
        iLine = ExpectInOrder(window, {"dashboard "}, iLine + 1);
        ASSERT_GE(iLine, 0);
        const std::string sLine = window.Lines()[static_cast<size_t>(iLine)];
        if (std::regex_search(sLine, std::regex(" rate [0-9]+ ")) && (shown.empty() || shown.back() != sLine))
            shown.push_back(sLine);
        std::this_thread::sleep_for(250ms);
    }
    ASSERT_EQ(shown.size(), 2u) << Dump(window);
    EXPECT_EQ(shown[1].find(" rate 0 "), std::string::npos) << shown[1];
    std::printf("%s\n%s\n", shown[0].c_str(), shown[1].c_str());

    const size_t uiBob = bob.Lines().size();
    window.Send("callmenu Hold the Call");
    iLine = ExpectInOrder(window, {"menu End Call|Hold the Call|Add to conference", kLocalHeld}, iLine);
    ASSERT_GE(iLine, 0);
    EXPECT_GE(ExpectInOrder(bob, {kRemoteHeld}, static_cast<int>(uiBob)), 0);
    window.Send("rows");
    iLine = ExpectInOrder(window, {"| held 1", "rows end"}, iLine);
    ASSERT_GE(iLine, 0);

    window.Send("callmenu Hold the Call");
    iLine = ExpectInOrder(window, {"menu End Call|Hold the Call|Add to conference"}, iLine);
    window.Send("rows");
    EXPECT_GE(ExpectInOrder(window, {"| held 0", "rows end"}, iLine), 0);
    window.Send("callmenu End Call");
    EXPECT_GE(ExpectInOrder(window, {kCallEnded, kCleanup}, iLine), 0);
    EXPECT_GE(ExpectInOrder(bob, {kCallEnded, kCleanup}, iRings), 0);
    EXPECT_EQ(window.Stop(), 0) << Dump(window);
    EXPECT_EQ(bob.Stop(), 0) << Dump(bob);
}

TEST_P(LoopbackWindowCallsTest, IncomingCallRingsIsMissedThenAnsweredFromThePopup)
{
    const CMachineStallWatch machine;
    auto [pWindow, pBob] = StartBoth();
    CChildProcess& window = *pWindow;
    CChildProcess& bob = *pBob;
    // Nobody answers: Bob gives up, the window counts a missed call.
    bob.Send("call 3120000001");
    int iLine = ExpectInOrder(window, {kAddCallToUI, kPresentInboundCall});
    ASSERT_GE(iLine, 0);
    bob.Send("hangup");
    iLine = ExpectInOrder(window, {kCallEnded, "missed 1", "popup missed", kCleanup}, iLine);
    ASSERT_GE(iLine, 0);

    // The next one is answered from the pop-up, and each hears the other.
    const size_t uiBob = bob.Lines().size();
    bob.Send("call 3120000001");
    iLine = ExpectInOrder(window, {kPresentInboundCall}, iLine);
    ASSERT_GE(iLine, 0);
    window.Send("answer");
    iLine = ExpectInOrder(window, {kConnected}, iLine);
    ASSERT_GE(iLine, 0);
    ASSERT_GE(ExpectConnected(bob, static_cast<int>(uiBob)), 0);
    LetThemSpeak();
    bob.Send("hangup");
    EXPECT_GE(ExpectInOrder(window, {kCallEnded, "missed 1", kCleanup}, iLine), 0);
    EXPECT_EQ(window.Stop(), 0) << Dump(window);
    EXPECT_EQ(bob.Stop(), 0) << Dump(bob);
    // The answered call's streams are each side's last.
    const size_t uiBobsStreams = AudioTimes(bob, "in").size();
    const size_t uiWindowsStreams = AudioTimes(window, "in").size();
    ASSERT_GT(uiBobsStreams, 0u);
    ASSERT_GT(uiWindowsStreams, 0u);
    ExpectHeard("bob heard the window that answered", window, bob, "bob", uiWindowsStreams - 1, machine,
        {&window, &bob});
    ExpectHeard("the window that answered heard bob", bob, window, "alice", uiBobsStreams - 1, machine,
        {&window, &bob});
}

// The echo test typed into the dial field: the service forwards the call to
// the user RIVA123 to its echo, and the window hears itself.
TEST_P(LoopbackWindowCallsTest, TheEchoTestPlaysTheWindowsOwnSpeechBack)
{
    if (std::string(GetParam()) == "-vtp")
        GTEST_SKIP() << "a direct call of a client on the transport ends at its start on the stand-in";
    m_service.Send("forward RIVA123 relay " + std::string(kEchoNumber));
    ASSERT_GE(ExpectInOrder(m_service, {"forwarding of RIVA123 on"}), 0);
    const CMachineStallWatch machine;
    auto [pWindow, pBob] = StartBoth();
    CChildProcess& window = *pWindow;
    window.Send("call riva123");
    const int iConnected = ExpectInOrder(window, {kAddCallToUI, "call started ", kConnected});
    ASSERT_GE(iConnected, 0);
    LetThemSpeak();
    window.Send("hangup");
    EXPECT_GE(ExpectInOrder(window, {kCallEnded, kCleanup}, iConnected), 0);
    EXPECT_EQ(window.Stop(), 0) << Dump(window);
    EXPECT_EQ(pBob->Stop(), 0) << Dump(*pBob);
    ExpectHeard("the window heard itself", window, window, "alice", 0, machine, {&window});
}

INSTANTIATE_TEST_SUITE_P(Methods, LoopbackWindowCallsTest, ::testing::Values("-udp", "-vtp"),
    [](const auto& info) { return std::string(info.param + 1); });

} // namespace
} // namespace Zeq::Testing
