#pragma once
// A handle of one registry key: the hive roots and every key opened or
// created below them. A handle holds no resource, so it is copied freely and
// closing only forgets the key. Operations on a key that another handle or
// process deleted answer ERROR_KEY_DELETED; on a closed handle
// ERROR_INVALID_HANDLE. Results are the Windows error numbers of
// RegistryTypes.h.
// All operations may be called from any thread.
#include "platform/registry/RegistryStore.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Zeq::Platform::Registry {

class CRegKey
{
public:
    CRegKey() = default;

    // The root key of a hive, in the user's store unless another is given.
    static CRegKey Hive(EHive eHive);
    static CRegKey Hive(EHive eHive, CRegistryStore& store);

    bool IsOpen() const { return m_pStore != nullptr; }
    void Close()
    {
        m_pStore = nullptr;
        m_iId = 0;
    }
    // Two handles of the same key are equal.
    bool operator==(const CRegKey& other) const = default;

    // Opens the key at a path below this one (empty: this key again). Paths
    // separate names with backslashes; a leading backslash is refused
    // (ERROR_BAD_PATHNAME), a missing key gives ERROR_FILE_NOT_FOUND.
    uint32_t Open(std::string_view sPath, CRegKey& key) const;
    // Opens the key, creating every missing level; *pbCreated tells whether
    // anything was created.
    uint32_t Create(std::string_view sPath, CRegKey& key, bool* pbCreated = nullptr) const;

    // Sub-keys in name order without regard to case, values in the order they
    // were first written; ERROR_NO_MORE_ITEMS past the end.
    uint32_t EnumKey(uint32_t uiIndex, std::string& sName) const;
    uint32_t EnumValue(uint32_t uiIndex, std::string& sName, uint32_t* puiType = nullptr,
        std::string* psData = nullptr) const;
    uint32_t QueryInfo(uint32_t* puiSubKeys, uint32_t* puiValues) const;

    // Reads a value (the empty name is the key's unnamed value).
    uint32_t QueryValue(std::string_view sName, uint32_t* puiType, std::string* psData) const;
    // Reads into a caller's buffer: with pData null only the size is reported;
    // a buffer smaller than the value gives ERROR_MORE_DATA with *puiSize set to
    // the size needed and nothing copied.
    uint32_t QueryValue(std::string_view sName, uint32_t* puiType, void* pData, uint32_t* puiSize) const;

    uint32_t SetValue(std::string_view sName, uint32_t uiType, std::string_view sData) const;
    // REG_SZ with its terminating zero, REG_DWORD and REG_QWORD in little-endian order.
    uint32_t SetString(std::string_view sName, std::string_view sText) const;
    uint32_t SetDword(std::string_view sName, uint32_t uiValue) const;
    uint32_t SetQword(std::string_view sName, uint64_t uiValue) const;

    uint32_t DeleteValue(std::string_view sName) const;
    // Deletes the key at the path (empty: this key); ERROR_ACCESS_DENIED when
    // it has sub-keys or is a hive's root.
    uint32_t DeleteKey(std::string_view sPath) const;
    // Deletes the key at the path (empty: this key) with everything below it.
    uint32_t DeleteTree(std::string_view sPath) const;

private:
    CRegKey(CRegistryStore* pStore, int64_t iId)
        : m_pStore(pStore)
        , m_iId(iId)
    {
    }
    uint32_t OpenOrCreate(std::string_view sPath, bool bCreate, CRegKey& key, bool* pbCreated) const;

    CRegistryStore* m_pStore = nullptr;
    int64_t m_iId = 0;
};

} // namespace Zeq::Platform::Registry
