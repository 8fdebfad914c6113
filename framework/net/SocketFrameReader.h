#pragma once
// Turns the received byte stream of one connection of the socket engine or
// the framework's TCP engine into frames: the framing state that survives
// from one read to the next. The connection type (0 automatic, 1 typed
// frames, 2 length-prefixed, 3 raw, 4 length counting itself) is asked of the
// handler at every header, since the owner may change it between reads. Links
// of the TCP engine also carry identification frames (request 5 without
// payload, 6 and 7 with one). Called by one thread at a time (the connection
// has one read outstanding).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Zeq::Ng::Net {

class ISocketFrameHandler
{
public:
    virtual ~ISocketFrameHandler() = default;
    virtual uint32_t GetConnectionType() = 0;
    // A length header was read; the handler decides an automatic connection
    // (a zero length makes it 1, any other 2).
    virtual void OnHeader(uint32_t uiLength) = 0;
    // A frame without payload (1 keep-alive, 2 reply, 4 stop watchdog, 5
    // identification request; unknown types are skipped by the reader).
    virtual void OnControlFrame(uint8_t byFrameType) = 0;
    // One complete payload (frame type 3 for data, 6 and 7 for
    // identifications); valid during the call.
    virtual void OnFrame(uint8_t byFrameType, const uint8_t* pPayload, uint32_t uiLength) = 0;
};

class CSocketFrameReader
{
public:
    // The largest payload a peer may announce (100 MiB).
    static constexpr uint32_t kMaxPayload = 104857600;

    explicit CSocketFrameReader(bool bIdentificationFrames = false)
        : m_bIdentificationFrames(bIdentificationFrames)
    {
    }

    // Consumes every byte; false when a header announces more than
    // kMaxPayload (or a type-4 length below 4): the connection must end and
    // the rest of the bytes are dropped.
    bool Consume(const uint8_t* pData, size_t uiLength, ISocketFrameHandler& handler);
    void Reset();

private:
    // A buffer this large is kept for the next frame; a larger one is freed.
    static constexpr size_t kKeptCapacity = 65536;
    enum class EState : uint8_t { Header, FrameType, Payload };
    bool BeginPayload(uint32_t uiExpected, ISocketFrameHandler& handler);

    const bool m_bIdentificationFrames;
    EState m_eState = EState::Header;
    uint8_t m_byFrameType = 3;
    uint8_t m_abyHeader[4] {};
    uint32_t m_uiHeaderBytes = 0;
    uint32_t m_uiExpected = 0;
    // Grows as bytes arrive, never to the announced length up front.
    std::vector<uint8_t> m_payload;
};

} // namespace Zeq::Ng::Net
