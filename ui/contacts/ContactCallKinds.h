#pragma once
// The kinds of call the contacts pane starts, and the presence that
// allows the third kind; its menu and its call commands agree on them.
#include <cstdint>

namespace Zeq::Ng::ContactCallKinds {

inline constexpr int32_t kCallUserName = 1;
inline constexpr int32_t kCallNumber = 2;
inline constexpr int32_t kCallThirdKind = 3;
// A contact in this presence takes calls of the third kind.
inline constexpr int32_t kStatusThirdKind = 8;

} // namespace Zeq::Ng::ContactCallKinds
