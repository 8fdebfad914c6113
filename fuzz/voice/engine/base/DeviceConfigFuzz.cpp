// Any text into the device configuration's Load, then a Save of what was
// read and a second Load of that, which must find the same entries.
#include "voice/engine/base/DeviceConfiguration.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    VoiceEngine::CDeviceConfiguration config;
    config.Load(std::string(reinterpret_cast<const char*>(pData), uiSize));
    const std::string sSaved = config.Save(7, 8);
    VoiceEngine::CDeviceConfiguration again;
    again.Load(sSaved);
    if (again.MicSpecific().GetCount() != config.MicSpecific().GetCount()
        || again.DeviceSpecific().GetCount() != config.DeviceSpecific().GetCount())
        __builtin_trap();
    return 0;
}
