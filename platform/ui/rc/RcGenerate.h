#pragma once
// From a parsed resource script, the generated sources: C++ tables of
// strings, dialogs and menus with the built-in resource list, and an
// assembler file that embeds the resource files (.incbin).
#include <string>

#include "platform/ui/rc/RcScript.h"

namespace Zeq::Platform {

struct TRcOutput
{
    std::string sCpp;
    std::string sAssembly;
};

// sFolder: the script's folder, for the files' absolute paths.
TRcOutput GenerateRcSources(const TRcScript& script, const std::string& sFolder);

} // namespace Zeq::Platform
