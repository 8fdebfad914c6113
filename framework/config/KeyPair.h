#pragma once
// A key path with a value name, and the order of the configuration tree in
// which the tree, the configuration cache and the pending registrations keep
// them. Key paths are compared byte by byte: a backslash comes before every
// other byte, other bytes compare as signed 8-bit values (0x80 to 0xFF before
// 0x01 to 0x7F), and a key comes before every longer key that begins with it.
// Pairs with equal keys are ordered by value name in plain byte order. So a
// key's own values come first, then everything below it, then its siblings.
#include <string>

namespace Zeq::Ng::Configuration {

struct TKeyPair
{
    std::string sKey;
    std::string sValueName;

    bool operator==(const TKeyPair& other) const = default;
};

// True when key path a sorts before key path b.
bool KeyPathLess(const std::string& a, const std::string& b);

struct CKeyPairLess
{
    bool operator()(const TKeyPair& a, const TKeyPair& b) const;
};

} // namespace Zeq::Ng::Configuration
