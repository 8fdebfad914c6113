#pragma once
// The message a web request travels in over VTP to the gateway server
// application, and the replies it streams back on the same session. Build
// and decode one object per operation: a request is built on the caller's
// thread while replies are decoded on the transport's.
#include "framework/messaging/BinaryField.h"
#include "framework/messaging/EnumField.h"
#include "framework/messaging/IE.h"
#include "framework/messaging/IEArray.h"
#include "framework/messaging/IEArrayElement.h"
#include "framework/messaging/Message.h"
#include "framework/messaging/ScalarFields.h"
#include "framework/messaging/StringField.h"

#include <cstdint>

namespace Zeq::Ng {

class CWebGatewayMsg : public Messaging::CMessage
{
public:
    class CIEMessageType : public Messaging::CIE
    {
    public:
        // The same numbers name a request and the replies to it.
        enum EMessageType : int32_t {
            WebRequestText = 1,
            WebRequestData = 2,
            WebRequestSize = 3,
        };
        // "Unknown" for any other value.
        static const char* MessageTypeName(EMessageType eType);

        CIEMessageType();
        const char* GetName() const override { return "MessageType"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CEnumField<EMessageType> eValue;
    };

    class CIEURL : public Messaging::CIE
    {
    public:
        CIEURL();
        const char* GetName() const override { return "URL"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CStringField sValue;
    };

    // Carried by the message; the client neither sets nor reads it.
    class CIEHttpResultCode : public Messaging::CIE
    {
    public:
        const char* GetName() const override { return "HttpResultCode"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CUnsignedIntField uiValue;
    };

    class CIETextLine : public Messaging::CIE
    {
    public:
        CIETextLine();
        const char* GetName() const override { return "TextLine"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CStringField sLine;
    };

    class CIEBinaryData : public Messaging::CIE
    {
    public:
        CIEBinaryData();
        const char* GetName() const override { return "BinaryData"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CBinaryField value;
    };

    class CIESize : public Messaging::CIE
    {
    public:
        CIESize();
        const char* GetName() const override { return "Size"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CUnsignedIntField uiValue;
    };

    class CIEUsername : public Messaging::CIE
    {
    public:
        const char* GetName() const override { return "Username"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CStringField sValue;
    };

    class CIELabel : public Messaging::CIE
    {
    public:
        const char* GetName() const override { return "Label"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CStringField sValue;
    };

    class CIEVersion : public Messaging::CIE
    {
    public:
        const char* GetName() const override { return "Version"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CStringField sValue;
    };

    // Carried by the message; the client neither sets nor reads them.
    class CKeyValuePair : public Messaging::CIEArrayElement
    {
    public:
        CKeyValuePair();
        CKeyValuePair(const CKeyValuePair&) = default;
        CKeyValuePair& operator=(const CKeyValuePair&) = default;
        const char* GetName() const override { return "KeyValuePair"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CStringField sKey;
        Messaging::CStringField sValue;
    };

    // Encoded in this order.
    CIEMessageType messageType;
    CIEURL url;
    CIEHttpResultCode httpResultCode;
    CIETextLine textLine;
    CIEBinaryData binaryData;
    CIESize size;
    CIEUsername username;
    CIELabel label;
    CIEVersion version;
    Messaging::CIEArray<CKeyValuePair> keyValuePairs;
};

} // namespace Zeq::Ng
