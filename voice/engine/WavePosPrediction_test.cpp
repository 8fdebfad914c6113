/*
 * Drives the position prediction with a settable clock and a fake device, so the expected samples
 * can be worked out by hand. Sample sets the time and the raw byte position and then takes one
 * position. The predictor runs at its default of 48,000 Hz, which makes 960 bytes for 10 ms.
 */
#include "voice/engine/WavePosPrediction.h"

#include <gtest/gtest.h>

#include "platform/TickSource.h"

namespace VoiceEngine {
namespace {

class CFakeWaveOut final : public Zeq::Platform::Audio::IWaveOut
{
public:
    int Write(uint32_t, const uint8_t*, uint32_t) override { return 0; }
    int GetPosition(uint32_t& uiBytes) override
    {
        // Filled in even when an error is returned, so the last test can show that the value of a
        // failed query is ignored.
        uiBytes = m_uiRaw;
        return m_iError;
    }
    int Reset() override { return 0; }
    uint32_t m_uiRaw = 0;
    int m_iError = 0;
};

class WavePosPredictionTest : public ::testing::Test
{
protected:
    void Sample(uint64_t uiMs, uint32_t uiRaw)
    {
        m_ticks.Set(uiMs);
        m_device.m_uiRaw = uiRaw;
        m_prediction.TakeAPosition(&m_device);
    }

    Zeq::Platform::CTestTickSource m_ticks { 20000 };
    Zeq::Platform::CScopedTickSource m_scope { m_ticks };
    CFakeWaveOut m_device;
    CWavePosPrediction m_prediction;
};

TEST_F(WavePosPredictionTest, NothingBeforeTheFirstChange)
{
    EXPECT_EQ(0u, m_prediction.Predict(1000000, 0));
    Sample(1000, 0);
    Sample(1020, 0);
    EXPECT_EQ(0u, m_prediction.Predict(1000000, 0));
    EXPECT_EQ(0u, m_prediction.Predict(1000000, 20000000));
}

TEST_F(WavePosPredictionTest, ExtrapolatesFromTheAnchorWithinWhatWasWritten)
{
    // The anchor lies halfway: 100,000 bytes at 1000 ms.
    Sample(19990, 0);
    // Halfway between the samples lie 20,000 ms and 100,000 bytes, which is 50,000 samples.
    // Another 10 ms make 100,960 bytes or 50,480 samples, and with 100,400 bytes written the
    // result stops at 50,200.
    Sample(20010, 200000);
    const uint64_t uiAnchor = 20000 * 10000;
    EXPECT_EQ(50000u, m_prediction.Predict(1000000, uiAnchor));
    EXPECT_EQ(50480u, m_prediction.Predict(1000000, uiAnchor + 100000));
    EXPECT_EQ(50200u, m_prediction.Predict(100400, uiAnchor + 100000));
    // 10.5 s before the anchor the position would be negative.
    EXPECT_EQ(80u, m_prediction.Predict(1000000, uiAnchor - 104000 * 100));
    // 1.04 s before the anchor takes off 99,840 bytes and leaves 160, or 80 samples; 1.05 s would
    // take off 100,800, so the result is held at 0.
    EXPECT_EQ(0u, m_prediction.Predict(1000000, uiAnchor - 105000 * 100));
    m_ticks.Set(20000);
    EXPECT_EQ(50000u, m_prediction.Predict(1000000, 0));
}

TEST_F(WavePosPredictionTest, AFailedQueryChangesNothing)
{
    Sample(19990, 0);
    Sample(20010, 200000);
    m_device.m_iError = -5;
    // Had this sample counted, the anchor would have moved and the prediction with it.
    Sample(20030, 900000);
    EXPECT_EQ(50480u, m_prediction.Predict(1000000, 20000 * 10000 + 100000));
}

} // namespace
} // namespace VoiceEngine
