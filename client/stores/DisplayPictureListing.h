#pragma once
// The picture files present at one moment, read in one pass over their
// folder, so a store putting a whole contact list opens only the pictures
// that exist instead of trying the file of every contact. Names compare with
// ASCII letters folded, which can only add candidates: the open decides.
// Not synchronised.
#include <cstddef>
#include <string>
#include <unordered_set>

namespace Zeq::Ng {

class CDisplayPictureListing
{
public:
    // Reads the folder. Left unread when the folder cannot be read or holds
    // more than uiMaxNames entries: then every file may exist.
    void Read(const std::string& sFolder, size_t uiMaxNames);
    // False only when the folder was read and held no entry of the path's
    // file name.
    bool MayExist(const std::string& sPath) const;

private:
    bool m_bRead = false;
    std::unordered_set<std::string> m_names;
};

} // namespace Zeq::Ng
