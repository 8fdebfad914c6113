// The shared-stream device layer on in-memory devices: finding endpoints by
// wave-audio name, every set-up step failing with its text, the session's
// volume and mute, and closing.
#include "voice/engine/WmAudioDevice.h"

#include <cstring>
#include <gtest/gtest.h>
#include <mutex>

#include "testing/audio/MemoryAudioBackend.h"
#include "voice/engine/WmAudioDeviceTesting.h"

namespace VoiceEngine {
namespace {

using namespace Zeq::Testing::Audio;

// The scope is declared after the backend, so it installs a finished backend and is gone before
// that is destroyed. Devices are locals of the test bodies and close earlier still, with the
// backend in place.
class WmAudioDeviceTest : public ::testing::Test
{
protected:
    CMemoryAudioBackend m_backend;
    CScopedAudioBackend m_scope { m_backend };
    const TGuid m_guid = NewGuid();
    std::string m_sError;
};

// Pairs a wave-audio name with an endpoint's friendly name. Whole names match regardless of case,
// while a name that matches by its cut must have the same case: the two "High Definition" rows
// differ in one letter and in their result. White space is dropped at both ends, whichever name
// carries it, but not inside, as "Head set" shows. The German name has 31 characters but 33 bytes
// in UTF-8, so a cut by bytes would lose its end.
TEST(EndpointNameMatches, ByCaseOrByTrimmedCutName)
{
    const struct
    {
        const char* pszWave;
        const char* pszFriendly;
        bool bMatch;
    } kCases[] = {
        { "Speakers (USB Audio)", "Speakers (USB Audio)", true },
        { "speakers (usb audio)", "SPEAKERS (USB AUDIO)", true },
        // Cut at 31 characters by wave audio.
        { "Microphone (High Definition Aud", "Microphone (High Definition Audio Device)", true },
        { "Microphone (High Definition Aud", "microphone (High Definition Audio Device)", false },
        { "  Headset  ", "Headset", true },
        { "Headset", "\tHeadset\n", true },
        { "Head set", "Headset", false },
        { "", "Speakers", false },
        // Characters, not bytes, are cut.
        { "Lautsprecher für Konferenzräume", "Lautsprecher für Konferenzräume im Haus", true },
    };
    for (const auto& c : kCases)
        EXPECT_EQ(c.bMatch, EndpointNameMatches(c.pszWave, c.pszFriendly)) << c.pszWave << " / " << c.pszFriendly;
}

// A lookup takes the wave-audio name and answers with the friendly name, and the two differ in
// several rows: one pair matches by its cut at 31 characters, one by ignoring case, one by
// trimming. "Line In (USB)" exists in both directions and is asked for in both, since the flow
// selects the list that is searched.
TEST_F(WmAudioDeviceTest, FindsEndpointsByWaveAudioName)
{
    m_backend.AddDevice(EDataFlow::Capture, "Line In (USB)", "Line In (USB)");
    m_backend.AddDevice(EDataFlow::Capture, "Microphone (High Definition Aud", "Microphone (High Definition Audio Device)");
    m_backend.AddDevice(EDataFlow::Capture, "USB Headset", "usb headset");
    m_backend.AddDevice(EDataFlow::Render, "Speakers ", "Speakers");
    m_backend.AddDevice(EDataFlow::Render, "Headset Earphone", "Headset Earphone");
    // A render endpoint named as a capture device.
    m_backend.AddDevice(EDataFlow::Render, "Line In (USB)", "Line In (USB)");
    const struct
    {
        int iFlow;
        const char* pszName;
        const char* pszFriendly;
    } kCases[] = {
        { CWmAudioDevice::eCapture, "Microphone (High Definition Aud", "Microphone (High Definition Audio Device)" },
        { CWmAudioDevice::eCapture, "USB Headset", "usb headset" },
        { CWmAudioDevice::eRender, "Speakers ", "Speakers" },
        { CWmAudioDevice::eRender, "Line In (USB)", "Line In (USB)" },
        { CWmAudioDevice::eCapture, "Line In (USB)", "Line In (USB)" },
    };
    for (const auto& c : kCases) {
        // A new device for each row, closed by its destructor at the end of the pass, so no row
        // sees the name or stream of the one before.
        CTestDevice device;
        EXPECT_TRUE(device.OpenByName(&m_guid, c.pszName, c.iFlow, m_sError)) << c.pszName << ": " << m_sError;
        EXPECT_TRUE(device.IsOpened());
        EXPECT_EQ(c.pszFriendly, device.GetFriendlyName());
    }
}

// The wanted name ends in the name of a present device, so a match on part of a name would wrongly
// succeed here. With a capture device present the error is the one for a failed match, not the one
// for an empty list. No client may be activated on the endpoint that was passed over.
TEST_F(WmAudioDeviceTest, ANameInNeitherListMatchesNothing)
{
    auto& mic = m_backend.AddDevice(EDataFlow::Capture, "Microphone", "Microphone");
    CTestDevice device;
    EXPECT_FALSE(device.OpenByName(&m_guid, "Webcam Microphone", CWmAudioDevice::eCapture, m_sError));
    EXPECT_EQ("No matching device present", m_sError);
    EXPECT_FALSE(device.IsOpened());
    EXPECT_EQ(0, mic.OpenClients());
    EXPECT_EQ("<Device not available>", device.GetFriendlyName());
}

// The unreadable endpoint is added first and its hidden friendly name is "Speakers". If that name
// took part in the comparison, the first lookup would stop at this endpoint; instead it must go on
// to the second one. The placeholder text then finds the unreadable endpoint, because that is what
// its name compares as.
TEST_F(WmAudioDeviceTest, AnUnreadableNameComparesAsDeviceNotAvailable)
{
    auto& hidden = m_backend.AddDevice(EDataFlow::Render, "<Device not available>", "Speakers");
    hidden.SetFriendlyNameReadable(false);
    m_backend.AddDevice(EDataFlow::Render, "Speakers", "Speakers");
    CTestDevice device;
    ASSERT_TRUE(device.OpenByName(&m_guid, "Speakers", CWmAudioDevice::eRender, m_sError)) << m_sError;
    EXPECT_EQ(0, hidden.OpenClients());
    // The same object is opened a second time below, so the client on the readable endpoint is
    // given back first.
    device.Close();
    ASSERT_TRUE(device.OpenByName(&m_guid, "<Device not available>", CWmAudioDevice::eRender, m_sError));
    EXPECT_EQ(1, hidden.OpenClients());
    EXPECT_EQ("<Device not available>", device.GetFriendlyName());
}

// The first call breaks two conditions at once, a null identifier and an empty device list, and
// the text shows that the identifier is checked first. Indexes count from 0 within one direction:
// with a single capture device, 7 and -1 are refused with the number in the text and 0 opens.
TEST_F(WmAudioDeviceTest, OpenFailuresBeforeAnEndpoint)
{
    CTestDevice device;
    EXPECT_FALSE(device.OpenByName(nullptr, "Speakers", CWmAudioDevice::eRender, m_sError));
    EXPECT_EQ("You may not specify NULL as a service Guid value", m_sError);
    EXPECT_FALSE(device.OpenByName(&m_guid, "Speakers", CWmAudioDevice::eRender, m_sError));
    EXPECT_EQ("No devices present", m_sError);
    m_backend.AddDevice(EDataFlow::Capture, "Microphone", "Microphone");
    EXPECT_FALSE(device.OpenByIndex(&m_guid, 7, CWmAudioDevice::eCapture, m_sError));
    EXPECT_EQ("Specified wmDeviceNr 7 appears not present", m_sError);
    EXPECT_FALSE(device.OpenByIndex(&m_guid, -1, CWmAudioDevice::eCapture, m_sError));
    EXPECT_EQ("Specified wmDeviceNr -1 appears not present", m_sError);
    // The same object has failed four times by now; a failed open must leave it fit for the next
    // attempt.
    EXPECT_TRUE(device.OpenByIndex(&m_guid, 0, CWmAudioDevice::eCapture, m_sError));
    EXPECT_EQ("Microphone", device.GetFriendlyName());
}

// Makes one set-up step at a time return -5 and expects that code in the step's text. Rows marked
// Open fail inside OpenByName, the others when the stream is opened on a device that opened well.
// A failed session lookup and a failed listener registration share one text. ClockFrequency
// appears in the render rows only.
TEST_F(WmAudioDeviceTest, EachStepFailingGivesItsTextAndHoldsNothing)
{
    enum EStage { Open, Render, Capture };
    const struct
    {
        EMemoryStep eStep;
        EStage eStage;
        const char* pszText;
    } kCases[] = {
        { EMemoryStep::ActivateClient, Open, "Could not retrieve client interface [-5]" },
        { EMemoryStep::ActivateSessionManager, Open, "Could not retrieve session manager [-5]" },
        { EMemoryStep::GetSession, Open, "Could not retrieve session control [-5]" },
        { EMemoryStep::RegisterListener, Open, "Could not retrieve session control [-5]" },
        { EMemoryStep::GetMixFormat, Render, "Failed retrieving mix format [-5]" },
        { EMemoryStep::GetDevicePeriod, Render, "Failed retrieving device period [-5]" },
        { EMemoryStep::Initialize, Render, "Failed Initializing device [-5]" },
        { EMemoryStep::RenderClient, Render, "Failed retrieving renderingclient interface [-5]" },
        { EMemoryStep::Clock, Render, "Failed retrieving audioclock interface [-5]" },
        { EMemoryStep::ClockFrequency, Render, "Failed retrieving stream frequency [-5]" },
        { EMemoryStep::BufferSize, Render, "Failed retrieving buffersize [-5]" },
        { EMemoryStep::GetMixFormat, Capture, "Failed retrieving mix format [-5]" },
        { EMemoryStep::GetDevicePeriod, Capture, "Failed retrieving device period [-5]" },
        { EMemoryStep::Initialize, Capture, "Failed Initializing device [-5]" },
        { EMemoryStep::CaptureClient, Capture, "Failed retrieving captureclient interface [-5]" },
        { EMemoryStep::Clock, Capture, "Failed retrieving audioclock interface [-5]" },
        { EMemoryStep::BufferSize, Capture, "Failed retrieving buffersize [-5]" },
    };
    auto& speaker = m_backend.AddDevice(EDataFlow::Render, "Speakers", "Speakers");
    auto& mic = m_backend.AddDevice(EDataFlow::Capture, "Microphone", "Microphone");
    for (const auto& c : kCases) {
        // Rows marked Open run on the speaker; they fail before a stream's direction matters.
        auto& memory = c.eStage == Capture ? mic : speaker;
        const int iFlow = c.eStage == Capture ? CWmAudioDevice::eCapture : CWmAudioDevice::eRender;
        memory.FailStep(c.eStep, -5);
        CTestDevice device;
        // Fresh for each row, so a text left by an earlier row cannot satisfy the comparison at
        // the end.
        std::string sError;
        const bool bOpened = device.OpenByName(&m_guid, memory.Info().sProductName, iFlow, sError);
        if (c.eStage == Open) {
            EXPECT_FALSE(bOpened);
            EXPECT_FALSE(device.IsOpened());
            // The device is still in scope and was not closed, so the failed open itself must have
            // released the client.
            EXPECT_EQ(0, memory.OpenClients());
        } else {
            ASSERT_TRUE(bOpened) << sError;
            TAudioFormat format;
            int iLatency = 0;
            EXPECT_FALSE(c.eStage == Render ? device.OpenRenderStream(3000, format, iLatency, sError)
                                            : device.OpenCaptureStream(20, 3000, format, sError));
            // No half-opened stream.
            EXPECT_FALSE(c.eStage == Render ? device.StartRender() : device.StartCapture());
            // A failed stream leaves the device open, so the client count is taken after an
            // explicit Close.
            device.Close();
            EXPECT_EQ(0, memory.OpenClients());
        }
        EXPECT_EQ(c.pszText, sError);
        // The two endpoints serve all rows. Without this reset a later row could fail at an
        // earlier step and give that step's text.
        memory.FailStep(c.eStep, 0);
    }
}

// The microphone gets a mono 16-bit format at 44100 Hz while the speaker keeps its default, stereo
// float at 48000 Hz. A stream layer that assumed one fixed format would fail one of the two
// comparisons.
TEST_F(WmAudioDeviceTest, StreamsOpenInTheDevicesFormat)
{
    TMemoryDeviceSetup setup;
    setup.format = MakeIntegerFormat(1, 44100, 16);
    setup.iMinimumPeriod = 150000;
    m_backend.AddDevice(EDataFlow::Capture, "Microphone", "Microphone", setup);
    m_backend.AddDevice(EDataFlow::Render, "Speakers", "Speakers");
    CTestDevice mic;
    ASSERT_TRUE(mic.OpenByName(&m_guid, "Microphone", CWmAudioDevice::eCapture, m_sError));
    TAudioFormat format;
    ASSERT_TRUE(mic.OpenCaptureStream(20, 3000, format, m_sError)) << m_sError;
    EXPECT_EQ(setup.format, format);
    EXPECT_TRUE(mic.StartCapture());
    CTestDevice speakers;
    ASSERT_TRUE(speakers.OpenByName(&m_guid, "Speakers", CWmAudioDevice::eRender, m_sError));
    int iLatency = 0;
    // The format variable still holds the microphone's format here, so the comparison below also
    // shows that the call overwrites it.
    ASSERT_TRUE(speakers.OpenRenderStream(3000, format, iLatency, m_sError)) << m_sError;
    EXPECT_EQ(MakeFloatFormat(2, 48000), format);
    // The 10 ms floor of the render period.
    EXPECT_EQ(10, iLatency);
}

// Both devices open the same endpoint with the same identifier and so share one session. What one
// of them sets can be read through the other, and a change from outside is reported to both.
TEST_F(WmAudioDeviceTest, SessionVolumeAndMute)
{
    auto& speaker = m_backend.AddDevice(EDataFlow::Render, "Speakers", "Speakers");
    CTestDevice device;
    CTestDevice other;
    ASSERT_TRUE(device.OpenByName(&m_guid, "Speakers", CWmAudioDevice::eRender, m_sError));
    ASSERT_TRUE(other.OpenByName(&m_guid, "Speakers", CWmAudioDevice::eRender, m_sError));
    // The session volume exists once a stream does.
    EXPECT_FALSE(device.SetSessionVolume(0.5f));
    TAudioFormat format;
    int iLatency = 0;
    ASSERT_TRUE(device.OpenRenderStream(3000, format, iLatency, m_sError));
    ASSERT_TRUE(other.OpenRenderStream(3000, format, iLatency, m_sError));

    // A change made elsewhere reaches both; the program's own volume
    // change, made with the session's identifier, none of its devices.
    GetAudioSession(speaker.Info().sId, m_guid)->SetVolume(0.25f, nullptr);
    ASSERT_TRUE(device.SetSessionVolume(0.5f));
    // Two volume changes were made and one is reported, so the count tells them apart; the value
    // 0.25 is that of the outside change. Changes flushes first, so a late report of the second
    // would be counted.
    ASSERT_EQ(1u, other.Changes().size());
    ASSERT_EQ(1u, device.Changes().size());
    EXPECT_FLOAT_EQ(0.25f, device.Changes()[0].fVolume);
    EXPECT_FALSE(device.Changes()[0].bMuted);
    float fVolume = 0;
    ASSERT_TRUE(other.GetSessionVolume(&fVolume));
    EXPECT_FLOAT_EQ(0.5f, fVolume);

    // Volume 0.5 halves what is played.
    const std::vector<float> frame(2 * 480, 0.5f);
    ASSERT_TRUE(device.StartRender());
    ASSERT_EQ(0, device.Write(frame));
    m_backend.AdvanceMs(10);
    std::vector<uint8_t> played = speaker.Played();
    ASSERT_EQ(frame.size() * 4, played.size());
    float fSample;
    // Copied out because the recording is a vector of bytes. The sample 0.5 at volume 0.5 gives
    // 0.25, which a float holds exactly, so the comparison needs no tolerance.
    std::memcpy(&fSample, played.data() + played.size() - 4, 4);
    EXPECT_EQ(0.25f, fSample);

    // The own mute change is reported back; muted streams play silence.
    ASSERT_TRUE(device.SetSessionMute(true));
    ASSERT_EQ(2u, device.Changes().size());
    EXPECT_TRUE(device.Changes()[1].bMuted);
    bool bMuted = false;
    ASSERT_TRUE(other.GetSessionMute(&bMuted));
    EXPECT_TRUE(bMuted);
    ASSERT_EQ(0, device.Write(frame));
    m_backend.AdvanceMs(10);
    played = speaker.Played();
    // The recording grows from write to write: 3840 bytes from the audible frame and 3840 from the
    // muted one. The second half alone must be zero.
    ASSERT_EQ(2 * frame.size() * 4, played.size());
    EXPECT_EQ(std::vector<uint8_t>(frame.size() * 4, 0), std::vector<uint8_t>(played.begin() + frame.size() * 4, played.end()));
}

// A format change and a removal must arrive in the order they happened; this test device merely
// records them and does not reopen. After Close the session is notified directly, and the count
// must stay at two. Reasons flushes before it copies, so a notification still under way would show
// up.
TEST_F(WmAudioDeviceTest, DisconnectsReachTheDeviceUntilItCloses)
{
    auto& mic = m_backend.AddDevice(EDataFlow::Capture, "Microphone", "Microphone");
    CTestDevice device;
    ASSERT_TRUE(device.OpenByName(&m_guid, "Microphone", CWmAudioDevice::eCapture, m_sError));
    mic.ChangeFormat(MakeFloatFormat(1, 16000));
    mic.Disconnect(kDisconnectDeviceRemoval);
    EXPECT_EQ((std::vector<int> { kDisconnectFormatChanged, kDisconnectDeviceRemoval }), device.Reasons());
    device.Close();
    GetAudioSession(mic.Info().sId, m_guid)->NotifyDisconnected(kDisconnectServerShutdown);
    EXPECT_EQ(2u, device.Reasons().size());
}

// Closing is tried on a device that was never opened and twice on one with a stream. Afterwards
// the calls that need a stream return false, and the client count is read while the object still
// exists, so it is Close and not the destructor that released it.
TEST_F(WmAudioDeviceTest, CloseIsIdempotent)
{
    auto& speaker = m_backend.AddDevice(EDataFlow::Render, "Speakers", "Speakers");
    CTestDevice never;
    never.Close();
    never.Close();
    CTestDevice device;
    ASSERT_TRUE(device.OpenByName(&m_guid, "Speakers", CWmAudioDevice::eRender, m_sError));
    TAudioFormat format;
    int iLatency = 0;
    ASSERT_TRUE(device.OpenRenderStream(3000, format, iLatency, m_sError));
    device.Close();
    device.Close();
    EXPECT_FALSE(device.IsOpened());
    EXPECT_FALSE(device.StartRender());
    EXPECT_FALSE(device.SetSessionVolume(1.0f));
    EXPECT_EQ(0, speaker.OpenClients());
}

} // namespace
} // namespace VoiceEngine
