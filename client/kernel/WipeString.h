#pragma once
// Overwrites secrets in place so they do not linger in memory after use.
#include <string.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Zeq::Ng {

// The characters become NULs; the length stays.
inline void WipeString(std::string& sText)
{
    if (!sText.empty())
        explicit_bzero(sText.data(), sText.size());
}

inline void WipeBytes(std::vector<uint8_t>& bytes)
{
    if (!bytes.empty())
        explicit_bzero(bytes.data(), bytes.size());
}

} // namespace Zeq::Ng
