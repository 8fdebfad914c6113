/*
 * Gives the fields of the PAS client message their names and its enum values their texts. Each
 * part of the message names its own fields in its constructor, so a part is labelled as soon as it
 * exists. For enum fields the constructor also registers a function that turns a value into text;
 * these small functions forward to the GetName switches. SetMessageType is the one method here
 * that fills in a message.
 */
#include "vtp/PASClientMessage.h"

namespace Zeq::Ng::Connections::Zav {
namespace {

using CDetails = CPASClientMessage::CProxyFailedInfoDetails;

const char* MessageTypeName(CPASClientMessage::CMessageType::EMessageType eType)
{
    return CPASClientMessage::CMessageType::GetName(eType);
}

// GetName is overloaded for the two enums of the details; the parameter type here picks the
// connect status version.
const char* ConnectStatusName(CDetails::EConnectStatus eStatus)
{
    return CDetails::GetName(eStatus);
}

const char* UdpPortTestResultName(CDetails::EUdpPortTestResult eResult)
{
    return CDetails::GetName(eResult);
}

} // namespace

// A value outside the enumerators, for example one cast from a number, leaves the switch and gives
// "Unknown". The result is a string literal: valid for the whole run and not to be freed. A new
// enumerator needs its own case, or it too reads as "Unknown".
const char* CPASClientMessage::CMessageType::GetName(EMessageType eType)
{
    switch (eType) {
    case PasInfoRequest:
        return "PasInfoRequest";
    case PasInfoResponse:
        return "PasInfoResponse";
    case PasReject:
        return "PasReject";
    }
    return "Unknown";
}

// Works as the message type's GetName does, with the same "Unknown" for a value that has no case.
const char* CDetails::GetName(EConnectStatus eStatus)
{
    switch (eStatus) {
    case NeverUsed:
        return "NeverUsed";
    case ProbedAndConnected:
        return "ProbedAndConnected";
    case ProbeFailed:
        return "ProbeFailed";
    case DisconnectedWhileProbing:
        return "DisconnectedWhileProbing";
    case DisconnectedInPasSession:
        return "DisconnectedInPasSession";
    case DisconnectedByClient:
        return "DisconnectedByClient";
    case CouldNotConnect:
        return "CouldNotConnect";
    case PasSessionFailedRepeatedly:
        return "PasSessionFailedRepeatedly";
    case EmergencyConnect:
        return "EmergencyConnect";
    }
    return "Unknown";
}

const char* CDetails::GetName(EUdpPortTestResult eResult)
{
    switch (eResult) {
    case NotTested:
        return "NotTested";
    case UdpTestFailed:
        return "UdpTestFailed";
    case UdpTestSucceeded:
        return "UdpTestSucceeded";
    }
    return "Unknown";
}

CPASClientMessage::CMessageType::CMessageType()
{
    eMessageType.SetName("MessageType");
    // Called on the class and not on a field, so the function applies to the enum type as a whole.
    // Each construction registers the same pointer again, which changes nothing.
    Messaging::CEnumField<EMessageType>::SetNameFunction(&MessageTypeName);
}

CPASClientMessage::CClientInfo::CClientInfo()
{
    sUniqueKey.SetName("UniqueKey");
}

// The names are plain strings, independent of the members: renaming a member leaves its label as
// it is, and a new field needs its own line here.
CPASClientMessage::CClientIdentification::CClientIdentification()
{
    iMajorVersion.SetName("MajorVersion");
    iMinorVersion.SetName("MinorVersion");
    iBuild.SetName("Build");
    sDescription.SetName("Description");
    sDeviceModel.SetName("DeviceModel");
    sDeviceVersion.SetName("DeviceVersion");
    sAppType.SetName("AppType");
    iPlatform.SetName("Platform");
}

// Address and ServiceName label the proxy pair here, in the failed and emergency entries and in
// the failure details. Each class has its own fields, so each must name them itself; a changed
// label has to be changed in all four.
CPASClientMessage::CProxyConnectInfo::CProxyConnectInfo()
{
    sAddress.SetName("Address");
    sServiceName.SetName("ServiceName");
}

CPASClientMessage::CProxyFailedInfo::CProxyFailedInfo()
{
    sAddress.SetName("Address");
    sServiceName.SetName("ServiceName");
}

CPASClientMessage::CProxyEmergencyInfo::CProxyEmergencyInfo()
{
    sAddress.SetName("Address");
    sServiceName.SetName("ServiceName");
}

// Names all seventeen fields, but gives a starting value only to the six about UDP. The other
// eleven, the connect status among them, get just a name here, so whoever fills the record has to
// set them.
CDetails::CProxyFailedInfoDetails()
{
    sAddress.SetName("Address");
    sServiceName.SetName("ServiceName");
    eConnectStatus.SetName("ConnectStatus");
    sAdditionalInfo.SetName("AdditionalInfo");
    iSocketError.SetName("SocketError");
    iMaxRoundtrip.SetName("MaxRoundtrip");
    iMaxDelay.SetName("MaxDelay");
    iNrOfPackets.SetName("NrOfPackets");
    iPayloadSize.SetName("PayloadSize");
    iMeasuredRoundtrip.SetName("MeasuredRoundtrip");
    iMeasuredDelay.SetName("MeasuredDelay");
    eUdpPortTestResult.SetName("UdpPortTestResult");
    iUdpPortUsed.SetName("UdpPortUsed");
    iUdpRateTestPacketsSent.SetName("UdpRateTestPacketsSent");
    iUdpRateTestPacketsLost.SetName("UdpRateTestPacketsLost");
    iUdpRateTestPacketsOutOfSequence.SetName("UdpRateTestPacketsOutOfSequence");
    iUdpRateTestAvgRttMs.SetName("UdpRateTestAvgRttMs");
    // A fresh record says NotTested until a result is set.
    eUdpPortTestResult.Set(NotTested);
    // -2 cannot be a real packet count or round-trip time, so an untouched field stays distinct
    // from a measured 0, such as no packets lost.
    iUdpPortUsed.Set(-2);
    iUdpRateTestPacketsSent.Set(-2);
    iUdpRateTestPacketsLost.Set(-2);
    iUdpRateTestPacketsOutOfSequence.Set(-2);
    iUdpRateTestAvgRttMs.Set(-2);
    // The two enums are separate CEnumField types, so each needs its own registration; one does
    // not cover the other.
    Messaging::CEnumField<EConnectStatus>::SetNameFunction(&ConnectStatusName);
    Messaging::CEnumField<EUdpPortTestResult>::SetNameFunction(&UdpPortTestResultName);
}

CPASClientMessage::COptions::COptions()
{
    sName.SetName("Name");
    sValue.SetName("Value");
}

CPASClientMessage::CDnsResponse::CAddress::CAddress()
{
    sIpAddress.SetName("IpAddress");
    iPort.SetName("Port");
}

// Names only the field of the response itself; an address entry labels its IpAddress and Port in
// the constructor above.
CPASClientMessage::CDnsResponse::CDnsResponse()
{
    sName.SetName("Name");
}

CPASClientMessage::CRejectReason::CRejectReason()
{
    sReason.SetName("Reason");
}

// The reason code and connection type get a label but no name function here, unlike the enum
// fields above.
CPASClientMessage::CVTPReason::CVTPReason()
{
    iReasonCode.SetName("ReasonCode");
    sReasonInfo.SetName("ReasonInfo");
    iConnectionType.SetName("ConnectionType");
}

// Sets the value in the inner field and then marks the enclosing messageType structure as present.
// Doing both here spares callers the second step, which is easy to forget when the field is set
// directly.
void CPASClientMessage::SetMessageType(CMessageType::EMessageType eType)
{
    messageType.eMessageType.Set(eType);
    messageType.SetPresent(true);
}

} // namespace Zeq::Ng::Connections::Zav
