#include "client/kernel/SoundPlayer.h"

#include <atomic>

namespace Zeq::Ng {

namespace {

class CSilentOutput : public ISoundOutput
{
public:
    bool Open(uint32_t, const std::string&, const TWaveFormat&) override { return true; }
    bool Play(const uint8_t*, uint32_t, uint32_t) override { return true; }
    void Stop() override {}
};

std::atomic<ISoundOutputFactory*> g_pFactory {nullptr};

std::unique_ptr<ISoundOutput> CreateOutput()
{
    ISoundOutputFactory* pFactory = g_pFactory.load();
    // A factory that returns nullptr also ends in the silent output, so m_pOutput is set in every
    // player and is used without a null check.
    std::unique_ptr<ISoundOutput> pOutput = pFactory != nullptr ? pFactory->CreateOutput() : nullptr;
    return pOutput != nullptr ? std::move(pOutput) : std::make_unique<CSilentOutput>();
}

} // namespace

void SetSoundOutputFactory(ISoundOutputFactory* pFactory)
{
    g_pFactory.store(pFactory);
}

CSoundPlayer::CSoundPlayer()
    : m_pOutput(CreateOutput())
{
}

CSoundPlayer::~CSoundPlayer()
{
    Stop();
}

bool CSoundPlayer::Open(uint32_t uiDeviceId, const std::string& sDeviceName, bool bStereo,
                        uint32_t uiSamplesPerSecond, uint16_t uiBitsPerSample)
{
    // Silences the previous sound before the output is opened again. If the new Open fails,
    // m_bOpen becomes false and Play refuses.
    Stop();
    const TWaveFormat format {static_cast<uint16_t>(bStereo ? 2 : 1), uiSamplesPerSecond, uiBitsPerSample};
    m_bOpen = m_pOutput->Open(uiDeviceId, sDeviceName, format);
    return m_bOpen;
}

bool CSoundPlayer::Play(const uint8_t* pData, uint32_t uiLength, uint32_t uiLoops)
{
    return m_bOpen && m_pOutput->Play(pData, uiLength, uiLoops);
}

void CSoundPlayer::Stop()
{
    // m_bOpen stays true, so Play works again after Stop without another Open.
    if (m_bOpen)
        m_pOutput->Stop();
}

} // namespace Zeq::Ng
