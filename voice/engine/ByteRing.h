#pragma once
// The render side's byte ring: device-format bytes the endpoint buffer could
// not take yet, in order. It grows in steps of at least 4096 bytes up to a
// limit; what does not fit below the limit is refused, never overwritten.
// Freed only with its owner.
#include <cstdint>
#include <vector>

namespace VoiceEngine {

class CByteRing
{
public:
    // The most the ring may hold; unread bytes above a smaller limit stay.
    void SetLimit(uint32_t uiLimit) { m_uiLimit = uiLimit; }
    // Bytes taken, all of them unless the limit stops the growth.
    uint32_t Write(const uint8_t* pData, uint32_t uiBytes);
    // The next contiguous piece of at most uiMax bytes; 0 when empty.
    uint32_t Read(const uint8_t*& pData, uint32_t uiMax);
    void Clear() { m_uiUsed = m_uiRead = m_uiWrite = 0; }

    uint32_t Used() const { return m_uiUsed; }
    uint32_t Capacity() const { return static_cast<uint32_t>(m_vData.size()); }

private:
    std::vector<uint8_t> m_vData;
    uint32_t m_uiLimit = UINT32_MAX;
    uint32_t m_uiUsed = 0;
    uint32_t m_uiRead = 0;
    uint32_t m_uiWrite = 0;
};

} // namespace VoiceEngine
