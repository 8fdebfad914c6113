// The wave-in mixer's searches, modes and restores on fixture mixers.
#include "voice/engine/WaveInMixer.h"

#include <gtest/gtest.h>

#include "testing/audio/MemoryAudioBackend.h"
#include "voice/engine/base/VoiceTraceTesting.h"

namespace VoiceEngine {
namespace {

using namespace Zeq::Testing::Audio;

// A fake recording mixer is built line by line and opened through a scoped audio backend. A test
// adds its sources and controls, calls Install, opens device 0 and then reads the fixture's values
// directly, so it checks what reached the controls and not just what CWaveInMixer reports.
class WaveInMixerTest : public VoiceTraceFixture
{
protected:
    // Kept apart from construction so that a test can go without it: NoMixerNoControl adds its own
    // device and gives it no mixer.
    void Install()
    {
        m_backend.AddDevice(EDataFlow::Capture, "Microphone", "Microphone").SetMixer(m_pMixer);
    }

    // A source of the recording destination with its volume (and mute).
    uint32_t Source(EMixerLineType eType, const std::string& sName, uint32_t uiVolume, uint32_t* puiVolumeId = nullptr,
        uint32_t* puiMuteId = nullptr, uint32_t uiMute = 0)
    {
        const uint32_t uiLine = m_pMixer->AddLine(eType, sName, m_uiRecording);
        const uint32_t uiVolumeId = m_pMixer->AddControl(uiLine, EMixerControlType::Volume, sName, uiVolume);
        if (puiVolumeId)
            *puiVolumeId = uiVolumeId;
        // The line gets a mute control only when the caller asks for its id, so a test that passes
        // no puiMuteId runs against a source without one.
        if (puiMuteId)
            *puiMuteId = m_pMixer->AddControl(uiLine, EMixerControlType::Mute, sName + " Mute", uiMute);
        return uiLine;
    }

    // An item pairs a line id with the name shown for it. nSelected is an index into that list,
    // not a line id.
    uint32_t Selector(const std::vector<std::pair<uint32_t, std::string>>& items, size_t nSelected)
    {
        std::vector<TMixerItem> list;
        for (const auto& [uiLine, sName] : items)
            list.push_back({ uiLine, sName });
        const uint32_t uiId = m_pMixer->AddControl(m_uiRecording, EMixerControlType::Selector, "Capture Source", 0, list);
        m_pMixer->SelectDirectly(uiId, nSelected);
        return uiId;
    }

    // The index of the first selected item. With nothing selected it is the list's size, 3 for
    // three items, which equals no valid index and so fails the comparison.
    static size_t Selected(const std::vector<bool>& v)
    {
        return static_cast<size_t>(std::find(v.begin(), v.end(), true) - v.begin());
    }

    bool Contains(const std::string& sLine)
    {
        // Held in a local so that both iterators come from one list. The match is on the whole
        // message, not on a part of it.
        const auto v = m_trace.Messages();
        return std::find(v.begin(), v.end(), sLine) != v.end();
    }

    // The order of these members matters. m_uiRecording is initialised through m_pMixer, and
    // m_mixer stands last so that it is destroyed first, while the backend and the fixture mixer
    // its Close may need are still alive.
    CMemoryAudioBackend m_backend;
    CScopedAudioBackend m_scope { m_backend };
    std::shared_ptr<CFixtureMixer> m_pMixer = std::make_shared<CFixtureMixer>();
    uint32_t m_uiRecording = m_pMixer->AddLine(EMixerLineType::Recording, "Capture");
    CWaveInMixer m_mixer;
};

TEST_F(WaveInMixerTest, TheMicrophoneIsSelectedDuringCaptureAndTheLineInAfter)
{
    uint32_t uiMicVolume = 0;
    const uint32_t uiLine = Source(EMixerLineType::Line, "Line In", 100);
    const uint32_t uiMic = Source(EMixerLineType::Microphone, "Microphone", 20000, &uiMicVolume);
    const uint32_t uiCd = Source(EMixerLineType::CompactDisc, "CD Audio", 100);
    const uint32_t uiSelector = Selector({ { uiLine, "Line In" }, { uiMic, "Microphone" }, { uiCd, "CD Audio" } }, 0);
    Install();
    ASSERT_TRUE(m_mixer.Open(0));
    EXPECT_FALSE(m_mixer.IsNoMixer());
    m_mixer.EnforceMicrophone();
    // The index counts selector items: Line In is 0, Microphone is 1, CD Audio is 2.
    EXPECT_EQ(1u, Selected(m_pMixer->Selection(uiSelector)));
    m_mixer.SetLevel(50000);
    EXPECT_EQ(50000u, m_pMixer->Value(uiMicVolume));
    EXPECT_EQ(50000u, m_mixer.GetLevel());
    m_mixer.Close();
    // Close has to undo both changes, the selection from 1 back to 0 and the level from 50000 back
    // to 20000, and let go of its mixer handle.
    EXPECT_EQ(0u, Selected(m_pMixer->Selection(uiSelector)));
    EXPECT_EQ(20000u, m_pMixer->Value(uiMicVolume));
    EXPECT_EQ(0, m_pMixer->OpenHandles());
}

// Both items qualify by line type and name, so a search that took the last match would move the
// selection to 1.
TEST_F(WaveInMixerTest, OfTwoMicrophonesTheSelectedOneStays)
{
    const uint32_t uiMic1 = Source(EMixerLineType::Microphone, "Mic 1", 100);
    const uint32_t uiMic2 = Source(EMixerLineType::Microphone, "Mic 2", 100);
    const uint32_t uiSelector = Selector({ { uiMic1, "Mic 1" }, { uiMic2, "Mic 2" } }, 0);
    Install();
    ASSERT_TRUE(m_mixer.Open(0));
    m_mixer.EnforceMicrophone();
    EXPECT_EQ(0u, Selected(m_pMixer->Selection(uiSelector)));
}

// Here both names begin with another word than "Mic", unlike in the test before, and Open is
// expected to end in no-mixer mode although a selector exists.
TEST_F(WaveInMixerTest, MicrophonesNotNamedMicLeaveItToTheFallback)
{
    uint32_t uiFront = 0;
    const uint32_t uiA = Source(EMixerLineType::Microphone, "Front Microphone", 100, &uiFront);
    const uint32_t uiB = Source(EMixerLineType::Microphone, "Rear Microphone", 100);
    Selector({ { uiA, "Front Microphone" }, { uiB, "Rear Microphone" } }, 0);
    Install();
    ASSERT_TRUE(m_mixer.Open(0));
    EXPECT_TRUE(m_mixer.IsNoMixer());
    m_mixer.SetLevel(1000);
    // The last microphone source of the fallback's walk.
    EXPECT_EQ(100u, m_pMixer->Value(uiFront));
}

// The line's type is Other, so only the lower-case name can single it out; the selection has to
// move from 0 to 1.
TEST_F(WaveInMixerTest, AnItemNamedMicrophoneIsChosenByItsName)
{
    const uint32_t uiLine = Source(EMixerLineType::Line, "Line", 100);
    const uint32_t uiRear = Source(EMixerLineType::Other, "microphone (rear)", 100);
    const uint32_t uiSelector = Selector({ { uiLine, "Line" }, { uiRear, "microphone (rear)" } }, 0);
    Install();
    ASSERT_TRUE(m_mixer.Open(0));
    m_mixer.EnforceMicrophone();
    EXPECT_EQ(1u, Selected(m_pMixer->Selection(uiSelector)));
}

// The boost sits on the line input and the AGC switch on the microphone, so the search for them
// must cover sources other than the microphone. EnforceMicrophone is not called: the AGC switch
// goes from 1 to 0 without it and returns to 1 on Close.
TEST_F(WaveInMixerTest, BoostAndAgcControlsOnAnySource)
{
    const uint32_t uiLine = Source(EMixerLineType::Line, "Line", 100);
    const uint32_t uiMic = Source(EMixerLineType::Microphone, "Mic", 100);
    const uint32_t uiBoost = m_pMixer->AddControl(uiLine, EMixerControlType::OnOff, "Mic Boost", 0);
    const uint32_t uiAgc = m_pMixer->AddControl(uiMic, EMixerControlType::OnOff, "Auto Gain Control (AGC)", 1);
    Selector({ { uiLine, "Line" }, { uiMic, "Mic" } }, 0);
    Install();
    ASSERT_TRUE(m_mixer.Open(0));
    EXPECT_TRUE(m_mixer.IsBoostAvailable());
    EXPECT_TRUE(m_mixer.SetBoost(true));
    EXPECT_TRUE(m_mixer.IsBoostOn());
    EXPECT_EQ(1u, m_pMixer->Value(uiBoost));
    EXPECT_EQ(0u, m_pMixer->Value(uiAgc));
    EXPECT_TRUE(Contains("Mic - Found AGC feature, try disabling it"));
    EXPECT_TRUE(Contains("Mic - Found AGC feature, disable success!"));
    m_mixer.Close();
    EXPECT_EQ(1u, m_pMixer->Value(uiAgc));
    EXPECT_FALSE(m_mixer.IsBoostAvailable());
}

TEST_F(WaveInMixerTest, SetBoostWithoutABoostControlCallsNothing)
{
    const uint32_t uiLine = Source(EMixerLineType::Line, "Line", 100);
    const uint32_t uiMic = Source(EMixerLineType::Microphone, "Mic", 100);
    Selector({ { uiLine, "Line" }, { uiMic, "Mic" } }, 0);
    Install();
    ASSERT_TRUE(m_mixer.Open(0));
    // Counted after Open, whose own search uses the mixer. The two calls below must leave the
    // count as it is.
    const int iCalls = m_pMixer->Calls();
    EXPECT_FALSE(m_mixer.SetBoost(true));
    EXPECT_FALSE(m_mixer.IsBoostOn());
    EXPECT_EQ(iCalls, m_pMixer->Calls());
}

TEST_F(WaveInMixerTest, ARootLevelWithAMixerControlGoesToTheFallbackWhichRestores)
{
    uint32_t uiMicVolume = 0;
    const uint32_t uiMic = Source(EMixerLineType::Microphone, "Mic", 100, &uiMicVolume);
    const uint32_t uiVolume = m_pMixer->AddControl(m_uiRecording, EMixerControlType::Volume, "Capture", 1000);
    const uint32_t uiMute = m_pMixer->AddControl(m_uiRecording, EMixerControlType::Mute, "Capture Mute", 1);
    // Built by hand because the Selector helper fixes the name "Capture Source", while this case
    // needs a selector named "Mixer" beside a volume on the recording line itself.
    m_pMixer->AddControl(m_uiRecording, EMixerControlType::Selector, "Mixer", 0, { { uiMic, "Mic" } });
    Install();
    ASSERT_TRUE(m_mixer.Open(0));
    EXPECT_TRUE(m_mixer.IsNoMixer());
    // The fallback opens the recording line fully, from 1000 to 65535 and from muted to unmuted,
    // while SetLevel below acts on the microphone's own volume.
    EXPECT_EQ(65535u, m_pMixer->Value(uiVolume));
    EXPECT_EQ(0u, m_pMixer->Value(uiMute));
    m_mixer.SetLevel(777);
    EXPECT_EQ(777u, m_pMixer->Value(uiMicVolume));
    m_mixer.Close();
    EXPECT_EQ(1000u, m_pMixer->Value(uiVolume));
    EXPECT_EQ(1u, m_pMixer->Value(uiMute));
}

// With no selector there is no source to choose, so the mute is what changes: 1 before Open, 0
// while open, 1 again after Close.
TEST_F(WaveInMixerTest, AMutedMicrophoneWithoutMixerIsMutedAgainByClose)
{
    uint32_t uiVolume = 0, uiMute = 0;
    Source(EMixerLineType::Microphone, "Mic", 100, &uiVolume, &uiMute, 1);
    Install();
    ASSERT_TRUE(m_mixer.Open(0));
    EXPECT_TRUE(m_mixer.IsNoMixer());
    EXPECT_EQ(0u, m_pMixer->Value(uiMute));
    EXPECT_FALSE(m_mixer.IsNoMixerMuted());
    m_mixer.Close();
    EXPECT_EQ(1u, m_pMixer->Value(uiMute));
}

// The device exists but has no mixer. A failed Open must leave the getters answering 0 or false.
TEST_F(WaveInMixerTest, NoMixerNoControl)
{
    m_backend.AddDevice(EDataFlow::Capture, "Bare", "Bare");
    EXPECT_FALSE(m_mixer.Open(0));
    EXPECT_FALSE(m_mixer.IsOpen());
    EXPECT_EQ(0u, m_mixer.GetLevel());
    EXPECT_FALSE(m_mixer.IsBoostAvailable());
}

} // namespace
} // namespace VoiceEngine
