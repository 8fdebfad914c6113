#pragma once
#include <cstdint>

namespace Zeq::Ng::Messaging {

// The most elements an array accepts from a received message unless its
// definition says otherwise; a larger count fails the decode before anything
// is allocated.
inline constexpr uint32_t kDefaultMaxArrayCount = 100000;

// Template argument of the enumeration fields and IE arrays whose decoders
// write their failure texts into the outermost message's error text (the
// transport's messages).
inline constexpr bool kWithDecodeErrorText = true;

} // namespace Zeq::Ng::Messaging
