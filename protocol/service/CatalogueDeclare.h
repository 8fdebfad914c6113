// The schema table of a catalogue message, declared inside the message's
// class body. No include guard: a message header includes it in its class,
// then its table, then CatalogueUndef.h:
//
//   class CSmsMessage : public Zeq::Ng::Messaging::CMessage
//   {
//   public:
//       CSmsMessage();
//       CSmsMessage& operator=(const CSmsMessage& other);
//   #include "protocol/service/CatalogueDeclare.h"
//   #include "protocol/service/SmsMessage.def"
//   #include "protocol/service/CatalogueUndef.h"
//   };
//
// A table (<Message>.def) lists the message's IEs in construction order,
// which is the order in which present IEs go on the wire; inside an IE its
// members in construction order, which is their wire order. Wire names and
// printed member names are written exactly as they are sent and printed,
// trailing blanks of printed names included.
//
//   ZD_IE_BEGIN(Class, "wire name") ... ZD_IE_END(Class, m_member)
//       a plain IE nested in the message, held by the message as m_member
//   ZD_ELEMENT_BEGIN(Class, "wire name") ... ZD_ELEMENT_END(Class)
//       an element class of an IE array (its wire name is the array's)
//   ZD_IE_ARRAY(Class, m_member)
//       an IE of the message: CIEArray<Class>
//   ZD_ENUM_BEGIN(Scope, EName, "text of other values")
//     ZD_VALUE(Name, value)               named "Name"
//     ZD_VALUE_TEXT(Name, value, "text")  a text that is no identifier
//   ZD_ENUM_END(Scope, EName)
//       an enumeration nested in the class named by Scope ("CResult::", or
//       empty for the message itself), carried as its 32-bit value, with the
//       value-name function Scope GetValueName(EName)
//   ZD_ENUM_TYPE(EName)
//       an enumeration without a table of its own: named through another
//       type's function, or nowhere (dumps print the bare number)
//   ZD_FIELD(Type, member, "printed name")
//   ZD_SECRET(Type, member, "printed name")  dumps print "*****" for the value
//   ZD_UNNAMED(Type, member)                 dumps print the field's type name
//   ZD_FIELD_DEFAULT(Type, member, "printed name", value)
//       a field whose reset value (and first value) is not the type's own
//   ZD_NAMES(EName, Function)          the IE's constructor stores the
//   ZD_NAMES_OBJECT(EName, Function)   value-name function of EName in its
//                                      character-string or string-object slot
//   ZD_NAMES_STRING(EName, Function)   a function that makes a string object
//
// Member types are the codec's field classes under their own names:
// CStringField, CIntField, CUnsignedIntField, CInt64Field, CUnsignedInt64Field,
// CBoolField, CByteField, CBinaryField, CDateField, CDateTimeField,
// CIPAddressField, CDecimalField, CEnumField<E>, CFieldArray<F> and
// CMessageField<M> (M fully qualified where an IE class has the same name).

// clang-format off
using CStringField = ::Zeq::Ng::Messaging::CStringField;
using CIntField = ::Zeq::Ng::Messaging::CIntField;
using CUnsignedIntField = ::Zeq::Ng::Messaging::CUnsignedIntField;
using CInt64Field = ::Zeq::Ng::Messaging::CInt64Field;
using CUnsignedInt64Field = ::Zeq::Ng::Messaging::CUnsignedInt64Field;
using CBoolField = ::Zeq::Ng::Messaging::CBoolField;
using CByteField = ::Zeq::Ng::Messaging::CByteField;
using CBinaryField = ::Zeq::Ng::Messaging::CBinaryField;
using CDateField = ::Zeq::Ng::Messaging::CDateField;
using CDateTimeField = ::Zeq::Ng::Messaging::CDateTimeField;
using CIPAddressField = ::Zeq::Ng::Messaging::CIPAddressField;
using CDecimalField = ::Zeq::Ng::Messaging::CDecimalField;
template<class E> using CEnumField = ::Zeq::Ng::Messaging::CEnumField<E>;
template<class F> using CFieldArray = ::Zeq::Ng::Messaging::CFieldArray<F>;
template<class M> using CMessageField = ::Zeq::Ng::Messaging::CMessageField<M>;
template<class T> using CIEArray = ::Zeq::Ng::Messaging::CIEArray<T>;

#define ZD_IE_BEGIN(Class, Wire)                                                                             \
    class Class : public ::Zeq::Ng::Messaging::CIE                                                           \
    {                                                                                                        \
    public:                                                                                                  \
        Class();                                                                                             \
        const char* GetName() const override { return Wire; }                                               \
        size_t GetSize() const override { return sizeof(*this); }
#define ZD_IE_END(Class, member)                                                                             \
    };                                                                                                       \
    Class member;
#define ZD_ELEMENT_BEGIN(Class, Wire)                                                                        \
    class Class : public ::Zeq::Ng::Messaging::CIEArrayElement                                               \
    {                                                                                                        \
    public:                                                                                                  \
        Class();                                                                                             \
        Class(const Class&) = default;                                                                       \
        Class& operator=(const Class&) = default;                                                            \
        const char* GetName() const override { return Wire; }                                               \
        size_t GetSize() const override { return sizeof(*this); }
#define ZD_ELEMENT_END(Class) };
#define ZD_IE_ARRAY(Class, member) CIEArray<Class> member;
#define ZD_ENUM_BEGIN(Scope, EName, Unknown) enum class EName : int32_t {
#define ZD_VALUE(Name, value) Name = (value),
#define ZD_VALUE_TEXT(Name, value, Text) Name = (value),
#define ZD_ENUM_END(Scope, EName)                                                                            \
    };                                                                                                       \
    static const char* GetValueName(EName eValue);
#define ZD_ENUM_TYPE(EName) enum class EName : int32_t {};
#define ZD_FIELD(Type, member, Name) Type member;
#define ZD_FIELD_DEFAULT(Type, member, Name, Value) Type member;
#define ZD_SECRET(Type, member, Name) Type member;
#define ZD_UNNAMED(Type, member) Type member;
#define ZD_NAMES(EName, Function)
#define ZD_NAMES_OBJECT(EName, Function)
#define ZD_NAMES_STRING(EName, Function)
// clang-format on
