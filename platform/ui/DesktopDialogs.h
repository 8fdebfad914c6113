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

class IMessageBoxes
{
public:
    virtual ~IMessageBoxes() = default;
    virtual int MessageBox(CWnd* pOwner, std::string_view sText, std::string_view sCaption, UINT uiType) = 0;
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

class IFolderChooser
{
public:
    virtual ~IFolderChooser() = default;
    virtual bool ChooseFolder(CWnd* pOwner, std::string_view sTitle, std::string_view sStart,
        std::string* psFolder) = 0;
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
IFolderChooser& GetFolderChooser();
void SetFolderChooser(IFolderChooser* pChooser);
IClipboard& GetClipboard();
void SetClipboard(IClipboard* pClipboard);

// The class library's filter as QFileDialog's name filters
// ("Text files (*.txt);;All files (*.*)").
std::string ToNameFilters(std::string_view sFilter);

} // namespace Zeq::Platform
