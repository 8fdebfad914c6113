// The decoder: element by element into the records, older versions lifted
// into newer ones as they are read and, for the rest, after the check of the
// mandatory elements.
#include "protocol/signaling/ElementCodec.h"
#include "protocol/signaling/ElementRules.h"

using namespace Signaling;

namespace {

// These three have their own handling in the code below. The other known types come from the
// element table.
constexpr uint16_t kHeaderV1 = 1;
constexpr uint16_t kHeaderV2 = 37;
constexpr uint16_t kEndOfMessage = 46;

// Keeps an element as raw bytes, so that encoding can send it again. The type and length words are
// already consumed, and the bytes are copied, so the message does not depend on the input buffer
// afterwards.
bool DecodeUnknown(Msg& m, uint16_t uiType, uint16_t uiLength, CValueReader& reader)
{
    // Taken before Skip, which moves the position past the value.
    const uint8_t* pValue = reader.Buffer() + reader.Position();
    if (!reader.Skip(uiLength)) {
        return false;
    }
    m.UnknownIEs.push_back({uiType, std::vector<uint8_t>(pValue, pValue + uiLength)});
    return true;
}

template<uint32_t Kind, class TRecord>
bool DecodeSingle(Msg& m, CValueReader& reader, uint16_t uiType, uint16_t uiLength, TRecord& tValue,
    bool& bHas, bool (*read)(TRecord&, CValueReader&))
{
    // An encode-only element is not read into its record but kept with the unknown ones, so its
    // presence flag stays clear.
    if constexpr ((Kind & kEncodeOnly) != 0) {
        return DecodeUnknown(m, uiType, uiLength, reader);
    } else {
        if (!read(tValue, reader)) {
            return false;
        }
        bHas = true;
        // Runs only after a successful read, since it fills newer records from this value.
        LiftOnRead(m, tValue);
        return true;
    }
}

// One element received fills the single member; from the second on, all of
// them are in the list in arrival order.
template<uint32_t Kind, class TRecord>
bool DecodeList(CValueReader& reader, TRecord& tValue, bool& bHas, std::vector<TRecord>& list, bool& bHasList,
    bool (*read)(TRecord&, CValueReader&))
{
    // For an always-list element this block is compiled out, and even the first arrival goes into
    // the list.
    if constexpr ((Kind & kAlwaysList) == 0) {
        if (!bHas && !bHasList) {
            if (!read(tValue, reader)) {
                return false;
            }
            bHas = true;
            return true;
        }
        // Second arrival: the value held in the single member goes into the list before the new
        // one, which keeps the order. For ann, bo, ann the list grows from [ann] to [ann, bo] and
        // then to [ann, bo, ann]. Clearing bHas keeps the encoder from writing the first value
        // twice.
        if (bHas) {
            list.push_back(tValue);
            bHasList = true;
            bHas = false;
        }
    }
    TRecord tElement;
    if (!read(tElement, reader)) {
        return false;
    }
    list.push_back(std::move(tElement));
    bHasList = true;
    return true;
}

// Reads without lifting. A repeated element overwrites the earlier one, and the flag is set only
// after the read succeeded.
template<class TRecord>
bool DecodeInto(TRecord& tValue, bool& bHas, CValueReader& reader, bool (*read)(TRecord&, CValueReader&))
{
    if (!read(tValue, reader)) {
        return false;
    }
    bHas = true;
    return true;
}

bool DecodeElement(Msg& m, uint16_t uiType, uint16_t uiLength, CValueReader& reader)
{
    switch (uiType) {
    case kHeaderV2:
        return DecodeInto(m.Header, m.HasHeader, reader, &ReadHeaderV2);
    case kHeaderV1: {
        // Read into a local record even when a header is already there, because the position has
        // to move past the value either way.
        Msg::IEHeader tHeader;
        if (!ReadHeaderV1(tHeader, reader)) {
            return false;
        }
        if (!m.HasHeader) {
            tHeader.bForCall = false;
            m.Header = tHeader;
            m.HasHeader = true;
        }
        return true;
    }
// Each macro turns a row of the element table into a case that returns, so a type number may occur
// only once among the rows and the two headers.
#define ZD_IE_BEGIN(Name, Type, Kind)                                                                        \
    case Type:                                                                                               \
        return DecodeSingle<Kind>(m, reader, uiType, uiLength, m.Name, m.Has##Name, &Read##Name);
#define ZD_LIST_BEGIN(Name, Type, Kind)                                                                      \
    case Type:                                                                                               \
        return DecodeList<Kind>(reader, m.Name, m.Has##Name, m.Name##List, m.Has##Name##List, &Read##Name);
#define ZD_TYPED_TEXT(Name, Type, Kind)                                                                      \
    case Type:                                                                                               \
        return DecodeInto(m.Name, m.Has##Name, reader, &ReadTypedText);
#define ZD_TYPED_INT(Name, Type, Kind)                                                                       \
    case Type:                                                                                               \
        return DecodeInto(m.Name, m.Has##Name, reader, &ReadTypedInt);
#define ZD_BLOB(Name, Type)                                                                                  \
    case Type:                                                                                               \
        return DecodeInto(m.Name, m.Has##Name, reader, &ReadBlob);
#include "protocol/signaling/SignalingElements.def"
    default:
        return DecodeUnknown(m, uiType, uiLength, reader);
    }
}

} // namespace

// Uses the strict form: each value must fill exactly the length it announces.
bool CVoipSignalingMessageV2::Decode(const uint8_t* pBuffer, uint32_t uiLength)
{
    return Decode(ptUnspecified, pBuffer, uiLength, true);
}

// Walks the elements from the byte after the flag. The readers advance m_uiPosition itself, so
// each round starts where the last value ended. If it returns false, elements read before the
// failure remain in the message.
bool CVoipSignalingMessageV2::Decode(
    uint32_t uiProcess, const uint8_t* pBuffer, uint32_t uiLength, bool bCheckLengths)
{
    Clear();
    m_uiPosition = 1; // the flag byte is the caller's
    while (m_uiPosition < uiLength) {
        uint16_t uiType = 0;
        uint16_t uiSize = 0;
        CValueReader words(pBuffer, uiLength, m_uiPosition, m_uiLastError);
        if (!words.ReadUInt16(uiType) || !words.ReadUInt16(uiSize)) {
            return false;
        }
        // Compared with the remaining bytes instead of adding to the position, so nothing can
        // overflow. A length of 10 with 6 bytes left fails here, before the value is looked at.
        if (uiSize > uiLength - m_uiPosition) {
            m_uiLastError = seTruncated;
            return false;
        }
        if (uiType == kEndOfMessage) {
            break;
        }
        // Reads are bounded by the input, not by the element: without the
        // length check a value may run on past its length word, as senders
        // that carry the message in the service envelope rely on.
        const uint32_t uiStart = m_uiPosition;
        CValueReader reader(pBuffer, uiLength, m_uiPosition, m_uiLastError);
        if (!DecodeElement(*this, uiType, uiSize, reader)) {
            return false;
        }
        // An element announced with 3 bytes whose reader took 2 fails here. Without this check the
        // third byte would be taken as the start of the next type word.
        if (bCheckLengths && m_uiPosition - uiStart != uiSize) {
            m_uiLastError = seLengthMismatch;
            return false;
        }
    }
    // Also reached when the input ends without an end element or holds nothing but the flag byte,
    // so an absent header is noticed here.
    if (!CheckMandatoryIEs(false, uiProcess)) {
        return false;
    }
    // Kept behind the check, so that records filled in here cannot stand in for mandatory elements
    // that did not arrive.
    LiftAfterCheck();
    return true;
}
