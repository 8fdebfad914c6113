/*
 * Wraps one open key and funnels its work through two narrow points. The typed getters describe
 * what they want in a TQuery, and QueryValue finds the value by index, by name or as the unnamed
 * one, checks its type group and fills the outputs. The typed setters go through SetValue.
 * Index-based writes and deletes first turn the index into a name, so they reach just the values
 * or sub-keys whose name can be read. On top of this sit the tree copy and move, and the erasing
 * of a user's key and data folder.
 */
#include "util/RegistryKey.h"

#include "platform/Folders.h"
#include "platform/TextCodec.h"
#include "util/LabelSettings.h"
#include "util/Registry.h"

#include <algorithm>
#include <cstring>
#include <ftw.h>
#include <sys/stat.h>

namespace Zeq::Ng {

using namespace Platform;
using namespace Platform::Registry;

namespace {

// Names read by index have room for 260 characters with their terminator.
constexpr size_t kMaxIndexedName = 259;

enum class EGroup { eNone, eText, eBytes, eDword, eQword };

// Both 32-bit types share a group, so a big-endian value is served without swapping its bytes.
// Types such as REG_NONE and REG_LINK fall to eNone, which QueryValue refuses.
EGroup GroupOf(uint32_t uiType)
{
    switch (uiType) {
    case REG_SZ:
    case REG_EXPAND_SZ:
    case REG_MULTI_SZ:
        return EGroup::eText;
    case REG_BINARY:
        return EGroup::eBytes;
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN:
        return EGroup::eDword;
    case REG_QWORD:
        return EGroup::eQword;
    default:
        return EGroup::eNone;
    }
}

// Callback for nftw: a result other than 0 ends the walk and becomes the result of nftw. A
// directory can be removed here only once it is empty, so the walk must visit contents first.
int RemoveEntry(const char* pszPath, const struct stat*, int, struct FTW*)
{
    return remove(pszPath);
}

bool IsAcceptedUserName(const std::string& sUserName)
{
    // The explicit length 3 keeps the zero byte in the set. Without it "bob\0x" would pass, and
    // the folder path, cut at that byte by c_str(), would name the folder of bob.
    return !sUserName.empty() && sUserName != "." && sUserName != ".."
        && sUserName.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

} // namespace

bool CRegistryKey::Open(const CRegKey& root, const std::string& sPath, bool bCreate)
{
    // Closing first is what leaves the object without a key when the open fails. It also means
    // that root must not be this object's own m_key.
    Close();
    const std::string sTrimmed = StripLeadingBackslashes(sPath);
    const uint32_t uiError = root.Open(sTrimmed, m_key);
    // Creation follows a missing key alone; with another error, bCreate changes nothing and the
    // call fails.
    if (uiError == ERROR_FILE_NOT_FOUND && bCreate)
        return root.Create(sTrimmed, m_key) == ERROR_SUCCESS;
    return uiError == ERROR_SUCCESS;
}

bool CRegistryKey::OpenSubKey(const CRegistryKey& parent, const std::string& sPath, bool bCreate)
{
    if (!parent.IsOpen()) {
        Close();
        return false;
    }
    // The parent may be this very object, and Open closes m_key before it uses the root. A local
    // copy keeps the root apart from that.
    const CRegKey root = parent.m_key;
    return Open(root, sPath, bCreate);
}

bool CRegistryKey::OpenReadOnly(const CRegKey& root, const std::string& sPath)
{
    return Open(root, sPath, false);
}

bool CRegistryKey::OpenAppKey()
{
    Close();
    return OpenAppRegistryKey(m_key);
}

bool CRegistryKey::OpenAppSubKey(const std::string& sSection, bool bCreate)
{
    // The application key is needed just to reach the section, so it lives in a local and m_key
    // receives the section's key.
    Close();
    CRegKey app;
    if (!OpenAppRegistryKey(app))
        return false;
    if (app.Open(sSection, m_key) == ERROR_SUCCESS)
        return true;
    return bCreate && app.Create(sSection, m_key) == ERROR_SUCCESS;
}

bool CRegistryKey::OpenRemote(const std::string&, const CRegKey&, const std::string&, bool)
{
    // A key held from an earlier open is dropped too, as after other failed opens.
    Close();
    return false;
}

bool CRegistryKey::CreateSubKey(const std::string& sPath)
{
    // The new key's handle ends with this call; m_key stays on the key it had.
    CRegKey created;
    return IsOpen() && m_key.Create(StripLeadingBackslashes(sPath), created) == ERROR_SUCCESS;
}

uint32_t CRegistryKey::GetSubKeyCount() const
{
    // Counts by asking for index 0, 1, 2 and so on until the enumeration fails, so each call walks
    // all sub-keys. Names too long for GetSubKeyName are counted as well.
    uint32_t uiCount = 0;
    std::string sName;
    while (m_key.EnumKey(uiCount, sName) == ERROR_SUCCESS)
        ++uiCount;
    return uiCount;
}

bool CRegistryKey::GetSubKeyName(uint32_t uiIndex, std::string& sName) const
{
    // The name is read into a local so that sName keeps its content when the index is past the end
    // or the name is longer than 259 characters.
    std::string sFound;
    if (m_key.EnumKey(uiIndex, sFound) != ERROR_SUCCESS || sFound.size() > kMaxIndexedName)
        return false;
    sName = std::move(sFound);
    return true;
}

uint32_t CRegistryKey::GetValueCount() const
{
    // Values of types that QueryValue refuses count too, so an index below this count can still
    // fail in GetValueName.
    uint32_t uiCount = 0;
    std::string sName;
    while (m_key.EnumValue(uiCount, sName) == ERROR_SUCCESS)
        ++uiCount;
    return uiCount;
}

// Works in a fixed order: find the value, report its size, check the type group, report name and
// type, then read the data. A request that fails midway keeps what was already reported, which is
// how a caller learns the size of a value that did not fit.
bool CRegistryKey::QueryValue(const TQuery& query) const
{
    std::string sName;
    uint32_t uiType = REG_NONE;
    std::string sData;
    if (query.puiIndex != nullptr) {
        if (m_key.EnumValue(*query.puiIndex, sName, &uiType, &sData) != ERROR_SUCCESS
            || sName.size() > kMaxIndexedName)
            return false;
    } else {
        // With neither index nor name given, sName stays empty, and the empty name stands for the
        // unnamed value.
        if (query.psName != nullptr)
            sName = *query.psName;
        if (m_key.QueryValue(sName, &uiType, &sData) != ERROR_SUCCESS)
            return false;
    }
    // The capacity has to be saved first, because the same variable receives the value's size. A
    // 6-byte value read into 4 bytes thus fails with 6 in *puiSize.
    const uint32_t uiCapacity = query.puiSize != nullptr ? *query.puiSize : 0;
    if (query.puiSize != nullptr)
        *query.puiSize = static_cast<uint32_t>(sData.size());
    // The size is already out at this point, so a value of an unsupported type fails but still
    // leaves its size behind; name and type are withheld.
    const EGroup eGroup = GroupOf(uiType);
    if (eGroup == EGroup::eNone)
        return false;
    if (query.psNameOut != nullptr)
        *query.psNameOut = sName;
    if (query.puiType != nullptr)
        *query.puiType = uiType;

    switch (query.eRead) {
    case ERead::eNone:
        return true;
    case ERead::eText:
        // Passing c_str() ends the text at its first zero byte: a multi-string of "first" and
        // "second" gives "first". Empty data gives an empty text and succeeds.
        if (eGroup != EGroup::eText)
            return false;
        // Values written by older versions are Windows-1252.
        Platform::AssignAnsiAsUtf8(*query.psText, sData.c_str());
        return true;
    case ERead::eBytes:
        if (eGroup != EGroup::eBytes || sData.size() > uiCapacity)
            return false;
        std::memcpy(query.pBuffer, sData.data(), sData.size());
        return true;
    case ERead::eDword:
        // Data shorter than four bytes is accepted; clearing the output first makes the absent
        // bytes zero. The two stored bytes 01 02 read as 0x0201, which is 513 on a little-endian
        // machine. Longer data is refused, as it would run past the output.
        if (eGroup != EGroup::eDword || sData.size() > sizeof(uint32_t))
            return false;
        *query.puiDword = 0;
        std::memcpy(query.puiDword, sData.data(), sData.size());
        return true;
    case ERead::eQword:
        // Same rule as for 32 bits, with eight bytes as the limit.
        if (eGroup != EGroup::eQword || sData.size() > sizeof(uint64_t))
            return false;
        *query.puiQword = 0;
        std::memcpy(query.puiQword, sData.data(), sData.size());
        return true;
    }
    return false;
}

bool CRegistryKey::GetValueName(uint32_t uiIndex, std::string& sName) const
{
    return QueryValue({.puiIndex = &uiIndex, .psNameOut = &sName});
}

bool CRegistryKey::GetValueTypeAt(uint32_t uiIndex, uint32_t& uiType) const
{
    return QueryValue({.puiIndex = &uiIndex, .puiType = &uiType});
}

bool CRegistryKey::GetValueType(const std::string& sName, uint32_t& uiType) const
{
    return QueryValue({.psName = &sName, .puiType = &uiType});
}

bool CRegistryKey::GetValueSizeAt(uint32_t uiIndex, uint32_t& uiSize) const
{
    return QueryValue({.puiIndex = &uiIndex, .puiSize = &uiSize});
}

bool CRegistryKey::GetValueSize(const std::string& sName, uint32_t& uiSize) const
{
    return QueryValue({.psName = &sName, .puiSize = &uiSize});
}

bool CRegistryKey::GetString(const std::string& sName, std::string& sText) const
{
    return QueryValue({.psName = &sName, .eRead = ERead::eText, .psText = &sText});
}

bool CRegistryKey::GetStringAt(uint32_t uiIndex, std::string& sText) const
{
    return QueryValue({.puiIndex = &uiIndex, .eRead = ERead::eText, .psText = &sText});
}

bool CRegistryKey::GetDword(const std::string& sName, uint32_t& uiValue) const
{
    return QueryValue({.psName = &sName, .eRead = ERead::eDword, .puiDword = &uiValue});
}

bool CRegistryKey::GetDwordAt(uint32_t uiIndex, uint32_t& uiValue) const
{
    return QueryValue({.puiIndex = &uiIndex, .eRead = ERead::eDword, .puiDword = &uiValue});
}

bool CRegistryKey::GetQword(const std::string& sName, uint64_t& uiValue) const
{
    return QueryValue({.psName = &sName, .eRead = ERead::eQword, .puiQword = &uiValue});
}

bool CRegistryKey::GetQwordAt(uint32_t uiIndex, uint64_t& uiValue) const
{
    return QueryValue({.puiIndex = &uiIndex, .eRead = ERead::eQword, .puiQword = &uiValue});
}

bool CRegistryKey::GetBinaryInto(const std::string& sName, void* pBuffer, uint32_t& uiSize) const
{
    // The null check comes first because a byte read copies straight into the buffer.
    return pBuffer != nullptr
        && QueryValue({.psName = &sName, .puiSize = &uiSize, .eRead = ERead::eBytes, .pBuffer = pBuffer});
}

bool CRegistryKey::GetBinaryAt(uint32_t uiIndex, void* pBuffer, uint32_t& uiSize) const
{
    // Without a buffer the read becomes eNone, so the byte group is not demanded and the capacity
    // is not compared.
    return QueryValue({.puiIndex = &uiIndex,
        .puiSize = &uiSize,
        .eRead = pBuffer != nullptr ? ERead::eBytes : ERead::eNone,
        .pBuffer = pBuffer});
}

// Reads the size, allocates, then reads the bytes with that size as capacity. Should the value
// grow between the two reads, the second fails instead of overrunning the block. A text value
// passes the size step and fails at the second, so the block is dropped again.
bool CRegistryKey::GetBinary(
    const std::string& sName, std::unique_ptr<uint8_t[]>& pBlock, uint32_t& uiSize) const
{
    pBlock.reset();
    if (!GetValueSize(sName, uiSize))
        return false;
    // An empty value still gets a block of one byte, while uiSize stays 0.
    pBlock = std::make_unique<uint8_t[]>(std::max<uint32_t>(uiSize, 1));
    if (GetBinaryInto(sName, pBlock.get(), uiSize))
        return true;
    pBlock.reset();
    return false;
}

// This and the other GetDefault methods set neither index nor name, which selects the unnamed
// value.
bool CRegistryKey::GetDefaultType(uint32_t& uiType) const
{
    return QueryValue({.puiType = &uiType});
}

bool CRegistryKey::GetDefaultSize(uint32_t& uiSize) const
{
    return QueryValue({.puiSize = &uiSize});
}

bool CRegistryKey::GetDefaultString(std::string& sText) const
{
    return QueryValue({.eRead = ERead::eText, .psText = &sText});
}

bool CRegistryKey::GetDefaultDword(uint32_t& uiValue) const
{
    return QueryValue({.eRead = ERead::eDword, .puiDword = &uiValue});
}

bool CRegistryKey::GetDefaultQword(uint64_t& uiValue) const
{
    return QueryValue({.eRead = ERead::eQword, .puiQword = &uiValue});
}

bool CRegistryKey::GetDefaultBinary(void* pBuffer, uint32_t& uiSize) const
{
    return pBuffer != nullptr && QueryValue({.puiSize = &uiSize, .eRead = ERead::eBytes, .pBuffer = pBuffer});
}

std::string CRegistryKey::GetStringDefault(const std::string& sName, const std::string& sDefault) const
{
    std::string sText;
    // A missing value and one of another type both give the default; a stored empty text is a
    // successful read and comes back empty.
    return GetString(sName, sText) ? sText : sDefault;
}

std::string CRegistryKey::GetStringAtDefault(uint32_t uiIndex, const std::string& sDefault) const
{
    std::string sText;
    return GetStringAt(uiIndex, sText) ? sText : sDefault;
}

uint32_t CRegistryKey::GetDwordDefault(const std::string& sName, uint32_t uiDefault) const
{
    uint32_t uiValue = 0;
    return GetDword(sName, uiValue) ? uiValue : uiDefault;
}

uint32_t CRegistryKey::GetDwordAtDefault(uint32_t uiIndex, uint32_t uiDefault) const
{
    uint32_t uiValue = 0;
    return GetDwordAt(uiIndex, uiValue) ? uiValue : uiDefault;
}

bool CRegistryKey::SetValue(const std::string& sName, uint32_t uiType, const void* pData, uint32_t uiSize)
{
    // A null pointer is accepted with size 0 alone, which stores an empty value.
    if (pData == nullptr && uiSize != 0)
        return false;
    const std::string_view data
        = uiSize == 0 ? std::string_view() : std::string_view(static_cast<const char*>(pData), uiSize);
    return m_key.SetValue(sName, uiType, data) == ERROR_SUCCESS;
}

bool CRegistryKey::SetString(const std::string& sName, const std::string& sText)
{
    // The extra byte is the terminator that c_str() guarantees: "abc" is stored as 4 bytes and an
    // empty text as 1.
    return SetValue(sName, REG_SZ, sText.c_str(), static_cast<uint32_t>(sText.size() + 1));
}

bool CRegistryKey::SetDword(const std::string& sName, uint32_t uiValue)
{
    return SetValue(sName, REG_DWORD, &uiValue, sizeof(uiValue));
}

bool CRegistryKey::SetQword(const std::string& sName, uint64_t uiValue)
{
    return SetValue(sName, REG_QWORD, &uiValue, sizeof(uiValue));
}

bool CRegistryKey::SetBinary(const std::string& sName, const void* pData, uint32_t uiSize)
{
    return SetValue(sName, REG_BINARY, pData, uiSize);
}

bool CRegistryKey::SetStringAt(uint32_t uiIndex, const std::string& sText)
{
    std::string sName;
    // The value found is rewritten as REG_SZ whatever type it had; an index without a readable
    // name writes nothing.
    return GetValueName(uiIndex, sName) && SetString(sName, sText);
}

bool CRegistryKey::SetDwordAt(uint32_t uiIndex, uint32_t uiValue)
{
    std::string sName;
    return GetValueName(uiIndex, sName) && SetDword(sName, uiValue);
}

bool CRegistryKey::SetBinaryAt(uint32_t uiIndex, const void* pData, uint32_t uiSize)
{
    std::string sName;
    return GetValueName(uiIndex, sName) && SetBinary(sName, pData, uiSize);
}

bool CRegistryKey::SetDefaultString(const std::string& sText)
{
    return SetString(std::string(), sText);
}

bool CRegistryKey::SetDefaultDword(uint32_t uiValue)
{
    return SetDword(std::string(), uiValue);
}

bool CRegistryKey::SetDefaultQword(uint64_t uiValue)
{
    return SetQword(std::string(), uiValue);
}

bool CRegistryKey::SetDefaultBinary(const void* pData, uint32_t uiSize)
{
    return SetBinary(std::string(), pData, uiSize);
}

bool CRegistryKey::DeleteValue(const std::string& sName)
{
    return m_key.DeleteValue(sName) == ERROR_SUCCESS;
}

bool CRegistryKey::DeleteValueAt(uint32_t uiIndex)
{
    std::string sName;
    return GetValueName(uiIndex, sName) && DeleteValue(sName);
}

bool CRegistryKey::DeleteDefaultValue()
{
    return DeleteValue(std::string());
}

bool CRegistryKey::DeleteSubKey(const std::string& sName)
{
    return IsOpen() && RegDeleteKeyRecursive(m_key, sName);
}

bool CRegistryKey::DeleteSubKeyAt(uint32_t uiIndex)
{
    std::string sName;
    return GetSubKeyName(uiIndex, sName) && DeleteSubKey(sName);
}

// Deletes at index 0 again and again, since the remaining values move up. A failed delete ends the
// loop, so it cannot spin on a value whose name cannot be read, even if others after it could go.
bool CRegistryKey::DeleteAllValues()
{
    // A closed key counts 0 values and would otherwise be reported as emptied.
    if (!IsOpen())
        return false;
    while (GetValueCount() > 0 && DeleteValueAt(0)) { }
    return GetValueCount() == 0;
}

bool CRegistryKey::DeleteAllSubKeys()
{
    if (!IsOpen())
        return false;
    while (GetSubKeyCount() > 0 && DeleteSubKeyAt(0)) { }
    // Judged by what is left rather than by the last delete, so a key that had no sub-keys gives
    // true.
    return GetSubKeyCount() == 0;
}

// Recurses into each sub-key before copying the values of this level. Destination values of the
// same name are overwritten, and others there stay.
bool RegCopyTree(CRegistryKey& source, CRegistryKey& destination)
{
    if (!source.IsOpen() || !destination.IsOpen())
        return false;
    for (uint32_t uiIndex = 0; uiIndex < source.GetSubKeyCount(); ++uiIndex) {
        std::string sName;
        CRegistryKey from;
        CRegistryKey to;
        if (!source.GetSubKeyName(uiIndex, sName) || !from.OpenSubKey(source, sName)
            || !to.OpenSubKey(destination, sName, true) || !RegCopyTree(from, to))
            return false;
    }
    // Values go over with their type and bytes, so expandable texts,
    // multi-strings and 64-bit values stay what they are.
    for (uint32_t uiIndex = 0; uiIndex < source.GetValueCount(); ++uiIndex) {
        std::string sName;
        uint32_t uiType = REG_NONE;
        std::string sData;
        // GetValueName acts as a gate: a type outside the groups or an overlong name stops the
        // whole copy. The data itself is then taken from the raw key, past the text conversion and
        // the cut at a zero byte.
        if (!source.GetValueName(uiIndex, sName)
            || source.GetHandle().EnumValue(uiIndex, sName, &uiType, &sData) != ERROR_SUCCESS
            || destination.GetHandle().SetValue(sName, uiType, sData) != ERROR_SUCCESS)
            return false;
    }
    return true;
}

bool RegMoveTree(CRegistryKey& source, CRegistryKey& destination)
{
    // The order protects the source: nothing is deleted unless the whole copy succeeded.
    return RegCopyTree(source, destination) && source.DeleteAllSubKeys();
}

bool ForgetUserData(const std::string& sUserName)
{
    if (!IsAcceptedUserName(sUserName))
        return false;
    const std::string sPath
        = "SOFTWARE\\" + GetCompanyName() + "\\" + GetProductName(true) + "\\" + sUserName;
    const CRegKey root = GetAppCurrentUserKey();
    CRegistryKey key;
    // The open merely probes for the key, so a user without one goes straight on to the folder.
    if (key.Open(root, sPath))
        RegDeleteKeyRecursive(root, sPath);

    std::string sFolder;
    std::string sError;
    if (!Platform::GetFolder(Platform::EFolder::Data, sFolder, sError))
        return false;
    std::string sFolderName = sUserName;
    // Only the folder name is changed; the registry path above keeps the '*'. For "alice*home" the
    // folder is "alice@home".
    std::replace(sFolderName.begin(), sFolderName.end(), '*', '@');
    sFolder += "/" + sFolderName;
    struct stat info
    {
    };
    // An absent folder counts as success, so a repeated call succeeds. lstat looks at the entry
    // itself, so a link in the folder's place is not a directory and is refused below.
    if (lstat(sFolder.c_str(), &info) != 0)
        return errno == ENOENT;
    return S_ISDIR(info.st_mode) && ShellDeleteFolder(sFolder);
}

bool ShellDeleteFolder(const std::string& sPath)
{
    struct stat info
    {
    };
    if (sPath.empty() || lstat(sPath.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    // FTW_DEPTH hands over contents before their directory, which remove needs to find empty.
    // FTW_PHYS reports links as entries instead of entering them. The 16 limits the directories
    // nftw holds open at once, not the depth. A failure stops the walk with the entries removed so
    // far gone.
    return nftw(sPath.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

} // namespace Zeq::Ng
