/*
 * Turns signaling elements into wire values and back. Header, blob and typed elements are coded by
 * hand; the others come from including the element table three times, each time with ZD_ macros
 * that expand its rows into size, write or read functions. The macros are defined anew for every
 * pass without an #undef here, so the table has to undefine them at its end. Sizing may change the
 * record, cutting texts or clearing entries, so that a later write produces exactly the bytes that
 * were counted. A function returns false at the first field that fails.
 */
#include "protocol/signaling/ElementCodec.h"

#include <algorithm>

#include "protocol/signaling/ElementRules.h"

namespace Signaling {

namespace {

// Cuts first and trims second, so a leading space uses up one of the 39 characters; swapping the
// steps would change the bytes sent. The result counts the name alone, and callers add its count
// field and closing zero byte.
uint32_t UsernameSize(Msg::IEHeader& tHeader)
{
    CutText(tHeader.sUsername, 39);
    TrimWhiteSpace(tHeader.sUsername);
    return static_cast<uint32_t>(WireLength(tHeader.sUsername));
}

bool WriteHeaderStart(Msg::IEHeader& tHeader, CValueWriter& writer)
{
    // Called for its effect on the name, not for the size: a header written without being sized
    // first still sends the cut and trimmed name.
    UsernameSize(tHeader);
    // The order of the fields is the wire format and must match ReadHeaderStart. The message type
    // is narrowed to the two bytes it has on the wire.
    return writer.WriteUInt16(tHeader.uiVersion) && writer.Put(tHeader.iSessionId)
        && writer.Put(tHeader.iSequenceNumber)
        && writer.WriteUInt16(static_cast<uint16_t>(tHeader.uiMessageType))
        && writer.WriteString(tHeader.sUsername);
}

bool ReadHeaderStart(Msg::IEHeader& tHeader, CValueReader& reader)
{
    // The type travels in 16 bits and reaches the record through this local once every field here
    // has been read. On failure the record keeps its old type, while fields read earlier may
    // already be overwritten.
    uint16_t uiMessageType = 0;
    // The bound of 40 is the 39 characters the writing side keeps plus the closing zero byte.
    if (!reader.ReadUInt16(tHeader.uiVersion) || !reader.Get(tHeader.iSessionId)
        || !reader.Get(tHeader.iSequenceNumber) || !reader.ReadUInt16(uiMessageType)
        || !reader.ReadBoundedString(tHeader.sUsername, 40)) {
        return false;
    }
    tHeader.uiMessageType = uiMessageType;
    return true;
}

} // namespace

uint32_t SizeHeaderV2(Msg::IEHeader& tHeader)
{
    // 2 version + 4 session + 4 sequence + 2 type + 2 text count + 1 closing zero + 1 flag = 16.
    // The name "ali" therefore makes a header of 19 bytes. A new header field must be added to
    // this sum as well as to the write and read functions.
    return 16 + UsernameSize(tHeader);
}

bool WriteHeaderV2(Msg::IEHeader& tHeader, CValueWriter& writer)
{
    return WriteHeaderStart(tHeader, writer) && writer.WriteBool(tHeader.bForCall);
}

bool ReadHeaderV2(Msg::IEHeader& tHeader, CValueReader& reader)
{
    if (!ReadHeaderStart(tHeader, reader) || !reader.ReadBool(tHeader.bForCall)) {
        return false;
    }
    // Trims after the flag has been read, so a header that breaks off there keeps the name as it
    // came.
    TrimWhiteSpace(tHeader.sUsername);
    return true;
}

uint32_t SizeHeaderV1(Msg::IEHeader& tHeader)
{
    // The same sum as for HeaderV2 less the byte of the for-call flag.
    return 15 + UsernameSize(tHeader);
}

bool WriteHeaderV1(Msg::IEHeader& tHeader, CValueWriter& writer)
{
    return WriteHeaderStart(tHeader, writer);
}

bool ReadHeaderV1(Msg::IEHeader& tHeader, CValueReader& reader)
{
    return ReadHeaderStart(tHeader, reader);
}

uint32_t SizeBlob(Msg::IEBinaryDataV1& tBlob)
{
    // Two bytes of count and then the data, with no closing zero as texts have; an empty blob
    // takes 2 bytes.
    return 2u + tBlob.GetLength();
}

bool WriteBlob(Msg::IEBinaryDataV1& tBlob, CValueWriter& writer)
{
    return writer.WriteBlob(tBlob.GetData(), tBlob.GetLength());
}

bool ReadBlob(Msg::IEBinaryDataV1& tBlob, CValueReader& reader)
{
    uint16_t uiSize = 0;
    if (!reader.ReadBlobCount(uiSize)) {
        return false;
    }
    // After the count, Position() is the offset of the first data byte. SetData has to run before
    // Skip, which moves the position past the data to the next element.
    tBlob.SetData(reader.Buffer() + reader.Position(), uiSize);
    return reader.Skip(uiSize);
}

uint32_t SizeTypedText(Msg::IETypedText& tText)
{
    // With kTextNoLimit nothing is cut, which matches the unbounded WriteString below.
    return TextSize(tText.sText, kTextNoLimit);
}

bool WriteTypedText(Msg::IETypedText& tText, CValueWriter& writer)
{
    return writer.WriteString(tText.sText);
}

bool ReadTypedText(Msg::IETypedText& tText, CValueReader& reader)
{
    if (!reader.ReadString(tText.sText)) {
        return false;
    }
    // The writing side does not trim, so a text with outer spaces comes back without them after a
    // round trip.
    TrimWhiteSpace(tText.sText);
    return true;
}

uint32_t SizeTypedInt(Msg::IETypedInt&)
{
    // An i32 has a fixed width, so the record is not looked at.
    return 4;
}

bool WriteTypedInt(Msg::IETypedInt& tValue, CValueWriter& writer)
{
    return writer.Put(tValue.iValue);
}

bool ReadTypedInt(Msg::IETypedInt& tValue, CValueReader& reader)
{
    return reader.Get(tValue.iValue);
}

// Size functions.
#define ZD_IE_BEGIN(Name, Type, Kind)                                                                        \
    uint32_t Size##Name(Msg::IE##Name& tValue)                                                               \
    {                                                                                                        \
        PrepareForWrite(tValue);                                                                             \
        uint32_t uiSize = 0;
// Closes the body that ZD_IE_BEGIN opened; the field macros between the two add to its local
// uiSize.
#define ZD_IE_END(Name)                                                                                      \
    (void)tValue;                                                                                            \
    return uiSize;                                                                                           \
    }
#define ZD_FIELD(T, m) uiSize += FieldSize(tValue.m);
// T and n are not used here: the member's own type tells FieldSize what to count.
#define ZD_ARRAY(T, m, n) uiSize += FieldSize(tValue.m);
// One byte of count and then the whole array, however many slots are in use. A list of five 16-bit
// codecs takes 1 + 5 * 2 = 11 bytes even with a count of 2.
#define ZD_LIST5(T, c, m) uiSize += 1 + FieldSize(tValue.m);
// TextSize also cuts the member to its limit. A GUID text of 300 characters becomes 254 and counts
// as 257: two bytes of count, the characters and the closing zero.
#define ZD_TEXT(m, N) uiSize += TextSize(tValue.m, N);
// Sized and written just like ZD_TEXT; the two differ only in the read pass.
#define ZD_TEXT_CUT(m, N) uiSize += TextSize(tValue.m, N);
#define ZD_TEXT_ANY(m) uiSize += TextSize(tValue.m, kTextNoLimit);
// The loop variable is a non-const reference because TextSize may shorten the stored text; a copy
// would leave the record longer than its counted size.
#define ZD_TEXTS(m, n, N)                                                                                    \
    for (std::string & sText : tValue.m) {                                                                   \
        uiSize += TextSize(sText, N);                                                                        \
    }
#define ZD_TEXTS_ANY(m, n)                                                                                   \
    for (std::string & sText : tValue.m) {                                                                   \
        uiSize += TextSize(sText, kTextNoLimit);                                                             \
    }
#include "protocol/signaling/SignalingElements.def"

// Write functions.
#define ZD_IE_BEGIN(Name, Type, Kind)                                                                        \
    bool Write##Name(Msg::IE##Name& tValue, CValueWriter& writer)                                            \
    {                                                                                                        \
        PrepareForWrite(tValue);
// An element without fields, such as ResponseRequiredV1, expands to no writer call at all. The
// cast keeps the unused parameter from raising a warning, and the value is zero bytes long.
#define ZD_IE_END(Name)                                                                                      \
    (void)writer;                                                                                            \
    return true;                                                                                             \
    }
#define ZD_FIELD(T, m)                                                                                       \
    if (!writer.Put(tValue.m)) {                                                                             \
        return false;                                                                                        \
    }
#define ZD_ARRAY(T, m, n) ZD_FIELD(T, m)
// Caps the count that is sent but leaves the record's own count as it is: 9 goes out as 5. The
// array follows whole, as the size pass counted it.
#define ZD_LIST5(T, c, m)                                                                                    \
    if (!writer.WriteByte(std::min<uint8_t>(tValue.c, kListOf5)) || !writer.Put(tValue.m)) {                 \
        return false;                                                                                        \
    }
// The writer's bound includes the closing zero byte, so a limit of 254 characters is passed as
// 255. N is in parentheses so that an expression in the table keeps its meaning.
#define ZD_TEXT(m, N)                                                                                        \
    if (!writer.WriteBoundedString(tValue.m, (N) + 1)) {                                                     \
        return false;                                                                                        \
    }
#define ZD_TEXT_CUT(m, N) ZD_TEXT(m, N)
#define ZD_TEXT_ANY(m)                                                                                       \
    if (!writer.WriteString(tValue.m)) {                                                                     \
        return false;                                                                                        \
    }
// No number of texts is written; both sides rely on the member having the same fixed number of
// slots.
#define ZD_TEXTS(m, n, N)                                                                                    \
    for (std::string & sText : tValue.m) {                                                                   \
        if (!writer.WriteBoundedString(sText, (N) + 1)) {                                                    \
            return false;                                                                                    \
        }                                                                                                    \
    }
// Without a limit there is nothing to cut, so a const reference is enough here.
#define ZD_TEXTS_ANY(m, n)                                                                                   \
    for (const std::string& sText : tValue.m) {                                                              \
        if (!writer.WriteString(sText)) {                                                                    \
            return false;                                                                                    \
        }                                                                                                    \
    }
#include "protocol/signaling/SignalingElements.def"

// Read functions.
#define ZD_IE_BEGIN(Name, Type, Kind)                                                                        \
    bool Read##Name(Msg::IE##Name& tValue, CValueReader& reader)                                             \
    {
// Both casts serve elements without fields, whose body touches neither parameter and succeeds
// without consuming a byte.
#define ZD_IE_END(Name)                                                                                      \
    (void)tValue;                                                                                            \
    (void)reader;                                                                                            \
    return true;                                                                                             \
    }
// Returns at once on failure, so the record may be left partly filled; callers must go by the
// result.
#define ZD_FIELD(T, m)                                                                                       \
    if (!reader.Get(tValue.m)) {                                                                             \
        return false;                                                                                        \
    }
#define ZD_ARRAY(T, m, n) ZD_FIELD(T, m)
// The capped count is stored before the slots are read, so code that loops up to it stays inside
// the five slots. A received 9 is kept as 5 even when reading the slots then fails. The array is
// read whole whatever the count says.
#define ZD_LIST5(T, c, m)                                                                                    \
    if (!reader.ReadByte(tValue.c)) {                                                                        \
        return false;                                                                                        \
    }                                                                                                        \
    tValue.c = std::min<uint8_t>(tValue.c, kListOf5);                                                        \
    if (!reader.Get(tValue.m)) {                                                                             \
        return false;                                                                                        \
    }
// A received text over the limit fails the read instead of being shortened, unlike on the sending
// side, where it is cut.
#define ZD_TEXT(m, N)                                                                                        \
    if (!reader.ReadBoundedString(tValue.m, (N) + 1)) {                                                      \
        return false;                                                                                        \
    }
// The limit of these texts holds for sending only: a generic text is cut to 4499 characters when
// sized, yet one of 10000 is accepted when received.
#define ZD_TEXT_CUT(m, N) ZD_TEXT_ANY(m)
#define ZD_TEXT_ANY(m)                                                                                       \
    if (!reader.ReadString(tValue.m)) {                                                                      \
        return false;                                                                                        \
    }
// Fills the slots the member already has; the wire carries no number of texts from which to resize
// it.
#define ZD_TEXTS(m, n, N)                                                                                    \
    for (std::string & sText : tValue.m) {                                                                   \
        if (!reader.ReadBoundedString(sText, (N) + 1)) {                                                     \
            return false;                                                                                    \
        }                                                                                                    \
    }
#define ZD_TEXTS_ANY(m, n)                                                                                   \
    for (std::string & sText : tValue.m) {                                                                   \
        if (!reader.ReadString(sText)) {                                                                     \
            return false;                                                                                    \
        }                                                                                                    \
    }
#include "protocol/signaling/SignalingElements.def"

} // namespace Signaling
