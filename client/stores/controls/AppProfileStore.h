/*
 * Declares the registry-backed profile that CHistoryComboModel can be given like any other
 * IProfileStore, so that the list logic stays free of registry calls.
 */
#pragma once
// The application profile of the histories: sections of the application's
// registry key.
#include "client/stores/controls/HistoryComboModel.h"

namespace Zeq::Ng {

// Has no data members, so nothing is cached between calls and one object can serve several
// histories; what keeps them apart is the section passed to each call.
class CAppProfileStore : public IProfileStore
{
public:
    int GetProfileInt(const std::string& sSection, const std::string& sName, int iDefault) override;
    std::string GetProfileString(
        const std::string& sSection, const std::string& sName, const std::string& sDefault) override;
    bool WriteProfileInt(const std::string& sSection, const std::string& sName, int iValue) override;
    bool WriteProfileString(const std::string& sSection, const std::string& sName, const std::string& sText) override;
    bool ReadProfileInt(const std::string& sSection, const std::string& sName, int& iValue) override;
    bool ReadProfileString(const std::string& sSection, const std::string& sName, std::string& sText) override;
    bool HasProfileValue(const std::string& sSection, const std::string& sName) override;
    bool DeleteProfileValue(const std::string& sSection, const std::string& sName) override;
};

} // namespace Zeq::Ng
