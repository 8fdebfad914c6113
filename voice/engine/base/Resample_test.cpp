/*
 * Runs both resamplers on generated PCM and float blocks and checks sample counts, exact sample
 * values, tone levels and refusals. Formats come from Pcm and Extensible, microphone input mostly
 * from Tone, and Rms turns output into a level. Microphone tests feed device bytes and read engine
 * samples; speaker tests go the other way. The fixture's m_trace holds the messages written during
 * a test, so several tests also compare the exact trace text.
 */
#include "voice/engine/base/MicResample.h"
#include "voice/engine/base/SpeakerResample.h"
#include "voice/engine/base/VoiceTraceTesting.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace VoiceEngine {
namespace {

using MicResampleTest = VoiceTraceFixture;
using SpeakerResampleTest = VoiceTraceFixture;

TWaveFormat Pcm(int iChannels, uint32_t uiRate, int iBits)
{
    TWaveFormat format;
    MakeWaveFormat(iChannels == 2, uiRate, static_cast<uint16_t>(iBits), format);
    // MakeWaveFormat is only told stereo or not, so the channel count and the block align are set
    // here from the arguments: two 24-bit channels give 2 * 24 / 8 = 6 bytes a frame.
    format.usChannels = static_cast<uint16_t>(iChannels);
    format.usBlockAlign = static_cast<uint16_t>(iChannels * iBits / 8);
    return format;
}

// WAVE_FORMAT_EXTENSIBLE with the PCM (1) or float (3) sub-format.
TWaveFormat Extensible(int iChannels, uint32_t uiRate, int iContainer, int iValid, uint8_t ucSubFormat)
{
    TWaveFormat format = Pcm(iChannels, uiRate, iContainer);
    format.usFormatTag = kWaveFormatExtensible;
    format.usSize = 22;
    // Two bytes of valid bits, four of channel mask, then the 16-byte sub-format identifier, whose
    // first byte is the code: 22 bytes in all, the least ReadDeviceFormat accepts.
    format.vExtra = {static_cast<uint8_t>(iValid), 0, 3, 0, 0, 0, ucSubFormat, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0,
        0xAA, 0, 0x38, 0x9B, 0x71};
    return format;
}

// A sine as device bytes, the same in each channel, with the amplitude in 16-bit units. Anything
// not tagged as plain float gets two-byte samples, so PCM callers must pass a 16-bit format. The
// phase starts at 0 on each call; a tone for several blocks is therefore made in one piece and cut
// up.
std::vector<uint8_t> Tone(const TWaveFormat& format, int iFrames, double dHz, double dAmplitude)
{
    const int iChannels = format.usChannels;
    std::vector<uint8_t> bytes(static_cast<size_t>(iFrames) * format.usBlockAlign);
    for (int i = 0; i < iFrames; ++i) {
        const double x = dAmplitude * std::sin(2.0 * M_PI * dHz * i / format.uiSamplesPerSec);
        for (int c = 0; c < iChannels; ++c) {
            uint8_t* p = bytes.data() + static_cast<size_t>(i) * format.usBlockAlign + c * format.usBitsPerSample / 8;
            if (format.usFormatTag == kWaveFormatFloat) {
                const float f = static_cast<float>(x / 32768.0);
                std::memcpy(p, &f, 4);
            } else {
                const int16_t s = static_cast<int16_t>(std::lround(x));
                std::memcpy(p, &s, 2);
            }
        }
    }
    return bytes;
}

// The root mean square, which for a whole sine is its amplitude over the square root of 2: 10000
// gives about 7071. The count must not be 0.
double Rms(const int16_t* p, int iCount)
{
    double d = 0.0;
    for (int i = 0; i < iCount; ++i)
        d += double(p[i]) * p[i];
    return std::sqrt(d / iCount);
}

// One conversion: iFrames at uiRate go in and iExpected samples at iTarget must come out.
struct TMicCase
{
    int iChannels;
    uint32_t uiRate;
    int iFrames;
    int iTarget;
    int iExpected;
};

TEST_F(MicResampleTest, BlocksGiveTheirCountsAtBothTargets)
{
    // Covers each route through Process. Decimation: 960 / 3 = 320. Interpolation: 441 / 5.5125 =
    // 80. Doubling first: 110 frames at 11025 Hz become 220, and 220 / 2.75625 = 79.8 is rounded
    // up to 80.
    const TMicCase cases[] = {
        {2, 48000, 960, 16000, 320},
        {2, 48000, 960, 8000, 160},
        {1, 44100, 441, 8000, 80},
        {2, 44100, 441, 16000, 160},
        {1, 11025, 110, 8000, 80},
        {1, 11025, 110, 16000, 160},
        {1, 8000, 160, 16000, 320},
        {1, 8000, 160, 8000, 160},
        {1, 16000, 320, 8000, 160},
        {1, 22050, 441, 8000, 160},
        {1, 32000, 640, 8000, 160},
        {1, 88200, 1764, 16000, 320},
        {1, 96000, 1920, 8000, 160},
        {1, 176400, 3528, 16000, 320},
        {1, 192000, 3840, 16000, 320},
    };
    for (const TMicCase& c : cases) {
        const TWaveFormat format = Pcm(c.iChannels, c.uiRate, 16);
        CMicResample mic;
        ASSERT_TRUE(mic.Init(format, c.iTarget)) << c.uiRate;
        const std::vector<uint8_t> block = Tone(format, c.iFrames, 1000.0, 8000.0);
        const int16_t* pSamples = nullptr;
        // Starts at a count no conversion can give, so a call that left it unwritten would show.
        int iCount = -1;
        mic.Process(block.data(), static_cast<int>(block.size()), pSamples, iCount);
        EXPECT_EQ(iCount, c.iExpected) << c.uiRate << " to " << c.iTarget;
    }
    EXPECT_TRUE(m_trace.Messages().empty());
}

TEST_F(MicResampleTest, FoldsEveryWidthToSixteenBitMono)
{
    // One device frame and the single mono sample it must become.
    struct TFold
    {
        const char* pszName;
        TWaveFormat format;
        std::vector<uint8_t> frame;
        int16_t sExpected;
    };
    TWaveFormat floatStereo = Pcm(2, 16000, 32);
    floatStereo.usFormatTag = kWaveFormatFloat;
    TWaveFormat floatMono = Pcm(1, 16000, 32);
    floatMono.usFormatTag = kWaveFormatFloat;
    auto floats = [](std::initializer_list<float> values) {
        std::vector<uint8_t> bytes(values.size() * 4);
        std::memcpy(bytes.data(), values.begin(), bytes.size());
        return bytes;
    };
    // The low bytes of wide samples are dropped: 0x56 0x34 0x12 gives 0x1234. Stereo halves each
    // side, so 0x1000 and 0x2000 give 0x0800 + 0x1000 = 0x1800, while 0xC000 and 0x4000 cancel to
    // 0. Float 1.0 scales to 32768 and saturates at 32767, but -1.0 fits exactly.
    const TFold folds[] = {
        {"24-bit mono", Pcm(1, 16000, 24), {0x56, 0x34, 0x12}, 0x1234},
        {"24-bit stereo", Pcm(2, 16000, 24), {0x00, 0x00, 0x10, 0x00, 0x00, 0x20}, 0x1800},
        {"32-bit mono", Pcm(1, 16000, 32), {0x78, 0x56, 0x34, 0x12}, 0x1234},
        {"32-bit stereo", Pcm(2, 16000, 32), {0, 0, 0x00, 0xC0, 0, 0, 0x00, 0x40}, 0},
        {"16-bit stereo", Pcm(2, 16000, 16), {0xFF, 0x7F, 0xFF, 0x7F}, 32766},
        {"8-bit mono", Pcm(1, 16000, 8), {0x00}, -32768},
        {"8-bit stereo", Pcm(2, 16000, 8), {0xFF, 0x80}, 127 * 128},
        {"float stereo", floatStereo, floats({0.5f, 0.5f}), 16384},
        {"float mono full scale", floatMono, floats({1.0f}), 32767},
        {"float mono negative", floatMono, floats({-1.0f}), -32768},
        {"float mono too loud", floatMono, floats({-4.0f}), -32768},
        {"float mono NaN", floatMono, floats({std::nanf("")}), 0},
        {"extensible 24 in 32", Extensible(1, 16000, 32, 24, 1), {0x00, 0x56, 0x34, 0x12}, 0x1234},
        {"extensible float", Extensible(2, 16000, 32, 32, 3), floats({0.25f, -0.75f}), -8192},
    };
    for (const TFold& fold : folds) {
        CMicResample mic;
        // Device and target rate are equal, so neither filter nor interpolation touches the value
        // and the fold is seen alone.
        ASSERT_TRUE(mic.Init(fold.format, 16000)) << fold.pszName;
        const int16_t* pSamples = nullptr;
        int iCount = 0;
        mic.Process(fold.frame.data(), static_cast<int>(fold.frame.size()), pSamples, iCount);
        ASSERT_EQ(iCount, 1) << fold.pszName;
        EXPECT_EQ(pSamples[0], fold.sExpected) << fold.pszName;
    }
}

// A block long enough for the loop's vector body: every frame folds as it
// would alone, wherever it sits in the block.
TEST_F(MicResampleTest, FoldsABlockOfStereoFloatFrameByFrame)
{
    struct TFrame
    {
        float fLeft;
        float fRight;
        int16_t sExpected;
    };
    // A NaN side counts as 0 and leaves half of the other: 0.5 * 16384 = 8192. At 4.0 both sides
    // clamp to 32767 and their sum clamps again.
    const TFrame frames[] = {
        {0.5f, 0.5f, 16384},
        {std::nanf(""), 0.5f, 8192},
        {4.0f, 4.0f, 32767},
        {-4.0f, -4.0f, -32768},
        {1.0f, -1.0f, 0},
        {-0.0f, std::nanf(""), 0},
        {0.25f, -0.75f, -8192},
    };
    TWaveFormat floatStereo = Pcm(2, 16000, 32);
    floatStereo.usFormatTag = kWaveFormatFloat;
    CMicResample mic;
    ASSERT_TRUE(mic.Init(floatStereo, 16000));
    // Seven patterns over 61 frames put each pattern in each lane of a loop eight frames wide, and
    // the 5 frames left over exercise its scalar remainder.
    constexpr int kFrames = 61;
    std::vector<float> block;
    std::vector<int16_t> expected;
    for (int i = 0; i < kFrames; ++i) {
        const TFrame& frame = frames[static_cast<size_t>(i) % std::size(frames)];
        block.push_back(frame.fLeft);
        block.push_back(frame.fRight);
        expected.push_back(frame.sExpected);
    }
    const int16_t* pSamples = nullptr;
    int iCount = 0;
    mic.Process(reinterpret_cast<const uint8_t*>(block.data()), kFrames * 8, pSamples, iCount);
    ASSERT_EQ(kFrames, iCount);
    EXPECT_EQ(expected, std::vector<int16_t>(pSamples, pSamples + iCount));
}

TEST_F(MicResampleTest, RefusesWhatItCannotConvert)
{
    CMicResample mic;
    EXPECT_FALSE(mic.Init(Pcm(1, 12000, 16), 8000));
    TWaveFormat twenty = Pcm(1, 16000, 16);
    // The block align stays at 2 bytes, and 20 / 8 is also 2, so ReadDeviceFormat lets this
    // through and the width check in Init has to refuse it.
    twenty.usBitsPerSample = 20;
    EXPECT_FALSE(mic.Init(twenty, 8000));
    EXPECT_EQ(m_trace.Messages(),
        (std::vector<std::string> {
            "Could not start lowlevel microphone device due to the fact that a sample frequency of 12000 Hz is not "
            "supported",
            "Could not start lowlevel microphone device due to the fact 20 bits are not supported"}));

    TWaveFormat noChannels = Pcm(1, 16000, 16);
    noChannels.usChannels = 0;
    TWaveFormat noAlign = Pcm(2, 16000, 16);
    noAlign.usBlockAlign = 0;
    TWaveFormat shortAlign = Pcm(2, 16000, 16);
    // One byte short of the 2 * 2 that two 16-bit channels need.
    shortAlign.usBlockAlign = 3;
    // The identifier's tail is right but code 2 is neither PCM nor float.
    TWaveFormat unknownGuid = Extensible(1, 16000, 16, 16, 2);
    TWaveFormat shortExtensible = Extensible(1, 16000, 16, 16, 1);
    // Cut off inside the identifier, below the 22 bytes SubFormatCode needs before it reads any.
    shortExtensible.vExtra.resize(10);
    TWaveFormat alaw = Pcm(1, 8000, 8);
    alaw.usFormatTag = 6;
    for (const TWaveFormat& format : {noChannels, noAlign, shortAlign, unknownGuid, shortExtensible, alaw})
        EXPECT_FALSE(mic.Init(format, 8000));
    EXPECT_FALSE(mic.Init(Pcm(1, 16000, 16), 11025));

    // More than a second of device audio in one block is refused.
    ASSERT_TRUE(mic.Init(Pcm(1, 8000, 16), 8000));
    // One frame more than the 8000 that make a second at this rate, two bytes each.
    std::vector<uint8_t> block(2 * 8001);
    const int16_t* pSamples = nullptr;
    int iCount = -1;
    mic.Process(block.data(), static_cast<int>(block.size()), pSamples, iCount);
    EXPECT_EQ(iCount, 0);
    // Exactly one second is still accepted, and the refusal just before has not stopped the
    // resampler.
    mic.Process(block.data(), 2 * 8000, pSamples, iCount);
    EXPECT_EQ(iCount, 8000);
}

TEST_F(MicResampleTest, ToneLevelsSurviveEveryRateStepAndAliasesAreStopped)
{
    for (uint32_t uiRate : {8000u, 11025u, 16000u, 22050u, 32000u, 44100u, 48000u, 88200u, 96000u, 176400u, 192000u}) {
        for (int iTarget : {8000, 16000}) {
            const TWaveFormat format = Pcm(1, uiRate, 16);
            CMicResample mic;
            ASSERT_TRUE(mic.Init(format, iTarget));
            // Blocks of 20 ms; 11025 / 50 is truncated to 220 frames.
            const int iFrames = static_cast<int>(uiRate / 50);
            const std::vector<uint8_t> tone = Tone(format, iFrames * 10, 1000.0, 10000.0);
            std::vector<int16_t> out;
            // Ten successive blocks of one continuous tone go through the same resampler, so
            // filter state and history must carry over for the level to hold.
            for (int b = 0; b < 10; ++b) {
                const int16_t* pSamples = nullptr;
                int iCount = 0;
                mic.Process(tone.data() + static_cast<size_t>(b) * iFrames * 2, iFrames * 2, pSamples, iCount);
                // Copied at once, because the samples are only valid until the next Process.
                out.insert(out.end(), pSamples, pSamples + iCount);
            }
            // After the filter has settled.
            const int iSkip = static_cast<int>(out.size() / 2);
            // The level against the input sine's own, so 0 dB means unchanged.
            const double dDb = 20.0 * std::log10(Rms(out.data() + iSkip, static_cast<int>(out.size()) - iSkip)
                / (10000.0 / std::sqrt(2.0)));
            // Inside the designs' 1 dB passband ripple, plus a little for the rounding.
            EXPECT_GE(dDb, -1.15) << uiRate << " to " << iTarget;
            EXPECT_LE(dDb, 0.15) << uiRate << " to " << iTarget;
        }
    }
    const TWaveFormat format = Pcm(1, 48000, 16);
    CMicResample mic;
    ASSERT_TRUE(mic.Init(format, 16000));
    // 9000 Hz lies above the 8000 Hz that a 16000 Hz stream can hold. Decimated unfiltered, it
    // would come back at 16000 - 9000 = 7000 Hz with its full level.
    const std::vector<uint8_t> tone = Tone(format, 9600, 9000.0, 10000.0);
    const int16_t* pSamples = nullptr;
    int iCount = 0;
    mic.Process(tone.data(), static_cast<int>(tone.size()), pSamples, iCount);
    ASSERT_EQ(iCount, 3200);
    // Only the second half is measured, after the filter has settled; the floor of 1e-3 keeps the
    // logarithm finite if the output is all zeros.
    EXPECT_LE(20.0 * std::log10(std::max(Rms(pSamples + 1600, 1600), 1e-3) / (10000.0 / std::sqrt(2.0))), -60.0);
}

// The source is raised by a whole factor, 8000 * 6 = 48000, and then taken down to the output rate
// given with each call. The 160 samples last 20 ms: 44100 Hz needs 882 frames, and a rate 1 %
// higher 890.82, of which 890 are complete.
TEST_F(SpeakerResampleTest, WritesDeviceFramesAtTheOutputRate)
{
    const TWaveFormat format = Pcm(2, 44100, 16);
    std::vector<int16_t> samples(160);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * 1000.0 * i / 8000.0));
    for (const auto& [dRate, iFrames] : {std::pair {44100.0, 882}, std::pair {44541.0, 890}}) {
        CSpeakerResample speaker;
        ASSERT_TRUE(speaker.Init(format, 8000));
        EXPECT_EQ(speaker.GetFactor(), 6);
        EXPECT_EQ(speaker.GetIntermediateRate(), 48000);
        const uint8_t* pOut = nullptr;
        int iBytes = 0;
        speaker.Process(dRate, samples.data(), 160, pOut, iBytes);
        ASSERT_EQ(iBytes, iFrames * 4) << dRate;
        // Both 16-bit channels of a frame must carry the same mono sample.
        for (int i = 0; i < iFrames; ++i)
            ASSERT_EQ(std::memcmp(pOut + 4 * i, pOut + 4 * i + 2, 2), 0) << i;
    }
}

// Plays one signal through five device formats and uses the 16-bit mono output as the reference
// for the others, so the test pins how a sample is laid out in each width and not its value.
TEST_F(SpeakerResampleTest, EveryWidthCarriesTheSameSample)
{
    std::vector<int16_t> samples(320);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(12000.0 * std::sin(2.0 * M_PI * 700.0 * i / 16000.0));
    // A new resampler for each format gives all runs the same starting state, without which their
    // samples could not be compared one by one. The bytes are copied out before it goes out of
    // scope.
    auto run = [&](const TWaveFormat& format, std::vector<uint8_t>& bytes) {
        CSpeakerResample speaker;
        ASSERT_TRUE(speaker.Init(format, 16000));
        const uint8_t* pOut = nullptr;
        int iBytes = 0;
        speaker.Process(48000.0, samples.data(), 320, pOut, iBytes);
        ASSERT_NE(pOut, nullptr);
        bytes.assign(pOut, pOut + iBytes);
    };
    std::vector<uint8_t> pcm16;
    std::vector<uint8_t> stereo16;
    std::vector<uint8_t> pcm24;
    std::vector<uint8_t> pcm32;
    std::vector<uint8_t> floats;
    run(Pcm(1, 48000, 16), pcm16);
    run(Pcm(2, 48000, 16), stereo16);
    run(Pcm(1, 48000, 24), pcm24);
    run(Extensible(2, 48000, 32, 32, 1), pcm32);
    run(Extensible(1, 48000, 32, 32, 3), floats);
    const size_t uiFrames = pcm16.size() / 2;
    // 20 ms at 48000 Hz are nominally 960 frames; the margin allows for some held back, while
    // still ruling out an almost empty comparison.
    ASSERT_GT(uiFrames, 900u);
    ASSERT_EQ(stereo16.size(), uiFrames * 4);
    ASSERT_EQ(pcm24.size(), uiFrames * 3);
    ASSERT_EQ(pcm32.size(), uiFrames * 8);
    ASSERT_EQ(floats.size(), uiFrames * 4);
    for (size_t i = 0; i < uiFrames; ++i) {
        int16_t s;
        std::memcpy(&s, pcm16.data() + 2 * i, 2);
        ASSERT_EQ(std::memcmp(stereo16.data() + 4 * i, &s, 2), 0) << i;
        ASSERT_EQ(std::memcmp(stereo16.data() + 4 * i + 2, &s, 2), 0) << i;
        // The 16-bit sample fills the upper two bytes and the lowest is zero.
        ASSERT_EQ(pcm24[3 * i], 0) << i;
        ASSERT_EQ(std::memcmp(pcm24.data() + 3 * i + 1, &s, 2), 0) << i;
        const uint8_t* p32 = pcm32.data() + 8 * i;
        ASSERT_EQ(p32[0] | p32[1], 0) << i;
        ASSERT_EQ(std::memcmp(p32 + 2, &s, 2), 0) << i;
        ASSERT_EQ(std::memcmp(p32, p32 + 4, 4), 0) << i;
        float f;
        std::memcpy(&f, floats.data() + 4 * i, 4);
        // Exact equality is right here: a 16-bit integer over a power of two has an exact float
        // value.
        ASSERT_EQ(f, s / 32768.0f) << i;
    }
}

// Ten 20 ms blocks for each pair of rates, checked for length, level and smoothness. 11025 Hz is
// left out since the speaker side refuses it, as a later test shows.
TEST_F(SpeakerResampleTest, ToneLevelsSurviveEveryDeviceRate)
{
    for (uint32_t uiRate : {8000u, 16000u, 22050u, 32000u, 44100u, 48000u, 88200u, 96000u, 176400u, 192000u}) {
        for (int iSource : {8000, 16000}) {
            CSpeakerResample speaker;
            ASSERT_TRUE(speaker.Init(Pcm(1, uiRate, 16), iSource));
            const int N = iSource / 50;
            std::vector<int16_t> out;
            for (int b = 0; b < 10; ++b) {
                std::vector<int16_t> frame(static_cast<size_t>(N));
                // The phase runs on over b * N + i, so the tone has no break of its own at a block
                // edge and any jump in the output comes from the resampler.
                for (int i = 0; i < N; ++i)
                    frame[static_cast<size_t>(i)]
                        = static_cast<int16_t>(std::lround(10000.0 * std::sin(2.0 * M_PI * 1000.0 * (b * N + i) / iSource)));
                const uint8_t* pOut = nullptr;
                int iBytes = 0;
                speaker.Process(uiRate, frame.data(), N, pOut, iBytes);
                ASSERT_NE(pOut, nullptr);
                const size_t uiAt = out.size();
                out.resize(uiAt + static_cast<size_t>(iBytes) / 2);
                std::memcpy(out.data() + uiAt, pOut, static_cast<size_t>(iBytes));
            }
            // Ten blocks of 20 ms are a fifth of a second: 44100 Hz should give about 8820 frames.
            EXPECT_NEAR(static_cast<double>(out.size()), uiRate / 5.0, 3.0) << uiRate;
            const int iSkip = static_cast<int>(out.size() / 2);
            const double dDb = 20.0 * std::log10(Rms(out.data() + iSkip, static_cast<int>(out.size()) - iSkip)
                / (10000.0 / std::sqrt(2.0)));
            EXPECT_GE(dDb, -1.15) << iSource << " to " << uiRate;
            EXPECT_LE(dDb, 0.15) << iSource << " to " << uiRate;
            // No seam where blocks meet or within one: neighbouring frames
            // differ by little more than the tone's steepest step.
            int iWorst = 0;
            for (size_t i = static_cast<size_t>(iSkip); i + 1 < out.size(); ++i)
                iWorst = std::max(iWorst, std::abs(out[i + 1] - out[i]));
            // The largest difference between neighbouring samples of a sine, reached around its
            // zero crossing: at 8000 Hz 20000 * sin(pi / 8) is about 7654, at 48000 Hz about 1308.
            const double dSteepest = 2.0 * 10000.0 * std::sin(M_PI * 1000.0 / uiRate);
            EXPECT_LE(iWorst, 1.15 * dSteepest) << iSource << " to " << uiRate;
        }
    }
    // 88200 Hz is served but not in the list of rates.
    const std::string sNotice = "The samplefrequency of 88200 configured for this speaker device is not supported";
    // Two notices, one for each source rate the 88200 Hz device was set up with.
    EXPECT_EQ(m_trace.Messages(), (std::vector<std::string> {sNotice, sNotice}));
}

TEST_F(SpeakerResampleTest, StepsOfMoreThanThreeSamplesKeepTheStreamWhole)
{
    // A 16 kHz source on an 8000 Hz device runs its interpolator at 32 kHz,
    // four samples a step; a corrected rate makes the positions fractional,
    // so a step can land beyond the samples held.
    for (double dRate : {7993.0, 8003.5}) {
        CSpeakerResample speaker;
        ASSERT_TRUE(speaker.Init(Pcm(1, 8000, 16), 16000));
        std::vector<int16_t> out;
        // Fifty blocks of 320 samples at 16000 Hz make one second, so the frame total should equal
        // dRate itself. Losing one frame a block would leave it 50 short, far outside the
        // tolerance of 2.
        for (int b = 0; b < 50; ++b) {
            std::vector<int16_t> frame(320);
            for (int i = 0; i < 320; ++i)
                frame[static_cast<size_t>(i)]
                    = static_cast<int16_t>(std::lround(10000.0 * std::sin(2.0 * M_PI * 1000.0 * (b * 320 + i) / 16000.0)));
            const uint8_t* pOut = nullptr;
            int iBytes = 0;
            speaker.Process(dRate, frame.data(), 320, pOut, iBytes);
            ASSERT_NE(pOut, nullptr);
            const size_t uiAt = out.size();
            out.resize(uiAt + static_cast<size_t>(iBytes) / 2);
            std::memcpy(out.data() + uiAt, pOut, static_cast<size_t>(iBytes));
        }
        // A position lost at a block edge would cost a frame a block.
        EXPECT_NEAR(static_cast<double>(out.size()), dRate, 2.0) << dRate;
        const int iSkip = static_cast<int>(out.size() / 2);
        const double dDb = 20.0 * std::log10(Rms(out.data() + iSkip, static_cast<int>(out.size()) - iSkip)
            / (10000.0 / std::sqrt(2.0)));
        EXPECT_GE(dDb, -1.15) << dRate;
        EXPECT_LE(dDb, 0.15) << dRate;
    }
}

TEST_F(SpeakerResampleTest, SetUpAgainItPlaysAsANewOne)
{
    // The second stream starts from silence, not from the first one's last
    // samples. A device consuming faster than the intermediate rate (steps
    // below one sample) interpolates its first frames from that history.
    struct TCase {
        // The device format and the engine rate feeding it, set up once in a fresh resampler and
        // once in a used one.
        TWaveFormat format;
        int iSourceRate;
    };
    for (const TCase& c : {TCase {Pcm(1, 8000, 16), 16000}, TCase {Pcm(2, 44100, 16), 8000}}) {
        const int iCount = c.iSourceRate / 50;
        std::vector<int16_t> frame(static_cast<size_t>(iCount));
        // The phase offset makes the signal start at about 10098 and not at zero, so the first
        // frames depend clearly on what the interpolator held before them.
        for (int i = 0; i < iCount; ++i)
            frame[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(12000.0 * std::sin(0.3 * i + 1.0)));
        // Asking for 1.5 times the intermediate rate gives a step of two thirds of a sample. No
        // output comes back as an empty vector, which the check on the fresh run rules out.
        const auto play = [&](CSpeakerResample& speaker) {
            const uint8_t* pOut = nullptr;
            int iBytes = 0;
            speaker.Process(1.5 * speaker.GetIntermediateRate(), frame.data(), iCount, pOut, iBytes);
            return pOut ? std::vector<uint8_t>(pOut, pOut + iBytes) : std::vector<uint8_t> {};
        };
        CSpeakerResample fresh;
        ASSERT_TRUE(fresh.Init(c.format, c.iSourceRate));
        const std::vector<uint8_t> expected = play(fresh);
        ASSERT_FALSE(expected.empty());

        CSpeakerResample again;
        ASSERT_TRUE(again.Init(c.format, c.iSourceRate));
        // Three blocks fill the filter and the history with signal, so anything kept across Stop
        // and Init would change the bytes compared below.
        for (int b = 0; b < 3; ++b)
            play(again);
        again.Stop();
        ASSERT_TRUE(again.Init(c.format, c.iSourceRate));
        EXPECT_EQ(play(again), expected) << c.format.uiSamplesPerSec;
    }
}

// The microphone side takes 11025 Hz, the speaker side does not. The notice about the rate is not
// itself the refusal, as 88200 Hz gets it too and works; here Init fails at the filter, for which
// no design is found.
TEST_F(SpeakerResampleTest, AnUnlistedDeviceRateFailsAfterItsTrace)
{
    CSpeakerResample speaker;
    EXPECT_FALSE(speaker.Init(Pcm(2, 11025, 16), 8000));
    EXPECT_EQ(m_trace.Messages(),
        (std::vector<std::string> {"The samplefrequency of 11025 configured for this speaker device is not supported",
            "CAudioPassFilter - No filter for SourceFreq=0 FilterFreq=8000",
            "CSpeakerResample - Lowpass filter init failed, not enough memory"}));
    const uint8_t* pOut = nullptr;
    int iBytes = -1;
    int16_t samples[160] = {};
    speaker.Process(8000.0, samples, 160, pOut, iBytes);
    EXPECT_EQ(pOut, nullptr);
    // After the failed Init, Process returns without writing the byte count, so a caller must set
    // its own starting values and test the pointer.
    EXPECT_EQ(iBytes, -1);
}

} // namespace
} // namespace VoiceEngine
