#pragma once
// The fixed name tables of the command service's language: command codes,
// property codes, the answers of searches with no data behind them and the
// call types. Stateless; any thread.
#include <string_view>

namespace Zeq::Ng::VoipApi {

// A parsed command's numeric argument when the command names no property.
inline constexpr int kNoProperty = 52;

// "UNKNOWN" for 48 to 51 and every code outside 0 to 98.
std::string_view GetCommandName(int nCode);
// "UNKNOWN" for every value outside 0 to 51.
std::string_view GetPropertyName(int nProperty);
// Empty for a code that has no such reply.
std::string_view GetEmptyResultReply(int nCode);
// "Unknown" for a value the service's call types do not use.
std::string_view GetCallTypeName(int nCallType);

} // namespace Zeq::Ng::VoipApi
