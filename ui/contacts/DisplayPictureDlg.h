#pragma once
// "My Display Picture" (template 887): the user's own pictures, 96 x 96 PNG
// files in the folder "My Display Pictures" of the data folder, listed with
// a preview. "Browse..." imports any picture file as the centred square of
// it, "Remove" deletes one, OK hands back the chosen name (the file title
// without ".png"). Modal, on the user-interface thread.
#include <string>

#include "platform/ui/CommonControls.h"
#include "platform/ui/ImageList.h"
#include "ui/controls/CaptionDialog.h"
#include "ui/controls/GdiImageCtrl.h"

namespace Zeq::Ng {

class CDisplayPictureDlg : public CCaptionDialog
{
public:
    static constexpr Platform::UINT IDD = 887;
    static constexpr Platform::UINT kListId = 1098;
    static constexpr Platform::UINT kBrowseId = 1047;
    static constexpr Platform::UINT kRemoveId = 1364;
    static constexpr Platform::UINT kPreviewId = 1287;
    // The built-in default picture.
    static constexpr Platform::UINT kDefaultPicture = 896;
    static constexpr int kPictureSide = 96;

    // Writes the default picture, named after the product, into the folder
    // (again when it was removed).
    CDisplayPictureDlg(const std::string& sUserName, Platform::CWnd* pParent);
    ~CDisplayPictureDlg() override;

    // The own-pictures folder, made when missing; empty when the data
    // folder cannot be made.
    static std::string GetPictureFolder();
    // The file of a picture name; empty when the name is not one plain file
    // name or there is no folder.
    static std::string GetPicturePath(const std::string& sName);
    // The source picture's centred square as a 96 x 96 PNG under the name,
    // replacing a file of that name only once the new one is written.
    static bool ImportPicture(const std::string& sSourcePath, const std::string& sName);

    // Set before the dialog runs; after OK the chosen picture.
    std::string m_sPictureName;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    void OnOK() override;
    void OnBrowse();
    void OnRemove();
    void OnItemChanged(Platform::NMHDR* pHeader, Platform::LRESULT* pResult);
    DECLARE_MESSAGE_MAP()

private:
    // The new row of the picture, or -1 when its file does not load.
    int AddPicture(const std::string& sName);
    bool RemoveItem(const std::string& sName);
    void FillList();
    void UpdateRemoveButton();
    int FindRow(const std::string& sName) const;
    void SelectRow(int iRow);
    // The chosen name and the preview follow the selected row.
    void ShowSelection();
    void ShowPreview(const std::string& sName);
    void ClearPreview();
    void FitColumn();

    std::string m_sUserName;
    Platform::CListCtrl m_list;
    Platform::CImageList m_images;
    CGdiImageCtrl m_preview;
    // The picture the preview shows.
    std::string m_sPreviewName;
};

} // namespace Zeq::Ng
