/*
 * Turns a message's IEs into a run of records and back, each record holding an identifier, a
 * content length and the content. IEs are entered with AddIE until the table is built; encode,
 * decode, Clear and ToString build it first, since they work from its entries. Encoding writes the
 * present IEs in table order and then the unknown records kept by the last decode, retrying in a
 * larger buffer when the room runs out. Decoding takes flat IEs in definition order on a fast path
 * and falls back to a search for any other record. Nested messages share the calling thread's
 * codec context with the outermost one, which alone begins and ends it.
 */
#include "framework/messaging/Message.h"

#include "framework/messaging/BinaryField.h"
#include "framework/messaging/ByteOrder.h"
#include "framework/messaging/CodecContext.h"
#include "framework/messaging/CodecPlan.h"
#include "framework/messaging/CodecText.h"
#include "framework/messaging/FlatCodec.h"
#include "framework/messaging/IE.h"
#include "framework/messaging/IEConstructionStack.h"
#include "framework/messaging/IEMessageMethods.h"
#include "framework/messaging/MessageBuffer.h"
#include "framework/messaging/MessageHolder.h"
#include "framework/messaging/StatusSink.h"
#include "util/md5/MD5Checksum.h"

#include <cstring>
#include <type_traits>

namespace Zeq::Ng::Messaging {
namespace {

// Eight bytes of identifier and four of content length. The length does not count the head, so an
// IE with 5 bytes of content takes 17.
constexpr uint32_t kRecordHeadSize = 12;

// Holds the calling thread's codec context for the outermost encode or
// decode and lets it go on every way out.
class COutermostEncode
{
public:
    explicit COutermostEncode(CMessageBuffer& buffer) { CCodecContext::Get().BeginEncode(&buffer); }
    ~COutermostEncode() { CCodecContext::Get().EndEncode(); }
    COutermostEncode(const COutermostEncode&) = delete;
    COutermostEncode& operator=(const COutermostEncode&) = delete;
};

// Begins a decode on the thread's context only where no error target is set yet. A nested decode
// finds one and leaves the context to the outer decode.
class COutermostDecode
{
public:
    explicit COutermostDecode(std::string* psErrorText)
        : m_bOutermost(CCodecContext::Get().GetErrorTarget() == nullptr)
    {
        if (m_bOutermost) {
            CCodecContext::Get().BeginDecode(psErrorText);
        }
    }
    ~COutermostDecode()
    {
        if (m_bOutermost) {
            CCodecContext::Get().EndDecode();
        }
    }
    COutermostDecode(const COutermostDecode&) = delete;
    COutermostDecode& operator=(const COutermostDecode&) = delete;

private:
    // Kept from construction, so that only the object that began the decode ends it.
    bool m_bOutermost;
};

} // namespace

CMessage::CMessage()
{
    // The base constructor runs before the members of a derived message are built, so the owner is
    // already set when IE members are constructed. The frame is reset first and the owner set
    // after it.
    auto& stack = CIEConstructionStack::Get();
    stack.ResetFrame();
    stack.SetOwnerMessage(this);
}

CMessage::~CMessage()
{
    CIEConstructionStack::Forget(this);
}

// Takes over only the unknown records. The IE table holds pointers to this message's own IEs and
// must not be replaced by pointers into the other message; the IE values are not copied here.
CMessage& CMessage::operator=(const CMessage& other)
{
    if (this != &other) {
        m_unknownIEs = other.m_unknownIEs;
    }
    return *this;
}

void CMessage::AddIE(CIEMessageMethods* pIE)
{
    // An IE built after the table is no member of this message.
    if (!m_bTableBuilt) {
        m_ies.push_back({pIE, 0, false});
    }
}

// Runs its work once per message; after that AddIE takes no more entries. When Bind succeeds the
// plan has served the whole table and the loop below is skipped.
void CMessage::InitIETable() const
{
    if (m_bTableBuilt) {
        return;
    }
    if (!CMessagePlan::Get(*this).Bind(*this)) {
        // Not like the first message of the class: every identifier from its name.
        for (size_t n = 0; n < m_ies.size(); ++n) {
            auto& ie = m_ies[n];
            ie.uiId = Md5Hash64OfCharString(ie.pIE->GetName());
            // Compares with the earlier entries only, which already have their identifiers; the
            // later ones are still unset.
            for (size_t k = 0; k < n; ++k) {
                if (m_ies[k].uiId == ie.uiId) {
                    DefinitionError("IE \"%s\" has the identifier of IE \"%s\"", ie.pIE->GetName(),
                        m_ies[k].pIE->GetName());
                }
            }
            ie.pIE->SetId(ie.uiId);
        }
    }
    m_bTableBuilt = true;
}

template<class TMethods> bool CMessage::DecodeIE(TMethods& methods, const uint8_t* pData, uint32_t uiLength)
{
    if constexpr (std::is_same_v<TMethods, CIE::CPrivate>) {
        // The decode of a plain IE, its member list's inlined where flat.
        if (CFlatCodec::CanDecode(methods.m_memberList, pData, uiLength)) {
            // Set before the content is read; the caller clears the IE if the decode fails, so
            // presence does not outlast a failure.
            methods.m_bPresent = true;
            return CFlatCodec::Decode(methods.m_memberList, pData, uiLength);
        }
    }
    return methods.Decode(pData, uiLength);
}

template<class TMethods>
[[gnu::always_inline]] inline bool CMessage::EncodeIE(const TMethods& methods, uint8_t* pOut, uint32_t uiRoom, uint32_t& uiWritten)
{
    if constexpr (std::is_same_v<TMethods, CIE::CPrivate>) {
        // The encode of a plain IE, its member list's inlined where flat.
        if (CFlatCodec::CanEncode(methods.m_memberList)) {
            return CFlatCodec::Encode(methods.m_memberList, pOut, uiRoom, uiWritten);
        }
    }
    return methods.Encode(pOut, uiRoom, uiWritten);
}

// The bPlain flag is what permits the static_cast, so it must be true only for a CIE::CPrivate.
// The function is instantiated for both types and has to return the same type for each.
template<class TFunction> auto CMessage::WithIE(const TIEEntry& ie, TFunction function)
{
    return ie.bPlain ? function(*static_cast<CIE::CPrivate*>(ie.pIE)) : function(*ie.pIE);
}

void CMessage::Clear()
{
    InitIETable();
    for (const auto& ie : m_ies) {
        WithIE(ie, [](auto& methods) { methods.Clear(); });
    }
    m_unknownIEs.clear();
}

// Returns false as soon as something does not fit, leaving the encoded length at 0 and possibly
// some records already written. The caller then starts over from the first record.
bool CMessage::EncodeRecords(uint8_t* pOut, uint32_t uiRoom)
{
    uint32_t position = 0;
    m_uiEncodedLength = 0;
    for (const auto& ie : m_ies) {
        uint32_t length = 0;
        bool bPresent = true;
        const bool bFits = WithIE(ie, [&](const auto& methods) {
            // An absent IE is no lack of room: it returns true here and bPresent makes the loop
            // skip the record.
            if (!methods.IsPresent()) {
                bPresent = false;
                return true;
            }
            // The position never passes uiRoom, so the subtraction cannot wrap. With room 100 and
            // position 90 only 10 bytes are left, too few for a head, and EncodeIE is not called.
            return uiRoom - position >= kRecordHeadSize
                && EncodeIE(methods, pOut + position + kRecordHeadSize, uiRoom - position - kRecordHeadSize,
                    length);
        });
        if (!bFits) {
            return false;
        }
        if (!bPresent) {
            continue;
        }
        // The head is written after the content, because the length is known only once EncodeIE
        // has run.
        WriteUInt64(pOut + position, ie.uiId);
        WriteUInt32(pOut + position + 8, length);
        position += kRecordHeadSize + length;
    }
    // These records were stored with their heads, so they are copied as they came. They follow the
    // known IEs, wherever they stood in the decoded data.
    for (const auto& record : m_unknownIEs) {
        if (uiRoom - position < record.size()) {
            return false;
        }
        std::memcpy(pOut + position, record.data(), record.size());
        position += static_cast<uint32_t>(record.size());
    }
    m_uiEncodedLength = position;
    return true;
}

// The encoded length counts from uiOffset, while m_pEncodedData points to the start of the buffer,
// in front of the offset. The nested path does not set that pointer and reports its result through
// the context.
void CMessage::EncodeInto(CMessageBuffer& buffer, uint32_t uiOffset)
{
    InitIETable();
    auto& context = CCodecContext::Get();
    if (context.GetCurrentBuffer() != nullptr) {
        // Nested: inside the running encode's buffer, which only the outermost encode grows.
        const bool bFits = uiOffset <= buffer.GetCapacity()
            && EncodeRecords(buffer.GetData() + uiOffset, buffer.GetCapacity() - uiOffset);
        context.SetSuccess(bFits);
        return;
    }
    const COutermostEncode outermost(buffer);
    // An offset equal to the capacity would leave no room at all, so the buffer grows for that
    // case too.
    while (uiOffset >= buffer.GetCapacity()) {
        buffer.Grow();
    }
    // Each pass encodes the whole message again and asks the buffer anew for its data and
    // capacity, which Grow may have changed. Success is set again first, so that a failed pass
    // does not mark the next one.
    for (;;) {
        context.SetSuccess(true);
        if (EncodeRecords(buffer.GetData() + uiOffset, buffer.GetCapacity() - uiOffset)) {
            break;
        }
        buffer.Grow();
    }
    m_pEncodedData = buffer.GetData();
}

// Within a running encode the message goes into that encode's buffer, otherwise into the shared
// one.
void CMessage::EncodeWithOffset(uint32_t uiOffset)
{
    CMessageBuffer* pRunning = CCodecContext::Get().GetCurrentBuffer();
    EncodeInto(pRunning != nullptr ? *pRunning : GetSharedEncodeBuffer(), uiOffset);
}

void CMessage::Encode()
{
    // Leaves m_uiHeaderReserve bytes in front of the records. The result stays in the shared
    // buffer, so a later encode there can overwrite it.
    EncodeInto(GetSharedEncodeBuffer(), m_uiHeaderReserve);
}

bool CMessage::DecodeField(const CBinaryField& field)
{
    return Decode(field.GetData(), field.GetLength());
}

bool CMessage::DecodeData(const uint8_t* pData, uint32_t uiLength)
{
    return Decode(pData, uiLength);
}

bool CMessage::Decode(const uint8_t* pData, uint32_t uiLength)
{
    InitIETable();
    const CIEMessageMethods* pFailedIE = nullptr;
    bool bDecoded = false;
    {
        // The inner block ends an outermost decode before the failure is reported, so the status
        // sink is not called inside this decode's context.
        const COutermostDecode outermost(&m_sError);
        bDecoded = DecodeRecords(pData, uiLength, pFailedIE);
    }
    if (!bDecoded) {
        ReportDecodeFailure(pFailedIE);
    }
    return bDecoded;
}

// After a failure the IEs decoded before the bad record keep their values, and those not yet
// reached are cleared. An empty input succeeds and leaves every IE cleared.
bool CMessage::DecodeRecords(const uint8_t* pData, uint32_t uiLength, const CIEMessageMethods*& pFailedIE)
{
    m_unknownIEs.clear();
    // The IEs before uiSettled are cleared or decoded by this decode and the
    // others are cleared when it ends: an IE whose record comes in order is
    // touched once.
    size_t uiSettled = 0;
    const bool bDecoded = DecodeRecordsInto(pData, uiLength, pFailedIE, uiSettled);
    for (; uiSettled < m_ies.size(); ++uiSettled) {
        ClearIE(m_ies[uiSettled]);
    }
    return bDecoded;
}

void CMessage::ClearIE(const TIEEntry& ie)
{
    WithIE(ie, [](auto& methods) { methods.Clear(); });
}

// Returns false only when the content of a flat IE fails to decode. Any other obstacle ends the
// run with true and the position still on that record, for DecodeRecordsInto to handle or to
// report.
bool CMessage::DecodeFlatRun(const uint8_t* pData, uint32_t uiLength, uint32_t& uiPosition, size_t& uiSettled,
    const CIEMessageMethods*& pFailedIE)
{
    // The records of flat IEs in definition order, the common case, each
    // the first of its IE: no search and no clear.
    const TIEEntry* pIEs = m_ies.data();
    const size_t count = m_ies.size();
    uint32_t position = uiPosition;
    size_t index = uiSettled;
    for (; index < count && uiLength - position >= kRecordHeadSize; ++index) {
        const TIEEntry& ie = pIEs[index];
        const uint32_t length = ReadUInt32(pData + position + 8);
        // The length is compared with what is left, not added to the position, so a huge value
        // cannot wrap. With 40 bytes, position 12 and the head taken off, 16 remain and a length
        // of 17 stops the run.
        if (!ie.bPlain || ReadUInt64(pData + position) != ie.uiId
            || length > uiLength - position - kRecordHeadSize) {
            break;
        }
        auto& methods = *static_cast<CIE::CPrivate*>(ie.pIE);
        const uint8_t* pContent = pData + position + kRecordHeadSize;
        if (!CFlatCodec::CanDecode(methods.m_memberList, pContent, length)) {
            break;
        }
        methods.m_bPresent = true;
        if (!CFlatCodec::Decode(methods.m_memberList, pContent, length)) {
            methods.Clear();
            pFailedIE = ie.pIE;
            // The failed IE has just been cleared and counts as settled, so DecodeRecords does not
            // clear it again.
            uiSettled = index + 1;
            return false;
        }
        position += kRecordHeadSize + length;
    }
    uiPosition = position;
    uiSettled = index;
    return true;
}

bool CMessage::DecodeRecordsInto(
    const uint8_t* pData, uint32_t uiLength, const CIEMessageMethods*& pFailedIE, size_t& uiSettled)
{
    const TIEEntry* pIEs = m_ies.data();
    const size_t count = m_ies.size();
    uint32_t position = 0;
    size_t uiNext = 0;
    while (position < uiLength) {
        // Each pass tries the fast path again, so the run resumes after an unknown or out-of-order
        // record.
        if (!DecodeFlatRun(pData, uiLength, position, uiSettled, pFailedIE)) {
            return false;
        }
        uiNext = uiSettled;
        if (position == uiLength) {
            break;
        }
        // Leftover bytes too short for a head fail the decode: of 30 bytes, a first record of 22
        // leaves 8.
        if (uiLength - position < kRecordHeadSize) {
            m_sError = Format("CMessage::Decode - IE hash value and length over message boundary. "
                              "uiMessageLength %u, uiBufferPosition %u",
                uiLength, position);
            return false;
        }
        const uint64_t id = ReadUInt64(pData + position);
        const uint32_t length = ReadUInt32(pData + position + 8);
        if (length > uiLength - position - kRecordHeadSize) {
            m_sError = Format("CMessage::Decode - IE contents over message boundary. uiMessageLength %u, "
                              "uiBufferPosition of contents %u, uiCurrentIELength %u",
                uiLength, position + kRecordHeadSize, length);
            return false;
        }
        // Records mostly come in definition order: look from the IE after
        // the last one found, round to it.
        size_t uiFound = uiNext < count && pIEs[uiNext].uiId == id ? uiNext : count;
        // The value count means not found. With 4 IEs and uiNext 3 the search visits 3, 0, 1, 2;
        // when uiNext equals count it wraps to 0 at once.
        for (size_t n = 0, k = uiNext; uiFound == count && n < count; ++n, ++k) {
            if (k == count) {
                k = 0;
            }
            if (pIEs[k].uiId == id) {
                uiFound = k;
            }
        }
        if (uiFound == count) {
            // Stored whole, head included, so that EncodeRecords can write it out again unchanged.
            m_unknownIEs.emplace_back(pData + position, pData + position + kRecordHeadSize + length);
            position += kRecordHeadSize + length;
            continue;
        }
        uiNext = uiFound + 1;
        const TIEEntry& found = pIEs[uiFound];
        // A repeated record replaces the earlier one whole. The first record
        // of an IE finds its state from before this decode, which a flat
        // decode overwrites whole; other IEs are cleared first.
        bool bClear = true;
        // IEs that were skipped over are cleared now, because they will count as settled. With
        // uiSettled 1 and a record for IE 3, IEs 1 and 2 are cleared and uiSettled becomes 4; a
        // later record for IE 2 then takes the path of a repeated one.
        if (uiFound >= uiSettled) {
            for (; uiSettled < uiFound; ++uiSettled) {
                ClearIE(pIEs[uiSettled]);
            }
            uiSettled = uiFound + 1;
            bClear = !found.bPlain || !static_cast<CIE::CPrivate*>(found.pIE)->m_memberList.IsFlat();
        }
        const bool bDecoded = WithIE(found, [&](auto& methods) {
            if (bClear) {
                methods.Clear();
            }
            if (DecodeIE(methods, pData + position + kRecordHeadSize, length)) {
                return true;
            }
            // No IE stays present with half of its values.
            methods.Clear();
            return false;
        });
        if (!bDecoded) {
            pFailedIE = found.pIE;
            return false;
        }
        position += kRecordHeadSize + length;
    }
    return true;
}

// Does nothing without a sink. The text lists every IE of the definition, present or not, as in
// "[A][B]". pFailedIE is null when a record overran the message, and the report then has no IE
// name field.
void CMessage::ReportDecodeFailure(const CIEMessageMethods* pFailedIE) const
{
    IStatusSink* pSink = GetStatusSink();
    if (pSink == nullptr) {
        return;
    }
    TStatusReport report;
    report.iStatusType = kStatusTypeUnattended;
    report.iStatusNumber = kStatusDecodeFailed;
    std::string text = m_sError + " - Message definition contains IEs:";
    for (const auto& ie : m_ies) {
        text += '[';
        text += ie.pIE->GetName();
        text += ']';
    }
    report.fields.push_back({kStatusFieldErrorText, std::move(text)});
    if (pFailedIE != nullptr) {
        report.fields.push_back({kStatusFieldIEName, pFailedIE->GetName()});
    }
    pSink->SendStatusMessage(report);
}

std::string CMessage::ToString(int iIndent) const
{
    InitIETable();
    std::string text;
    for (const auto& ie : m_ies) {
        if (ie.pIE->IsPresent()) {
            ie.pIE->Print(iIndent, text);
        }
    }
    for (const auto& record : m_unknownIEs) {
        AppendIndent(text, iIndent);
        // The length shown includes the head: 5 bytes of content print as 17.
        AppendFormat(text, "Unknown Information Element, length %u\n", static_cast<unsigned>(record.size()));
    }
    // Drops the line ends after the last line; a message with nothing to print gives an empty
    // string.
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

} // namespace Zeq::Ng::Messaging
