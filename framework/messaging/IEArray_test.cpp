/*
 * Tests the array IE at the byte level and through its element methods. Small messages are filled,
 * encoded and compared with hand-written hex, then decoded and compared by value, text or
 * re-encoding. Other tests feed broken content, count constructions to tell pooled elements from
 * new ones, and copy elements holding nested IEs and arrays to see that members register with the
 * right parent. The construction counter is shared by the tests, so they compare it with a
 * snapshot, not with a fixed number.
 */
#include "framework/messaging/IE.h"
#include "framework/messaging/IEArray.h"
#include "framework/messaging/Message.h"
#include "framework/messaging/ScalarFields.h"
#include "framework/messaging/StringField.h"
#include "framework/messaging/TestBytes.h"

#include <gtest/gtest.h>

namespace Zeq::Ng::Messaging {
namespace {

using Testing::Bytes;
using Testing::DecodeHex;
using Testing::EncodedHex;
using Testing::Hex;
using Testing::HexOf;
using Testing::RecordHex;

// First 8 bytes of MD5("Value").
constexpr const char* kValueId = "68 92 02 40 9E 48 74 3B";

// The smallest element, with one int field. Both constructors count themselves but assignment does
// not, so an unchanged counter means that pooled objects were reused.
class CValueElement : public CIEArrayElement
{
public:
    CValueElement() { ++s_iConstructed; }
    CValueElement(const CValueElement& other)
        : CIEArrayElement(other)
        , iNumber(other.iNumber)
    {
        ++s_iConstructed;
    }
    CValueElement& operator=(const CValueElement&) = default;
    const char* GetName() const override { return "Value"; }
    // Registration goes by the owner's memory range, so the size must be that of the class that
    // declares the fields.
    size_t GetSize() const override { return sizeof(*this); }

    // Counts the prototype inside each array too, so a new message raises it before any element is
    // added.
    static inline int s_iConstructed = 0;
    CIntField iNumber;
};

class CArrayMessage : public CMessage
{
public:
    CIEArray<CValueElement> values;
};

class CLimitedMessage : public CMessage
{
public:
    // The limit of 2 applies to decoding and to GetElement. The flag makes a failed array decode
    // record its text.
    CIEArray<CValueElement, kWithDecodeErrorText> values {2};
};

// A count of 2, then two elements of 5 bytes, each a leading 01 byte and the int. That makes 4 + 2
// * (4 + 5) = 22 bytes, the length 00 00 00 16 of the record.
const std::string kSevenAndNine = "00 00 00 02 00 00 00 05 01 00 00 00 07 00 00 00 05 01 00 00 00 09";

TEST(IEArray, TwoElementsAsTheirIERecord)
{
    CArrayMessage message;
    // An array without elements is absent, so the message encodes to nothing.
    EXPECT_EQ(EncodedHex(message), "");
    message.values.GetElement(0).iNumber.Set(7);
    message.values.GetElement(1).iNumber.Set(9);
    EXPECT_EQ(EncodedHex(message), HexOf(std::string(kValueId) + " 00 00 00 16 " + kSevenAndNine));

    CArrayMessage received;
    ASSERT_TRUE(DecodeHex(received, RecordHex(kValueId, kSevenAndNine)));
    // The count is checked before the elements because GetElement on a non-const array grows it:
    // reading element 1 first would itself make the count 2.
    ASSERT_EQ(received.values.GetCount(), 2u);
    EXPECT_EQ(received.values.GetElement(1u).iNumber.Get(), 9);
    EXPECT_TRUE(received.values.GetMessageMethods().IsEqual(message.values.GetMessageMethods()));
    EXPECT_EQ(received.ToString(),
        "Value (array[2]):\n"
        "  Element[0]:\n"
        "    Int= 7\n"
        "  Element[1]:\n"
        "    Int= 9");
    // The record describes the element type from the array's prototype, whatever elements are
    // held. The number is kValueId read as a big-endian 64-bit integer.
    EXPECT_EQ(received.values.GetMessageMethods().ToRecordString(),
        "A'Value',7535087603100972091,mf'Int','Int'...");

    // A count of 0 decodes and leaves the array absent; extra bytes after the
    // last element are neither kept nor sent again.
    ASSERT_TRUE(DecodeHex(received, RecordHex(kValueId, "00 00 00 00")));
    EXPECT_FALSE(received.values.IsPresent());
    ASSERT_TRUE(DecodeHex(received, RecordHex(kValueId, kSevenAndNine + " AB CD")));
    EXPECT_EQ(EncodedHex(received), HexOf(RecordHex(kValueId, kSevenAndNine)));
}

struct TBrokenCase
{
    const char* pszName;
    std::string sContent;
    const char* pszError;
};

TEST(IEArray, BrokenContentFailsWithItsText)
{
    // The cases follow the order of the checks in Decode, and each gets past the checks before its
    // own. With 8 bytes after the count, 8 / 4 = 2 length prefixes fit, so a count of 3 is too
    // high. With the element length cut off, element 0 ends at 4 + 4 + 1 = 9 and only 3 of 12
    // bytes remain. In the last two cases the element's member list refuses the bytes, and the
    // array adds no text of its own.
    const TBrokenCase cases[] = {
        {"count cut off", "00 00 02",
            "CIEArray::CPrivate::Decode - Number of elements over IE boundary. uiIELength 3"},
        {"three elements in 8 bytes", "00 00 00 03 00 00 00 00 00 00 00 00",
            "CIEArray::CPrivate::Decode - Number of elements too high. m_uiNumberOfFilledElements 3,  "
            "remaining "
            "number of bytes 8"},
        {"above the array's limit", "00 00 00 03 00 00 00 01 01 00 00 00 01 01 00 00 00 01 01",
            "CIEArray::CPrivate::Decode - Number of elements above the limit. m_uiNumberOfFilledElements 3, "
            "limit 2"},
        {"element length cut off", "00 00 00 02 00 00 00 01 01 00 00 00",
            "CIEArray::CPrivate::Decode - Element length over IE boundary. uiIELength 12, uiBufferPosition "
            "9"},
        {"element past the content", "00 00 00 01 00 00 00 09 01 00 00 00 07",
            "CIEArray::CPrivate::Decode - Element contents over IE boundary. uiIELength 13, uiBufferPosition "
            "of "
            "contents 8, uiCurrentArrayElementLength 9"},
        {"empty element", "00 00 00 01 00 00 00 00", ""},
        {"element ends inside a member", "00 00 00 01 00 00 00 03 01 00 00", ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszName);
        // Only the transport's arrays say why; the limit is the limited array's own.
        CArrayMessage quiet;
        // An array with the default limit accepts this content: three elements of the single byte
        // 01, which decode without their int.
        const bool bLimitOnly = std::string(test.pszName) == "above the array's limit";
        EXPECT_EQ(DecodeHex(quiet, RecordHex(kValueId, test.sContent)), bLimitOnly);
        EXPECT_EQ(quiet.GetLastError(), "");
        EXPECT_EQ(quiet.values.IsPresent(), bLimitOnly);

        CLimitedMessage transport;
        EXPECT_FALSE(DecodeHex(transport, RecordHex(kValueId, test.sContent)));
        EXPECT_EQ(transport.GetLastError(), test.pszError);
        // Decode sets the count only after the last element, so elements decoded before a failure
        // stay in the pool as spares.
        EXPECT_EQ(transport.values.GetCount(), 0u);
        EXPECT_LE(transport.values.GetCount(), transport.values.GetPoolSize());
    }
}

TEST(IEArray, DecodeReusesPooledElements)
{
    const std::string five
        = "00 00 00 05 00 00 00 05 01 00 00 00 01 00 00 00 05 01 00 00 00 02 00 00 00 05 01 00 "
          "00 00 03 00 00 00 05 01 00 00 00 04 00 00 00 05 01 00 00 00 05";
    const std::string three
        = "00 00 00 03 00 00 00 05 01 00 00 00 0A 00 00 00 05 01 00 00 00 0B 00 00 00 05 01 "
          "00 00 00 0C";
    CArrayMessage message;
    ASSERT_TRUE(DecodeHex(message, RecordHex(kValueId, five)));
    // Taken after the first decode, which made the five pool objects, so that only the second
    // decode is measured.
    int constructed = CValueElement::s_iConstructed;
    ASSERT_TRUE(DecodeHex(message, RecordHex(kValueId, three)));
    EXPECT_EQ(CValueElement::s_iConstructed, constructed);
    EXPECT_EQ(message.values.GetCount(), 3u);
    EXPECT_EQ(message.values.GetPoolSize(), 5u);
    EXPECT_EQ(message.values.GetElement(2u).iNumber.Get(), 12);

    CArrayMessage small;
    ASSERT_TRUE(DecodeHex(small, RecordHex(kValueId, three)));
    constructed = CValueElement::s_iConstructed;
    ASSERT_TRUE(DecodeHex(small, RecordHex(kValueId, five)));
    // The pool of small holds 3 objects, so decoding 5 elements makes just elements 3 and 4.
    EXPECT_EQ(CValueElement::s_iConstructed, constructed + 2);
}

TEST(IEArray, AddCopyAssignAndGrow)
{
    CArrayMessage a;
    // Using element 3 of an empty array makes elements 0 to 3, so the pool holds 4 objects from
    // here on.
    a.values.GetElement(3).iNumber.Set(4);
    EXPECT_EQ(a.values.GetCount(), 4u);

    // Add after Clear reuses the first pooled element.
    a.values.Clear();
    CArrayMessage source;
    source.values.GetElement(0).iNumber.Set(1);
    source.values.GetElement(1).iNumber.Set(2);
    // Taken once source is filled, since its prototype and elements are counted as well.
    const int constructed = CValueElement::s_iConstructed;
    a.values.Add(source.values.GetElement(1u));
    EXPECT_EQ(CValueElement::s_iConstructed, constructed);
    EXPECT_EQ(a.values.GetCount(), 1u);

    // Copying appends; assigning replaces and keeps spare objects.
    a.values.GetMessageMethods().CopyFrom(source.values.GetMessageMethods());
    // The array holds the 2 from Add, then 1 and 2 from source, so elements 0 and 2 are both 2.
    ASSERT_EQ(a.values.GetCount(), 3u);
    EXPECT_EQ(a.values.GetElement(0u).iNumber.Get(), 2);
    EXPECT_EQ(a.values.GetElement(2u).iNumber.Get(), 2);
    a.values = source.values;
    EXPECT_EQ(a.values.GetCount(), 2u);
    // The count falls from 3 to 2, but the third object joins the fourth as a spare.
    EXPECT_EQ(a.values.GetPoolSize(), 4u);
    EXPECT_TRUE(a.values.GetMessageMethods().IsEqual(source.values.GetMessageMethods()));
}

class CAddressIE : public CIE
{
public:
    const char* GetName() const override { return "Address"; }
    size_t GetSize() const override { return sizeof(*this); }

    CStringField sCity;
};

// iAfter follows a nested IE, so its registration has to leave the address's member list and
// return to the element's.
class CContactElement : public CIEArrayElement
{
public:
    const char* GetName() const override { return "Contact"; }
    size_t GetSize() const override { return sizeof(*this); }

    CStringField sName;
    CAddressIE address;
    CIntField iAfter;
};

class CBookIE : public CIE
{
public:
    const char* GetName() const override { return "Book"; }
    size_t GetSize() const override { return sizeof(*this); }

    CIntField iBefore;
    CIEArray<CContactElement> contacts;
    CIntField iAfter;
};

class CBookMessage : public CMessage
{
public:
    CBookIE book;
};

TEST(IEArray, NestedArrayAndElementsWithNestedIEs)
{
    CBookMessage message;
    message.book.SetPresent(true);
    message.book.iBefore.Set(1);
    message.book.iAfter.Set(2);
    // The encoded data starts with the record's 8-byte identifier and 4-byte length, which the
    // comparisons skip with + 12.
    message.Encode();
    // An empty nested array is the single byte 00.
    EXPECT_EQ(Hex(message.GetEncodedData() + 12, message.GetEncodedLength() - 12),
        HexOf("01 00 00 00 01 00 00 00 00 02"));

    CContactElement contact;
    contact.sName.Set("a");
    contact.address.SetPresent(true);
    contact.address.sCity.Set("b");
    contact.iAfter.Set(3);
    message.book.contacts.Add(contact);
    // The copy keeps the nested IE and its values.
    EXPECT_TRUE(message.book.contacts.GetElement(0u).address.IsPresent());
    message.Encode();
    // These are 23 bytes (0x17): 1 leading byte, 6 for the name, 5 for the address's presence byte
    // and length, 7 for its content and 4 for iAfter. With the count and the element length the
    // array content is 4 + 4 + 23 = 31 bytes (0x1F).
    const std::string element = "01 00 00 00 02 61 00 01 00 00 00 07 01 00 00 00 02 62 00 00 00 00 03";
    EXPECT_EQ(Hex(message.GetEncodedData() + 12, message.GetEncodedLength() - 12),
        HexOf("01 00 00 00 01 01 00 00 00 1F 00 00 00 01 00 00 00 17 " + element + " 00 00 00 02"));

    CBookMessage received;
    ASSERT_TRUE(received.Decode(message.GetEncodedData(), message.GetEncodedLength()));
    EXPECT_EQ(received.book.contacts.GetElement(0u).address.sCity.Get(), "b");
    EXPECT_EQ(received.book.iAfter.Get(), 2);
    EXPECT_EQ(received.ToString(),
        "Book:\n"
        "  Int= 1\n"
        "  Contact (array[1]):\n"
        "    Element[0]:\n"
        "      String= \"a\"\n"
        "      Address:\n"
        "        String= \"b\"\n"
        "      Int= 3\n"
        "  Int= 2");
}

class CPhoneElement : public CIEArrayElement
{
public:
    const char* GetName() const override { return "Phone"; }
    size_t GetSize() const override { return sizeof(*this); }

    CStringField sNumber;
};

class CTagElement : public CIEArrayElement
{
public:
    const char* GetName() const override { return "Tag"; }
    size_t GetSize() const override { return sizeof(*this); }

    CIntField iTag;
};

// Two nested arrays with members after each of them.
class CPersonElement : public CIEArrayElement
{
public:
    const char* GetName() const override { return "Person"; }
    size_t GetSize() const override { return sizeof(*this); }

    CStringField sName;
    CIEArray<CPhoneElement> phones;
    CIntField iMiddle;
    CIEArray<CTagElement> tags;
    CIntField iAfter;
};

class CPeopleMessage : public CMessage
{
public:
    CIEArray<CPersonElement> people;
};

// First 8 bytes of MD5("Person").
constexpr const char* kPersonId = "40 BE D7 CF 9B 3D 4B B3";

// Expects a new person: it grows the nested arrays to two phones and one tag but would not remove
// elements beyond these.
void FillPerson(CPersonElement& person)
{
    person.sName.Set("ann");
    person.phones.GetElement(0).sNumber.Set("1");
    person.phones.GetElement(1).sNumber.Set("2");
    person.iMiddle.Set(5);
    person.tags.GetElement(0).iTag.Set(9);
    person.iAfter.Set(6);
}

// One person element: its name, two phones, 5, one tag, 6.
const std::string kAnn = "00 00 00 01 00 00 00 42 01 00 00 00 04 61 6E 6E 00"
                         " 01 00 00 00 1A 00 00 00 02 00 00 00 07 01 00 00 00 02 31 00"
                         " 00 00 00 07 01 00 00 00 02 32 00 00 00 00 05"
                         " 01 00 00 00 0D 00 00 00 01 00 00 00 05 01 00 00 00 09 00 00 00 06";

TEST(IEArray, ElementsWithFilledNestedArraysCopyWhole)
{
    CPeopleMessage built;
    FillPerson(built.people.GetElement(0));
    // The element's length 0x42 is 66 bytes: 1 leading byte, 8 for the name, 5 + 26 for the
    // phones, 4 for iMiddle, 5 + 13 for the tags and 4 for iAfter.
    const std::string expected = RecordHex(kPersonId, kAnn);
    EXPECT_EQ(EncodedHex(built), expected);

    // The copy is made after the message, so a nested array registered in the
    // wrong frame would become one of the message's own IEs.
    CPeopleMessage added;
    CPersonElement person;
    FillPerson(person);
    // The pool is empty, so Add copy-constructs the person. Copying phones makes new phone
    // elements before iMiddle is constructed, and iMiddle must still register with the person; the
    // phone elements' own frames keep the person's lists in place.
    added.people.Add(person);
    EXPECT_EQ(EncodedHex(added), expected);
    EXPECT_TRUE(added.people.GetMessageMethods().IsEqual(built.people.GetMessageMethods()));

    CPeopleMessage copied;
    copied.people.GetMessageMethods().CopyFrom(built.people.GetMessageMethods());
    EXPECT_EQ(EncodedHex(copied), expected);

    // Copied directly, without the frame that Add puts around a new element; here only the
    // elements of the nested arrays get frames.
    const CPersonElement constructed(person);
    EXPECT_EQ(constructed.tags.GetElement(0u).iTag.Get(), 9);
    EXPECT_EQ(constructed.iAfter.Get(), 6);
    CPeopleMessage fromConstructed;
    fromConstructed.people.Add(constructed);
    EXPECT_EQ(EncodedHex(fromConstructed), expected);

    CPeopleMessage received;
    ASSERT_TRUE(DecodeHex(received, expected));
    EXPECT_EQ(EncodedHex(received), expected);
    EXPECT_EQ(received.people.GetElement(0u).phones.GetElement(1u).sNumber.Get(), "2");
}

TEST(IEArrayDeathTest, ElementBeyondTheArrayLimitIsRefused)
{
    CLimitedMessage message;
    message.values.GetElement(1).iNumber.Set(1);
    EXPECT_EQ(message.values.GetCount(), 2u);
    EXPECT_DEATH(message.values.GetElement(2), "element 2 of an array of at most 2");
    CArrayMessage unlimited;
    // The greatest index is at or above every 32-bit limit, so it is refused before uiIndex + 1
    // could wrap to 0.
    EXPECT_DEATH(unlimited.values.GetElement(0xFFFFFFFF), "element 4294967295 of an array of at most");
}

} // namespace
} // namespace Zeq::Ng::Messaging
