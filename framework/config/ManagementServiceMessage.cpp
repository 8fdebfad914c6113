/*
 * Gives the message's enums and fields their readable names and provides two small helpers for
 * building messages. Each element constructor names its fields, and those holding a message type
 * or an operation also install the function that turns the number into text. The lookup functions
 * work on their own as well, without a message object.
 */
#include "framework/config/ManagementServiceMessage.h"

namespace Zeq::Ng::Configuration {
namespace {

const char* MessageTypeName(CManagementServiceMessage::EMessageType eType)
{
    return CManagementServiceMessage::GetMessageTypeName(eType);
}

const char* OperationName(CManagementServiceMessage::EOperation eOperation)
{
    return CManagementServiceMessage::GetOperationName(eOperation);
}

} // namespace

// Returns string literals, which the caller must not free. There is no default case, so compilers
// can warn about an enumerator without a name; a number outside the enum, such as 1, falls through
// to "UNKNOWN".
const char* CManagementServiceMessage::GetMessageTypeName(EMessageType eType)
{
    switch (eType) {
    case eMT_REGISTER_FOR_CONFIGURATION:
        return "eMT_REGISTER_FOR_CONFIGURATION";
    case eMT_CONFIGURATION:
        return "eMT_CONFIGURATION";
    case eMT_INITIAL_CONFIGURATION_REQUEST:
        return "eMT_INITIAL_CONFIGURATION_REQUEST";
    case eMT_INITIAL_CONFIGURATION_ANSWER:
        return "eMT_INITIAL_CONFIGURATION_ANSWER";
    case eMT_STATUS:
        return "eMT_STATUS";
    case eMT_FUNSTATUS:
        return "eMT_FUNSTATUS";
    case eMT_REGISTER_FOR_STATUS:
        return "eMT_REGISTER_FOR_STATUS";
    case eMT_UNREGISTER_FOR_STATUS:
        return "eMT_UNREGISTER_FOR_STATUS";
    case eMT_GET_CONFIG:
        return "eMT_GET_CONFIG";
    case eMT_SET_CONFIG:
        return "eMT_SET_CONFIG";
    }
    return "UNKNOWN";
}

const char* CManagementServiceMessage::GetOperationName(EOperation eOperation)
{
    switch (eOperation) {
    case eO_INSERT:
        return "eO_INSERT";
    case eO_DELETE:
        return "eO_DELETE";
    }
    return "UNKNOWN";
}

CManagementServiceMessage::CMessageType::CMessageType()
{
    eMessageType.SetName("MessageType");
    // The name function is set on the field type and not on one field, so it is shared by the
    // fields of this enum. Setting it again for each new object stores the same pointer.
    Messaging::CEnumField<EMessageType>::SetNameFunction(&MessageTypeName);
}

CManagementServiceMessage::CRegisterElement::CRegisterElement()
{
    // Names are padded to the longest one in the element: "Unregister" has ten characters, so
    // "Key" gets seven blanks.
    sKey.SetName("Key       ");
    sValueName.SetName("ValueName ");
    bUnregister.SetName("Unregister");
}

CManagementServiceMessage::CIntDataElement::CIntDataElement()
{
    eOperation.SetName("Operation");
    sKey.SetName("Key      ");
    sValueName.SetName("ValueName");
    iData.SetName("Data     ");
    Messaging::CEnumField<EOperation>::SetNameFunction(&OperationName);
}

CManagementServiceMessage::CStringDataElement::CStringDataElement()
{
    eOperation.SetName("Operation    ");
    sKey.SetName("Key          ");
    sValueName.SetName("ValueName    ");
    sData.SetName("Data         ");
    bEncrypt.SetName("Encrypt      ");
    bHideFromTrace.SetName("HideFromTrace");
    bIsAlreadyEncrypted.SetName("IsAlreadyEncrypted");
    // The integer element installs the same function. Doing it in both constructors means that it
    // is set whichever element is created first.
    Messaging::CEnumField<EOperation>::SetNameFunction(&OperationName);
}

CManagementServiceMessage::CKeyDataElement::CKeyDataElement()
{
    sKey.SetName("Key");
}

CManagementServiceMessage::CInitial::CInitial()
{
    sKey.SetName("Key");
}

CManagementServiceMessage::CApplicationInfo::CApplicationInfo()
{
    sApplicationName.SetName("ApplicationName   ");
    sApplicationVersion.SetName("ApplicationVersion");
}

CManagementServiceMessage::CMessageInfo::CMessageInfo()
{
    eVersion.SetName("Version");
}

CManagementServiceMessage::CResult::CResult()
{
    bSuccess.SetName("Success    ");
    sDescription.SetName("Description");
}

void CManagementServiceMessage::SetMessageType(EMessageType eType)
{
    // Setting the field does not mark the element, so presence is set as its own step. A second
    // call replaces the type.
    messageType.SetPresent(true);
    messageType.eMessageType.Set(eType);
}

void CManagementServiceMessage::AddRegistration(
    const std::string& sKey, const std::string& sValueName, bool bUnregister)
{
    // Makes no check for duplicates or empty names, so two equal calls add two elements. An empty
    // value name covers the whole key.
    CRegisterElement element;
    element.sKey.Set(sKey);
    element.sValueName.Set(sValueName);
    element.bUnregister.Set(bUnregister);
    registerElements.Add(element);
}

} // namespace Zeq::Ng::Configuration
