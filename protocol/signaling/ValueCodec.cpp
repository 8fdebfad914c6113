/*
 * Turns typed values into wire bytes and back, moving a position that the caller owns. Values of
 * fixed size, such as endpoints and dates, check their whole length first, so a failure there
 * leaves the position where it was. Texts and short keys carry a count in front, which the reader
 * checks before it takes the bytes. The size functions cut texts to the same limits as the writer,
 * so a size taken beforehand agrees with the bytes written later.
 */
#include "protocol/signaling/ValueCodec.h"

#include <cstring>

#include "platform/TextCodec.h"

// The shortened text replaces the caller's own, so sizing or writing a message can change it.
void CutText(std::string& sText, size_t maxBytes)
{
    if (maxBytes == kTextNoLimit || sText.size() <= maxBytes) {
        return;
    }
    // A cut can end below the limit: one letter and thirteen three-byte characters take 40 bytes,
    // and a limit of 39 leaves 37.
    sText = Zeq::Platform::Utf8ToAnsi(sText, maxBytes);
}

size_t WireLength(const std::string& sText)
{
    // The wire form replaces a malformed byte by one '?': never another length.
    return sText.size();
}

void TrimWhiteSpace(std::string& sText)
{
    constexpr const char* kWhiteSpace = " \t\r\n\v\f";
    const size_t first = sText.find_first_not_of(kWhiteSpace);
    // Empty text and text of white space alone both end here, so the search from the end below
    // always finds a character.
    if (first == std::string::npos) {
        sText.clear();
        return;
    }
    sText.erase(sText.find_last_not_of(kWhiteSpace) + 1);
    sText.erase(0, first);
}

// The 3 stands for the 16-bit count and the closing NUL: "abc" takes 6 bytes, an empty text 3.
uint32_t TextSize(std::string& sText, size_t maxBytes)
{
    CutText(sText, maxBytes);
    return static_cast<uint32_t>(WireLength(sText) + 3);
}

// Two bytes of type, then the number. The 39 has to stay one below the 40 in Put, which counts the
// NUL.
uint32_t FieldSize(TPhoneNr& v)
{
    return 2 + TextSize(v.sNumber, 39);
}

uint32_t FieldSize(TForwardNumber& v)
{
    return 1 + TextSize(v.sNumber, 39);
}

// Position and error code are held by reference, so both variables must outlive the writer.
CValueWriter::CValueWriter(uint8_t* pBuffer, uint32_t uiLimit, uint32_t& uiPosition, uint32_t& uiLastError)
    : m_pBuffer(pBuffer)
    , m_uiLimit(uiLimit)
    , m_uiPosition(uiPosition)
    , m_uiLastError(uiLastError)
{
}

bool CValueWriter::Room(size_t uiSize)
{
    // Comparing with the space left avoids a sum that could overflow, and the first test keeps the
    // subtraction from wrapping. With limit 10 and position 8, two bytes fit and three do not.
    if (m_uiPosition > m_uiLimit || m_uiLimit - m_uiPosition < uiSize) {
        m_uiLastError = seNoRoom;
        return false;
    }
    return true;
}

bool CValueWriter::WriteRaw(const uint8_t* pData, size_t uiSize)
{
    if (!Room(uiSize)) {
        return false;
    }
    // An empty vector may give a null pointer, which memcpy must not get even for a size of 0.
    if (uiSize != 0) {
        std::memcpy(m_pBuffer + m_uiPosition, pData, uiSize);
    }
    m_uiPosition += static_cast<uint32_t>(uiSize);
    return true;
}

bool CValueWriter::WriteByte(uint8_t uiValue)
{
    return WriteRaw(&uiValue, 1);
}

bool CValueWriter::WriteBool(bool bValue)
{
    return WriteByte(bValue ? 1 : 0);
}

bool CValueWriter::WriteUInt16(uint16_t uiValue)
{
    const uint8_t bytes[2] = {static_cast<uint8_t>(uiValue >> 8), static_cast<uint8_t>(uiValue)};
    return WriteRaw(bytes, sizeof bytes);
}

bool CValueWriter::WriteUInt32(uint32_t uiValue)
{
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<uint8_t>(uiValue >> (24 - 8 * i));
    }
    return WriteRaw(bytes, sizeof bytes);
}

bool CValueWriter::WriteInt64(uint64_t uiValue)
{
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<uint8_t>(uiValue >> (56 - 8 * i));
    }
    return WriteRaw(bytes, sizeof bytes);
}

// uiLimit counts the NUL and must be at least 1; 0 would wrap round to kTextNoLimit and cut
// nothing.
bool CValueWriter::WriteBoundedString(std::string& sText, size_t uiLimit)
{
    CutText(sText, uiLimit - 1);
    return WriteString(sText);
}

// Writes a count that includes the NUL, the bytes, then the NUL: "abc" becomes 00 04 61 62 63 00.
bool CValueWriter::WriteString(const std::string& sText)
{
    const std::string ansi = Zeq::Platform::Utf8ToAnsi(sText);
    // Room for the whole value is settled here, so the results of the first two writes below need
    // no check.
    if (!Room(ansi.size() + 3)) {
        return false;
    }
    const size_t count = ansi.size() + 1;
    // The longest text that passes has 65534 bytes.
    if (count > 0xFFFF) {
        m_uiLastError = seNoRoom; // the count word cannot say it
        return false;
    }
    WriteUInt16(static_cast<uint16_t>(count));
    WriteRaw(reinterpret_cast<const uint8_t*>(ansi.data()), ansi.size());
    return WriteByte(0);
}

bool CValueWriter::WriteIPv4Endpoint(const TIPv4Endpoint& tValue)
{
    if (!Room(8)) {
        return false;
    }
    // The address already lies in memory in network order, so it is copied as it is; WriteUInt32
    // would reverse it on a little-endian machine.
    WriteRaw(reinterpret_cast<const uint8_t*>(&tValue.uiAddress), 4);
    return WriteUInt32(static_cast<uint32_t>(tValue.iPort));
}

bool CValueWriter::WriteIPv6Endpoint(const TIPv6Endpoint& tValue)
{
    if (!Room(20)) {
        return false;
    }
    WriteRaw(tValue.aAddress.data(), tValue.aAddress.size());
    return WriteUInt32(static_cast<uint32_t>(tValue.iPort));
}

bool CValueWriter::WriteDate(const TDate& tValue)
{
    return Room(6) && WriteUInt16(tValue.uiYear) && WriteUInt16(tValue.uiMonth) && WriteUInt16(tValue.uiDay);
}

bool CValueWriter::WriteTime(const TTime& tValue)
{
    return Room(6) && WriteUInt16(tValue.uiHour) && WriteUInt16(tValue.uiMinute)
        && WriteUInt16(tValue.uiSecond);
}

bool CValueWriter::WriteDateTime(const TDateTime& tValue)
{
    return Room(12) && WriteDate(tValue.tDate) && WriteTime(tValue.tTime);
}

bool CValueWriter::WriteUnitValue(uint16_t uiUnit, int32_t iValue)
{
    return Room(6) && WriteUInt16(uiUnit) && WriteUInt32(static_cast<uint32_t>(iValue));
}

bool CValueWriter::WriteBlob(const uint8_t* pData, uint16_t uiSize)
{
    // An empty blob still takes the two bytes of its count.
    return Room(2 + static_cast<size_t>(uiSize)) && WriteUInt16(uiSize) && WriteRaw(pData, uiSize);
}

bool CValueWriter::WriteShortKey(const TShortKey& tKey)
{
    if (tKey.aBytes.size() > kMaxShortKeySize) {
        return false;
    }
    return Room(1 + tKey.aBytes.size()) && WriteByte(static_cast<uint8_t>(tKey.aBytes.size()))
        && WriteRaw(tKey.aBytes.data(), tKey.aBytes.size());
}

// The parts are checked one by one: when the number finds no room, the type is already written and
// the position stands two bytes further.
bool CValueWriter::Put(TPhoneNr& v)
{
    return Put(v.eType) && WriteBoundedString(v.sNumber, 40);
}

bool CValueWriter::Put(TForwardNumber& v)
{
    return WriteBool(v.bActive) && WriteBoundedString(v.sNumber, 40);
}

bool CValueReader::ReadBoundedString(std::string& sText, size_t uiLimit)
{
    uint16_t count = 0;
    // The shortest valid text is a count of 1 and its NUL, three bytes in all.
    if (!Available(3) || !ReadUInt16(count)) {
        return false;
    }
    if (count == 0 || count > uiLimit) {
        m_uiLastError = seBadText;
        return false;
    }
    // Must come before the look at the last byte, which could otherwise lie beyond the input.
    if (!Available(count)) {
        return false;
    }
    const char* pText = reinterpret_cast<const char*>(m_pBuffer + m_uiPosition);
    if (pText[count - 1] != '\0') {
        m_uiLastError = seBadText;
        return false;
    }
    // The NUL checked above bounds strlen. An earlier NUL ends the text, yet the position passes
    // the full count: a count of 5 over "ab", NUL, "c", NUL gives "ab" and moves five bytes.
    Zeq::Platform::AssignAnsiAsUtf8(sText, std::string_view(pText, std::strlen(pText)));
    m_uiPosition += count;
    return true;
}

bool CValueReader::ReadString(std::string& sText)
{
    // The limit is the largest value of the count word, so no count is refused for being too long.
    return ReadBoundedString(sText, 0xFFFF);
}

bool CValueReader::ReadIPv4Endpoint(TIPv4Endpoint& tValue)
{
    uint32_t port = 0;
    if (!Available(8)) {
        return false;
    }
    // Copied without a byte swap, the mirror of WriteIPv4Endpoint.
    ReadRaw(reinterpret_cast<uint8_t*>(&tValue.uiAddress), 4);
    ReadUInt32(port);
    tValue.iPort = static_cast<int32_t>(port);
    return true;
}

bool CValueReader::ReadIPv6Endpoint(TIPv6Endpoint& tValue)
{
    uint32_t port = 0;
    if (!Available(20)) {
        return false;
    }
    ReadRaw(tValue.aAddress.data(), tValue.aAddress.size());
    ReadUInt32(port);
    tValue.iPort = static_cast<int32_t>(port);
    return true;
}

bool CValueReader::ReadDate(TDate& tValue)
{
    return Available(6) && ReadUInt16(tValue.uiYear) && ReadUInt16(tValue.uiMonth)
        && ReadUInt16(tValue.uiDay);
}

bool CValueReader::ReadTime(TTime& tValue)
{
    return Available(6) && ReadUInt16(tValue.uiHour) && ReadUInt16(tValue.uiMinute)
        && ReadUInt16(tValue.uiSecond);
}

bool CValueReader::ReadDateTime(TDateTime& tValue)
{
    return Available(12) && ReadDate(tValue.tDate) && ReadTime(tValue.tTime);
}

bool CValueReader::ReadUnitValue(uint16_t& uiUnit, int32_t& iValue)
{
    return Available(6) && ReadUInt16(uiUnit) && Get(iValue);
}

// Moves past the count only and leaves the position at the first blob byte, for the caller to take
// the bytes. They are known to be present when this returns true.
bool CValueReader::ReadBlobCount(uint16_t& uiSize)
{
    if (!ReadUInt16(uiSize)) {
        return false;
    }
    // Tested before the input length, so an oversized count reports seBlobTooLarge even when the
    // input is short too.
    if (uiSize > kMaxBlobSize) {
        m_uiLastError = seBlobTooLarge;
        return false;
    }
    return Available(uiSize);
}

bool CValueReader::ReadShortKey(TShortKey& tKey)
{
    uint8_t count = 0;
    if (!ReadByte(count)) {
        return false;
    }
    if (count > kMaxShortKeySize) {
        return false;
    }
    if (!Available(count)) {
        return false;
    }
    // Replaces the old key; a count of 0 leaves it empty.
    tKey.aBytes.assign(m_pBuffer + m_uiPosition, m_pBuffer + m_uiPosition + count);
    m_uiPosition += count;
    return true;
}

// A number whose count exceeds 40 fails here, whereas the writer cuts it.
bool CValueReader::Get(TPhoneNr& v)
{
    return Get(v.eType) && ReadBoundedString(v.sNumber, 40);
}

bool CValueReader::Get(TForwardNumber& v)
{
    return ReadBool(v.bActive) && ReadBoundedString(v.sNumber, 40);
}
