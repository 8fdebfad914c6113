#pragma once
#include <cstdint>

namespace Zeq::DULV::Error {

// The error code of the "Error" IEs of the account and chat messages. Its
// values are named nowhere: dumps print the bare number.
enum class EError : int32_t {};

} // namespace Zeq::DULV::Error
