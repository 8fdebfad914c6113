#pragma once
// Registry names compare without regard to letter case. The folded form is
// the lower case of every character (not of every byte of a UTF-8 sequence);
// bytes that are not valid UTF-8 stay as they are.
#include <string>
#include <string_view>

namespace Zeq::Platform::Registry {

std::string FoldName(std::string_view sName);

} // namespace Zeq::Platform::Registry
