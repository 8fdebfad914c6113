#pragma once
// Base of a plain information element. A derived IE declares its fields and
// nested IEs as data members after this base; they join its member list in
// declaration order. It answers its wire name and size:
//
//   class CIdentification : public CIE {
//   public:
//       const char* GetName() const override { return "Identification"; }
//       size_t GetSize() const override { return sizeof(*this); }
//       CStringField sUserName;
//   };
#include "framework/messaging/IEMemberList.h"
#include "framework/messaging/IEMessageMethods.h"
#include "framework/messaging/UserIE.h"

namespace Zeq::Ng::Messaging {

class CIE : public IUserIE
{
public:
    CIE();
    // A copy (inside a copied array element) is a new member of the element
    // being built; it takes the present flag and version, not the unknown bytes.
    CIE(const CIE& other);
    // Present flag, version and unknown trailing bytes; the derived IE's
    // assignment then copies each member.
    CIE& operator=(const CIE& other);

    void SetPresent(bool bPresent) { m_private.m_bPresent = bPresent; }
    bool IsPresent() const { return m_private.m_bPresent; }
    // The definition version written in the member list's first byte.
    void SetVersion(uint32_t uiVersion) { m_private.m_memberList.SetVersion(uiVersion); }

    CIEMessageMethods& GetMessageMethods() { return m_private; }
    const CIEMessageMethods& GetMessageMethods() const { return m_private; }
    const CIEMemberList& GetMemberList() const { return m_private.m_memberList; }

private:
    // Messages and member lists call a plain IE's methods directly, without
    // virtual calls, where their plan says the IE is one.
    friend class CIEMemberList;
    friend class CMemberListPlan;
    friend class CMessage;
    friend class CMessagePlan;

    class CPrivate final : public CIEMessageMethods
    {
    public:
        explicit CPrivate(CIE* pOwner);

        bool IsEqual(const CIEMessageMethods& other) const override;
        bool IsPresent() const override { return m_bPresent; }
        void Clear() override
        {
            m_bPresent = false;
            m_memberList.Clear();
        }
        [[nodiscard]] bool Encode(uint8_t* pOut, uint32_t uiRoom, uint32_t& uiWritten) const override
        {
            return m_memberList.Encode(pOut, uiRoom, uiWritten);
        }
        [[nodiscard]] bool Decode(const uint8_t* pData, uint32_t uiLength) override
        {
            m_bPresent = true;
            return m_memberList.Decode(pData, uiLength);
        }
        void CopyFrom(const CIEMessageMethods& other) override;
        void Print(int iIndent, std::string& sText) const override;
        std::string ToRecordString() const override;

        bool m_bPresent = false;
        CIEMemberList m_memberList;
    };

    CPrivate m_private;
};

} // namespace Zeq::Ng::Messaging
