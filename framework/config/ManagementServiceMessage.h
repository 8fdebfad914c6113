/*
 * Declares a single message class that can carry any request, reply or data set of the protocol,
 * with its parts as nested element classes. Parts that occur once are plain members and are marked
 * present when used, while repeatable parts sit in arrays that grow as elements are added. A
 * sender sets the type, fills the parts it needs and encodes; a receiver decodes and uses the type
 * to decide which parts to read.
 */
#pragma once
// The one message of the framework's management protocol: registrations for
// configuration changes and for status, configuration data pushed or written,
// initial configuration, status lines and tool reads and writes. Which
// elements a message of a type carries is up to the code that builds and
// reads it (push service, management handler). Member names carry trailing
// blanks so that printed values line up; they never reach the wire.
//
// A message belongs to one thread at a time (callers hold the framework lock).
#include "framework/messaging/EnumField.h"
#include "framework/messaging/IE.h"
#include "framework/messaging/IEArray.h"
#include "framework/messaging/Message.h"
#include "framework/messaging/ScalarFields.h"
#include "framework/messaging/StringField.h"

#include <cstdint>

namespace Zeq::Ng::Configuration {

class CManagementServiceMessage : public Messaging::CMessage
{
public:
    // The values are fixed because both ends of a link exchange them as numbers. Renumbering one
    // would break peers built with the old value, so a new type needs an unused number.
    enum EMessageType : int32_t {
        eMT_REGISTER_FOR_CONFIGURATION = 0,
        eMT_CONFIGURATION = 2,
        eMT_INITIAL_CONFIGURATION_REQUEST = 3,
        eMT_INITIAL_CONFIGURATION_ANSWER = 4,
        eMT_STATUS = 5,
        eMT_FUNSTATUS = 6,
        eMT_REGISTER_FOR_STATUS = 7,
        eMT_UNREGISTER_FOR_STATUS = 8,
        eMT_GET_CONFIG = 100,
        eMT_SET_CONFIG = 101,
    };
    enum EOperation : int32_t { eO_INSERT = 0, eO_DELETE = 1 };
    // Has no named values and exists to give the version field its enum type. The fixed underlying
    // type lets it hold any 32-bit number, such as the 2 of kVersion.
    enum EVersion : int32_t {};

    // Every sender marks MessageInfo present with this version.
    static constexpr int32_t kVersion = 2;

    // "UNKNOWN" for values without a name.
    static const char* GetMessageTypeName(EMessageType eType);
    static const char* GetOperationName(EOperation eOperation);

    class CMessageType : public Messaging::CIE
    {
    public:
        CMessageType();
        const char* GetName() const override { return "MessageType"; }
        // sizeof is resolved for the class in which it is written, so each element class needs its
        // own override. A class that merely inherited this one would report the size of its base.
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CEnumField<EMessageType> eMessageType;
    };

    // One subscription to a key, or its removal when bUnregister is set. With an empty sValueName
    // it covers the values of the whole key; otherwise just the named one.
    class CRegisterElement : public Messaging::CIEArrayElement
    {
    public:
        CRegisterElement();
        const char* GetName() const override { return "RegisterElement"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CStringField sKey;
        Messaging::CStringField sValueName;
        Messaging::CBoolField bUnregister;
    };

    // One integer value with the operation to apply to it. For a delete the key and value name
    // identify the target.
    class CIntDataElement : public Messaging::CIEArrayElement
    {
    public:
        CIntDataElement();
        const char* GetName() const override { return "IntDataElement"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CEnumField<EOperation> eOperation;
        Messaging::CStringField sKey;
        Messaging::CStringField sValueName;
        Messaging::CIntField iData;
    };

    // The text counterpart of the integer element, with flags describing how to treat the text.
    // For an encrypted value sent as configuration, bEncrypt and bHideFromTrace are both set, even
    // when the text has been replaced by a mask.
    class CStringDataElement : public Messaging::CIEArrayElement
    {
    public:
        CStringDataElement();
        const char* GetName() const override { return "StringDataElement"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CEnumField<EOperation> eOperation;
        Messaging::CStringField sKey;
        Messaging::CStringField sValueName;
        Messaging::CStringField sData;
        Messaging::CBoolField bEncrypt;
        Messaging::CBoolField bHideFromTrace;
        Messaging::CBoolField bIsAlreadyEncrypted;
    };

    // Carries a key alone, with neither a value nor an operation.
    class CKeyDataElement : public Messaging::CIEArrayElement
    {
    public:
        CKeyDataElement();
        const char* GetName() const override { return "KeyDataElement"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CStringField sKey;
    };

    // Names the key whose configuration is requested. It occurs once, so it has to be marked
    // present in addition to setting sKey.
    class CInitial : public Messaging::CIE
    {
    public:
        CInitial();
        const char* GetName() const override { return "Initial"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CStringField sKey;
    };

    class CApplicationInfo : public Messaging::CIE
    {
    public:
        CApplicationInfo();
        const char* GetName() const override { return "ApplicationInfo"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CStringField sApplicationName;
        Messaging::CStringField sApplicationVersion;
    };

    // Receivers may also get messages without this element, so its presence should be checked
    // before the version is relied on.
    class CMessageInfo : public Messaging::CIE
    {
    public:
        CMessageInfo();
        const char* GetName() const override { return "MessageInfo"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CEnumField<EVersion> eVersion;
    };

    class CResult : public Messaging::CIE
    {
    public:
        CResult();
        const char* GetName() const override { return "Result"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CBoolField bSuccess;
        Messaging::CStringField sDescription;
    };

    // Has no constructor of its own, so unlike the elements above it gives its field no name for
    // printing. The same holds for the level count below.
    class CKey : public Messaging::CIE
    {
    public:
        const char* GetName() const override { return "Key"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CStringField sKey;
    };

    class CLevelCount : public Messaging::CIE
    {
    public:
        const char* GetName() const override { return "LevelCount"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CUnsignedIntField uiLevelCount;
    };

    // Sets MessageType present with the type.
    void SetMessageType(EMessageType eType);
    // Appends one RegisterElement.
    void AddRegistration(const std::string& sKey, const std::string& sValueName, bool bUnregister);

    CMessageType messageType;
    Messaging::CIEArray<CRegisterElement> registerElements;
    // Integers and texts travel in separate arrays. The order within each array is kept, but the
    // order in which a sender mixed the two kinds is lost, so no meaning may rest on it.
    Messaging::CIEArray<CIntDataElement> intDataElements;
    Messaging::CIEArray<CStringDataElement> stringDataElements;
    Messaging::CIEArray<CKeyDataElement> keyDataElements;
    CInitial initial;
    CApplicationInfo applicationInfo;
    CMessageInfo messageInfo;
    CResult result;
    CKey key;
    CLevelCount levelCount;
};

} // namespace Zeq::Ng::Configuration
