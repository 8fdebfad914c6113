#pragma once
// For tests: another program's application entry made the desktop's
// handler of callto: links, in the user's XDG folders.
#include <string>

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Process.h"

namespace Zeq::Platform {

inline bool MakeOtherCalltoHandler(std::string& sError)
{
    std::string sData;
    if (!BaseFolder("XDG_DATA_HOME", "/.local/share", sData, sError) || !CreateFolders(sData + "/applications", sError)
        || !SaveFileAtomically(sData + "/applications/other-phone.desktop",
            "[Desktop Entry]\nType=Application\nName=Other phone\nExec=/bin/true %u\n"
            "MimeType=x-scheme-handler/callto;\n",
            sError))
        return false;
    std::string sOutput;
    int iExitCode = -1;
    return RunProcessForOutput({"xdg-mime", "default", "other-phone.desktop", "x-scheme-handler/callto"}, 4096,
               sOutput, iExitCode, sError)
        && iExitCode == 0;
}

} // namespace Zeq::Platform
