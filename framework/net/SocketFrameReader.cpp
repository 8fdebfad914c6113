#include "framework/net/SocketFrameReader.h"

#include <algorithm>

namespace Zeq::Ng::Net {

void CSocketFrameReader::Reset()
{
    m_eState = EState::Header;
    m_uiHeaderBytes = 0;
    m_uiExpected = 0;
    m_byFrameType = 3;
    if (m_payload.capacity() > kKeptCapacity)
        std::vector<uint8_t>().swap(m_payload);
    else
        m_payload.clear();
}

bool CSocketFrameReader::BeginPayload(uint32_t uiExpected, ISocketFrameHandler& handler)
{
    if (uiExpected > kMaxPayload) {
        Reset();
        return false;
    }
    if (uiExpected == 0) {
        // An empty frame is complete as it stands.
        handler.OnFrame(m_byFrameType, nullptr, 0);
        Reset();
        return true;
    }
    m_uiExpected = uiExpected;
    m_payload.clear();
    m_eState = EState::Payload;
    return true;
}

bool CSocketFrameReader::Consume(const uint8_t* pData, size_t uiLength, ISocketFrameHandler& handler)
{
    size_t uiUsed = 0;
    while (uiUsed < uiLength) {
        switch (m_eState) {
        case EState::Header: {
            if (handler.GetConnectionType() == 3) {
                handler.OnFrame(3, pData + uiUsed, static_cast<uint32_t>(uiLength - uiUsed));
                return true;
            }
            const size_t uiTake = std::min<size_t>(4 - m_uiHeaderBytes, uiLength - uiUsed);
            std::copy_n(pData + uiUsed, uiTake, m_abyHeader + m_uiHeaderBytes);
            m_uiHeaderBytes += static_cast<uint32_t>(uiTake);
            uiUsed += uiTake;
            if (m_uiHeaderBytes < 4)
                break;
            m_uiHeaderBytes = 0;
            const uint32_t uiFrameLength = uint32_t(m_abyHeader[0]) << 24 | uint32_t(m_abyHeader[1]) << 16
                | uint32_t(m_abyHeader[2]) << 8 | m_abyHeader[3];
            const uint32_t uiType = handler.GetConnectionType();
            if (uiType == 4) {
                if (uiFrameLength < 4 || !BeginPayload(uiFrameLength - 4, handler)) {
                    Reset();
                    return false;
                }
                break;
            }
            handler.OnHeader(uiFrameLength);
            m_uiExpected = uiFrameLength;
            if (uiFrameLength == 0 || handler.GetConnectionType() == 1)
                m_eState = EState::FrameType;
            else if (!BeginPayload(uiFrameLength, handler))
                return false;
            break;
        }
        case EState::FrameType: {
            const uint8_t byFrameType = pData[uiUsed++];
            if (byFrameType == 3 || (m_bIdentificationFrames && (byFrameType == 6 || byFrameType == 7))) {
                m_byFrameType = byFrameType;
                if (!BeginPayload(m_uiExpected, handler))
                    return false;
                break;
            }
            m_eState = EState::Header;
            if (byFrameType == 1 || byFrameType == 2 || byFrameType == 4
                || (m_bIdentificationFrames && byFrameType == 5))
                handler.OnControlFrame(byFrameType);
            break;
        }
        case EState::Payload: {
            const size_t uiTake = std::min<size_t>(m_uiExpected - m_payload.size(), uiLength - uiUsed);
            if (m_payload.empty() && uiTake == m_uiExpected) {
                // The whole frame lies in this read: no copy.
                handler.OnFrame(m_byFrameType, pData + uiUsed, m_uiExpected);
                uiUsed += uiTake;
                Reset();
                break;
            }
            m_payload.insert(m_payload.end(), pData + uiUsed, pData + uiUsed + uiTake);
            uiUsed += uiTake;
            if (m_payload.size() == m_uiExpected) {
                handler.OnFrame(m_byFrameType, m_payload.data(), m_uiExpected);
                Reset();
            }
            break;
        }
        }
    }
    return true;
}

} // namespace Zeq::Ng::Net
