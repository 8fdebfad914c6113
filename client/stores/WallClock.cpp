/*
 * Reads the system time in whole seconds through one shared, stateless object that is created on
 * the first call.
 */
#include "client/stores/WallClock.h"

#include <ctime>

namespace Zeq::Ng {
namespace {

class CSystemWallClock : public IWallClock
{
public:
    int64_t GetCurrentTime() const override { return static_cast<int64_t>(std::time(nullptr)); }
};

} // namespace

const IWallClock& GetSystemWallClock()
{
    static const CSystemWallClock s_clock;
    return s_clock;
}

} // namespace Zeq::Ng
