#pragma once
// Who is at the other end of a framework link: sent in identification frames
// of typed links, and kept per connection. A peer's claim is display data
// only; nothing is trusted because of it.
#include <cstdint>
#include <string>

#include "framework/messaging/EnumField.h"
#include "framework/messaging/IE.h"
#include "framework/messaging/Message.h"
#include "framework/messaging/ScalarFields.h"
#include "framework/messaging/StringField.h"

namespace Zeq::Ng::Connections {

// The process kind of a status-message sender; sent as its number.
enum class EIdentificationProcess : int32_t {};

struct TPeerIdentification
{
    bool bKnown = false;
    std::string sHostName;
    int32_t iProcess = 0;
    std::string sApplication;
    std::string sInstance;
    int32_t iInstance = -1;
    int32_t iFurther = 0;
    std::string sVersion;
};

class CAsyncTcp64LinkIdentificationMessage : public Messaging::CMessage
{
public:
    class IEIdentification : public Messaging::CIE
    {
    public:
        const char* GetName() const override { return "Identification"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CStringField sHostName;
        Messaging::CEnumField<EIdentificationProcess> eProcess;
        Messaging::CStringField sApplication;
        Messaging::CStringField sInstance;
        Messaging::CIntField iInstance;
        Messaging::CStringField sVersion;
    };

    IEIdentification identification;
};

// The framework's item-operations service as the TCP engine needs it: the
// identification recorded for a connection. Switched off until the service
// clients exist: it finds nothing.
class IItemOperations
{
public:
    virtual bool FindConnectionIdentification(uint32_t uiConnection, TPeerIdentification& identification) = 0;

protected:
    ~IItemOperations() = default;
};

IItemOperations& GetSwitchedOffItemOperations();

} // namespace Zeq::Ng::Connections
