/*
 * Builds the path of the program's folder, or of a subfolder, and creates what is missing; sPath
 * is written only after every step has succeeded.
 */
#include "platform/instance/RuntimeFolder.h"

#include "platform/Folders.h"

namespace Zeq::Platform {

bool GetInstanceFolder(const std::string& sSubfolder, std::string& sPath, std::string& sError)
{
    std::string sRuntime;
    if (!GetFolder(EFolder::Runtime, sRuntime, sError))
        return false;
    std::string sFolder = sRuntime + "/ZeriDarevo";
    if (!sSubfolder.empty())
        sFolder += "/" + sSubfolder;
    if (!CreateFolders(sFolder, sError))
        return false;
    sPath = std::move(sFolder);
    return true;
}

} // namespace Zeq::Platform
