/*
 * Stores bytes in a circular block that grows on demand, and hands them out in place, without
 * copying. Write enlarges the block first if it must, then copies in up to two pieces around the
 * end; Read returns one contiguous piece, so wrapped data takes two calls.
 */
#include "voice/engine/ByteRing.h"

#include <algorithm>
#include <cstring>

namespace VoiceEngine {

namespace {
constexpr uint32_t kGrowthStep = 4096;
} // namespace

uint32_t CByteRing::Write(const uint8_t* pData, uint32_t uiBytes)
{
    uint32_t uiCapacity = Capacity();
    if (uiCapacity - m_uiUsed < uiBytes && uiCapacity < m_uiLimit) {
        // The sum is formed in 64 bits so that it cannot wrap before the limit cuts it. A full
        // 4096-byte ring given 5000 more grows to 9096.
        const uint32_t uiGrown = std::min<uint64_t>(
            m_uiLimit, static_cast<uint64_t>(uiCapacity) + std::max(kGrowthStep, uiBytes));
        // The unread bytes move to the front of the larger block, in order.
        std::vector<uint8_t> vGrown(uiGrown);
        const uint32_t uiFirst = std::min(m_uiUsed, uiCapacity - m_uiRead);
        if (m_uiUsed > 0) {
            std::memcpy(vGrown.data(), m_vData.data() + m_uiRead, uiFirst);
            std::memcpy(vGrown.data() + uiFirst, m_vData.data(), m_uiUsed - uiFirst);
        }
        m_vData.swap(vGrown);
        m_uiRead = 0;
        m_uiWrite = m_uiUsed;
        uiCapacity = uiGrown;
    }
    const uint32_t uiTaken = std::min(uiBytes, uiCapacity - m_uiUsed);
    const uint32_t uiFirst = std::min(uiTaken, uiCapacity - m_uiWrite);
    if (uiFirst > 0)
        std::memcpy(m_vData.data() + m_uiWrite, pData, uiFirst);
    if (uiTaken > uiFirst)
        std::memcpy(m_vData.data(), pData + uiFirst, uiTaken - uiFirst);
    // The capacity is still 0 after an empty first write or with a zero limit, and the modulo
    // would then divide by zero.
    if (uiCapacity > 0)
        m_uiWrite = (m_uiWrite + uiTaken) % uiCapacity;
    m_uiUsed += uiTaken;
    return uiTaken;
}

uint32_t CByteRing::Read(const uint8_t*& pData, uint32_t uiMax)
{
    if (m_uiUsed == 0)
        return 0;
    const uint32_t uiCount = std::min({ uiMax, m_uiUsed, Capacity() - m_uiRead });
    // The pointer leads into the ring itself, so the caller must use the bytes before the next
    // Write, which may overwrite or move them.
    pData = m_vData.data() + m_uiRead;
    m_uiRead += uiCount;
    if (m_uiRead == Capacity())
        m_uiRead = 0;
    m_uiUsed -= uiCount;
    return uiCount;
}

} // namespace VoiceEngine
