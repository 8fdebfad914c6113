#pragma once
// The password of the configuration database. It never comes from the
// command line: the environment variable ZD_CONFIG_DB_PASSWORD, or else the
// first line of the file "db2.password" in the user's config folder, which
// must be a regular file of the user that no one else may read. It is never
// logged. Any thread may call.
#include <string>

namespace Zeq::Ng::Configuration {

inline constexpr const char* kDatabasePasswordVariable = "ZD_CONFIG_DB_PASSWORD";
inline constexpr const char* kDatabasePasswordFile = "db2.password";

// False with the reason when a password file exists but is refused or
// cannot be read; true otherwise (an empty password when there is none).
bool ReadDatabasePassword(std::string& sPassword, std::string& sError);

// The first line of a file that must be a regular file of this user that no
// one else may read or write; false with the reason otherwise (bMayBeMissing:
// a missing file gives an empty secret and true).
bool ReadSecretFile(const std::string& sPath, bool bMayBeMissing, std::string& sSecret, std::string& sError);

} // namespace Zeq::Ng::Configuration
