// The definitions of a catalogue message from its schema table (see
// CatalogueDeclare.h): the value-name functions, the IE and element
// constructors, the message's constructor and its assignment. No include
// guard; the message's source file defines the class and the table first:
//
//   #define ZD_MESSAGE_CLASS CSmsMessage
//   #define ZD_SCHEMA_FILE "protocol/service/SmsMessage.def"
//   #include "protocol/service/CatalogueDefine.h"

// clang-format off
#include "protocol/service/CatalogueUndef.h"
#define ZD_IE_BEGIN(Class, Wire)
#define ZD_IE_END(Class, member)
#define ZD_ELEMENT_BEGIN(Class, Wire)
#define ZD_ELEMENT_END(Class)
#define ZD_IE_ARRAY(Class, member)
#define ZD_ENUM_BEGIN(Scope, EName, Unknown)                                                                 \
    const char* ZD_MESSAGE_CLASS::Scope GetValueName(EName eValue)                                           \
    {                                                                                                        \
        const char* const pszOtherValues = (Unknown);                                                        \
        switch (static_cast<int32_t>(eValue)) {
#define ZD_VALUE(Name, value) case (value): return #Name;
#define ZD_VALUE_TEXT(Name, value, Text) case (value): return Text;
#define ZD_ENUM_END(Scope, EName)                                                                            \
        default:                                                                                             \
            break;                                                                                           \
        }                                                                                                    \
        return pszOtherValues;                                                                               \
    }
#define ZD_ENUM_TYPE(EName)
#define ZD_FIELD(Type, member, Name)
#define ZD_FIELD_DEFAULT(Type, member, Name, Value)
#define ZD_SECRET(Type, member, Name)
#define ZD_UNNAMED(Type, member)
#define ZD_NAMES(EName, Function)
#define ZD_NAMES_OBJECT(EName, Function)
#define ZD_NAMES_STRING(EName, Function)
// clang-format on

// Pass 1: the value-name functions.
#include ZD_SCHEMA_FILE

// Pass 2: the constructors of the IEs and elements, which name their members
// and store the value-name functions of their enumerations.
// clang-format off
#include "protocol/service/CatalogueUndef.h"
#define ZD_IE_BEGIN(Class, Wire) ZD_MESSAGE_CLASS::Class::Class() {
#define ZD_IE_END(Class, member) }
#define ZD_ELEMENT_BEGIN(Class, Wire) ZD_MESSAGE_CLASS::Class::Class() {
#define ZD_ELEMENT_END(Class) }
#define ZD_IE_ARRAY(Class, member)
#define ZD_ENUM_BEGIN(Scope, EName, Unknown)
#define ZD_VALUE(Name, value)
#define ZD_VALUE_TEXT(Name, value, Text)
#define ZD_ENUM_END(Scope, EName)
#define ZD_ENUM_TYPE(EName)
#define ZD_FIELD(Type, member, Name) member.SetName(Name);
#define ZD_FIELD_DEFAULT(Type, member, Name, Value) member.SetName(Name); member.SetResetValue(Value);
#define ZD_SECRET(Type, member, Name) member.SetName(Name); member.SetSecret();
#define ZD_UNNAMED(Type, member)
#define ZD_NAMES(EName, Function)                                                                            \
    ::Zeq::Ng::Messaging::CEnumFieldSpecificFeatures<EName>::SetNameFunction(                                \
        static_cast<const char* (*)(EName)>(&Function));
#define ZD_NAMES_OBJECT(EName, Function)                                                                     \
    ::Zeq::Ng::Messaging::CEnumFieldSpecificFeatures<EName>::SetNameFunction(                                \
        &::Zeq::Ng::Messaging::Catalogue::NameAsText<EName, static_cast<const char* (*)(EName)>(&Function)>);
#define ZD_NAMES_STRING(EName, Function)                                                                     \
    ::Zeq::Ng::Messaging::CEnumFieldSpecificFeatures<EName>::SetNameFunction(                                \
        static_cast<std::string (*)(EName)>(&Function));
// clang-format on
#include ZD_SCHEMA_FILE

// The message: its IEs register with it as they are built, in table order.
ZD_MESSAGE_CLASS::ZD_MESSAGE_CLASS()
{
    InitIETable();
}

// Pass 3: assignment copies the kept unknown IEs, then every IE.
// clang-format off
#include "protocol/service/CatalogueUndef.h"
#define ZD_IE_BEGIN(Class, Wire)
#define ZD_IE_END(Class, member) member = other.member;
#define ZD_ELEMENT_BEGIN(Class, Wire)
#define ZD_ELEMENT_END(Class)
#define ZD_IE_ARRAY(Class, member) member = other.member;
#define ZD_ENUM_BEGIN(Scope, EName, Unknown)
#define ZD_VALUE(Name, value)
#define ZD_VALUE_TEXT(Name, value, Text)
#define ZD_ENUM_END(Scope, EName)
#define ZD_ENUM_TYPE(EName)
#define ZD_FIELD(Type, member, Name)
#define ZD_FIELD_DEFAULT(Type, member, Name, Value)
#define ZD_SECRET(Type, member, Name)
#define ZD_UNNAMED(Type, member)
#define ZD_NAMES(EName, Function)
#define ZD_NAMES_OBJECT(EName, Function)
#define ZD_NAMES_STRING(EName, Function)
// clang-format on
ZD_MESSAGE_CLASS& ZD_MESSAGE_CLASS::operator=(const ZD_MESSAGE_CLASS& other)
{
    if (this != &other) {
        ::Zeq::Ng::Messaging::CMessage::operator=(other);
#include ZD_SCHEMA_FILE
    }
    return *this;
}

#include "protocol/service/CatalogueUndef.h"
#undef ZD_MESSAGE_CLASS
#undef ZD_SCHEMA_FILE
