#include "framework/config/KeyPair.h"

namespace Zeq::Ng::Configuration {

bool KeyPathLess(const std::string& a, const std::string& b)
{
    const size_t uiCommon = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < uiCommon; ++i) {
        const signed char cA = static_cast<signed char>(a[i]);
        const signed char cB = static_cast<signed char>(b[i]);
        if (cA == cB) {
            continue;
        }
        if (cA == '\\') {
            return true;
        }
        if (cB == '\\') {
            return false;
        }
        return cA < cB;
    }
    // A key sorts before its extensions, whatever byte extends it, so the
    // order stays strict for keys that continue with bytes above 0x7F.
    return a.size() < b.size();
}

bool CKeyPairLess::operator()(const TKeyPair& a, const TKeyPair& b) const
{
    if (a.sKey != b.sKey) {
        return KeyPathLess(a.sKey, b.sKey);
    }
    return a.sValueName < b.sValueName;
}

} // namespace Zeq::Ng::Configuration
