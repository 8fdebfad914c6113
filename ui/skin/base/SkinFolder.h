#pragma once
// Items of a skin that lives in a folder. Skins name their files as they
// were on the system they were made on: '/' and '\' both separate folders
// and case does not matter (as in a skin archive). A name never leads out of
// the skin's folder: absolute names, drives, "." and ".." parts and
// symbolic links are refused.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Zeq::Ng {

// The path of the item sName inside sFolder; an exact spelling wins over
// one that differs by case, and of those the first in byte order.
bool FindSkinFolderItem(const std::string& sFolder, std::string_view sName, std::string& sPath);
// The item read whole (within the limit of LoadFileBytes).
bool LoadSkinFolderItem(const std::string& sFolder, std::string_view sName, std::vector<uint8_t>& bytes);

} // namespace Zeq::Ng
