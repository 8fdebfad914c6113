#include "client/kernel/PhoneInfoList.h"

#include "client/kernel/TranslatedStrings.h"

namespace Zeq::Ng {

CPhoneInfoList& CPhoneInfoList::GetInstance()
{
    static CPhoneInfoList list;
    return list;
}

bool CPhoneInfoList::IsPresentationRestricted(const std::string& sCallerId)
{
    // A table without the string must not make an empty caller id withheld.
    return !sCallerId.empty() && sCallerId == LoadTranslatedString(IDS_PRESENTATION_RESTRICTED);
}

} // namespace Zeq::Ng
