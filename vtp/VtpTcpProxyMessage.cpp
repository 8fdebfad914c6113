/*
 * Supplies field names and enum texts for the TCP proxy message. The constructors hand the small
 * functions of the unnamed namespace to the enum fields, and these forward to the public static
 * name functions, so a field and a direct caller get the same text.
 */
#include "vtp/VtpTcpProxyMessage.h"

#include "framework/net/AsyncTcp64Error.h"

namespace {

const char* MessageTypeName(CVtpTcpProxyMessage::EMessageType eType)
{
    return CVtpTcpProxyMessage::GetMessageTypeName(eType);
}

const char* ConnectionTypeName(CVtpTcpProxyMessage::EConnectionType eType)
{
    return CVtpTcpProxyMessage::GetConnectionTypeName(eType);
}

const char* ErrorName(CVtpTcpProxyMessage::EError eError)
{
    return CVtpTcpProxyMessage::GetErrorName(eError);
}

} // namespace

const char* CVtpTcpProxyMessage::GetMessageTypeName(EMessageType eType)
{
    switch (eType) {
    case Cmd_CreateConnection:
        return "Cmd_CreateConnection";
    case Cmd_CloseConnection:
        return "Cmd_CloseConnection";
    case Cmd_WriteData:
        return "Cmd_WriteData";
    case Notify_ReceivedData:
        return "Notify_ReceivedData";
    case Notify_Connected:
        return "Notify_Connected";
    case Notify_ConnectError:
        return "Notify_ConnectError";
    case Notify_Closed:
        return "Notify_Closed";
    case Notify_DataWritten:
        return "Notify_DataWritten";
    }
    return "Unknown";
}

const char* CVtpTcpProxyMessage::GetConnectionTypeName(EConnectionType eType)
{
    switch (eType) {
    case ZeqAsyncSocket:
        return "ZeqAsyncSocket";
    case SyncSocket:
        return "SyncSocket";
    case RawSocket:
        return "RawSocket";
    }
    return "Unknown";
}

const char* CVtpTcpProxyMessage::GetErrorName(EError eError)
{
    // EError has no enumerators but a fixed 32-bit base, so it can hold any int32_t. The range is
    // checked while the value is still signed: 40 is looked up, whereas 41 and -1 give
    // "UnknownError".
    const auto iError = static_cast<int32_t>(eError);
    return iError >= 0 && iError <= 40
        ? Zeq::Ng::Connections::CAsyncTcp64Error::GetCodeName(static_cast<uint32_t>(iError))
        : "UnknownError";
}

CVtpTcpProxyMessage::CMessageType::CMessageType()
{
    eMessageType.SetName("eMessageType");
    Zeq::Ng::Messaging::CEnumField<EMessageType>::SetNameFunction(&MessageTypeName);
}

CVtpTcpProxyMessage::CCreateConnection::CCreateConnection()
{
    eConnectType.SetName("eConnectType");
    // The trailing spaces belong to the name and bring it to the twelve characters of
    // "eConnectType".
    iPort.SetName("iPort       ");
    Zeq::Ng::Messaging::CEnumField<EConnectionType>::SetNameFunction(&ConnectionTypeName);
}

CVtpTcpProxyMessage::CData::CData()
{
    binMessage.SetName("binMessage");
}

CVtpTcpProxyMessage::CWriteId::CWriteId()
{
    uiId.SetName("Id");
}

CVtpTcpProxyMessage::CErrorInfo::CErrorInfo()
{
    eError.SetName("eError");
    iError.SetName("iError");
    // Only eError gets a name function; iError is a plain integer field beside it.
    Zeq::Ng::Messaging::CEnumField<EError>::SetNameFunction(&ErrorName);
}

void CVtpTcpProxyMessage::SetMessageType(EMessageType eType)
{
    // Sets the type element only; the caller fills the elements that go with the command or
    // notification.
    messageType.eMessageType.Set(eType);
    messageType.SetPresent(true);
}
