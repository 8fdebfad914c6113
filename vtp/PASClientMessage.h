/*
 * One message object has a member for each element that a request, response or reject may carry,
 * so presence flags and array counts decide what goes on the wire. A sender calls SetMessageType,
 * sets fields, marks plain elements with SetPresent and grows arrays through GetElement. A
 * receiver decodes into the same class, looks at messageType first and then at the elements that
 * go with that type. The names returned by the argument-free GetName matter to the protocol, since
 * a record is identified by a hash of its element's wire name.
 */
#pragma once
// The one message exchanged with the service's PAS server on the PAS
// channel: the client's PasInfoRequest (identity, failed proxies and how
// they failed) and the server's PasInfoResponse (proxy lists, well-known
// server addresses, options) or PasReject. Element arrays report the
// codec's decode failure texts. Field names never reach the wire.
//
// A message belongs to one thread at a time (callers hold the framework lock).
#include "framework/messaging/CodecLimits.h"
#include "framework/messaging/EnumField.h"
#include "framework/messaging/IE.h"
#include "framework/messaging/IEArray.h"
#include "framework/messaging/Message.h"
#include "framework/messaging/ScalarFields.h"
#include "framework/messaging/StringField.h"

#include <cstdint>

namespace Zeq::Ng::Connections::Zav {

class CPASClientMessage : public Messaging::CMessage
{
public:
    class CMessageType : public Messaging::CIE
    {
    public:
        // The numbers travel as four bytes, high byte first: PasInfoRequest is sent as 00 00 00
        // 01. Renumbering them breaks the exchange with a peer that knows these values.
        enum EMessageType : int32_t { PasInfoRequest = 1, PasInfoResponse = 2, PasReject = 3 };
        // "Unknown" for other values.
        static const char* GetName(EMessageType eType);

        CMessageType();
        const char* GetName() const override { return "MessageType"; }
        // sizeof is fixed at compile time for the class it is written in, so every element class
        // overrides GetSize itself; an inherited one would report the size of the base class.
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CEnumField<EMessageType> eMessageType;
    };

    class CClientInfo : public Messaging::CIE
    {
    public:
        CClientInfo();
        const char* GetName() const override { return "ClientInfo"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CStringField sUniqueKey;
    };

    class CClientIdentification : public Messaging::CIE
    {
    public:
        CClientIdentification();
        const char* GetName() const override { return "ClientIdentification"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CIntField iMajorVersion;
        Messaging::CIntField iMinorVersion;
        Messaging::CIntField iBuild;
        Messaging::CStringField sDescription;
        Messaging::CStringField sDeviceModel;
        Messaging::CStringField sDeviceVersion;
        Messaging::CStringField sAppType;
        Messaging::CIntField iPlatform;
    };

    // The three arrays of (address, service name) pairs: the fields are
    // declared in each element class, as the codec registers them.
    class CProxyConnectInfo : public Messaging::CIEArrayElement
    {
    public:
        CProxyConnectInfo();
        // This wire name has no leading C, while the two sibling arrays use CProxyFailedInfo and
        // CProxyEmergencyInfo. The spelling decides the record's identifier, so making the names
        // uniform would change what the peer recognises.
        const char* GetName() const override { return "ProxyConnectInfo"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CStringField sAddress;
        Messaging::CStringField sServiceName;
    };

    class CProxyFailedInfo : public Messaging::CIEArrayElement
    {
    public:
        CProxyFailedInfo();
        const char* GetName() const override { return "CProxyFailedInfo"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CStringField sAddress;
        Messaging::CStringField sServiceName;
    };

    class CProxyEmergencyInfo : public Messaging::CIEArrayElement
    {
    public:
        CProxyEmergencyInfo();
        const char* GetName() const override { return "CProxyEmergencyInfo"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CStringField sAddress;
        Messaging::CStringField sServiceName;
    };

    class CProxyFailedInfoDetails : public Messaging::CIEArrayElement
    {
    public:
        // The values run from 0 to 8 without a gap, and 9 already reads as "Unknown". A fresh
        // element starts as NeverUsed, which is also the status reported for a proxy without a
        // failure record.
        enum EConnectStatus : int32_t {
            NeverUsed = 0,
            ProbedAndConnected = 1,
            ProbeFailed = 2,
            DisconnectedWhileProbing = 3,
            DisconnectedInPasSession = 4,
            DisconnectedByClient = 5,
            CouldNotConnect = 6,
            PasSessionFailedRepeatedly = 7,
            EmergencyConnect = 8,
        };
        // 0 is not a member here, so a field set to 0 prints as "Unknown (0)"; the start value is
        // NotTested, -2.
        enum EUdpPortTestResult : int32_t { NotTested = -2, UdpTestFailed = 1, UdpTestSucceeded = 2 };
        // "Unknown" for other values.
        static const char* GetName(EConnectStatus eStatus);
        static const char* GetName(EUdpPortTestResult eResult);

        // The UDP values start at -2.
        CProxyFailedInfoDetails();
        const char* GetName() const override { return "CProxyFailedInfoDetails"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CStringField sAddress;
        Messaging::CStringField sServiceName;
        Messaging::CEnumField<EConnectStatus> eConnectStatus;
        Messaging::CStringField sAdditionalInfo;
        Messaging::CIntField iSocketError;
        Messaging::CIntField iMaxRoundtrip;
        Messaging::CIntField iMaxDelay;
        Messaging::CIntField iNrOfPackets;
        Messaging::CIntField iPayloadSize;
        Messaging::CIntField iMeasuredRoundtrip;
        Messaging::CIntField iMeasuredDelay;
        Messaging::CEnumField<EUdpPortTestResult> eUdpPortTestResult;
        Messaging::CIntField iUdpPortUsed;
        Messaging::CIntField iUdpRateTestPacketsSent;
        Messaging::CIntField iUdpRateTestPacketsLost;
        Messaging::CIntField iUdpRateTestPacketsOutOfSequence;
        Messaging::CIntField iUdpRateTestAvgRttMs;
    };

    class COptions : public Messaging::CIEArrayElement
    {
    public:
        COptions();
        const char* GetName() const override { return "COptions"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CStringField sName;
        Messaging::CStringField sValue;
    };

    class CDnsResponse : public Messaging::CIEArrayElement
    {
    public:
        class CAddress : public Messaging::CIEArrayElement
        {
        public:
            CAddress();
            const char* GetName() const override { return "CAddress"; }
            size_t GetSize() const override { return sizeof(*this); }
            Messaging::CStringField sIpAddress;
            // ValidServer accepts only 1 to 65534 before a port is stored, so other readers of
            // this field must not count on that range.
            Messaging::CIntField iPort;
        };

        CDnsResponse();
        const char* GetName() const override { return "CDnsResponse"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CStringField sName;
        Messaging::CIEArray<CAddress, Messaging::kWithDecodeErrorText> addresses;
    };

    class CRejectReason : public Messaging::CIE
    {
    public:
        CRejectReason();
        const char* GetName() const override { return "CRejectReason"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CStringField sReason;
    };

    class CVTPReason : public Messaging::CIE
    {
    public:
        CVTPReason();
        const char* GetName() const override { return "CVTPReason"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CIntField iReasonCode;
        Messaging::CStringField sReasonInfo;
        Messaging::CIntField iConnectionType;
    };

    // Elements in wire order.
    CMessageType messageType;
    CClientInfo clientInfo;
    CClientIdentification clientIdentification;
    // An array with no elements writes no record, so the receiver sees count 0 for a list that was
    // not sent. ApplyPasResponse relies on that and keeps the stored list when the count is 0.
    Messaging::CIEArray<CProxyConnectInfo, Messaging::kWithDecodeErrorText> proxyConnectInfo;
    Messaging::CIEArray<CProxyFailedInfo, Messaging::kWithDecodeErrorText> proxyFailedInfo;
    // Can hold an element while proxyFailedInfo is empty, because BuildPasRequest then reports the
    // current proxy; do not assume that the two arrays have equal counts.
    Messaging::CIEArray<CProxyFailedInfoDetails, Messaging::kWithDecodeErrorText> proxyFailedInfoDetails;
    Messaging::CIEArray<CProxyEmergencyInfo, Messaging::kWithDecodeErrorText> proxyEmergencyInfo;
    Messaging::CIEArray<COptions, Messaging::kWithDecodeErrorText> options;
    Messaging::CIEArray<CDnsResponse, Messaging::kWithDecodeErrorText> dnsResponse;
    // May be absent even in a PasReject, so test IsPresent before reading sReason; ReadPasAnswer
    // uses "Unknown" in that case.
    CRejectReason rejectReason;
    CVTPReason vtpReason;

    // Sets the type and makes messageType present in one call, so no separate SetPresent is needed
    // for it. After Clear, set the type anew before encoding.
    void SetMessageType(CMessageType::EMessageType eType);
};

} // namespace Zeq::Ng::Connections::Zav
