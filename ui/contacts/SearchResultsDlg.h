#pragma once
// The results of a user search (template 768): a child of the search and
// add-contact dialogs holding a report list of the users found, kept in
// user-name order as rows arrive and sorted by any column on a header
// click, with a context menu to view a user's profile, send a contact
// request or call. In place of the list it may show a message as HTML.
// Each row owns its user's record. GUI thread.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/CommonControls.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Dialog.h"
#include "ui/controls/DialogResizer.h"

namespace Zeq::Ng {

class ISearchKernel;
class ISearchOwner;
class CHtmlDraw;
struct TContact;

class CSearchResultsDlg : public Platform::CDialog
{
public:
    static constexpr Platform::UINT IDD = 768;
    static constexpr Platform::UINT kListId = 1098;
    static constexpr Platform::UINT kMessageId = 1305;
    static constexpr Platform::UINT kCountId = 1271;
    static constexpr Platform::UINT kGroupId = 32927;
    static constexpr Platform::UINT kViewProfileButton = 32926;
    static constexpr Platform::UINT kAddSelectedButton = 32925;
    static constexpr Platform::UINT kViewProfileCommand = 32924;
    static constexpr Platform::UINT kAddCommand = 32814;
    static constexpr Platform::UINT kCallCommand = 32815;
    static constexpr int kColumnCount = 5;
    // Rows the list holds at most; the service sends fewer.
    static constexpr int kMaxRows = 1000;

    CSearchResultsDlg(ISearchKernel& kernel, ISearchOwner& owner);
    ~CSearchResultsDlg() override;

    // The list takes the record; the count text follows. Nothing once it
    // holds kMaxRows.
    void AddUser(std::unique_ptr<TContact> pContact);
    // The list with its count, group box and buttons, or none of them.
    void ShowResults(bool bShow);
    // The HTML in place of the list.
    void ShowText(const std::string& sHtml);
    void ClearList();
    int GetCount() const;

    // The texts of a user's row: user name, display name, country, city and
    // language; only the user name for the echo-test user.
    static std::array<std::string, kColumnCount> RowTexts(const TContact& contact);

    Platform::CListCtrl& GetList() { return m_list; }
    // The message shown instead of the list; empty when none is.
    const std::string& GetMessageHtml() const { return m_sMessage; }
    int GetSortColumn() const { return m_iSortColumn; }
    bool IsSortAscending() const { return m_bAscending; }
    // The record of a row; nullptr outside the list.
    const TContact* GetRowContact(int iRow) const;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    // The child never ends itself; Escape in it is the dialog's that holds
    // it.
    void OnOK() override { }
    void OnCancel() override;
    void OnClose() { }
    bool OnNotify(Platform::WPARAM wParam, Platform::LPARAM lParam, Platform::LRESULT* pResult) override;
    void OnPaint();
    void OnSize(Platform::UINT uiType, int cx, int cy);
    void OnDestroy();
    Platform::LRESULT OnContextMenu(Platform::WPARAM wParam, Platform::LPARAM lParam);
    void OnViewProfile();
    void OnAddContact();
    void OnCallContact();
    DECLARE_MESSAGE_MAP()

private:
    void SortByColumn(int iColumn);
    void ShowSortImage();
    void UpdateCount();
    void EnableButtons();
    // The selected row's record; nullptr without exactly one selected row.
    const TContact* SelectedContact() const;
    void ShowControls(bool bList, bool bMessage);

    ISearchKernel& m_kernel;
    ISearchOwner& m_owner;
    Platform::CListCtrl m_list;
    Platform::CImageList m_arrows;
    CDialogResizer m_resizer;
    std::unique_ptr<CHtmlDraw> m_pHtml;
    std::vector<std::unique_ptr<TContact>> m_rows;
    std::string m_sMessage;
    int m_iSortColumn = -1;
    bool m_bAscending = true;
};

} // namespace Zeq::Ng
