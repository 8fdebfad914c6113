#include "framework/net/ZeqSyncParser.h"

#include <algorithm>
#include <cstring>

namespace Zeq::Ng::Connections::_Private::Ssl {
namespace {

void PutLength(uint8_t* pOut, uint32_t uiLength)
{
    pOut[0] = static_cast<uint8_t>(uiLength >> 24);
    pOut[1] = static_cast<uint8_t>(uiLength >> 16);
    pOut[2] = static_cast<uint8_t>(uiLength >> 8);
    pOut[3] = static_cast<uint8_t>(uiLength);
}

} // namespace

bool ZeqSyncParser::Send(
    CAsyncTcp64Error* pError, const uint8_t* pData, uint32_t uiLength, std::string& sError)
{
    if (!m_pOwner || uiLength > kMaxMessage)
        return false;
    const uint32_t uiFramed = uiLength + 4;
    if (uiFramed < kBufferSize) {
        PutLength(m_sendBuffer.data(), uiLength);
        if (uiLength != 0)
            std::memcpy(m_sendBuffer.data() + 4, pData, uiLength);
        return m_pOwner->OnTransmit(pError, m_sendBuffer.data(), uiFramed, sError);
    }
    // The pieces lie where they would in the framed message; only the first,
    // which holds the header, is put together here, the rest go out from the
    // caller's bytes.
    const uint32_t uiFirst = std::min(kPieceSize, uiFramed);
    PutLength(m_sendBuffer.data(), uiLength);
    std::memcpy(m_sendBuffer.data() + 4, pData, uiFirst - 4);
    bool bSent = m_pOwner->OnTransmit(pError, m_sendBuffer.data(), uiFirst, sError);
    for (uint32_t uiAt = kPieceSize; uiAt < uiFramed && bSent; uiAt += kPieceSize)
        bSent = m_pOwner->OnTransmit(pError, pData + uiAt - 4, std::min(kPieceSize, uiFramed - uiAt), sError);
    return bSent;
}

bool ZeqSyncParser::Feed(const uint8_t* pData, uint32_t uiLength)
{
    if (!pData || uiLength == 0)
        return false;
    uint32_t uiUsed = 0;
    while (uiUsed < uiLength) {
        if (m_uiHeaderCount < 4) {
            const uint32_t uiTake = std::min(4 - m_uiHeaderCount, uiLength - uiUsed);
            std::memcpy(m_abyHeader + m_uiHeaderCount, pData + uiUsed, uiTake);
            m_uiHeaderCount += uiTake;
            uiUsed += uiTake;
            if (m_uiHeaderCount < 4)
                break;
            m_uiMessageLength = uint32_t(m_abyHeader[0]) << 24 | uint32_t(m_abyHeader[1]) << 16
                | uint32_t(m_abyHeader[2]) << 8 | m_abyHeader[3];
            if (m_uiMessageLength > kMaxMessage) {
                Reset();
                return false;
            }
            m_body.clear();
        }
        if (m_body.empty() && uiLength - uiUsed >= m_uiMessageLength) {
            // The whole message lies in these bytes: no copy.
            const uint8_t* pMessage = pData + uiUsed;
            uiUsed += m_uiMessageLength;
            m_uiHeaderCount = 0;
            if (m_pOwner)
                m_pOwner->OnMessage(pMessage, m_uiMessageLength);
            continue;
        }
        const uint32_t uiTake
            = std::min<uint32_t>(m_uiMessageLength - static_cast<uint32_t>(m_body.size()), uiLength - uiUsed);
        m_body.insert(m_body.end(), pData + uiUsed, pData + uiUsed + uiTake);
        uiUsed += uiTake;
        if (m_body.size() == m_uiMessageLength) {
            // An empty message is complete with its header.
            // Handed over from a local vector: the owner may reset this
            // parser from inside OnMessage. Its room comes back for the next
            // message unless that happened or it is large.
            std::vector<uint8_t> message;
            message.swap(m_body);
            m_uiHeaderCount = 0;
            if (m_pOwner)
                m_pOwner->OnMessage(message.data(), m_uiMessageLength);
            if (m_body.capacity() == 0 && message.capacity() <= kKeptCapacity) {
                message.clear();
                m_body.swap(message);
            }
        }
    }
    return true;
}

void ZeqSyncParser::Reset()
{
    m_uiHeaderCount = 0;
    m_uiMessageLength = 0;
    std::vector<uint8_t>().swap(m_body);
}

} // namespace Zeq::Ng::Connections::_Private::Ssl
