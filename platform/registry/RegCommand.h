#pragma once
// The commands of the regtool program, in the manner of "reg query",
// "reg add" and "reg delete":
//   query  KEY [/v NAME | /ve] [/s]
//   add    KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]
//   delete KEY [/v NAME | /ve | /va] [/f]
// KEY starts with HKCU, HKEY_CURRENT_USER, HKLM or HKEY_LOCAL_MACHINE.
#include "platform/registry/RegistryStore.h"

#include <string>
#include <vector>

namespace Zeq::Platform::Registry {

// Runs one command (arguments without the program name) on a store; what
// it prints goes to sOut and sErr. Returns the exit status: 0 done, 1 failed,
// 2 for arguments it cannot take (the message names the first bad one);
// "--help" puts the usage into sOut.
int RunRegCommand(
    const std::vector<std::string>& args, CRegistryStore& store, std::string& sOut, std::string& sErr);

} // namespace Zeq::Platform::Registry
