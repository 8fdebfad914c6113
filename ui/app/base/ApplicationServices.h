#pragma once
// The application's shared functions as the windows below it reach them
// (desktop/ApplicationServices.h). The program installs one at start-up and
// removes it before it ends. UI thread only.
#include "desktop/ApplicationServices.h"

namespace Zeq::Ng {

class CMainDlg;

class CApplicationServices final : public IApplicationServices
{
public:
    // pOwnerDialog holds the program's icons; without it dialogs keep theirs.
    explicit CApplicationServices(const CMainDlg* pOwnerDialog = nullptr);

    void OpenUrl(const std::string& sUrl) override;
    std::string GetLocaleListSeparator() const override;
    void SaveWindowPosition(Platform::CWnd* pWnd, const std::string& sPrefix, bool bWithSize) override;
    bool RestoreWindowPosition(Platform::CWnd* pWnd, const std::string& sPrefix, bool bWithSize) override;
    void SetDialogIcons(Platform::CWnd& dialog) override;

private:
    const CMainDlg* m_pOwnerDialog;
};

// Installs the services for its lifetime.
class CInstalledApplicationServices
{
public:
    explicit CInstalledApplicationServices(IApplicationServices& services) { SetApplicationServices(&services); }
    ~CInstalledApplicationServices() { SetApplicationServices(nullptr); }
    CInstalledApplicationServices(const CInstalledApplicationServices&) = delete;
    CInstalledApplicationServices& operator=(const CInstalledApplicationServices&) = delete;
};

} // namespace Zeq::Ng
