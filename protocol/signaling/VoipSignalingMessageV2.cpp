/*
 * Manages the content of a signaling message and also reads or patches single elements in an
 * already encoded buffer without decoding the rest. Clearing and copying are generated from
 * SignalingElements.def by giving its macros a new meaning before each include, so a new element
 * is picked up there. A value counts only while its Has flag is set. The peek and patch methods
 * share one walk over the encoded elements, and walk, reader and writer all move the object's
 * m_uiPosition and report into m_uiLastError, so one object cannot serve two such calls at once.
 */
#include "protocol/signaling/VoipSignalingMessageV2.h"

#include <algorithm>
#include <cstring>

#include "protocol/signaling/ElementCodec.h"

using namespace Signaling;

CVoipSignalingMessageV2::IEBinaryDataV1& CVoipSignalingMessageV2::IEBinaryDataV1::operator=(
    const IEBinaryDataV1& other)
{
    // Assigning a vector from a range inside itself is not allowed, so self-assignment must stop
    // here.
    if (this != &other) {
        SetData(other.GetData(), other.GetLength());
    }
    return *this;
}

// Afterwards exactly uiSize bytes are held. Growing builds a new vector, while an equal or smaller
// size reuses the present storage. A size of 0 empties the data.
void CVoipSignalingMessageV2::IEBinaryDataV1::SetData(const uint8_t* pData, uint16_t uiSize)
{
    if (m_aBytes.size() < uiSize) {
        m_aBytes = std::vector<uint8_t>(pData, pData + uiSize);
    } else {
        m_aBytes.assign(pData, pData + uiSize);
    }
}

CVoipSignalingMessageV2::CVoipSignalingMessageV2(uint32_t uiInitialBufferSize)
{
    // With size 0 no buffer is allocated yet.
    if (uiInitialBufferSize != 0) {
        m_aBuffer = std::make_unique<uint8_t[]>(uiInitialBufferSize);
        m_uiBufferSize = uiInitialBufferSize;
    }
    Clear();
}

// The copy starts without a buffer: CopyFrom takes over the elements and flags, not the other
// message's encoding buffer or position.
CVoipSignalingMessageV2::CVoipSignalingMessageV2(const CVoipSignalingMessageV2& other)
    : CVoipSignalingMessageV2(0)
{
    CopyFrom(other);
}

CVoipSignalingMessageV2::~CVoipSignalingMessageV2() = default;

// Resets flags and empties lists, but leaves most single values as they were. Old content can
// therefore remain in an element, and its flag must be checked before use.
void CVoipSignalingMessageV2::Clear()
{
    Header.uiVersion = 1;
    Header.iSessionId = 0;
    Header.iSequenceNumber = 0;
    Header.uiMessageType = 0;
    Header.bForCall = false;
    HasHeader = false;
#define ZD_IE_BEGIN(Name, Type, Kind) Has##Name = false;
// A list element has two flags, one for the single value and one for the list, and both must fall.
#define ZD_LIST_BEGIN(Name, Type, Kind)                                                                      \
    Has##Name = false;                                                                                       \
    Has##Name##List = false;                                                                                 \
    Name##List.clear();
#define ZD_TYPED_TEXT(Name, Type, Kind) Has##Name = false;
#define ZD_TYPED_INT(Name, Type, Kind) Has##Name = false;
#define ZD_BLOB(Name, Type) Has##Name = false;
#include "protocol/signaling/SignalingElements.def"
    // These fields are reset by hand, because the macros above touch only the flags of single
    // elements.
    ResultV1.uiResultDetail = 0;
    ResultV1.sResultText.clear();
    SourceV3.bFirstFlag = false;
    CallerIdV2.bFlag = false;
    UnknownIEs.clear();
}

// The other message must be a different object, since this one is cleared before anything is read.
void CVoipSignalingMessageV2::CopyFrom(const CVoipSignalingMessageV2& other)
{
    Clear();
    // Without a header in the source, the defaults set by Clear remain.
    if (other.HasHeader) {
        Header = other.Header;
    }
// Only elements present in the source are copied, which saves copying stale values.
#define ZD_IE_BEGIN(Name, Type, Kind)                                                                        \
    if (other.Has##Name) {                                                                                   \
        Name = other.Name;                                                                                   \
    }
#define ZD_LIST_BEGIN(Name, Type, Kind)                                                                      \
    ZD_IE_BEGIN(Name, Type, Kind)                                                                            \
    if (other.Has##Name##List) {                                                                             \
        Name##List = other.Name##List;                                                                       \
    }
#define ZD_TYPED_TEXT(Name, Type, Kind) ZD_IE_BEGIN(Name, Type, Kind)
#define ZD_TYPED_INT(Name, Type, Kind) ZD_IE_BEGIN(Name, Type, Kind)
#define ZD_BLOB(Name, Type) ZD_IE_BEGIN(Name, Type, 0)
#include "protocol/signaling/SignalingElements.def"
    // Has no flag of its own, so it is copied in any case.
    UnknownIEs = other.UnknownIEs;
    // The presence flags last, as one block.
    HasHeader = other.HasHeader;
// The second pass over the same table sets only flags. Until then they are all false from Clear,
// so if copying a value throws, no flag announces an element that is incomplete.
#define ZD_IE_BEGIN(Name, Type, Kind) Has##Name = other.Has##Name;
#define ZD_LIST_BEGIN(Name, Type, Kind)                                                                      \
    Has##Name = other.Has##Name;                                                                             \
    Has##Name##List = other.Has##Name##List;
#define ZD_TYPED_TEXT(Name, Type, Kind) ZD_IE_BEGIN(Name, Type, Kind)
#define ZD_TYPED_INT(Name, Type, Kind) ZD_IE_BEGIN(Name, Type, Kind)
#define ZD_BLOB(Name, Type) ZD_IE_BEGIN(Name, Type, 0)
#include "protocol/signaling/SignalingElements.def"
}

// Appends to the list and raises the list flag, not HasUsernameV1. Duplicates are kept and there
// is no limit, so the result is true on every normal return; the other Add methods work alike.
bool CVoipSignalingMessageV2::AddUsernameV1(const std::string& sUsername)
{
    UsernameV1List.push_back(IEUsernameV1 {sUsername});
    HasUsernameV1List = true;
    return true;
}

bool CVoipSignalingMessageV2::AddUserInfoV2(const IEUserInfoV2& tUserInfo)
{
    UserInfoV2List.push_back(tUserInfo);
    HasUserInfoV2List = true;
    return true;
}

bool CVoipSignalingMessageV2::AddContactGroupV1(const IEContactGroupV1& tContactGroup)
{
    ContactGroupV1List.push_back(tContactGroup);
    HasContactGroupV1List = true;
    return true;
}

bool CVoipSignalingMessageV2::AddSmsCarrierExcludeV1(const IESmsCarrierExcludeV1& tCarrier)
{
    SmsCarrierExcludeV1List.push_back(tCarrier);
    HasSmsCarrierExcludeV1List = true;
    return true;
}

namespace {

// Both header types decode into the same IEHeader, and the code below allows for a message that
// carries both.
constexpr uint16_t kHeaderV1 = 1;
constexpr uint16_t kHeaderV2 = 37;

// Walks the elements of an encoded message from offset 1. The visitor gets
// each element's type with the position at its value and returns whether to
// go on; the walk gives false when an element's length runs past the end,
// and moves on by the length word otherwise.
template<class TVisitor>
bool WalkEncoded(uint32_t uiLength, uint32_t& uiPosition, const uint8_t* pBuffer, TVisitor&& visit)
{
    // Byte 0 is stepped over without being looked at.
    uiPosition = 1;
    // Checking for 4 first keeps the unsigned subtraction from wrapping. With length 10, an
    // element can start at 6 at the latest; fewer than four bytes left over end the walk without
    // an error.
    while (uiLength >= 4 && uiPosition <= uiLength - 4) {
        const uint16_t uiType = static_cast<uint16_t>(pBuffer[uiPosition] << 8 | pBuffer[uiPosition + 1]);
        const uint16_t uiSize = static_cast<uint16_t>(pBuffer[uiPosition + 2] << 8 | pBuffer[uiPosition + 3]);
        uiPosition += 4;
        // Comparing with the remaining bytes avoids a sum. The position is at most uiLength here,
        // so the subtraction cannot wrap.
        if (uiSize > uiLength - uiPosition) {
            return false;
        }
        // Fixed before the visit, because the visitor's reads move the same position.
        const uint32_t uiNext = uiPosition + uiSize;
        // Stopping early also gives true, so a visitor that fails must record that in a variable
        // of its own.
        if (!visit(uiType)) {
            return true;
        }
        uiPosition = uiNext;
    }
    return true;
}

} // namespace

bool CVoipSignalingMessageV2::PeekHeader(const uint8_t* pBuffer, uint32_t uiLength, IEHeader& tHeader)
{
    bool bFound = false;
    bool bResult = true;
    // Bound to the position that the walk moves, so a read starts at the value of the element
    // being visited.
    CValueReader reader(pBuffer, uiLength, m_uiPosition, m_uiLastError);
    const bool bWalked = WalkEncoded(uiLength, m_uiPosition, pBuffer, [&](uint16_t uiType) {
        // A V2 header ends the search and replaces any V1 header found earlier. It is read
        // straight into tHeader, whose content therefore counts only when the method returns true.
        if (uiType == kHeaderV2) {
            bResult = ReadHeaderV2(tHeader, reader);
            bFound = true;
            return false;
        }
        if (uiType == kHeaderV1) {
            // Read into a local first, so a V1 header that fails to decode does not overwrite
            // tHeader. The walk then goes on, as a V2 header may follow; of several V1 headers the
            // last one stays.
            IEHeader tRead;
            if (!ReadHeaderV1(tRead, reader)) {
                bResult = false;
                return false;
            }
            tRead.bForCall = false;
            tHeader = tRead;
            bFound = true;
        }
        return true;
    });
    // A broken element length after a V1 header still makes the result false, although tHeader has
    // been filled by then.
    return bWalked && bResult && bFound;
}

bool CVoipSignalingMessageV2::PeekResult(const uint8_t* pBuffer, uint32_t uiLength, IEResultV1& tResult)
{
    bool bFound = false;
    bool bResult = false;
    CValueReader reader(pBuffer, uiLength, m_uiPosition, m_uiLastError);
    const bool bWalked = WalkEncoded(uiLength, m_uiPosition, pBuffer, [&](uint16_t uiType) {
        if (uiType != IEResultV1::kType) {
            return true;
        }
        // The first result element decides, whether it can be read or not, and what follows it is
        // not examined.
        bFound = true;
        bResult = ReadResultV1(tResult, reader);
        return false;
    });
    return bWalked && bFound && bResult;
}

// The caller must set both found flags to false beforehand: they are not reset here, and they
// decide when the walk stops. True means only that nothing visited was malformed, so a message
// with neither element also gives true.
bool CVoipSignalingMessageV2::PeekUsernameAndClientIdentifier(const uint8_t* pBuffer, uint32_t uiLength,
    bool& bUsernameFound, std::string& sUsername, bool& bClientIdentifierFound,
    IEClientIdentifierV1& tClientIdentifier)
{
    bool bResult = true;
    CValueReader reader(pBuffer, uiLength, m_uiPosition, m_uiLastError);
    const bool bWalked = WalkEncoded(uiLength, m_uiPosition, pBuffer, [&](uint16_t uiType) {
        bool bRead = true;
        if (uiType == kHeaderV2) {
            // The header's content is dropped; it is read only so that a malformed one makes the
            // call fail.
            IEHeader tHeader;
            bRead = ReadHeaderV2(tHeader, reader);
        } else if (uiType == IEUsernameV1::kType) {
            // Goes through a local, so sUsername changes only after a successful read.
            IEUsernameV1 tUsername;
            bRead = ReadUsernameV1(tUsername, reader);
            if (bRead) {
                sUsername = tUsername.sUsername;
                bUsernameFound = true;
            }
        } else if (uiType == IEClientIdentifierV1::kType) {
            bRead = ReadClientIdentifierV1(tClientIdentifier, reader);
            bClientIdentifierFound = bClientIdentifierFound || bRead;
        }
        if (!bRead) {
            bResult = false;
            return false;
        }
        // Until both are found the walk goes on, so a second user name ahead of the client
        // identifier replaces the first.
        return !(bUsernameFound && bClientIdentifierFound);
    });
    return bWalked && bResult;
}

bool CVoipSignalingMessageV2::PatchSequenceNumber(
    uint8_t* pBuffer, uint32_t uiLength, int32_t iSequenceNumber)
{
    // Every header to rewrite is read and checked first, so that a header
    // that cannot be rewritten in place leaves the whole buffer untouched.
    struct TPatch
    {
        uint32_t uiStart;
        bool bV2;
        IEHeader tHeader;
    };
    std::vector<TPatch> patches;
    bool bSeenV1 = false;
    bool bSeenV2 = false;
    bool bResult = true;
    CValueReader reader(pBuffer, uiLength, m_uiPosition, m_uiLastError);
    const bool bWalked = WalkEncoded(uiLength, m_uiPosition, pBuffer, [&](uint16_t uiType) {
        if (uiType != kHeaderV1 && uiType != kHeaderV2) {
            return true;
        }
        const bool bV2 = uiType == kHeaderV2;
        // Keeps the start of the value, because the read below moves m_uiPosition and the write
        // has to return here.
        TPatch patch {m_uiPosition, bV2, {}};
        if (!(bV2 ? ReadHeaderV2(patch.tHeader, reader) : ReadHeaderV1(patch.tHeader, reader))) {
            bResult = false;
            return false;
        }
        // The value is written back only when it keeps its size, so a
        // sender's untrimmed user name can never shift the bytes after it.
        const uint32_t uiRead = m_uiPosition - patch.uiStart;
        patch.tHeader.iSequenceNumber = iSequenceNumber;
        // The size is computed from the header with the new number in place. If it differs from
        // the bytes just read, the whole call is refused, since nothing has been written yet.
        if ((bV2 ? SizeHeaderV2(patch.tHeader) : SizeHeaderV1(patch.tHeader)) != uiRead) {
            bResult = false;
            return false;
        }
        patches.push_back(std::move(patch));
        (bV2 ? bSeenV2 : bSeenV1) = true;
        // Stops once both kinds have been seen. For V1, V1, V2 all three are patched, but a header
        // after that would keep its old number.
        return !(bSeenV1 && bSeenV2);
    });
    // A message without any header counts as a failure too.
    if (!bWalked || !bResult || patches.empty()) {
        return false;
    }
    CValueWriter writer(pBuffer, uiLength, m_uiPosition, m_uiLastError);
    for (TPatch& patch : patches) {
        // The shared position is set back to each value in turn. Only the value is overwritten;
        // the type and length words before it stay.
        m_uiPosition = patch.uiStart;
        if (!(patch.bV2 ? WriteHeaderV2(patch.tHeader, writer) : WriteHeaderV1(patch.tHeader, writer))) {
            return false;
        }
    }
    return true;
}

bool CVoipSignalingMessageV2::PatchClientIdentifier(
    uint8_t* pBuffer, uint32_t uiLength, const IEClientIdentifierV1& tClientIdentifier)
{
    bool bResult = false;
    CValueReader reader(pBuffer, uiLength, m_uiPosition, m_uiLastError);
    CValueWriter writer(pBuffer, uiLength, m_uiPosition, m_uiLastError);
    const bool bWalked = WalkEncoded(uiLength, m_uiPosition, pBuffer, [&](uint16_t uiType) {
        if (uiType != IEClientIdentifierV1::kType) {
            return true;
        }
        // Remembered because reading and writing share one position.
        const uint32_t uiStart = m_uiPosition;
        IEClientIdentifierV1 tOld;
        // The old content is not used. Reading it checks that the element decodes before anything
        // is overwritten.
        if (ReadClientIdentifierV1(tOld, reader)) {
            m_uiPosition = uiStart;
            // Writing works on a copy, so the caller's object is left as it was.
            IEClientIdentifierV1 tNew = tClientIdentifier;
            bResult = WriteClientIdentifierV1(tNew, writer);
        }
        // Only the first client identifier is handled, and the walk ends there even if it could
        // not be read.
        return false;
    });
    // False as well when the message has no client identifier, because bResult is then never set.
    return bWalked && bResult;
}
