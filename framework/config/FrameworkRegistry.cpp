/*
 * Wraps the registry store's key handles so that callers get plain bool results and can ask for
 * the last error afterwards. Each operation on a key passes its result code to Check, which turns
 * it into true or false and remembers a failure. The caller owns the key handles; this object
 * keeps the store pointer and the last error, and its mutex guards the error alone.
 */
#include "framework/config/FrameworkRegistry.h"

namespace Zeq::Ng::Configuration {

using namespace Platform;
using namespace Platform::Registry;

CFrameworkRegistry& CFrameworkRegistry::GetInstance()
{
    // Constructed on the first call; the language makes that initialisation happen once even when
    // several threads arrive together.
    static CFrameworkRegistry registry;
    return registry;
}

CFrameworkRegistry::CFrameworkRegistry(CRegistryStore& store)
    : m_pStore(&store)
{
}

CRegistryStore& CFrameworkRegistry::Store() const
{
    // The null pointer is resolved at each use, so constructing the default object does not touch
    // the user's store.
    return m_pStore != nullptr ? *m_pStore : CRegistryStore::GetUserStore();
}

CFrameworkRegistry::CKey CFrameworkRegistry::GetCurrentUser() const
{
    return CKey::Hive(EHive::eCurrentUser, Store());
}

CFrameworkRegistry::CKey CFrameworkRegistry::GetLocalMachine() const
{
    return CKey::Hive(EHive::eLocalMachine, Store());
}

bool CFrameworkRegistry::Check(uint32_t uiError)
{
    // Success leaves the previous failure in place, so the last error says something about a call
    // only when that call has just failed.
    if (uiError != ERROR_SUCCESS) {
        std::lock_guard lock(m_mutex);
        m_uiLastError = uiError;
        m_sLastErrorText = GetRegistryErrorText(uiError);
    }
    return uiError == ERROR_SUCCESS;
}

bool CFrameworkRegistry::Open(CKey& key, const CKey& root, const std::string& sPath, bool bCreate)
{
    // Leading backslashes in any number are cut: "\\Software" with two of them becomes "Software".
    // A path of nothing but backslashes becomes empty.
    const size_t uiStart = sPath.find_first_not_of('\\');
    const std::string sTrimmed = uiStart == std::string::npos ? std::string() : sPath.substr(uiStart);
    // The handle is closed before root is used, so key and root must not be the same object. A
    // failed open leaves the caller with a closed handle, not with the old key.
    key.Close();
    return Check(bCreate ? root.Create(sTrimmed, key) : root.Open(sTrimmed, key));
}

bool CFrameworkRegistry::CreateKey(const CKey& parent, const std::string& sPath)
{
    // The handle is needed just for the call and goes out of scope here. Unlike Open, the path is
    // passed on without trimming.
    CKey created;
    return Check(parent.Create(sPath, created));
}

bool CFrameworkRegistry::DeleteTree(const CKey& parent, const std::string& sPath)
{
    return Check(parent.DeleteTree(sPath));
}

uint32_t CFrameworkRegistry::CountSubkeys(const CKey& key)
{
    uint32_t uiCount = 0;
    // 0 means either an empty key or a failed query.
    return Check(key.QueryInfo(&uiCount, nullptr)) ? uiCount : 0;
}

uint32_t CFrameworkRegistry::CountValues(const CKey& key)
{
    uint32_t uiCount = 0;
    return Check(key.QueryInfo(nullptr, &uiCount)) ? uiCount : 0;
}

bool CFrameworkRegistry::GetSubkeyName(const CKey& key, uint32_t uiIndex, std::string& sName)
{
    return Check(key.EnumKey(uiIndex, sName));
}

bool CFrameworkRegistry::GetValueName(const CKey& key, uint32_t uiIndex, std::string& sName)
{
    // Indexes start at 0. Running past the end is a failure like others, so a loop that stops
    // there leaves ERROR_NO_MORE_ITEMS as the last error.
    return Check(key.EnumValue(uiIndex, sName));
}

bool CFrameworkRegistry::GetValueType(const CKey& key, uint32_t uiIndex, uint32_t& uiType)
{
    std::string sName;
    return Check(key.EnumValue(uiIndex, sName, &uiType));
}

bool CFrameworkRegistry::GetStringValue(const CKey& key, uint32_t uiIndex, std::string& sText)
{
    std::string sName;
    std::string sData;
    if (!Check(key.EnumValue(uiIndex, sName, nullptr, &sData))) {
        return false;
    }
    // Without a zero byte, find returns npos and the whole data is taken. Several strings such as
    // "first\0second\0\0" give "first".
    sText = sData.substr(0, sData.find('\0'));
    return true;
}

bool CFrameworkRegistry::GetDwordValue(const CKey& key, uint32_t uiIndex, uint32_t& uiValue)
{
    std::string sName;
    std::string sData;
    if (!Check(key.EnumValue(uiIndex, sName, nullptr, &sData))) {
        return false;
    }
    // Data too long for a number is refused before uiValue is touched, so the caller's variable
    // keeps its value.
    if (sData.size() > 4) {
        return Check(ERROR_MORE_DATA);
    }
    uiValue = 0;
    // Goes from the last byte to the first: 04 03 02 01 gives 0x01020304, a single byte 05 gives 5
    // and no data gives 0. The cast to unsigned char keeps bytes from 0x80 up from spreading sign
    // bits over the higher digits.
    for (size_t i = sData.size(); i > 0; --i) {
        uiValue = (uiValue << 8) | static_cast<unsigned char>(sData[i - 1]);
    }
    return true;
}

bool CFrameworkRegistry::SetStringValue(const CKey& key, const std::string& sName, const std::string& sText)
{
    return Check(key.SetString(sName, sText));
}

bool CFrameworkRegistry::SetDwordValue(const CKey& key, const std::string& sName, uint32_t uiValue)
{
    return Check(key.SetDword(sName, uiValue));
}

bool CFrameworkRegistry::DeleteValue(const CKey& key, const std::string& sName)
{
    return Check(key.DeleteValue(sName));
}

uint32_t CFrameworkRegistry::GetLastError() const
{
    std::lock_guard lock(m_mutex);
    return m_uiLastError;
}

std::string CFrameworkRegistry::GetLastErrorText() const
{
    // The text is copied under the lock, because Check may assign the string from another thread.
    std::lock_guard lock(m_mutex);
    return m_sLastErrorText;
}

} // namespace Zeq::Ng::Configuration
