/*
 * Walks one ordered list of members, each entry holding either a field or a nested IE, to clear,
 * encode, decode, compare, merge and print them. Fields carry no tag on the wire, so sender and
 * receiver depend on the same registration order, and the left-out header names a field by its
 * 1-based place in that order. Encode and Decode first offer the work to CFlatCodec and otherwise
 * go member by member. Adding a member discards the clear list and the flat plan, as both describe
 * the list as it was.
 */
#include "framework/messaging/IEMemberList.h"

#include "framework/messaging/ByteOrder.h"
#include "framework/messaging/CodecText.h"
#include "framework/messaging/Fields.h"
#include "framework/messaging/FlatCodec.h"
#include "framework/messaging/IE.h"
#include "framework/messaging/IEConstructionStack.h"
#include "framework/messaging/IEMessageMethods.h"

#include <cstring>
#include <type_traits>

namespace Zeq::Ng::Messaging {

CIEMemberList::CIEMemberList(IUserIE* pOwner)
    : m_pOwner(pOwner)
{
    CIEConstructionStack::Get().SetCurrentList(this);
}

CIEMemberList::~CIEMemberList()
{
    // The constructor handed this pointer to the construction stack, which must not keep it beyond
    // the life of the list.
    CIEConstructionStack::Forget(this);
}

// The member entries, the clear list, the plan and the owner stay as they are: the entries point
// at fields and IEs of this object, and copied ones would reach into the other object.
CIEMemberList& CIEMemberList::operator=(const CIEMemberList& other)
{
    if (this != &other) {
        m_uiVersion = other.m_uiVersion;
        m_unknownTrailingBytes = other.m_unknownTrailingBytes;
    }
    return *this;
}

bool CIEMemberList::Contains(const void* pAddress) const
{
    // The owner may be under construction: its size is that of the class
    // whose constructor runs, which is the range its members lie in.
    const auto* pStart = static_cast<const uint8_t*>(dynamic_cast<const void*>(m_pOwner));
    const auto* p = static_cast<const uint8_t*>(pAddress);
    // std::less orders pointers into different objects too, where a plain comparison is
    // unspecified. The range is half open: the address just past the owner is not contained.
    return std::less_equal<>()(pStart, p) && std::less<>()(p, pStart + m_pOwner->GetSize());
}

void CIEMemberList::AddField(CFieldIEMethods* pField)
{
    // Only the pointer is stored, so the field must outlive its use through this list. The kind
    // starts as eOther, which is correct for every field class because it takes the virtual calls.
    m_members.push_back({pField, nullptr});
    m_bClearListBuilt = false;
    m_pFlatPlan = nullptr;
}

void CIEMemberList::AddNestedIE(CIEMessageMethods* pIE)
{
    m_members.push_back({nullptr, pIE});
    m_bClearListBuilt = false;
    m_pFlatPlan = nullptr;
}

void CIEMemberList::ClearMembers()
{
    // Most members keep their values on a clear: the others are listed
    // once, when every member's class is complete.
    if (!m_bClearListBuilt) {
        m_clearedMembers.clear();
        // Nested IEs are always listed; a field is listed only if it asks for it. An empty result
        // lets later calls of Clear skip this method altogether.
        for (const auto& member : m_members) {
            if (member.pIE != nullptr || member.pField->NeedsResetOnClear()) {
                m_clearedMembers.push_back(member);
            }
        }
        m_bClearListBuilt = true;
    }
    for (const auto& member : m_clearedMembers) {
        if (member.kind == EMemberKind::ePlainIE) {
            static_cast<CIE::CPrivate*>(member.pIE)->Clear();
        } else if (member.pIE != nullptr) {
            member.pIE->Clear();
        } else {
            member.pField->ResetOnClear();
        }
    }
}

namespace {

// Calls function with the field's value part, as its exact class where the
// kind names one: function then calls it without virtual dispatch.
template<class TFunction>
[[gnu::always_inline]] inline bool WithElement(CFieldIEMethods& field, EMemberKind kind, TFunction function)
{
    // The casts are unchecked, so a kind must name the field's exact class; a wrong one is
    // undefined behaviour.
    switch (kind) {
    case EMemberKind::eUnsignedInt:
        return function(static_cast<CUnsignedIntField&>(field));
    case EMemberKind::eInt:
        return function(static_cast<CIntField&>(field));
    case EMemberKind::eUnsignedInt64:
        return function(static_cast<CUnsignedInt64Field&>(field));
    case EMemberKind::eInt64:
        return function(static_cast<CInt64Field&>(field));
    case EMemberKind::eByte:
        return function(static_cast<CByteField&>(field));
    case EMemberKind::eBool:
        return function(static_cast<CBoolField&>(field));
    case EMemberKind::eString:
        return function(static_cast<CStringField&>(field));
    // With both kinds named instead of a default, a compiler that checks switches over enums can
    // report an enumerator added later.
    case EMemberKind::eOther:
    case EMemberKind::ePlainIE:
        break;
    }
    return function(field.GetElement());
}

// Qualified calls: the kinds name exact classes, so they reach the
// functions that the virtual calls would.
template<class TElement>
[[gnu::always_inline]] inline bool EncodeExact(
    const TElement& element, uint8_t* pOut, uint32_t uiRoom, uint32_t& uiWritten)
{
    // In the generic case the static type is only the base class, and a qualified call would
    // bypass the override, so this branch has to stay virtual.
    if constexpr (std::is_same_v<TElement, CEncodableField>) {
        return element.Encode(pOut, uiRoom, uiWritten);
    } else {
        return element.TElement::Encode(pOut, uiRoom, uiWritten);
    }
}

template<class TElement>
[[gnu::always_inline]] inline bool DecodeExact(
    TElement& element, const uint8_t* pData, uint32_t uiLength, uint32_t& uiConsumed)
{
    if constexpr (std::is_same_v<TElement, CEncodableField>) {
        return element.Decode(pData, uiLength, uiConsumed);
    } else {
        return element.TElement::Decode(pData, uiLength, uiConsumed);
    }
}

} // namespace

[[gnu::always_inline]] inline bool CIEMemberList::EncodeField(
    const TMember& member, uint8_t* pOut, uint32_t uiRoom, uint32_t& uiWritten)
{
    return WithElement(*member.pField, member.kind,
        [&](auto& element) { return EncodeExact(element, pOut, uiRoom, uiWritten); });
}

[[gnu::always_inline]] inline bool CIEMemberList::DecodeField(
    const TMember& member, const uint8_t* pData, uint32_t uiLength, uint32_t& uiConsumed)
{
    return WithElement(*member.pField, member.kind,
        [&](auto& element) { return DecodeExact(element, pData, uiLength, uiConsumed); });
}

// Unlike ClearMembers, this resets every kind of field. Decoding uses it for members the sender
// did not send, so that no value from an earlier message survives in them.
void CIEMemberList::ResetMember(const TMember& member)
{
    if (member.kind == EMemberKind::ePlainIE) {
        static_cast<CIE::CPrivate*>(member.pIE)->Clear();
    } else if (member.pIE != nullptr) {
        member.pIE->Clear();
    } else {
        member.pField->GetElement().Reset();
    }
}

// uiWritten is set only on success. After a false return the buffer may already hold part of the
// record, so the caller has to start again from the beginning.
bool CIEMemberList::Encode(uint8_t* pOut, uint32_t uiRoom, uint32_t& uiWritten) const
{
    if (CFlatCodec::CanEncode(*this)) {
        return CFlatCodec::Encode(*this, pOut, uiRoom, uiWritten);
    }
    if (uiRoom == 0) {
        return false;
    }
    const auto version = static_cast<uint8_t>(m_uiVersion);
    const bool bHeader = version >= 2;
    pOut[0] = version;
    uint32_t position = 1;
    uint32_t ordinalPosition = 3;
    if (bHeader) {
        // The left-out fields are counted before anything else is written, because the first
        // member's position depends on the length of the ordinal list.
        uint32_t leftOut = 0;
        for (const auto& member : m_members) {
            leftOut += member.pField != nullptr && member.pField->IsLeftOut() ? 1 : 0;
        }
        if (leftOut > 255) {
            // Only lack of room may fail an encode: the outermost encode retries with more.
            DefinitionError("IE \"%s\" leaves out %u members, more than its header can list",
                m_pOwner->GetName(), leftOut);
        }
        if (uiRoom < leftOut + 3) {
            return false;
        }
        pOut[2] = static_cast<uint8_t>(leftOut);
        // With two fields left out, the ordinals take bytes 3 and 4 and the members start at byte
        // 5.
        position = leftOut + 3;
    }

    bool bAnyLeftOut = false;
    uint32_t lowestLeftOut = 0;
    uint32_t ordinal = 0;
    for (const auto& member : m_members) {
        // Nested IEs and left-out fields count as well, so that the receiver reaches the same
        // number for the same member.
        ++ordinal;
        if (member.pField != nullptr) {
            if (member.pField->IsLeftOut()) {
                if (bHeader) {
                    // Only the low byte is sent; DecodeFromNewer narrows its own count in the same
                    // way before it compares.
                    pOut[ordinalPosition++] = static_cast<uint8_t>(ordinal);
                    const uint32_t version = member.pField->GetLeftOutVersion();
                    // Keeps the minimum. The flag marks the first left-out field, whose version is
                    // taken as it is: versions 4, 3, 5 give 4, then 3, then 3.
                    lowestLeftOut = bAnyLeftOut && lowestLeftOut < version ? lowestLeftOut : version;
                    bAnyLeftOut = true;
                }
                // Without a header the field leaves no trace on the wire; the receiver skips it by
                // its own definition.
                continue;
            }
            uint32_t written = 0;
            // The remaining room cannot wrap below zero as long as an element never reports more
            // bytes written than the room it was given.
            if (!EncodeField(member, pOut + position, uiRoom - position, written)) {
                return false;
            }
            position += written;
        } else if (member.kind == EMemberKind::ePlainIE
                ? static_cast<const CIE::CPrivate*>(member.pIE)->IsPresent()
                : member.pIE->IsPresent()) {
            // A present IE needs one presence byte and four length bytes ahead of its content, so
            // 10 bytes of content take 15.
            if (uiRoom - position < 5) {
                return false;
            }
            uint32_t length = 0;
            const bool bEncoded = member.kind == EMemberKind::ePlainIE
                ? static_cast<const CIE::CPrivate*>(member.pIE)
                      ->Encode(pOut + position + 5, uiRoom - position - 5, length)
                : member.pIE->Encode(pOut + position + 5, uiRoom - position - 5, length);
            if (!bEncoded) {
                return false;
            }
            // The presence byte and the length go in after the content, since the length is known
            // only then.
            pOut[position] = 0x01;
            WriteUInt32(pOut + position + 1, length);
            position += 5 + length;
        } else {
            if (uiRoom - position < 1) {
                return false;
            }
            pOut[position++] = 0x00;
        }
    }
    if (bHeader) {
        // Written last because the minimum is complete only after the loop; it is 0 when no field
        // is left out.
        pOut[1] = static_cast<uint8_t>(lowestLeftOut);
    }

    return AppendTrailingBytes(pOut, uiRoom, position, uiWritten);
}

// Expects uiPosition to be at most uiLength, and moves it only on success, past the whole member.
[[gnu::always_inline]] inline bool CIEMemberList::DecodeMember(
    const TMember& member, const uint8_t* pData, uint32_t uiLength, uint32_t& uiPosition)
{
    if (member.pField != nullptr) {
        uint32_t consumed = 0;
        if (!DecodeField(member, pData + uiPosition, uiLength - uiPosition, consumed)) {
            return false;
        }
        uiPosition += consumed;
        return true;
    }
    if (uiPosition >= uiLength) {
        return false;
    }
    // Any value other than 0x01 counts as absent and takes up just this one byte.
    if (pData[uiPosition] != 0x01) {
        // Absent; the IE was cleared with its message.
        ++uiPosition;
        return true;
    }
    if (uiLength - uiPosition < 5) {
        return false;
    }
    const uint32_t length = ReadUInt32(pData + uiPosition + 1);
    // Subtracting from the bytes left, instead of adding to the received length, keeps a huge
    // length from wrapping round. With 12 bytes left, at most 7 can be content.
    if (length > uiLength - uiPosition - 5) {
        return false;
    }
    // The nested decode sees only its own bytes, and the position then moves by the full length,
    // however much of it the nested IE understood.
    const bool bDecoded = member.kind == EMemberKind::ePlainIE
        ? static_cast<CIE::CPrivate*>(member.pIE)->Decode(pData + uiPosition + 5, length)
        : member.pIE->Decode(pData + uiPosition + 5, length);
    if (!bDecoded) {
        return false;
    }
    uiPosition += 5 + length;
    return true;
}

// Runs through the members and the sender's ordinals side by side, with nextOrdinal as the cursor
// into the ordinals; this works because Encode writes them in ascending order. Decode has already
// checked that the ordinal list lies within the data.
bool CIEMemberList::DecodeFromNewer(
    const uint8_t* pData, uint32_t uiLength, uint32_t uiLowestLeftOut, uint32_t& uiPosition)
{
    // The header lists the ordinals of the fields the sender left out.
    const uint32_t leftOutCount = pData[2];
    const uint8_t* pOrdinals = pData + 3;
    uint32_t nextOrdinal = 0;
    uint32_t ordinal = 0;
    for (const auto& member : m_members) {
        ++ordinal;
        if (member.pField != nullptr && member.pField->IsLeftOut()) {
            // The sender's lowest version is the minimum over its listed fields, so a field left
            // out here at a smaller version cannot be in its list. With a lowest of 3, a field
            // left out at version 4 uses up an ordinal and one left out at 2 does not.
            if (member.pField->GetLeftOutVersion() >= uiLowestLeftOut) {
                ++nextOrdinal;
            }
            continue;
        }
        // For ordinals 2 and 5, member 2 is reset and the cursor then waits for member 5; the
        // members between are read normally. Nested IEs are never matched, as Encode lists only
        // fields.
        if (member.pField != nullptr && nextOrdinal < leftOutCount
            && pOrdinals[nextOrdinal] == static_cast<uint8_t>(ordinal)) {
            // The newer sender left this field out.
            ResetMember(member);
            ++nextOrdinal;
            continue;
        }
        if (!DecodeMember(member, pData, uiLength, uiPosition)) {
            return false;
        }
    }
    return true;
}

// Members are written as they are read, so a false return can leave the earlier ones changed. The
// trailing bytes are replaced only at the end of a successful decode.
bool CIEMemberList::Decode(const uint8_t* pData, uint32_t uiLength)
{
    if (CFlatCodec::CanDecode(*this, pData, uiLength)) {
        return CFlatCodec::Decode(*this, pData, uiLength);
    }
    if (uiLength == 0) {
        return false;
    }
    const uint32_t received = pData[0];
    uint32_t position = 1;
    if (received >= 2) {
        // The length test comes first: it makes byte 2 readable and keeps the subtraction from
        // wrapping.
        if (uiLength < 3 || pData[2] > uiLength - 3) {
            return false;
        }
        position = pData[2] + 3u;
    }

    // A sender of the same or an older version may stop early, so running out of data is no error
    // here, while DecodeFromNewer still tries to read every member it expects.
    if (received <= m_uiVersion) {
        for (const auto& member : m_members) {
            if (position >= uiLength) {
                // An older sender did not know this member.
                ResetMember(member);
                continue;
            }
            // A field left out from a version on is still read from older senders.
            if (member.pField != nullptr && member.pField->IsLeftOut()
                && !(received < m_uiVersion && received < member.pField->GetLeftOutVersion())) {
                // In a list of version 5, a field left out from version 3 on is read from a sender
                // of version 2 and skipped for senders of versions 3 to 5.
                continue;
            }
            if (!DecodeMember(member, pData, uiLength, position)) {
                return false;
            }
        }
    } else if (!DecodeFromNewer(pData, uiLength, pData[1], position)) {
        return false;
    }
    // Also called when nothing is left over, which drops the bytes kept from an earlier decode.
    KeepTrailingBytes(pData, uiLength, position);
    return true;
}

// Fields are equal when both are left out, whatever values they hold; a field left out on one side
// only makes the lists differ.
bool CIEMemberList::IsEqual(const CIEMemberList& other) const
{
    if (m_members.size() != other.m_members.size()) {
        return false;
    }
    for (size_t i = 0; i < m_members.size(); ++i) {
        const TMember& mine = m_members[i];
        const TMember& theirs = other.m_members[i];
        if (mine.pIE != nullptr) {
            if (theirs.pIE == nullptr || !mine.pIE->IsEqual(*theirs.pIE)) {
                return false;
            }
        } else if (theirs.pField == nullptr || mine.pField->IsLeftOut() != theirs.pField->IsLeftOut()) {
            return false;
        } else if (!mine.pField->IsLeftOut()
            && !mine.pField->GetElement().IsEqual(theirs.pField->GetElement())) {
            return false;
        }
    }
    return true;
}

void CIEMemberList::Merge(const CIEMemberList& other)
{
    // Members are paired by position, so lists of different length merge only over their common
    // start.
    const size_t count
        = m_members.size() < other.m_members.size() ? m_members.size() : other.m_members.size();
    for (size_t i = 0; i < count; ++i) {
        const TMember& mine = m_members[i];
        const TMember& theirs = other.m_members[i];
        if (mine.pField != nullptr && theirs.pField != nullptr) {
            if (!mine.pField->IsLeftOut()) {
                // Elements cast the argument to their own class, as CIPAddressFieldElement does,
                // so the same position must hold the same field type in both lists.
                mine.pField->GetElement().CopyFrom(theirs.pField->GetElement());
            }
        } else if (mine.pIE != nullptr && theirs.pIE != nullptr && theirs.pIE->IsPresent()) {
            // An IE absent in the other list leaves this one's IE untouched instead of clearing
            // it.
            mine.pIE->CopyFrom(*theirs.pIE);
        }
    }
}

void CIEMemberList::Print(int iIndent, std::string& sText) const
{
    for (const auto& member : m_members) {
        if (member.pIE != nullptr) {
            if (member.pIE->IsPresent()) {
                member.pIE->Print(iIndent, sText);
            }
        } else if (!member.pField->IsLeftOut()) {
            member.pField->Print(iIndent, sText);
        }
    }
    if (!m_unknownTrailingBytes.empty()) {
        AppendIndent(sText, iIndent);
        AppendFormat(
            sText, "Unknown member(s), length %u\n", static_cast<unsigned>(m_unknownTrailingBytes.size()));
    }
}

// The leading m and the closing dot bracket the list, which keeps the end of a nested list visible
// in the joined text. Left-out fields are asked for their record too, as it describes the
// definition.
std::string CIEMemberList::ToRecordString() const
{
    std::string record = "m";
    for (const auto& member : m_members) {
        if (member.pIE != nullptr) {
            record += member.pIE->ToRecordString();
        } else {
            member.pField->AppendRecord(record);
        }
    }
    record += '.';
    return record;
}

} // namespace Zeq::Ng::Messaging
