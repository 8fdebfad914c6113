/*
 * Reads the product version text once, in a function-local static that C++ initializes under its
 * own lock, and splits it into three numbers.
 */
#include "client/kernel/ApplicationVersion.h"

#include <cstdio>

#include "util/FileVersion.h"

namespace Zeq::Ng {

const CApplicationVersion& CApplicationVersion::GetInstance()
{
    static const CApplicationVersion version([] {
        std::string sText;
        CFileVersionST::GetInstance().GetProductVersion(sText);
        return sText;
    }());
    return version;
}

CApplicationVersion::CApplicationVersion(const std::string& sProductVersion)
    : sVersion(sProductVersion)
{
    // Read into locals because sscanf stores what it matched before failing: "2.1" fills two
    // values and returns 2, yet the members must all stay 0.
    int iMajorRead = 0, iMinorRead = 0, iBuildRead = 0;
    if (std::sscanf(sVersion.c_str(), "%d.%d build %d", &iMajorRead, &iMinorRead, &iBuildRead) == 3) {
        iMajor = iMajorRead;
        iMinor = iMinorRead;
        iBuild = iBuildRead;
    }
}

} // namespace Zeq::Ng
