#pragma once
// Application services for tests: the addresses opened are recorded,
// nothing is stored or shown.
#include <string>
#include <vector>

#include "desktop/ApplicationServices.h"

namespace Zeq::Ng {

class CRecordingServices : public IApplicationServices
{
public:
    void OpenUrl(const std::string& sUrl) override { opened.push_back(sUrl); }
    std::string GetLocaleListSeparator() const override { return ","; }
    void SaveWindowPosition(Platform::CWnd*, const std::string&, bool) override { }
    bool RestoreWindowPosition(Platform::CWnd*, const std::string&, bool) override { return false; }
    void SetDialogIcons(Platform::CWnd&) override { }
    std::vector<std::string> opened;
};

} // namespace Zeq::Ng
