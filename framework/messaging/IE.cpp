/*
 * Gives a plain information element its copy rules and its comparison and text output. The nested
 * CPrivate object pairs the present flag with the member list, and almost all work is passed on to
 * that list. Copy construction starts a new list bound to the new element, whereas assignment
 * keeps the existing one and assigns into it.
 */
#include "framework/messaging/IE.h"

#include "framework/messaging/CodecContext.h"
#include "framework/messaging/CodecText.h"
#include "framework/messaging/FieldIEMethods.h"

#include <cinttypes>

namespace Zeq::Ng::Messaging {

CIE::CIE()
    : m_private(this)
{
}

CIE::CIE(const CIE& other)
    : IUserIE()
    , m_private(this)
{
    m_private.m_bPresent = other.m_private.m_bPresent;
    m_private.m_memberList.SetVersion(other.m_private.m_memberList.GetVersion());
}

CIE& CIE::operator=(const CIE& other)
{
    m_private.m_bPresent = other.m_private.m_bPresent;
    m_private.m_memberList = other.m_private.m_memberList;
    return *this;
}

CIE::CPrivate::CPrivate(CIE* pOwner)
    : m_memberList(pOwner)
{
    SetOwner(pOwner);
}

bool CIE::CPrivate::IsEqual(const CIEMessageMethods& other) const
{
    // The cast is unchecked: callers must pass the methods of another plain element.
    const auto& theirs = static_cast<const CPrivate&>(other);
    if (m_bPresent != theirs.m_bPresent) {
        return false;
    }
    // Two absent elements are equal whatever values their fields still hold.
    return !m_bPresent || m_memberList.IsEqual(theirs.m_memberList);
}

void CIE::CPrivate::CopyFrom(const CIEMessageMethods& other)
{
    // Set regardless of the source's own flag.
    m_bPresent = true;
    m_memberList.Merge(static_cast<const CPrivate&>(other).m_memberList);
}

void CIE::CPrivate::Print(int iIndent, std::string& sText) const
{
    AppendIndent(sText, iIndent);
    sText += GetName();
    sText += ":\n";
    m_memberList.Print(iIndent + CCodecContext::kIndentStep, sText);
}

std::string CIE::CPrivate::ToRecordString() const
{
    std::string record = "I'";
    AppendRecordText(record, GetName());
    AppendFormat(record, "',%" PRIu64 ",", GetId());
    record += m_memberList.ToRecordString();
    record += '.';
    return record;
}

} // namespace Zeq::Ng::Messaging
