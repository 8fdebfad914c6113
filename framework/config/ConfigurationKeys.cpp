/*
 * These functions convert between relative keys and absolute keys of the tree, and step from a
 * value up through its parent keys. Whether a root is added or removed depends on the source that
 * CConfiguration read in Init, so Init must run before the prefix functions give meaningful
 * results.
 */
#include "framework/config/ConfigurationKeys.h"

#include "framework/config/Configuration.h"
#include "framework/config/ConfigurationStore.h"
#include "platform/registry/NameFold.h"

namespace Zeq::Ng::Configuration {
namespace {

// The root prefix belongs to the key only for the sources whose root names
// this computer.
bool SourceHasRootPrefix()
{
    const uint32_t uiSource = CConfiguration::GetInstance().GetSource();
    return uiSource == eNoneInstance || uiSource == eRegistry;
}

} // namespace

void LowerKey(std::string& sKey)
{
    sKey = Platform::Registry::FoldName(sKey);
}

void LowerKeyPair(std::string& sKey, std::string& sValueName)
{
    LowerKey(sKey);
    LowerKey(sValueName);
}

void AddRootPrefix(std::string& sResult, const std::string& sKey)
{
    if (!sKey.empty() && sKey[0] == '\\') {
        sResult = sKey;
        return;
    }
    // The root is joined without a separator, so it must itself end in a backslash.
    sResult = SourceHasRootPrefix() ? CConfigurationStore::GetInstance().GetRoot() + sKey : sKey;
    LowerKey(sResult);
}

void RemoveRootPrefix(std::string& sResult, const std::string& sKey)
{
    const std::string sRoot = CConfigurationStore::GetInstance().GetRoot();
    // The comparison comes before lower-casing, so a key whose root differs only in case keeps its
    // prefix.
    sResult = SourceHasRootPrefix() && StartsWith(sKey, sRoot) ? sKey.substr(sRoot.size()) : sKey;
    LowerKey(sResult);
}

void TrimKeyBackslashes(std::string& sResult, const std::string& sKey)
{
    const size_t uiLast = sKey.find_last_not_of('\\');
    sResult = uiLast == std::string::npos ? sKey : sKey.substr(0, uiLast + 1);
}

bool ParentKey(std::string& sKey, std::string& sValueName, int32_t& iLevel)
{
    if (!sValueName.empty()) {
        sValueName.clear();
        iLevel = 0;
        return true;
    }
    if (sKey.empty() || sKey == "\\") {
        return false;
    }
    const size_t uiSlash = sKey.rfind('\\');
    if (uiSlash == std::string::npos) {
        sKey.clear();
    } else {
        sKey.erase(uiSlash);
        // The parent of \a is cut at position 0 and would be empty; the top of the tree is written
        // as a single backslash.
        if (sKey.empty()) {
            sKey = "\\";
        }
    }
    ++iLevel;
    return true;
}

bool StartsWith(const std::string& sText, const std::string& sPrefix)
{
    // Searching backwards from position 0 can only match at the start, so the rest of a long text
    // isn't scanned.
    return sText.rfind(sPrefix, 0) == 0;
}

} // namespace Zeq::Ng::Configuration
