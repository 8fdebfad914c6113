#pragma once
// Writes a ZIP archive of named items, deflated, every item dated
// 1980-01-01 00:00 with no file attributes, so the same items in the same
// order always give the same bytes.
#include <string>
#include <vector>

namespace Zeq::Ng {

struct TSkinZipItem
{
    std::string sName; // as stored, "/" between folders
    std::string sData;
};

// False, with the reason in sError, when the file cannot be written.
bool WriteSkinZip(const std::string& sPath, const std::vector<TSkinZipItem>& items, std::string& sError);

} // namespace Zeq::Ng
