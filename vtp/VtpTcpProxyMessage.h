#pragma once
// The message between the client and the service's TCP proxy, on a session
// to "VtpTcpProxy": the client's commands (open a connection, write, close)
// and the proxy's notifications (data, connected, connect error, closed,
// data written).
//
// A message belongs to one thread at a time (callers hold the framework lock).
#include "framework/messaging/BinaryField.h"
#include "framework/messaging/EnumField.h"
#include "framework/messaging/IE.h"
#include "framework/messaging/Message.h"
#include "framework/messaging/ScalarFields.h"
#include "framework/messaging/StringField.h"

#include <cstdint>

class CVtpTcpProxyMessage : public Zeq::Ng::Messaging::CMessage
{
public:
    enum EMessageType : int32_t {
        Cmd_CreateConnection = 1,
        Cmd_CloseConnection = 2,
        Cmd_WriteData = 3,
        Notify_ReceivedData = 10,
        Notify_Connected = 11,
        Notify_ConnectError = 12,
        Notify_Closed = 13,
        Notify_DataWritten = 14,
    };
    // The TCP engine's connection types; the client asks for RawSocket.
    enum EConnectionType : int32_t { ZeqAsyncSocket = 1, SyncSocket = 2, RawSocket = 3 };
    // The connection layer's error codes 0 to 40 (names of CAsyncTcp64Error).
    enum EError : int32_t {};

    // "Unknown" for values outside the lists.
    static const char* GetMessageTypeName(EMessageType eType);
    static const char* GetConnectionTypeName(EConnectionType eType);
    // The bare name of an error code, "UnknownError" outside 0 to 40.
    static const char* GetErrorName(EError eError);

    class CMessageType : public Zeq::Ng::Messaging::CIE
    {
    public:
        CMessageType();
        const char* GetName() const override { return "MessageType"; }
        size_t GetSize() const override { return sizeof(*this); }
        Zeq::Ng::Messaging::CEnumField<EMessageType> eMessageType;
    };

    class CCreateConnection : public Zeq::Ng::Messaging::CIE
    {
    public:
        CCreateConnection();
        const char* GetName() const override { return "CreateConnection"; }
        size_t GetSize() const override { return sizeof(*this); }
        Zeq::Ng::Messaging::CEnumField<EConnectionType> eConnectType;
        Zeq::Ng::Messaging::CStringField sHost;
        Zeq::Ng::Messaging::CIntField iPort;
    };

    class CData : public Zeq::Ng::Messaging::CIE
    {
    public:
        CData();
        const char* GetName() const override { return "Data"; }
        size_t GetSize() const override { return sizeof(*this); }
        Zeq::Ng::Messaging::CBinaryField binMessage;
    };

    class CWriteId : public Zeq::Ng::Messaging::CIE
    {
    public:
        CWriteId();
        const char* GetName() const override { return "WriteId"; }
        size_t GetSize() const override { return sizeof(*this); }
        Zeq::Ng::Messaging::CUnsignedIntField uiId;
    };

    class CErrorInfo : public Zeq::Ng::Messaging::CIE
    {
    public:
        CErrorInfo();
        const char* GetName() const override { return "ErrorInfo"; }
        size_t GetSize() const override { return sizeof(*this); }
        Zeq::Ng::Messaging::CEnumField<EError> eError;
        Zeq::Ng::Messaging::CIntField iError;
    };

    // Elements in wire order.
    CMessageType messageType;
    CCreateConnection createConnection;
    CData data;
    CWriteId writeId;
    CErrorInfo errorInfo;

    void SetMessageType(EMessageType eType);
};
