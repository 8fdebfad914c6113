#pragma once
// The folder dialog as an object: it holds the dialog's settings (owner,
// root, title, flags), runs the layer's folder dialog modally and keeps the
// chosen folder's path. Derived classes hear of the dialog's start and of
// every selection change, and may then set the selection, the status text
// and whether OK is enabled. Settings change only while no dialog is open;
// the dialog-time operations act only while one is. GUI thread.
#include <string>

#include "platform/ui/DesktopDialogs.h"

namespace Zeq::Ng {

class CBrowseForFolder : private Platform::IFolderBrowseEvents
{
public:
    // The title from the string table, or as text. The root given is
    // replaced by the file-system root: the dialog always starts there.
    CBrowseForFolder(Platform::CWnd* pOwner, const std::string& sRoot, Platform::UINT uiTitleId);
    CBrowseForFolder(Platform::CWnd* pOwner, const std::string& sRoot, const std::string& sTitle);
    ~CBrowseForFolder() override = 0;
    CBrowseForFolder(const CBrowseForFolder&) = delete;
    CBrowseForFolder& operator=(const CBrowseForFolder&) = delete;

    void SetOwner(Platform::CWnd* pOwner);
    void SetRoot(const std::string& sRoot);
    void SetFlags(Platform::UINT uiFlags);
    void SetTitle(const std::string& sTitle);
    // False for an id below 1 or a string the table lacks; the title stays.
    bool SetTitle(Platform::UINT uiTitleId);

    const std::string& GetTitle() const { return m_sTitle; }
    // After a successful selection, the chosen folder's path.
    const std::string& GetDisplayName() const { return m_sDisplayName; }
    // The folder of the last successful selection.
    const std::string& GetPath() const { return m_sPath; }

    // Runs the dialog. False when the user cancels (the path stays) or
    // chooses an item that is no folder on disk (the path is emptied).
    bool SelectFolder();

protected:
    // While the dialog is open; nothing otherwise.
    void EnableOK(bool bEnable);
    void SetSelection(const std::string& sPath);
    void SetStatusText(const std::string& sText);

    virtual void OnInit() { }
    // sItem: the new selection's path, empty when it has none on disk.
    virtual void OnSelChanged(const std::string& sItem) { (void)sItem; }

private:
    void OnInitialized(Platform::IFolderBrowseDialog& dialog) override;
    void OnSelectionChanged(Platform::IFolderBrowseDialog& dialog, const std::string& sPath) override;

    std::string m_sTitle;
    Platform::CWnd* m_pOwner = nullptr;
    std::string m_sRoot;
    Platform::UINT m_uiFlags = 0;
    std::string m_sDisplayName;
    std::string m_sPath;
    // The open dialog; nullptr while none is open.
    Platform::IFolderBrowseDialog* m_pDialog = nullptr;
};

} // namespace Zeq::Ng
