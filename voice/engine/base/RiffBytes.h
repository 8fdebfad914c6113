#pragma once
// Little-endian fields and chunk tags of RIFF files.
#include <cstdint>
#include <string>

namespace VoiceEngine {

inline void AppendLe16(std::string& s, uint16_t us)
{
    s.push_back(static_cast<char>(us & 0xFF));
    s.push_back(static_cast<char>(us >> 8));
}

inline void AppendLe32(std::string& s, uint32_t ui)
{
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>((ui >> (8 * i)) & 0xFF));
}

inline uint16_t ReadLe16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t ReadLe32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16)
        | (static_cast<uint32_t>(p[3]) << 24);
}

// A chunk header: the four-character tag and the content length.
inline void AppendChunkHeader(std::string& s, const char (&szTag)[5], uint32_t uiLength)
{
    s.append(szTag, 4);
    AppendLe32(s, uiLength);
}

} // namespace VoiceEngine
