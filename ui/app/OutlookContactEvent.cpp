/*
 * Copies what the address-book plug-in hands to its callback into a record that owns its data, and
 * translates the number types.
 */
#include "ui/app/OutlookContactEvent.h"

#include <algorithm>
#include <cstring>

namespace Zeq::Ng {

namespace {

std::string CopyText(const char* pszText)
{
    // Looks at no more than 256 bytes, so a text without a terminator is not read past that; a
    // longer one is cut.
    return pszText != nullptr ? std::string(pszText, ::strnlen(pszText, kMaxOutlookText)) : std::string();
}

} // namespace

std::unique_ptr<TOutlookContactEvent> MakeOutlookContactEvent(int32_t iKind, const char* pszName,
    const char* const* ppszNumbers, const uint32_t* puiTypes, int32_t iCount, int32_t iError)
{
    auto pEvent = std::make_unique<TOutlookContactEvent>();
    pEvent->iKind = iKind;
    pEvent->sName = CopyText(pszName);
    pEvent->iError = iError;
    if (ppszNumbers != nullptr && puiTypes != nullptr && iCount > 0) {
        // With a count of 12, the first 10 are taken.
        const int32_t iTaken = std::min(iCount, kMaxOutlookNumbers);
        for (int32_t i = 0; i < iTaken; ++i) {
            pEvent->numbers.push_back(CopyText(ppszNumbers[i]));
            pEvent->types.push_back(puiTypes[i]);
        }
    }
    return pEvent;
}

int32_t MapOutlookNumberType(uint32_t uiPluginType)
{
    switch (uiPluginType) {
    case 2: return 2;
    case 3: return 5;
    case 4: return 3;
    default: return 6;
    }
}

} // namespace Zeq::Ng
