// The encoder and the encoded size: one walk over the present elements in the
// order of the element table, run once counting and once writing.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "protocol/signaling/ElementCodec.h"
#include "protocol/signaling/ElementRules.h"

using namespace Signaling;

namespace {

constexpr uint16_t kMessageEncoderHeaderV1 = 1;
constexpr uint16_t kMessageEncoderHeaderV2 = 37;
constexpr uint16_t kMessageEncoderEndOfMessage = 46;
constexpr uint32_t kMaxPosition = 0xFFFF; // positions and lengths are 16-bit on the wire
constexpr uint32_t kDefaultBufferSize = 1000;

// Counts what the writer would produce: the flag byte, then per element
// its type, length and value, then EndOfMessage.
struct TSizeVisitor
{
    // Tells VisitSingle not to store derived records as present while only counting.
    static constexpr bool kCommits = false;

    template<class TRecord>
    bool Visit(uint16_t, TRecord& tValue, uint32_t (*size)(TRecord&), bool (*)(TRecord&, CValueWriter&))
    {
        // The 4 bytes are the type and length words. The size function takes the record by
        // non-const reference, so counting may already change it.
        uiSize += 4 + size(tValue);
        return true;
    }
    bool VisitUnknown(const Msg::IEUnknown& tUnknown)
    {
        uiSize += 4u + tUnknown.GetLength();
        return true;
    }
    bool VisitEnd() { return true; }

    // Starts with the flag byte and the 4 bytes of the end element, which is why VisitEnd adds
    // nothing. A message without elements therefore counts 5.
    uint32_t uiSize = 5;
};

// Writes each element and checks that its value fills its length word.
struct TWriteVisitor
{
    static constexpr bool kCommits = true;

    template<class TRecord>
    bool Visit(
        uint16_t uiType, TRecord& tValue, uint32_t (*size)(TRecord&), bool (*write)(TRecord&, CValueWriter&))
    {
        // The length word goes out before the value, so the size has to be known first.
        const uint32_t uiLength = size(tValue);
        // Without this test the cast below would silently wrap: 65536 would be sent as 0.
        if (uiLength > kMaxPosition) {
            uiLastError = seNoRoom;
            return false;
        }
        if (!writer.WriteUInt16(uiType) || !writer.WriteUInt16(static_cast<uint16_t>(uiLength))) {
            return false;
        }
        const uint32_t uiStart = writer.Position();
        if (!write(tValue, writer)) {
            return false;
        }
        // Catches a size function and a write function that disagree. The receiver would otherwise
        // look for the next element at the wrong place.
        if (writer.Position() - uiStart != uiLength) {
            uiLastError = seLengthMismatch;
            return false;
        }
        return true;
    }
    // The same length goes into the length word and into WriteRaw, so no comparison is needed
    // afterwards.
    bool VisitUnknown(const Msg::IEUnknown& tUnknown)
    {
        if (tUnknown.GetLength() > kMaxPosition) {
            uiLastError = seNoRoom;
            return false;
        }
        return writer.WriteUInt16(tUnknown.uiType)
            && writer.WriteUInt16(static_cast<uint16_t>(tUnknown.GetLength()))
            && writer.WriteRaw(tUnknown.aBytes.data(), tUnknown.GetLength());
    }
    bool VisitEnd() { return writer.WriteUInt16(kMessageEncoderEndOfMessage) && writer.WriteUInt16(0); }

    // EncodeMessage fills both members by position, so their order matters. The writer and
    // uiLastError refer to the same error field of the message.
    CValueWriter& writer;
    uint32_t& uiLastError;
};

// A single element by its kind; older versions are filled from their newer
// one, and the writing walk keeps what it wrote in the message.
template<uint32_t Kind, class TVisitor, class TRecord>
bool VisitSingle(Msg& message, TVisitor& visitor, uint16_t uiType, TRecord& tValue, bool& bHas,
    uint32_t (*size)(TRecord&), bool (*write)(TRecord&, CValueWriter&))
{
    // The unnamed bit plays no part in how an element is written, so it is masked out before the
    // comparisons.
    constexpr uint32_t kRole = Kind & ~kUnnamed;
    if constexpr (kRole == kSingle || kRole == kEncodeOnly) {
        return !bHas || visitor.Visit(uiType, tValue, size, write);
    } else {
        TRecord tDerived;
        // A derived value takes precedence over what the caller put into the older record, even if
        // that one is marked present.
        if (Derive(message, tDerived)) {
            // A shadow record is filled in the message but never put on the wire.
            if constexpr (kRole != kShadow) {
                if (!visitor.Visit(uiType, tDerived, size, write)) {
                    return false;
                }
            }
            // Comes after the visit, because the move empties tDerived. With SearchInfoV2 set to
            // "find", Encode leaves SearchInfoV1 holding "find" and marked present.
            if constexpr (TVisitor::kCommits) {
                tValue = std::move(tDerived);
                bHas = true;
            } else if constexpr (std::is_same_v<TRecord, Msg::IESearchInfoV1>) {
                // Sizing already leaves the search text in the older record,
                // not marked present.
                tValue = std::move(tDerived);
            }
            return true;
        }
        // With nothing to derive from, an older element is still sent from its own record if
        // present. Derived and shadow elements are left out, whatever their flag says.
        if constexpr (kRole == kOlder) {
            return !bHas || visitor.Visit(uiType, tValue, size, write);
        }
        return true;
    }
}

// The single member first, then the list, whose elements are written from
// copies so that their texts stay uncut in the message.
template<class TVisitor, class TRecord>
bool VisitList(TVisitor& visitor, uint16_t uiType, TRecord& tValue, bool bHas,
    const std::vector<TRecord>& list, bool bHasList, uint32_t (*size)(TRecord&),
    bool (*write)(TRecord&, CValueWriter&))
{
    if (bHas && !visitor.Visit(uiType, tValue, size, write)) {
        return false;
    }
    // Independent of bHas: a single "ann" and a list of "bo" give two elements. A list that is
    // marked present but empty writes nothing.
    if (bHasList) {
        for (const TRecord& tElement : list) {
            TRecord tCopy = tElement;
            if (!visitor.Visit(uiType, tCopy, size, write)) {
                return false;
            }
        }
    }
    return true;
}

// Both passes use this one walk, so they count and write the same elements in the same order. The
// first visit that fails ends it.
template<class TVisitor> bool WalkElements(Msg& m, TVisitor& visitor)
{
    // The one header record goes out twice, as HeaderV2 and then as HeaderV1, so receivers that
    // know only the older form find it too.
    if (m.HasHeader
        && (!visitor.Visit(kMessageEncoderHeaderV2, m.Header, &SizeHeaderV2, &WriteHeaderV2)
            || !visitor.Visit(kMessageEncoderHeaderV1, m.Header, &SizeHeaderV1, &WriteHeaderV1))) {
        return false;
    }
// The rows of the element table expand into the statements of this function, so the order of the
// rows is the order on the wire.
#define ZD_IE_BEGIN(Name, Type, Kind)                                                                        \
    if (!VisitSingle<Kind>(m, visitor, Type, m.Name, m.Has##Name, &Size##Name, &Write##Name)) {              \
        return false;                                                                                        \
    }
#define ZD_LIST_BEGIN(Name, Type, Kind)                                                                      \
    if (!VisitList(visitor, Type, m.Name, m.Has##Name, m.Name##List, m.Has##Name##List, &Size##Name,         \
            &Write##Name)) {                                                                                 \
        return false;                                                                                        \
    }
// The type word comes from the record, not from the table row, so a typed element goes out under
// the type its record holds.
#define ZD_TYPED_TEXT(Name, Type, Kind)                                                                      \
    if (m.Has##Name                                                                                          \
        && !visitor.Visit(static_cast<uint16_t>(m.Name.uiType), m.Name, &SizeTypedText, &WriteTypedText)) {  \
        return false;                                                                                        \
    }
#define ZD_TYPED_INT(Name, Type, Kind)                                                                       \
    if (m.Has##Name                                                                                          \
        && !visitor.Visit(static_cast<uint16_t>(m.Name.uiType), m.Name, &SizeTypedInt, &WriteTypedInt)) {    \
        return false;                                                                                        \
    }
#define ZD_BLOB(Name, Type)                                                                                  \
    if (m.Has##Name && !visitor.Visit(Type, m.Name, &SizeBlob, &WriteBlob)) {                                \
        return false;                                                                                        \
    }
// This row carries no type number, so the record's own kType is used. As kDerived, the element is
// written at this place only when Derive can fill it.
#define ZD_WRITE_AGAIN(Name)                                                                                 \
    if (!VisitSingle<kDerived>(                                                                              \
            m, visitor, Msg::IE##Name::kType, m.Name, m.Has##Name, &Size##Name, &Write##Name)) {             \
        return false;                                                                                        \
    }
#include "protocol/signaling/SignalingElements.def"
    // Unknown elements follow the known ones, in the order of the vector, and must precede the end
    // element, where decoding stops.
    for (const Msg::IEUnknown& tUnknown : m.UnknownIEs) {
        if (!visitor.VisitUnknown(tUnknown)) {
            return false;
        }
    }
    return visitor.VisitEnd();
}

} // namespace

// Counts the flag byte but no reserve. It may change the message, as the walk works on the records
// themselves. Without HasHeader the headers are not counted, which makes 39 bytes less for an
// empty user name.
uint32_t CVoipSignalingMessageV2::GetEncodedSize()
{
    TSizeVisitor visitor;
    WalkElements(*this, visitor);
    return visitor.uiSize;
}

// The name is passed as a pointer so that even an empty one replaces Header.sUsername, while the
// overload without a name passes null and keeps it.
bool CVoipSignalingMessageV2::Encode(
    uint32_t uiProcess, const std::string& sUsername, uint32_t uiReserve, bool bEncrypted)
{
    return EncodeMessage(uiProcess, &sUsername, uiReserve, bEncrypted);
}

bool CVoipSignalingMessageV2::Encode(uint32_t uiProcess, uint32_t uiReserve, bool bEncrypted)
{
    return EncodeMessage(uiProcess, nullptr, uiReserve, bEncrypted);
}

bool CVoipSignalingMessageV2::Encode()
{
    return EncodeMessage(ptUnspecified, nullptr, 0, false);
}

// Sets up the header, checks, sizes, gets a buffer and then writes. The process value is used only
// for the mandatory check.
bool CVoipSignalingMessageV2::EncodeMessage(
    uint32_t uiProcess, const std::string* pUsername, uint32_t uiReserve, bool bEncrypted)
{
    // Reset first, so that after a failure at a later step the length reads 0 and not that of an
    // earlier message.
    m_uiEncodedLength = 0;
    HasHeader = true;
    Header.uiVersion = 1;
    if (pUsername != nullptr) {
        Header.sUsername = *pUsername;
    }
    if (!CheckMandatoryIEs(true, uiProcess)) {
        return false;
    }
    // Sizing comes before the buffer is touched, so a message that is too large leaves the old
    // buffer as it was.
    const uint32_t uiSize = GetEncodedSize();
    if (uiSize > kMaxEncodedSize) {
        m_uiLastError = seTooLarge;
        return false;
    }
    // Checked before anything is written: what passes 16-bit positions
    // cannot be sent at all.
    const uint64_t uiNeeded = static_cast<uint64_t>(uiReserve) + uiSize;
    if (uiNeeded > kMaxPosition) {
        m_uiLastError = seNoRoom;
        return false;
    }
    // A buffer that is large enough is used again. The first one has at least 1000 bytes beyond
    // the reserve, so 18 reserved bytes give 1018, and a later, larger one gets exactly the bytes
    // needed.
    if (!m_aBuffer || m_uiBufferSize < uiNeeded) {
        const uint32_t uiBufferSize = static_cast<uint32_t>(
            m_aBuffer ? uiNeeded : std::max<uint64_t>(uiReserve + kDefaultBufferSize, uiNeeded));
        m_aBuffer = std::make_unique<uint8_t[]>(uiBufferSize);
        m_uiBufferSize = uiBufferSize;
    }
    // Clears the reserve and what an earlier encoding left behind in a reused buffer.
    std::memset(m_aBuffer.get(), 0, m_uiBufferSize);

    // The writer advances this member, so the flag byte lands right behind the reserve, and the
    // final position is the encoded length.
    m_uiPosition = uiReserve;
    CValueWriter writer(m_aBuffer.get(), m_uiBufferSize, m_uiPosition, m_uiLastError);
    writer.WriteByte(bEncrypted ? 0x01 : 0x00);
    TWriteVisitor visitor {writer, m_uiLastError};
    if (!WalkElements(*this, visitor)) {
        return false;
    }
    // Includes the reserve: 18 reserved bytes and an empty message of 44 give 62. It is set only
    // after a complete walk.
    m_uiEncodedLength = m_uiPosition;
    return true;
}
