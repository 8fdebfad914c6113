#pragma once
// A wave-out device's play position at any moment from coarse samples of
// it: an anchor (time, position) placed halfway between the two samples
// around each change of the reported position, extrapolated at the nominal
// rate and never beyond what was written. It also feeds the samples to a
// rate estimator for the device's real rate. Positions are bytes of 16-bit
// mono at the device rate, times 100 ns units of the engine's millisecond
// clock.
#include <atomic>
#include <cstdint>

#include "platform/audio/AudioBackend.h"
#include "voice/engine/DeviceRateEstimator.h"

namespace VoiceEngine {

class CWavePosPrediction
{
public:
    CWavePosPrediction() { Start(48000); }

    void Start(int iRate);
    // One position sample; on the calibration thread under the owner's lock.
    void TakeAPosition(Zeq::Platform::Audio::IWaveOut* pDevice);
    // The play position in samples at uiTime (0: now).
    uint64_t Predict(uint64_t uiWrittenBytes, uint64_t uiTime) const;
    bool GetRatio(double* pdRatio) const { return m_rateEstimator.GetRatio(pdRatio); }

    static uint64_t Now100ns();

private:
    uint64_t m_uiLastSampleTime = 0;
    uint32_t m_uiLastRaw = 0;
    uint64_t m_uiWraps = 0;
    uint64_t m_uiLastChangedPosition = 0;
    CDeviceRateEstimator m_rateEstimator;
    // Read by other threads without the owner's lock.
    std::atomic<uint64_t> m_uiAnchorTime { 0 };
    std::atomic<uint64_t> m_uiAnchorPosition { 0 };
    // Nominal bytes per 100 ns are iRate / 5,000,000.
    int m_iRate = 48000;
};

} // namespace VoiceEngine
