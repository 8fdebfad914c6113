/*
 * Models a message as a fixed set of optional elements, each a class with a name and its own typed
 * fields. A sender fills the fields and marks the element present; a reader asks IsPresent before
 * using the values. Nothing here ties an element to a message type, so any combination can be
 * built.
 */
#pragma once
// The control message of the transport, carried on channel 0 between the
// client and the proxy: its type and the elements that go with it (which
// elements a type uses is up to the client protocol that builds and reads
// it). Field names carry trailing blanks so that printed values line up;
// they never reach the wire.
//
// A message belongs to one thread at a time (callers hold the framework lock).
#include "framework/messaging/BinaryField.h"
#include "framework/messaging/EnumField.h"
#include "framework/messaging/IE.h"
#include "framework/messaging/Message.h"
#include "framework/messaging/ScalarFields.h"
#include "framework/messaging/StringField.h"

#include <cstdint>

namespace Zav {

class CVTPClientMessage : public Zeq::Ng::Messaging::CMessage
{
public:
    // The numbers go over the wire as four bytes, so existing ones must not change; 15 is the next
    // free value. The fixed underlying type lets the enum hold any 32-bit value, including ones
    // not listed, without undefined behaviour.
    enum EMessageType : int32_t {
        ClientIdentification = 1,
        UdpRtpSessionRequest = 2,
        VtpTcpSessionRequest = 3,
        EndSession = 4,
        PasServerSessionRequest = 5,
        EchoDataRequest = 6,
        EchoDataResponse = 7,
        PreferredWanUpdate = 8,
        ShutdownRequested = 9,
        SessionRefused = 10,
        StopRequest = 11,
        VtpTcpConnectionEstablished = 12,
        VtpTcpConnectionFailed = 13,
        UdpRtpVarPayloadSessionRequest = 14,
    };

    // "Unknown" for values outside the list.
    static const char* GetMessageTypeName(EMessageType eType);

    class CMessageType : public Zeq::Ng::Messaging::CIE
    {
    public:
        CMessageType();
        // The tests compute an element's wire id from exactly this string, so renaming an element
        // changes the format. The same goes for the other elements.
        const char* GetName() const override { return "MessageType"; }
        // sizeof is settled at compile time for the class it is written in, so each element has to
        // override this itself; an inherited version would report the size of the parent class.
        size_t GetSize() const override { return sizeof(*this); }
        Zeq::Ng::Messaging::CEnumField<EMessageType> eMessageType;
    };

    class CClientIdentification : public Zeq::Ng::Messaging::CIE
    {
    public:
        CClientIdentification();
        const char* GetName() const override { return "ClientIdentification"; }
        size_t GetSize() const override { return sizeof(*this); }
        // Fields are encoded in the order of their declaration, so reordering them changes the
        // bytes.
        Zeq::Ng::Messaging::CIntField iMajorVersion;
        Zeq::Ng::Messaging::CIntField iMinorVersion;
        Zeq::Ng::Messaging::CIntField iBuild;
        Zeq::Ng::Messaging::CStringField sDescription;
    };

    class CSessionNumber : public Zeq::Ng::Messaging::CIE
    {
    public:
        CSessionNumber();
        const char* GetName() const override { return "SessionNumber"; }
        size_t GetSize() const override { return sizeof(*this); }
        Zeq::Ng::Messaging::CIntField iSessionNumber;
    };

    class CRtpSessionInfo : public Zeq::Ng::Messaging::CIE
    {
    public:
        CRtpSessionInfo();
        const char* GetName() const override { return "RtpSessionInfo"; }
        size_t GetSize() const override { return sizeof(*this); }
        // Takes one byte on the wire, while the integers take four. Payload type 8, frame size 160
        // and payload size 33 become 08, 00 00 00 A0 and 00 00 00 21.
        Zeq::Ng::Messaging::CByteField btPayloadType;
        Zeq::Ng::Messaging::CIntField iFrameSize;
        Zeq::Ng::Messaging::CIntField iPayloadSize;
    };

    class CDestinationAddress : public Zeq::Ng::Messaging::CIE
    {
    public:
        CDestinationAddress();
        const char* GetName() const override { return "DestinationAddress"; }
        size_t GetSize() const override { return sizeof(*this); }
        // Encoded with a length that counts the closing zero: "10.1" is sent as length 5 followed
        // by 31 30 2E 31 00.
        Zeq::Ng::Messaging::CStringField sAddress;
        Zeq::Ng::Messaging::CIntField iPort;
    };

    class CEndSessionReason : public Zeq::Ng::Messaging::CIE
    {
    public:
        CEndSessionReason();
        const char* GetName() const override { return "EndSessionReason"; }
        size_t GetSize() const override { return sizeof(*this); }
        // Signed; -1 travels as FF FF FF FF.
        Zeq::Ng::Messaging::CIntField iReasonCode;
        Zeq::Ng::Messaging::CStringField sReason;
    };

    // Has no constructor of its own, so cData is given no label here, unlike the fields of the
    // other elements.
    class CEchoData : public Zeq::Ng::Messaging::CIE
    {
    public:
        const char* GetName() const override { return "EchoData"; }
        size_t GetSize() const override { return sizeof(*this); }
        Zeq::Ng::Messaging::CBinaryField cData;
    };

    class CPreferredWan : public Zeq::Ng::Messaging::CIE
    {
    public:
        CPreferredWan();
        const char* GetName() const override { return "PreferredWan"; }
        size_t GetSize() const override { return sizeof(*this); }
        Zeq::Ng::Messaging::CIntField iPreferredWan;
    };

    // Unlike CRtpSessionInfo this carries no payload size, so a reader cannot take one from it.
    class CRtpVarPayloadSessionInfo : public Zeq::Ng::Messaging::CIE
    {
    public:
        CRtpVarPayloadSessionInfo();
        const char* GetName() const override { return "RtpVarPayloadSessionInfo"; }
        size_t GetSize() const override { return sizeof(*this); }
        Zeq::Ng::Messaging::CByteField btPayloadType;
        Zeq::Ng::Messaging::CIntField iSamplesPerFrame;
    };

    // Elements in wire order.
    CMessageType messageType;
    CClientIdentification clientIdentification;
    CSessionNumber sessionNumber;
    CRtpSessionInfo rtpSessionInfo;
    CDestinationAddress destinationAddress;
    CEndSessionReason endSessionReason;
    CEchoData echoData;
    CPreferredWan preferredWan;
    // A decoder passes over elements it does not know, so a further element does not stop such a
    // reader from decoding the rest.
    CRtpVarPayloadSessionInfo rtpVarPayloadSessionInfo;

    // Sets the type and marks it present.
    void SetMessageType(EMessageType eType);
    // Sets the value and the presence mark together. Elements without a setter need both steps
    // from the caller: fill the fields, then call SetPresent(true) on the element.
    void SetSessionNumber(int iSessionNumber);
    void SetEndSessionReason(int iReasonCode, const std::string& sReason);
};

} // namespace Zav
