#pragma once
// An atomic save that was killed between making its temporary file and the
// rename leaves "<file>.XXXXXX" beside the file for good; the program clears
// them at start, before anything of its own saves.
#include <string>
#include <vector>

namespace Zeq::Platform {

// Removes, in sFolder and its subfolders down to iDepth levels, what atomic
// saves of the program's own files left: regular files of this user, mode
// 0600, named after a ".dat", ".xml" or ".key" file with a dot and six
// letters or digits added. Links are never followed. The removed paths go
// to removed.
void RemoveStaleTemporaries(const std::string& sFolder, int iDepth, std::vector<std::string>& removed);

} // namespace Zeq::Platform
