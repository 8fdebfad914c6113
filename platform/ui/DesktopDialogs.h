#pragma once
// The desktop's own dialogs and the clipboard behind interfaces, so tests
// script the answers: message boxes (plain text, never rich text), file
// open/save choosers, folder choosers, and the clipboard with the X11
// primary selection. The real ones use QMessageBox, QFileDialog and
// QClipboard on the GUI thread. Free of any toolkit.
#include <string>
#include <string_view>

#include "platform/ui/Wnd.h"

namespace Zeq::Platform {

// MessageBox types and icons; the answers are the dialogs' IDOK... codes.
inline constexpr UINT MB_OK = 0x00;
inline constexpr UINT MB_OKCANCEL = 0x01;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x02;
inline constexpr UINT MB_YESNOCANCEL = 0x03;
inline constexpr UINT MB_YESNO = 0x04;
inline constexpr UINT MB_RETRYCANCEL = 0x05;
inline constexpr UINT MB_ICONERROR = 0x10;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONWARNING = 0x30;
inline constexpr UINT MB_ICONINFORMATION = 0x40;
// The second button is the default one (the first without it).
inline constexpr UINT MB_DEFBUTTON2 = 0x100;
// A question nobody asked for just now: it shows without taking the
// activation and takes no key until the user clicks into it, so that keys
// typed for the window never answer it.
inline constexpr UINT MB_NOFOCUS = 0x8000;

class IMessageBoxes
{
public:
    virtual ~IMessageBoxes() = default;
    virtual int MessageBox(CWnd* pOwner, std::string_view sText, std::string_view sCaption, UINT uiType) = 0;
    // The same with a check box labelled sCheckText below the text; *pbChecked
    // tells whether the user ticked it. Boxes without one answer unticked.
    virtual int MessageBoxWithCheck(CWnd* pOwner, std::string_view sText, std::string_view sCaption, UINT uiType,
        std::string_view sCheckText, bool* pbChecked)
    {
        (void)sCheckText;
        *pbChecked = false;
        return MessageBox(pOwner, sText, sCaption, uiType);
    }
};

struct TFileChooserRequest
{
    bool bSave = false;
    std::string sTitle;
    std::string sFolder;
    std::string sFileName;
    // The class library's filter: "Text files (*.txt)|*.txt|All files|*.*||".
    std::string sFilter;
};

class IFileChooser
{
public:
    virtual ~IFileChooser() = default;
    // False when the user cancels.
    virtual bool ChooseFile(CWnd* pOwner, const TFileChooserRequest& request, std::string* psPath) = 0;
};

// The folder dialog while it runs: what its caller may change in it.
class IFolderBrowseDialog
{
public:
    virtual ~IFolderBrowseDialog() = default;
    virtual void EnableOK(bool bEnable) = 0;
    virtual void SetSelection(std::string_view sPath) = 0;
    virtual void SetStatusText(std::string_view sText) = 0;
};

// What the folder dialog tells its caller while it runs (the caller may
// act on the dialog from these).
class IFolderBrowseEvents
{
public:
    virtual ~IFolderBrowseEvents() = default;
    virtual void OnInitialized(IFolderBrowseDialog& dialog) = 0;
    // sPath: the newly selected item; empty when it is no folder on disk.
    virtual void OnSelectionChanged(IFolderBrowseDialog& dialog, const std::string& sPath) = 0;
};

// Flags of the folder dialog the layer reads.
inline constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001;
inline constexpr UINT BIF_STATUSTEXT = 0x0004;
inline constexpr UINT BIF_BROWSEINCLUDEFILES = 0x4000;

struct TFolderBrowseRequest
{
    std::string sTitle;
    // The folder the tree starts from.
    std::string sRoot;
    UINT uiFlags = 0;
};

// A folder dialog that talks to its caller while it runs: shows the title,
// a status line (BIF_STATUSTEXT) and the folders below the root (files too
// with BIF_BROWSEINCLUDEFILES).
class IFolderBrowser
{
public:
    virtual ~IFolderBrowser() = default;
    // The chosen item; false when the user cancels.
    virtual bool BrowseForFolder(CWnd* pOwner, const TFolderBrowseRequest& request, IFolderBrowseEvents& events,
        std::string* psChosen) = 0;
};

class IClipboard
{
public:
    virtual ~IClipboard() = default;
    // bSelection: the X11 primary selection instead of the clipboard.
    virtual std::string GetText(bool bSelection = false) = 0;
    virtual void SetText(std::string_view sText, bool bSelection = false) = 0;
};

// The ones in use: Qt's unless a test installed others (nullptr restores
// Qt's; an installed one must outlive its installation). GUI thread only.
IMessageBoxes& GetMessageBoxes();
void SetMessageBoxes(IMessageBoxes* pBoxes);
IFileChooser& GetFileChooser();
void SetFileChooser(IFileChooser* pChooser);
IFolderBrowser& GetFolderBrowser();
void SetFolderBrowser(IFolderBrowser* pBrowser);
IClipboard& GetClipboard();
void SetClipboard(IClipboard* pClipboard);

// The class library's filter as QFileDialog's name filters
// ("Text files (*.txt);;All files (*.*)").
std::string ToNameFilters(std::string_view sFilter);

} // namespace Zeq::Platform
