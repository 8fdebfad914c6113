/*
 * Shows the users a search found as sortable rows, or an HTML text in their place, and passes
 * commands on a row to the main window through ISearchOwner. AddUser keeps each contact in m_rows
 * and stores its address as the row's item data, so m_rows need not follow the list's order after
 * sorting. The commands go through SelectedContact, which yields a contact only when exactly one
 * row is selected. Rows must be removed before their contacts, as ClearList does.
 */
#include "ui/contacts/SearchResultsDlg.h"

#include "client/kernel/TranslatedStrings.h"
#include "client/stores/Contact.h"
#include "client/stores/language/LanguageNames.h"
#include "countries/Country.h"
#include "desktop/translation/Translator.h"
#include "platform/ui/HeaderImages.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PaintDc.h"
#include "ui/contacts/SearchKernel.h"
#include "ui/controls/HtmlDraw.h"
#include "ui/controls/SortClass.h"
#include "ui/skin/base/BitmapFunctions.h"
#include "util/LabelSettings.h"
#include "util/StringHelpers.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr UINT kPopupMenus = 138;
constexpr int kSearchPopup = 4;
constexpr uint16_t kAscendingIcon = 726;
constexpr uint16_t kDescendingIcon = 727;
// Used for a count of exactly 1; the other text serves all other counts, 0 included.
constexpr uint32_t IDS_USER_FOUND = 444;
constexpr uint32_t IDS_USERS_FOUND = 449;

// The string id of a column's title and its starting width.
struct TColumn
{
    uint32_t uiTitle;
    int iWidth;
};
// User name, display name, country, city, language.
constexpr TColumn kColumns[CSearchResultsDlg::kColumnCount] = {{272, 150}, {273, 150}, {274, 75}, {276, 75}, {463, 75}};

} // namespace

// Viewing and adding can each come from the popup menu or from a button; both ids lead to the same
// handler.
BEGIN_MESSAGE_MAP(CSearchResultsDlg, CDialog)
ON_WM_CLOSE()
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_DESTROY()
ON_MESSAGE(WM_CONTEXTMENU, OnContextMenu)
ON_COMMAND(CSearchResultsDlg::kViewProfileCommand, OnViewProfile)
ON_COMMAND(CSearchResultsDlg::kViewProfileButton, OnViewProfile)
ON_COMMAND(CSearchResultsDlg::kAddCommand, OnAddContact)
ON_COMMAND(CSearchResultsDlg::kAddSelectedButton, OnAddContact)
ON_COMMAND(CSearchResultsDlg::kCallCommand, OnCallContact)
END_MESSAGE_MAP()

CSearchResultsDlg::CSearchResultsDlg(ISearchKernel& kernel, ISearchOwner& owner)
    : CDialog(IDD, nullptr)
    , m_kernel(kernel)
    , m_owner(owner)
    , m_pHtml(std::make_unique<CHtmlDraw>())
{
}

// The window is destroyed here, while the members still exist, because OnDestroy uses m_list and
// m_rows.
CSearchResultsDlg::~CSearchResultsDlg()
{
    DestroyWindow();
}

void CSearchResultsDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // Until this has run m_list has no window, which is why several methods test its handle first.
    DDX_Control(pDX, kListId, m_list);
}

// Escape or Cancel in the pane must close the whole search window, so the command goes to the
// parent and the pane itself stays as it is.
void CSearchResultsDlg::OnCancel()
{
    if (CWnd* pParent = GetParent())
        pParent->SendMessage(WM_COMMAND, IDCANCEL, 0);
}

bool CSearchResultsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    GetTranslator().TranslateWindow(this, false);
    if (m_arrows.Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 0)) {
        // The order fixes the image indexes ShowSortImage relies on: ascending is 0, descending is
        // 1.
        for (uint16_t uiIcon : {kAscendingIcon, kDescendingIcon}) {
            const HICON hIcon = LoadIconResource(uiIcon);
            m_arrows.Add(hIcon);
            // The image list keeps its own copy of the icon, so the loaded one is released.
            DestroyIcon(hIcon);
        }
    }
    m_resizer.Init(this);
    m_resizer.SetAnchorById(kGroupId, CDialogResizer::ANCHOR_NEAR | CDialogResizer::ANCHOR_FAR,
        CDialogResizer::ANCHOR_NEAR | CDialogResizer::ANCHOR_FAR);
    m_resizer.SetAnchorById(kListId, CDialogResizer::ANCHOR_NEAR | CDialogResizer::ANCHOR_FAR,
        CDialogResizer::ANCHOR_NEAR | CDialogResizer::ANCHOR_FAR);
    m_resizer.SetAnchorById(kCountId, CDialogResizer::ANCHOR_KEEP_SIZE | CDialogResizer::ANCHOR_NEAR,
        CDialogResizer::ANCHOR_KEEP_SIZE | CDialogResizer::ANCHOR_FAR);
    for (int i = 0; i < kColumnCount; ++i)
        m_list.InsertColumn(i, LoadTranslatedString(kColumns[i].uiTitle), LVCFMT_LEFT, kColumns[i].iWidth);
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    // Column 0 counts as sorted ascending from the start, so a first click on the user name header
    // sorts descending.
    m_iSortColumn = 0;
    m_bAscending = true;
    m_pHtml->SetFont(GetFont());
    return true;
}

void CSearchResultsDlg::OnDestroy()
{
    // The list's window still exists at this point, so the rows go before the contacts they point
    // to.
    ClearList();
    Default();
}

// Builds one row's cells in the order of kColumns; a cell with nothing to show stays empty.
std::array<std::string, CSearchResultsDlg::kColumnCount> CSearchResultsDlg::RowTexts(const TContact& contact)
{
    std::array<std::string, kColumnCount> texts;
    texts[0] = contact.userName;
    // The echo test user gets its user name only; the other cells stay empty.
    if (EqualsIgnoringAsciiCase(contact.userName, GetEchoTestUserName()))
        return texts;
    const bool bNoName = contact.firstName.empty() && contact.middleName.empty() && contact.lastName.empty()
        && contact.company.empty();
    // The display name serves only when the name parts and the company are all empty; otherwise
    // the cell is put together from the contact's fields.
    if (bNoName)
        texts[1] = contact.displayName;
    else
        FormatContactDescription(texts[1], contact, "FMLC");
    texts[2] = GetCountryName(static_cast<CVoipCommonTypes::ECountry>(contact.country), "");
    texts[3] = contact.city;
    if (IsKnownLanguage(contact.language))
        texts[4] = GetLanguageName(contact.language, "");
    return texts;
}

// Takes the contact over. Without a window, or with kMaxRows rows already there, it is dropped and
// the list stays as it was.
void CSearchResultsDlg::AddUser(std::unique_ptr<TContact> pContact)
{
    if (!pContact || GetSafeHwnd() == kNoWindow || GetCount() >= kMaxRows)
        return;
    const std::array<std::string, kColumnCount> texts = RowTexts(*pContact);
    const int iRow = m_list.InsertItem(m_list.GetItemCount(), texts[0]);
    if (iRow < 0)
        return;
    for (int i = 1; i < kColumnCount; ++i)
        m_list.SetItemText(iRow, i, texts[i]);
    // Set before the move below empties pContact. The contact's address stays the same when m_rows
    // grows, since only the owning pointers move.
    m_list.SetItemData(iRow, reinterpret_cast<DWORD_PTR>(pContact.get()));
    m_rows.push_back(std::move(pContact));
    UpdateCount();
}

void CSearchResultsDlg::UpdateCount()
{
    const int iCount = m_list.GetItemCount();
    SetDlgItemText(kCountId, FormatTranslatedString(iCount == 1 ? IDS_USER_FOUND : IDS_USERS_FOUND, iCount));
}

// Rows first, contacts second: item data must not outlive what it points to. Pointers from
// GetRowContact and SelectedContact end here too.
void CSearchResultsDlg::ClearList()
{
    if (m_list.GetSafeHwnd() != kNoWindow)
        m_list.DeleteAllItems();
    m_rows.clear();
}

int CSearchResultsDlg::GetCount() const
{
    return m_list.GetSafeHwnd() != kNoWindow ? m_list.GetItemCount() : 0;
}

const TContact* CSearchResultsDlg::GetRowContact(int iRow) const
{
    // Covers a missing list window as well, since GetCount is then 0.
    if (iRow < 0 || iRow >= GetCount())
        return nullptr;
    return reinterpret_cast<const TContact*>(m_list.GetItemData(iRow));
}

void CSearchResultsDlg::ShowControls(bool bList, bool bMessage)
{
    const int iList = bList ? SW_SHOW : SW_HIDE;
    for (UINT uiId : {kListId, kCountId, kGroupId, kViewProfileButton, kAddSelectedButton}) {
        if (CWnd* pItem = GetDlgItem(uiId))
            pItem->ShowWindow(iList);
    }
    // Without a message the old text is cleared, or OnPaint would go on drawing it where the list
    // now stands.
    if (!bMessage)
        m_sMessage.clear();
    Invalidate();
}

// With false this hides the list and its buttons and drops the text, but leaves the pane itself
// visible.
void CSearchResultsDlg::ShowResults(bool bShow)
{
    if (bShow) {
        ShowWindow(SW_SHOW);
        EnableWindow(true);
        m_list.EnableWindow(true);
    }
    ShowControls(bShow, false);
    EnableButtons();
}

void CSearchResultsDlg::ShowText(const std::string& sHtml)
{
    ShowWindow(SW_SHOW);
    // Set before ShowControls, whose true keeps the text and whose repaint draws it.
    m_sMessage = sHtml;
    ShowControls(false, true);
}

void CSearchResultsDlg::EnableButtons()
{
    const bool bSelected = m_list.GetSafeHwnd() != kNoWindow && m_list.GetSelectedCount() > 0;
    for (UINT uiId : {kViewProfileButton, kAddSelectedButton}) {
        if (CWnd* pButton = GetDlgItem(uiId))
            pButton->EnableWindow(bSelected);
    }
}

void CSearchResultsDlg::OnPaint()
{
    // Created even when there is nothing to draw: it marks the area as painted, and without it
    // WM_PAINT would keep coming.
    CPaintDC dc(this);
    CWnd* pPlace = GetDlgItem(kMessageId);
    if (m_sMessage.empty() || pPlace == nullptr)
        return;
    RECT rect;
    // The kMessageId item only marks the place of the text; its screen rectangle is converted to
    // the pane's own coordinates.
    pPlace->GetWindowRect(&rect);
    ScreenToClient(&rect);
    dc.SetBkMode(TRANSPARENT);
    m_pHtml->DrawHtml(dc, m_sMessage, &rect, 0);
}

void CSearchResultsDlg::OnSize(UINT, int, int)
{
    m_resizer.Resize();
}

bool CSearchResultsDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* pHeader = reinterpret_cast<const NMHDR*>(lParam);
    if (pHeader != nullptr && pHeader->idFrom == kListId) {
        switch (pHeader->code) {
        case LVN_COLUMNCLICK:
            SortByColumn(reinterpret_cast<const NMLISTVIEW*>(lParam)->iSubItem);
            return true;
        case LVN_ITEMCHANGED:
            EnableButtons();
            // An open profile follows the selection. The notification also comes when a row loses
            // its selection, hence the second test.
            if (m_owner.IsContactProfileVisible() && SelectedContact() != nullptr)
                OnViewProfile();
            return true;
        case NM_DBLCLK:
            OnViewProfile();
            return true;
        default:
            break;
        }
    }
    return CDialog::OnNotify(wParam, lParam, pResult);
}

void CSearchResultsDlg::SortByColumn(int iColumn)
{
    if (iColumn < 0 || iColumn >= kColumnCount)
        return;
    // A click on the current column reverses the order; another column starts ascending. Two
    // clicks on column 2 after column 0 give ascending, then descending.
    m_bAscending = iColumn == m_iSortColumn ? !m_bAscending : true;
    m_iSortColumn = iColumn;
    {
        // The inner scope ends the sorter's life before the header is updated.
        CSortClass sorter(&m_list, iColumn);
        sorter.Sort(m_bAscending, CSortClass::SortText);
    }
    ShowSortImage();
}

void CSearchResultsDlg::ShowSortImage()
{
    CWnd* pHeader = m_list.GetHeaderCtrl();
    if (pHeader == nullptr)
        return;
    if (!HasHeaderImageList(*pHeader))
        SetHeaderImageList(*pHeader, &m_arrows);
    // Every column is set, as -1 takes the arrow off the one sorted before.
    for (int i = 0; i < kColumnCount; ++i)
        SetHeaderItemImage(*pHeader, i, i == m_iSortColumn ? (m_bAscending ? 0 : 1) : -1);
}

const TContact* CSearchResultsDlg::SelectedContact() const
{
    if (m_list.GetSafeHwnd() == kNoWindow || m_list.GetSelectedCount() != 1)
        return nullptr;
    return GetRowContact(m_list.GetNextItem(-1, LVNI_SELECTED));
}

LRESULT CSearchResultsDlg::OnContextMenu(WPARAM wParam, LPARAM lParam)
{
    // wParam is the window that was clicked; only the list, with exactly one row selected, gets a
    // menu.
    if (static_cast<HWND>(wParam) != m_list.GetSafeHwnd() || SelectedContact() == nullptr)
        return 0;
    CMenu menu;
    if (!menu.LoadMenu(kPopupMenus))
        return 0;
    CMenu* pPopup = menu.GetSubMenu(kSearchPopup);
    if (pPopup == nullptr)
        return 0;
    GetTranslator().TranslateMenu(pPopup, this, false);
    pPopup->SetDefaultItem(kViewProfileCommand);
    // lParam holds screen coordinates. The chosen command comes back to this window through the
    // message map.
    pPopup->TrackPopupMenu(TPM_LEFTALIGN, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), this);
    return 0;
}

// The order decides which record is shown: the stored contact first, then the user's own profile,
// then the search result. Only the last offers to add the contact.
void CSearchResultsDlg::OnViewProfile()
{
    const TContact* pRow = SelectedContact();
    if (pRow == nullptr)
        return;
    TContact shown;
    if (m_kernel.FindContact(pRow->userName, pRow->kind, shown)) {
        m_owner.ShowContactProfile(shown, false);
    } else if (pRow->userName == m_kernel.GetAccountUserName()) {
        m_owner.GetOwnProfile(shown);
        m_owner.ShowContactProfile(shown, false);
    } else {
        m_owner.ShowContactProfile(*pRow, true);
    }
}

void CSearchResultsDlg::OnAddContact()
{
    // With no row or several rows selected nothing is asked. The owner gets a reference to the
    // row's own contact, which lasts until the list is cleared.
    if (const TContact* pRow = SelectedContact())
        m_owner.AskAddContact(*pRow);
}

void CSearchResultsDlg::OnCallContact()
{
    if (const TContact* pRow = SelectedContact())
        m_owner.CallContact(*pRow);
}

} // namespace Zeq::Ng
