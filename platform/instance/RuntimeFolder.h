#pragma once
// The program's own folder inside the runtime folder, where the processes of
// one user meet: lock files of the named mutexes and the broadcast sockets.
// Any thread may call.
#include <string>

namespace Zeq::Platform {

// "<runtime folder>/ZeriDarevo", or its subfolder sSubfolder when that is
// not empty; created 0700 when missing. False with the reason in sError.
bool GetInstanceFolder(const std::string& sSubfolder, std::string& sPath, std::string& sError);

} // namespace Zeq::Platform
