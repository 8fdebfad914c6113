#pragma once
// What the address-book plug-in reports, as the main window receives it:
// the record its callback makes on the plug-in's own thread and sends with
// the window's message, and the plug-in's number types in the contact
// list's terms. The plug-in is outside code: its arrays are read only
// after a check, and no more numbers and text than the list can hold.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/winmsg/WindowMessages.h"

namespace Zeq::Ng {

enum EOutlookContactEventKind : int32_t {
    kOutlookEventError = 1,
    kOutlookEventContactAdded = 2,
    kOutlookEventContactRemoved = 3,
    kOutlookEventContactChanged = 4,
    kOutlookEventContactsCounted = 5,
    kOutlookEventContactsLoaded = 6,
};

struct TOutlookContactEvent final : Platform::TPayload
{
    int32_t iKind = 0;
    std::string sName;
    // Entry i of one belongs to entry i of the other.
    std::vector<std::string> numbers;
    std::vector<uint32_t> types;
    int32_t iError = 0;
};

// A list row has ten numbers; a report never carries more.
inline constexpr int32_t kMaxOutlookNumbers = 10;
// Longest name or number taken from the plug-in, in bytes.
inline constexpr size_t kMaxOutlookText = 256;

// The record of one callback: at most min(iCount, 10) numbers, none when
// the count is negative or an array is missing; a missing text is empty.
std::unique_ptr<TOutlookContactEvent> MakeOutlookContactEvent(int32_t iKind, const char* pszName,
    const char* const* ppszNumbers, const uint32_t* puiTypes, int32_t iCount, int32_t iError);

// 2 (home) stays 2, 3 (office) becomes 5, 4 (mobile) becomes 3, anything
// else 6 (other).
int32_t MapOutlookNumberType(uint32_t uiPluginType);

} // namespace Zeq::Ng
