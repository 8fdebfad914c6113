#pragma once
// Key functions of the configuration layer: moving between the keys that the
// push service and the management code exchange and the absolute keys of the
// configuration tree, and walking a key up to its parents. Lower-casing is
// the tree's own. Called under the framework lock (the root prefix is read
// from the tree).
#include <cstdint>
#include <string>

namespace Zeq::Ng::Configuration {

// Lower-case in place, by characters.
void LowerKey(std::string& sKey);
void LowerKeyPair(std::string& sKey, std::string& sValueName);

// An absolute key unchanged; a relative one with the tree's root before it
// when the configuration source is 0 or 2, otherwise alone; lower-cased.
void AddRootPrefix(std::string& sResult, const std::string& sKey);
// The key without the root prefix when the source is 0 or 2 and the key
// begins with it (exact comparison); lower-cased.
void RemoveRootPrefix(std::string& sResult, const std::string& sKey);
// Without trailing backslashes; a key of backslashes only stays as it is.
void TrimKeyBackslashes(std::string& sResult, const std::string& sKey);
// One step towards the root: from a value to its key (level 0), then from
// a key to its parent (level raised by one); false at "\" or an empty key.
bool ParentKey(std::string& sKey, std::string& sValueName, int32_t& iLevel);
// True when the text begins with the prefix.
bool StartsWith(const std::string& sText, const std::string& sPrefix);

} // namespace Zeq::Ng::Configuration
