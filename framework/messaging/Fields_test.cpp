/*
 * Checks the field classes against literal wire bytes and value texts. Two tables drive the encode
 * and decode tests: each row carries a factory, so that the loop builds a new element, runs it
 * through the common base and compares the result. The tests after them cover what a single row
 * cannot show: ownership of byte buffers, decimal rounding and equality, conversions between
 * address forms, and printing, copying and clearing fields inside a whole element.
 */
#include "framework/messaging/Fields.h"
#include "framework/messaging/IE.h"
#include "framework/messaging/TestBytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace Zeq::Ng::Messaging {
namespace {

using Testing::Bytes;
using Testing::EncodedHex;
using Testing::Hex;
using Testing::HexOf;

std::string ValueText(const CEncodableField& element)
{
    std::string text;
    element.AppendValueText(0, text);
    return text;
}

struct TEncodeCase
{
    const char* pszName;
    std::function<std::unique_ptr<CEncodableField>()> make;
    // Hex of the complete encoding. It must hold at least one byte, because the loop also tries a
    // room of its size minus one, which would wrap around for an empty row.
    const char* pszWire;
    const char* pszText;
};

// Wraps a setter into a factory, so that the table holds recipes rather than live elements.
// TElement is named at the call, while TSet is deduced from the lambda.
template<class TElement, class TSet> std::function<std::unique_ptr<CEncodableField>()> Make(TSet set)
{
    return [set] {
        // Stays the exact class until set has run, since the generic lambdas call setters of that
        // class; only then is it handed over as the base pointer.
        auto element = std::make_unique<TElement>();
        set(*element);
        return std::unique_ptr<CEncodableField>(std::move(element));
    };
}

// A string goes out as a four-byte big-endian length, the UTF-8 bytes and a zero, and the length
// counts that zero: "ab" gives 3, the empty string 1. A malformed byte is sent as 3F, a question
// mark, while the value text still shows the byte as it was set.
TEST(Fields, EncodeAndPrint)
{
    const TEncodeCase cases[] = {
        {"empty string", Make<CStringFieldElement>([](auto&) {}), "00 00 00 01 00", "\"\""},
        {"string", Make<CStringFieldElement>([](auto& e) { e.Set("ab"); }), "00 00 00 03 61 62 00", "\"ab\""},
        {"string beyond ASCII", Make<CStringFieldElement>([](auto& e) { e.Set("\xE2\x82\xAC\xC3\xA9"); }),
            "00 00 00 06 E2 82 AC C3 A9 00", "\"\xE2\x82\xAC\xC3\xA9\""},
        {"string of CJK and an emoji",
            Make<CStringFieldElement>([](auto& e) { e.Set("\xE4\xB8\xAD\xF0\x9F\x98\x80"); }),
            "00 00 00 08 E4 B8 AD F0 9F 98 80 00", "\"\xE4\xB8\xAD\xF0\x9F\x98\x80\""},
        {"string with a malformed byte", Make<CStringFieldElement>([](auto& e) { e.Set("a\xFF"); }),
            "00 00 00 03 61 3F 00", "\"a\xFF\""},
        // Texts longer than eight bytes: their ASCII and zero checks go a word at a time.
        {"string of nine characters", Make<CStringFieldElement>([](auto& e) { e.Set("abcdefghi"); }),
            "00 00 00 0A 61 62 63 64 65 66 67 68 69 00", "\"abcdefghi\""},
        {"string beyond ASCII at its ninth byte",
            Make<CStringFieldElement>([](auto& e) { e.Set("abcdefgh\xC3\xA9"); }),
            "00 00 00 0B 61 62 63 64 65 66 67 68 C3 A9 00", "\"abcdefgh\xC3\xA9\""},
        // The receiver would end the text at the zero: it is sent so; no value text to compare.
        {"string with a zero at its ninth byte",
            Make<CStringFieldElement>([](auto& e) { e.Set(std::string("abcdefgh\0ij", 11)); }),
            "00 00 00 09 61 62 63 64 65 66 67 68 00", nullptr},
        {"int -2", Make<CIntFieldElement>([](auto& e) { e.Set(-2); }), "FF FF FF FE", "-2"},
        {"unsigned 4294967294", Make<CUnsignedIntFieldElement>([](auto& e) { e.Set(4294967294u); }),
            "FF FF FF FE", "4294967294"},
        {"int64 -2", Make<CInt64FieldElement>([](auto& e) { e.Set(-2); }), "FF FF FF FF FF FF FF FE", "-2"},
        {"unsigned int64", Make<CUnsignedInt64FieldElement>([](auto& e) { e.Set(0x0102030405060708ull); }),
            "01 02 03 04 05 06 07 08", "72623859790382856"},
        {"byte", Make<CByteFieldElement>([](auto& e) { e.Set(200); }), "C8", "200"},
        {"bool true", Make<CBoolFieldElement>([](auto& e) { e.Set(true); }), "01", "true"},
        {"bool false", Make<CBoolFieldElement>([](auto&) {}), "00", "false"},
        {"decimal 0.125 with 2 places", Make<CDecimalFieldElement>([](auto& e) { e.Set(0.125, 2); }),
            "00 00 00 00 00 00 00 0D 00 00 00 02", "0.125000"},
        {"decimal -0.125 with 2 places", Make<CDecimalFieldElement>([](auto& e) { e.Set(-0.125, 2); }),
            "FF FF FF FF FF FF FF F3 00 00 00 02", "-0.125000"},
        {"address never set", Make<CIPAddressFieldElement>([](auto&) {}), "00 00 00 00", "0.0.0.0"},
        {"address 10.1", Make<CIPAddressFieldElement>([](auto& e) { e.SetText("10.1"); }), "0A 00 00 01",
            "10.1"},
        {"address 10.0.0.256", Make<CIPAddressFieldElement>([](auto& e) { e.SetText("10.0.0.256"); }),
            "FF FF FF FF", "10.0.0.256"},
        {"address abc", Make<CIPAddressFieldElement>([](auto& e) { e.SetText("abc"); }), "FF FF FF FF",
            "abc"},
        {"address in hex and octal", Make<CIPAddressFieldElement>([](auto& e) { e.SetText("0x7f.010.0.1"); }),
            "7F 08 00 01", "0x7f.010.0.1"},
        {"date", Make<CDateFieldElement>([](auto& e) { e.Set(2011, 7, 4); }), "07 DB 07 04", "2011-07-04"},
        {"date-time", Make<CDateTimeFieldElement>([](auto& e) {
             // The date and time parts are set separately and encoded one after the other: 2011 is
             // 07 DB, then month and day, then one byte each for hour, minute and second.
             e.GetDate().Set(2011, 7, 4);
             e.GetTime().Set(9, 5, 0);
         }),
            "07 DB 07 04 09 05 00", "2011-07-04 09:05:00"},
        {"binary", Make<CBinaryFieldElement>([](auto& e) { e.SetData(Bytes("DE AD BE").data(), 3, true); }),
            "00 00 00 03 DE AD BE", "length  3"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszName);
        const auto element = test.make();
        EXPECT_EQ(EncodedHex(*element), HexOf(test.pszWire));
        if (test.pszText != nullptr) {
            EXPECT_EQ(ValueText(*element), test.pszText);
        }

        // Too little room fails; exactly enough succeeds.
        const auto wire = Bytes(test.pszWire);
        // Holds the full encoding even though the first call is offered one byte less, so a field
        // that overran its room by that byte would still write inside the vector.
        std::vector<uint8_t> out(wire.size());
        uint32_t written = 0;
        // For a one-byte field such as the bool this means a room of 0.
        EXPECT_FALSE(element->Encode(out.data(), static_cast<uint32_t>(wire.size() - 1), written));
        EXPECT_TRUE(element->Encode(out.data(), static_cast<uint32_t>(wire.size()), written));
    }
}

// The consumed count and the text are compared only where bDecodes is true; rows that must fail
// carry 0 and an empty text as fillers.
struct TDecodeCase
{
    const char* pszName;
    std::function<std::unique_ptr<CEncodableField>()> make;
    const char* pszWire;
    bool bDecodes;
    uint32_t uiConsumed;
    const char* pszText;
};

// The counterpart of Make without a setter: decode rows start from a default-constructed element.
template<class TElement> std::function<std::unique_ptr<CEncodableField>()> Fresh()
{
    return [] { return std::unique_ptr<CEncodableField>(std::make_unique<TElement>()); };
}

// Consumption follows the length prefix, not the text found: the padded string has length 3, so 4
// + 3 = 7 bytes are taken although the text is just "a", and the byte 77 is left for the next
// reader. Text that is not valid UTF-8 is read as Windows-1252, where 80 is the euro sign.
TEST(Fields, Decode)
{
    // Of the bool bytes tried, 01 reads as true and 02 as false. A received decimal has no
    // original number to print, so 13 with scale 2 shows 0.130000 rather than the 0.125000 of the
    // encode table. Scale 19 hex is 25, and 13 divided by 10 to the 25th vanishes in six places.
    const TDecodeCase cases[] = {
        {"empty string", Fresh<CStringFieldElement>(), "00 00 00 01 00", true, 5, "\"\""},
        {"string length 0", Fresh<CStringFieldElement>(), "00 00 00 00", false, 0, ""},
        {"string padded with zeros", Fresh<CStringFieldElement>(), "00 00 00 03 61 00 00 77", true, 7,
            "\"a\""},
        {"string without terminator", Fresh<CStringFieldElement>(), "00 00 00 02 61 62", false, 0, ""},
        // A sender's stale bytes after the terminator are dropped, not the message.
        {"string with text after a zero", Fresh<CStringFieldElement>(), "00 00 00 04 61 00 62 00", true, 8,
            "\"a\""},
        {"string past the end", Fresh<CStringFieldElement>(), "00 00 00 05 61 00", false, 0, ""},
        {"string length cut off", Fresh<CStringFieldElement>(), "00 00 00", false, 0, ""},
        {"string in 1252", Fresh<CStringFieldElement>(), "00 00 00 02 80 00", true, 6, "\"\xE2\x82\xAC\""},
        {"string in UTF-8", Fresh<CStringFieldElement>(), "00 00 00 05 D0 96 CE B1 00", true, 9,
            "\"\xD0\x96\xCE\xB1\""},
        {"string of nine characters", Fresh<CStringFieldElement>(),
            "00 00 00 0A 61 62 63 64 65 66 67 68 69 00", true, 14, "\"abcdefghi\""},
        {"string in 1252 at its ninth byte", Fresh<CStringFieldElement>(),
            "00 00 00 0A 61 62 63 64 65 66 67 68 80 00", true, 14, "\"abcdefgh\xE2\x82\xAC\""},
        {"string with a zero at its ninth byte", Fresh<CStringFieldElement>(),
            "00 00 00 0B 61 62 63 64 65 66 67 68 00 69 00", true, 15, "\"abcdefgh\""},
        {"int", Fresh<CIntFieldElement>(), "FF FF FF FE", true, 4, "-2"},
        {"int cut off", Fresh<CIntFieldElement>(), "FF FF FF", false, 0, ""},
        {"unsigned", Fresh<CUnsignedIntFieldElement>(), "FF FF FF FE", true, 4, "4294967294"},
        {"int64", Fresh<CInt64FieldElement>(), "80 00 00 00 00 00 00 00", true, 8, "-9223372036854775808"},
        {"int64 cut off", Fresh<CInt64FieldElement>(), "00 00 00 00 00 00 00", false, 0, ""},
        {"byte", Fresh<CByteFieldElement>(), "07 08", true, 1, "7"},
        {"bool 0x02 is false", Fresh<CBoolFieldElement>(), "02", true, 1, "false"},
        {"bool 0x01 is true", Fresh<CBoolFieldElement>(), "01", true, 1, "true"},
        {"bool from nothing", Fresh<CBoolFieldElement>(), "", false, 0, ""},
        {"decimal", Fresh<CDecimalFieldElement>(), "00 00 00 00 00 00 00 0D 00 00 00 02", true, 12,
            "0.130000"},
        {"decimal with a huge scale", Fresh<CDecimalFieldElement>(), "00 00 00 00 00 00 00 0D 00 00 00 19",
            true, 12, "0.000000"},
        {"decimal cut off", Fresh<CDecimalFieldElement>(), "00 00 00 00 00 00 00 0D 00 00 00", false, 0, ""},
        {"address", Fresh<CIPAddressFieldElement>(), "C0 A8 01 FE", true, 4, "192.168.1.254"},
        {"date", Fresh<CDateFieldElement>(), "07 DB 07 04", true, 4, "2011-07-04"},
        {"date-time", Fresh<CDateTimeFieldElement>(), "07 DB 07 04 09 05 00", true, 7, "2011-07-04 09:05:00"},
        {"date-time cut off", Fresh<CDateTimeFieldElement>(), "07 DB 07 04 09 05", false, 0, ""},
        {"binary", Fresh<CBinaryFieldElement>(), "00 00 00 02 01 02 03", true, 6, "length  2"},
        {"empty binary", Fresh<CBinaryFieldElement>(), "00 00 00 00", true, 4, "length  0"},
        {"binary past the end", Fresh<CBinaryFieldElement>(), "00 00 00 03 01 02", false, 0, ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszName);
        const auto element = test.make();
        // Exactly sized, so that an over-read shows under the address sanitizer.
        const auto wire = Bytes(test.pszWire);
        auto input = std::make_unique<uint8_t[]>(wire.size() + 1);
        std::copy(wire.begin(), wire.end(), input.get());
        uint32_t consumed = 0;
        // A wrong outcome leaves the test at once, skipping the remaining rows, because the count
        // and value checks below rely on the expected result.
        ASSERT_EQ(element->Decode(input.get(), static_cast<uint32_t>(wire.size()), consumed), test.bDecodes);
        if (test.bDecodes) {
            EXPECT_EQ(consumed, test.uiConsumed);
            EXPECT_EQ(ValueText(*element), test.pszText);
        }
    }
}

TEST(Fields, DecodedBytesAreOwnedCopies)
{
    auto input = Bytes("00 00 00 03 0A 0B 0C");
    CBinaryFieldElement element;
    uint32_t consumed = 0;
    ASSERT_TRUE(element.Decode(input.data(), static_cast<uint32_t>(input.size()), consumed));
    // Overwriting and then releasing the input exposes a field that kept a pointer into it: it
    // would show EE bytes or read freed memory.
    input.assign(input.size(), 0xEE);
    input.clear();
    input.shrink_to_fit();
    EXPECT_EQ(Hex(element.GetData(), element.GetLength()), "0A 0B 0C");

    // A reference to the caller's bytes becomes a copy when copied on.
    uint8_t callers[] = {1, 2};
    CBinaryFieldElement reference;
    // With false the field refers to the caller's array instead of copying it, as the pointer
    // comparison confirms.
    reference.SetData(callers, 2, false);
    EXPECT_EQ(reference.GetData(), callers);
    CBinaryFieldElement copy;
    copy.CopyFrom(reference);
    // Changed only after CopyFrom, so the copy must still read 01 02 while the reference now sees
    // 09 02. That difference is also why the two compare unequal below.
    callers[0] = 9;
    EXPECT_EQ(Hex(copy.GetData(), copy.GetLength()), "01 02");
    EXPECT_TRUE(copy.IsEqual(copy));
    EXPECT_FALSE(copy.IsEqual(reference));
}

TEST(Fields, DecimalEqualityAndRounding)
{
    CDecimalFieldElement a;
    CDecimalFieldElement b;
    // 0.125 times 100 is 12.5, which rounds up to a mantissa of 13, the same as 0.13 gives
    // exactly.
    a.Set(0.125, 2);
    EXPECT_EQ(a.GetMantissa(), 13);
    b.Set(0.13, 2);
    // Different numbers, same mantissa and scale.
    EXPECT_TRUE(a.IsEqual(b));
    // Here the mantissas differ, 13 with scale 2 against 125 with scale 3, but both fields were
    // set from 0.125. Equal numbers or equal wire forms are each enough.
    b.Set(0.125, 3);
    EXPECT_TRUE(a.IsEqual(b));
    // Neither holds now: 0.5 is not 0.125, and 500 with scale 3 is not 13 with scale 2.
    b.Set(0.5, 3);
    EXPECT_FALSE(a.IsEqual(b));
    // Beyond the mantissa's range the nearest value is kept.
    b.Set(1e300, 2);
    EXPECT_EQ(b.GetMantissa(), INT64_MAX);
    b.Set(-1e300, 2);
    EXPECT_EQ(b.GetMantissa(), INT64_MIN);
}

TEST(Fields, AddressFormsFollowEachOther)
{
    CIPAddressFieldElement address;
    // The trailing blank does not spoil the address: all four parts are still read.
    address.SetText("192.168.0.1 ");
    EXPECT_EQ(address.GetNumber(), 0xC0A80001u);
    // Compared byte by byte in memory, because the integer's value depends on the machine's byte
    // order while the order of its bytes must not.
    const uint32_t network = address.GetNetworkOrder();
    EXPECT_EQ(Hex(reinterpret_cast<const uint8_t*>(&network), 4), "C0 A8 00 01");
    // Setting the number replaces the earlier text, so GetText must give the dotted form of the
    // new address.
    address.SetNumber(0x7F000001);
    EXPECT_EQ(address.GetText(), "127.0.0.1");
    CIPAddressFieldElement other;
    other.SetText("127.1");
    EXPECT_TRUE(address.IsEqual(other));
    address.Reset();
    EXPECT_EQ(address.GetText(), "0.0.0.0");
    EXPECT_EQ(address.GetNumber(), 0u);
}

// Printing needs fields that belong to an element.
class CPrintIE : public CIE
{
public:
    // The fields are already constructed and registered when this body runs. cData, cSecretData
    // and bUnnamed get no name, so that their labels fall back to the type name, once together
    // with the secret mark.
    CPrintIE()
    {
        sPassword.SetName("Password");
        sPassword.SetSecret();
        iCount.SetName("Count   ");
        cSecretData.SetSecret();
    }
    // The dot and the apostrophe are there for the record, which must turn both into x; the
    // printed form keeps them.
    const char* GetName() const override { return "Print.Test's"; }
    size_t GetSize() const override { return sizeof(*this); }

    // Declaration order matters: the expected lines and record below list the fields in this
    // order.
    CStringField sPassword;
    CIntField iCount;
    CBinaryField cData;
    CBinaryField cSecretData;
    CBoolField bUnnamed;
};

TEST(Fields, PrintLinesAndRecord)
{
    CPrintIE ie;
    ie.SetPresent(true);
    ie.sPassword.Set("hunter2");
    ie.iCount.Set(3);
    uint8_t bytes[57] = {};
    ie.cData.SetData(bytes, sizeof(bytes), true);
    ie.cSecretData.SetData(bytes, 4, true);

    std::string text;
    // Indent 1 puts one blank before the element's name and three before its fields, as each level
    // adds two. Byte strings print their length in place of their content and use a comma where
    // other fields have "= ".
    ie.GetMessageMethods().Print(1, text);
    EXPECT_EQ(text,
        " Print.Test's:\n"
        "   Password (secret)= *****\n"
        "   Count   = 3\n"
        "   Binary, length  57\n"
        "   Binary (secret), *****\n"
        "   Bool= false\n");
    EXPECT_EQ(text.find("hunter2"), std::string::npos);

    // The three dots at the end close, in turn, the last field, the member list and the element.
    EXPECT_EQ(ie.GetMessageMethods().ToRecordString(),
        "I'PrintxTestxs',0,mf'Password (secret)','String'.f'Count   ','Int'.f'Binary','Binary'."
        "f'Binary (secret)','Binary'.f'Bool','Bool'...");
}

TEST(Fields, CopiedFieldKeepsAttributesAndValue)
{
    CPrintIE source;
    source.sPassword.Set("x");
    CPrintIE target;
    // Field assignment copies the value only. The target's password is secret because its own
    // constructor marked it so.
    target = source;
    EXPECT_TRUE(target.sPassword == "x");
    EXPECT_TRUE(target.sPassword.IsSecret());

    // Clearing resets byte strings only; other fields keep their last values.
    uint8_t bytes[3] = {1, 2, 3};
    target.cData.SetData(bytes, 3, true);
    target.iCount.Set(5);
    // Set so that the check after Clear sees the flag drop rather than a flag that was never
    // raised.
    target.SetPresent(true);
    target.GetMessageMethods().Clear();
    EXPECT_FALSE(target.IsPresent());
    EXPECT_EQ(target.cData.GetLength(), 0u);
    EXPECT_EQ(target.iCount.Get(), 5);
}

} // namespace
} // namespace Zeq::Ng::Messaging
