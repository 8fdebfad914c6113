#pragma once
// The command-line client of the command service (voipapi-cli):
//   voipapi-cli [--skypeapi] [--wait MS] [WORD...]
// Connects and discovers, then sends the words joined by blanks as one
// command, or without words each line of the input as one command (dwData
// 1, 2, …). Prints every reply and notification as "<dwData> <text>" and
// waits up to MS (default 2000) for each command's reply. Returns the exit
// code: 0 done, 1 no service, 2 bad arguments.
#include <iosfwd>
#include <string>
#include <vector>

namespace Zeq::Ng::VoipApi {

int RunVoipApiCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

} // namespace Zeq::Ng::VoipApi
