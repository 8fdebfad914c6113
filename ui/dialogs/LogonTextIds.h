#pragma once
// String ids both log-on dialogs show.
#include <cstdint>

namespace Zeq::Ng {

inline constexpr uint32_t IDS_WRONG_IMAGE_TEXT = 876;

} // namespace Zeq::Ng
