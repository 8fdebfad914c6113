#pragma once
// The program's string table in the user's language, by string id. English
// is installed at start; a language change installs the new table. Texts
// shown to the user come from here; traces use fixed English literals.
// Any thread may call.
#include <cstdint>
#include <map>
#include <string>

#include "client/kernel/TextFormat.h"

namespace Zeq::Ng {

using TStringTable = std::map<uint32_t, std::string>;

// Ids the kernel and the calls name in code; the English table holds every
// text they show.
inline constexpr uint32_t IDS_NO_INTERNET = 323;
inline constexpr uint32_t IDS_CHECK_FIREWALL = 393;
inline constexpr uint32_t IDS_NO_SERVER_ADDRESS = 466;
inline constexpr uint32_t IDS_PRESENTATION_RESTRICTED = 885;

const TStringTable& GetEnglishStringTable();
void InstallStringTable(TStringTable table);
// Empty when the installed table has no such id.
std::string LoadTranslatedString(uint32_t uiId);
// The text of uiId filled printf-style (see FormatText); empty when missing.
template <typename... TArgs>
std::string FormatTranslatedString(uint32_t uiId, const TArgs&... args)
{
    return FormatTextWith(LoadTranslatedString(uiId), args...);
}

} // namespace Zeq::Ng
