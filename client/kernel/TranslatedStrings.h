#pragma once
// The program's string table in the user's language, by string id. English
// is installed at start; a language change installs the new table. Texts
// shown to the user come from here; traces use fixed English literals.
// Any thread may call.
#include <cstdint>
#include <map>
#include <string>

namespace Zeq::Ng {

using TStringTable = std::map<uint32_t, std::string>;

// Ids used by the kernel and the calls.
inline constexpr uint32_t IDS_NO_INTERNET = 323;
inline constexpr uint32_t IDS_CHECK_FIREWALL = 393;
inline constexpr uint32_t IDS_NO_SERVER_ADDRESS = 466;
inline constexpr uint32_t IDS_PRESENTATION_RESTRICTED = 885;

const TStringTable& GetEnglishStringTable();
void InstallStringTable(TStringTable table);
// Empty when the installed table has no such id.
std::string LoadTranslatedString(uint32_t uiId);

} // namespace Zeq::Ng
