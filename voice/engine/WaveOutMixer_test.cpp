// The wave-out mixers on fixture mixers of in-memory devices, and the ALSA
// mixer adapter where a card exists.
#include "voice/engine/WaveOutMixer.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include "testing/audio/MemoryAudioBackend.h"
#include "voice/engine/base/VoiceTraceTesting.h"

namespace VoiceEngine {
namespace {

using namespace Zeq::Testing::Audio;

// A card with speakers, a wave source and a microphone monitor.
struct TCard
{
    // Shared with the device through Add, so a test can still read control values and open handles
    // after the device has been removed from the backend.
    std::shared_ptr<CFixtureMixer> pMixer = std::make_shared<CFixtureMixer>();
    // Control ids as AddControl returned them; the tests hand them to Value and FailControl.
    uint32_t uiMainVolume, uiMainMute, uiWaveVolume, uiWaveMute, uiMicVolume, uiMicMute;

    // Speakers and wave start muted and the microphone starts unmuted unless bMicMuted is set, so
    // opening a mixer for a call has to flip these three switches and closing has to flip them
    // back.
    TCard(uint32_t uiMain = 30000, uint32_t uiWave = 30000, uint32_t uiMic = 30000, bool bMicMuted = false)
    {
        const uint32_t uiSpeakers = pMixer->AddLine(EMixerLineType::Speakers, "Speakers");
        uiMainVolume = pMixer->AddControl(uiSpeakers, EMixerControlType::Volume, "Master Volume", uiMain);
        uiMainMute = pMixer->AddControl(uiSpeakers, EMixerControlType::Mute, "Master Mute", 1);
        const uint32_t uiWaveLine = pMixer->AddLine(EMixerLineType::WaveSource, "Wave", uiSpeakers);
        uiWaveVolume = pMixer->AddControl(uiWaveLine, EMixerControlType::Volume, "PCM Volume", uiWave);
        uiWaveMute = pMixer->AddControl(uiWaveLine, EMixerControlType::Mute, "PCM Mute", 1);
        const uint32_t uiMicLine = pMixer->AddLine(EMixerLineType::Microphone, "Mic", uiSpeakers);
        uiMicVolume = pMixer->AddControl(uiMicLine, EMixerControlType::Volume, "Mic Volume", uiMic);
        uiMicMute = pMixer->AddControl(uiMicLine, EMixerControlType::Mute, "Mic Mute", bMicMuted ? 1 : 0);
    }
};

class WaveOutMixerTest : public VoiceTraceFixture
{
protected:
    void SetUp() override
    {
        VoiceTraceFixture::SetUp();
        // Without this, acquiring would just count users and the fixture's values would stay as
        // the card set them.
        SetWaveOutMixersOnWaveAudio(true);
    }
    void TearDown() override
    {
        // Comes before the members are destroyed, so a mixer that a test left held, as the one on
        // same-named devices does, still closes against a living backend. The tables outlive the
        // fixture, and their entries would otherwise reach the next test.
        ClearWaveOutMixers();
        SetWaveOutMixersOnWaveAudio(false);
        VoiceTraceFixture::TearDown();
    }

    // Left at -1, the number puts the device after those already there; 0 puts it first and moves
    // the others up by one, which the refresh test relies on.
    CMemoryAudioDevice& Add(const std::string& sName, const TCard& card, int iNumber = -1)
    {
        auto& device = m_backend.AddDevice(EDataFlow::Render, sName, sName, {}, iNumber);
        device.SetMixer(card.pMixer);
        return device;
    }

    // Declared before the scope that refers to it, so the scope ends first.
    CMemoryAudioBackend m_backend;
    CScopedAudioBackend m_scope { m_backend };
};

TEST_F(WaveOutMixerTest, ACallRaisesAndUnmutesAndTheLastReleaseRestores)
{
    // The volumes 5 and 3 count as near-silent: the first acquire raises them to 40000 and 65535.
    // The microphone goes the other way, from 30000 to 0 and from unmuted to muted.
    TCard card(5, 3, 30000, false);
    Add("Speakers", card);
    RefreshWaveOutDevices();
    const TWaveOutMixerToken first = AcquireWaveOutMixer(0);
    // Finds a count of 1 and makes it 2 without opening again, hence the single open handle below.
    const TWaveOutMixerToken second = AcquireWaveOutMixer(0);
    EXPECT_EQ(1, card.pMixer->OpenHandles());
    EXPECT_EQ(2, GetWaveOutMixerUsers(0));
    EXPECT_EQ(40000u, card.pMixer->Value(card.uiMainVolume));
    EXPECT_EQ(65535u, card.pMixer->Value(card.uiWaveVolume));
    EXPECT_EQ(0u, card.pMixer->Value(card.uiMainMute));
    EXPECT_EQ(0u, card.pMixer->Value(card.uiWaveMute));
    EXPECT_EQ(1u, card.pMixer->Value(card.uiMicMute));
    EXPECT_EQ(0u, card.pMixer->Value(card.uiMicVolume));
    // The count falls from 2 to 1, so the raised values must stay for the user that is left.
    ReleaseWaveOutMixer(first);
    EXPECT_EQ(1, card.pMixer->OpenHandles());
    EXPECT_EQ(40000u, card.pMixer->Value(card.uiMainVolume));
    ReleaseWaveOutMixer(second);
    EXPECT_EQ(0, card.pMixer->OpenHandles());
    EXPECT_EQ(5u, card.pMixer->Value(card.uiMainVolume));
    EXPECT_EQ(3u, card.pMixer->Value(card.uiWaveVolume));
    EXPECT_EQ(1u, card.pMixer->Value(card.uiMainMute));
    EXPECT_EQ(1u, card.pMixer->Value(card.uiWaveMute));
    EXPECT_EQ(0u, card.pMixer->Value(card.uiMicMute));
    EXPECT_EQ(30000u, card.pMixer->Value(card.uiMicVolume));
    // A release too many does nothing.
    ReleaseWaveOutMixer(second);
    EXPECT_EQ(0, GetWaveOutMixerUsers(0));
}

TEST_F(WaveOutMixerTest, TheMonitorAndTheLineOperations)
{
    TCard card;
    Add("Speakers", card);
    // Used directly, outside the shared tables; as a local declared after the card, it closes
    // while the card still exists.
    CWaveOutMixer mixer;
    ASSERT_TRUE(mixer.Open(0));
    // Turning the monitor on sets the microphone volume to 65000 and unmutes it; turning it off
    // mutes it again.
    EXPECT_TRUE(mixer.SetMicMonitor(true));
    EXPECT_TRUE(mixer.IsMicMonitorOn());
    EXPECT_EQ(65000u, mixer.GetMicVolume());
    EXPECT_FALSE(mixer.IsMicMuted());
    mixer.SetMicMonitor(false);
    EXPECT_TRUE(mixer.IsMicMuted());
    mixer.SetVolume(1234);
    EXPECT_EQ(1234u, mixer.GetMainVolume());
    // From here the control answers with an error: a failed read yields 0, a failed write is
    // dropped, and each leaves one trace line with the error code.
    card.pMixer->FailControl(card.uiWaveVolume, -5);
    EXPECT_EQ(0u, mixer.GetWaveVolume());
    mixer.SetWaveVolume(7);
    card.pMixer->FailControl(card.uiMainMute, -6);
    EXPECT_FALSE(mixer.IsMainMuted());
    // The comparison is with the whole trace, so it also proves that the successful operations
    // before the failures traced nothing.
    const auto lines = m_trace.Messages();
    EXPECT_EQ((std::vector<std::string> { "CVoiceEngine::CWaveOutMixer::GetWaveVolume - Error -5 getting volume",
                  "CVoiceEngine::CWaveOutMixer::SetWaveVolume - Error -5 setting volume",
                  "CVoiceEngine::CWaveOutMixer::IsMainMuted - Error -6 getting mute status" }),
        lines);
}

TEST_F(WaveOutMixerTest, LinesWithoutTheirControlsAreLeftAlone)
{
    auto pMixer = std::make_shared<CFixtureMixer>();
    const uint32_t uiSpeakers = pMixer->AddLine(EMixerLineType::Speakers, "Speakers");
    // A volume alone is not enough: the speakers need a mute control too before Open accepts the
    // device.
    pMixer->AddControl(uiSpeakers, EMixerControlType::Volume, "Master Volume", 100);
    auto& device = m_backend.AddDevice(EDataFlow::Render, "Speakers", "Speakers");
    device.SetMixer(pMixer);
    CWaveOutMixer mixer;
    // No mute on the speakers: no mixer.
    EXPECT_FALSE(mixer.Open(0));
    pMixer->AddControl(uiSpeakers, EMixerControlType::Mute, "Master Mute", 0);
    // A source not named "wave..." is no wave line.
    const uint32_t uiOther = pMixer->AddLine(EMixerLineType::WaveSource, "PCM", uiSpeakers);
    // A volume of 2 would be raised on a wave line, as the 3 in the first test is. That it stays 2
    // shows the line was not taken.
    const uint32_t uiOtherVolume = pMixer->AddControl(uiOther, EMixerControlType::Volume, "PCM Volume", 2);
    pMixer->AddControl(uiOther, EMixerControlType::Mute, "PCM Mute", 1);
    ASSERT_TRUE(mixer.Open(0));
    EXPECT_EQ(2u, pMixer->Value(uiOtherVolume));
    // Without a wave line the volume reads as 0, although the source's own control holds 2.
    EXPECT_EQ(0u, mixer.GetWaveVolume());
}

TEST_F(WaveOutMixerTest, RefreshKeepsHeldMixersWithTheirDevices)
{
    TCard headset;
    auto& held = Add("Headset", headset);
    RefreshWaveOutDevices();
    const TWaveOutMixerToken token = AcquireWaveOutMixer(0);
    EXPECT_EQ("Headset", token.sName);

    // A device plugged in takes number 0; the held mixer moves to 1.
    TCard speakers;
    // Taking number 0 pushes the headset to 1, while the entry in the table still stands under 0
    // until the refresh.
    Add("Speakers", speakers, 0);
    RefreshWaveOutDevices();
    bool bOpen = false;
    EXPECT_EQ(1, GetWaveOutMixerUsers(1, &bOpen));
    EXPECT_TRUE(bOpen);
    EXPECT_EQ(0, GetWaveOutMixerUsers(0, &bOpen));
    EXPECT_FALSE(bOpen);
    // The token holds the name and not the number, so the release finds the headset under 1
    // although it was acquired under 0.
    ReleaseWaveOutMixer(token);
    EXPECT_EQ(0, GetWaveOutMixerUsers(1));
    EXPECT_EQ(0, headset.pMixer->OpenHandles());

    // Unplugging a held device destroys its mixer; its token is stale then.
    const TWaveOutMixerToken again = AcquireWaveOutMixer(1);
    EXPECT_EQ(1, headset.pMixer->OpenHandles());
    // The card keeps its own share of the fixture mixer, so the closed handle can be checked after
    // the device is gone.
    m_backend.Remove(held);
    RefreshWaveOutDevices();
    EXPECT_EQ(0, headset.pMixer->OpenHandles());
    // Plugged in again, it is a new entry the old token does not reach.
    auto& back = Add("Headset", headset);
    (void)back;
    RefreshWaveOutDevices();
    const TWaveOutMixerToken fresh = AcquireWaveOutMixer(1);
    // Both tokens say "Headset", but each entry got its own generation. With the counter at 1 at
    // the start, the headset gets 1, the speakers 2 and the returned headset 3, so a token with 1
    // must not take away the user that holds 3.
    ReleaseWaveOutMixer(again);
    EXPECT_EQ(1, GetWaveOutMixerUsers(1));
    ReleaseWaveOutMixer(fresh);
    EXPECT_EQ(0, GetWaveOutMixerUsers(1));
    // A number the refresh did not list has no mixer.
    EXPECT_TRUE(AcquireWaveOutMixer(7).sName.empty());
}

TEST_F(WaveOutMixerTest, OfTwoSameNamedDevicesOnlyTheHigherGetsAnEntry)
{
    TCard first;
    TCard second;
    Add("USB Audio", first);
    // The two names differ in case alone and the name table treats them as one key, so number 1
    // replaces number 0 and device 0 is left without an entry.
    Add("usb audio", second);
    RefreshWaveOutDevices();
    EXPECT_TRUE(AcquireWaveOutMixer(0).sName.empty());
    EXPECT_EQ(0, first.pMixer->OpenHandles());
    const TWaveOutMixerToken token = AcquireWaveOutMixer(1);
    EXPECT_FALSE(token.sName.empty());
    EXPECT_EQ(1, second.pMixer->OpenHandles());
}

TEST_F(WaveOutMixerTest, TheCoreAudioStylePathOnlyCounts)
{
    SetWaveOutMixersOnWaveAudio(false);
    TCard card(5, 3);
    Add("Speakers", card);
    RefreshWaveOutDevices();
    const TWaveOutMixerToken a = AcquireWaveOutMixer(0);
    const TWaveOutMixerToken b = AcquireWaveOutMixer(0);
    EXPECT_EQ(2, GetWaveOutMixerUsers(0));
    ReleaseWaveOutMixer(a);
    ReleaseWaveOutMixer(b);
    EXPECT_EQ(0, GetWaveOutMixerUsers(0));
    // Counting to 2 and back must not have made a single mixer call, not even a read, and the
    // near-silent volume of 5 stays.
    EXPECT_EQ(0, card.pMixer->Calls());
    EXPECT_EQ(5u, card.pMixer->Value(card.uiMainVolume));
}

TEST(AlsaMixer, ACardThatDoesNotExistFailsCleanly)
{
    std::unique_ptr<IMixer> pMixer;
    // Failure is a negative result and an empty pointer, so a caller can test either.
    EXPECT_LT(OpenAlsaMixer("hw:97", pMixer), 0);
    EXPECT_EQ(nullptr, pMixer);
    // The mixer belongs to the card, so just the CARD part of a PCM name is kept, under "hw:", and
    // what follows a comma is dropped. A name without such a part comes back unchanged.
    EXPECT_EQ("hw:CARD=PCH", MixerCardOfPcm("sysdefault:CARD=PCH"));
    EXPECT_EQ("hw:CARD=Headset", MixerCardOfPcm("front:CARD=Headset,DEV=0"));
    EXPECT_EQ("default", MixerCardOfPcm("default"));
}

TEST(AlsaMixer, TheModelOfAnExistingCard)
{
    int iCard = -1;
    // Started from -1, snd_card_next gives the first card's number, or -1 again when there is
    // none; the test is then skipped instead of failing.
    if (snd_card_next(&iCard) < 0 || iCard < 0)
        GTEST_SKIP() << "no sound card on this machine";
    std::unique_ptr<IMixer> pMixer;
    ASSERT_EQ(0, OpenAlsaMixer("hw:" + std::to_string(iCard), pMixer));
    TMixerLine recording;
    // Which controls a card has depends on the machine, so the test asks no more than that the
    // recording destination exists and its controls can be listed.
    ASSERT_EQ(0, pMixer->GetDestination(EMixerLineType::Recording, recording));
    std::vector<TMixerControl> controls;
    EXPECT_EQ(0, pMixer->GetControls(recording.uiId, controls));
}

} // namespace
} // namespace VoiceEngine
