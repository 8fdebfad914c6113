#pragma once
// The framework's configuration tree: one process-wide ordered map from a key
// path and a value name to a value, in the order of KeyPair.h. Keys and value
// names are lower-cased before use. Relative keys (without a leading
// backslash) live below the root prefix, in the system or application tree.
// Configured classes read values or whole sections into their setting lists;
// the physical stores fill the tree when they load; requests to change the
// physical store are forwarded to the one the front object chose.
//
// No lock of its own: every call is made under the framework lock. The
// cursor is single, so one enumeration runs at a time and a GetValue between
// FindFirst and FindNext disturbs it.
#include "framework/config/ConfigItemList.h"
#include "framework/config/KeyPair.h"
#include "framework/config/PhysicalStore.h"
#include "framework/core/ConfigurationStore.h"
#include "framework/core/ConfigurationValue.h"

#include <map>
#include <string>

namespace Zeq::Ng::Configuration {

class CConfigurationStore : public IConfigurationStore, public IPhysicalStore
{
public:
    enum ETree : uint32_t { eTreeSystem = 0, eTreeApplication = 1, eTreeRoot = 2 };

    static CConfigurationStore& GetInstance();

    // Reading. A relative key is resolved in the system tree unless a tree is given.
    bool GetValue(std::string_view sKey, std::string_view sValueName, CConfigurationValue& value) override;
    bool GetTreeValue(
        std::string_view sKey, std::string_view sValueName, CConfigurationValue& value, uint32_t uiTree);
    // Sections: the key's own values and every key one level below it (or
    // whose name merely extends the key's text) each feed the list once; an
    // incomplete section is skipped. True with the list's members filled.
    bool FindFirst(std::string sKey, CConfigItemList& list);
    bool FindNext(CConfigItemList& list);
    // Every value at or below a key, in tree order; the sub-key is the part
    // of the entry's key below the search key, without backslashes at its ends.
    bool FindFirstValue(std::string sKey, std::string& sSubKey, std::string& sValueName,
        CConfigurationValue& value, uint32_t uiTree = eTreeSystem, std::string* psAbsoluteKey = nullptr);
    bool FindNextValue(std::string& sSubKey, std::string& sValueName, CConfigurationValue& value,
        std::string* psAbsoluteKey = nullptr);
    // The whole tree with absolute keys.
    bool GetFirstEntry(std::string& sKey, std::string& sValueName, CConfigurationValue& value);
    bool GetNextEntry(std::string& sKey, std::string& sValueName, CConfigurationValue& value);

    std::string GetRoot() const { return m_sRoot; }
    // Lower-cases the key and, when it is relative, puts the root and the
    // tree's folder before it and drops trailing backslashes.
    void MakeAbsoluteKey(std::string& sKey, uint32_t uiTree) const;
    // Lower-cases the key and strips the root (with the tree's folder) from an absolute key.
    void MakeRelativeKey(std::string& sKey) const;

    // Changing the tree (no physical store is involved). SetValue takes
    // absolute keys; true when the pair was new, false when it was replaced.
    bool SetValue(std::string sKey, std::string sValueName, const CConfigurationValue& value);
    // With an empty value name every value of exactly that key goes.
    void RemoveValue(std::string sKey, std::string sValueName);

    // Set-up by the front object.
    void SetRoot(const std::string& sComputer, const std::string& sApplication, const std::string& sInstance);
    void SetRoot(const std::string& sComputer);
    void SetRoot();
    void SetPhysicalStore(CPhysicalStore* pStore) { m_pPhysicalStore = pStore; }
    CPhysicalStore* GetPhysicalStore() const { return m_pPhysicalStore; }

    // Forwarding to the physical store; the result is the store's
    // (CPhysicalStore::ePending when an answer will follow).
    uint32_t RequestLoad(IConfigurationResult* pRequester, uint32_t uiClientReference);
    uint32_t RequestWrite(std::string sKey, std::string sValueName, const CConfigurationValue& value,
        IConfigurationResult* pRequester, uint32_t uiClientReference, bool bLastOne);
    uint32_t RequestDelete(std::string sKey, std::string sValueName, IConfigurationResult* pRequester,
        uint32_t uiClientReference, bool bLastOne);
    uint32_t RequestCommit(IConfigurationResult* pRequester, uint32_t uiClientReference);
    uint32_t RequestOpen(IConfigurationResult* pRequester, uint32_t uiClientReference);

    // A physical store's answer: passed to the requester, then the context is freed.
    void OnResult(TResultContext* pContext, bool bSuccess, const std::string& sText, bool bLastOne) override;

private:
    friend class CConfigurationTesting;
    using TTree = std::map<TKeyPair, CConfigurationValue, CKeyPairLess>;

    template<typename TRequest>
    uint32_t Forward(IConfigurationResult* pRequester, uint32_t uiClientReference, TRequest request);
    bool NextSection(CConfigItemList& list);
    bool ReportValue(std::string& sSubKey, std::string& sValueName, CConfigurationValue& value,
        std::string* psAbsoluteKey);
    bool CursorInSearch() const;

    TTree m_tree;
    TTree::iterator m_cursor = m_tree.end();
    std::string m_sRoot;
    std::string m_sSearchKey;
    CPhysicalStore* m_pPhysicalStore = nullptr;
};

} // namespace Zeq::Ng::Configuration
