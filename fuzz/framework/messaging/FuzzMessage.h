/*
 * Builds a message in layers for the codec to work on. CFuzzMessage holds one large IE and two
 * element arrays; the large IE nests CInnerIE directly and again inside a message held as a field.
 * The classes add only members, names and sizes, and leave encoding and decoding to their
 * framework bases. EKind's name function is set when a CAllFieldsIE is constructed.
 */
#pragma once
// A message that uses every kind of member of the codec: every plain field,
// an enumeration, a nested IE, field arrays, a nested message and element
// arrays (one of them with the transport's failure texts).
#include "framework/messaging/EnumField.h"
#include "framework/messaging/FieldArray.h"
#include "framework/messaging/Fields.h"
#include "framework/messaging/IE.h"
#include "framework/messaging/IEArray.h"
#include "framework/messaging/Message.h"
#include "framework/messaging/MessageField.h"

namespace Zeq::Ng::Messaging::Fuzz {

enum class EKind : int32_t { eK_NONE = 0, eK_ONE = 1 };

inline const char* KindName(EKind eKind)
{
    // The enumeration can hold any 32-bit value, so one without a name, such as 7, still gets a
    // text and not a null pointer.
    return eKind == EKind::eK_ONE ? "eK_ONE" : (eKind == EKind::eK_NONE ? "eK_NONE" : "Unknown");
}

class CInnerIE : public CIE
{
public:
    const char* GetName() const override { return "Inner"; }
    // sizeof sees only the class it is written in, so each IE and element needs its own override;
    // an inherited one would give the base's size.
    size_t GetSize() const override { return sizeof(*this); }

    CIntField iNumber;
    CStringField sText;
};

class CInnerMessage : public CMessage
{
public:
    CInnerIE inner;
};

class CAllFieldsIE : public CIE
{
public:
    CAllFieldsIE()
    {
        // sText has the same type without the mark, so a plain and a secret string are both
        // present.
        sPassword.SetSecret();
        // A static call: it sets the function for the field type, not for eKind alone, so it
        // serves the elements of eList as well.
        CEnumField<EKind>::SetNameFunction(&KindName);
    }
    const char* GetName() const override { return "AllFields"; }
    size_t GetSize() const override { return sizeof(*this); }

    CStringField sText;
    CStringField sPassword;
    CIntField iValue;
    CUnsignedIntField uiValue;
    CInt64Field i64Value;
    CUnsignedInt64Field ui64Value;
    CByteField btValue;
    CDecimalField decValue;
    CBoolField bValue;
    CIPAddressField ipValue;
    CBinaryField cValue;
    CDateField dateValue;
    CDateTimeField dateTimeValue;
    CEnumField<EKind> eKind;
    CInnerIE nested;
    CFieldArray<CStringField> sList;
    CFieldArray<CIntField> iList;
    CFieldArray<CEnumField<EKind>> eList;
    CMessageField<CInnerMessage> message;
};

class CItemElement : public CIEArrayElement
{
public:
    const char* GetName() const override { return "Item"; }
    size_t GetSize() const override { return sizeof(*this); }

    CStringField sName;
    CInnerIE nested;
    CInt64Field i64Value;
};

class CLinkElement : public CIEArrayElement
{
public:
    const char* GetName() const override { return "Link"; }
    size_t GetSize() const override { return sizeof(*this); }

    // The failure-text variant is used on this field and on the links array, while eKind in
    // CAllFieldsIE and the items array go without, so both forms are covered.
    CEnumField<EKind, kWithDecodeErrorText> eKind;
    CBinaryField cData;
};

class CFuzzMessage : public CMessage
{
public:
    CAllFieldsIE all;
    CIEArray<CItemElement> items;
    CIEArray<CLinkElement, kWithDecodeErrorText> links;
};

} // namespace Zeq::Ng::Messaging::Fuzz
