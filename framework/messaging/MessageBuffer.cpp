/*
 * Provides the storage that messages are encoded into, with one buffer per thread. Growth replaces
 * the block instead of extending it, so a pointer taken earlier is dead afterwards and the
 * encoding has to start again.
 */
#include "framework/messaging/MessageBuffer.h"

#include "framework/messaging/CodecText.h"

namespace Zeq::Ng::Messaging {
namespace {

constexpr uint32_t kSharedBufferSize = 100000;
constexpr uint32_t kFirstGrowSize = 1024;

} // namespace

void CMessageBuffer::Reserve(uint32_t uiSize)
{
    if (m_uiCapacity == 0 && uiSize > 0) {
        m_pData = std::make_unique<uint8_t[]>(uiSize);
        m_uiCapacity = uiSize;
    }
}

void CMessageBuffer::Grow()
{
    if (m_uiCapacity > UINT32_MAX / 2) {
        DefinitionError("an encoding needs more than %u bytes", m_uiCapacity);
    }
    const uint32_t capacity = m_uiCapacity == 0 ? kFirstGrowSize : m_uiCapacity * 2;
    // Freed first, so that the old and the new block are not held together.
    m_pData.reset();
    m_pData = std::make_unique<uint8_t[]>(capacity);
    m_uiCapacity = capacity;
}

CMessageBuffer& GetSharedEncodeBuffer()
{
    // Per thread, so that threads that encode at the same time never share bytes.
    thread_local CMessageBuffer buffer;
    buffer.Reserve(kSharedBufferSize);
    return buffer;
}

} // namespace Zeq::Ng::Messaging
