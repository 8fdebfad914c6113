#pragma once
// The key pairs whose registration or unregistration the push service still
// has to tell the management service; the handler sends them when it
// connects and then clears them. A registration and an unregistration of the
// same pair cancel each other. Called under the framework lock; one walk at a time.
#include "framework/config/KeyPair.h"

#include <map>
#include <string>

namespace Zeq::Ng::Configuration {

class CPendingRegistrations
{
public:
    void Add(const std::string& sKey, const std::string& sValueName, bool bUnregister);
    // The pending pairs in key-pair order; false when empty or at the end.
    bool GetFirst(std::string& sKey, std::string& sValueName, bool& bUnregister);
    bool GetNext(std::string& sKey, std::string& sValueName, bool& bUnregister);
    void Clear();

private:
    using TPending = std::map<TKeyPair, bool, CKeyPairLess>;

    bool Report(std::string& sKey, std::string& sValueName, bool& bUnregister) const;

    TPending m_pending;
    TPending::iterator m_cursor = m_pending.end();
};

} // namespace Zeq::Ng::Configuration
