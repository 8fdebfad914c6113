/*
 * Converts between the message slots and their byte form. Encode checks the required fields,
 * writes the type and the fields that type always carries, then lets PutOptionalFields add the
 * other slots that are present. Decode clears the slots, walks the received fields and hands each
 * value to DecodeField, checking the required fields last. Writing goes through BeginField, which
 * makes room for a whole field, so the Put methods that follow it check no bounds. Callers must
 * test the result before using the encoded bytes or the slots.
 */
#include "framework/services/ResourceControllerMessage.h"

#include <cstring>

namespace Zeq::Ng {
namespace {

// One tag byte and two length bytes.
constexpr uint32_t kFieldHeader = 3;
// The largest value length that the two length bytes can express, 65535.
constexpr size_t kMaxValueLength = 0xFFFF;

// Most significant byte first: the bytes 1 and 2 give 258. The caller must have checked that
// iBytes bytes are there, and more than 4 would not fit the result.
uint32_t ReadNumber(const uint8_t* p, int iBytes)
{
    uint32_t uiValue = 0;
    for (int i = 0; i < iBytes; ++i) {
        uiValue = uiValue << 8 | p[i];
    }
    return uiValue;
}

// The characters up to the first zero byte, at most uiLength of them.
std::string ReadText(const uint8_t* p, size_t uiLength)
{
    const auto* pText = reinterpret_cast<const char*>(p);
    return std::string(pText, strnlen(pText, uiLength));
}

// A text of a 2-byte length and its characters at p[uiPos]; false when it
// runs past uiEnd. Keeps at most kMaxPeerText characters.
bool ReadCountedText(const uint8_t* p, size_t& uiPos, size_t uiEnd, std::string& sText)
{
    // Comparing the remaining bytes avoids overflow in a sum, but needs uiPos to be no greater
    // than uiEnd on entry.
    if (uiEnd - uiPos < 2) {
        return false;
    }
    const size_t uiLength = ReadNumber(p + uiPos, 2);
    uiPos += 2;
    if (uiEnd - uiPos < uiLength) {
        return false;
    }
    // Only the kept text is cut, not the step over it: of 60 characters 49 are kept, yet uiPos
    // moves on by 60, so the next text is found in its place.
    sText = ReadText(p + uiPos,
        uiLength < CResourceControllerMessage::kMaxPeerText ? uiLength : CResourceControllerMessage::kMaxPeerText);
    uiPos += uiLength;
    return true;
}

// The length test comes first, because an empty value has no last byte to look at.
bool IsTextTerminated(const uint8_t* pValue, uint32_t uiLength)
{
    return uiLength > 0 && pValue[uiLength - 1] == 0;
}

} // namespace

CResourceControllerMessage::CResourceControllerMessage()
    : buffer(kInitialBufferSize)
{
    entries.reserve(30);
}

// Most slots lose only their flag and keep the old value, so a value means something only while
// bPresent is true. The data block is replaced as a whole, which also drops its pointer into an
// earlier received buffer. uiEncodedLength is left as it was.
void CResourceControllerMessage::Reset()
{
    type.bPresent = false;
    bProtocolPassed = false;
    versionFlag.bPresent = false;
    tag3.bPresent = false;
    tag4.bPresent = false;
    resourceName = {};
    tag6.bPresent = false;
    reference.bPresent = false;
    result.bPresent = false;
    tag11.bPresent = false;
    tag12.bPresent = false;
    instance.bPresent = false;
    tag16.bPresent = false;
    tag17.bPresent = false;
    tag18.bPresent = false;
    resourceHandle.bPresent = false;
    tag20.bPresent = false;
    applicationInfo.bPresent = false;
    bTag22 = false;
    tag23.bPresent = false;
    tag24.bPresent = false;
    reportTime.bPresent = false;
    dataBlock = {};
    entries.clear();
    uiWritten = 0;
}

// Used before encoding and after decoding, so both directions follow one table. The type is
// demanded at any level; the rest of the table applies at levels 1 and 3 only.
bool CResourceControllerMessage::HasRequiredFields() const
{
    if (!type.bPresent) {
        return false;
    }
    if (uiValidationLevel != 1 && uiValidationLevel != 3) {
        return true;
    }
    const bool bLevel1 = uiValidationLevel == 1;
    switch (type.value) {
    case 0:
        return instance.bPresent || applicationInfo.bPresent;
    case 4:
        return tag3.bPresent && tag4.bPresent;
    case 5:
        return tag3.bPresent && tag6.bPresent;
    case 6:
        return tag3.bPresent;
    case 7:
    case 14:
    case 15:
        return reference.bPresent && dataBlock.bPresent;
    case 8:
        // The two levels differ here and at type 17: level 1 wants tag 11 with type 8 but not with
        // type 17, level 3 the reverse.
        return reference.bPresent && result.bPresent && (!bLevel1 || tag11.bPresent);
    case 9:
    case 12:
        return reference.bPresent;
    case 10:
        return tag3.bPresent && reference.bPresent;
    case 11:
        return reference.bPresent && result.bPresent;
    case 16:
        return tag11.bPresent;
    case 17:
        return bLevel1 || tag11.bPresent;
    case 18:
        return tag23.bPresent;
    case 19:
        return tag12.bPresent;
    default:
        return true;
    }
}

// Guarantees uiMore free bytes after uiWritten by doubling the size. With 2000 of 2048 bytes
// written and 100 wanted, only 48 are free, so the buffer grows to 4096. The constructor's
// non-zero size matters, as doubling zero would never end.
void CResourceControllerMessage::Reserve(uint32_t uiMore)
{
    size_t uiCapacity = buffer.size();
    while (uiCapacity - uiWritten < uiMore) {
        uiCapacity *= 2;
    }
    buffer.resize(uiCapacity);
}

// Writes tag and length and reserves room for the value too. The caller must then put exactly
// uiLength bytes, or the receiver will take the next header from the wrong place. A value that is
// too long returns false with nothing written.
bool CResourceControllerMessage::BeginField(uint8_t ucTag, size_t uiLength)
{
    if (uiLength > kMaxValueLength) {
        return false;
    }
    Reserve(1);
    buffer[uiWritten++] = ucTag;
    Reserve(static_cast<uint32_t>(uiLength) + 2);
    PutNumber(uiLength, 2);
    return true;
}

void CResourceControllerMessage::PutByte(uint8_t ucValue)
{
    buffer[uiWritten++] = ucValue;
}

// Writes the highest of the iBytes bytes first, the order ReadNumber expects: 258 in two bytes
// becomes 1, 2. Bits above iBytes are dropped.
void CResourceControllerMessage::PutNumber(uint64_t uiValue, int iBytes)
{
    for (int i = iBytes - 1; i >= 0; --i) {
        PutByte(static_cast<uint8_t>(uiValue >> (8 * i)));
    }
}

void CResourceControllerMessage::PutBytes(const void* pData, size_t uiLength)
{
    // An empty data block may have a null pointer, which must not reach memcpy.
    if (uiLength > 0) {
        std::memcpy(buffer.data() + uiWritten, pData, uiLength);
        uiWritten += static_cast<uint32_t>(uiLength);
    }
}

void CResourceControllerMessage::PutByteField(uint8_t ucTag, uint8_t ucValue)
{
    BeginField(ucTag, 1);
    PutByte(ucValue);
}

void CResourceControllerMessage::PutNumberField(uint8_t ucTag, uint32_t uiValue)
{
    BeginField(ucTag, 4);
    PutNumber(uiValue, 4);
}

bool CResourceControllerMessage::PutTextField(uint8_t ucTag, const std::string& sText)
{
    // The extra byte is the closing zero, so the longest text that fits has 65534 characters.
    if (!BeginField(ucTag, sText.size() + 1)) {
        return false;
    }
    PutBytes(sText.data(), sText.size());
    PutByte(0);
    return true;
}

void CResourceControllerMessage::PutReference()
{
    BeginField(9, 5);
    PutNumber(reference.value.uiNumber, 4);
    PutByte(reference.value.ucParty);
}

// Writes the present slots in a fixed order. Some failures return at once and others are carried
// in bOk to the end; either way Encode gives up the message. Tag 4, the reference and the result
// are not written here, because Encode adds them for the types that carry them.
bool CResourceControllerMessage::PutOptionalFields()
{
    bool bOk = true;
    if (tag3.bPresent) {
        PutByteField(3, tag3.value);
    }
    if (resourceName.bPresent) {
        bOk = bOk && PutTextField(5, resourceName.value);
    }
    if (tag6.bPresent) {
        PutNumberField(6, tag6.value);
    }
    if (tag12.bPresent) {
        PutNumberField(12, tag12.value);
    }
    // Every entry in the newer form, then every entry again in the older one,
    // for peers that know only that.
    for (const TResourceControllerEntry& entry : entries) {
        // Three 4-byte numbers and the closing zero make 13, so "abc" gives a value of 16 bytes
        // here and 12 in the older form.
        if (!BeginField(25, entry.sText.size() + 13)) {
            return false;
        }
        PutNumber(entry.uiFirst, 4);
        PutNumber(entry.uiSecond, 4);
        PutNumber(entry.uiThird, 4);
        PutBytes(entry.sText.data(), entry.sText.size());
        PutByte(0);
    }
    for (const TResourceControllerEntry& entry : entries) {
        if (!BeginField(15, entry.sText.size() + 9)) {
            return false;
        }
        PutNumber(entry.uiFirst, 4);
        PutNumber(entry.uiSecond, 4);
        PutBytes(entry.sText.data(), entry.sText.size());
        PutByte(0);
    }
    if (versionFlag.bPresent) {
        PutByteField(2, versionFlag.value);
    }
    if (tag11.bPresent) {
        PutNumberField(11, tag11.value);
    }
    if (dataBlock.bPresent) {
        // The block twice: with its kind, then bare for older peers.
        if (!BeginField(13, size_t {dataBlock.uiLength} + 5)) {
            return false;
        }
        PutByte(dataBlock.ucKind);
        PutNumber(dataBlock.uiLength, 4);
        PutBytes(dataBlock.pData, dataBlock.uiLength);
        BeginField(8, dataBlock.uiLength);
        PutBytes(dataBlock.pData, dataBlock.uiLength);
    }
    if (instance.bPresent) {
        bOk = bOk && PutTextField(14, instance.value);
    }
    if (tag16.bPresent) {
        PutByteField(16, tag16.value);
    }
    if (tag17.bPresent) {
        PutByteField(17, tag17.value);
    }
    if (tag18.bPresent) {
        const TTextPair& pair = tag18.value;
        // The 5 is the leading byte plus two 2-byte lengths. As the total fits in 16 bits, each
        // text length does too.
        if (!BeginField(18, pair.sFirst.size() + pair.sSecond.size() + 5)) {
            return false;
        }
        PutByte(pair.ucByte);
        for (const std::string* pText : {&pair.sFirst, &pair.sSecond}) {
            PutNumber(pText->size(), 2);
            PutBytes(pText->data(), pText->size());
        }
    }
    if (resourceHandle.bPresent) {
        BeginField(19, 8);
        PutNumber(resourceHandle.value, 8);
    }
    if (tag20.bPresent) {
        PutByteField(20, tag20.value);
    }
    if (applicationInfo.bPresent) {
        const TApplicationInfo& info = applicationInfo.value;
        const std::string* texts[] = {&info.sApplication, &info.sInstance, &info.sComputer};
        // Starts with the three 2-byte lengths. Texts of 3, 1 and 2 characters give 6 + 6 = 12
        // bytes.
        size_t uiLength = 6;
        for (const std::string* pText : texts) {
            if (pText->size() > kMaxValueLength) {
                return false;
            }
            uiLength += pText->size();
        }
        if (!BeginField(21, uiLength)) {
            return false;
        }
        for (const std::string* pText : texts) {
            PutNumber(pText->size(), 2);
            PutBytes(pText->data(), pText->size());
        }
    }
    if (bTag22) {
        // The field has no value; its presence is the whole message.
        BeginField(22, 0);
    }
    if (tag23.bPresent) {
        PutNumberField(23, tag23.value);
    }
    if (tag24.bPresent) {
        PutNumberField(24, tag24.value);
    }
    if (reportTime.bPresent) {
        PutNumberField(32, reportTime.value);
    }
    return bOk;
}

uint32_t CResourceControllerMessage::Encode()
{
    // Checked before anything is written, so this failure leaves the earlier encoded bytes intact.
    // Later failures may already have overwritten them.
    if (bValidation && !HasRequiredFields()) {
        return eValidationFailed;
    }
    uiWritten = 0;
    // Only the low byte goes out, but the switch tests the full number, so a type of 256 is
    // rejected below and not sent as 0.
    PutByteField(0, static_cast<uint8_t>(type.value));
    bool bOptional = true;
    switch (type.value) {
    case 0: {
        const size_t uiNameLength = std::strlen(kProtocolName);
        // The name is followed by its zero and the version byte: 18 characters make a 20-byte
        // value.
        BeginField(1, uiNameLength + 2);
        PutBytes(kProtocolName, uiNameLength);
        PutByte(0);
        PutByte(kProtocolVersion);
        break;
    }
    case 1:
        // The type field is the whole message, four bytes: 0, 0, 1, 1. Slots that happen to be set
        // are not sent.
        bOptional = false;
        break;
    case 4:
    case 5:
        PutByteField(4, tag4.value);
        break;
    case 6:
    case 19:
        break;
    case 7:
    case 9:
    case 10:
    case 12:
    case 14:
    case 15:
        PutReference();
        break;
    case 8:
    case 11:
        PutReference();
        PutByteField(10, result.value);
        break;
    case 16:
        PutNumberField(11, tag11.value);
        // Tag 11 is already written and no other slot is sent, so the message is always 11 bytes.
        bOptional = false;
        break;
    case 17:
        PutNumberField(11, tag11.value);
        break;
    default:
        // Types 2, 3, 13, 18 and anything above 19 end here, although Decode can accept them.
        uiWritten = 0;
        return eNotEncodable;
    }
    if (bOptional && !PutOptionalFields()) {
        uiWritten = 0;
        return eBadField;
    }
    // Set only on success. After a failure it still holds the length of an earlier message, so the
    // result must be tested before the data is used.
    uiEncodedLength = uiWritten;
    return eSuccess;
}

// Stores one value, whose uiLength bytes Decode has already found to lie inside the message. A
// repeated tag replaces the earlier value, except for list entries, which add up, and tag 8, which
// never replaces a block.
uint32_t CResourceControllerMessage::DecodeField(
    uint8_t ucTag, const uint8_t* pValue, uint32_t uiLength, bool& bNewEntriesSeen)
{
    const auto fixed = [uiLength](uint32_t uiExpected) { return uiLength == uiExpected; };
    switch (ucTag) {
    case 0:
        if (!fixed(1)) {
            return eBadField;
        }
        type.Set(pValue[0]);
        return eSuccess;
    case 1: {
        // The zero is expected next to last, since the version byte follows it.
        if (uiLength < 2 || pValue[uiLength - 2] != 0) {
            return eTextNotTerminated;
        }
        if (ReadText(pValue, uiLength) != kProtocolName) {
            return eWrongProtocol;
        }
        if (pValue[uiLength - 1] != kProtocolVersion) {
            return eWrongVersion;
        }
        bProtocolPassed = true;
        return eSuccess;
    }
    case 2:
    case 3:
    case 4:
    case 10:
    case 16:
    case 17:
    case 20: {
        if (!fixed(1)) {
            return eBadField;
        }
        // Indexed by tag, so each slot must stand at its own tag number; the null places belong to
        // tags that no case label above lets through.
        TSlot<uint8_t>* slots[] = {nullptr, nullptr, &versionFlag, &tag3, &tag4, nullptr, nullptr, nullptr,
            nullptr, nullptr, &result, nullptr, nullptr, nullptr, nullptr, nullptr, &tag16, &tag17, nullptr,
            nullptr, &tag20};
        slots[ucTag]->Set(pValue[0]);
        return eSuccess;
    }
    case 6:
    case 11:
    case 12:
    case 23:
    case 24:
    case 32: {
        if (!fixed(4)) {
            return eBadField;
        }
        TSlot<uint32_t>& slot = ucTag == 6 ? tag6
            : ucTag == 11                  ? tag11
            : ucTag == 12                  ? tag12
            : ucTag == 23                  ? tag23
            : ucTag == 24                  ? tag24
                                           : reportTime;
        slot.Set(ReadNumber(pValue, 4));
        return eSuccess;
    }
    case 5:
    case 14:
        if (!IsTextTerminated(pValue, uiLength)) {
            return eTextNotTerminated;
        }
        (ucTag == 5 ? resourceName : instance).Set(ReadText(pValue, uiLength));
        return eSuccess;
    case 8:
        // The bare form counts only if no block is stored yet. Tag 13 replaces it in either order,
        // so the kind is kept whenever the peer sent it.
        if (!dataBlock.bPresent) {
            dataBlock = {true, 0, uiLength, pValue};
        }
        return eSuccess;
    case 9:
        if (!fixed(5)) {
            return eBadField;
        }
        reference.Set({ReadNumber(pValue, 4), pValue[4]});
        return eSuccess;
    case 13: {
        // The length test goes first: it keeps the read inside the value and the subtraction from
        // wrapping. A value of 9 bytes must state a block length of 4.
        if (uiLength < 5 || ReadNumber(pValue + 1, 4) != uiLength - 5) {
            return eBadField;
        }
        // Points into the received bytes without copying, so the block is valid only as long as
        // the caller keeps them.
        dataBlock = {true, pValue[0], uiLength - 5, pValue + 5};
        return eSuccess;
    }
    case 15:
    case 25: {
        const uint32_t uiNumbers = ucTag == 25 ? 12 : 8;
        if (uiLength < uiNumbers) {
            return eBadField;
        }
        // With no byte after the numbers there is no text at all, yet a number ending in zero
        // would pass as terminated; hence the second test.
        if (!IsTextTerminated(pValue, uiLength) || uiLength == uiNumbers) {
            return eTextNotTerminated;
        }
        // Encode sends the whole list as tag 25 and then again as tag 15. Two entries arrive as
        // 25, 25, 15, 15, and skipping the last two keeps the list at two. A peer that sends only
        // tag 15 has its entries kept, with a third number of 0.
        if (ucTag == 15 && bNewEntriesSeen) {
            return eSuccess;
        }
        // Bounds the memory one message can claim; entry 1025 fails the whole message.
        if (entries.size() >= kMaxEntries) {
            return eBadField;
        }
        bNewEntriesSeen = bNewEntriesSeen || ucTag == 25;
        TResourceControllerEntry entry;
        entry.uiFirst = ReadNumber(pValue, 4);
        entry.uiSecond = ReadNumber(pValue + 4, 4);
        entry.uiThird = ucTag == 25 ? ReadNumber(pValue + 8, 4) : 0;
        entry.sText = ReadText(pValue + uiNumbers, uiLength - uiNumbers);
        entries.push_back(std::move(entry));
        return eSuccess;
    }
    case 18: {
        TTextPair pair;
        size_t uiPos = 1;
        // The text starts after the leading byte, so an empty value must be turned away first, or
        // uiPos would already lie beyond the end. The last test refuses bytes left over after the
        // second text.
        if (uiLength < 1 || !ReadCountedText(pValue, uiPos, uiLength, pair.sFirst)
            || !ReadCountedText(pValue, uiPos, uiLength, pair.sSecond) || uiPos != uiLength) {
            return eBadField;
        }
        pair.ucByte = pValue[0];
        tag18.Set(std::move(pair));
        return eSuccess;
    }
    case 19:
        if (!fixed(8)) {
            return eBadField;
        }
        // The first half is widened before the shift, as shifting a 32-bit number by 32 is
        // undefined.
        resourceHandle.Set(uint64_t {ReadNumber(pValue, 4)} << 32 | ReadNumber(pValue + 4, 4));
        return eSuccess;
    case 21: {
        TApplicationInfo info;
        size_t uiPos = 0;
        // The three texts are read in the order they are written, each moving uiPos on, and
        // together they must fill the value exactly.
        if (!ReadCountedText(pValue, uiPos, uiLength, info.sApplication)
            || !ReadCountedText(pValue, uiPos, uiLength, info.sInstance)
            || !ReadCountedText(pValue, uiPos, uiLength, info.sComputer) || uiPos != uiLength) {
            return eBadField;
        }
        applicationInfo.Set(std::move(info));
        return eSuccess;
    }
    case 22:
        if (!fixed(0)) {
            return eBadField;
        }
        bTag22 = true;
        return eSuccess;
    default:
        return eSuccess; // undefined tags are skipped
    }
}

// Stops at the first bad field, leaving the slots read so far filled, so they may be used only
// after eSuccess. An empty input skips the loop and fails only when validation is on.
uint32_t CResourceControllerMessage::Decode(uint32_t uiSize, const uint8_t* pData)
{
    Reset();
    bool bNewEntriesSeen = false;
    uint32_t uiPos = 0;
    // uiPos never passes uiSize, so the subtraction cannot wrap. One or two bytes left at the end
    // are too few for a header and are ignored.
    while (uiSize - uiPos >= kFieldHeader) {
        const uint8_t ucTag = pData[uiPos];
        const uint32_t uiLength = ReadNumber(pData + uiPos + 1, 2);
        uiPos += kFieldHeader;
        if (uiSize - uiPos < uiLength) {
            return eBadField;
        }
        const uint32_t uiResult = DecodeField(ucTag, pData + uiPos, uiLength, bNewEntriesSeen);
        if (uiResult != eSuccess) {
            return uiResult;
        }
        uiPos += uiLength;
    }
    // Checked after the loop because fields may come in any order. A connection start also needs
    // the protocol field, which HasRequiredFields does not test.
    if (bValidation
        && (!type.bPresent || (type.value == 0 && !bProtocolPassed) || !HasRequiredFields())) {
        return eValidationFailed;
    }
    return eSuccess;
}

} // namespace Zeq::Ng
