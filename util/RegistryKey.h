#pragma once
// One owned open registry key for a sequence of operations: opening or
// creating it (under a root key, below another key object or under the
// application registry key), typed reads and writes by name, by index or of
// the unnamed value, enumeration and deletion. A failed open leaves the
// object without a key; without a key reads, writes and deletes fail, counts
// are 0 and the getters with a default give the default.
// Values are read by type group: text (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ;
// up to the first zero byte; a text that is not UTF-8 is read as
// Windows-1252), bytes (REG_BINARY), 32-bit (REG_DWORD,
// REG_DWORD_BIG_ENDIAN, bytes as stored), 64-bit (REG_QWORD). A typed read of
// a value of another group fails and leaves its output alone; every read of
// a value outside these groups fails, even of its name, type or size.
// One thread uses an object at a time; objects are independent.
#include "platform/registry/RegKey.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Zeq::Ng {

class CRegistryKey
{
public:
    using CRegKey = Platform::Registry::CRegKey;

    CRegistryKey() = default;
    ~CRegistryKey() = default;
    CRegistryKey(const CRegistryKey&) = delete;
    CRegistryKey& operator=(const CRegistryKey&) = delete;

    // Paths lose their leading backslashes; with bCreate every missing level
    // is created.
    bool Open(const CRegKey& root, const std::string& sPath, bool bCreate = false);
    bool OpenSubKey(const CRegistryKey& parent, const std::string& sPath, bool bCreate = false);
    bool OpenReadOnly(const CRegKey& root, const std::string& sPath);
    bool OpenAppKey();
    // The section is used as given.
    bool OpenAppSubKey(const std::string& sSection, bool bCreate = false);
    // There is no remote registry here: always false, no key held.
    bool OpenRemote(
        const std::string& sComputer, const CRegKey& root, const std::string& sPath, bool bCreate);
    // Creates the path below the open key (every missing level).
    bool CreateSubKey(const std::string& sPath);
    void Close() { m_key.Close(); }
    bool IsOpen() const { return m_key.IsOpen(); }
    // The open key, for the one-shot functions of util/Registry.h.
    const CRegKey& GetHandle() const { return m_key; }

    uint32_t GetSubKeyCount() const;
    bool GetSubKeyName(uint32_t uiIndex, std::string& sName) const;
    uint32_t GetValueCount() const;
    bool GetValueName(uint32_t uiIndex, std::string& sName) const;

    bool GetValueTypeAt(uint32_t uiIndex, uint32_t& uiType) const;
    bool GetValueType(const std::string& sName, uint32_t& uiType) const;
    bool GetValueSizeAt(uint32_t uiIndex, uint32_t& uiSize) const;
    bool GetValueSize(const std::string& sName, uint32_t& uiSize) const;
    bool GetString(const std::string& sName, std::string& sText) const;
    bool GetStringAt(uint32_t uiIndex, std::string& sText) const;
    bool GetDword(const std::string& sName, uint32_t& uiValue) const;
    bool GetDwordAt(uint32_t uiIndex, uint32_t& uiValue) const;
    bool GetQword(const std::string& sName, uint64_t& uiValue) const;
    bool GetQwordAt(uint32_t uiIndex, uint64_t& uiValue) const;
    // uiSize is the capacity in and the value's size out (also when it does
    // not fit). Without a buffer GetBinaryAt reports the size of any value.
    bool GetBinaryInto(const std::string& sName, void* pBuffer, uint32_t& uiSize) const;
    bool GetBinaryAt(uint32_t uiIndex, void* pBuffer, uint32_t& uiSize) const;
    // A new block of the value's size; on failure the block is null.
    bool GetBinary(const std::string& sName, std::unique_ptr<uint8_t[]>& pBlock, uint32_t& uiSize) const;

    bool GetDefaultType(uint32_t& uiType) const;
    bool GetDefaultSize(uint32_t& uiSize) const;
    bool GetDefaultString(std::string& sText) const;
    bool GetDefaultDword(uint32_t& uiValue) const;
    bool GetDefaultQword(uint64_t& uiValue) const;
    bool GetDefaultBinary(void* pBuffer, uint32_t& uiSize) const;

    std::string GetStringDefault(const std::string& sName, const std::string& sDefault) const;
    std::string GetStringAtDefault(uint32_t uiIndex, const std::string& sDefault) const;
    uint32_t GetDwordDefault(const std::string& sName, uint32_t uiDefault) const;
    uint32_t GetDwordAtDefault(uint32_t uiIndex, uint32_t uiDefault) const;

    // REG_SZ with its terminating zero, REG_DWORD, REG_QWORD, REG_BINARY.
    bool SetString(const std::string& sName, const std::string& sText);
    bool SetDword(const std::string& sName, uint32_t uiValue);
    bool SetQword(const std::string& sName, uint64_t uiValue);
    bool SetBinary(const std::string& sName, const void* pData, uint32_t uiSize);
    // Under the name GetValueName gives for the index.
    bool SetStringAt(uint32_t uiIndex, const std::string& sText);
    bool SetDwordAt(uint32_t uiIndex, uint32_t uiValue);
    bool SetBinaryAt(uint32_t uiIndex, const void* pData, uint32_t uiSize);
    bool SetDefaultString(const std::string& sText);
    bool SetDefaultDword(uint32_t uiValue);
    bool SetDefaultQword(uint64_t uiValue);
    bool SetDefaultBinary(const void* pData, uint32_t uiSize);

    bool DeleteValue(const std::string& sName);
    bool DeleteValueAt(uint32_t uiIndex);
    bool DeleteDefaultValue();
    // With everything below it.
    bool DeleteSubKey(const std::string& sName);
    bool DeleteSubKeyAt(uint32_t uiIndex);
    // True when no value (sub-key) is left.
    bool DeleteAllValues();
    bool DeleteAllSubKeys();

private:
    enum class ERead { eNone, eText, eBytes, eDword, eQword };
    struct TQuery
    {
        const uint32_t* puiIndex = nullptr; // else by name
        const std::string* psName = nullptr; // else the unnamed value
        std::string* psNameOut = nullptr;
        uint32_t* puiType = nullptr;
        uint32_t* puiSize = nullptr; // capacity in for bytes
        ERead eRead = ERead::eNone;
        std::string* psText = nullptr;
        void* pBuffer = nullptr;
        uint32_t* puiDword = nullptr;
        uint64_t* puiQword = nullptr;
    };
    bool QueryValue(const TQuery& query) const;
    bool SetValue(const std::string& sName, uint32_t uiType, const void* pData, uint32_t uiSize);

    CRegKey m_key;
};

// Copies the sub-keys, then the values of the source into the destination
// (both open), stopping at the first failure; what was copied stays.
bool RegCopyTree(CRegistryKey& source, CRegistryKey& destination);
// Copies, then deletes the source's sub-keys (its own values stay).
bool RegMoveTree(CRegistryKey& source, CRegistryKey& destination);

// Erases the user's key below the application key and the user's data
// folder (the name, every '*' made '@', in the program's data folder). Refuses a name that is empty, "." or
// "..", or holds a separator.
bool ForgetUserData(const std::string& sUserName);
// Deletes a folder with everything in it, never following a symbolic link.
bool ShellDeleteFolder(const std::string& sPath);

} // namespace Zeq::Ng
