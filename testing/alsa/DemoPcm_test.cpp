// The demo's sound devices through ALSA itself, from an asoundrc that
// loads the built module.
#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/TestFolder.h"

namespace {

constexpr unsigned int kRate = 48000;

// Installed as ALSA's error handler while a test provokes refused opens, so that the expected
// messages don't clutter the test output.
void Quiet(const char*, int, const char*, int, const char*, ...) {}

// Appends the low iBytes bytes of uiValue, least significant first, whatever the host's byte
// order: 48000 (0xBB80) in 4 bytes becomes 80 BB 00 00.
void PutLe(std::string& s, uint32_t uiValue, int iBytes)
{
    for (int i = 0; i < iBytes; ++i)
        s.push_back(static_cast<char>((uiValue >> (8 * i)) & 0xFF));
}

std::string MonoWav(uint32_t uiRate, const std::vector<int16_t>& samples)
{
    std::string s = "RIFF";
    // The RIFF size counts what follows this field: 36 header bytes plus two per sample, so 4
    // samples give 44.
    PutLe(s, static_cast<uint32_t>(36 + 2 * samples.size()), 4);
    s += "WAVEfmt ";
    PutLe(s, 16, 4);
    PutLe(s, 1, 2);
    PutLe(s, 1, 2);
    PutLe(s, uiRate, 4);
    // Bytes per second, then bytes per frame: a mono 16-bit frame takes 2.
    PutLe(s, uiRate * 2, 4);
    PutLe(s, 2, 2);
    PutLe(s, 16, 2);
    s += "data";
    PutLe(s, static_cast<uint32_t>(2 * samples.size()), 4);
    for (const int16_t sample : samples)
        PutLe(s, static_cast<uint16_t>(sample), 2);
    return s;
}

class DemoPcmTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The temporary stream is closed at the end of this statement, so the text is complete on
        // disk before ALSA opens the file below.
        std::ofstream(m_folder / "asoundrc") << "pcm_type.zddemo { lib \"" ZD_DEMO_PCM_MODULE "\" }\n"
                                             << "pcm.mic { type zddemo file \"" << (m_folder / "in.wav") << "\" }\n"
                                             << "pcm.speaker { type zddemo file \"" << (m_folder / "out.wav") << "\" }\n";
        snd_input_t* pInput = nullptr;
        ASSERT_GE(snd_config_top(&m_pConfig), 0);
        ASSERT_GE(snd_input_stdio_open(&pInput, (m_folder / "asoundrc").c_str(), "r"), 0);
        ASSERT_GE(snd_config_load(m_pConfig, pInput), 0);
        snd_input_close(pInput);
    }
    void TearDown() override
    {
        // Still null when SetUp failed at its first step, as TearDown runs even then.
        if (m_pConfig)
            snd_config_delete(m_pConfig);
    }

    void WriteInput(uint32_t uiRate, const std::vector<int16_t>& samples)
    {
        std::ofstream(m_folder / "in.wav", std::ios::binary) << MonoWav(uiRate, samples);
    }

    int Open(const char* pszName, snd_pcm_stream_t eStream, snd_pcm_t*& pPcm)
    {
        // The fixture's own configuration is used instead of the machine's. Non-blocking mode
        // keeps a stalled device from hanging a read or write.
        const int iError = snd_pcm_open_lconf(&pPcm, pszName, eStream, SND_PCM_NONBLOCK, m_pConfig);
        if (iError >= 0) {
            // The 0 before the latency forbids ALSA's own resampling, so an 8 kHz input has to be
            // converted by the device. The latency is 40000 µs, which is 1920 frames.
            EXPECT_EQ(0, snd_pcm_set_params(pPcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 0, 40000));
        }
        return iError;
    }

    // Reads uiFrames from a started capture; it never has more than the
    // time since the start gave it.
    std::vector<int16_t> ReadPaced(snd_pcm_t* pPcm, size_t uiFrames)
    {
        // Taken before the start, so the elapsed time is never shorter than the device's running
        // time and the clock check below can't fail by mistake.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(0, snd_pcm_start(pPcm));
        std::vector<int16_t> read;
        while (read.size() < uiFrames) {
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << "the capture stalled";
            // EXPECT_LT records the failure but doesn't leave the loop; this does.
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(20))
                break;
            snd_pcm_wait(pPcm, 100);
            const snd_pcm_sframes_t iAvail = snd_pcm_avail_update(pPcm);
            const double dElapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // 10 ms after the start, frames read plus frames waiting may come to 481 at most. A
            // negative iAvail is an error code and counts as 0.
            EXPECT_LE(static_cast<double>(read.size()) + static_cast<double>(std::max<snd_pcm_sframes_t>(iAvail, 0)),
                dElapsed * kRate + 1)
                << "the device ran ahead of the clock";
            std::vector<int16_t> chunk(static_cast<size_t>(std::max<snd_pcm_sframes_t>(iAvail, 0)));
            const snd_pcm_sframes_t iRead = snd_pcm_readi(pPcm, chunk.data(), chunk.size());
            if (iRead > 0)
                read.insert(read.end(), chunk.begin(), chunk.begin() + iRead);
        }
        // The last chunk may overshoot. The minimum keeps a stalled, short read short; padding it
        // with zeros would look like silence to the caller.
        read.resize(std::min(read.size(), uiFrames));
        return read;
    }

    std::string ReadFile(const std::string& sName)
    {
        std::ifstream file(m_folder / sName, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), {}};
    }

    Zeq::Platform::CTestFolder m_folder;
    snd_config_t* m_pConfig = nullptr;
};

TEST_F(DemoPcmTest, CaptureSpeaksTheFileAtFortyEightKilohertzOnTheClockThenSilence)
{
    struct TCase
    {
        uint32_t uiRate;
        std::vector<int16_t> input;
        std::vector<int16_t> expected;
    };
    // At 8000 Hz each input step spans 6 output frames, filled in linearly: 0 to 600 rises by 100,
    // 600 to -600 falls by 200, and after the last sample the signal climbs by 100 towards
    // silence.
    const TCase cases[] = {
        {48000, {100, -200, 300}, {100, -200, 300, 0, 0, 0, 0, 0}},
        {8000, {0, 600, -600}, {0, 100, 200, 300, 400, 500, 600, 400, 200, 0, -200, -400, -600, -500, -400, -300}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.uiRate);
        WriteInput(test.uiRate, test.input);
        snd_pcm_t* pPcm = nullptr;
        ASSERT_EQ(0, Open("mic", SND_PCM_STREAM_CAPTURE, pPcm));
        const std::vector<int16_t> read = ReadPaced(pPcm, kRate / 10);
        snd_pcm_close(pPcm);
        // Must be fatal, because the iterator ranges below need the full 4800 frames.
        ASSERT_EQ(kRate / 10, read.size());
        EXPECT_EQ(test.expected, std::vector<int16_t>(read.begin(), read.begin() + test.expected.size()));
        EXPECT_EQ(std::vector<int16_t>(10, 0), std::vector<int16_t>(read.end() - 10, read.end()));
    }
}

TEST_F(DemoPcmTest, CaptureRefusesAnInputThatIsNoMonoWavOrLongerThanFiveMinutes)
{
    std::ofstream(m_folder / "in.wav") << "not a wave file";
    snd_pcm_t* pPcm = nullptr;
    snd_lib_error_set_handler(Quiet);
    EXPECT_LT(Open("mic", SND_PCM_STREAM_CAPTURE, pPcm), 0);
    // One sample more than 300 seconds at 8000 Hz is refused; exactly 2,400,000 samples, further
    // down, must open.
    WriteInput(8000, std::vector<int16_t>(8000 * 300 + 1, 1));
    EXPECT_LT(Open("mic", SND_PCM_STREAM_CAPTURE, pPcm), 0);
    WriteInput(8000, std::vector<int16_t>(8000 * 300, 1));
    ASSERT_EQ(0, Open("mic", SND_PCM_STREAM_CAPTURE, pPcm));
    snd_pcm_close(pPcm);
    snd_lib_error_set_handler(nullptr);
}

TEST_F(DemoPcmTest, PlaybackIsWrittenToItsFileWhenTheStreamCloses)
{
    // A stream that played nothing leaves the file alone.
    std::ofstream(m_folder / "out.wav") << "earlier";
    snd_pcm_t* pPcm = nullptr;
    ASSERT_EQ(0, Open("speaker", SND_PCM_STREAM_PLAYBACK, pPcm));
    snd_pcm_close(pPcm);
    EXPECT_EQ("earlier", ReadFile("out.wav"));

    ASSERT_EQ(0, Open("speaker", SND_PCM_STREAM_PLAYBACK, pPcm));
    const std::vector<int16_t> played = {1000, -1000, 2000, -2000};
    // Four frames are too few to start the stream by themselves, hence the explicit start that
    // follows.
    ASSERT_EQ(4, snd_pcm_writei(pPcm, played.data(), played.size()));
    ASSERT_EQ(0, snd_pcm_start(pPcm));
    // The four frames are played within a period; the stream then runs dry.
    const auto start = std::chrono::steady_clock::now();
    while (snd_pcm_state(pPcm) == SND_PCM_STATE_RUNNING && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        snd_pcm_wait(pPcm, 100);
        // Makes ALSA refresh the play position, so that the loop can see the stream run dry.
        snd_pcm_avail_update(pPcm);
    }
    EXPECT_EQ(SND_PCM_STATE_XRUN, snd_pcm_state(pPcm));
    snd_pcm_close(pPcm);
    // The length 52 (44 header bytes and 8 of samples) is given because the literal contains zero
    // bytes, at the first of which the string would otherwise end. 1000 is 0x03E8, stored as E8
    // 03.
    EXPECT_EQ(std::string("RIFF\x2c\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x80\xbb\0\0\0\x77\x01\0\x02\0\x10\0data\x08\0\0\0"
                          "\xe8\x03\x18\xfc\xd0\x07\x30\xf8",
                  52),
        ReadFile("out.wav"));
}

} // namespace
