/*
 * Holds a status message as a code, a type and a list of typed fields, and turns it into bytes,
 * back from bytes, and into text. The Add methods all end in AddField, and both AddField and
 * DecodeField store through InsertField, which keeps the list sorted by field code with one field
 * per code. Lookup, comparison, encoding and text output rely on that order. Numbers are kept in
 * host byte order in memory and are big-endian on the wire. Encode, Decode and their helpers leave
 * the reason for a failure in ErrorText.
 */
#include "framework/config/StatusMessage.h"

#include "framework/core/FormatText.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace Zeq::Ng {
namespace {

// Width of the value of a numeric field type; 0 for the others. An Enum
// reads as a 32-bit number, but keeps the length it was given or received
// with (StoredWidth).
uint32_t NumericWidth(int32_t iFieldType)
{
    switch (iFieldType) {
    case CStatusMessage::eByte:
        return 1;
    case CStatusMessage::eUShort:
        return 2;
    case CStatusMessage::eInt:
    case CStatusMessage::eUInt:
    case CStatusMessage::eEnum:
        return 4;
    default:
        return 0;
    }
}

// Writes the high byte first whatever the host's byte order: 1750 becomes 00 00 06 D6.
void PutUInt32(uint8_t* p, uint32_t uiValue)
{
    p[0] = static_cast<uint8_t>(uiValue >> 24);
    p[1] = static_cast<uint8_t>(uiValue >> 16);
    p[2] = static_cast<uint8_t>(uiValue >> 8);
    p[3] = static_cast<uint8_t>(uiValue);
}

uint32_t GetUInt32(const uint8_t* p)
{
    // The bytes are widened before shifting, because a plain uint8_t would be promoted to int and
    // a high first byte would be shifted into its sign bit.
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16
        | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// The text of a string field: its bytes up to the first NUL.
std::string FieldText(const CStatusMessage::TFieldTypeStructV1& field)
{
    // An empty vector may return a null data pointer, which must not reach strnlen or the string
    // constructor.
    if (field.Value.empty()) {
        return {};
    }
    const char* p = reinterpret_cast<const char*>(field.Value.data());
    // The length is bounded by the stored size because Decode keeps string bytes as they came, and
    // they need not end in a NUL.
    return std::string(p, strnlen(p, field.Value.size()));
}

// Fields of the same type and size are compared byte by byte. Otherwise two numeric fields are
// compared by their number, so a UShort 7 equals a UInt 7, while strings or binaries of different
// size are unequal.
bool ValuesEqual(const CStatusMessage::TFieldTypeStructV1& a, const CStatusMessage::TFieldTypeStructV1& b)
{
    if (a.FieldType == b.FieldType && a.Value.size() == b.Value.size()) {
        return a.Value == b.Value;
    }
    if (NumericWidth(a.FieldType) == 0 || NumericWidth(b.FieldType) == 0) {
        return false;
    }
    return a.GetNumber() == b.GetNumber();
}

// True when every field of `of` that passes the filter has a partner in `in`
// with the same code, key flag and an equal value.
template<typename TFilter>
bool AllHavePartners(const CStatusMessage& of, const CStatusMessage& in, TFilter filter)
{
    for (const auto& field : of.GetFields()) {
        if (!filter(field)) {
            continue;
        }
        // This looks in one direction only: extra fields in the other message go unnoticed, so
        // callers run it a second time with the two messages exchanged.
        const auto* pPartner = in.FindField(field.FieldCode);
        if (pPartner == nullptr || pPartner->IsKey != field.IsKey || !ValuesEqual(field, *pPartner)) {
            return false;
        }
    }
    return true;
}

// The width a numeric value is stored with whatever length it came with; 0
// when its bytes are kept as they are (Byte, Enum and the others).
uint32_t StoredWidth(int32_t iFieldType)
{
    return iFieldType == CStatusMessage::eByte || iFieldType == CStatusMessage::eEnum ? 0
                                                                                     : NumericWidth(iFieldType);
}

constexpr const char* kFrameLine = "=========================================================";
constexpr const char* kDashLine = "---------------------------------------------------------";

} // namespace

std::string StatusNumberName(int32_t iNumber)
{
    return FormatText("Unknown (%d)", iNumber);
}

// Returns the value as an unsigned 32-bit number; callers cast it for signed types. A non-numeric
// type, or fewer bytes than the type's width, gives 0. The bytes are copied in host order, which
// is how AddField and DecodeField store them.
uint32_t CStatusMessage::TFieldTypeStructV1::GetNumber() const
{
    const uint32_t uiWidth = NumericWidth(FieldType);
    if (uiWidth == 0 || Value.size() < uiWidth) {
        return 0;
    }
    if (uiWidth == 1) {
        return Value[0];
    }
    if (uiWidth == 2) {
        uint16_t usValue;
        std::memcpy(&usValue, Value.data(), sizeof(usValue));
        return usValue;
    }
    uint32_t uiValue;
    std::memcpy(&uiValue, Value.data(), sizeof(uiValue));
    return uiValue;
}

CStatusMessage::CStatusMessage()
{
    Clear();
}

// With ResetOnClear off, a later Clear empties the fields and texts but leaves this code and type
// in place.
CStatusMessage::CStatusMessage(int32_t iCode, int32_t iStatusType)
    : ResetOnClear(false)
{
    Clear();
    Code = iCode;
    StatusType = iStatusType;
}

void CStatusMessage::Clear()
{
    if (ResetOnClear) {
        Code = -1;
        StatusType = eOk;
    }
    ErrorText.clear();
    ConcerningComputerName.clear();
    ConcerningInstance = -1;
    ConcerningProcess = 0;
    m_fields.clear();
}

// Inserts at the sorted position. If the code is already there, the earlier field stays, the new
// one is dropped and the result is false; AddField and DecodeField do not pass that on. An
// insertion can move the vector's contents, so field pointers obtained before it must not be used
// afterwards.
bool CStatusMessage::InsertField(TFieldTypeStructV1&& field)
{
    auto it = std::lower_bound(m_fields.begin(), m_fields.end(), field.FieldCode,
        [](const TFieldTypeStructV1& f, int32_t iCode) { return f.FieldCode < iCode; });
    if (it != m_fields.end() && it->FieldCode == field.FieldCode) {
        return false;
    }
    m_fields.insert(it, std::move(field));
    return true;
}

bool CStatusMessage::AddField(
    int32_t iFieldType, int32_t iFieldCode, const void* pValue, uint32_t uiLength, bool bKey)
{
    ErrorText.clear();
    TFieldTypeStructV1 field;
    field.FieldType = iFieldType;
    field.FieldCode = iFieldCode;
    // Stored as exactly 0 or 1, here and in DecodeField, because comparisons test the two flags
    // for equality.
    field.IsKey = bKey ? 1 : 0;
    const uint32_t uiWidth = StoredWidth(iFieldType);
    if (uiWidth != 0) {
        // A numeric value has its type's width whatever length the caller gave.
        field.Value.assign(uiWidth, 0);
        // A null value leaves the number at zero. Input shorter than the width fills only the
        // first bytes, so a UInt given the two bytes 34 12 is stored as 34 12 00 00; longer input
        // is cut at the width.
        if (pValue != nullptr) {
            std::memcpy(field.Value.data(), pValue, std::min(uiWidth, uiLength));
        }
    } else if (pValue != nullptr) {
        const auto* p = static_cast<const uint8_t*>(pValue);
        field.Value.assign(p, p + uiLength);
    }
    InsertField(std::move(field));
    return true;
}

bool CStatusMessage::AddTextField(int32_t iFieldCode, std::string sText, bool bKey)
{
    if (sText.size() > kMaxStringCharacters) {
        // The byte at uiCut is the first one dropped. If it is a continuation byte (10xxxxxx), the
        // cut moves back to the lead byte and the whole character goes. For C3 A9 with A9 exactly
        // at the limit, the cut moves back by one and both bytes are removed.
        size_t uiCut = kMaxStringCharacters;
        // Never cut inside a UTF-8 sequence.
        while (uiCut > 0 && (static_cast<uint8_t>(sText[uiCut]) & 0xC0) == 0x80) {
            --uiCut;
        }
        sText.resize(uiCut);
    }
    // The extra byte is the terminating NUL, which is part of the stored and encoded value: "abc"
    // has length 4.
    return AddField(eString, iFieldCode, sText.c_str(), static_cast<uint32_t>(sText.size() + 1), bKey);
}

// Shared by the two variadic methods. They own the va_list and end it after this call; they must
// not read from it again, since formatting uses it up.
bool CStatusMessage::AddText(int32_t iFieldCode, const char* pszFormat, va_list args, bool bKey)
{
    return AddTextField(iFieldCode, FormatTextV(pszFormat, args), bKey);
}

// The text is taken as it stands, so percent signs need no escaping, unlike in the Format
// variants.
bool CStatusMessage::AddString(int32_t iFieldCode, const std::string& sText)
{
    return AddTextField(iFieldCode, sText, false);
}

bool CStatusMessage::AddStringFormat(int32_t iFieldCode, const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    const bool bResult = AddText(iFieldCode, pszFormat, args, false);
    va_end(args);
    return bResult;
}

bool CStatusMessage::AddKeyString(int32_t iFieldCode, const std::string& sText)
{
    return AddTextField(iFieldCode, sText, true);
}

bool CStatusMessage::AddKeyStringFormat(int32_t iFieldCode, const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    const bool bResult = AddText(iFieldCode, pszFormat, args, true);
    va_end(args);
    return bResult;
}

bool CStatusMessage::AddKeyUShort(int32_t iFieldCode, uint16_t usValue)
{
    return AddField(eUShort, iFieldCode, &usValue, sizeof(usValue), true);
}

bool CStatusMessage::AddKeyUInt(int32_t iFieldCode, uint32_t uiValue)
{
    return AddField(eUInt, iFieldCode, &uiValue, sizeof(uiValue), true);
}

bool CStatusMessage::AddKeyEnum(int32_t iFieldCode, uint32_t uiValue)
{
    return AddField(eEnum, iFieldCode, &uiValue, sizeof(uiValue), true);
}

// Starts a walk in ascending code order. The position is an index to the next field, so adding a
// field during the walk can make it repeat one.
bool CStatusMessage::GetFirstField(size_t& uiPosition, const TFieldTypeStructV1*& pField) const
{
    uiPosition = 0;
    return GetNextField(uiPosition, pField);
}

bool CStatusMessage::GetNextField(size_t& uiPosition, const TFieldTypeStructV1*& pField) const
{
    if (uiPosition >= m_fields.size()) {
        // At the end the pointer is nulled and the position stays put, so further calls keep
        // returning false.
        pField = nullptr;
        return false;
    }
    pField = &m_fields[uiPosition++];
    return true;
}

// Binary search over the sorted list. The pointer leads into the message's own storage and holds
// only until the fields change.
const CStatusMessage::TFieldTypeStructV1* CStatusMessage::FindField(int32_t iFieldCode) const
{
    auto it = std::lower_bound(m_fields.begin(), m_fields.end(), iFieldCode,
        [](const TFieldTypeStructV1& f, int32_t iCode) { return f.FieldCode < iCode; });
    return it != m_fields.end() && it->FieldCode == iFieldCode ? &*it : nullptr;
}

void CStatusMessage::CopyFrom(const CStatusMessage& other)
{
    // Without this test, copying a message to itself would clear the fields before they are read.
    if (&other == this) {
        return;
    }
    // The error text and the concerning computer, process and instance are not taken over from the
    // other message; they are left cleared here.
    Clear();
    Code = other.Code;
    StatusType = other.StatusType;
    m_fields = other.m_fields;
}

bool CStatusMessage::IsEqual(const CStatusMessage& other) const
{
    if (Code != other.Code || StatusType != other.StatusType || m_fields.size() != other.m_fields.size()) {
        return false;
    }
    const auto all = [](const TFieldTypeStructV1&) { return true; };
    return AllHavePartners(*this, other, all) && AllHavePartners(other, *this, all);
}

// The type and the non-key fields play no part. Both directions are needed: if this message has
// key 10 and the other has keys 10 and 11, the first pass succeeds and only the second finds the
// difference.
bool CStatusMessage::KeyFieldsMatch(const CStatusMessage& other) const
{
    if (Code != other.Code) {
        return false;
    }
    const auto keys = [](const TFieldTypeStructV1& field) { return field.IsKey != 0; };
    return AllHavePartners(*this, other, keys) && AllHavePartners(other, *this, keys);
}

// Joins the key values in field code order, each followed by a dash: a UShort 7 and then a string
// "pc" give "7-PC-". Without key fields the text is empty.
std::string CStatusMessage::GetKeyText() const
{
    std::string sText;
    for (const auto& field : m_fields) {
        if (field.IsKey == 0) {
            continue;
        }
        switch (field.FieldType) {
        case eByte:
        case eUShort:
        case eInt:
            sText += FormatText("%d", static_cast<int32_t>(field.GetNumber()));
            break;
        case eUInt:
            sText += FormatText("%u", field.GetNumber());
            break;
        case eString: {
            std::string sValue = FieldText(field);
            // Upper case makes "pc" and "PC" yield the same key text, although ValuesEqual tells
            // them apart. The cast to unsigned char is required because toupper is undefined for
            // other negative values.
            for (char& c : sValue) {
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
            sText += sValue;
            break;
        }
        case eBinary:
            sText += "<binary>";
            break;
        case eEnum:
            // Prints the number within the field's range: code 1043 with value 10430002 gives 2.
            // Encode sends a 4-byte Enum as a UInt of that same number, so the key text is the
            // same before sending and after decoding.
            sText += FormatText("%u", field.GetNumber() - static_cast<uint32_t>(field.FieldCode) * 10000u);
            break;
        default:
            sText += FormatText("Unknown=%d", field.FieldType);
            break;
        }
        sText += "-";
    }
    return sText;
}

// Writes the code, one type byte and then the fields. On failure the length stays 0, but the
// buffer may already hold the fields that did fit.
bool CStatusMessage::Encode(uint8_t* pBuffer, uint32_t uiCapacity, uint32_t& uiLength)
{
    uiLength = 0;
    if (uiCapacity < 5) {
        ErrorText = FormatText("::Encode - Max length to small : %d", static_cast<int32_t>(uiCapacity));
        return false;
    }
    PutUInt32(pBuffer, static_cast<uint32_t>(Code));
    pBuffer[4] = static_cast<uint8_t>(StatusType);
    uint64_t uiPosition = 5;
    for (const auto& field : m_fields) {
        const uint32_t n = field.GetLength();
        // Each field takes 15 bytes ahead of its value: tag, 4-byte element length, type, 4-byte
        // code, key flag and 4-byte value length. The sum is done in 64 bits, so a huge length
        // cannot wrap past the check.
        if (uiPosition + n + 15 > uiCapacity) {
            ErrorText = FormatText("::Encode - Max length to small : %u {%u}", uiCapacity,
                static_cast<uint32_t>(uiPosition + n + 10));
            return false;
        }
        uint8_t* p = pBuffer + uiPosition;
        p[0] = 2;
        // The element length counts what follows it: 10 head bytes and the value. A 4-byte value
        // gives 14, and the position advances by 19.
        PutUInt32(p + 1, n + 10);
        p[5] = static_cast<uint8_t>(field.FieldType);
        PutUInt32(p + 6, static_cast<uint32_t>(field.FieldCode));
        p[10] = field.IsKey;
        PutUInt32(p + 11, n);
        uint8_t* pValue = p + 15;
        switch (field.FieldType) {
        case eUShort: {
            const uint32_t uiValue = field.GetNumber();
            pValue[0] = static_cast<uint8_t>(uiValue >> 8);
            pValue[1] = static_cast<uint8_t>(uiValue);
            break;
        }
        case eInt:
        case eUInt:
            PutUInt32(pValue, field.GetNumber());
            break;
        case eEnum:
            // A 32-bit Enum goes as the UInt of its number within the field's
            // range; one of another length keeps its type and bytes.
            if (n == 4) {
                p[5] = eUInt;
                PutUInt32(pValue, field.GetNumber() - static_cast<uint32_t>(field.FieldCode) * 10000u);
            } else if (n != 0) {
                std::memcpy(pValue, field.Value.data(), n);
            }
            break;
        default:
            if (n != 0) {
                std::memcpy(pValue, field.Value.data(), n);
            }
            break;
        }
        uiPosition += n + 15;
    }
    uiLength = static_cast<uint32_t>(uiPosition);
    return true;
}

// Reads one field whose tag and element length Decode has already consumed; uiPosition is at the
// type byte. Bytes left over between the value and the element's end are ignored, since Decode
// moves on by the element length.
bool CStatusMessage::DecodeField(
    const uint8_t* pData, uint64_t uiPosition, uint64_t uiElementEnd, uint64_t uiLength)
{
    // Reads stay inside both the element and the message.
    const uint64_t uiEnd = std::min(uiElementEnd, uiLength);
    if (uiPosition + 10 > uiEnd) {
        ErrorText = FormatText("::Decode - field header beyond element end : %llu{%llu} , %llu",
            static_cast<unsigned long long>(uiPosition + 10), static_cast<unsigned long long>(uiEnd),
            static_cast<unsigned long long>(uiLength));
        return false;
    }
    const uint8_t* p = pData + uiPosition;
    TFieldTypeStructV1 field;
    field.FieldType = p[0];
    field.FieldCode = static_cast<int32_t>(GetUInt32(p + 1));
    field.IsKey = p[5] != 0 ? 1 : 0;
    const uint32_t n = GetUInt32(p + 6);
    // The 64-bit position keeps this sum from wrapping even when the received length is near the
    // 32-bit maximum. This check and the next both refuse the field and differ in the limit they
    // report.
    if (uiPosition + 10 + n > uiLength) {
        ErrorText = FormatText("::Decode - decoding beyond message limit : %llu{%u,%llu} , %llu",
            static_cast<unsigned long long>(uiPosition + n + 10), n,
            static_cast<unsigned long long>(uiPosition), static_cast<unsigned long long>(uiLength));
        return false;
    }
    if (uiPosition + 10 + n > uiElementEnd) {
        ErrorText = FormatText("::Decode - field value beyond element end : %llu{%u,%llu} , %llu",
            static_cast<unsigned long long>(uiPosition + n + 10), n,
            static_cast<unsigned long long>(uiPosition), static_cast<unsigned long long>(uiElementEnd));
        return false;
    }
    const uint8_t* pValue = p + 10;
    // A 4-byte Enum is a number like a UInt; one of another length keeps its bytes.
    const uint32_t uiWidth
        = field.FieldType == eEnum && n == 4 ? 4 : StoredWidth(field.FieldType);
    if (uiWidth != 0) {
        // A value shorter than its type is refused, such as a UShort of one byte. Of a longer one
        // only the leading 2 or 4 bytes are used.
        if (n < uiWidth) {
            ErrorText = FormatText("::Decode - value too short for field type %d : %u", field.FieldType, n);
            return false;
        }
        if (uiWidth == 2) {
            // Converted from wire order and then copied in host order, because GetNumber copies
            // the bytes back without swapping them.
            const uint16_t usValue = static_cast<uint16_t>(pValue[0] << 8 | pValue[1]);
            field.Value.resize(2);
            std::memcpy(field.Value.data(), &usValue, 2);
        } else {
            const uint32_t uiValue = GetUInt32(pValue);
            field.Value.resize(4);
            std::memcpy(field.Value.data(), &uiValue, 4);
        }
    } else {
        field.Value.assign(pValue, pValue + n);
    }
    InsertField(std::move(field));
    return true;
}

// Replaces the whole content. For a 24-byte message with one 4-byte value, the loop starts at 5,
// reads tag 2 and length 14, decodes the field from 10 and ends at 24.
bool CStatusMessage::Decode(const uint8_t* pData, uint32_t uiLength)
{
    Clear();
    if (uiLength < 5) {
        ErrorText = FormatText("::Decode - length to small : %u", uiLength);
        return false;
    }
    Code = static_cast<int32_t>(GetUInt32(pData));
    StatusType = pData[4];
    uint64_t uiPosition = 5;
    // Five or fewer remaining bytes end the loop without an error, so the tag and length can be
    // read without another check. An element with another tag is skipped by its length, and one
    // reaching past the end just stops the loop.
    while (uiPosition + 5 < uiLength) {
        const uint8_t ucTag = pData[uiPosition];
        const uint32_t uiElementLength = GetUInt32(pData + uiPosition + 1);
        uiPosition += 5;
        if (ucTag == 2 && !DecodeField(pData, uiPosition, uiPosition + uiElementLength, uiLength)) {
            // Clear also empties ErrorText, so the reason is saved first and put back. No field
            // decoded before the bad one is kept.
            const std::string sError = ErrorText;
            Clear();
            ErrorText = sError;
            return false;
        }
        uiPosition += uiElementLength;
    }
    return true;
}

// Returns string literals, with a fallback for unlisted values, so the result is never null and
// the caller owns nothing.
const char* CStatusMessage::GetStatusTypeName(int32_t iStatusType)
{
    switch (iStatusType) {
    case eOk:
        return "Ok";
    case eError:
        return "Error";
    case eUnattended:
        return "Unattended";
    case eInfo:
        return "Info";
    case eWatchDog:
        return "WatchDog";
    case eClearAll:
        return "ClearAll";
    case eMaintenance:
        return "Maintenance";
    default:
        return "Unknown";
    }
}

// Puts the separator after every entry, the last one included. A separator containing a line break
// selects the framed layout with "- " before each field. With ", " a message of code 1750 reads
// "STATUSMESSAGE = Unknown (1750), TYPE = Unattended, " and then its fields.
std::string CStatusMessage::ToText(const std::string& sSeparator, bool bShowTypes) const
{
    const bool bMultiLine = sSeparator.find('\n') != std::string::npos;
    const char* s = sSeparator.c_str();
    std::string sText;
    if (bMultiLine) {
        sText += kFrameLine + sSeparator;
    }
    const std::string sCode
        = StatusType == eWatchDog ? FormatText("Watchdog {%d}", Code) : StatusNumberName(Code);
    sText += FormatText("STATUSMESSAGE = %s%s", sCode.c_str(), s);
    sText
        += FormatText(bMultiLine ? "TYPE          = %s%s" : "TYPE = %s%s", GetStatusTypeName(StatusType), s);
    const char* pszLead = bMultiLine ? "- " : "";
    for (const auto& field : m_fields) {
        // Must be a named string: n points into it and is used in the formatting below.
        const std::string sName = pszLead + StatusNumberName(field.FieldCode);
        const char* n = sName.c_str();
        const char* k = field.IsKey != 0 ? "[K]" : "";
        switch (field.FieldType) {
        // In each pair of formats both variants take the same arguments in the same order, because
        // the argument list is shared. A placeholder changed in one must be changed in the other.
        case eByte:
            sText += FormatText(bShowTypes ? "%s =%s %d(Byte)%s" : "%s =%s %d%s", n, k,
                static_cast<int32_t>(field.GetNumber()), s);
            break;
        case eUShort:
            sText
                += FormatText(bShowTypes ? "%s =%s %u(ushort)%s" : "%s =%s %u%s", n, k, field.GetNumber(), s);
            break;
        case eInt:
            sText += FormatText(bShowTypes ? "%s =%s %d(int)%s" : "%s =%s %d%s", n, k,
                static_cast<int32_t>(field.GetNumber()), s);
            break;
        case eUInt:
            sText += FormatText(bShowTypes ? "%s =%s %u(uint)%s" : "%s =%s %u%s", n, k, field.GetNumber(), s);
            break;
        case eString:
            sText += FormatText(
                bShowTypes ? "%s =%s %s(string)%s" : "%s =%s %s%s", n, k, FieldText(field).c_str(), s);
            break;
        case eBinary:
            sText += FormatText("%s =%s <binary>%s", n, k, s);
            break;
        case eEnum:
            sText += FormatText(bShowTypes ? "%s =%s %s(enum)%s" : "%s =%s %s%s", n, k,
                StatusNumberName(static_cast<int32_t>(field.GetNumber())).c_str(), s);
            break;
        default:
            sText += FormatText("%s =%s [UNKNOWN FIELD TYPE %d]%s", n, k, field.FieldType, s);
            break;
        }
    }
    if (bMultiLine) {
        sText += kFrameLine + sSeparator;
    }
    return sText;
}

// Like ToText, but with codes and Enum values as bare numbers: code 1750 with field 1043 and
// separator ", " gives "STATUSMESSAGE = 1750, TYPE = Unattended, 1043 = abc, ". A key field shows
// "[K]" after the equals sign.
std::string CStatusMessage::ToNumberedText(const std::string& sSeparator, bool bShowTypes) const
{
    const bool bMultiLine = sSeparator.find('\n') != std::string::npos;
    const char* s = sSeparator.c_str();
    std::string sText;
    if (bMultiLine) {
        sText += kFrameLine + sSeparator;
    }
    sText += FormatText("STATUSMESSAGE = %d%s", Code, s);
    sText
        += FormatText(bMultiLine ? "TYPE          = %s%s" : "TYPE = %s%s", GetStatusTypeName(StatusType), s);
    if (bMultiLine) {
        sText += kDashLine + sSeparator;
    }
    for (const auto& field : m_fields) {
        // In the multi-line layout codes are padded to four characters so that the equals signs
        // line up; longer codes are not cut.
        const std::string sName = FormatText(bMultiLine ? "%-4d" : "%d", field.FieldCode);
        const char* n = sName.c_str();
        const char* k = field.IsKey != 0 ? "[K]" : "";
        const int32_t iNumber = static_cast<int32_t>(field.GetNumber());
        switch (field.FieldType) {
        case eByte:
            sText += FormatText(bShowTypes ? "%s =%s %d(byte)%s" : "%s =%s %d%s", n, k, iNumber, s);
            break;
        case eUShort:
            sText += FormatText(bShowTypes ? "%s =%s %d(ushort)%s" : "%s =%s %d%s", n, k, iNumber, s);
            break;
        case eInt:
            sText += FormatText(bShowTypes ? "%s =%s %d(int)%s" : "%s =%s %d%s", n, k, iNumber, s);
            break;
        case eUInt:
            // Uses the unsigned number, since iNumber would turn negative above 2147483647.
            sText += FormatText(bShowTypes ? "%s =%s %u(uint)%s" : "%s =%s %u%s", n, k, field.GetNumber(), s);
            break;
        case eString:
            sText += FormatText(
                bShowTypes ? "%s =%s %s(string)%s" : "%s =%s %s%s", n, k, FieldText(field).c_str(), s);
            break;
        case eBinary:
            sText += FormatText("%s =%s <binary>%s", n, k, s);
            break;
        case eEnum:
            sText += FormatText(bShowTypes ? "%s =%s %u(enum)%s" : "%s =%s %u%s", n, k, field.GetNumber(), s);
            break;
        default:
            sText += FormatText("%s =%s [UNKNOWN FIELD TYPE %d]%s", n, k, field.FieldType, s);
            break;
        }
    }
    if (bMultiLine) {
        sText += kFrameLine + sSeparator;
    }
    return sText;
}

} // namespace Zeq::Ng
