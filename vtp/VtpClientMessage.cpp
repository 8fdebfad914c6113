/*
 * Supplies the printed names of the message types and fields, and the setters for three elements.
 * The element constructors only label their fields; values and presence come later, from a setter
 * or from code that fills the public members itself. The type's printed name reaches the enum
 * field through a function pointer registered in the CMessageType constructor.
 */
#include "vtp/VtpClientMessage.h"

namespace Zav {
namespace {

const char* MessageTypeName(CVTPClientMessage::EMessageType eType)
{
    return CVTPClientMessage::GetMessageTypeName(eType);
}

} // namespace

const char* CVTPClientMessage::GetMessageTypeName(EMessageType eType)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a new type that lacks a name. Values such as 0 or 15 match no case and fall through to
    // the last return.
    switch (eType) {
    case ClientIdentification:
        return "ClientIdentification";
    case UdpRtpSessionRequest:
        return "UdpRtpSessionRequest";
    case VtpTcpSessionRequest:
        return "VtpTcpSessionRequest";
    case EndSession:
        return "EndSession";
    case PasServerSessionRequest:
        return "PasServerSessionRequest";
    case EchoDataRequest:
        return "EchoDataRequest";
    case EchoDataResponse:
        return "EchoDataResponse";
    case PreferredWanUpdate:
        return "PreferredWanUpdate";
    case ShutdownRequested:
        return "ShutdownRequested";
    case SessionRefused:
        return "SessionRefused";
    case StopRequest:
        return "StopRequest";
    case VtpTcpConnectionEstablished:
        return "VtpTcpConnectionEstablished";
    case VtpTcpConnectionFailed:
        return "VtpTcpConnectionFailed";
    case UdpRtpVarPayloadSessionRequest:
        return "UdpRtpVarPayloadSessionRequest";
    }
    return "Unknown";
}

CVTPClientMessage::CMessageType::CMessageType()
{
    eMessageType.SetName("eMessageType");
    // Registered for the enum type as a whole, not for this one field; every new message sets the
    // same pointer again.
    Zeq::Ng::Messaging::CEnumField<EMessageType>::SetNameFunction(&MessageTypeName);
}

CVTPClientMessage::CClientIdentification::CClientIdentification()
{
    iMajorVersion.SetName("iMajorVersion");
    iMinorVersion.SetName("iMinorVersion");
    // Padded to 13 characters, the length of iMajorVersion, the longest name in this element. A
    // test searches the printed text for this padded form.
    iBuild.SetName("iBuild       ");
    sDescription.SetName("sDescription ");
}

CVTPClientMessage::CSessionNumber::CSessionNumber()
{
    iSessionNumber.SetName("iSessionNumber");
}

CVTPClientMessage::CRtpSessionInfo::CRtpSessionInfo()
{
    btPayloadType.SetName("btPayloadType");
    iFrameSize.SetName("iFrameSize   ");
    iPayloadSize.SetName("iPayloadSize ");
}

CVTPClientMessage::CDestinationAddress::CDestinationAddress()
{
    sAddress.SetName("sAddress");
    iPort.SetName("iPort   ");
}

CVTPClientMessage::CEndSessionReason::CEndSessionReason()
{
    iReasonCode.SetName("iReasonCode");
    sReason.SetName("sReason    ");
}

CVTPClientMessage::CPreferredWan::CPreferredWan()
{
    iPreferredWan.SetName("iPreferredWan");
}

CVTPClientMessage::CRtpVarPayloadSessionInfo::CRtpVarPayloadSessionInfo()
{
    btPayloadType.SetName("btPayloadType   ");
    // The longest name here has 16 characters, so btPayloadType gets three blanks.
    iSamplesPerFrame.SetName("iSamplesPerFrame");
}

void CVTPClientMessage::SetMessageType(EMessageType eType)
{
    messageType.eMessageType.Set(eType);
    messageType.SetPresent(true);
}

void CVTPClientMessage::SetSessionNumber(int iSessionNumber)
{
    sessionNumber.iSessionNumber.Set(iSessionNumber);
    sessionNumber.SetPresent(true);
}

void CVTPClientMessage::SetEndSessionReason(int iReasonCode, const std::string& sReason)
{
    // Fills the element only; the caller still has to set the message type with SetMessageType.
    endSessionReason.iReasonCode.Set(iReasonCode);
    endSessionReason.sReason.Set(sReason);
    endSessionReason.SetPresent(true);
}

} // namespace Zav
