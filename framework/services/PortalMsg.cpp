/*
 * Turns the protocol's enum numbers into text, gives the message's fields their display names and
 * provides the two shared message objects. The constructors here name the fields of their element
 * and, for enums that have names, install the matching name function. The elements are members of
 * CPortalMsg, so this runs whenever one is built, at the latest on the first call of Received() or
 * ToSend().
 */
#include "framework/services/PortalMsg.h"

namespace Zeq::Ng::PortalV2::_Private {

// The switch has no default: a number without a case, such as 7, drops to the last return and
// gives "Unknown", never null. The texts are literals, so the caller must not free them.
const char* CPortalMsg::MessageTypeName(CIEMessageType::EMessageType eType)
{
    switch (eType) {
    case CIEMessageType::eIdentification:
        return "Identification";
    case CIEMessageType::eStateChange:
        return "StateChange";
    case CIEMessageType::eNotificationForServer:
        return "NotificationForServer";
    case CIEMessageType::eMessageFromClient:
        return "MessageFromClient";
    case CIEMessageType::eSessionFailedAtServer:
        return "SessionFailedAtServer";
    case CIEMessageType::eMessageFromServer:
        return "MessageFromServer";
    case CIEMessageType::eNotificationForClient:
        return "NotificationForClient";
    case CIEMessageType::eSessionFailedAtClient:
        return "SessionFailedAtClient";
    }
    return "Unknown";
}

// Not interchangeable with MessageTypeName: 3 is "StartSession" here and "NotificationForServer"
// there.
const char* CPortalMsg::MessageTypeV2Name(CIEMessageTypeV2::EMessageType eType)
{
    switch (eType) {
    case CIEMessageTypeV2::eIdentification:
        return "Identification";
    case CIEMessageTypeV2::eStateChange:
        return "StateChange";
    case CIEMessageTypeV2::eStartSession:
        return "StartSession";
    case CIEMessageTypeV2::eStopSession:
        return "StopSession";
    case CIEMessageTypeV2::eFailSession:
        return "FailSession";
    case CIEMessageTypeV2::eSessionMessage:
        return "SessionMessage";
    }
    return "Unknown";
}

const char* CPortalMsg::LanguageName(CIEPortalVersion::ELanguage eLanguage)
{
    switch (eLanguage) {
    case CIEPortalVersion::eCpp:
        return "C++";
    case CIEPortalVersion::eCSharp:
        return "C#";
    }
    return "Unknown";
}

const char* CPortalMsg::StateName(CIEState::EState eState)
{
    switch (eState) {
    case CIEState::eUp:
        return "Up";
    case CIEState::eDown:
        return "Down";
    case CIEState::eRequestDown:
        return "RequestDown";
    case CIEState::eAckDown:
        return "AckDown";
    }
    return "Unknown";
}

CPortalMsg::CIEMessageType::CIEMessageType()
{
    eValue.SetName("Value");
    // Static, so it serves every field of this enum type; building another element just sets the
    // same function again.
    Messaging::CEnumField<EMessageType>::SetNameFunction(&MessageTypeName);
}

CPortalMsg::CIEMessageTypeV2::CIEMessageTypeV2()
{
    eValue.SetName("Value");
    // This EMessageType is the enum nested in CIEMessageTypeV2, a distinct type, so the function
    // set for CIEMessageType stays in place.
    Messaging::CEnumField<EMessageType>::SetNameFunction(&MessageTypeV2Name);
}

CPortalMsg::CIEPortalVersion::CIEPortalVersion()
{
    iVersion.SetName("Version ");
    eLanguage.SetName("Language");
    Messaging::CEnumField<ELanguage>::SetNameFunction(&LanguageName);
}

CPortalMsg::CIEProcessInfo::CIEProcessInfo()
{
    // These names are padded to 16 characters, the length of "DistributionSize"; a longer new name
    // means padding the others again.
    sName.SetName("Name            ");
    iInstanceNumber.SetName("InstanceNumber  ");
    iDistribution.SetName("Distribution    ");
    sVersion.SetName("Version         ");
    iDistributionSize.SetName("DistributionSize");
    sInstanceString.SetName("InstanceString  ");
    sComputerName.SetName("ComputerName    ");
    iPriority.SetName("Priority        ");
}

CPortalMsg::CIEState::CIEState()
{
    eValue.SetName("Value");
    Messaging::CEnumField<EState>::SetNameFunction(&StateName);
}

CPortalMsg::CIEQuery::CIEQuery()
{
    eReserved.SetName("Reserved");
    uiId.SetName("Id               ");
    bIdCreatedBySender.SetName("IdCreatedBySender");
}

CPortalMsg& CPortalMsg::Received()
{
    // Built on the first call and then shared by every caller, so a reference kept from an earlier
    // message shows the contents of the later one.
    static CPortalMsg message;
    return message;
}

CPortalMsg& CPortalMsg::ToSend()
{
    // A separate object from Received(), so an answer can be prepared while the received message
    // is still being read.
    static CPortalMsg message;
    return message;
}

} // namespace Zeq::Ng::PortalV2::_Private
