#pragma once
// The message inside every frame of a TCP-like channel of the transport: the
// session's bytes, the client's acknowledgement of each received data frame,
// and the proxy's request to stop.
//
// A message belongs to one thread at a time (callers hold the framework lock).
#include "framework/messaging/BinaryField.h"
#include "framework/messaging/EnumField.h"
#include "framework/messaging/IE.h"
#include "framework/messaging/Message.h"
#include "framework/messaging/ScalarFields.h"

#include <cstdint>

namespace Zeq::Ng::Connections::Zav::_Private {

class CVTPSessionMessage : public Messaging::CMessage
{
public:
    enum EMessageType : int32_t {
        EndPointData = 1,
        EndPointDataAck = 2,
        StopRequest = 3,
        EndPointDataEncryptionRequired = 4,
    };

    // "Unknown" for values outside the list.
    static const char* GetMessageTypeName(EMessageType eType);

    class CMessageType : public Messaging::CIE
    {
    public:
        CMessageType();
        const char* GetName() const override { return "MessageType"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CEnumField<EMessageType> eMessageType;
    };

    class CEndPointData : public Messaging::CIE
    {
    public:
        const char* GetName() const override { return "EndPointData"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CBinaryField cData;
    };

    class CEndPointAckSize : public Messaging::CIE
    {
    public:
        CEndPointAckSize();
        const char* GetName() const override { return "EndPointAckSize"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CUnsignedIntField uiSize;
    };

    // Elements in wire order.
    CMessageType messageType;
    CEndPointData endPointData;
    CEndPointAckSize endPointAckSize;

    void SetMessageType(EMessageType eType);
};

} // namespace Zeq::Ng::Connections::Zav::_Private
