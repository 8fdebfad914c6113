#pragma once
// The identity of this installation for the transport: a random value kept
// in a file of the user's configuration folder (0600), made on first use.
// It keys the cipher of the transport's stored values and, through an
// HMAC-SHA256, gives the unique key the client sends to the PAS server, so
// the value itself never leaves the machine. Any thread may call.
#include <string>

namespace Zav::Os {

// "vtp-install-id" in the configuration folder; empty with sError when the
// folder cannot be made.
std::string GetInstallIdPath(std::string& sError);

// Reads the id (32 hex digits) or, when the file is missing, makes one;
// another process making it at the same time wins, and both read its value.
// A file that does not hold an id is left as it is: false with sError.
bool LoadOrCreateInstallId(const std::string& sPath, std::string& sId, std::string& sError);

// 64 lower-case hex digits: HMAC-SHA256 keyed with the id over a fixed label.
std::string UniqueKeyOf(const std::string& sInstallId);

} // namespace Zav::Os
