#pragma once
// The ALSA form of the buffered wave-out: a worker writes each queued buffer
// with snd_pcm_writei and reports it done when ALSA has taken it; the
// position is the frames written minus snd_pcm_delay. Internal to the layer.
#include <memory>
#include <string>

#include "platform/audio/AudioBackend.h"

namespace Zeq::Platform::Audio {

// pConfig: the backend's own ALSA configuration (snd_config_t), or nullptr
// for the system's.
int OpenAlsaWaveOut(void* pConfig, const std::string& sPcm, int iRate, TWaveDone onDone,
    std::unique_ptr<IWaveOut>& pWaveOut);

} // namespace Zeq::Platform::Audio
