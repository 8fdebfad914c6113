#include "voice/processing/DtmfDetector.h"
#include "voice/engine/base/VoiceTraceTesting.h"

#include <gtest/gtest.h>
#include <spandsp.h>

#include <cmath>
#include <string>
#include <vector>

namespace VoiceEngine {
namespace {

constexpr const char* kDigits = "123456789*0#ABCD";

struct TReport
{
    char cDigit;
    size_t uiFrame;
};

// Feeds whole frames (the tail padded with silence) and collects the reports.
std::vector<TReport> Detect(CDtmfDetector& detector, std::vector<int16_t> signal, int nFrameLen)
{
    signal.resize((signal.size() + static_cast<size_t>(nFrameLen) - 1) / static_cast<size_t>(nFrameLen)
            * static_cast<size_t>(nFrameLen)
        + 4 * static_cast<size_t>(nFrameLen));
    std::vector<TReport> reports;
    for (size_t i = 0; i * static_cast<size_t>(nFrameLen) < signal.size(); ++i) {
        char c = 0;
        if (detector.DetectInFrame(signal.data() + i * static_cast<size_t>(nFrameLen), c))
            reports.push_back({c, i});
    }
    return reports;
}

std::vector<int16_t> Tone(char cDigit, int nRate)
{
    CAlignedBuffer<int16_t> buffer;
    int nCount = 0;
    EXPECT_TRUE(GenerateDtmfTone(cDigit, nRate, buffer, nCount));
    return std::vector<int16_t>(buffer.Data(), buffer.Data() + nCount);
}

class DtmfTest : public VoiceTraceFixture
{
};

TEST_F(DtmfTest, EveryGeneratedDigitIsReportedOnceAfterItsTone)
{
    for (int nRate : {8000, 16000}) {
        const int nFrameLen = nRate / 50;
        for (const char* p = kDigits; *p; ++p) {
            SCOPED_TRACE(std::string("digit ") + *p + " at " + std::to_string(nRate));
            CDtmfDetector detector;
            ASSERT_TRUE(detector.Init(nFrameLen, nRate));
            const auto reports = Detect(detector, Tone(*p, nRate), nFrameLen);
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0].cDigit, *p);
            // The tone fills frames 0-4; the report comes once it has ended.
            EXPECT_GE(reports[0].uiFrame, 5u);
            EXPECT_LE(reports[0].uiFrame, 6u);
        }
    }
    EXPECT_EQ(m_trace.Messages().back(), "CDetectDtmf - report digit D received");
}

TEST_F(DtmfTest, ToneInOneWindowOnlyIsNeverReported)
{
    CDtmfDetector detector;
    ASSERT_TRUE(detector.Init(160, 8000));
    const auto tone = Tone('5', 8000);
    // 100 samples at the start of a frame: the next window keeps only the
    // frame's last 45 samples, which are silent.
    std::vector<int16_t> signal(160 * 3, 0);
    std::copy(tone.begin(), tone.begin() + 100, signal.begin() + 160);
    EXPECT_TRUE(Detect(detector, signal, 160).empty());
}

TEST_F(DtmfTest, SwitchWithoutPauseReportsOnlyTheSecondDigit)
{
    for (int nRate : {8000, 16000}) {
        CDtmfDetector detector;
        ASSERT_TRUE(detector.Init(nRate / 50, nRate));
        auto first = Tone('1', nRate);
        const auto second = Tone('9', nRate);
        first.resize(first.size() / 2);
        first.insert(first.end(), second.begin(), second.end());
        const auto reports = Detect(detector, first, nRate / 50);
        ASSERT_EQ(reports.size(), 1u) << nRate;
        EXPECT_EQ(reports[0].cDigit, '9');
    }
}

TEST_F(DtmfTest, OtherRatesReportNothing)
{
    CDtmfDetector detector;
    ASSERT_TRUE(detector.Init(441, 22050));
    const auto tone = Tone('7', 22050);
    EXPECT_TRUE(Detect(detector, tone, 441).empty());
}

// spandsp's generator: low tone at -10 dBm0, the high one twist dB above it.
std::vector<int16_t> SpandspTone(char cDigit, int iTwist)
{
    dtmf_tx_state_t* pTx = dtmf_tx_init(nullptr);
    dtmf_tx_set_level(pTx, -10, iTwist);
    dtmf_tx_set_timing(pTx, 100, 100);
    const char sDigit[2] = {cDigit, 0};
    dtmf_tx_put(pTx, sDigit, 1);
    std::vector<int16_t> signal(1600);
    const int iCount = dtmf_tx(pTx, signal.data(), static_cast<int>(signal.size()));
    dtmf_tx_free(pTx);
    signal.resize(static_cast<size_t>(iCount));
    return signal;
}

TEST_F(DtmfTest, TwistLimitsOnSpandspTones)
{
    struct TCase
    {
        int iTwist; // high minus low, dB
        bool bDetected;
    };
    // 4 dB and 8 dB lie on the limits themselves (power ratios 0.398 and
    // 6.31): whether they pass depends on the digit, so the table stops 1 dB short.
    const TCase cases[] = {{0, true}, {2, true}, {3, true}, {-4, true}, {-7, true}, {5, false}, {-9, false}, {12, false},
        {-12, false}};
    for (const TCase& c : cases) {
        for (const char* p = kDigits; *p; ++p) {
            CDtmfDetector detector;
            ASSERT_TRUE(detector.Init(160, 8000));
            const auto reports = Detect(detector, SpandspTone(*p, c.iTwist), 160);
            EXPECT_EQ(reports.size(), c.bDetected ? 1u : 0u) << "twist " << c.iTwist << " digit " << *p;
        }
    }
}

TEST(DtmfToneTest, GeneratesToneAndSilence)
{
    CAlignedBuffer<int16_t> buffer;
    int nCount = 0;
    ASSERT_TRUE(GenerateDtmfTone('1', 8000, buffer, nCount));
    ASSERT_EQ(nCount, 1600);
    const int16_t* p = buffer.Data();
    int iPeak = 0;
    for (int i = 0; i < 800; ++i)
        iPeak = std::max(iPeak, std::abs(static_cast<int>(p[i])));
    EXPECT_EQ(iPeak, 23593); // 0.72 x 32768, rounded
    EXPECT_EQ(p[0], 23593);
    for (int i = 800; i < 1600; ++i)
        ASSERT_EQ(p[i], 0) << i;
    ASSERT_TRUE(GenerateDtmfTone('#', 16000, buffer, nCount));
    EXPECT_EQ(nCount, 3200);
    for (char c : std::string("*#abcdABCD0")) {
        EXPECT_TRUE(GenerateDtmfTone(c, 8000, buffer, nCount)) << c;
    }
    for (char c : std::string("EeFx ")) {
        EXPECT_FALSE(GenerateDtmfTone(c, 8000, buffer, nCount)) << c;
    }
}

} // namespace
} // namespace VoiceEngine
