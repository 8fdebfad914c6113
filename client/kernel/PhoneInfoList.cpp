#include "client/kernel/PhoneInfoList.h"

#include "client/kernel/SettingsZeriDarevo.h"
#include "client/kernel/TranslatedStrings.h"
#include "client/stores/Contact.h"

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
        number.iIndex = i;
        number.iKind = 1;
        elements.push_back(number);
    }
    TPhoneInfo none("No CallerID");
    none.iKind = 3;
    elements.push_back(none);
    sCallerId = sCallerIdForCalls;
}

bool CPhoneInfoList::IsPresentationRestricted(const std::string& sCallerId)
{
    // A table without the string must not make an empty caller id withheld.
    return !sCallerId.empty() && sCallerId == LoadTranslatedString(IDS_PRESENTATION_RESTRICTED);
}

} // namespace Zeq::Ng
