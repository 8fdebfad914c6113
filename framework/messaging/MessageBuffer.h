#pragma once
// A growable byte buffer into which messages are encoded.
#include <cstdint>
#include <memory>

namespace Zeq::Ng::Messaging {

class CMessageBuffer
{
public:
    CMessageBuffer() = default;
    CMessageBuffer(const CMessageBuffer&) = delete;
    CMessageBuffer& operator=(const CMessageBuffer&) = delete;

    // Allocates uiSize bytes, only while the buffer has none.
    void Reserve(uint32_t uiSize);
    // Discards the contents and doubles the capacity.
    void Grow();

    uint8_t* GetData() const { return m_pData.get(); }
    uint32_t GetCapacity() const { return m_uiCapacity; }

private:
    std::unique_ptr<uint8_t[]> m_pData;
    uint32_t m_uiCapacity = 0;
};

// The encode buffer shared by every outermost encode of the calling thread:
// 100000 bytes at first, it only grows.
CMessageBuffer& GetSharedEncodeBuffer();

} // namespace Zeq::Ng::Messaging
