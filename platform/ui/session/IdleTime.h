#pragma once
// How long the user has left keyboard and pointer alone. The real one asks
// the X server's screen-saver extension, else logind's idle hint; tests
// install a fake. GUI thread only.
#include <cstdint>
#include <memory>
#include <string>

namespace Zeq::Platform {

class IIdleTime
{
public:
    virtual ~IIdleTime() = default;
    // False when the desktop does not tell.
    virtual bool GetIdleMilliseconds(uint64_t* pMs) = 0;
};

// The X server named (empty: $DISPLAY), else logind on the system bus (an
// empty address) or the bus at sLogindBus.
std::unique_ptr<IIdleTime> CreateDesktopIdleTime(const std::string& sDisplay, const std::string& sLogindBus);

IIdleTime& GetIdleTime();
// nullptr restores the desktop's; the one installed must outlive it.
void SetIdleTime(IIdleTime* pIdleTime);

} // namespace Zeq::Platform
