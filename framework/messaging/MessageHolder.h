#pragma once
// Keeps one message's contents in encoded form, so that several holders can
// share one message object: reading a holder's message saves the contents of
// the holder it belonged to before and restores this holder's.
// Destroy holders before the message they are bound to.
#include "framework/messaging/MessageBuffer.h"

#include <cstdint>

namespace Zeq::Ng::Messaging {

class CMessage;

class CMessageHolder : public CMessageBuffer
{
public:
    CMessageHolder() = default;
    ~CMessageHolder();

    void Bind(CMessage& message) { m_pMessage = &message; }
    // The bound message, filled with this holder's contents.
    CMessage& GetMessage();
    uint32_t GetLength() const { return m_uiLength; }

private:
    uint32_t m_uiLength = 0;
    CMessage* m_pMessage = nullptr;
};

} // namespace Zeq::Ng::Messaging
