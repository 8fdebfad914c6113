/*
 * Translates between wave device numbers and product names using the audio layer's endpoint list.
 * The list is fetched anew on each call, so a number is good only while the list keeps its order.
 */
#include "voice/engine/WaveDeviceList.h"

#include <vector>

#include "platform/audio/AudioBackend.h"

namespace VoiceEngine {

namespace Audio = Zeq::Platform::Audio;

namespace {

std::vector<Audio::TAudioEndpointInfo> ListDevices(Audio::EDataFlow eFlow)
{
    std::vector<Audio::TAudioEndpointInfo> devices;
    // A failed listing counts as no devices, even if some entries were already filled in.
    if (Audio::GetAudioBackend().ListEndpoints(eFlow, devices) != 0)
        devices.clear();
    return devices;
}

} // namespace

bool GetWaveDeviceName(Audio::EDataFlow eFlow, int iDevice, std::string& sName)
{
    sName.clear();
    const std::vector<Audio::TAudioEndpointInfo> devices = ListDevices(eFlow);
    // With two devices 0 and 1 pass, -1 and 2 do not.
    if (iDevice < 0 || iDevice >= static_cast<int>(devices.size()))
        return false;
    sName = devices[static_cast<size_t>(iDevice)].sProductName;
    return true;
}

int FindWaveDevice(Audio::EDataFlow eFlow, const std::string& sName)
{
    const std::vector<Audio::TAudioEndpointInfo> devices = ListDevices(eFlow);
    for (size_t n = 0; n < devices.size(); ++n) {
        // The comparison is exact, case included; of two devices with the same name the first is
        // returned.
        if (devices[n].sProductName == sName)
            return static_cast<int>(n);
    }
    return -1;
}

int GetWaveDeviceCount(Audio::EDataFlow eFlow)
{
    return static_cast<int>(ListDevices(eFlow).size());
}

} // namespace VoiceEngine
