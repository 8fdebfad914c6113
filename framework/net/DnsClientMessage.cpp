/*
 * Turns a question into the bytes of a DNS query and the bytes of a reply into a list of strings.
 * BuildQuery writes the header, lets EncodeName append the name and closes with type and class,
 * each step advancing the message's uiLength. DecodeAnswer walks a reply with one
 * CDnsMessageReader, whose offset moves forward and whose short mark, once set, stays set. Reads
 * therefore need no check one by one, but their values count only after IsShort has been asked.
 * Names pass through ReadName, which follows compression pointers and escapes label bytes.
 */
#include "framework/net/DnsClientMessage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Zeq::Ng::Dns::_Private {

namespace {

constexpr size_t kMaxLabel = 63;
constexpr size_t kMaxName = 255;
// The first byte after the header is the lowest place a name can start, so ReadName refuses
// pointers below it.
constexpr size_t kHeaderSize = 12;

// A label in the presentation form of the system resolver: dots, quotes and
// the like behind a backslash, blanks, control bytes, NUL and bytes above
// 0x7E as \DDD, so that no raw byte of a name reaches callers and logs.
void AppendLabel(std::string& sName, const uint8_t* pLabel, size_t uiLength)
{
    for (size_t i = 0; i < uiLength; ++i) {
        const uint8_t uiByte = pLabel[i];
        // strchr also finds the terminating zero of its string, so a zero byte would match here;
        // the second test sends it on to the \000 form.
        if (std::strchr(".\\\"();@$", uiByte) && uiByte != 0) {
            sName += '\\';
            sName += static_cast<char>(uiByte);
        } else if (uiByte <= 0x20 || uiByte >= 0x7F) {
            // Room for the backslash, three digits and the closing zero.
            char szEscape[5];
            std::snprintf(szEscape, sizeof szEscape, "\\%03u", uiByte);
            sName += szEscape;
        } else {
            sName += static_cast<char>(uiByte);
        }
    }
}

// Does not check for room: BuildQuery calls it for the 12 header bytes of an empty buffer and,
// after its own check, for the last 4 bytes.
void Put16(TDnsMessage& message, uint16_t uiValue)
{
    message.data[message.uiLength++] = static_cast<uint8_t>(uiValue >> 8);
    message.data[message.uiLength++] = static_cast<uint8_t>(uiValue);
}

// A read name ends in its one unescaped dot ("." for the root).
std::string WithoutFinalDot(std::string sName)
{
    // ReadName puts a separator after each label, so a last dot is a separator even when the label
    // itself ends in an escaped dot. The root "." becomes an empty string.
    if (!sName.empty() && sName.back() == '.')
        sName.pop_back();
    return sName;
}

} // namespace

uint16_t QueryTypeCode(uint32_t uiType)
{
    switch (uiType) {
    case kQueryMailExchanger:
        return 15;
    case kQueryReverse:
        return 12;
    case kQueryText:
        return 16;
    // kQueryAddress and every value not listed above ask for an A record.
    default:
        return 1;
    }
}

std::string ReverseQueryName(const std::string& sAddress)
{
    int numbers[4] = {0, 0, 0, 0};
    const char* pszAt = sAddress.c_str();
    for (int& iNumber : numbers) {
        char* pszEnd = nullptr;
        const long lValue = strtol(pszAt, &pszEnd, 10);
        // strtol leaves pszEnd at pszAt when it finds no number, and the entry keeps its 0. A
        // character other than a dot then ends the loop, so later numbers stay 0 too.
        if (pszEnd != pszAt)
            iNumber = static_cast<int>(lValue);
        pszAt = pszEnd;
        if (*pszAt != '.')
            break;
        ++pszAt;
    }
    // Four ints of up to 11 characters, the dots and the suffix need at most 61 bytes, so nothing
    // is cut off.
    char szName[80];
    snprintf(
        szName, sizeof szName, "%d.%d.%d.%d.in-addr.arpa", numbers[3], numbers[2], numbers[1], numbers[0]);
    return szName;
}

bool EncodeName(const std::string& sName, TDnsMessage& message)
{
    if (sName.empty() || sName == ".") {
        if (message.uiLength + 1 > sizeof message.data)
            return false;
        message.data[message.uiLength++] = 0;
        return true;
    }
    // With a final dot in place, each label ends in a dot and the find below cannot fail.
    std::string sDotted = sName;
    if (sDotted.back() != '.')
        sDotted += '.';
    // The wire form is one byte longer than the dotted form.
    if (sDotted.size() + 1 > kMaxName || message.uiLength + sDotted.size() + 1 > sizeof message.data)
        return false;
    // Bytes are written through a local index and uiLength is set only at the end, so a name
    // refused halfway leaves the message's length as it was.
    size_t uiAt = message.uiLength;
    size_t uiStart = 0;
    while (uiStart < sDotted.size()) {
        const size_t uiDot = sDotted.find('.', uiStart);
        const size_t uiLabel = uiDot - uiStart;
        if (uiLabel == 0 || uiLabel > kMaxLabel)
            return false;
        message.data[uiAt++] = static_cast<uint8_t>(uiLabel);
        memcpy(message.data + uiAt, sDotted.data() + uiStart, uiLabel);
        uiAt += uiLabel;
        uiStart = uiDot + 1;
    }
    message.data[uiAt++] = 0;
    message.uiLength = uiAt;
    return true;
}

bool BuildQuery(uint16_t uiId, uint32_t uiType, const std::string& sName, TDnsMessage& message)
{
    message.uiLength = 0;
    Put16(message, uiId);
    Put16(message, 0x0100);
    Put16(message, 1);
    Put16(message, 0);
    Put16(message, 0);
    Put16(message, 0);
    const std::string sQueryName = uiType == kQueryReverse ? ReverseQueryName(sName) : sName;
    // The 4 bytes are QTYPE and QCLASS, which Put16 writes unchecked. On failure the length
    // returns to 0 so that no half-written query remains.
    if (!EncodeName(sQueryName, message) || message.uiLength + 4 > sizeof message.data) {
        message.uiLength = 0;
        return false;
    }
    Put16(message, QueryTypeCode(uiType));
    Put16(message, 1);
    return true;
}

uint8_t CDnsMessageReader::Read8()
{
    if (m_uiOffset + 1 > m_uiLength) {
        m_bShort = true;
        m_uiOffset = m_uiLength;
        return 0;
    }
    return m_pData[m_uiOffset++];
}

uint16_t CDnsMessageReader::Read16()
{
    // A single remaining byte is given up as well: moving to the end makes later reads fail
    // instead of continuing out of step.
    if (m_uiOffset + 2 > m_uiLength) {
        m_bShort = true;
        m_uiOffset = m_uiLength;
        return 0;
    }
    const uint16_t uiValue = static_cast<uint16_t>(m_pData[m_uiOffset] << 8 | m_pData[m_uiOffset + 1]);
    m_uiOffset += 2;
    return uiValue;
}

uint32_t CDnsMessageReader::Read32()
{
    // The high half is read in its own statement because the operands of | have no fixed order of
    // evaluation.
    const uint32_t uiHigh = Read16();
    return uiHigh << 16 | Read16();
}

void CDnsMessageReader::Skip(size_t uiBytes)
{
    // The offset never passes the length, so the subtraction cannot wrap, whereas adding uiBytes
    // to the offset first could.
    if (uiBytes > m_uiLength - m_uiOffset) {
        m_bShort = true;
        m_uiOffset = m_uiLength;
        return;
    }
    m_uiOffset += uiBytes;
}

std::string CDnsMessageReader::ReadName()
{
    std::string sName;
    size_t uiAt = m_uiOffset;
    // A pointer must lead before every byte of the name read so far, and what
    // follows it must end there: no byte is read twice and the name stays
    // bounded by the message.
    size_t uiLowest = m_uiOffset;
    size_t uiEnd = m_uiLength;
    bool bJumped = false;
    // Starts at 1 for the closing zero byte, so the limit applies to the full wire length.
    size_t uiWireLength = 1;
    for (;;) {
        if (uiAt >= uiEnd) {
            m_bShort = true;
            break;
        }
        const uint8_t uiByte = m_pData[uiAt];
        if ((uiByte & 0xC0) == 0xC0) {
            if (uiAt + 1 >= uiEnd) {
                m_bShort = true;
                break;
            }
            // The low 14 bits are an offset from the start of the message: 0xC0 0x0C leads to 12,
            // the first byte after the header.
            const size_t uiTarget = static_cast<size_t>(uiByte & 0x3F) << 8 | m_pData[uiAt + 1];
            if (uiTarget < kHeaderSize || uiTarget >= uiLowest) {
                m_bShort = true;
                break;
            }
            // Only the first pointer settles where reading resumes, since the name takes up no
            // bytes of its own place after it.
            if (!bJumped) {
                m_uiOffset = uiAt + 2;
                bJumped = true;
            }
            // For a name at 87 with a pointer to 12, the labels from 12 must end before 87, and a
            // further pointer must lead below 12, which the header limit refuses.
            uiEnd = uiLowest;
            uiAt = uiLowest = uiTarget;
            continue;
        }
        if (uiByte & 0xC0) {
            m_bShort = true; // reserved label types
            break;
        }
        if (uiByte == 0) {
            if (!bJumped)
                m_uiOffset = uiAt + 1;
            break;
        }
        uiWireLength += uiByte + 1u;
        if (uiAt + 1 + uiByte > uiEnd || uiWireLength > kMaxName) {
            m_bShort = true;
            break;
        }
        AppendLabel(sName, m_pData + uiAt + 1, uiByte);
        sName += '.';
        uiAt += 1 + uiByte;
    }
    // A name that failed before its first pointer has no known end, so the reader moves to the end
    // of the message.
    if (m_bShort && !bJumped)
        m_uiOffset = m_uiLength;
    return sName.empty() ? "." : sName;
}

bool DecodeAnswer(const uint8_t* pData, size_t uiLength, TDnsAnswer& answer)
{
    // Cleared first so nothing of an earlier reply remains. After a false return, the id, flags,
    // question name and results read up to then may still be set.
    answer = {};
    CDnsMessageReader reader(pData, uiLength);
    answer.uiId = reader.Read16();
    answer.uiFlags = reader.Read16();
    const uint16_t uiQuestions = reader.Read16();
    const uint16_t uiAnswers = reader.Read16();
    reader.Read16(); // authority records
    reader.Read16(); // additional records
    // The short test ends the loop early when a count promises more entries than the message
    // holds.
    for (uint16_t i = 0; i < uiQuestions && !reader.IsShort(); ++i) {
        answer.sQuestionName = WithoutFinalDot(reader.ReadName());
        reader.Read16(); // QTYPE
        reader.Read16(); // QCLASS
    }
    if (uiAnswers == 0 || reader.IsShort())
        return false;
    for (uint16_t i = 0; i < uiAnswers && !reader.IsShort(); ++i) {
        reader.ReadName();
        const uint16_t uiType = reader.Read16();
        reader.Read16(); // class
        reader.Read32(); // TTL
        const uint16_t uiDataLength = reader.Read16();
        if (reader.IsShort())
            break;
        // Checked before the branches below, which read the data straight from pData.
        const size_t uiDataEnd = reader.GetOffset() + uiDataLength;
        if (uiDataEnd > uiLength)
            return false;
        // Types without a branch, such as CNAME, and A records of another length add no result and
        // are passed over by the Skip below.
        if (uiType == 1 && uiDataLength == 4) {
            const uint8_t* pAddress = pData + reader.GetOffset();
            char szAddress[16];
            snprintf(szAddress, sizeof szAddress, "%d.%d.%d.%d", pAddress[0], pAddress[1], pAddress[2],
                pAddress[3]);
            answer.results.emplace_back(szAddress);
        } else if (uiType == 12 || uiType == 15) {
            // A second reader over the whole message, because pointers count from its start. The
            // main reader stays at the start of the data, so the Skip below moves by the record's
            // stated length.
            CDnsMessageReader data(pData, uiLength);
            data.Skip(reader.GetOffset());
            if (uiType == 15)
                data.Read16(); // preference
            const std::string sName = WithoutFinalDot(data.ReadName());
            // The name must end inside its own record, even if the bytes after it would read as a
            // valid name.
            if (data.IsShort() || data.GetOffset() > uiDataEnd)
                return false;
            answer.results.push_back(sName);
        } else if (uiType == 16) {
            size_t uiAt = reader.GetOffset();
            while (uiAt < uiDataEnd) {
                // Each text has a length byte in front. An empty text still gives an empty result,
                // and the length passed on keeps zero bytes inside a text.
                const size_t uiText = pData[uiAt];
                if (uiAt + 1 + uiText > uiDataEnd)
                    return false;
                answer.results.emplace_back(reinterpret_cast<const char*>(pData + uiAt + 1), uiText);
                uiAt += 1 + uiText;
            }
        }
        reader.Skip(uiDataLength);
    }
    return !reader.IsShort();
}

} // namespace Zeq::Ng::Dns::_Private
