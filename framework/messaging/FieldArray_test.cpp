/*
 * Tests counted arrays of fields through one IE that holds arrays of integers, strings, secret
 * strings and enumerations and one with a small limit. DecodeInto feeds hand-written bytes to a
 * single array, and the tests then compare the consumed length, the re-encoded bytes, the printed
 * text and the count against the pool size. Several decodes often run on the same IE, so their
 * order matters: later expectations rest on what earlier ones left in the pool.
 */
#include "framework/messaging/EnumField.h"
#include "framework/messaging/FieldArray.h"
#include "framework/messaging/IE.h"
#include "framework/messaging/ScalarFields.h"
#include "framework/messaging/StringField.h"
#include "framework/messaging/TestBytes.h"

#include <gtest/gtest.h>

namespace Zeq::Ng::Messaging {
namespace {

using Testing::Bytes;
using Testing::EncodedHex;
using Testing::Hex;
using Testing::HexOf;

enum class EPhone : int32_t { eP_HOME = 1, eP_MOBILE = 2 };

const char* PhoneName(EPhone ePhone)
{
    switch (ePhone) {
    case EPhone::eP_HOME:
        return "eP_HOME";
    case EPhone::eP_MOBILE:
        return "eP_MOBILE";
    }
    // Reached for numbers without an enumerator, such as the 9 in the print test.
    return "Unknown";
}

class CListsIE : public CIE
{
public:
    CListsIE()
    {
        sNames.SetName("Names");
        sSecrets.SetName("Secrets");
        // Affects printing only: the label gains " (secret)" and each value becomes *****, while
        // the bytes decode as for sNames.
        sSecrets.SetSecret();
        CEnumField<EPhone>::SetNameFunction(&PhoneName);
    }
    const char* GetName() const override { return "Lists"; }
    size_t GetSize() const override { return sizeof(*this); }

    CFieldArray<CIntField> iNumbers;
    CFieldArray<CStringField> sNames;
    CFieldArray<CStringField> sSecrets;
    Fields::FieldArray<Fields::EnumField<EPhone>> ePhones;
    // The limit of 2 replaces the default, so a third value must fail.
    CFieldArray<CInt64Field> i64Small {2};
};

// Decodes hand-written hex into one field array, exactly sized.
bool DecodeInto(CFieldIEMethods& field, const std::string& sHex, uint32_t& uiConsumed)
{
    const auto wire = Bytes(sHex);
    auto input = std::make_unique<uint8_t[]>(wire.size() + 1);
    std::copy(wire.begin(), wire.end(), input.get());
    // Calls the array's value part directly, with no message or IE header around the bytes.
    return field.GetElement().Decode(input.get(), static_cast<uint32_t>(wire.size()), uiConsumed);
}

TEST(FieldArray, WireFormAndPrint)
{
    CListsIE ie;
    uint32_t consumed = 0;
    // An array without values still takes 4 bytes, for its count of 0.
    EXPECT_EQ(EncodedHex(ie.iNumbers.GetElement()), "00 00 00 00");

    // 4 bytes of count and three values of 4 bytes make the 16 consumed.
    const std::string numbers = "00 00 00 03 00 00 00 01 00 00 00 02 00 00 00 03";
    ASSERT_TRUE(DecodeInto(ie.iNumbers, numbers, consumed));
    EXPECT_EQ(consumed, 16u);
    ASSERT_EQ(ie.iNumbers.GetCount(), 3u);
    EXPECT_EQ(ie.iNumbers.GetValue(2).Get(), 3);
    EXPECT_EQ(EncodedHex(ie.iNumbers.GetElement()), HexOf(numbers));

    // Each string is a 4-byte length that includes a closing zero, then its bytes: "a" has length
    // 2 and the empty string length 1. That makes 4 + 6 + 5 = 15 bytes.
    const std::string names = "00 00 00 02 00 00 00 02 61 00 00 00 00 01 00";
    // The extra 77 lies behind the array and must be left unconsumed.
    ASSERT_TRUE(DecodeInto(ie.sNames, names + " 77", consumed));
    EXPECT_EQ(consumed, 15u);
    EXPECT_EQ(EncodedHex(ie.sNames.GetElement()), HexOf(names));
    ASSERT_TRUE(DecodeInto(ie.sSecrets, names, consumed));
    ASSERT_TRUE(DecodeInto(ie.ePhones, "00 00 00 02 00 00 00 02 00 00 00 09", consumed));

    std::string text;
    // The arrays without a SetName are labelled with the type name of their value class: Int, Enum
    // and Int64.
    ie.GetMemberList().Print(0, text);
    EXPECT_EQ(text,
        "Int (array[3]):\n"
        "  [0]:1\n"
        "  [1]:2\n"
        "  [2]:3\n"
        "Names (array[2]):\n"
        "  [0]:\"a\"\n"
        "  [1]:\"\"\n"
        "Secrets (secret) (array[2]):\n"
        "  [0]:*****\n"
        "  [1]:*****\n"
        "Enum (array[2]):\n"
        "  [0]:eP_MOBILE (2)\n"
        "  [1]:Unknown (9)\n"
        "Int64 (array[0])\n");
    EXPECT_EQ(ie.GetMessageMethods().ToRecordString(),
        "I'Lists',0,mf'Int','Int'.f'Names','String'.f'Secrets (secret)','String'.f'Enum','Enum'."
        "f'Int64','Int64'...");
}

TEST(FieldArray, BrokenContentFailsAndKeepsTheCount)
{
    const struct
    {
        const char* pszName;
        const char* pszWire;
    } cases[] = {
        {"count cut off", "00 00 00"},
        {"five values in four bytes", "00 00 00 05 00 00 00 01"},
        {"ten values in eight bytes", "00 00 00 0A 00 00 00 01 00 00 00 02"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszName);
        CListsIE ie;
        uint32_t consumed = 0;
        // Each case starts from one good value, 42, so a count of 1 afterwards shows that the
        // failed decode left the count alone.
        ASSERT_TRUE(DecodeInto(ie.iNumbers, "00 00 00 01 00 00 00 2A", consumed));
        EXPECT_FALSE(DecodeInto(ie.iNumbers, test.pszWire, consumed));
        EXPECT_EQ(ie.iNumbers.GetCount(), 1u);
        EXPECT_LE(ie.iNumbers.GetCount(), ie.iNumbers.GetPoolSize());
    }

    CListsIE ie;
    uint32_t consumed = 0;
    // The second string claims 5 bytes but only 1 follows. The 11 bytes after the count are enough
    // for two strings of the smallest size, so the early check passes and two objects are made
    // before the failure.
    EXPECT_FALSE(DecodeInto(ie.sNames, "00 00 00 02 00 00 00 02 61 00 00 00 00 05 62", consumed));
    EXPECT_EQ(ie.sNames.GetCount(), 0u);
    EXPECT_EQ(ie.sNames.GetPoolSize(), 2u);
    // Three strings cannot fit in ten bytes: nothing is made for them.
    CListsIE fresh;
    EXPECT_FALSE(DecodeInto(fresh.sNames, "00 00 00 03 00 00 00 01 00 00 00 00 01 00", consumed));
    EXPECT_EQ(fresh.sNames.GetPoolSize(), 0u);
    // Above the field's own limit.
    EXPECT_FALSE(DecodeInto(ie.i64Small,
        "00 00 00 03 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 02 00 00 "
        "00 00 00 00 00 03",
        consumed));
    // The 24 bytes would hold all three 8-byte values, so it is the limit that refuses them,
    // before any object is made.
    EXPECT_EQ(ie.i64Small.GetPoolSize(), 0u);
}

TEST(FieldArray, PoolCopyAndClear)
{
    CListsIE ie;
    uint32_t consumed = 0;
    ASSERT_TRUE(DecodeInto(
        ie.iNumbers, "00 00 00 05 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 05", consumed));
    // A shorter sequence into the same field lowers the count to 3 and keeps the five objects.
    ASSERT_TRUE(DecodeInto(ie.iNumbers, "00 00 00 03 00 00 00 01 00 00 00 02 00 00 00 03", consumed));
    EXPECT_EQ(ie.iNumbers.GetPoolSize(), 5u);

    // Copying replaces the contents.
    CListsIE other;
    ASSERT_TRUE(DecodeInto(other.iNumbers, "00 00 00 02 00 00 00 08 00 00 00 09", consumed));
    ie.iNumbers = other.iNumbers;
    EXPECT_EQ(ie.iNumbers.GetCount(), 2u);
    // Only the two counted values are compared; the three old objects left in ie's pool play no
    // part.
    EXPECT_TRUE(ie.iNumbers.GetElement().IsEqual(other.iNumbers.GetElement()));

    ie.SetPresent(true);
    // Ends in the array's Reset, which drops the count and keeps the objects for the next decode.
    ie.GetMessageMethods().Clear();
    EXPECT_EQ(ie.iNumbers.GetCount(), 0u);
    EXPECT_EQ(ie.iNumbers.GetPoolSize(), 5u);
}

} // namespace
} // namespace Zeq::Ng::Messaging
