#pragma once
// The message that carries log, trace and status lines to a management
// server: the lines' storage type, one element per line, the count of
// messages lost to flow control (while there are any) and the sender's
// identity.
#include "framework/core/StorageInterface.h"
#include "framework/messaging/BinaryField.h"
#include "framework/messaging/EnumField.h"
#include "framework/messaging/IE.h"
#include "framework/messaging/IEArray.h"
#include "framework/messaging/Message.h"
#include "framework/messaging/ScalarFields.h"
#include "framework/messaging/StringField.h"

namespace Zeq::Ng::Connections {

class CManagementServerConnectionMessage : public Messaging::CMessage
{
public:
    class CStorageInformation : public Messaging::CIE
    {
    public:
        const char* GetName() const override { return "StorageInformation"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CEnumField<Storage::IStorageInterface::EStorageType> eStorageType;
    };

    class CStorageData : public Messaging::CIEArrayElement
    {
    public:
        CStorageData() = default;
        CStorageData(const CStorageData&) = default;
        CStorageData& operator=(const CStorageData&) = default;
        const char* GetName() const override { return "StorageData"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CEnumField<Storage::IStorageInterface::EStorageDataType> eStorageDataType;
        // The line's text bytes with their terminating zero.
        Messaging::CBinaryField cData;
        Messaging::CStringField sStartOfLine;
        // Kept for the server's layout; always empty.
        Messaging::CStringField sFilterOwner;
        Messaging::CStringField sEndOfLine;
    };

    class CFlowControlInfo : public Messaging::CIE
    {
    public:
        const char* GetName() const override { return "FlowControlInfo"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CUnsignedIntField uiLostMessages;
    };

    class CSourceInformation : public Messaging::CIE
    {
    public:
        const char* GetName() const override { return "SourceInformation"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CStringField sComputerName;
        Messaging::CStringField sInstance;
        Messaging::CStringField sApplicationName;
    };

    CStorageInformation storageInformation;
    Messaging::CIEArray<CStorageData> storageData;
    CFlowControlInfo flowControlInfo;
    CSourceInformation sourceInformation;
};

} // namespace Zeq::Ng::Connections
