#pragma once
// Whole messages inside a TLS stream: each message is sent with a 4-byte
// big-endian length in front, and received bytes are cut back into messages
// (a header or body may span any number of pieces). One thread at a time.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/net/AsyncTcp64Error.h"

namespace Zeq::Ng::Connections::_Private::Ssl {

class IZeqSyncParser
{
public:
    virtual void OnMessage(const uint8_t* pData, uint32_t uiLength) = 0;
    // Encrypts and sends these bytes.
    virtual bool OnTransmit(
        CAsyncTcp64Error* pError, const uint8_t* pData, uint32_t uiLength, std::string& sError)
        = 0;
    virtual ~IZeqSyncParser() = default;
};

class ZeqSyncParser
{
public:
    static constexpr uint32_t kBufferSize = 8192;
    static constexpr uint32_t kPieceSize = 16384;
    static constexpr uint32_t kMaxMessage = 52428800;

    void SetOwner(IZeqSyncParser* pOwner) { m_pOwner = pOwner; }
    // Framed messages up to 8187 bytes go out in one piece from the fixed
    // buffer, longer ones in pieces of 16384 bytes; stops at the first piece
    // that fails.
    bool Send(CAsyncTcp64Error* pError, const uint8_t* pData, uint32_t uiLength, std::string& sError);
    // False for empty input and for a header announcing more than 52428800
    // bytes (the state is reset then).
    bool Feed(const uint8_t* pData, uint32_t uiLength);
    void Reset();

private:
    IZeqSyncParser* m_pOwner = nullptr;
    // A receive buffer this large is kept for the next message.
    static constexpr size_t kKeptCapacity = 262144;
    // Small messages whole, and the first piece of a large one.
    std::array<uint8_t, kPieceSize> m_sendBuffer {};
    uint8_t m_abyHeader[4] = {};
    uint32_t m_uiHeaderCount = 0;
    uint32_t m_uiMessageLength = 0;
    // Grows as bytes arrive, never to an announced length up front.
    std::vector<uint8_t> m_body;
};

} // namespace Zeq::Ng::Connections::_Private::Ssl
