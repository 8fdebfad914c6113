#pragma once
// What the engine learned about particular sound devices, kept between
// calls as the "VoiceEngine.xml" text: per wave-audio microphone and capture
// rate the capture-clock estimate, per speaker/microphone pair and call rate
// the clock-drift correction and the microphone volume and boost the gain
// control settled on. Owned by one call-leg transport and used only on the
// thread that controls the engine; no lock.
#include "framework/messaging/MemDbsString.h"
#include "framework/messaging/MemDbsTable.h"

#include <cstdint>
#include <string>

namespace VoiceEngine {

struct SpeakerMicCorrection
{
    double fCorrection = 0.0;
    int32_t iFrames = 0;
    int32_t MicGain = 0;
    bool bBoostEnabled = false;
};

struct MicSpecificValues
{
    float StepSize = 0.0f;
    float TimeLine1 = 0.0f;
    float TimeLine2 = 0.0f;
};

using TDeviceConfigKey = Zeq::Ng::CMemDbsString<512>;
using CDeviceSpecificTable = Zeq::Ng::CMemDbsTable<TDeviceConfigKey, SpeakerMicCorrection>;
using CMicSpecificTable = Zeq::Ng::CMemDbsTable<TDeviceConfigKey, MicSpecificValues>;

class CDeviceConfiguration
{
public:
    static constexpr size_t kMaxEntries = 1024;

    // The text of the store; empty when both tables are empty.
    std::string Save(int32_t nVersionHigh, int32_t nVersionLow);
    // Reads a text into the store: device pairs are replaced, microphone
    // entries merged. Bounded; never fails, skips what it cannot use.
    void Load(const std::string& sText);

    int32_t GetVersionHigh() const { return m_nVersionHigh; }
    int32_t GetVersionLow() const { return m_nVersionLow; }
    CDeviceSpecificTable& DeviceSpecific() { return m_deviceSpecific; }
    CMicSpecificTable& MicSpecific() { return m_micSpecific; }

private:
    int32_t m_nVersionHigh = 0;
    int32_t m_nVersionLow = 0;
    CDeviceSpecificTable m_deviceSpecific {Zeq::Ng::eMemDbsReplace};
    CMicSpecificTable m_micSpecific {Zeq::Ng::eMemDbsReplace};
};

std::string EncodeElementName(const std::string& sKey);
std::string DecodeElementName(const std::string& sName);

// value x 10^12 truncated toward zero, saturated to the 64-bit range.
uint64_t ScaleToUnsigned64(double dValue);
int64_t ScaleToSigned64(double dValue);

} // namespace VoiceEngine
