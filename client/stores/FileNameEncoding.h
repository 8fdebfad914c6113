#pragma once
// Names from outside (a user or account name) made safe as part of a file
// name: letters, digits and "._@-" stay, every other byte becomes "%XX".
// Stateless; any thread.
#include <string>
#include <string_view>

namespace Zeq::Ng {

// False for "", "." and "..", which name no file of their own.
bool EncodeFileName(std::string_view sName, std::string& sEncoded);

// sFolder + "/" + sPrefix + the encoded name + sSuffix; false when the name
// is refused or the file name would be too long for the file system.
bool BuildPathInFolder(const std::string& sFolder, std::string_view sPrefix, std::string_view sName,
    std::string_view sSuffix, std::string& sPath);

} // namespace Zeq::Ng
