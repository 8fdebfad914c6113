// Calls with real audio between two headless peers: each peer's voice
// engine runs on in-memory devices whose microphone speaks the speech
// fixture; after the call each peer writes what its speaker played, which
// must carry the other peer's speech. The service puts the codec of each
// case in place of the caller's offer. The peers print the shared steady
// clock's time of their streams' starts, so the lag of the best match is
// the mouth-to-ear delay. Every wait is bounded.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "testing/integration/LoopbackService.h"
#include "voice/engine/VoiceCallTesting.h"
#include "voice/engine/base/SpeechFixtureTesting.h"

namespace Zeq::Testing {
namespace {

constexpr const char* kCleanup = "WM_APP+6 6 ";
constexpr const char* kConnected = "WM_APP+6 7 ";
constexpr const char* kCallEnded = "WM_APP+6 9 ";
constexpr const char* kPresentInboundCall = "WM_APP+6 10 ";
constexpr int kRate = 8000;
// A number of nobody: the relay's echo answers it.
constexpr const char* kEchoNumber = "3129999999";
// Longer than any delay the jitter buffer may build under the sanitizers.
constexpr int kMaxDelayMs = 600;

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

class LoopbackAudioCallsTest : public CLoopbackServiceTest, public ::testing::WithParamInterface<TCodecCase>
{
protected:
    std::vector<std::string> ServiceOptions() const override
    {
        return {"--account", "alice:secret:Alice", "--account", "bob:hunter2:Bob", "--number", "3120000001=alice",
            "--number", "3120000002=bob", "--codecs", GetParam().pszCodec};
    }
    bool IsEcho() const { return std::string(GetParam().pszCommand).find(kEchoNumber) != std::string::npos; }
    bool IsDirect() const { return std::string(GetParam().pszCommand).rfind("p2pcall ", 0) == 0; }
    // The call connected with the case's codec; the line's index.
    int ExpectConnected(CChildProcess& peer, int iFrom)
    {
        const int iCodec = ExpectInOrder(peer, {kConnected, "codec "}, iFrom);
        if (iCodec >= 0) {
            EXPECT_EQ(peer.Lines()[static_cast<size_t>(iCodec)], std::string("codec ") + GetParam().pszCodec);
        }
        return iCodec;
    }
    CChildProcess& StartSpeakingPeer(const std::string& sUser, const std::string& sPassword, const std::string& sBind)
    {
        return StartPeer(sUser, sPassword, sBind, "-udp", ZD_PEER,
            {"-in:" + m_sSpeech, "-out:" + (m_folder / (sUser + "-heard.wav"))});
    }
    // What the listener heard of the talker's iCall-th capture stream: the
    // median match of its pieces and their median lag in milliseconds.
    VoiceEngine::TMatch Heard(CChildProcess& talker, CChildProcess& listener, const std::string& sListener,
        size_t uiCall = 0)
    {
        const std::vector<int64_t> inputs = AudioTimes(talker, "in");
        const std::vector<int64_t> outputs = AudioTimes(listener, "out");
        const std::vector<float> heard = LoadAsFloat(m_folder / (sListener + "-heard.wav"));
        const std::vector<float> sent = LoadAsFloat(m_sSpeech);
        if (inputs.size() <= uiCall || outputs.size() != 1 || heard.empty() || sent.size() < 3 * kRate)
            return {};
        // The heard sample played when the talker's first sample was spoken.
        const int64_t iOffset = (inputs[uiCall] - outputs[0]) * kRate / 1000000;
        if (iOffset < 0 || iOffset >= static_cast<int64_t>(heard.size()))
            return {};
        const std::vector<float> aligned(heard.begin() + iOffset, heard.end());
        VoiceEngine::TMatch match = VoiceEngine::MedianMatch(sent, kRate / 2, sent.size() - kRate, aligned, kRate,
            kMaxDelayMs);
        match.iLagSamples = match.iLagSamples * 1000 / kRate;
        return match;
    }
    void Report(const char* pszHeard, const VoiceEngine::TMatch& match)
    {
        std::printf("%s, %s: correlation %.3f, mouth-to-ear %d ms\n", GetParam().pszName, pszHeard,
            match.dCorrelation, match.iLagSamples);
        EXPECT_GE(match.dCorrelation, GetParam().dMinCorrelation) << pszHeard;
    }

    const std::string m_sSpeech = std::string(ZD_SPEECH_DIR) + "/speech-8k.wav";
};

TEST_P(LoopbackAudioCallsTest, EachPeerHearsTheOthersSpeechAndBothEndsCloseCleanly)
{
    CChildProcess& alice = StartSpeakingPeer("alice", "secret", LoopbackAddress(21));
    CChildProcess* pBob = IsEcho() ? nullptr : &StartSpeakingPeer("bob", "hunter2", LoopbackAddress(22));
    std::vector<CChildProcess*> peers = {&alice};
    if (pBob != nullptr)
        peers.push_back(pBob);
    for (CChildProcess* pPeer : peers) {
        pPeer->Send("logon");
        ASSERT_GE(ExpectInOrder(*pPeer, {"kernel 2 "}), 0);
        // A direct call offers the public address the NAT detection finds.
        if (IsDirect()) {
            ASSERT_NO_FATAL_FAILURE(WaitForPublicAddress(*pPeer));
        }
    }
    alice.Send(GetParam().pszCommand);
    int iBob = -1;
    if (pBob != nullptr) {
        const int iRings = ExpectInOrder(*pBob, {kPresentInboundCall});
        ASSERT_GE(iRings, 0) << Dump(alice);
        pBob->Send("answer");
        iBob = ExpectConnected(*pBob, iRings);
        ASSERT_GE(iBob, 0);
    }
    const int iAlice = ExpectConnected(alice, 0);
    ASSERT_GE(iAlice, 0);
    // The fixture's length of speech and a margin for the streams' starts.
    const size_t uiSpeechMs = LoadAsFloat(m_sSpeech).size() * 1000 / kRate;
    std::this_thread::sleep_for(std::chrono::milliseconds(uiSpeechMs + 2500));

    alice.Send("hangup");
    EXPECT_GE(ExpectInOrder(alice, {"record ", kCallEnded, kCleanup}, iAlice), 0);
    if (pBob != nullptr) {
        EXPECT_GE(ExpectInOrder(*pBob, {"record ", kCallEnded, kCleanup}, iBob), 0);
    }
    for (CChildProcess* pPeer : peers) {
        EXPECT_EQ(pPeer->Stop(), 0) << Dump(*pPeer);
    }

    if (pBob == nullptr) {
        Report("alice heard herself", Heard(alice, alice, "alice"));
        return;
    }
    Report("bob heard alice", Heard(alice, *pBob, "bob"));
    Report("alice heard bob", Heard(*pBob, alice, "alice"));
}

INSTANTIATE_TEST_SUITE_P(Codecs, LoopbackAudioCallsTest,
    ::testing::Values(TCodecCase {"RelayedG711", "call 3120000002", "1", 0.9},
        TCodecCase {"RelayedIlbc", "call 3120000002", "18", 0.7},
        TCodecCase {"RelayedEchoG729A", "call 3129999999", "16", 0.7},
        TCodecCase {"DirectG711", "p2pcall bob", "1", 0.9}, TCodecCase {"DirectIlbc", "p2pcall bob", "18", 0.7}),
    [](const auto& info) { return std::string(info.param.pszName); });

} // namespace
} // namespace Zeq::Testing
