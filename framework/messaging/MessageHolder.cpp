/*
 * Lets several holders take turns with one message object. The message remembers the holder whose
 * contents it has; when another one is read, those contents are encoded into that holder's buffer
 * before the new holder's are decoded.
 */
#include "framework/messaging/MessageHolder.h"

#include "framework/messaging/CodecText.h"
#include "framework/messaging/Message.h"

namespace Zeq::Ng::Messaging {

CMessageHolder::~CMessageHolder()
{
    // If another holder has attached since, its link must stay.
    if (m_pMessage != nullptr && m_pMessage->m_pAttachedHolder == this) {
        m_pMessage->m_pAttachedHolder = nullptr;
    }
}

CMessage& CMessageHolder::GetMessage()
{
    if (m_pMessage == nullptr) {
        DefinitionError("a message holder is read before it is bound");
    }
    CMessage& message = *m_pMessage;
    if (message.m_pAttachedHolder == this) {
        return message;
    }
    if (CMessageHolder* pPrevious = message.m_pAttachedHolder) {
        if (pPrevious->GetCapacity() == 0) {
            pPrevious->Reserve(message.m_uiSizeHint);
        }
        message.EncodeInto(*pPrevious, 0);
        pPrevious->m_uiLength = message.GetEncodedLength();
        if (pPrevious->m_uiLength > message.m_uiSizeHint) {
            message.m_uiSizeHint = pPrevious->m_uiLength;
        }
    }
    message.m_pAttachedHolder = this;
    // Without storage nothing was ever saved, so the message still shows the previous holder's
    // values.
    if (GetCapacity() != 0) {
        // Our own encoding of the same definition: it decodes.
        (void)message.Decode(GetData(), m_uiLength);
    }
    return message;
}

} // namespace Zeq::Ng::Messaging
