#pragma once
// The framework's small access object for the registry: the operations the
// registry store needs, on key handles that the caller holds, remembering the
// text of the last error for the store's status report.
// Any thread may call; the last error text is shared by all callers.
#include "platform/registry/RegKey.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace Zeq::Ng::Configuration {

class CFrameworkRegistry
{
public:
    using CKey = Platform::Registry::CRegKey;

    // The process-wide object on the user's registry store.
    static CFrameworkRegistry& GetInstance();

    // Works on the user's registry store, opened at first use, unless another is given.
    CFrameworkRegistry() = default;
    explicit CFrameworkRegistry(Platform::Registry::CRegistryStore& store);

    // The root key of HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE.
    CKey GetCurrentUser() const;
    CKey GetLocalMachine() const;

    // Opens root\path (leading backslashes ignored); with bCreate a missing
    // key is created first.
    bool Open(CKey& key, const CKey& root, const std::string& sPath, bool bCreate);
    bool CreateKey(const CKey& parent, const std::string& sPath);
    void Close(CKey& key) { key.Close(); }
    // Deletes the key at the path below the parent (empty: the parent
    // itself) with everything below it.
    bool DeleteTree(const CKey& parent, const std::string& sPath);

    uint32_t CountSubkeys(const CKey& key);
    uint32_t CountValues(const CKey& key);
    bool GetSubkeyName(const CKey& key, uint32_t uiIndex, std::string& sName);
    bool GetValueName(const CKey& key, uint32_t uiIndex, std::string& sName);
    bool GetValueType(const CKey& key, uint32_t uiIndex, uint32_t& uiType);
    // The stored text up to its first zero byte.
    bool GetStringValue(const CKey& key, uint32_t uiIndex, std::string& sText);
    // The stored bytes (at most four) as a little-endian number, whatever the type.
    bool GetDwordValue(const CKey& key, uint32_t uiIndex, uint32_t& uiValue);

    // REG_SZ with its terminating zero; REG_DWORD.
    bool SetStringValue(const CKey& key, const std::string& sName, const std::string& sText);
    bool SetDwordValue(const CKey& key, const std::string& sName, uint32_t uiValue);
    bool DeleteValue(const CKey& key, const std::string& sName);
    // The code of the last failure.
    uint32_t GetLastError() const;
    std::string GetLastErrorText() const;

private:
    bool Check(uint32_t uiError);
    Platform::Registry::CRegistryStore& Store() const;

    Platform::Registry::CRegistryStore* m_pStore = nullptr;
    mutable std::mutex m_mutex;
    uint32_t m_uiLastError = 0;
    std::string m_sLastErrorText;
};

} // namespace Zeq::Ng::Configuration
