#pragma once
// One registry database: the hives HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE
// with their keys and typed values, kept in an SQLite file in WAL mode. Every
// write is one transaction, so a crash never loses or tears a value written
// before it, and another process sees it as soon as the call returns. Keys are
// addressed by id; CRegKey is the handle callers use.
// All operations may be called from any thread; a store serialises its calls.
#include "platform/registry/RegistryTypes.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace Zeq::Platform::Registry {

class CRegistryStore
{
public:
    // Opens the database file at sPath, creating it (mode 0600) when missing;
    // its folder must exist. A file of another user is refused
    // (ERROR_ACCESS_DENIED), a file that is not our store (another SQLite
    // application id, tables of its own, a newer layout) is left untouched
    // (ERROR_BADDB); our own file and its side files are tightened to 0600.
    // A store that failed to open answers every call with GetOpenError().
    // With bReplaceDamaged a damaged file (not a regular file, not a
    // database, or one that fails the integrity check at open) is kept
    // aside under a name of its own, with its side files, and a new store
    // starts in its place.
    explicit CRegistryStore(const std::string& sPath, int iBusyTimeoutMs = 10000, bool bReplaceDamaged = false);
    ~CRegistryStore();
    CRegistryStore(const CRegistryStore&) = delete;
    CRegistryStore& operator=(const CRegistryStore&) = delete;

    // The user's store: "registry.db" in the config folder of
    // platform/Folders.h, opened on first use.
    static CRegistryStore& GetUserStore();

    uint32_t GetOpenError() const { return m_uiOpenError; }
    const std::string& GetPath() const { return m_sPath; }
    // Where a damaged file was kept and what was wrong with it; empty when
    // none was replaced.
    const std::string& GetKeptAside() const { return m_sKeptAside; }
    const std::string& GetDamage() const { return m_sDamage; }
    // The user made the file read-only: it is read, and nothing is written.
    bool IsWriteProtected() const { return m_bWriteProtected; }

    // The id of a hive's root key.
    static int64_t GetHiveId(EHive eHive);

    // Resolves a backslash-separated path below a key (empty: the key itself),
    // creating missing levels when asked. ERROR_FILE_NOT_FOUND for a missing
    // key, ERROR_BAD_PATHNAME for a path that begins with a backslash,
    // ERROR_KEY_DELETED when the starting key no longer exists.
    uint32_t OpenKey(
        int64_t iKey, std::string_view sPath, bool bCreate, int64_t& iResult, bool* pbCreated = nullptr);
    // Sub-keys by index, in name order without regard to case; ERROR_NO_MORE_ITEMS past the end.
    uint32_t EnumKey(int64_t iKey, uint32_t uiIndex, std::string& sName);
    // Values by index, in the order they were first written.
    uint32_t EnumValue(
        int64_t iKey, uint32_t uiIndex, std::string& sName, uint32_t& uiType, std::string& sData);
    uint32_t CountChildren(int64_t iKey, uint32_t& uiSubKeys, uint32_t& uiValues);
    uint32_t GetValue(int64_t iKey, std::string_view sName, uint32_t& uiType, std::string& sData);
    // Data above kMaxValueSize or a name above kMaxValueNameLength characters
    // is refused with ERROR_INVALID_PARAMETER.
    uint32_t SetValue(int64_t iKey, std::string_view sName, uint32_t uiType, std::string_view sData);
    uint32_t DeleteValue(int64_t iKey, std::string_view sName);
    // Deletes the key at the path below a key (empty: the key itself). Without
    // bTree a key that has sub-keys is refused with ERROR_ACCESS_DENIED; with it
    // everything below goes too. A hive's root is never deleted.
    uint32_t DeleteKey(int64_t iKey, std::string_view sPath, bool bTree);

private:
    class CStatement;
    class CTransaction;

    uint32_t Initialise(int iBusyTimeoutMs);
    // Opens the file and checks that it is our store (sets m_iVersion),
    // changing nothing in it.
    uint32_t OpenChecked(int iBusyTimeoutMs);
    // WAL mode and the tables of a new store.
    uint32_t SetUp();
    // The structure and indexes agree with the data; sets m_sDamage if not.
    uint32_t CheckIntegrity();
    void Close();
    void ReplaceDamaged(int iBusyTimeoutMs);
    // Runs a body with the store locked, or answers the open error.
    template<typename TBody> uint32_t Locked(TBody body);
    // Runs a body in one transaction on a key that must exist; committed when it succeeds.
    template<typename TBody> uint32_t OnKey(int64_t iKey, bool bWrite, TBody body);
    // Steps a query: its row, or uiNoRow when there is none.
    uint32_t Query(CStatement& stmt, uint32_t uiNoRow);
    // Steps a change.
    uint32_t Change(CStatement& stmt);
    uint32_t KeyExists(int64_t iKey);
    uint32_t FindChild(int64_t iParent, const std::string& sFold, int64_t& iChild);
    uint32_t ResolveLocked(
        int64_t iKey, std::string_view sPath, bool bCreate, int64_t& iResult, bool* pbCreated);
    uint32_t LastError() const;
    sqlite3_stmt* Prepare(const char* pszSql);
    // Runs a statement without a result through the cache.
    uint32_t Execute(const char* pszSql);

    std::string m_sPath;
    sqlite3* m_pDb = nullptr;
    uint32_t m_uiOpenError = ERROR_SUCCESS;
    int m_iVersion = 0;
    // Set when the open failed because the file is damaged.
    std::string m_sDamage;
    std::string m_sKeptAside;
    bool m_bWriteProtected = false;
    std::mutex m_mutex;
    // Prepared statements by their (static) text.
    std::unordered_map<const char*, sqlite3_stmt*> m_statements;
};

} // namespace Zeq::Platform::Registry
