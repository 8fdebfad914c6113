/*
 * Reads and writes typed registry values in two families: the Reg functions take a root key and a
 * path, the AppReg functions a section below the application's own key in the current-user hive.
 * Writes go through WriteValue, which creates the key when it is absent. Reads open the key
 * without creating it and pass through ReadFixed or ReadText, which check the stored type;
 * RegQueryBinary alone skips that check. The only shared state is the store pointer that decides
 * where the application key lives.
 */
#include "util/Registry.h"

#include "platform/TextCodec.h"
#include "util/LabelSettings.h"

#include <atomic>
#include <cstring>

namespace Zeq::Ng {

using namespace Platform;
using namespace Platform::Registry;

namespace {

// Null selects the user's store. The store is not owned here, so it must outlive its use or be
// reset first.
std::atomic<CRegistryStore*> g_pAppStore {nullptr};

bool OpenPath(const CRegKey& root, const std::string& sPath, CRegKey& key)
{
    return root.Open(StripLeadingBackslashes(sPath), key) == ERROR_SUCCESS;
}

bool WriteValue(const CRegKey& root, const std::string& sPath, const std::string& sName, uint32_t uiType,
    std::string_view data)
{
    CRegKey key;
    return root.Create(StripLeadingBackslashes(sPath), key) == ERROR_SUCCESS
        && key.SetValue(sName, uiType, data) == ERROR_SUCCESS;
}

// A value of one fixed-size type; a stored value of another size or type
// counts as absent.
bool ReadFixed(const CRegKey& key, const std::string& sName, uint32_t uiType, void* pOut, uint32_t uiSize)
{
    // The value lands in this 8-byte buffer first, so pOut changes only on success; uiSize must
    // therefore not exceed 8. A REG_DWORD stored with 2 bytes gives uiRead 2 instead of 4 and is
    // refused.
    uint64_t uiBuffer = 0;
    uint32_t uiStoredType = REG_NONE;
    uint32_t uiRead = uiSize;
    if (key.QueryValue(sName, &uiStoredType, &uiBuffer, &uiRead) != ERROR_SUCCESS || uiStoredType != uiType
        || uiRead != uiSize)
        return false;
    std::memcpy(pOut, &uiBuffer, uiSize);
    return true;
}

// A REG_SZ value up to its first zero byte.
bool ReadText(const CRegKey& key, const std::string& sName, std::string& sText)
{
    uint32_t uiType = REG_NONE;
    std::string sData;
    if (key.QueryValue(sName, &uiType, &sData) != ERROR_SUCCESS || uiType != REG_SZ)
        return false;
    // Values written by older versions are Windows-1252.
    Platform::AssignAnsiAsUtf8(sText, sData.c_str());
    return true;
}

// T must have the size that belongs to uiType, 4 bytes for REG_DWORD and 8 for REG_QWORD, or the
// read cannot succeed.
template<class T>
bool ReadFixedAt(
    const CRegKey& root, const std::string& sPath, const std::string& sName, uint32_t uiType, T& value)
{
    CRegKey key;
    return OpenPath(root, sPath, key) && ReadFixed(key, sName, uiType, &value, sizeof(T));
}

bool ReadTextAt(const CRegKey& root, const std::string& sPath, const std::string& sName, std::string& sText)
{
    CRegKey key;
    return OpenPath(root, sPath, key) && ReadText(key, sName, sText);
}

// The view points into value, so value must live until the write is done. The bytes are in machine
// order, as ReadFixed copies them back.
template<class T> std::string_view Bytes(const T& value)
{
    return std::string_view(reinterpret_cast<const char*>(&value), sizeof(T));
}

std::string StripBothEnds(const std::string& sPath)
{
    const size_t uiFirst = sPath.find_first_not_of('\\');
    if (uiFirst == std::string::npos)
        return {};
    return sPath.substr(uiFirst, sPath.find_last_not_of('\\') - uiFirst + 1);
}

// Lists names until the enumeration ends, whatever its reason.
template<class TEnum>
std::vector<std::string> ListNames(const CRegKey& root, const std::string& sPath, TEnum enumerate)
{
    // A key that cannot be opened and a key without entries both give an empty list.
    std::vector<std::string> names;
    CRegKey key;
    if (root.Open(StripBothEnds(sPath), key) != ERROR_SUCCESS)
        return names;
    std::string sName;
    for (uint32_t uiIndex = 0; enumerate(key, uiIndex, sName) == ERROR_SUCCESS; ++uiIndex)
        names.push_back(sName);
    return names;
}

// The section below the application key, as the readers pass it.
bool OpenAppSection(const std::string& sSection, CRegKey& key)
{
    // Reading creates the application key if needed, but not the section. The section name is used
    // as it stands, with no backslashes stripped.
    CRegKey app;
    return OpenAppRegistryKey(app) && app.Open(sSection, key) == ERROR_SUCCESS;
}

} // namespace

// A path made only of backslashes becomes empty, just as an empty one stays empty.
std::string StripLeadingBackslashes(const std::string& sPath)
{
    const size_t uiFirst = sPath.find_first_not_of('\\');
    return uiFirst == std::string::npos ? std::string() : sPath.substr(uiFirst);
}

bool RegWriteInt(const CRegKey& root, const std::string& sPath, const std::string& sName, int32_t iValue)
{
    // The bits are kept: -1 is stored as 0xFFFFFFFF, and RegReadInt copies them back into an
    // int32_t as -1.
    return RegWriteDword(root, sPath, sName, static_cast<uint32_t>(iValue));
}

bool RegWriteDword(const CRegKey& root, const std::string& sPath, const std::string& sName, uint32_t uiValue)
{
    return WriteValue(root, sPath, sName, REG_DWORD, Bytes(uiValue));
}

bool RegWriteQword(const CRegKey& root, const std::string& sPath, const std::string& sName, uint64_t uiValue)
{
    return WriteValue(root, sPath, sName, REG_QWORD, Bytes(uiValue));
}

bool RegWriteString(
    const CRegKey& root, const std::string& sPath, const std::string& sName, const std::string& sText)
{
    // The terminating zero is part of the stored data, so a text of 3 characters takes 4 bytes.
    return WriteValue(root, sPath, sName, REG_SZ, std::string_view(sText.c_str(), sText.size() + 1));
}

bool RegWriteStringBuffer(const CRegKey& root, const std::string& sPath, const std::string& sName,
    const void* pData, uint32_t uiSize)
{
    // Null is accepted only together with size 0, which writes a value without data. Otherwise the
    // bytes are stored exactly as given, with no terminator added.
    if (pData == nullptr && uiSize != 0)
        return false;
    return WriteValue(root, sPath, sName, REG_SZ,
        uiSize == 0 ? std::string_view() : std::string_view(static_cast<const char*>(pData), uiSize));
}

// The default stands for every failure alike: no key, no value, another type or another size.
// Where the difference between a stored value and none matters, use the RegQuery functions.
int32_t RegReadInt(const CRegKey& root, const std::string& sPath, const std::string& sName, int32_t iDefault)
{
    int32_t iValue = 0;
    return ReadFixedAt(root, sPath, sName, REG_DWORD, iValue) ? iValue : iDefault;
}

uint32_t RegReadDword(
    const CRegKey& root, const std::string& sPath, const std::string& sName, uint32_t uiDefault)
{
    uint32_t uiValue = 0;
    return ReadFixedAt(root, sPath, sName, REG_DWORD, uiValue) ? uiValue : uiDefault;
}

uint64_t RegReadQword(
    const CRegKey& root, const std::string& sPath, const std::string& sName, uint64_t uiDefault)
{
    uint64_t uiValue = 0;
    return ReadFixedAt(root, sPath, sName, REG_QWORD, uiValue) ? uiValue : uiDefault;
}

std::string RegReadString(
    const CRegKey& root, const std::string& sPath, const std::string& sName, const std::string& sDefault)
{
    std::string sText;
    return ReadTextAt(root, sPath, sName, sText) ? sText : sDefault;
}

std::string RegReadDefaultString(const CRegKey& root, const std::string& sPath, const std::string& sDefault)
{
    return RegReadString(root, sPath, std::string(), sDefault);
}

// On false uiValue keeps what the caller put there.
bool RegQueryDword(const CRegKey& root, const std::string& sPath, const std::string& sName, uint32_t& uiValue)
{
    return ReadFixedAt(root, sPath, sName, REG_DWORD, uiValue);
}

bool RegQueryString(
    const CRegKey& root, const std::string& sPath, const std::string& sName, std::string& sText)
{
    return ReadTextAt(root, sPath, sName, sText);
}

bool RegQueryBinary(const CRegKey& root, const std::string& sPath, const std::string& sName, void* pBuffer,
    uint32_t uiCapacity)
{
    CRegKey key;
    if (pBuffer == nullptr || !OpenPath(root, sPath, key))
        return false;
    // The capacity goes in and the number of bytes read comes back here, but it is not handed on,
    // and the type is not asked for. The caller has to know the size and type of the value
    // beforehand.
    uint32_t uiSize = uiCapacity;
    return key.QueryValue(sName, nullptr, pBuffer, &uiSize) == ERROR_SUCCESS;
}

bool RegDeleteKeyRecursive(const CRegKey& root, const std::string& sPath)
{
    CRegKey key;
    // The path is opened first, so a key that is not there gives false before any deletion is
    // tried.
    return OpenPath(root, sPath, key) && root.DeleteTree(StripLeadingBackslashes(sPath)) == ERROR_SUCCESS;
}

bool RegRemoveValue(const CRegKey& root, const std::string& sPath, const std::string& sName)
{
    CRegKey key;
    return OpenPath(root, sPath, key) && key.DeleteValue(sName) == ERROR_SUCCESS;
}

std::vector<std::string> RegGetSubKeyNames(const CRegKey& root, const std::string& sPath)
{
    return ListNames(root, sPath,
        [](const CRegKey& key, uint32_t uiIndex, std::string& sName) { return key.EnumKey(uiIndex, sName); });
}

std::vector<std::string> RegGetValueNames(const CRegKey& root, const std::string& sPath)
{
    return ListNames(root, sPath, [](const CRegKey& key, uint32_t uiIndex, std::string& sName) {
        return key.EnumValue(uiIndex, sName);
    });
}

// Takes effect with the next call of GetAppCurrentUserKey, which reads the pointer each time.
// Every AppReg function goes through there.
void SetAppRegistryStore(CRegistryStore* pStore)
{
    g_pAppStore = pStore;
}

CRegKey GetAppCurrentUserKey()
{
    // Loaded once, so that the null test and the dereference see the same pointer even when
    // another thread changes the store in between.
    CRegistryStore* pStore = g_pAppStore;
    return CRegKey::Hive(EHive::eCurrentUser, pStore != nullptr ? *pStore : CRegistryStore::GetUserStore());
}

bool OpenAppRegistryKey(CRegKey& key)
{
    // The caller's key is closed first, so a failure does not leave it on whatever it had open
    // before.
    key.Close();
    // Company and product names are asked for on each call, so the path follows their current
    // values.
    const std::string sPath = "SOFTWARE\\" + GetCompanyName() + "\\" + GetProductName();
    return GetAppCurrentUserKey().Create(sPath, key) == ERROR_SUCCESS;
}

int32_t AppRegGetInt(const std::string& sSection, const std::string& sName, int32_t iDefault)
{
    int32_t iValue = 0;
    // AppRegReadInt reports whether the value was found, so a stored 0 is returned as 0 and not
    // replaced by the default.
    return AppRegReadInt(sSection, sName, iValue) ? iValue : iDefault;
}

uint32_t AppRegGetDword(const std::string& sSection, const std::string& sName, uint32_t uiDefault)
{
    CRegKey key;
    uint32_t uiValue = 0;
    return OpenAppSection(sSection, key) && ReadFixed(key, sName, REG_DWORD, &uiValue, 4) ? uiValue
                                                                                          : uiDefault;
}

uint64_t AppRegGetQword(const std::string& sSection, const std::string& sName, uint64_t uiDefault)
{
    CRegKey key;
    uint64_t uiValue = 0;
    return OpenAppSection(sSection, key) && ReadFixed(key, sName, REG_QWORD, &uiValue, 8) ? uiValue
                                                                                          : uiDefault;
}

std::string AppRegGetString(
    const std::string& sSection, const std::string& sName, const std::string& sDefault)
{
    std::string sText;
    return AppRegReadString(sSection, sName, sText) ? sText : sDefault;
}

// iValue is written only when the read succeeds, so a caller can preset it with a fallback.
bool AppRegReadInt(const std::string& sSection, const std::string& sName, int32_t& iValue)
{
    CRegKey key;
    return OpenAppSection(sSection, key) && ReadFixed(key, sName, REG_DWORD, &iValue, 4);
}

bool AppRegReadString(const std::string& sSection, const std::string& sName, std::string& sText)
{
    CRegKey key;
    return OpenAppSection(sSection, key) && ReadText(key, sName, sText);
}

// Unlike the readers, the writers create the section as well, and they strip leading backslashes
// from its name, because the write passes through WriteValue.
bool AppRegWriteDword(const std::string& sSection, const std::string& sName, uint32_t uiValue)
{
    CRegKey app;
    return OpenAppRegistryKey(app) && RegWriteDword(app, sSection, sName, uiValue);
}

bool AppRegWriteQword(const std::string& sSection, const std::string& sName, uint64_t uiValue)
{
    CRegKey app;
    return OpenAppRegistryKey(app) && RegWriteQword(app, sSection, sName, uiValue);
}

bool AppRegWriteString(const std::string& sSection, const std::string& sName, const std::string& sText)
{
    CRegKey app;
    // The application key serves as the root and the section as the path below it; the text is
    // stored with its terminating zero.
    return OpenAppRegistryKey(app) && RegWriteString(app, sSection, sName, sText);
}

} // namespace Zeq::Ng
