/*
 * Keeps tips in memory and ties their read flags to the logged-on user's registry section. A tip
 * reads its flag once, when it is constructed, so after a change of user the list has to be filled
 * again. Marking a tip changes the flag in memory first and then, if asked, the registry.
 */
#include "ui/controls/Tip.h"

#include "client/kernel/Kernel.h"
#include "util/Registry.h"

namespace Zeq::Ng {
namespace {

// Made on first use, so it does not depend on the order in which globals are initialised.
TTipUserNameSource& UserNameSource()
{
    static TTipUserNameSource source;
    return source;
}

} // namespace

void SetTipUserNameSource(TTipUserNameSource source)
{
    UserNameSource() = std::move(source);
}

// The name is asked for on each call, so a tip is written under whoever is logged on at that
// moment.
std::string CTip::GetRegistrySection()
{
    const std::string sUser = UserNameSource() ? UserNameSource()() : GetKernel().GetLoggedOnUserName();
    // The name comes from the account: it must not reach another user's key.
    if (sUser.empty() || sUser.find_first_of("\\/") != std::string::npos)
        return std::string();
    return sUser + "\\Tips\\Read";
}

CTip::CTip(uint32_t uiTipId, std::string sTip)
    : m_nTipId(uiTipId)
    , m_strTip(std::move(sTip))
{
    const std::string sSection = GetRegistrySection();
    int32_t iValue = 0;
    // Only a value that is there counts: a missing one reads as 0, which
    // would mark tip 0 read from the start.
    m_bRead = !sSection.empty() && AppRegReadInt(sSection, std::to_string(m_nTipId), iValue)
        && static_cast<uint32_t>(iValue) == m_nTipId;
}

void CTip::SetRead(bool bPersist)
{
    m_bRead = true;
    if (!bPersist)
        return;
    const std::string sSection = GetRegistrySection();
    if (!sSection.empty())
        AppRegWriteDword(sSection, std::to_string(m_nTipId), m_nTipId);
}

void CTipList::Add(uint32_t uiTipId, const std::string& sTip)
{
    // Each tip has its own allocation, so pointers from Find stay valid while the list grows,
    // until RemoveAll.
    m_tips.push_back(std::make_unique<CTip>(uiTipId, sTip));
}

CTip* CTipList::Find(uint32_t uiTipId) const
{
    for (const std::unique_ptr<CTip>& pTip : m_tips) {
        if (pTip->GetId() == uiTipId)
            return pTip.get();
    }
    return nullptr;
}

CTip* CTipList::FirstUnread() const
{
    for (const std::unique_ptr<CTip>& pTip : m_tips) {
        if (!pTip->IsRead())
            return pTip.get();
    }
    return nullptr;
}

void CTipList::MarkRead(uint32_t uiTipId, bool bPersist)
{
    // An unknown id is ignored, also in the registry.
    if (CTip* pTip = Find(uiTipId))
        pTip->SetRead(bPersist);
}

CTipList& GetTipList()
{
    static CTipList list;
    return list;
}

} // namespace Zeq::Ng
