/*
 * Converts a status record to and from a byte packet: one packet type byte, then elements made of
 * a tag byte, a two-byte length with the high byte first, and the content. When encoding, the
 * packet type selects the write functions, and elements not marked present are left out. When
 * decoding, each element is checked against the packet type and its expected length before its
 * fields are read. Writer and reader both remember their first failure, so field code runs
 * straight through and the result is checked at the end. The field order in a write function and
 * its counterpart in ReadElement or ReadStatus must stay the same.
 */
#include "framework/config/StatusDataPacket.h"

#include <algorithm>
#include <cstring>

namespace Zeq::Ng::Fcr {
namespace {

constexpr size_t kText40 = 40;
constexpr size_t kApplicationNameLength = 80;
constexpr size_t kMaxGeneralText = 1000;
constexpr size_t kMaxDetailText = 500;
constexpr size_t kMaxEntryName = 40;
// Size of the status fields before the message: three words, two 40-byte names and two more words,
// 12 + 80 + 8. The V5 form adds the 8-byte send time.
constexpr uint32_t kStatusFixedPart = 100;
constexpr uint32_t kStatusV5FixedPart = 108;

// These values go on the wire as the first byte of an element, so renumbering one breaks the
// exchange with peers that use the old value.
enum ETag : uint8_t {
    eTagLogOn = 5,
    eTagStatusV4 = 7,
    eTagAction = 8,
    eTagDetail = 9,
    eTagHeader16 = 16,
    eTagTwoWords = 17,
    eTagWord = 18,
    eTagMessage = 19,
    eTagNames = 20,
    eTagStatusV5 = 21,
    eTagGeneralText = 22,
    eTagCountedText = 23,
    eTagApplicationName = 29,
};

// Writes in place into the caller's buffer; any write that does not fit
// fails the whole packet.
class CPacketWriter
{
public:
    CPacketWriter(uint8_t* pBuffer, uint32_t uiCapacity)
        : m_p(pBuffer)
        , m_uiCapacity(uiCapacity)
    {
    }

    bool Ok() const { return m_bOk; }
    uint32_t Position() const { return m_uiPosition; }
    // Gives 0 after a failure, so nothing more can be encoded into the buffer.
    uint32_t Room() const { return m_bOk ? m_uiCapacity - m_uiPosition : 0; }
    uint8_t* Here() { return m_p + m_uiPosition; }

    // Checks without advancing. The sum is formed in 64 bits because position plus n could wrap in
    // 32 and seem to fit. Once failed, the writer stays failed even for a smaller request that
    // would fit.
    bool Reserve(uint32_t n)
    {
        if (m_bOk && static_cast<uint64_t>(m_uiPosition) + n > m_uiCapacity) {
            m_bOk = false;
        }
        return m_bOk;
    }
    // Leaves the skipped bytes as they are; they are filled in later, as with an element's length,
    // or have been written already, as with an encoded message.
    void Skip(uint32_t n)
    {
        if (Reserve(n)) {
            m_uiPosition += n;
        }
    }
    void Byte(uint32_t uiValue)
    {
        if (Reserve(1)) {
            m_p[m_uiPosition++] = static_cast<uint8_t>(uiValue);
        }
    }
    // High byte first: 0x01020304 is written as 01 02 03 04. All four bytes are reserved at once,
    // so a word is never cut in half at the end of the buffer.
    void Word(uint32_t uiValue)
    {
        if (Reserve(4)) {
            for (int i = 3; i >= 0; --i) {
                m_p[m_uiPosition++] = static_cast<uint8_t>(uiValue >> (8 * i));
            }
        }
    }
    void Int64(int64_t i64Value)
    {
        const auto ui64 = static_cast<uint64_t>(i64Value);
        Word(static_cast<uint32_t>(ui64 >> 32));
        Word(static_cast<uint32_t>(ui64));
    }
    void Raw(const uint8_t* pData, size_t uiLength)
    {
        if (Reserve(static_cast<uint32_t>(uiLength))) {
            std::memcpy(m_p + m_uiPosition, pData, uiLength);
            m_uiPosition += static_cast<uint32_t>(uiLength);
        }
    }
    // NUL-padded to the width, keeping at least one NUL.
    void Padded(const std::string& sText, size_t uiWidth)
    {
        if (!Reserve(static_cast<uint32_t>(uiWidth))) {
            return;
        }
        // The width must be at least 1, or the subtraction wraps. A 40-byte field carries at most
        // 39 characters; longer text is cut without failing the packet.
        const size_t n = std::min(sText.size(), uiWidth - 1);
        std::memset(m_p + m_uiPosition, 0, uiWidth);
        std::memcpy(m_p + m_uiPosition, sText.data(), n);
        m_uiPosition += static_cast<uint32_t>(uiWidth);
    }
    // The length word holds the shortened length, so it matches the bytes that follow. No NUL is
    // written.
    void Counted(const std::string& sText, size_t uiMax)
    {
        const size_t n = std::min(sText.size(), uiMax);
        Word(static_cast<uint32_t>(n));
        Raw(reinterpret_cast<const uint8_t*>(sText.data()), n);
    }
    // Leaves two bytes open for the length, which is known only when the content is complete. The
    // returned offset must be passed to EndElement.
    uint32_t BeginElement(uint8_t ucTag)
    {
        const uint32_t uiStart = m_uiPosition;
        Byte(ucTag);
        Skip(2);
        return uiStart;
    }
    void EndElement(uint32_t uiStart)
    {
        // After a failure the start offset may not have a complete element head behind it, so
        // nothing may be patched.
        if (!m_bOk) {
            return;
        }
        // The 3 bytes of tag and length do not count. An action element starting at offset 1 ends
        // at 9, so its length is 9 - 1 - 3 = 5.
        const uint32_t uiContent = m_uiPosition - uiStart - 3;
        // The length field has 16 bits; larger content fails the packet, since a shortened length
        // would make a reader lose its place.
        if (uiContent > 0xFFFF) {
            m_bOk = false;
            return;
        }
        m_p[uiStart + 1] = static_cast<uint8_t>(uiContent >> 8);
        m_p[uiStart + 2] = static_cast<uint8_t>(uiContent);
    }

private:
    uint8_t* m_p;
    uint32_t m_uiCapacity;
    uint32_t m_uiPosition = 0;
    bool m_bOk = true;
};

// Reads one element's content; a read that would cross the element's end
// fails and leaves the reader failed.
class CElementReader
{
public:
    // Start and end are offsets into the whole packet, not into the element. The data is not
    // copied and must outlive the reader.
    CElementReader(const uint8_t* pData, uint64_t uiStart, uint64_t uiEnd)
        : m_p(pData)
        , m_uiPosition(uiStart)
        , m_uiEnd(uiEnd)
    {
    }

    bool Ok() const { return m_bOk; }
    uint64_t Left() const { return m_bOk ? m_uiEnd - m_uiPosition : 0; }
    const uint8_t* Here() const { return m_p + m_uiPosition; }

    // A failure is permanent: later reads return zeros or empty text and do not move, so callers
    // may read a run of fields and test Ok once. The 64-bit sum cannot wrap for the 32-bit lengths
    // passed in.
    bool Has(uint64_t n)
    {
        if (m_bOk && m_uiPosition + n > m_uiEnd) {
            m_bOk = false;
        }
        return m_bOk;
    }
    uint32_t Byte() { return Has(1) ? m_p[m_uiPosition++] : 0; }
    uint32_t Word()
    {
        if (!Has(4)) {
            return 0;
        }
        uint32_t uiValue = 0;
        for (int i = 0; i < 4; ++i) {
            uiValue = uiValue << 8 | m_p[m_uiPosition++];
        }
        return uiValue;
    }
    int64_t Int64()
    {
        // The high half is read in a statement of its own, because the operands of | have no fixed
        // evaluation order and both calls move the position.
        const uint64_t uiHigh = Word();
        return static_cast<int64_t>(uiHigh << 32 | Word());
    }
    // The target array stays unchanged when the bytes are not there.
    template<size_t N> void Raw(std::array<uint8_t, N>& out)
    {
        if (Has(N)) {
            std::memcpy(out.data(), m_p + m_uiPosition, N);
            m_uiPosition += N;
        }
    }
    // Text up to the first NUL within the width.
    std::string Padded(size_t uiWidth)
    {
        if (!Has(uiWidth)) {
            return {};
        }
        const char* p = reinterpret_cast<const char*>(m_p + m_uiPosition);
        m_uiPosition += uiWidth;
        // The length is bounded by the width, so a field without a NUL yields its full width and
        // the read does not run into the next field.
        return std::string(p, strnlen(p, uiWidth));
    }
    // Keeps at most uiMax characters of the stated length.
    std::string Counted(size_t uiMax)
    {
        const uint32_t n = Word();
        // If the length word itself was missing, n is 0 but the reader has already failed, so this
        // still returns empty text.
        if (!Has(n)) {
            return {};
        }
        const char* p = reinterpret_cast<const char*>(m_p + m_uiPosition);
        // Advances by the stated length, not the shortened one, so the next field is read from its
        // proper place.
        m_uiPosition += n;
        return std::string(p, std::min<size_t>(n, uiMax));
    }

private:
    const uint8_t* m_p;
    uint64_t m_uiPosition;
    uint64_t m_uiEnd;
    bool m_bOk = true;
};

// The message is encoded straight into the packet buffer behind the fixed fields, without an
// intermediate copy. It carries no length of its own here; it takes up the rest of the element.
void WriteStatus(CPacketWriter& writer, uint8_t ucTag, TStatusElement& element)
{
    if (!element.bPresent) {
        return;
    }
    const uint32_t uiStart = writer.BeginElement(ucTag);
    writer.Word(element.uiProcess);
    writer.Word(static_cast<uint32_t>(element.iInstance));
    writer.Word(element.uiRepeats);
    writer.Padded(element.sComputerName, kText40);
    writer.Padded(element.sConcerningComputerName, kText40);
    writer.Word(element.uiConcerningProcess);
    writer.Word(static_cast<uint32_t>(element.iConcerningInstance));
    if (ucTag == eTagStatusV5) {
        writer.Int64(element.i64SendTime);
    }
    uint32_t uiMessageLength = 0;
    if (!writer.Ok() || !element.message.Encode(writer.Here(), writer.Room(), uiMessageLength)) {
        // Asks for one byte more than there is, which forces the writer into its failed state.
        // That way a message that does not encode fails the whole packet through the usual check.
        writer.Skip(writer.Room() + 1);
        return;
    }
    // Moves past the bytes Encode has just placed, so that EndElement counts them.
    writer.Skip(uiMessageLength);
    writer.EndElement(uiStart);
}

// Name, process, two bytes and instance take 50 bytes. ReadElement accepts a length of 66 only,
// which leaves 16 bytes, or four words, for auiWords.
void WriteLogOn(CPacketWriter& writer, const TLogOnElement& element)
{
    if (!element.bPresent) {
        return;
    }
    const uint32_t uiStart = writer.BeginElement(eTagLogOn);
    writer.Padded(element.sComputerName, kText40);
    for (const uint32_t uiWord : element.auiWords) {
        writer.Word(uiWord);
    }
    writer.Word(element.uiProcess);
    writer.Byte(element.uiLogonA);
    writer.Byte(element.uiLogonB);
    writer.Word(static_cast<uint32_t>(element.iInstance));
    writer.EndElement(uiStart);
}

void WriteAction(CPacketWriter& writer, const TGeneralActionElement& element)
{
    if (!element.bPresent) {
        return;
    }
    const uint32_t uiStart = writer.BeginElement(eTagAction);
    writer.Byte(element.uiAction);
    writer.Word(element.uiValue);
    writer.EndElement(uiStart);
}

// With empty counted text the content is 4 + 40 + 4 + 4 + 4 = 56 bytes, the minimum ReadElement
// asks for.
void WriteGeneralText(CPacketWriter& writer, const TGeneralTextElement& element)
{
    if (!element.bPresent) {
        return;
    }
    const uint32_t uiStart = writer.BeginElement(eTagGeneralText);
    writer.Word(element.uiValue1);
    writer.Padded(element.sText, kText40);
    writer.Word(element.uiValue2);
    writer.Word(element.uiValue3);
    writer.Counted(element.sCountedText, kMaxGeneralText);
    writer.EndElement(uiStart);
}

// The counted text stands in the middle, so the offsets of the fields after it depend on its
// length and must be found by reading in order.
void WriteDetail(CPacketWriter& writer, const TGeneralDetailElement& element)
{
    if (!element.bPresent) {
        return;
    }
    const uint32_t uiStart = writer.BeginElement(eTagDetail);
    writer.Byte(element.uiValue);
    writer.Raw(element.field15.data(), element.field15.size());
    writer.Counted(element.sCountedText, kMaxDetailText);
    writer.Raw(element.field19a.data(), element.field19a.size());
    writer.Raw(element.field19b.data(), element.field19b.size());
    writer.Padded(element.sText, kText40);
    writer.EndElement(uiStart);
}

void WriteCountedText(CPacketWriter& writer, const TCountedTextElement& element)
{
    if (!element.bPresent) {
        return;
    }
    const uint32_t uiStart = writer.BeginElement(eTagCountedText);
    writer.Counted(element.sCountedText, kMaxDetailText);
    writer.EndElement(uiStart);
}

// Serves two tags with the same layout. The content is 1 + 4 + 40 + 4 + 4 = 53 bytes, the exact
// length the reader demands.
void WriteHeader(CPacketWriter& writer, uint8_t ucTag, const TGeneralHeaderElement& element)
{
    if (!element.bPresent) {
        return;
    }
    const uint32_t uiStart = writer.BeginElement(ucTag);
    writer.Byte(element.uiType);
    writer.Word(element.uiValue1);
    writer.Padded(element.sText, kText40);
    writer.Word(element.uiValue2);
    writer.Word(element.uiValue3);
    writer.EndElement(uiStart);
}

void WriteTwoWords(CPacketWriter& writer, const TTwoWordElement& element)
{
    if (!element.bPresent) {
        return;
    }
    const uint32_t uiStart = writer.BeginElement(eTagTwoWords);
    writer.Word(element.uiValue1);
    writer.Word(element.uiValue2);
    writer.EndElement(uiStart);
}

void WriteWord(CPacketWriter& writer, const TWordElement& element)
{
    if (!element.bPresent) {
        return;
    }
    const uint32_t uiStart = writer.BeginElement(eTagWord);
    writer.Word(element.uiValue);
    writer.EndElement(uiStart);
}

// The list has no limit on entries here; EndElement sets it. An entry with a full 40-character
// name takes 48 bytes, so 1365 of them fit (4 + 65520 = 65524) and one more fails the packet.
void WriteNames(CPacketWriter& writer, const TNameListElement& element)
{
    if (!element.bPresent) {
        return;
    }
    const uint32_t uiStart = writer.BeginElement(eTagNames);
    writer.Word(static_cast<uint32_t>(element.entries.size()));
    for (const auto& entry : element.entries) {
        writer.Word(entry.uiId);
        writer.Counted(entry.sName, kMaxEntryName);
    }
    writer.EndElement(uiStart);
}

void WriteApplicationName(CPacketWriter& writer, const TApplicationNameElement& element)
{
    if (!element.bPresent) {
        return;
    }
    const uint32_t uiStart = writer.BeginElement(eTagApplicationName);
    writer.Padded(element.sApplicationName, kApplicationNameLength);
    writer.EndElement(uiStart);
}

// Shared by the general action packet and by general messages of one type, so an element added
// here appears in both.
void WriteGeneralMessageBody(CPacketWriter& writer, TStatusDataPacket& packet)
{
    WriteAction(writer, packet.action);
    WriteGeneralText(writer, packet.generalText);
    WriteDetail(writer, packet.generalDetail);
    WriteCountedText(writer, packet.countedText);
    WriteApplicationName(writer, packet.applicationName);
}

// Reads the fields of a status element; false when its message does not decode.
bool ReadStatus(CElementReader& reader, bool bWithSendTime, TStatusElement& element)
{
    element.uiProcess = reader.Word();
    element.iInstance = static_cast<int32_t>(reader.Word());
    element.uiRepeats = reader.Word();
    element.sComputerName = reader.Padded(kText40);
    element.sConcerningComputerName = reader.Padded(kText40);
    element.uiConcerningProcess = reader.Word();
    element.iConcerningInstance = static_cast<int32_t>(reader.Word());
    element.i64SendTime = bWithSendTime ? reader.Int64() : 0;
    // The message receives everything left in the element. An element length has 16 bits, so the
    // narrowing loses nothing.
    if (!reader.Ok() || !element.message.Decode(reader.Here(), static_cast<uint32_t>(reader.Left()))) {
        return false;
    }
    element.bPresent = true;
    return true;
}

// Skipped means the element is ignored and decoding goes on with the next one; failed ends the
// decoding of the packet.
enum class EElementResult { eSkipped, eAccepted, eFailed };

bool TypeIn(uint32_t uiType, std::initializer_list<uint32_t> types)
{
    return std::find(types.begin(), types.end(), uiType) != types.end();
}

// An element that does not belong to the packet type or has the wrong length is skipped, not
// treated as an error. If a tag occurs more than once, the last accepted element wins.
EElementResult ReadElement(
    TStatusDataPacket& packet, uint8_t ucTag, CElementReader& reader, uint32_t uiLength)
{
    const uint32_t uiType = packet.uiPacketType;
    // Fields are read into a copy first so that an element that turns out to
    // cross its end leaves the record as it was.
    const auto accept = [&reader](auto& target, auto& read) {
        // Reached when a counted text states more than the element holds: a general text of 60
        // bytes has 4 left for its text, so a stated length of 10 skips the element.
        if (!reader.Ok()) {
            return EElementResult::eSkipped;
        }
        read.bPresent = true;
        target = std::move(read);
        return EElementResult::eAccepted;
    };
    switch (ucTag) {
    case eTagLogOn: {
        if (uiType != eLogOnPacket || uiLength != 66) {
            return EElementResult::eSkipped;
        }
        TLogOnElement element;
        element.sComputerName = reader.Padded(kText40);
        for (uint32_t& uiWord : element.auiWords) {
            uiWord = reader.Word();
        }
        element.uiProcess = reader.Word();
        element.uiLogonA = reader.Byte();
        element.uiLogonB = reader.Byte();
        element.iInstance = static_cast<int32_t>(reader.Word());
        return accept(packet.logOn, element);
    }
    case eTagStatusV4:
        // The minimum length guarantees that the fixed fields can be read, so a failure after this
        // point comes from the message.
        if (!TypeIn(uiType, {2, 3}) || uiLength < kStatusFixedPart) {
            return EElementResult::eSkipped;
        }
        return ReadStatus(reader, false, packet.statusV4) ? EElementResult::eAccepted
                                                          : EElementResult::eFailed;
    case eTagStatusV5:
        if (!TypeIn(uiType, {2, 3, 10}) || uiLength < kStatusV5FixedPart) {
            return EElementResult::eSkipped;
        }
        return ReadStatus(reader, true, packet.statusV5) ? EElementResult::eAccepted
                                                         : EElementResult::eFailed;
    case eTagAction: {
        if (!TypeIn(uiType, {4, 6}) || uiLength != 5) {
            return EElementResult::eSkipped;
        }
        TGeneralActionElement element;
        element.uiAction = reader.Byte();
        element.uiValue = reader.Word();
        return accept(packet.action, element);
    }
    case eTagGeneralText: {
        // A minimum, not an exact length, because the counted text varies.
        if (!TypeIn(uiType, {4, 6}) || uiLength < 56) {
            return EElementResult::eSkipped;
        }
        TGeneralTextElement element;
        element.uiValue1 = reader.Word();
        element.sText = reader.Padded(kText40);
        element.uiValue2 = reader.Word();
        element.uiValue3 = reader.Word();
        element.sCountedText = reader.Counted(kMaxGeneralText);
        return accept(packet.generalText, element);
    }
    case eTagDetail: {
        if (!TypeIn(uiType, {4, 6}) || uiLength < 98) {
            return EElementResult::eSkipped;
        }
        TGeneralDetailElement element;
        element.uiValue = reader.Byte();
        reader.Raw(element.field15);
        element.sCountedText = reader.Counted(kMaxDetailText);
        reader.Raw(element.field19a);
        reader.Raw(element.field19b);
        element.sText = reader.Padded(kText40);
        return accept(packet.generalDetail, element);
    }
    case eTagCountedText: {
        if (uiType != eGeneralActionPacket || uiLength < 4) {
            return EElementResult::eSkipped;
        }
        TCountedTextElement element;
        element.sCountedText = reader.Counted(kMaxDetailText);
        return accept(packet.countedText, element);
    }
    case eTagHeader16:
    case eTagMessage: {
        // Both tags share one layout, but each belongs to a single packet type, and the tag also
        // decides which member receives the result.
        const uint32_t uiWanted = ucTag == eTagHeader16 ? 5 : 6;
        if (uiType != uiWanted || uiLength != 53) {
            return EElementResult::eSkipped;
        }
        TGeneralHeaderElement element;
        element.uiType = reader.Byte();
        element.uiValue1 = reader.Word();
        element.sText = reader.Padded(kText40);
        element.uiValue2 = reader.Word();
        element.uiValue3 = reader.Word();
        return accept(ucTag == eTagHeader16 ? packet.header16 : packet.message, element);
    }
    case eTagTwoWords: {
        if (uiType != 5 || uiLength != 8) {
            return EElementResult::eSkipped;
        }
        TTwoWordElement element;
        element.uiValue1 = reader.Word();
        element.uiValue2 = reader.Word();
        return accept(packet.twoWords, element);
    }
    case eTagWord: {
        if (uiType != 5 || uiLength != 4) {
            return EElementResult::eSkipped;
        }
        TWordElement element;
        element.uiValue = reader.Word();
        return accept(packet.word, element);
    }
    case eTagNames: {
        if (uiType != eGeneralMessagePacket || uiLength < 4) {
            return EElementResult::eSkipped;
        }
        TNameListElement element;
        const uint32_t uiCount = reader.Word();
        // The count comes from the packet, so the loop also ends at the first failed read; the
        // list grows with the bytes present and not with the number stated.
        for (uint32_t i = 0; i < uiCount && reader.Ok(); ++i) {
            TNameListElement::TEntry entry;
            // An entry needs at least its id and a name length. Falling short marks the reader as
            // failed, which the check after the loop picks up.
            if (!reader.Has(8)) {
                break;
            }
            entry.uiId = reader.Word();
            entry.sName = reader.Counted(kMaxEntryName);
            element.entries.push_back(std::move(entry));
        }
        // A list that breaks off fails the whole packet, while the other elements read through
        // accept are merely skipped in that case.
        if (!reader.Ok()) {
            return EElementResult::eFailed;
        }
        return accept(packet.names, element);
    }
    // Accepted in any packet type; only the length is checked.
    case eTagApplicationName: {
        if (uiLength != kApplicationNameLength) {
            return EElementResult::eSkipped;
        }
        TApplicationNameElement element;
        element.sApplicationName = reader.Padded(kApplicationNameLength);
        return accept(packet.applicationName, element);
    }
    // Unknown tags are passed over by their length, so a packet with additional elements still
    // decodes.
    default:
        return EElementResult::eSkipped;
    }
}

} // namespace

// Resets only the presence flags. Texts and numbers keep their old values, so bPresent must be
// tested before a field is used. A new element type needs its flag in this list, or it would seem
// present in the next packet decoded into the same record.
void TStatusDataPacket::Clear()
{
    for (bool* pFlag :
        {&logOn.bPresent, &statusV4.bPresent, &statusV5.bPresent, &action.bPresent, &generalText.bPresent,
            &generalDetail.bPresent, &countedText.bPresent, &header16.bPresent, &twoWords.bPresent,
            &word.bPresent, &message.bPresent, &names.bPresent, &applicationName.bPresent}) {
        *pFlag = false;
    }
}

// On failure the length is 0, but the buffer may already hold part of a packet. The order of the
// calls below is the order of the elements on the wire.
bool EncodeStatusDataPacket(
    TStatusDataPacket& packet, uint8_t* pBuffer, uint32_t uiCapacity, uint32_t& uiLength)
{
    uiLength = 0;
    CPacketWriter writer(pBuffer, uiCapacity);
    writer.Byte(packet.uiPacketType);
    switch (packet.uiPacketType) {
    case eLogOnPacket:
        WriteLogOn(writer, packet.logOn);
        WriteApplicationName(writer, packet.applicationName);
        break;
    case eStatusPacket:
    case eClearStatusPacket:
    case eOpenProblemsResentPacket:
        WriteStatus(writer, eTagStatusV4, packet.statusV4);
        WriteStatus(writer, eTagStatusV5, packet.statusV5);
        WriteApplicationName(writer, packet.applicationName);
        break;
    case eGeneralActionPacket:
        WriteGeneralMessageBody(writer, packet);
        break;
    case 5:
        WriteHeader(writer, eTagHeader16, packet.header16);
        WriteTwoWords(writer, packet.twoWords);
        WriteWord(writer, packet.word);
        WriteApplicationName(writer, packet.applicationName);
        break;
    case eGeneralMessagePacket:
        WriteHeader(writer, eTagMessage, packet.message);
        WriteNames(writer, packet.names);
        // Only the low byte is compared because only that byte is written: a uiType of 0x102
        // reaches the receiver as 2.
        if (packet.message.bPresent && (packet.message.uiType & 0xFF) == 2) {
            WriteApplicationName(writer, packet.applicationName);
            WriteGeneralMessageBody(writer, packet);
        }
        break;
    // Other types yield a packet of just the type byte, and that counts as success.
    default:
        break;
    }
    // One check is enough, since a failure in any write above persists.
    if (!writer.Ok()) {
        return false;
    }
    uiLength = writer.Position();
    return true;
}

// Types 1 to 10 are accepted, including those with few or no elements of their own. Once the first
// check has passed, the record is cleared, so a later failure leaves it with whatever had been
// accepted until then.
bool DecodeStatusDataPacket(TStatusDataPacket& packet, const uint8_t* pData, uint32_t uiLength)
{
    // The length is tested first, so an empty packet is refused without touching the data.
    if (uiLength == 0 || pData[0] == 0 || pData[0] > 10) {
        return false;
    }
    packet.Clear();
    packet.uiPacketType = pData[0];
    uint64_t uiPosition = 1;
    // One or two bytes left at the end cannot hold an element head and are ignored.
    while (uiPosition + 3 <= uiLength) {
        const uint8_t ucTag = pData[uiPosition];
        // The length bytes 01 04 give 260.
        const uint32_t uiElementLength
            = static_cast<uint32_t>(pData[uiPosition + 1] << 8 | pData[uiPosition + 2]);
        uiPosition += 3;
        // An element that reaches past the packet fails it, because the start of the next element
        // would be unknown.
        if (uiPosition + uiElementLength > uiLength) {
            return false;
        }
        CElementReader reader(pData, uiPosition, uiPosition + uiElementLength);
        if (ReadElement(packet, ucTag, reader, uiElementLength) == EElementResult::eFailed) {
            return false;
        }
        // Moves by the stated length whatever ReadElement consumed, so skipped elements and unread
        // bytes do not shift the next one.
        uiPosition += uiElementLength;
    }
    return true;
}

} // namespace Zeq::Ng::Fcr
