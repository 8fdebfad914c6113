#pragma once
// Wire primitives of the signaling message: a writer and a reader that share
// the message's position and last error code. Every multi-byte number is
// big-endian. Text values are UTF-8 inside the program and in the system
// code page (UTF-8 again) on the wire; a received text that is not UTF-8 is
// read as Windows-1252. Limits count wire bytes and a cut never splits a
// character. Each primitive checks the room it needs against the
// limit before it touches the buffer and, when it fails, sets the code below
// and returns false. A message object serves one thread at a time.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "protocol/signaling/DateTime.h"
#include "protocol/signaling/SignalingEnums.h"

// Codes kept as the message's last error.
enum ESignalingError : uint32_t {
    seNone = 0,
    seNoRoom = 1, // the output has no room for a value, type or length
    seTruncated = 2, // the input ends inside a value or an element
    seBadText = 3, // a text count of 0, above its limit, or not ending in NUL
    seMandatoryMissing = 5, // an element that the message type requires is missing
    seTooLarge = 6, // the encoded size exceeds kMaxEncodedSize
    seBlobTooLarge = 7, // a received blob above kMaxBlobSize
    seLengthMismatch = 8, // an element's value does not fill its length word
};

inline constexpr uint32_t kMaxEncodedSize = 0x200000;
inline constexpr uint32_t kMaxBlobSize = 51200;
inline constexpr size_t kMaxShortKeySize = 100;
inline constexpr size_t kListOf5 = 5;

// An IPv4 endpoint: the address as the record holds it (network byte order,
// as in_addr), then the port.
struct TIPv4Endpoint
{
    uint32_t uiAddress = 0;
    int32_t iPort = 0;
    bool operator==(const TIPv4Endpoint&) const = default;
};

// An IPv6 endpoint: sixteen address bytes in network byte order, then the port.
struct TIPv6Endpoint
{
    std::array<uint8_t, 16> aAddress {};
    int32_t iPort = 0;
    bool operator==(const TIPv6Endpoint&) const = default;
};

// A key of at most kMaxShortKeySize bytes behind a count byte.
struct TShortKey
{
    std::vector<uint8_t> aBytes;
    bool operator==(const TShortKey&) const = default;
};

// A phone number with its type, as contact records and number lists carry it.
struct TPhoneNr
{
    Signaling::Enums::EPhoneNrType eType {};
    std::string sNumber; // at most 39 bytes on the wire
    bool operator==(const TPhoneNr&) const = default;
};

// A forwarding destination with its flag.
struct TForwardNumber
{
    bool bActive = false;
    std::string sNumber; // at most 39 bytes on the wire
    bool operator==(const TForwardNumber&) const = default;
};

// Text helpers shared by the element functions.
inline constexpr size_t kTextNoLimit = static_cast<size_t>(-1);
// Cuts a text to at most maxBytes wire bytes, in place, never inside a
// character.
void CutText(std::string& sText, size_t maxBytes);
// The number of wire bytes of a text.
size_t WireLength(const std::string& sText);
// Removes white space at both ends, in place.
void TrimWhiteSpace(std::string& sText);

class CValueWriter
{
public:
    // Writes into pBuffer[0, uiLimit) at uiPosition.
    CValueWriter(uint8_t* pBuffer, uint32_t uiLimit, uint32_t& uiPosition, uint32_t& uiLastError);

    bool WriteByte(uint8_t uiValue);
    bool WriteBool(bool bValue);
    bool WriteUInt16(uint16_t uiValue);
    bool WriteUInt32(uint32_t uiValue);
    bool WriteInt64(uint64_t uiValue);
    // Cuts the text in place to uiLimit - 1 bytes, then writes it.
    bool WriteBoundedString(std::string& sText, size_t uiLimit);
    bool WriteString(const std::string& sText);
    bool WriteIPv4Endpoint(const TIPv4Endpoint& tValue);
    bool WriteIPv6Endpoint(const TIPv6Endpoint& tValue);
    bool WriteDate(const TDate& tValue);
    bool WriteTime(const TTime& tValue);
    bool WriteDateTime(const TDateTime& tValue);
    bool WriteUnitValue(uint16_t uiUnit, int32_t iValue);
    bool WriteRaw(const uint8_t* pData, size_t uiSize);
    // A 16-bit count and the bytes.
    bool WriteBlob(const uint8_t* pData, uint16_t uiSize);
    // Fails without a code when the key is longer than kMaxShortKeySize.
    bool WriteShortKey(const TShortKey& tKey);

    // The typed forms the element table uses, one per field type.
    bool Put(uint8_t v) { return WriteByte(v); }
    bool Put(bool v) { return WriteBool(v); }
    bool Put(uint16_t v) { return WriteUInt16(v); }
    bool Put(int16_t v) { return WriteUInt16(static_cast<uint16_t>(v)); }
    bool Put(uint32_t v) { return WriteUInt32(v); }
    bool Put(int32_t v) { return WriteUInt32(static_cast<uint32_t>(v)); }
    bool Put(uint64_t v) { return WriteInt64(v); }
    bool Put(int64_t v) { return WriteInt64(static_cast<uint64_t>(v)); }
    bool Put(const TDate& v) { return WriteDate(v); }
    bool Put(const TTime& v) { return WriteTime(v); }
    bool Put(const TDateTime& v) { return WriteDateTime(v); }
    bool Put(const TIPv4Endpoint& v) { return WriteIPv4Endpoint(v); }
    bool Put(const TIPv6Endpoint& v) { return WriteIPv6Endpoint(v); }
    bool Put(const TShortKey& v) { return WriteShortKey(v); }
    bool Put(TPhoneNr& v);
    bool Put(TForwardNumber& v);
    template<class E>
    requires std::is_enum_v<E>
    bool Put(E v)
    {
        return Put(static_cast<typename TEnumWire<E>::type>(v));
    }
    template<class T, size_t N> bool Put(std::array<T, N>& aValues)
    {
        for (T& value : aValues) {
            if (!Put(value)) {
                return false;
            }
        }
        return true;
    }

    uint32_t Position() const { return m_uiPosition; }
    uint8_t* Buffer() const { return m_pBuffer; }

private:
    bool Room(size_t uiSize);

    uint8_t* m_pBuffer;
    uint32_t m_uiLimit;
    uint32_t& m_uiPosition;
    uint32_t& m_uiLastError;
};

class CValueReader
{
public:
    // Reads from pBuffer[0, uiLimit) at uiPosition.
    CValueReader(const uint8_t* pBuffer, uint32_t uiLimit, uint32_t& uiPosition, uint32_t& uiLastError)
        : m_pBuffer(pBuffer)
        , m_uiLimit(uiLimit)
        , m_uiPosition(uiPosition)
        , m_uiLastError(uiLastError)
    {
    }

    // The fixed-width reads sit on every value's path: inline.
    bool ReadByte(uint8_t& uiValue)
    {
        if (!Available(1)) {
            return false;
        }
        uiValue = m_pBuffer[m_uiPosition++];
        return true;
    }
    bool ReadBool(bool& bValue)
    {
        uint8_t byte = 0;
        if (!ReadByte(byte)) {
            return false;
        }
        bValue = byte != 0;
        return true;
    }
    bool ReadUInt16(uint16_t& uiValue)
    {
        if (!Available(2)) {
            return false;
        }
        const uint8_t* p = m_pBuffer + m_uiPosition;
        uiValue = static_cast<uint16_t>(p[0] << 8 | p[1]);
        m_uiPosition += 2;
        return true;
    }
    bool ReadUInt32(uint32_t& uiValue) { return ReadBigEndian(uiValue); }
    bool ReadInt64(uint64_t& uiValue) { return ReadBigEndian(uiValue); }
    // uiLimit is the largest count accepted (bytes + NUL).
    bool ReadBoundedString(std::string& sText, size_t uiLimit);
    bool ReadString(std::string& sText);
    bool ReadIPv4Endpoint(TIPv4Endpoint& tValue);
    bool ReadIPv6Endpoint(TIPv6Endpoint& tValue);
    bool ReadDate(TDate& tValue);
    bool ReadTime(TTime& tValue);
    bool ReadDateTime(TDateTime& tValue);
    bool ReadUnitValue(uint16_t& uiUnit, int32_t& iValue);
    bool ReadRaw(uint8_t* pData, size_t uiSize)
    {
        if (!Available(uiSize)) {
            return false;
        }
        if (uiSize != 0) {
            std::memcpy(pData, m_pBuffer + m_uiPosition, uiSize);
        }
        m_uiPosition += static_cast<uint32_t>(uiSize);
        return true;
    }
    bool Skip(size_t uiSize)
    {
        if (!Available(uiSize)) {
            return false;
        }
        m_uiPosition += static_cast<uint32_t>(uiSize);
        return true;
    }
    // A 16-bit count (at most kMaxBlobSize, else code 7) and the bytes.
    bool ReadBlobCount(uint16_t& uiSize);
    // Fails without a code when the count exceeds kMaxShortKeySize.
    bool ReadShortKey(TShortKey& tKey);

    bool Get(uint8_t& v) { return ReadByte(v); }
    bool Get(bool& v) { return ReadBool(v); }
    bool Get(uint16_t& v) { return ReadUInt16(v); }
    bool Get(int16_t& v) { return ReadSigned<uint16_t>(v); }
    bool Get(uint32_t& v) { return ReadUInt32(v); }
    bool Get(int32_t& v) { return ReadSigned<uint32_t>(v); }
    bool Get(uint64_t& v) { return ReadInt64(v); }
    bool Get(int64_t& v) { return ReadSigned<uint64_t>(v); }
    bool Get(TDate& v) { return ReadDate(v); }
    bool Get(TTime& v) { return ReadTime(v); }
    bool Get(TDateTime& v) { return ReadDateTime(v); }
    bool Get(TIPv4Endpoint& v) { return ReadIPv4Endpoint(v); }
    bool Get(TIPv6Endpoint& v) { return ReadIPv6Endpoint(v); }
    bool Get(TShortKey& v) { return ReadShortKey(v); }
    bool Get(TPhoneNr& v);
    bool Get(TForwardNumber& v);
    // Zero-extended into the 32-bit enumeration.
    template<class E>
    requires std::is_enum_v<E>
    bool Get(E& v)
    {
        std::make_unsigned_t<typename TEnumWire<E>::type> raw = 0;
        if (!Get(raw)) {
            return false;
        }
        v = static_cast<E>(raw);
        return true;
    }
    template<class T, size_t N> bool Get(std::array<T, N>& aValues)
    {
        for (T& value : aValues) {
            if (!Get(value)) {
                return false;
            }
        }
        return true;
    }

    uint32_t Position() const { return m_uiPosition; }
    uint32_t Remaining() const { return m_uiLimit - m_uiPosition; }
    const uint8_t* Buffer() const { return m_pBuffer; }

private:
    bool Available(size_t uiSize)
    {
        if (m_uiPosition > m_uiLimit || m_uiLimit - m_uiPosition < uiSize) {
            m_uiLastError = seTruncated;
            return false;
        }
        return true;
    }
    template<class T> bool ReadBigEndian(T& uiValue)
    {
        if (!Available(sizeof(T))) {
            return false;
        }
        T v;
        std::memcpy(&v, m_pBuffer + m_uiPosition, sizeof(T));
        if constexpr (std::endian::native == std::endian::little) {
            if constexpr (sizeof(T) == 4) {
                v = __builtin_bswap32(v);
            } else {
                v = __builtin_bswap64(v);
            }
        }
        uiValue = v;
        m_uiPosition += sizeof(T);
        return true;
    }
    // Reads the unsigned wire form of a signed field.
    template<class TUnsigned, class TSigned> bool ReadSigned(TSigned& v)
    {
        TUnsigned raw = 0;
        if (!Get(raw)) {
            return false;
        }
        v = static_cast<TSigned>(raw);
        return true;
    }

    const uint8_t* m_pBuffer;
    uint32_t m_uiLimit;
    uint32_t& m_uiPosition;
    uint32_t& m_uiLastError;
};

// Value sizes of the field types, as the writer produces them.
template<class T>
requires std::is_arithmetic_v<T>
constexpr uint32_t FieldSize(T)
{
    return sizeof(T); // numbers, flags and bytes travel in their own width
}
template<class E>
requires std::is_enum_v<E>
constexpr uint32_t FieldSize(E)
{
    return sizeof(typename TEnumWire<E>::type);
}
inline constexpr uint32_t FieldSize(const TDate&)
{
    return 6;
}
inline constexpr uint32_t FieldSize(const TTime&)
{
    return 6;
}
inline constexpr uint32_t FieldSize(const TDateTime&)
{
    return 12;
}
inline constexpr uint32_t FieldSize(const TIPv4Endpoint&)
{
    return 8;
}
inline constexpr uint32_t FieldSize(const TIPv6Endpoint&)
{
    return 20;
}
inline uint32_t FieldSize(const TShortKey& v)
{
    return static_cast<uint32_t>(1 + v.aBytes.size());
}
// Cuts like the writer before it counts.
uint32_t FieldSize(TPhoneNr& v);
uint32_t FieldSize(TForwardNumber& v);
template<class T, size_t N> uint32_t FieldSize(std::array<T, N>& aValues)
{
    uint32_t uiSize = 0;
    for (T& value : aValues) {
        uiSize += FieldSize(value);
    }
    return uiSize;
}
// Cuts a text to maxBytes in place and gives its value size.
uint32_t TextSize(std::string& sText, size_t maxBytes);
