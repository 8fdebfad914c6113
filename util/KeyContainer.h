#pragma once
// A named key container: the RSA key pairs (key exchange, signature) that
// survive the process, kept in one file per container under the config
// folder ("keys/<name in hex>.key", mode 0600, replaced atomically). Every
// session that opens the same name sees the same key pair; generation is
// serialised across threads and processes by a lock file, so two sessions
// never end up with different pairs. Any thread may call.
#include "util/RsaKey.h"

#include <string>

namespace Zeq::Ng {

enum class EKeySpec { KeyExchange, Signature };

class CKeyContainer
{
public:
    // Opens the container, creating it when bCreate is set. False with a
    // CryptoAPI error number (kNteBadKeyset when missing) otherwise.
    bool Open(const std::string& sName, bool bCreate, uint32_t& uiError);
    // Renames the named container's file aside (never replacing a file), so
    // the next Open makes it anew (logged); true when nothing is left in the
    // way.
    static bool SetAside(const std::string& sName);
    bool IsOpen() const { return !m_sPath.empty(); }
    const std::string& GetName() const { return m_sName; }

    // The stored key of that kind; false (kNteNoKey) when there is none.
    bool GetUserKey(EKeySpec eSpec, CRsaKey& key, uint32_t& uiError) const;
    // The stored key, or a new one of iBits stored first. A key another
    // session stored meanwhile wins over a new one. A container that cannot
    // be read, or whose key of that kind does not work, is renamed aside
    // (logged) before the new key replaces it; its other key is kept.
    bool GetOrCreateUserKey(EKeySpec eSpec, int iBits, CRsaKey& key, uint32_t& uiError) const;

private:
    std::string m_sName;
    std::string m_sPath;
    std::string m_sLockPath;
};

} // namespace Zeq::Ng
