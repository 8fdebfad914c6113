#pragma once
// String ids several parts of the main window show.
#include <cstdint>

namespace Zeq::Ng {

inline constexpr uint32_t IDS_NOT_LOGGED_ON = 211;

} // namespace Zeq::Ng
