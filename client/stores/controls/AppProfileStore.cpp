#include "client/stores/controls/AppProfileStore.h"

#include "util/Registry.h"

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
    return AppRegWriteDword(sSection, sName, static_cast<uint32_t>(iValue));
}

bool CAppProfileStore::WriteProfileString(
    const std::string& sSection, const std::string& sName, const std::string& sText)
{
    return AppRegWriteString(sSection, sName, sText);
}

} // namespace Zeq::Ng
