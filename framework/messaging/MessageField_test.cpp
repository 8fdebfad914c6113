/*
 * Checks a message carried as a field of another message's IE: its bytes on the wire, its printed
 * form, copying, clearing and failure. The outer IE puts a plain integer between two nested
 * messages, so a wrong nested length shows up in the value that follows. Bytes from the encode are
 * fed back into a second message, which works because decoding does not replace the thread's
 * encode buffer.
 */
#include "framework/messaging/BinaryField.h"
#include "framework/messaging/IE.h"
#include "framework/messaging/Message.h"
#include "framework/messaging/MessageField.h"
#include "framework/messaging/ScalarFields.h"
#include "framework/messaging/StatusSink.h"
#include "framework/messaging/TestBytes.h"

#include <gtest/gtest.h>

namespace Zeq::Ng::Messaging {
namespace {

using Testing::Bytes;
using Testing::EncodedHex;
using Testing::Hex;
using Testing::HexOf;
using Testing::RecordHex;

// First 8 bytes of MD5("Inner") and MD5("Outer").
constexpr const char* kInnerId = "A1 68 46 98 AC 3D 8F FD";
constexpr const char* kOuterId = "E6 E3 6D CC BE AF 26 FC";

class CInnerIE : public CIE
{
public:
    const char* GetName() const override { return "Inner"; }
    size_t GetSize() const override { return sizeof(*this); }

    CIntField iNumber;
    CBinaryField cData;
};

class CInnerMessage : public CMessage
{
public:
    CInnerIE inner;
};

class COuterIE : public CIE
{
public:
    // Secrecy changes only the printout: the field is still encoded and decoded like the other
    // nested message, but prints as five bullets.
    COuterIE() { secret.SetSecret(); }
    const char* GetName() const override { return "Outer"; }
    size_t GetSize() const override { return sizeof(*this); }

    CMessageField<CInnerMessage> nested;
    CIntField iAfter;
    CMessageField<CInnerMessage> secret;
};

class COuterMessage : public CMessage
{
public:
    COuterIE outer;
};

TEST(MessageField, EncodedInPlace)
{
    COuterMessage message;
    message.outer.SetPresent(true);
    message.outer.iAfter.Set(7);
    // An empty nested message is 00 00 00 00; the field after it still
    // belongs to the outer IE.
    EXPECT_EQ(EncodedHex(message),
        HexOf(std::string(kOuterId) + " 00 00 00 0D 01 00 00 00 00 00 00 00 07 00 00 00 00"));

    message.outer.nested.GetMessage().inner.SetPresent(true);
    message.outer.nested.GetMessage().inner.iNumber.Set(3);
    const std::string inner = std::string(kInnerId) + " 00 00 00 09 01 00 00 00 03 00 00 00 00";
    // The inner content is 1 + 4 + 4 = 9 bytes, so its record is 12 + 9 = 21 (0x15). The outer
    // content is 1 + 4 + 21 + 4 + 4 = 34 (0x22), the last 4 being the empty secret message.
    EXPECT_EQ(EncodedHex(message),
        HexOf(std::string(kOuterId) + " 00 00 00 22 01 00 00 00 15 " + inner + " 00 00 00 07 00 00 00 00"));

    COuterMessage received;
    ASSERT_TRUE(received.Decode(message.GetEncodedData(), message.GetEncodedLength()));
    EXPECT_EQ(received.outer.nested.GetMessage().inner.iNumber.Get(), 3);
    EXPECT_EQ(received.outer.iAfter.Get(), 7);
    EXPECT_FALSE(received.outer.secret.GetMessage().inner.IsPresent());
    EXPECT_EQ(received.ToString(),
        "Outer:\n"
        "  Message=\n"
        "    Inner:\n"
        "      Int= 3\n"
        "      Binary, length  0\n"
        "  Int= 7\n"
        "  Message (secret)=\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
}

TEST(MessageField, NestedMessageLargerThanTheSharedBuffer)
{
    std::vector<uint8_t> data(120000, 0x5A);
    COuterMessage message;
    message.outer.SetPresent(true);
    auto& inner = message.outer.nested.GetMessage().inner;
    inner.SetPresent(true);
    inner.cData.SetData(data.data(), static_cast<uint32_t>(data.size()), false);
    message.Encode();
    // Outer head 12, version byte 1, nested length 4, the inner record in parentheses, then iAfter
    // and the empty secret message with 4 each. The data alone exceeds the 100000 bytes a thread's
    // buffer starts with, so the lack of room is found inside the nested encode and has to reach
    // the outer one.
    EXPECT_EQ(message.GetEncodedLength(), 12u + 1u + 4u + (12u + 1u + 4u + 4u + 120000u) + 4u + 4u);

    COuterMessage received;
    ASSERT_TRUE(received.Decode(message.GetEncodedData(), message.GetEncodedLength()));
    EXPECT_TRUE(received.outer.nested.GetMessage().inner.cData.IsEqual(inner.cData));
}

TEST(MessageField, EqualOnlyToItselfAndCopiedDeep)
{
    COuterMessage a;
    COuterMessage b;
    EXPECT_TRUE(a.outer.nested.IsEqual(a.outer.nested));
    EXPECT_FALSE(a.outer.nested.IsEqual(b.outer.nested));

    a.outer.nested.GetMessage().inner.SetPresent(true);
    a.outer.nested.GetMessage().inner.iNumber.Set(11);
    // The copy assigns message to message instead of sharing the pointer, so the 12 set afterwards
    // in a must not appear in b.
    b.outer = a.outer;
    a.outer.nested.GetMessage().inner.iNumber.Set(12);
    EXPECT_EQ(b.outer.nested.GetMessage().inner.iNumber.Get(), 11);

    // Clearing the outer IE clears the nested message but keeps the object.
    CInnerMessage* pNested = &b.outer.nested.GetMessage();
    b.Clear();
    EXPECT_EQ(&b.outer.nested.GetMessage(), pNested);
    EXPECT_FALSE(pNested->inner.IsPresent());
}

class CCountingSink : public IStatusSink
{
public:
    CCountingSink() { SetStatusSink(this); }
    ~CCountingSink() override { SetStatusSink(nullptr); }
    void SendStatusMessage(const TStatusReport& report) override
    {
        // The name of the failing IE is the last field of a report. A report that names no IE
        // would put its error text here instead.
        failedIEs.push_back(report.fields.back().sText);
    }

    std::vector<std::string> failedIEs;
};

TEST(MessageField, BrokenNestedMessageFailsBothMessages)
{
    CCountingSink sink;
    struct
    {
        const char* pszName;
        std::string sContent;
        // Two reports are due only when the nested message's own Decode runs and fails. With a bad
        // nested length the field returns false before calling it, so only the outer message
        // reports. In the third case the length 5 is valid, but five bytes cannot hold a 12-byte
        // record head.
        size_t uiReports;
    } cases[] = {
        {"nested length past the end", "01 00 00 00 09 00 00", 1},
        {"nested length cut off", "01 00 00", 1},
        {"nested record broken", "01 00 00 00 05 01 02 03 04 05 00 00 00 07 00 00 00 00", 2},
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.pszName);
        sink.failedIEs.clear();
        COuterMessage message;
        const auto content = Bytes(test.sContent);
        const auto bytes = Bytes(std::string(kOuterId) + " "
            + Hex({0, 0, 0, static_cast<uint8_t>(content.size())}) + " " + test.sContent);
        EXPECT_FALSE(message.Decode(bytes.data(), static_cast<uint32_t>(bytes.size())));
        EXPECT_FALSE(message.outer.IsPresent());
        ASSERT_EQ(sink.failedIEs.size(), test.uiReports);
        // The nested failure is reported while the outer decode is still running, so the outer
        // report comes last.
        EXPECT_EQ(sink.failedIEs.back(), "Outer");
    }
}

} // namespace
} // namespace Zeq::Ng::Messaging
