/*
 * Checks the message codec from bytes to values and back: record order, unknown records, member
 * list versions, error texts, buffer growth and holders that share a message. Small IE and message
 * classes defined here serve as definitions, and expected bytes are written as hex, with an
 * identifier, a length and the content. Many tests decode a record and encode it again, so a value
 * left over from earlier contents appears as a difference in the bytes. Failures are observed
 * through GetLastError and through a status sink that is installed for the life of a local object.
 */
#include "framework/messaging/Fields.h"
#include "framework/messaging/IE.h"
#include "framework/messaging/Message.h"
#include "framework/messaging/MessageHolder.h"
#include "framework/messaging/StatusSink.h"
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

// First 8 bytes of MD5("Identification") and MD5("MessageType").
constexpr const char* kIdentificationId = "C7 89 B4 45 F7 B7 DB 9D";
constexpr const char* kMessageTypeId = "20 B6 7F F6 D8 64 42 B2";

class CMessageAddressIE : public CIE
{
public:
    CMessageAddressIE() { sCity.SetName("City"); }
    const char* GetName() const override { return "Address"; }
    size_t GetSize() const override { return sizeof(*this); }

    CStringField sCity;
};

// Holds a nested IE between two plain fields. On the wire the nested IE has no identifier: a
// presence byte stands in its place and, when that is 01, a 4-byte length and its own member list
// follow.
class CIdentificationIE : public CIE
{
public:
    CIdentificationIE()
    {
        sUserName.SetName("UserName");
        // The padding belongs to the label and is printed as given, so the expected text has the
        // blanks before the equals sign.
        iAge.SetName("Age     ");
    }
    const char* GetName() const override { return "Identification"; }
    size_t GetSize() const override { return sizeof(*this); }

    CStringField sUserName;
    CMessageAddressIE address;
    CIntField iAge;
};

class CMessageTypeIE : public CIE
{
public:
    const char* GetName() const override { return "MessageType"; }
    size_t GetSize() const override { return sizeof(*this); }

    CUnsignedIntField uiType;
};

// The declaration order is the encode order, whatever order the IEs are set or received in.
class CTestMessage : public CMessage
{
public:
    CIdentificationIE identification;
    CMessageTypeIE messageType;
};

// Copies each report, so that it can still be examined after the call that delivered it has
// returned. The destructor takes the sink out again, so later tests do not report to a dead
// object.
class CRecordingStatusSink : public IStatusSink
{
public:
    CRecordingStatusSink() { SetStatusSink(this); }
    ~CRecordingStatusSink() override { SetStatusSink(nullptr); }
    void SendStatusMessage(const TStatusReport& report) override { reports.push_back(report); }

    std::vector<TStatusReport> reports;
};

// The content is 14 (0x0E) bytes: version 01, the text length 4 with "bob" and its zero byte, 00
// for the absent address, and 0x2A = 42 for the age.
const std::string kBobRecord
    = std::string(kIdentificationId) + " 00 00 00 0E 01 00 00 00 04 62 6F 62 00 00 00 00 00 2A";
const std::string kTypeRecord = std::string(kMessageTypeId) + " 00 00 00 05 01 00 00 00 05";

TEST(Message, EncodesPresentIEsInDefinitionOrder)
{
    CTestMessage message;
    EXPECT_EQ(EncodedHex(message), "");

    // Set in the reverse of the declaration order, to show that the encoding does not follow the
    // order of the calls.
    message.messageType.SetPresent(true);
    message.messageType.uiType.Set(5);
    message.identification.SetPresent(true);
    message.identification.sUserName.Set("bob");
    message.identification.iAge.Set(42);
    EXPECT_EQ(EncodedHex(message), HexOf(kBobRecord + kTypeRecord));

    // The present address costs 11 bytes more than its single absence byte: a 4-byte length and 7
    // bytes of member list. The content therefore grows from 14 to 25 (0x19).
    message.identification.address.SetPresent(true);
    message.identification.address.sCity.Set("x");
    EXPECT_EQ(EncodedHex(message),
        HexOf(std::string(kIdentificationId) + " 00 00 00 19 01 00 00 00 04 62 6F 62 00"
            + " 01 00 00 00 07 01 00 00 00 02 78 00 00 00 00 2A" + kTypeRecord));

    // The header reserve stays in front for the caller.
    message.SetHeaderReserve(3);
    // Only the type record is left: 12 bytes of head and 5 of content make the 17 that follow the
    // reserve of 3.
    message.identification.SetPresent(false);
    message.Encode();
    EXPECT_EQ(message.GetTotalLength(), 3u + 17u);
    EXPECT_EQ(Hex(message.GetEncodedData() + 3, message.GetEncodedLength()), HexOf(kTypeRecord));
}

TEST(Message, DecodesAndPrints)
{
    CTestMessage message;
    // The type record comes first here although it is declared second: records are found by
    // identifier, not by position.
    ASSERT_TRUE(DecodeHex(message,
        kTypeRecord + std::string(kIdentificationId)
            + " 00 00 00 19 01 00 00 00 04 62 6F 62 00 01 00 00 00 07 01 00 00 00 02 78 00 "
              "00 00 00 2A"));
    EXPECT_TRUE(message.identification.IsPresent());
    EXPECT_TRUE(message.identification.address.IsPresent());
    EXPECT_EQ(message.identification.address.sCity.Get(), "x");
    EXPECT_EQ(message.messageType.uiType.Get(), 5u);
    EXPECT_EQ(message.ToString(2),
        "  Identification:\n"
        "    UserName= \"bob\"\n"
        "    Address:\n"
        "      City= \"x\"\n"
        "    Age     = 42\n"
        "  MessageType:\n"
        "    UnsignedInt= 5");
    // The indent is capped: 150 gives 99 blanks, and the name starts at the hundredth character.
    EXPECT_EQ(message.ToString(150).substr(0, 100), std::string(99, ' ') + "I");

    // An empty byte string is an empty message.
    ASSERT_TRUE(message.Decode(nullptr, 0));
    EXPECT_FALSE(message.identification.IsPresent());
    EXPECT_FALSE(message.messageType.IsPresent());
    EXPECT_EQ(message.ToString(), "");
}

TEST(Message, UnknownIEsSurviveByteForByte)
{
    const std::string unknown = "01 02 03 04 05 06 07 08 00 00 00 03 AA BB CC";
    CTestMessage message;
    // One unknown record before and one after the known one. The printed lengths 15 and 12 count
    // the 12-byte head as well, so the second record has no content at all.
    ASSERT_TRUE(DecodeHex(message, unknown + kTypeRecord + "11 12 13 14 15 16 17 18 00 00 00 00"));
    EXPECT_EQ(message.ToString(),
        "MessageType:\n"
        "  UnsignedInt= 5\n"
        "Unknown Information Element, length 15\n"
        "Unknown Information Element, length 12");
    // Known IEs first, then the unknown records in the order received.
    EXPECT_EQ(EncodedHex(message), HexOf(kTypeRecord + unknown + "11 12 13 14 15 16 17 18 00 00 00 00"));

    CTestMessage copy;
    // The assignment takes the kept unknown records along, without which the copy would encode to
    // the type record alone.
    copy = message;
    copy.messageType = message.messageType;
    EXPECT_EQ(EncodedHex(copy), HexOf(kTypeRecord + unknown + "11 12 13 14 15 16 17 18 00 00 00 00"));

    message.Clear();
    EXPECT_EQ(EncodedHex(message), "");
}

TEST(Message, BrokenRecordsGiveTheirErrorTexts)
{
    // One to eleven bytes are too few for a record head of 12. The position 17 in the text is the
    // end of the intact first record, where the broken head starts.
    for (int extra = 1; extra <= 11; ++extra) {
        CTestMessage message;
        auto bytes = Bytes(kTypeRecord);
        bytes.resize(bytes.size() + static_cast<size_t>(extra), 0x00);
        EXPECT_FALSE(message.Decode(bytes.data(), static_cast<uint32_t>(bytes.size())));
        EXPECT_EQ(message.GetLastError(),
            "CMessage::Decode - IE hash value and length over message boundary. uiMessageLength "
                + std::to_string(17 + extra) + ", uiBufferPosition 17");
    }

    CTestMessage message;
    // The second content starts at 17 + 12 = 29 and claims 9 bytes, but only 5 of the 34 are left.
    EXPECT_FALSE(DecodeHex(message, kTypeRecord + kMessageTypeId + " 00 00 00 09 01 00 00 00 05"));
    EXPECT_EQ(message.GetLastError(),
        "CMessage::Decode - IE contents over message boundary. uiMessageLength 34, "
        "uiBufferPosition of contents 29, uiCurrentIELength 9");
    // The largest possible length. Position 12 plus 4294967295 wraps to 11 in 32 bits, which would
    // look as if it fitted into 13 bytes, so the length has to be compared with the one byte that
    // is left.
    EXPECT_FALSE(DecodeHex(message, "01 02 03 04 05 06 07 08 FF FF FF FF 00"));
    EXPECT_EQ(message.GetLastError(),
        "CMessage::Decode - IE contents over message boundary. uiMessageLength 13, "
        "uiBufferPosition of contents 12, uiCurrentIELength 4294967295");
}

TEST(Message, DecodeFailureReachesTheStatusSink)
{
    CRecordingStatusSink sink;
    CTestMessage message;
    message.messageType.uiType.Set(77);

    // A record head cut off: no IE named.
    EXPECT_FALSE(DecodeHex(message, "01 02 03"));
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0].iStatusType, 3);
    EXPECT_EQ(sink.reports[0].iStatusNumber, 1159);
    ASSERT_EQ(sink.reports[0].fields.size(), 1u);
    EXPECT_EQ(sink.reports[0].fields[0].uiCode, 1106u);
    EXPECT_EQ(sink.reports[0].fields[0].sText,
        "CMessage::Decode - IE hash value and length over message boundary. uiMessageLength 3, "
        "uiBufferPosition 0 - Message definition contains IEs:[Identification][MessageType]");

    // An IE whose content does not decode: named in its own field, and it is
    // not left present with half of its values; the IEs before it stay.
    EXPECT_FALSE(DecodeHex(message, kBobRecord + kMessageTypeId + " 00 00 00 04 01 00 00 00"));
    ASSERT_EQ(sink.reports.size(), 2u);
    ASSERT_EQ(sink.reports[1].fields.size(), 2u);
    EXPECT_EQ(sink.reports[1].fields[1].uiCode, 1534u);
    EXPECT_EQ(sink.reports[1].fields[1].sText, "MessageType");
    EXPECT_TRUE(message.identification.IsPresent());
    EXPECT_EQ(message.identification.iAge.Get(), 42);
    EXPECT_FALSE(message.messageType.IsPresent());
}

TEST(Message, RepeatedRecordReplacesTheEarlierWhole)
{
    CTestMessage message;
    const std::string withAddress = std::string(kIdentificationId)
        + " 00 00 00 19 01 00 00 00 04 62 6F 62 00 01 00 00 00 07 01 00 00 00 02 78 00 00 00 00 2A";
    const std::string later
        = std::string(kIdentificationId) + " 00 00 00 0E 01 00 00 00 04 61 6E 6E 00 00 00 00 00 07";
    // The earlier record has the address and the later one does not. Were the two merged, the
    // address would still be present after the second.
    ASSERT_TRUE(DecodeHex(message, withAddress + later));
    EXPECT_EQ(message.identification.sUserName.Get(), "ann");
    EXPECT_EQ(message.identification.iAge.Get(), 7);
    EXPECT_FALSE(message.identification.address.IsPresent());
}

// A decode into a message that holds an earlier decode's values leaves
// exactly what the new bytes say: IEs it lacks are absent, fields an older
// sender did not know are reset, unknown trailing bytes are the new ones.
TEST(Message, DecodeReplacesEveryEarlierValue)
{
    // The FF after the value is a trailing member unknown to this definition. It is kept and
    // encoded again, so the cases below can see whether it outlives the next decode.
    const std::string typeWithTrailing = RecordHex(kMessageTypeId, "01 00 00 00 05 FF");
    const std::string earlier = std::string(kIdentificationId)
        + " 00 00 00 19 01 00 00 00 04 62 6F 62 00 01 00 00 00 07 01 00 00 00 02 78 00 00 00 00 2A "
        + typeWithTrailing;
    // Each case is decoded over the full earlier contents. In "older sender" the type record ends
    // after its version byte, so the earlier 5 must become 0 and the earlier FF must go. In
    // "repeated record" the FF comes from the first of two records in the same decode, and the
    // second must drop it too.
    const struct
    {
        const char* pszCase;
        std::string sWire;
        std::string sEncoded;
    } kCases[] = {
        {"only the type", RecordHex(kMessageTypeId, "01 00 00 00 09"),
            RecordHex(kMessageTypeId, "01 00 00 00 09")},
        {"only the identification", kBobRecord, HexOf(kBobRecord)},
        {"records out of order", kTypeRecord + " " + kBobRecord, HexOf(kBobRecord + " " + kTypeRecord)},
        {"older sender", RecordHex(kMessageTypeId, "01"), RecordHex(kMessageTypeId, "01 00 00 00 00")},
        {"repeated record", typeWithTrailing + " " + RecordHex(kMessageTypeId, "01 00 00 00 07"),
            RecordHex(kMessageTypeId, "01 00 00 00 07")},
        {"nothing", "", ""},
    };
    for (const auto& test : kCases) {
        SCOPED_TRACE(test.pszCase);
        CTestMessage message;
        ASSERT_TRUE(DecodeHex(message, earlier));
        // Makes sure that the earlier values, the trailing FF among them, really are in the
        // message before they are replaced.
        ASSERT_EQ(EncodedHex(message), HexOf(earlier));
        ASSERT_TRUE(DecodeHex(message, test.sWire));
        EXPECT_EQ(EncodedHex(message), test.sEncoded);
    }

    // A failed record leaves its IE and every IE after it absent.
    CTestMessage message;
    ASSERT_TRUE(DecodeHex(message, kBobRecord + " " + kTypeRecord));
    EXPECT_FALSE(DecodeHex(message, kBobRecord + " " + RecordHex(kMessageTypeId, "01 00 00")));
    EXPECT_EQ(EncodedHex(message), HexOf(kBobRecord));
    // The name claims 9 bytes and has one, so the first IE fails. The valid type record behind it
    // is not applied, and the type value from the decode before is gone as well.
    EXPECT_FALSE(DecodeHex(message, RecordHex(kIdentificationId, "01 00 00 00 09 62") + " " + kTypeRecord));
    EXPECT_EQ(EncodedHex(message), "");
}

// An IE named per object: messages of one class may then differ in their IEs.
class CNamedIE : public CIE
{
public:
    explicit CNamedIE(const char* pszName)
        : m_pszName(pszName)
    {
    }
    const char* GetName() const override { return m_pszName; }
    size_t GetSize() const override { return sizeof(*this); }

    CUnsignedIntField uiType;

private:
    // Only the pointer is kept, so the string must live as long as the IE; the tests pass
    // literals.
    const char* m_pszName;
};

class CNamedMessage : public CMessage
{
public:
    explicit CNamedMessage(const char* pszName)
        : named(pszName)
    {
    }
    CNamedIE named;
};

TEST(Message, MessagesOfOneClassWithOtherIENamesKeepTheirOwnIdentifiers)
{
    // The first message used sets its class's encode plan; the second is unlike it.
    CNamedMessage identification("Identification");
    CNamedMessage messageType("MessageType");
    // Both messages hold the same value, so their encodings differ in the identifier alone. An
    // identifier taken over from the first message of the class would show in the second.
    for (CNamedMessage* pMessage : {&identification, &messageType}) {
        pMessage->named.SetPresent(true);
        pMessage->named.uiType.Set(5);
    }
    EXPECT_EQ(
        EncodedHex(identification), HexOf(std::string(kIdentificationId) + " 00 00 00 05 01 00 00 00 05"));
    EXPECT_EQ(EncodedHex(messageType), HexOf(kTypeRecord));

    CNamedMessage received("MessageType");
    ASSERT_TRUE(DecodeHex(received, kTypeRecord));
    EXPECT_TRUE(received.named.IsPresent());
    EXPECT_EQ(received.named.uiType.Get(), 5u);
}

// One member list, given without its record head, and what must come of it. For a case that does
// not decode, the expectations after bDecodes are not looked at. pszReencoded is again content
// only, and the test writes each length as a single byte, so contents must stay below 256 bytes.
struct TMemberListCase
{
    const char* pszName;
    const char* pszContent;
    bool bDecodes;
    const char* pszUserName;
    bool bAddress;
    int32_t iAge;
    const char* pszReencoded;
};

TEST(Message, MemberListVersions)
{
    // In the 02 form the third byte counts the ordinals left out and the ordinals follow it: 02 00
    // 01 03 leaves out ordinal 3, the age, which is then reset to 0. A list may end between two
    // members, and the rest are reset, but not inside one. Even an absent trailing part needs the
    // version byte first, so an empty list fails, nested or not.
    const TMemberListCase cases[] = {
        {"version 1", "01 00 00 00 02 61 00 00 00 00 00 07", true, "a", false, 7,
            "01 00 00 00 02 61 00 00 00 00 00 07"},
        {"version 2 leaving out ordinal 3", "02 00 01 03 00 00 00 02 61 00 00", true, "a", false, 0,
            "01 00 00 00 02 61 00 00 00 00 00 00"},
        {"version 2 with trailing members", "02 00 00 00 00 00 02 61 00 00 00 00 00 07 EE FF", true, "a",
            false, 7, "01 00 00 00 02 61 00 00 00 00 00 07 EE FF"},
        {"older sender stops early", "00 00 00 00 02 61 00", true, "a", false, 0,
            "01 00 00 00 02 61 00 00 00 00 00 00"},
        {"presence byte 0x02 is absent", "01 00 00 00 02 61 00 02 00 00 00 07", true, "a", false, 7,
            "01 00 00 00 02 61 00 00 00 00 00 07"},
        {"nested IE present", "01 00 00 00 02 61 00 01 00 00 00 07 01 00 00 00 02 78 00 00 00 00 07", true,
            "a", true, 7, "01 00 00 00 02 61 00 01 00 00 00 07 01 00 00 00 02 78 00 00 00 00 07"},
        {"ends inside a member", "01 00 00 00 02 61 00 00 00 00", false, "", false, 0, ""},
        {"empty member list", "", false, "", false, 0, ""},
        {"version 2 header cut off", "02 00", false, "", false, 0, ""},
        {"more left-out ordinals than bytes", "02 00 05 01", false, "", false, 0, ""},
        {"nested length past the end", "01 00 00 00 02 61 00 01 00 00 00 09 01", false, "", false, 0, ""},
        {"nested length cut off", "01 00 00 00 02 61 00 01 00 00", false, "", false, 0, ""},
        {"nested member list empty", "01 00 00 00 02 61 00 01 00 00 00 00 00 00 00 07", false, "", false, 0,
            ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszName);
        CTestMessage message;
        // Scalar fields keep their values over a clear: a reset is visible.
        message.identification.iAge.Set(99);
        const auto content = Bytes(test.pszContent);
        std::string record = std::string(kIdentificationId) + " "
            + Hex({0, 0, 0, static_cast<uint8_t>(content.size())}) + " " + test.pszContent;
        ASSERT_EQ(DecodeHex(message, record), test.bDecodes);
        if (!test.bDecodes) {
            EXPECT_FALSE(message.identification.IsPresent());
            continue;
        }
        EXPECT_EQ(message.identification.sUserName.Get(), test.pszUserName);
        EXPECT_EQ(message.identification.address.IsPresent(), test.bAddress);
        EXPECT_EQ(message.identification.iAge.Get(), test.iAge);
        const auto reencoded = Bytes(test.pszReencoded);
        EXPECT_EQ(EncodedHex(message),
            HexOf(std::string(kIdentificationId) + " "
                + Hex({0, 0, 0, static_cast<uint8_t>(reencoded.size())}) + " " + test.pszReencoded));
    }
}

// Its second field is left out of what is sent but stays a member, so that lists from senders that
// still carry it can be read.
class CVersionedIE : public CIE
{
public:
    CVersionedIE()
    {
        SetVersion(2);
        iSecond.SetLeftOut(2);
    }
    const char* GetName() const override { return "Versioned"; }
    size_t GetSize() const override { return sizeof(*this); }

    CIntField iFirst;
    CIntField iSecond;
    CIntField iThird;
};

class CVersionedMessage : public CMessage
{
public:
    CVersionedIE versioned;
};

TEST(Message, LeftOutFieldsAreListedNotSent)
{
    CVersionedMessage message;
    message.versioned.SetPresent(true);
    message.versioned.iFirst.Set(1);
    message.versioned.iSecond.Set(2);
    message.versioned.iThird.Set(3);
    // The three values are set, but the expected content has only 1 and 3. The fourth byte, 02, is
    // the ordinal of iSecond, which tells the receiver to skip that member instead of reading the
    // 3 into it.
    message.Encode();
    const std::string content = "02 02 01 02 00 00 00 01 00 00 00 03";
    EXPECT_EQ(Hex(message.GetEncodedData() + 12, message.GetEncodedLength() - 12), HexOf(content));

    // A version-1 sender still carries the field.
    CVersionedMessage received;
    const std::string v1 = "01 00 00 00 01 00 00 00 02 00 00 00 03";
    // Only the last four bytes are used, the length 13 (0x0D) for a version byte and three
    // integers. The eight zero bytes are replaced by the identifier, which is copied from the
    // message encoded above.
    const std::vector<uint8_t> head = Bytes("00 00 00 00 00 00 00 00 00 00 00 0D");
    std::vector<uint8_t> record(message.GetEncodedData(), message.GetEncodedData() + 8);
    record.insert(record.end(), head.begin() + 8, head.end());
    const auto body = Bytes(v1);
    record.insert(record.end(), body.begin(), body.end());
    ASSERT_TRUE(received.Decode(record.data(), static_cast<uint32_t>(record.size())));
    EXPECT_EQ(received.versioned.iSecond.Get(), 2);
    EXPECT_EQ(received.versioned.iThird.Get(), 3);
}

TEST(Message, EqualityAndMerge)
{
    CIdentificationIE a;
    CIdentificationIE b;
    EXPECT_TRUE(a.GetMessageMethods().IsEqual(b.GetMessageMethods()));
    // Presence counts in the comparison: the two IEs hold equal fields here and still differ.
    a.SetPresent(true);
    EXPECT_FALSE(a.GetMessageMethods().IsEqual(b.GetMessageMethods()));
    b.SetPresent(true);
    a.address.SetPresent(true);
    b.address.SetPresent(true);
    a.address.sCity.Set("x");
    b.address.sCity.Set("x");
    EXPECT_TRUE(a.GetMessageMethods().IsEqual(b.GetMessageMethods()));
    b.address.sCity.Set("y");
    EXPECT_FALSE(a.GetMessageMethods().IsEqual(b.GetMessageMethods()));

    // Merging takes the fields and only the nested IEs present in the source.
    CIdentificationIE target;
    target.address.SetPresent(true);
    target.address.sCity.Set("kept");
    CIdentificationIE source;
    // Neither the source nor its address is marked present. The merge still makes the target
    // present and leaves the target's own address as it was.
    source.iAge.Set(5);
    target.GetMessageMethods().CopyFrom(source.GetMessageMethods());
    EXPECT_TRUE(target.IsPresent());
    EXPECT_EQ(target.iAge.Get(), 5);
    EXPECT_EQ(target.address.sCity.Get(), "kept");
}

// Every field kind an IE's member list can write without calls per field.
class CAllKindsIE : public CIE
{
public:
    CAllKindsIE() { iGone.SetLeftOut(1); }
    const char* GetName() const override { return "AllKinds"; }
    size_t GetSize() const override { return sizeof(*this); }

    CUnsignedIntField uiNumber;
    CIntField iNumber;
    CUnsignedInt64Field ui64Number;
    CInt64Field i64Number;
    CByteField byNumber;
    CBoolField bFlag;
    CIntField iGone;
    CStringField sText;
};

class CAllKindsMessage : public CMessage
{
public:
    CAllKindsIE allKinds;
};

TEST(Message, FieldsOfEveryKindEncodeInOrder)
{
    // Version 01, then the numbers in big-endian two's complement: -3 is FF FF FF FD, and
    // INT64_MIN + 3 is 80 followed by zeros up to 03. The byte field and the flag take one byte
    // each, which makes 27 bytes in all.
    const std::string kFixed = "01 FF FF FF FE FF FF FF FD 00 00 00 01 00 00 00 02 80 00 00 00 00 00 00 03 "
                               "7F 01";
    const struct
    {
        const char* pszCase;
        std::string sText;
        // The text length counts UTF-8 bytes and the closing zero byte, not characters: the two
        // characters beyond ASCII take 3 + 2 bytes, which gives 6.
        std::string sTextHex;
    } kCases[] = {
        {"ASCII text", "abc", "00 00 00 04 61 62 63 00"},
        {"empty text", "", "00 00 00 01 00"},
        {"text beyond ASCII", "\xE2\x82\xAC\xC3\xA9", "00 00 00 06 E2 82 AC C3 A9 00"},
    };
    CAllKindsMessage message;
    message.allKinds.SetPresent(true);
    message.allKinds.uiNumber.Set(0xFFFFFFFEu);
    message.allKinds.iNumber.Set(-3);
    message.allKinds.ui64Number.Set(0x0000000100000002u);
    message.allKinds.i64Number.Set(INT64_MIN + 3);
    message.allKinds.byNumber.Set(0x7F);
    message.allKinds.bFlag.Set(true);
    // Left out, so the 9 must not appear: the flag's 01 is followed at once by the text length.
    // Version 01 has no list of left-out ordinals, so nothing in the bytes tells of the field.
    message.allKinds.iGone.Set(9);
    for (const auto& test : kCases) {
        SCOPED_TRACE(test.pszCase);
        message.allKinds.sText.Set(test.sText);
        EXPECT_EQ(EncodedHex(message), RecordHex(Testing::IdHex("AllKinds"), kFixed + " " + test.sTextHex));
    }

    // The member list is written by its class's offsets; with too little
    // room it fails wherever the room ends.
    ASSERT_TRUE(message.allKinds.GetMemberList().IsFlat());
    message.allKinds.sText.Set("abc");
    const auto expected = Bytes(kFixed + " 00 00 00 04 61 62 63 00");
    std::vector<uint8_t> out(expected.size());
    // The 27 fixed bytes and 8 bytes of text make 35, so the rooms 0 to 34 cover an end inside
    // each member and between members, and only 35 succeeds.
    for (uint32_t uiRoom = 0; uiRoom <= expected.size(); ++uiRoom) {
        SCOPED_TRACE(uiRoom);
        uint32_t uiWritten = 0;
        const bool bFits = message.allKinds.GetMessageMethods().Encode(out.data(), uiRoom, uiWritten);
        ASSERT_EQ(bFits, uiRoom == expected.size());
        if (bFits) {
            EXPECT_EQ(uiWritten, expected.size());
            EXPECT_EQ(out, expected);
        }
    }
}

class CBulkIE : public CIE
{
public:
    const char* GetName() const override { return "Bulk"; }
    size_t GetSize() const override { return sizeof(*this); }

    CBinaryField cData;
};

class CBulkMessage : public CMessage
{
public:
    CBulkIE bulk;
};

TEST(Message, LargeMessageEncodesCompletely)
{
    std::vector<uint8_t> data(150000);
    for (size_t i = 0; i < data.size(); ++i) {
        // Neighbouring bytes differ and the pattern repeats only after 256 bytes, so data moved by
        // a few bytes would not compare equal.
        data[i] = static_cast<uint8_t>(i * 31);
    }
    CBulkMessage message;
    message.bulk.SetPresent(true);
    message.bulk.cData.SetData(data.data(), static_cast<uint32_t>(data.size()), false);
    message.Encode();
    // The total of 150017 bytes is more than the 100000 a thread's buffer starts with. Growing
    // discards what was written, so the complete length and the equal data below also show that
    // the encode was started over.
    ASSERT_EQ(message.GetEncodedLength(), 12u + 1u + 4u + 150000u);

    CBulkMessage received;
    ASSERT_TRUE(received.Decode(message.GetEncodedData(), message.GetEncodedLength()));
    EXPECT_TRUE(received.bulk.cData.IsEqual(message.bulk.cData));
}

TEST(Message, HoldersShareOneMessage)
{
    CTestMessage message;
    {
        // The holders live in an inner scope because they must be destroyed before the message,
        // which may still point at the attached one.
        CMessageHolder first;
        CMessageHolder second;
        first.Bind(message);
        second.Bind(message);

        // The first read only attaches the holder: there is no previous holder to save and no
        // saved contents to decode.
        auto& viaFirst = static_cast<CTestMessage&>(first.GetMessage());
        viaFirst.messageType.SetPresent(true);
        viaFirst.messageType.uiType.Set(1);

        // Reading the second saves the first's contents; the second never held any.
        auto& viaSecond = static_cast<CTestMessage&>(second.GetMessage());
        EXPECT_EQ(first.GetLength(), 17u);
        // The second holder has no storage yet, so nothing was decoded and the message still shows
        // the first holder's type. Without this clear, the type would be saved as part of the
        // second holder's contents.
        viaSecond.Clear();
        viaSecond.identification.SetPresent(true);

        // Attaching the first holder again encodes the identification into the second and decodes
        // the 17 saved bytes, which replaces the whole message.
        auto& again = static_cast<CTestMessage&>(first.GetMessage());
        EXPECT_TRUE(again.messageType.IsPresent());
        EXPECT_FALSE(again.identification.IsPresent());
        EXPECT_EQ(again.messageType.uiType.Get(), 1u);

        // Leaves the message with the second holder's contents, which the check after the scope
        // encodes: 1 version byte, 5 for the empty name, 1 for the absent address and 4 for the
        // age make 11 (0x0B).
        auto& secondAgain = static_cast<CTestMessage&>(second.GetMessage());
        EXPECT_TRUE(secondAgain.identification.IsPresent());
        EXPECT_FALSE(secondAgain.messageType.IsPresent());
    }
    // The holders are gone; the message still works alone.
    EXPECT_EQ(EncodedHex(message),
        HexOf(std::string(kIdentificationId) + " 00 00 00 0B 01 00 00 00 01 00 00 00 00 00 00"));
}

TEST(Message, CarriedInsideAByteString)
{
    CTestMessage inner;
    inner.SetHeaderReserve(5);
    inner.messageType.SetPresent(true);
    inner.messageType.uiType.Set(5);

    CBulkMessage carrier;
    carrier.bulk.SetPresent(true);
    carrier.bulk.cData.SetMessage(inner);
    // Only the IE records travel, never the header reserve.
    EXPECT_EQ(Hex(carrier.bulk.cData.GetData(), carrier.bulk.cData.GetLength()), HexOf(kTypeRecord));

    CTestMessage received;
    // The byte field's contents are a plain run of records, so another message can decode them
    // directly from the field.
    ASSERT_TRUE(received.DecodeField(carrier.bulk.cData));
    EXPECT_EQ(received.messageType.uiType.Get(), 5u);
}

// Two IEs of one name get the same identifier, since it is derived from the name, and a received
// record could not be assigned to one of them.
class CTwinMessage : public CMessage
{
public:
    CMessageTypeIE first;
    CMessageTypeIE second;
};

TEST(MessageDeathTest, DefinitionErrorsStopTheProcess)
{
    // The IE table is built by the first clear, so the clash stops the process there and not in
    // the constructor. The statement runs in a child process, and the text is matched against what
    // that process writes to its error output.
    EXPECT_DEATH(
        {
            CTwinMessage message;
            message.Clear();
        },
        "identifier of IE");
    // A field registers with the IE under construction, and here there is none.
    EXPECT_DEATH({ CIntField orphan; }, "outside every IE");
}

} // namespace
} // namespace Zeq::Ng::Messaging
