#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding), the one implementation
// of the program: stored values, the transport and proxy authentication use
// it. Any thread may call.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Zeq::Ng {

// The Base64 text of the bytes in lines of 76 characters separated by CR LF,
// or in one line when bRemoveLineBreaks is set.
void Base64EncodeToString(const uint8_t* pData, size_t uiLength, std::string& sOut, bool bRemoveLineBreaks);

// Decodes up to the first "=" (or the end), skipping CR, LF, blanks and
// tabs. False, and sOut emptied, for any other character outside the
// alphabet or a text that ends inside a byte.
bool Base64DecodeString(std::string_view sText, std::vector<uint8_t>& out);

// Text forms of the above for callers that carry text.
std::string Base64Encode(std::string_view sBytes);
bool Base64Decode(std::string_view sText, std::string& sBytes);

} // namespace Zeq::Ng
