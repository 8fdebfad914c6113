#pragma once
// The ordered members (fields and nested IEs) of one IE or array element and
// their wire form: a version byte, for version 2 and later the left-out header
// (lowest left-out version, count, ordinals), the members in order, then any
// trailing bytes of a newer sender, which are kept and sent again.
#include "framework/messaging/CodecPlan.h"
#include "framework/messaging/UserIE.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Zeq::Ng::Messaging {

class CFieldIEMethods;
class CIEMessageMethods;

class CIEMemberList
{
public:
    // Becomes the current member list of the construction stack.
    explicit CIEMemberList(IUserIE* pOwner);
    ~CIEMemberList();
    CIEMemberList(const CIEMemberList&) = delete;
    // Version and unknown trailing bytes; the members copy their own values.
    CIEMemberList& operator=(const CIEMemberList& other);

    bool Contains(const void* pAddress) const;
    void AddField(CFieldIEMethods* pField);
    void AddNestedIE(CIEMessageMethods* pIE);

    void SetVersion(uint32_t uiVersion) { m_uiVersion = uiVersion; }
    uint32_t GetVersion() const { return m_uiVersion; }

    // Resets byte strings, arrays and nested messages, clears nested IEs and
    // drops the unknown trailing bytes; other fields keep their values.
    void Clear()
    {
        if (!m_bClearListBuilt || !m_clearedMembers.empty()) {
            ClearMembers();
        }
        m_unknownTrailingBytes.clear();
    }
    [[nodiscard]] bool Encode(uint8_t* pOut, uint32_t uiRoom, uint32_t& uiWritten) const;
    [[nodiscard]] bool Decode(const uint8_t* pData, uint32_t uiLength);
    // Whether a decode leaves the list as it would after a clear first:
    // every member is a field it writes or resets, none reset by a clear.
    bool IsFlat() const { return m_pFlatPlan != nullptr; }
    // Member by member; unknown trailing bytes are not compared.
    bool IsEqual(const CIEMemberList& other) const;
    // Takes every field value of other and every nested IE present in other.
    void Merge(const CIEMemberList& other);
    void Print(int iIndent, std::string& sText) const;
    std::string ToRecordString() const;

private:
    friend class CFlatCodec;
    friend class CMemberListPlan;

    struct TMember
    {
        CFieldIEMethods* pField;
        CIEMessageMethods* pIE;
        // Set by the class's plan; eOther takes the virtual calls.
        EMemberKind kind = EMemberKind::eOther;
    };

    void ClearMembers();
    void ResetMember(const TMember& member);
    [[nodiscard]] static bool EncodeField(
        const TMember& member, uint8_t* pOut, uint32_t uiRoom, uint32_t& uiWritten);
    [[nodiscard]] static bool DecodeField(
        const TMember& member, const uint8_t* pData, uint32_t uiLength, uint32_t& uiConsumed);
    void KeepTrailingBytes(const uint8_t* pData, uint32_t uiLength, uint32_t uiPosition)
    {
        if (uiPosition < uiLength) {
            m_unknownTrailingBytes.assign(pData + uiPosition, pData + uiLength);
        } else {
            m_unknownTrailingBytes.clear();
        }
    }
    // The unknown trailing bytes after the members' uiPosition bytes.
    [[nodiscard]] bool AppendTrailingBytes(
        uint8_t* pOut, uint32_t uiRoom, uint32_t uiPosition, uint32_t& uiWritten) const
    {
        const auto trailing = static_cast<uint32_t>(m_unknownTrailingBytes.size());
        if (uiRoom - uiPosition < trailing) {
            return false;
        }
        if (trailing > 0) {
            std::memcpy(pOut + uiPosition, m_unknownTrailingBytes.data(), trailing);
        }
        uiWritten = uiPosition + trailing;
        return true;
    }
    // Members after the header of a sender of a newer version.
    [[nodiscard]] bool DecodeFromNewer(
        const uint8_t* pData, uint32_t uiLength, uint32_t uiLowestLeftOut, uint32_t& uiPosition);
    [[nodiscard]] bool DecodeMember(
        const TMember& member, const uint8_t* pData, uint32_t uiLength, uint32_t& uiPosition);

    IUserIE* m_pOwner;
    std::vector<TMember> m_members;
    // The members a clear resets: nested IEs and the fields that ask for it.
    std::vector<TMember> m_clearedMembers;
    bool m_bClearListBuilt = false;
    // Set by the class's plan when every member is a field it places.
    const CMemberListPlan* m_pFlatPlan = nullptr;
    uint32_t m_uiVersion = 1;
    std::vector<uint8_t> m_unknownTrailingBytes;
};

} // namespace Zeq::Ng::Messaging
