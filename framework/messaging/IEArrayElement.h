#pragma once
// Base of the elements of an IE array. A derived element declares its fields
// and nested IEs as data members, answers its wire name (also the array's
// name) and size, and may use the defaulted copy constructor and assignment.
#include "framework/messaging/IEMemberList.h"
#include "framework/messaging/UserIE.h"

namespace Zeq::Ng::Messaging {

class CIEArrayElement : public IUserIE
{
public:
    CIEArrayElement()
        : m_memberList(this)
    {
    }
    // A new member list in its first state: a copy has the field values (the
    // derived copy constructor copies them) but not the unknown trailing bytes.
    CIEArrayElement(const CIEArrayElement&)
        : IUserIE()
        , m_memberList(this)
    {
    }
    CIEArrayElement& operator=(const CIEArrayElement& other)
    {
        m_memberList = other.m_memberList;
        return *this;
    }

    void Clear() { m_memberList.Clear(); }
    CIEMemberList& GetMemberList() { return m_memberList; }
    const CIEMemberList& GetMemberList() const { return m_memberList; }

private:
    CIEMemberList m_memberList;
};

} // namespace Zeq::Ng::Messaging
