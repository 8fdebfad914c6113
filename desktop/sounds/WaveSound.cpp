/*
 * Fills one sound from a resource, a file or samples in memory. Each loader first drops the
 * earlier sound and sets the format only once it is known, so a missing format marks data that is
 * not PCM read from a wave image.
 */
#include "desktop/sounds/WaveSound.h"

#include <cstring>

#include "util/ResourceEnumeration.h"
#include "voice/engine/base/WaveFile.h"

namespace Zeq::Ng::Sounds {

void CWaveSound::Free()
{
    m_data.clear();
    m_format.reset();
}

bool CWaveSound::LoadFromResource(int iId)
{
    Free();
    CRes resources;
    // The range check comes before the cast: 65537 would otherwise wrap to resource 1.
    if (iId < 0 || iId > 0xFFFF || !resources.LoadModule()
        || !resources.Find(static_cast<uint16_t>(iId), TResourceId {0, "WAVE"}) || !resources.Load()
        || resources.Lock() == nullptr)
        return false;
    // A view into the resource's own bytes, so they are copied into m_data before resources goes
    // out of scope.
    const std::string_view image = resources.GetLoadedHandle()->data;
    VoiceEngine::TWaveFormat format;
    if (VoiceEngine::ReadWaveMemory(image.data(), image.size(), format, m_data))
        m_format = format;
    else
        m_data.assign(image.begin(), image.end());
    return true;
}

void CWaveSound::LoadFromSamples(const int16_t* pSamples, size_t uiCount, uint32_t uiSampleRate)
{
    Free();
    VoiceEngine::TWaveFormat format;
    VoiceEngine::MakeWaveFormat(false, uiSampleRate, 16, format);
    m_format = format;
    m_data.resize(uiCount * sizeof(int16_t));
    std::memcpy(m_data.data(), pSamples, m_data.size());
}

bool CWaveSound::LoadFromFile(const std::string& sPath)
{
    Free();
    VoiceEngine::TWaveFormat format;
    if (!VoiceEngine::ReadWaveFile(sPath, format, m_data))
        return false;
    m_format = format;
    return true;
}

} // namespace Zeq::Ng::Sounds
