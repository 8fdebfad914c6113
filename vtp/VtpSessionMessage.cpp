/*
 * Names the fields of the session message, supplies the text for its message types and lets a
 * caller set the type in one call.
 */
#include "vtp/VtpSessionMessage.h"

namespace Zeq::Ng::Connections::Zav::_Private {
namespace {

const char* MessageTypeName(CVTPSessionMessage::EMessageType eType)
{
    return CVTPSessionMessage::GetMessageTypeName(eType);
}

} // namespace

const char* CVTPSessionMessage::GetMessageTypeName(EMessageType eType)
{
    switch (eType) {
    case EndPointData:
        return "EndPointData";
    case EndPointDataAck:
        return "EndPointDataAck";
    case StopRequest:
        return "StopRequest";
    case EndPointDataEncryptionRequired:
        return "EndPointDataEncryptionRequired";
    }
    return "Unknown";
}

CVTPSessionMessage::CMessageType::CMessageType()
{
    eMessageType.SetName("eMessageType");
    // The name function belongs to the field type, not to this object, so constructing another
    // element just sets the same pointer again.
    Messaging::CEnumField<EMessageType>::SetNameFunction(&MessageTypeName);
}

CVTPSessionMessage::CEndPointAckSize::CEndPointAckSize()
{
    uiSize.SetName("uiSize");
}

void CVTPSessionMessage::SetMessageType(EMessageType eType)
{
    messageType.eMessageType.Set(eType);
    // The value sits in the field and the presence in the element, so both have to be set.
    messageType.SetPresent(true);
}

} // namespace Zeq::Ng::Connections::Zav::_Private
