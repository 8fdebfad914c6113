#pragma once
// The wave-audio device numbers: a device's number is its position in the
// audio layer's list of its data flow, its name the product name the list
// gives (what wave audio reports as the device's capabilities).
#include <string>

#include "platform/audio/AudioTypes.h"

namespace VoiceEngine {

// False, sName emptied, when there is no device of that number.
bool GetWaveDeviceName(Zeq::Platform::Audio::EDataFlow eFlow, int iDevice, std::string& sName);
// The number of the device of that product name; -1 when none has it.
int FindWaveDevice(Zeq::Platform::Audio::EDataFlow eFlow, const std::string& sName);
int GetWaveDeviceCount(Zeq::Platform::Audio::EDataFlow eFlow);

} // namespace VoiceEngine
