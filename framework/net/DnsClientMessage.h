#pragma once
// The DNS messages of the framework's own DNS client: the query it writes
// and the reader of the answers (RFC 1035: header, question, resource
// records, name compression). The reader never reads beyond the message,
// follows compression pointers a bounded number of times and checks label
// and name lengths. Stateless; any thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Zeq::Ng::Dns::_Private {

// Query types of the client and their QTYPEs.
inline constexpr uint32_t kQueryAddress = 0; // A (1)
inline constexpr uint32_t kQueryMailExchanger = 1; // MX (15)
inline constexpr uint32_t kQueryReverse = 2; // PTR (12) of a dotted IPv4 address
inline constexpr uint32_t kQueryText = 3; // TXT (16)

inline constexpr uint16_t kFlagResponse = 0x8000;
inline constexpr uint16_t kFlagTruncated = 0x0200;
inline constexpr uint16_t kRcodeMask = 0x000F;

struct TDnsMessage
{
    uint8_t data[1024];
    size_t uiLength = 0;
};

uint16_t QueryTypeCode(uint32_t uiType);

// "d.c.b.a.in-addr.arpa" of a text read as four decimal numbers (0 where
// one cannot be read).
std::string ReverseQueryName(const std::string& sAddress);

// Appends the name's labels and the closing zero byte. False, with nothing
// appended, for an empty label inside the name, a label over 63 bytes, a
// name over 255 bytes or a message that would overflow.
bool EncodeName(const std::string& sName, TDnsMessage& message);

// The whole query: header (id, recursion desired, one question), the name
// and QTYPE and QCLASS IN. False when the name cannot be encoded.
bool BuildQuery(uint16_t uiId, uint32_t uiType, const std::string& sName, TDnsMessage& message);

// Reads big-endian fields; every read beyond the end yields 0 and marks the
// message short.
class CDnsMessageReader
{
public:
    CDnsMessageReader(const uint8_t* pData, size_t uiLength)
        : m_pData(pData)
        , m_uiLength(uiLength)
    {
    }

    uint8_t Read8();
    uint16_t Read16();
    uint32_t Read32();
    void Skip(size_t uiBytes);
    // A name with a dot after each label, "." for the root; label bytes in
    // the resolver's presentation form (\. \\ \DDD ...). A pointer must
    // lead into the message body before every byte of the name read so far;
    // another pointer, a label over 63 bytes, a name over 255 bytes or a
    // reserved label type marks the message short.
    std::string ReadName();

    bool IsShort() const { return m_bShort; }
    size_t GetOffset() const { return m_uiOffset; }

private:
    const uint8_t* m_pData;
    size_t m_uiLength;
    size_t m_uiOffset = 0;
    bool m_bShort = false;
};

struct TDnsAnswer
{
    uint16_t uiId = 0;
    uint16_t uiFlags = 0;
    // The last question's name without its final dots.
    std::string sQuestionName;
    // A as "%d.%d.%d.%d", PTR and MX as names without the final dot, TXT as
    // one text per character-string, in answer order.
    std::vector<std::string> results;
};

// False when the answer cannot be decoded (no answer records, or a message
// that ran short).
bool DecodeAnswer(const uint8_t* pData, size_t uiLength, TDnsAnswer& answer);

} // namespace Zeq::Ng::Dns::_Private
