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

// The ALSA form of the buffered wave-in: a worker reads 20 ms periods with
// snd_pcm_readi into the queued buffers and reports each full one done.
int OpenAlsaWaveIn(void* pConfig, const std::string& sPcm, int iRate, TWaveInDone onDone,
    std::unique_ptr<IWaveIn>& pWaveIn);

} // namespace Zeq::Platform::Audio
