/*
 * Gives the fields inside the web gateway message's elements their names and turns a message type
 * into text; each constructor names the fields of its own element.
 */
#include "client/kernel/web/WebGatewayMsg.h"

namespace Zeq::Ng {

const char* CWebGatewayMsg::CIEMessageType::MessageTypeName(EMessageType eType)
{
    switch (eType) {
    case WebRequestText:
        return "WebRequestText";
    case WebRequestData:
        return "WebRequestData";
    case WebRequestSize:
        return "WebRequestSize";
    }
    return "Unknown";
}

CWebGatewayMsg::CIEMessageType::CIEMessageType()
{
    eValue.SetName("Value");
    // Set on the field class, not on this object, so it serves every field of this enum type;
    // repeating it per construction changes nothing.
    Messaging::CEnumField<EMessageType>::SetNameFunction(&MessageTypeName);
}

CWebGatewayMsg::CIEURL::CIEURL()
{
    sValue.SetName("Value");
}

CWebGatewayMsg::CIETextLine::CIETextLine()
{
    sLine.SetName("Line");
}

CWebGatewayMsg::CIEBinaryData::CIEBinaryData()
{
    value.SetName("Value");
}

CWebGatewayMsg::CIESize::CIESize()
{
    uiValue.SetName("Value");
}

CWebGatewayMsg::CKeyValuePair::CKeyValuePair()
{
    sKey.SetName("sKey");
    sValue.SetName("sValue");
}

} // namespace Zeq::Ng
