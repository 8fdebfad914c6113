#pragma once
// The text forms of the transport's persisted lists and search position,
// before they are encrypted:
//   pair list     "%d\n" with the count, then "%s\n%s\n" per entry
//   address list  "%d\n" with the count, then "%s\n%d\n" per entry
//   position      "%u:%d" (UTC seconds of the last change, position)
// A reader cuts the text at line breaks and skips empty lines, so an entry
// with an empty text does not survive. Any thread may call.
#include "vtp/OsInterfaces.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Zav {

class IVtpTrace;

// More entries than this make a stored list unreadable.
inline constexpr unsigned kMaxPersistedListEntries = 2000;

std::string FormatPairList(const std::vector<TStringPair>& list);
std::string FormatAddressList(const std::vector<TAddressPort>& list);
std::string FormatSearchPosition(uint32_t uiUtcTime, int iPosition);

// A text that does not parse (no count, more than 2000 entries, a missing
// line, a port that is not a number) gives an empty list. A trace sink, when
// given, is indented around each entry read.
std::vector<TStringPair> ParsePairList(std::string_view sText, IVtpTrace* pTrace = nullptr);
std::vector<TAddressPort> ParseAddressList(std::string_view sText, IVtpTrace* pTrace = nullptr);
// True only when both numbers were read.
bool ParseSearchPosition(std::string_view sText, uint32_t& uiUtcTime, int& iPosition);

} // namespace Zav
