/*
 * Declares the message as a set of nested element classes, each wrapping the typed fields for one
 * part of the protocol, with one member of each class in CPortalMsg. The message type elements say
 * what a message is for, and the others carry the version, process, state, session and payload
 * details that go with it. Code fills the object from ToSend() or reads the one from Received().
 * Encoding is not defined here but left to the messaging base classes.
 */
#pragma once
// The one message of the PortalV2 protocol between two framework processes
// on a TCP link: identification and state of each side, and the sessions
// either side starts on the other with the application's own messages
// inside. Every element is optional; one encoded message is one frame of the
// link (link type 1). Used under the framework lock.
#include "framework/messaging/BinaryField.h"
#include "framework/messaging/EnumField.h"
#include "framework/messaging/IE.h"
#include "framework/messaging/Message.h"
#include "framework/messaging/ScalarFields.h"
#include "framework/messaging/StringField.h"

#include <cstdint>

namespace Zeq::Ng::PortalV2::_Private {

// Holds its elements by value, so they live exactly as long as the message, and pointers to them
// must not outlive it.
class CPortalMsg : public Messaging::CMessage
{
public:
    // CInstance::iPeerVersion starts at 1, so a new instance counts as older than this version
    // until that field is changed.
    static constexpr int32_t kPortalVersion = 4;

    class CIEMessageType : public Messaging::CIE
    {
    public:
        // Both ends must agree on these numbers, so existing ones must not be shifted. 7 has no
        // enumerator. The fixed int32_t type lets the enum hold an unlisted number, which
        // MessageTypeName then shows as "Unknown".
        enum EMessageType : int32_t {
            eIdentification = 1,
            eStateChange = 2,
            eNotificationForServer = 3,
            eMessageFromClient = 4,
            eSessionFailedAtServer = 5,
            eMessageFromServer = 6,
            eNotificationForClient = 8,
            eSessionFailedAtClient = 9,
        };
        CIEMessageType();
        const char* GetName() const override { return "MessageType"; }
        // sizeof sees only the class it is written in, so each element overrides this itself; an
        // inherited version would give the size of the base and miss the added fields.
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CEnumField<EMessageType> eValue;
    };

    class CIEMessageTypeV2 : public Messaging::CIE
    {
    public:
        // 1 and 2 mean the same as in CIEMessageType, but from 3 on the meanings part: 6 is
        // eSessionMessage here and eMessageFromServer there. A number is therefore only meaningful
        // together with the element it came in.
        enum EMessageType : int32_t {
            eIdentification = 1,
            eStateChange = 2,
            eStartSession = 3,
            eStopSession = 4,
            eFailSession = 5,
            eSessionMessage = 6,
        };
        CIEMessageTypeV2();
        const char* GetName() const override { return "MessageTypeV2"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CEnumField<EMessageType> eValue;
    };

    class CIEPortalVersion : public Messaging::CIE
    {
    public:
        enum ELanguage : int32_t { eCpp = 1, eCSharp = 2 };
        CIEPortalVersion();
        const char* GetName() const override { return "PortalVersion"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CIntField iVersion;
        Messaging::CEnumField<ELanguage> eLanguage;
    };

    // CInstance has members matching these fields, such as sName, iInstanceNumber and iPriority,
    // to describe the peer of one connection.
    class CIEProcessInfo : public Messaging::CIE
    {
    public:
        CIEProcessInfo();
        const char* GetName() const override { return "ProcessInfo"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CStringField sName;
        Messaging::CIntField iInstanceNumber;
        Messaging::CIntField iDistribution;
        Messaging::CStringField sVersion;
        Messaging::CIntField iDistributionSize;
        Messaging::CStringField sInstanceString;
        Messaging::CStringField sComputerName;
        Messaging::CIntField iPriority;
    };

    class CIEState : public Messaging::CIE
    {
    public:
        // The states start at 1, so 0 is none of them and StateName gives "Unknown" for it.
        enum EState : int32_t { eUp = 1, eDown = 2, eRequestDown = 3, eAckDown = 4 };
        CIEState();
        const char* GetName() const override { return "State"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CEnumField<EState> eValue;
    };

    class CIEQuery : public Messaging::CIE
    {
    public:
        // Has no enumerators, but the fixed underlying type still lets it hold any int32_t value.
        enum EReserved : int32_t {};
        CIEQuery();
        const char* GetName() const override { return "Query"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CEnumField<EReserved> eReserved;
        // Own ids count from 0 in each process, so 0 is a valid id and cannot serve as a mark for
        // "no session".
        Messaging::CUnsignedInt64Field uiId;
        // Needed along with uiId, because both ends number their own sessions from 0: the first
        // session of each side has id 0, and only this flag tells the two apart. CInstance
        // likewise keeps ownSessions and peerSessions in separate maps.
        Messaging::CBoolField bIdCreatedBySender;
    };

    class CIEEndPointMsg : public Messaging::CIE
    {
    public:
        const char* GetName() const override { return "EndPointMsg"; }
        size_t GetSize() const override { return sizeof(*this); }
        // Binary rather than a string field, since the application's bytes need not be text.
        Messaging::CBinaryField cMessage;
    };

    class CIEReason : public Messaging::CIE
    {
    public:
        const char* GetName() const override { return "Reason"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CStringField sText;
    };

    // Has no fields, so its presence in a message is all it can tell.
    class CIENotTheLastResponse : public Messaging::CIE
    {
    public:
        const char* GetName() const override { return "NotTheLastResponse"; }
        size_t GetSize() const override { return sizeof(*this); }
    };

    class CIEInstanceSpecifier : public Messaging::CIE
    {
    public:
        const char* GetName() const override { return "InstanceSpecifier"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CStringField sText;
    };

    // The name functions are static so that their addresses can be passed to SetNameFunction as
    // plain function pointers.
    static const char* MessageTypeName(CIEMessageType::EMessageType eType);
    static const char* MessageTypeV2Name(CIEMessageTypeV2::EMessageType eType);
    static const char* LanguageName(CIEPortalVersion::ELanguage eLanguage);
    static const char* StateName(CIEState::EState eState);

    // The received message and the message being sent.
    static CPortalMsg& Received();
    static CPortalMsg& ToSend();

    // Both type elements sit side by side, so a message has room for either numbering;
    // CPortal::HandleSessionMessage accordingly takes a V2 and a V1 type.
    CIEMessageType messageType;
    CIEMessageTypeV2 messageTypeV2;
    CIEPortalVersion portalVersion;
    CIEProcessInfo processInfo;
    CIEState state;
    CIEQuery query;
    CIEEndPointMsg endPointMsg;
    CIEReason reason;
    CIENotTheLastResponse notTheLastResponse;
    CIEInstanceSpecifier instanceSpecifier;
};

} // namespace Zeq::Ng::PortalV2::_Private
