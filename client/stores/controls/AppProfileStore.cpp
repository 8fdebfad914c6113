/*
 * Serves the profile interface from the application's registry key by handing section and value
 * names to the registry helpers. The Get calls fall back to a default, while the Read calls report
 * by their result whether a value was read. HasProfileValue and DeleteProfileValue open the
 * section's key themselves for the single call.
 */
#include "client/stores/controls/AppProfileStore.h"

#include "util/Registry.h"
#include "util/RegistryKey.h"

namespace Zeq::Ng {

int CAppProfileStore::GetProfileInt(const std::string& sSection, const std::string& sName, int iDefault)
{
    return AppRegGetInt(sSection, sName, iDefault);
}

std::string CAppProfileStore::GetProfileString(
    const std::string& sSection, const std::string& sName, const std::string& sDefault)
{
    return AppRegGetString(sSection, sName, sDefault);
}

bool CAppProfileStore::WriteProfileInt(const std::string& sSection, const std::string& sName, int iValue)
{
    // The value is passed as a DWORD, so -1 goes out as 0xFFFFFFFF.
    return AppRegWriteDword(sSection, sName, static_cast<uint32_t>(iValue));
}

bool CAppProfileStore::WriteProfileString(
    const std::string& sSection, const std::string& sName, const std::string& sText)
{
    return AppRegWriteString(sSection, sName, sText);
}

bool CAppProfileStore::ReadProfileInt(const std::string& sSection, const std::string& sName, int& iValue)
{
    // Reading into a local leaves iValue untouched when the read fails.
    int32_t iRead = 0;
    if (!AppRegReadInt(sSection, sName, iRead))
        return false;
    iValue = iRead;
    return true;
}

bool CAppProfileStore::ReadProfileString(const std::string& sSection, const std::string& sName, std::string& sText)
{
    return AppRegReadString(sSection, sName, sText);
}

bool CAppProfileStore::HasProfileValue(const std::string& sSection, const std::string& sName)
{
    CRegistryKey key;
    // The type itself is dropped: the success of the lookup is the answer.
    uint32_t uiType = 0;
    return key.OpenAppSubKey(sSection) && key.GetValueType(sName, uiType);
}

bool CAppProfileStore::DeleteProfileValue(const std::string& sSection, const std::string& sName)
{
    CRegistryKey key;
    return key.OpenAppSubKey(sSection) && key.DeleteValue(sName);
}

} // namespace Zeq::Ng
