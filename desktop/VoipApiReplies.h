#pragma once
// The answers that need no handler: the default replies and the fixed
// replies of the parser's error codes.
#include "desktop/VoipApiSink.h"

#include <cstdint>
#include <string_view>

namespace Zeq::Ng::VoipApi {

// Answers PING, VERSION, NAME, PROTOCOL, the searches with no data and the
// cached SEARCH FRIENDS reply (code 10, sFriendsReply); false for every other
// code, which goes to the handlers.
bool DefaultReply(IVoipApiSink& sink, ClientId client, std::uint64_t dwData, int nCode, std::string_view sArg,
                  std::string_view sFriendsReply);

// The reply of codes 47 to 51 and 71; empty for every other code.
std::string_view GetFixedReply(int nCode);

// Codes that are accepted and never answered.
bool IsUnansweredCode(int nCode);

} // namespace Zeq::Ng::VoipApi
