/*
 * Answers word-size questions from uname's machine name and elevation questions from the effective
 * user id, keeping no state between calls.
 */
#include "util/OsHelpers.h"

#include <sys/utsname.h>
#include <unistd.h>

namespace Zeq::Ng {

bool IsMachine64Bit(std::string_view sMachine)
{
    // "s390x" is named apart because it lacks the "64" found in names such as x86_64 and aarch64.
    return sMachine.find("64") != std::string_view::npos || sMachine == "s390x";
}

bool IsProcessor64Bit()
{
    struct utsname name
    {
    };
    return uname(&name) == 0 && IsMachine64Bit(name.machine);
}

bool IsWow64(bool& bWow64)
{
    struct utsname name
    {
    };
    if (uname(&name) != 0)
        return false;
    bWow64 = sizeof(void*) == 4 && IsMachine64Bit(name.machine);
    return true;
}

bool GetTokenElevationType(ETokenElevationType& eType)
{
    eType = geteuid() == 0 ? eTokenElevationTypeFull : eTokenElevationTypeDefault;
    return true;
}

bool IsProcessElevated(bool& bElevated)
{
    bElevated = geteuid() == 0;
    return true;
}

} // namespace Zeq::Ng
