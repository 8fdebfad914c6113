/*
 * Keeps the user's pictures as PNG files in one folder and shows them as a list with a preview.
 * The files are the store: opening the dialog lists the folder, an import writes the file before
 * its row is added, and a removal deletes the file before its row goes. ShowSelection reads the
 * selected row back from the list and brings the chosen name, the preview and the Remove button
 * into line with it. GetPicturePath turns a name into a file and refuses names that would lead out
 * of the folder.
 */
#include "ui/contacts/DisplayPictureDlg.h"

#include <cstdio>
#include <filesystem>
#include <unistd.h>

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/ui/DesktopDialogs.h"
#include "ui/app/base/AppTexts.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr const char* kFolderName = "My Display Pictures";
constexpr int kIconSide = 32;
constexpr int kPngFormat = 3;
constexpr const char* kImportFailedText = "Sorry, unable to resize and save the file.";
constexpr const char* kBrowseTitle = "Load image file";
// Pairs of shown text and patterns, divided by "|" and closed by "||"; several patterns of one
// pair are divided by ";".
constexpr const char* kBrowseFilter
    = "All Images (*.bmp;*.gif;*.jpg;*.jpeg;*.png;*.tif)|*.bmp;*.gif;*.jpg;*.jpeg;*.png;*.tif|Windows Bitmap "
      "(*.bmp)|*.bmp|Graphics Interchange Format (*.gif)|*.gif|JPEG File Interchange Format "
      "(*.jpg;*.jpeg)|*.jpg;*.jpeg|Portable Network Graphics (*.png)|*.png|TIFF Bitmap (*.tif;*.tiff)|*.tif;*.tiff||";

// A file's name without its folder and its last extension.
std::string FileTitle(const std::string& sPath)
{
    // Without a slash the search gives npos, and npos + 1 is 0, so the whole text is kept.
    std::string sName = sPath.substr(sPath.find_last_of('/') + 1);
    const size_t uiDot = sName.find_last_of('.');
    // Only the last extension goes: "photo.old.jpg" becomes "photo.old". A dot in first place is
    // kept, or ".png" would leave an empty name.
    if (uiDot != std::string::npos && uiDot > 0)
        sName.resize(uiDot);
    return sName;
}

} // namespace

BEGIN_MESSAGE_MAP(CDisplayPictureDlg, CCaptionDialog)
ON_COMMAND(CDisplayPictureDlg::kBrowseId, OnBrowse)
ON_COMMAND(CDisplayPictureDlg::kRemoveId, OnRemove)
ON_NOTIFY(LVN_ITEMCHANGED, CDisplayPictureDlg::kListId, OnItemChanged)
END_MESSAGE_MAP()

CDisplayPictureDlg::CDisplayPictureDlg(const std::string& sUserName, CWnd* pParent)
    : CCaptionDialog(IDD, pParent)
    , m_sUserName(sUserName)
{
    // This has to happen before OnInitDialog, which lists the folder and falls back on this
    // picture's row.
    CGdiImage picture;
    const std::string sPath = GetPicturePath(GetProductName());
    if (!sPath.empty() && picture.LoadFromResource(kDefaultPicture, "PNG")
        && picture.CropSquareAndScale(kPictureSide, kPictureSide))
        picture.Save(sPath, kPngFormat);
}

// The window goes while the list, the images and the preview still exist; by the time the base
// class is destroyed they are gone.
CDisplayPictureDlg::~CDisplayPictureDlg()
{
    DestroyWindow();
}

std::string CDisplayPictureDlg::GetPictureFolder()
{
    std::string sFolder;
    std::string sError;
    if (!GetFolder(EFolder::Data, sFolder, sError))
        return {};
    sFolder += std::string("/") + kFolderName;
    if (!CreateFolders(sFolder, sError))
        return {};
    return sFolder;
}

std::string CDisplayPictureDlg::GetPicturePath(const std::string& sName)
{
    const std::string sFolder = GetPictureFolder();
    // The check covers the complete file name, so "../holiday" is refused before any path is built
    // from it.
    if (sFolder.empty() || !IsPlainName(sName + ".png"))
        return {};
    return sFolder + "/" + sName + ".png";
}

bool CDisplayPictureDlg::ImportPicture(const std::string& sSourcePath, const std::string& sName)
{
    const std::string sPath = GetPicturePath(sName);
    CGdiImage picture;
    // A camera's picture is decoded no larger than the square needs.
    if (sPath.empty() || !picture.LoadFromFileAtLeast(sSourcePath, kPictureSide)
        || !picture.CropSquareAndScale(kPictureSide, kPictureSide))
        return false;
    // Written beside the old picture first: a failed save keeps it.
    std::string sTemporary = sPath + ".XXXXXX";
    // mkstemp fills in the six X's and creates the file. Only the name is needed, since Save takes
    // a path, so the descriptor is closed at once.
    const int fd = mkstemp(sTemporary.data());
    if (fd < 0)
        return false;
    close(fd);
    // Both names lie in the same folder, so rename replaces the old picture in one step. The
    // temporary name does not end in ".png", which keeps FillList from listing it.
    if (!picture.Save(sTemporary, kPngFormat) || std::rename(sTemporary.c_str(), sPath.c_str()) != 0) {
        unlink(sTemporary.c_str());
        return false;
    }
    return true;
}

void CDisplayPictureDlg::DoDataExchange(CDataExchange* pDX)
{
    CCaptionDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kListId, m_list);
    DDX_Control(pDX, kPreviewId, m_preview);
}

bool CDisplayPictureDlg::OnInitDialog()
{
    // The base class comes first: its data exchange ties m_list and m_preview to their controls,
    // which the lines below use.
    CCaptionDialog::OnInitDialog();
    m_preview.ModifyStyle(0, WS_BORDER);
    m_images.Create(kIconSide, kIconSide, ILC_COLOR32 | ILC_MASK, 4, 4);
    m_list.SetImageList(&m_images, LVSIL_SMALL);
    RECT client {};
    m_list.GetClientRect(&client);
    m_list.InsertColumn(0, "", LVCFMT_LEFT, client.right - client.left);
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    FillList();
    UpdateRemoveButton();
    // A stored name whose file is gone gives way to the product's picture. If that has no row
    // either, nothing is selected.
    int iRow = FindRow(m_sPictureName);
    if (iRow < 0) {
        m_sPictureName = GetProductName();
        iRow = FindRow(m_sPictureName);
    }
    if (iRow >= 0)
        SelectRow(iRow);
    return true;
}

void CDisplayPictureDlg::FillList()
{
    const std::string sFolder = GetPictureFolder();
    if (sFolder.empty())
        return;
    std::error_code error;
    // The calls taking an error code end the loop on a failure instead of throwing.
    for (std::filesystem::directory_iterator it(sFolder, error), end; !error && it != end; it.increment(error)) {
        const std::filesystem::path& path = it->path();
        // The comparison is exact, so "CAT.PNG" is passed over; GetPicturePath could not find it
        // again under its small ".png".
        if (path.extension() == ".png" && it->is_regular_file(error))
            AddPicture(path.stem().string());
    }
}

int CDisplayPictureDlg::AddPicture(const std::string& sName)
{
    CGdiImage picture;
    const std::string sPath = GetPicturePath(sName);
    // The file is loaded before the old row is touched, so a picture that does not load costs no
    // row.
    if (sPath.empty() || !picture.LoadFromFile(sPath))
        return -1;
    // Names are unique in the list: a replaced picture loses its old row before the new one is
    // inserted.
    RemoveItem(sName);
    picture.CropSquareAndScale(kPictureSide, kPictureSide);
    const HICON hIcon = picture.GetHICON();
    const int iImage = m_images.Add(hIcon);
    DestroyIcon(hIcon);
    // The row number is taken from the result, because a sorting list may place the row elsewhere
    // than asked.
    const int iRow = m_list.InsertItem(m_list.GetItemCount(), sName, iImage);
    FitColumn();
    return iRow;
}

bool CDisplayPictureDlg::RemoveItem(const std::string& sName)
{
    const int iRow = FindRow(sName);
    if (iRow >= 0) {
        m_list.DeleteItem(iRow);
        // The selection moves to the row above: deleting row 2 selects row 1, deleting row 0
        // selects the new row 0. In a list that is now empty SelectRow does nothing.
        SelectRow(iRow > 0 ? iRow - 1 : 0);
        m_preview.Invalidate();
    }
    FitColumn();
    return iRow >= 0;
}

void CDisplayPictureDlg::UpdateRemoveButton()
{
    if (CWnd* pRemove = GetDlgItem(kRemoveId))
        pRemove->EnableWindow(m_list.GetSelectedCount() > 0);
}

int CDisplayPictureDlg::FindRow(const std::string& sName) const
{
    for (int i = 0; i < m_list.GetItemCount(); ++i) {
        if (m_list.GetItemText(i, 0) == sName)
            return i;
    }
    return -1;
}

void CDisplayPictureDlg::SelectRow(int iRow)
{
    // Takes the -1 of AddPicture and FindRow, so callers need not test for it.
    if (iRow < 0 || iRow >= m_list.GetItemCount())
        return;
    m_list.SetItemState(iRow, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_list.EnsureVisible(iRow, false);
    // Called directly, so that name, preview and button are right on return without waiting for
    // the list's notification.
    ShowSelection();
}

void CDisplayPictureDlg::ShowPreview(const std::string& sName)
{
    // The name is noted even if the file does not load and the default picture stands in, so
    // ShowSelection does not try again for the same row.
    m_sPreviewName = sName;
    if (sName.empty() || !m_preview.LoadFromFile(GetPicturePath(sName)))
        m_preview.LoadFromResource(kDefaultPicture, "PNG");
}

void CDisplayPictureDlg::FitColumn()
{
    RECT client {};
    m_list.GetClientRect(&client);
    m_list.SetColumnWidth(0, client.right - client.left);
}

void CDisplayPictureDlg::OnBrowse()
{
    TFileChooserRequest request;
    request.sTitle = kBrowseTitle;
    request.sFilter = kBrowseFilter;
    std::string sPath;
    if (!GetFileChooser().ChooseFile(this, request, &sPath))
        return;
    const std::string sName = FileTitle(sPath);
    if (!ImportPicture(sPath, sName)) {
        AppMessageBox(this, kImportFailedText, nullptr, MB_OK);
        return;
    }
    m_preview.Invalidate();
    const int iRow = AddPicture(sName);
    m_list.SetFocus();
    SelectRow(iRow);
    // SelectRow loads nothing when the name is already the previewed one, so a picture replaced
    // under its old name has to be loaded here.
    ShowPreview(sName);
}

void CDisplayPictureDlg::OnRemove()
{
    const int iRow = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (iRow < 0)
        return;
    const std::string sName = m_list.GetItemText(iRow, 0);
    // The preview is emptied before the file goes; if the deletion fails, the row stays and the
    // picture is shown again.
    ClearPreview();
    const std::string sPath = GetPicturePath(sName);
    if (!sPath.empty() && unlink(sPath.c_str()) == 0)
        RemoveItem(sName);
    else
        ShowPreview(sName);
}

void CDisplayPictureDlg::OnItemChanged(NMHDR*, LRESULT*)
{
    ShowSelection();
}

void CDisplayPictureDlg::ShowSelection()
{
    // Read from the list itself: a deselection may be reported after the
    // selection that replaced it.
    const int iRow = m_list.GetNextItem(-1, LVNI_SELECTED);
    const std::string sName = iRow >= 0 ? m_list.GetItemText(iRow, 0) : std::string();
    m_sPictureName = sName;
    // SelectRow and the list's notification can both arrive here for one change; comparing the
    // names saves the second load.
    if (iRow >= 0 && sName != m_sPreviewName)
        ShowPreview(sName);
    UpdateRemoveButton();
}

void CDisplayPictureDlg::ClearPreview()
{
    m_preview.Clear();
    m_sPreviewName.clear();
}

void CDisplayPictureDlg::OnOK()
{
    // Only the preview is cleared: m_sPictureName stays, as it is the dialog's result.
    ClearPreview();
    CCaptionDialog::OnOK();
}

} // namespace Zeq::Ng
