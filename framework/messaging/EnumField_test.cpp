/*
 * Tests enumeration fields inside whole messages: the bytes they travel as, the names they print,
 * the error text of a failed decode and their use from several threads. The constructor of CTypeIE
 * installs the name functions in slots shared by the whole process, so building a CTypeMessage is
 * all the setup a test needs. Its three fields cover the three ways of printing: through a const
 * char* function, through a std::string function and without one.
 */
#include "framework/messaging/EnumField.h"
#include "framework/messaging/IE.h"
#include "framework/messaging/Message.h"
#include "framework/messaging/TestBytes.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace Zeq::Ng::Messaging {
namespace {

using Testing::Bytes;
using Testing::Hex;

enum class EMessageType : int32_t { eMT_NONE = 0, eMT_STATUS = 5 };
enum class ECondition : int32_t { eC_OFF = 0, eC_ON = 1 };
// No function is ever installed for this type, so its values print as bare numbers.
enum class EBare : int32_t {};
enum class ELink : int32_t {};

// Returning const char* selects the first of the two slots. Zero has an enumerator but prints as
// UNKNOWN too.
const char* MessageTypeName(EMessageType eType)
{
    return eType == EMessageType::eMT_STATUS ? "eMT_STATUS" : "UNKNOWN";
}

// Returning std::string selects the other slot, which is looked at only when no const char*
// function is installed.
std::string ConditionText(ECondition eCondition)
{
    return eCondition == ECondition::eC_ON ? "eC_ON" : "Unknown";
}

class CTypeIE : public CIE
{
public:
    CTypeIE()
    {
        // Padded to the nine letters of "Condition" so that the equals signs line up in the
        // printed text.
        eType.SetName("Type     ");
        eCondition.SetName("Condition");
        // Runs for every CTypeIE; once the slot holds this function, later calls only read it.
        CEnumField<EMessageType>::SetNameFunction(&MessageTypeName);
        CEnumField<ECondition>::SetNameFunction(&ConditionText);
    }
    const char* GetName() const override { return "Type"; }
    size_t GetSize() const override { return sizeof(*this); }

    CEnumField<EMessageType> eType;
    CEnumField<ECondition> eCondition;
    // Gets no SetName, so its label falls back to the type name "Enum".
    CEnumField<EBare> eBare;
};

class CTypeMessage : public CMessage
{
public:
    CTypeIE type;
};

// A transport message: its enumeration decoder writes its failure text.
class CLinkIE : public CIE
{
public:
    const char* GetName() const override { return "Transport"; }
    size_t GetSize() const override { return sizeof(*this); }

    CEnumField<ELink, kWithDecodeErrorText> eLink;
};

class CLinkMessage : public CMessage
{
public:
    CLinkIE link;
};

TEST(EnumField, TravelsAsInt32AndPrintsItsName)
{
    CTypeMessage message;
    message.type.SetPresent(true);
    message.type.eType.Set(EMessageType::eMT_STATUS);
    // A plain number picks the int32_t overload of Set, since a scoped enumeration does not
    // convert from it.
    message.type.eCondition.Set(1);
    message.type.eBare.Set(-7);
    // The length 13 expected below is 1 version byte plus three values of 4 bytes.
    message.Encode();
    // MD5("Type"), length 13, version 1, 5, 1, -7.
    EXPECT_EQ(Hex(message.GetEncodedData(), message.GetEncodedLength()),
        Hex(Bytes("A1 FA 27 77 92 42 B4 90 00 00 00 0D 01 00 00 00 05 00 00 00 01 FF FF FF F9")));
    EXPECT_EQ(message.ToString(),
        "Type:\n"
        "  Type     = eMT_STATUS (5)\n"
        "  Condition= eC_ON (1)\n"
        "  Enum= -7");

    // Values without an enumerator travel and print like named ones.
    message.type.eType.Set(1);
    message.type.eCondition.Set(1234);
    EXPECT_EQ(message.ToString(),
        "Type:\n"
        "  Type     = UNKNOWN (1)\n"
        "  Condition= Unknown (1234)\n"
        "  Enum= -7");

    // These bytes come from the Encode above, made before eType and eCondition were set again, so
    // 5 and 1 come back and not 1 and 1234.
    CTypeMessage received;
    ASSERT_TRUE(received.Decode(message.GetEncodedData(), message.GetEncodedLength()));
    EXPECT_EQ(received.type.eType.GetValue(), 5);
    EXPECT_EQ(received.type.eCondition.Get(), ECondition::eC_ON);
    EXPECT_EQ(received.type.eBare.GetValue(), -7);
}

TEST(EnumField, ShortValueFailsAndOnlyTransportFieldsSayWhy)
{
    CTypeMessage message;
    // A length of 4 leaves 3 bytes after the version byte, one too few for the value.
    EXPECT_FALSE(message.Decode(Bytes("A1 FA 27 77 92 42 B4 90 00 00 00 04 01 00 00 05").data(), 16));
    EXPECT_EQ(message.GetLastError(), "");

    CLinkMessage link;
    const auto bytes = Bytes("F5 F0 C4 88 ED 56 CF 78 00 00 00 04 01 00 00 05");
    EXPECT_FALSE(link.Decode(bytes.data(), static_cast<uint32_t>(bytes.size())));
    EXPECT_EQ(link.GetLastError(),
        "CEnumFieldElement::CPrivate::Decode - Value over IE boundary. uiRemainingBufferSize 3");
}

TEST(EnumField, MessagesBuiltOnManyThreadsAtOnce)
{
    // Each thread builds its own messages; the name slots are shared.
    std::vector<std::thread> threads;
    // Each thread writes only its own string, and the vector has its full size before the first
    // thread starts.
    std::vector<std::string> texts(4);
    for (size_t t = 0; t < texts.size(); ++t) {
        threads.emplace_back([&texts, t] {
            for (int i = 0; i < 200; ++i) {
                CTypeMessage message;
                message.type.SetPresent(true);
                message.type.eType.Set(EMessageType::eMT_STATUS);
                message.Encode();
                CTypeMessage received;
                if (received.Decode(message.GetEncodedData(), message.GetEncodedLength())) {
                    // Overwritten in each round and read only after the joins. The condition and
                    // eBare were never set and arrive as 0.
                    texts[t] = received.ToString();
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const auto& text : texts) {
        EXPECT_EQ(text, "Type:\n  Type     = eMT_STATUS (5)\n  Condition= Unknown (0)\n  Enum= 0");
    }
}

} // namespace
} // namespace Zeq::Ng::Messaging
