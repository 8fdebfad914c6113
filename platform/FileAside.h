#pragma once
// A damaged file the program replaces is kept for the user first.
#include <string>

namespace Zeq::Platform {

// Keeps a damaged file beside itself as "<path>.damaged" (".damaged.1" and
// on when taken), never replacing a file: moved away, or with bKeepOriginal
// a second name for the same file (a hard link), so that a later atomic
// save leaves the copy as it was. sAside gets the name, or stays empty when
// nothing was there. False when it could not be kept.
bool KeepFileAside(const std::string& sPath, bool bKeepOriginal, std::string& sAside);

} // namespace Zeq::Platform
