#pragma once
// String ids the import runs share.
#include <cstdint>

namespace Zeq::Ng {

inline constexpr uint32_t IDS_SKYPE_LIST_TITLE = 547;
inline constexpr uint32_t IDS_NOT_LOGGED_ON_IMPORT = 558;
inline constexpr uint32_t IDS_PAUSE = 593;

} // namespace Zeq::Ng
