#pragma once
// The audio backend over ALSA. With the system configuration the devices
// are "default" and the PCMs that ALSA's name hints list; with a
// configuration file of its own (tests: file and null PCMs) they are the
// PCMs that file defines, described by their hint.description.
#include <memory>
#include <string>

#include "platform/audio/AudioBackend.h"

namespace Zeq::Platform::Audio {

std::string AlsaErrorText(int iError);

class CAlsaBackend final : public IAudioBackend
{
public:
    CAlsaBackend();
    ~CAlsaBackend() override;
    CAlsaBackend(const CAlsaBackend&) = delete;
    CAlsaBackend& operator=(const CAlsaBackend&) = delete;

    // Reads sConfigFile; false with ALSA's text in sError when it is not a
    // readable configuration.
    bool LoadConfiguration(const std::string& sConfigFile, std::string& sError);

    int ListEndpoints(EDataFlow eFlow, std::vector<TAudioEndpointInfo>& endpoints) override;
    int OpenEndpoint(EDataFlow eFlow, const TAudioEndpointInfo& info, std::unique_ptr<IAudioEndpoint>& pEndpoint)
        override;
    int OpenWaveOut(int iDevice, int iRate, TWaveDone onDone, std::unique_ptr<IWaveOut>& pWaveOut) override;
    int OpenWaveIn(int iDevice, int iRate, TWaveInDone onDone, std::unique_ptr<IWaveIn>& pWaveIn) override;
    int OpenMixer(EDataFlow eFlow, int iDevice, std::unique_ptr<IMixer>& pMixer) override;
    std::string ErrorText(int iError) override { return AlsaErrorText(iError); }
    uint64_t GetTime() override;

    struct TImpl;

private:
    std::unique_ptr<TImpl> m_pImpl;
};

} // namespace Zeq::Platform::Audio
