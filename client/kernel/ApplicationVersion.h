#pragma once
// The program's own version, read once from its version data, for the
// requests that report it (log-on, verification, user-server requests).
// Never changes after construction; any thread may read it.
#include <string>

namespace Zeq::Ng {

class CApplicationVersion
{
public:
    // Built on first use from the program's "ProductVersion".
    static const CApplicationVersion& GetInstance();

    // The numbers of "%d.%d build %d"; all three 0 when the text does not
    // have that form. The text is kept as it is.
    explicit CApplicationVersion(const std::string& sProductVersion);

    int iMajor = 0;
    int iMinor = 0;
    int iBuild = 0;
    std::string sVersion;
};

} // namespace Zeq::Ng
