#pragma once
// Bytes as lower-case hexadecimal text, two digits per byte, and back.
// Any thread may call.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Zeq::Ng {

void AppendHex(std::string& sOut, const uint8_t* pData, size_t uiLength);

// 0 to 15 for a hex digit of either case, -1 otherwise.
int HexDigitValue(char c);

// A text of an even number of hex digits; false (out untouched) otherwise.
bool HexToBytes(std::string_view sHex, std::vector<uint8_t>& out);

} // namespace Zeq::Ng
