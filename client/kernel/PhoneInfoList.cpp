/*
 * Builds the list of caller ids a user can pick from out of the user's contact record, then looks
 * up, flags or trims its entries. A fill rebuilds the whole list, so positions returned by an
 * earlier Find and flags set by SetVerified do not outlive it. Number lookups drop every plus sign
 * on both sides, while the withheld check compares the text exactly.
 */
#include "client/kernel/PhoneInfoList.h"

#include "client/kernel/SettingsZeriDarevo.h"
#include "client/kernel/TranslatedStrings.h"
#include "client/stores/Contact.h"

#include <algorithm>

namespace Zeq::Ng {

CPhoneInfoList& CPhoneInfoList::GetInstance()
{
    static CPhoneInfoList list;
    return list;
}

void CPhoneInfoList::FillFromContact(const TContact& contact)
{
    FillFromContact(contact, GetSettingsZeriDarevo().GetCallerIdForCalls());
}

void CPhoneInfoList::FillFromContact(const TContact& contact, const std::string& sCallerIdForCalls)
{
    elements.clear();
    if (!contact.voipInNumber.empty()) {
        // This entry goes in first, so Find returns it even when the same number also fills a
        // slot.
        TPhoneInfo own(contact.voipInNumber);
        own.iKind = 2;
        elements.push_back(own);
    }
    for (int i = 0; i < TContact::kNumberSlots; ++i) {
        const auto uiSlot = static_cast<size_t>(i);
        if (contact.numbers[uiSlot].empty())
            continue;
        TPhoneInfo number(contact.numbers[uiSlot]);
        number.iValue1 = contact.numberTypes[uiSlot];
        number.iValue2 = contact.numberVerified[uiSlot] ? 1 : 0;
        // The slot, not the list position: with slots 0 and 3 set and no VoipIn number, the
        // entries sit at 0 and 1 but carry 0 and 3.
        number.iIndex = i;
        number.iKind = 1;
        elements.push_back(number);
    }
    TPhoneInfo none("No CallerID");
    none.iKind = 3;
    elements.push_back(none);
    sCallerId = sCallerIdForCalls;
}

namespace {

std::string WithoutPlus(std::string sNumber)
{
    std::erase(sNumber, '+');
    return sNumber;
}

} // namespace

int CPhoneInfoList::Find(const std::string& sNumber) const
{
    const std::string sWanted = WithoutPlus(sNumber);
    for (size_t i = 0; i < elements.size(); ++i) {
        if (WithoutPlus(elements[i].sNumber) == sWanted)
            return static_cast<int>(i);
    }
    return -1;
}

void CPhoneInfoList::SetVerified(const std::string& sNumber, bool bVerified)
{
    const std::string sWanted = WithoutPlus(sNumber);
    // Runs through the whole list, because the VoipIn number and a slot can hold the same digits.
    for (TPhoneInfo& info : elements) {
        if (WithoutPlus(info.sNumber) == sWanted)
            info.iValue2 = bVerified ? 1 : 0;
    }
}

void CPhoneInfoList::RemoveAt(int iIndex, int iCount)
{
    if (iIndex < 0 || iCount <= 0 || static_cast<size_t>(iIndex) >= elements.size())
        return;
    // With 7 entries, index 5 and count 4 the end is min(7, 9) = 7, so entries 5 and 6 go.
    const auto uiEnd = std::min(elements.size(), static_cast<size_t>(iIndex) + static_cast<size_t>(iCount));
    elements.erase(elements.begin() + iIndex, elements.begin() + static_cast<std::ptrdiff_t>(uiEnd));
}

bool CPhoneInfoList::IsPresentationRestricted(const std::string& sCallerId)
{
    // A table without the string must not make an empty caller id withheld.
    return !sCallerId.empty() && sCallerId == LoadTranslatedString(IDS_PRESENTATION_RESTRICTED);
}

} // namespace Zeq::Ng
