// Calls with real audio between two headless peers: each peer's voice
// engine runs on in-memory devices whose microphone speaks the speech
// fixture; after the call each peer writes what its speaker played, which
// must carry the other peer's speech. Every wait is bounded.
#include <algorithm>
#include <cstdio>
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
// How far apart the two ends' streams may start.
constexpr int kMaxStartLag = 2 * kRate;

std::vector<float> LoadAsFloat(const std::string& sPath)
{
    const std::vector<int16_t> samples = VoiceEngine::LoadSpeechFixture(sPath, 1);
    std::vector<float> out(samples.size());
    std::transform(samples.begin(), samples.end(), out.begin(), [](int16_t s) { return s / 32768.0f; });
    return out;
}

struct TPath
{
    const char* pszName;
    const char* pszCommand;
};

class LoopbackAudioCallsTest : public CLoopbackServiceTest, public ::testing::WithParamInterface<TPath>
{
protected:
    std::vector<std::string> ServiceOptions() const override
    {
        return {"--account", "alice:secret:Alice", "--account", "bob:hunter2:Bob", "--number", "3120000001=alice",
            "--number", "3120000002=bob"};
    }
    CChildProcess& StartSpeakingPeer(const std::string& sUser, const std::string& sPassword, const std::string& sBind)
    {
        return StartPeer(sUser, sPassword, sBind, "-udp", ZD_PEER,
            {"-in:" + m_sSpeech, "-out:" + (m_folder / (sUser + "-heard.wav"))});
    }
    // The speech heard, after the best shift of the whole and then of each
    // piece of it.
    VoiceEngine::TMatch Heard(const std::string& sUser) const
    {
        const std::vector<float> heard = LoadAsFloat(m_folder / (sUser + "-heard.wav"));
        const std::vector<float> sent = LoadAsFloat(m_sSpeech);
        if (heard.empty() || sent.size() < static_cast<size_t>(3 * kRate))
            return {};
        const VoiceEngine::TMatch start = VoiceEngine::BestMatch(sent, kRate / 2, kRate, heard, kMaxStartLag);
        const std::vector<float> shifted(heard.begin() + std::min<long>(start.iLagSamples, heard.size()), heard.end());
        return VoiceEngine::MedianMatch(sent, kRate / 2, sent.size() - kRate, shifted, kRate);
    }

    const std::string m_sSpeech = std::string(ZD_SPEECH_DIR) + "/speech-8k.wav";
};

TEST_P(LoopbackAudioCallsTest, EachPeerHearsTheOthersSpeechAndBothEndsCloseCleanly)
{
    CChildProcess& alice = StartSpeakingPeer("alice", "secret", LoopbackAddress(21));
    CChildProcess& bob = StartSpeakingPeer("bob", "hunter2", LoopbackAddress(22));
    alice.Send("logon");
    bob.Send("logon");
    ASSERT_GE(ExpectInOrder(alice, {"kernel 2 "}), 0);
    ASSERT_GE(ExpectInOrder(bob, {"kernel 2 "}), 0);

    for (CChildProcess* pPeer : {&alice, &bob})
        ASSERT_NO_FATAL_FAILURE(WaitForPublicAddress(*pPeer));
    alice.Send(GetParam().pszCommand);
    const int iRings = ExpectInOrder(bob, {kPresentInboundCall});
    ASSERT_GE(iRings, 0) << Dump(alice);
    bob.Send("answer");
    const int iAlice = ExpectInOrder(alice, {kConnected});
    const int iBob = ExpectInOrder(bob, {kConnected}, iRings);
    ASSERT_GE(iAlice, 0);
    ASSERT_GE(iBob, 0);
    // The fixture's length of speech and a margin for the streams' starts.
    const size_t uiSpeechMs = LoadAsFloat(m_sSpeech).size() * 1000 / kRate;
    std::this_thread::sleep_for(std::chrono::milliseconds(uiSpeechMs + 2500));

    alice.Send("hangup");
    EXPECT_GE(ExpectInOrder(alice, {"record ", kCallEnded, kCleanup}, iAlice), 0);
    EXPECT_GE(ExpectInOrder(bob, {"record ", kCallEnded, kCleanup}, iBob), 0);
    EXPECT_EQ(alice.Stop(), 0) << Dump(alice);
    EXPECT_EQ(bob.Stop(), 0) << Dump(bob);

    for (const char* pszUser : {"alice", "bob"}) {
        const VoiceEngine::TMatch match = Heard(pszUser);
        std::printf("%s path, %s heard: correlation %.3f\n", GetParam().pszName, pszUser, match.dCorrelation);
        // The codec and real-time scheduling under the sanitizers leave
        // some margin below a clean run's 0.9 to 0.96.
        EXPECT_GE(match.dCorrelation, 0.85) << pszUser;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, LoopbackAudioCallsTest,
    ::testing::Values(TPath {"Relayed", "call 3120000002"}, TPath {"Direct", "p2pcall bob"}),
    [](const auto& info) { return std::string(info.param.pszName); });

} // namespace
} // namespace Zeq::Testing
