/*
 * Draws the state of an import run on three dialog pages and passes the user's actions back. State
 * comes in through each page's ShowRun, which copies the run's page description into the controls;
 * ticks, clicks, typed text and reader progress go out as calls on IImportPageEvents. The list and
 * the edit can raise the same notifications for changes made by code as for the user's own, so
 * both are flagged with m_bShowing during a ShowRun and their handlers then report nothing. The
 * list page also keeps a copy of the rows it shows, so that it can change just the rows that
 * differ. ShowRun uses controls bound in DoDataExchange, so a page must be initialised before its
 * first ShowRun.
 */
#include "ui/import/dialog/ImportPages.h"

#include <algorithm>


#include "desktop/translation/Translator.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/ListCheckBoxes.h"
#include "ui/skin/base/BitmapFunctions.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

// Left of this x a click is on the row's box.
constexpr int kCheckBoxRight = 20;
constexpr int kColumnWidth = 300;
// Legend rows and the two info rows of the phone-to-phone picker.
constexpr UINT kInfoRowControls[] = {1400, 1401, 1402, 1403};

// The run keeps line breaks as "\r\n", which the edit shows as one "\n".
std::string ToEdit(std::string sText)
{
    // Erasing the '\r' moves the '\n' to uiAt, so the search goes on one past it. A '\r' with no
    // '\n' behind it stays.
    for (size_t uiAt = sText.find("\r\n"); uiAt != std::string::npos; uiAt = sText.find("\r\n", uiAt + 1))
        sText.erase(uiAt, 1);
    return sText;
}

// Puts a '\r' before each '\n' without looking at what stands there, so the input must be in the
// edit's form: "Hi\nthere" (8 characters) becomes "Hi\r\nthere" (9).
std::string FromEdit(const std::string& sText)
{
    std::string sRun;
    for (const char c : sText) {
        if (c == '\n')
            sRun += '\r';
        sRun += c;
    }
    return sRun;
}

// A caret in the edit's text as one in the run's, and back.
int CaretToRun(const std::string& sEdit, int iCaret)
{
    // The caret counts characters while the text is UTF-8, so continuation bytes (10xxxxxx) are
    // skipped. Each break before the caret adds one for its '\r': in "Hi\nthere" caret 3, just
    // before the 't', becomes 4.
    int iChar = 0;
    int iBreaks = 0;
    for (size_t i = 0; i < sEdit.size() && iChar < iCaret; ++i) {
        if ((static_cast<unsigned char>(sEdit[i]) & 0xC0) == 0x80)
            continue;
        iBreaks += sEdit[i] == '\n' ? 1 : 0;
        ++iChar;
    }
    return iCaret + iBreaks;
}

int CaretFromRun(const std::string& sRun, int iCaret)
{
    // The reverse count: each "\r\n" whose '\r' lies before the caret takes one off. In
    // "Hi\r\nthere" caret 4 becomes 3; caret 3, between '\r' and '\n', becomes 2, the place before
    // the break.
    int iChar = 0;
    int iBreaks = 0;
    for (size_t i = 0; i < sRun.size() && iChar < iCaret; ++i) {
        if ((static_cast<unsigned char>(sRun[i]) & 0xC0) == 0x80)
            continue;
        iBreaks += sRun[i] == '\r' && i + 1 < sRun.size() && sRun[i + 1] == '\n' ? 1 : 0;
        ++iChar;
    }
    return iCaret - iBreaks;
}

// Writes only a text that differs, so a repeated show does not set the control again. An id the
// page has no control for is passed over.
void ShowText(CWnd& page, UINT uiId, const std::string& sText)
{
    if (CWnd* pItem = page.GetDlgItem(uiId); pItem != nullptr && pItem->GetWindowText() != sText)
        pItem->SetWindowText(sText);
}

} // namespace

// --- Information page.

BEGIN_MESSAGE_MAP(CImportContactsInfoDlg, COptionsPage)
ON_MESSAGE(WM_APP + 14, OnProgress)
END_MESSAGE_MAP()

CImportContactsInfoDlg::CImportContactsInfoDlg(IImportPageEvents& events) : COptionsPage(IDD), m_events(events) {}

bool CImportContactsInfoDlg::OnInitDialog()
{
    COptionsPage::OnInitDialog();
    GetTranslator().TranslateWindow(this, false);
    return true;
}

void CImportContactsInfoDlg::DoDataExchange(CDataExchange* pDX)
{
    COptionsPage::DoDataExchange(pDX);
    DDX_Control(pDX, kPictureId, m_picture);
    DDX_Control(pDX, kProgressId, m_progress);
}

void CImportContactsInfoDlg::ShowRun(const CImportRun::TInfoPage& page)
{
    ShowText(*this, kTextId, page.sText);
    // The load comes last in the condition, so it runs only for a new, nonzero picture. If it
    // fails, m_uiShownPicture keeps its old value and the next show tries again.
    if (page.uiPicture != m_uiShownPicture && page.uiPicture != 0 && m_picture.LoadFromResource(page.uiPicture, "PNG"))
        m_uiShownPicture = page.uiPicture;
    m_progress.ShowWindow(page.bProgressShown ? SW_SHOW : SW_HIDE);
    if (CWnd* pWait = GetDlgItem(kWaitId))
        pWait->ShowWindow(page.bProgressShown ? SW_SHOW : SW_HIDE);
    // The range goes in before the position, which a progress bar holds within its current range.
    m_progress.SetRange32(0, page.iProgressRange);
    m_progress.SetPos(page.iProgress);
}

LRESULT CImportContactsInfoDlg::OnProgress(WPARAM wParam, LPARAM lParam)
{
    m_events.OnReaderProgress(wParam, lParam);
    return 0;
}

// --- List page.

BEGIN_MESSAGE_MAP(CImportContactsListDlg, COptionsPage)
ON_NOTIFY(LVN_ITEMCHANGED, kListId, OnItemChanged)
ON_NOTIFY(NM_CLICK, kListId, OnListClick)
ON_BN_CLICKED(kSelectAllId, OnSelectAll)
ON_BN_CLICKED(kDeselectAllId, OnDeselectAll)
ON_BN_CLICKED(kPauseId, OnPause)
ON_BN_CLICKED(kAddPhoneId, OnAddPhone)
END_MESSAGE_MAP()

CImportContactsListDlg::CImportContactsListDlg(IImportPageEvents& events) : COptionsPage(IDD), m_events(events) {}

CImportContactsListDlg::~CImportContactsListDlg()
{
    // ShowIcon leaves one loaded icon per control here; the statics only borrow them, so the page
    // has to free them.
    for (auto& [uiControl, icon] : m_icons)
        DestroyIcon(icon.second);
}

bool CImportContactsListDlg::OnInitDialog()
{
    // The base call has the controls bound through DoDataExchange; m_list cannot be used before
    // it.
    COptionsPage::OnInitDialog();
    if (CWnd* pInfo = GetDlgItem(1401)) {
        pInfo->SetWindowText("");
        pInfo->EnableWindow(false);
    }
    if (m_images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 1)) {
        // A row's picture is int(row.eImage) used as an index into this list, so kRowIcons must
        // keep the order of EImportImage. The image list holds its own copy of each picture, which
        // is why the icon can be destroyed right after Add.
        for (const uint16_t uiIcon : kRowIcons) {
            const HICON hIcon = LoadIconResource(uiIcon);
            m_images.Add(hIcon);
            DestroyIcon(hIcon);
        }
        m_list.SetImageList(&m_images, LVSIL_SMALL);
    }
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
    m_list.InsertColumn(0, "", LVCFMT_LEFT, kColumnWidth);
    m_list.DeleteAllItems();
    // m_shown has to match the control row for row, so it is emptied together with the list.
    m_shown.clear();
    m_uiShownEdition = 0;
    GetTranslator().TranslateWindow(this, false);
    return true;
}

void CImportContactsListDlg::DoDataExchange(CDataExchange* pDX)
{
    COptionsPage::DoDataExchange(pDX);
    DDX_Control(pDX, kListId, m_list);
    DDX_Control(pDX, kTitleId, m_title);
    DDX_Control(pDX, kSeparatorId, m_separator);
    DDX_Control(pDX, kProgressId, m_progress);
}

void CImportContactsListDlg::ShowItem(UINT uiId, bool bShow, bool bEnable)
{
    if (CWnd* pItem = GetDlgItem(uiId)) {
        pItem->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
        pItem->EnableWindow(bEnable);
    }
}

void CImportContactsListDlg::ShowIcon(UINT uiControl, uint32_t uiIcon)
{
    CWnd* pStatic = GetDlgItem(uiControl);
    // Keeps the icon id and handle last given to this control. A new entry starts with id 0 and no
    // handle, so asking for icon 0 there loads nothing.
    auto& shown = m_icons[uiControl];
    if (pStatic == nullptr || shown.first == uiIcon)
        return;
    const HICON hIcon = LoadIconResource(uint16_t(uiIcon));
    pStatic->SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(hIcon));
    // The static already has the new icon, so the old one can go without leaving it a destroyed
    // handle.
    if (shown.second != nullptr)
        DestroyIcon(shown.second);
    shown = {uiIcon, hIcon};
}

void CImportContactsListDlg::ShowRun(const CImportRun& run)
{
    const CImportRun::TListPage& page = run.GetListPage();
    // Setting check states below raises LVN_ITEMCHANGED; without the flag OnItemChanged would
    // report the run's own ticks back to it as the user's.
    m_bShowing = true;
    ShowText(*this, kTitleId, page.sTitle);
    for (const auto& [uiId, text] : page.texts) {
        ShowText(*this, uiId, text.sText);
        if (CWnd* pItem = GetDlgItem(uiId))
            pItem->EnableWindow(text.bEnabled);
    }
    for (const auto& [uiControl, uiIcon] : page.icons)
        ShowIcon(uiControl, uiIcon);
    for (const UINT uiId : kInfoRowControls) {
        if (CWnd* pItem = GetDlgItem(uiId))
            pItem->ShowWindow(page.bInfoRowsShown ? SW_SHOW : SW_HIDE);
    }
    m_separator.ShowWindow(page.bSeparatorShown ? SW_SHOW : SW_HIDE);
    m_separator.EnableWindow(page.bSeparatorEnabled);
    ShowItem(kSelectAllId, page.bSelectButtonsShown, page.bSelectAllEnabled);
    ShowItem(kDeselectAllId, page.bSelectButtonsShown, page.bDeselectAllEnabled);
    ShowItem(kPauseId, page.bPauseShown);
    // An empty text leaves the button's present caption in place.
    if (!page.sPauseText.empty())
        ShowText(*this, kPauseId, page.sPauseText);
    ShowItem(kAddPhoneId, page.bAddPhoneShown);
    m_list.EnableWindow(page.bListEnabled);
    m_progress.ShowWindow(page.bProgressShown ? SW_SHOW : SW_HIDE);
    ShowItem(kMatchingId, page.bProgressShown);
    m_progress.SetRange32(0, page.iProgressRange);
    m_progress.SetPos(page.iProgress);
    ShowText(*this, kCountId, page.sCount);
    ShowRows(run);
    m_bShowing = false;
}

// Rows the run only removed since the list last showed it go one by one;
// otherwise only the rows between those alike at the start and at the end
// change, so a long list that grows or loses one row changes by one row.
// The rows the list shows are known without asking it for each.
void CImportContactsListDlg::ShowRows(const CImportRun& run)
{
    const TImportRows& rows = run.GetRows();
    const std::vector<size_t>& removed = run.GetRowsRemoved();
    // The size comparison comes before the subtraction, which would wrap if the removal log had
    // become shorter. The last test checks that the removals explain the whole difference: 5 rows
    // shown, 3 rows now and 2 new removals give 3 + 2 = 5.
    const bool bOnlyRemoved = run.GetRowsEdition() == m_uiShownEdition && removed.size() >= m_uiRemovalsShown
        && m_shown.size() == rows.size() + (removed.size() - m_uiRemovalsShown);
    if (bOnlyRemoved) {
        // Each index applies to the list as the earlier removals left it, so they are replayed in
        // order: 1 and then 1 again takes b and c out of a, b, c.
        for (size_t i = m_uiRemovalsShown; i < removed.size(); ++i) {
            m_list.DeleteItem(int(removed[i]));
            m_shown.erase(m_shown.begin() + std::ptrdiff_t(removed[i]));
        }
    } else {
        ShowChangedRows(rows);
    }
    m_uiShownEdition = run.GetRowsEdition();
    m_uiRemovalsShown = removed.size();
}

// Finds the equal rows at both ends and changes only what lies between: overwrite what both have,
// delete the surplus, insert what is missing. With b, d shown and b, x, y, d wanted, head and tail
// are 1 each, so uiKept is 1, nothing is overwritten or deleted, and x and y go in at 1 and 2.
// With b, x, y, d shown and b, b, d wanted, row 1 is overwritten and row 2 deleted.
void CImportContactsListDlg::ShowChangedRows(const TImportRows& rows)
{
    const auto same = [](const TImportRow& a, const TImportRow& b) {
        return a.bTicked == b.bTicked && a.eImage == b.eImage && a.sText == b.sText;
    };
    const size_t uiCommon = std::min(rows.size(), m_shown.size());
    size_t uiHead = 0;
    while (uiHead < uiCommon && same(rows[uiHead], m_shown[uiHead]))
        ++uiHead;
    // The tail may only use rows the head left over. With a, a shown and a wanted, the head takes
    // the one common row; counting it again as tail would put uiNewEnd before uiHead.
    size_t uiTail = 0;
    while (uiTail < uiCommon - uiHead && same(rows[rows.size() - 1 - uiTail], m_shown[m_shown.size() - 1 - uiTail]))
        ++uiTail;
    const size_t uiOldEnd = m_shown.size() - uiTail;
    const size_t uiNewEnd = rows.size() - uiTail;
    const size_t uiKept = std::min(uiOldEnd, uiNewEnd);
    for (size_t i = uiHead; i < uiKept; ++i) {
        const TImportRow& row = rows[i];
        LVITEM item;
        item.mask = LVIF_TEXT | LVIF_IMAGE;
        item.iItem = int(i);
        // The text and picture are read back from the control, so only a part that really differs
        // is written.
        m_list.GetItem(&item);
        if (item.sText != row.sText)
            m_list.SetItemText(int(i), 0, row.sText);
        if (item.iImage != int(row.eImage)) {
            item.mask = LVIF_IMAGE;
            item.iImage = int(row.eImage);
            m_list.SetItem(&item);
        }
        if (ListView_GetCheckState(m_list, int(i)) != row.bTicked)
            ListView_SetCheckState(m_list, int(i), row.bTicked);
        m_shown[i] = row;
    }
    // The rows below move up after each deletion, so the index stays at uiKept.
    for (size_t i = uiKept; i < uiOldEnd; ++i)
        m_list.DeleteItem(int(uiKept));
    m_shown.erase(m_shown.begin() + std::ptrdiff_t(uiKept), m_shown.begin() + std::ptrdiff_t(uiOldEnd));
    for (size_t i = uiKept; i < uiNewEnd; ++i) {
        const TImportRow& row = rows[i];
        m_list.InsertItem(int(i), row.sText, int(row.eImage));
        // A check state can only be set on a row that exists, so the tick follows the insertion.
        if (ListView_GetCheckState(m_list, int(i)) != row.bTicked)
            ListView_SetCheckState(m_list, int(i), row.bTicked);
    }
    // Brings the copy level with the control again; the next comparison and OnItemChanged both
    // index it by list row.
    m_shown.insert(m_shown.begin() + std::ptrdiff_t(uiKept), rows.begin() + std::ptrdiff_t(uiKept),
        rows.begin() + std::ptrdiff_t(uiNewEnd));
}

void CImportContactsListDlg::OnItemChanged(NMHDR* pHeader, LRESULT* pResult)
{
    *pResult = 0;
    const auto* pList = reinterpret_cast<const NMLISTVIEW*>(pHeader);
    // Selection and focus changes arrive here too. They leave the state image bits alike in the
    // old and new state, so the XOR under the mask is 0 and they are dropped.
    if (m_bShowing || pList->iItem < 0 || ((pList->uNewState ^ pList->uOldState) & LVIS_STATEIMAGEMASK) == 0)
        return;
    const bool bTicked = (pList->uNewState & LVIS_STATEIMAGEMASK) == kStateImageTicked;
    // The box shows the user's tick now, whatever the run makes of it.
    if (size_t(pList->iItem) < m_shown.size())
        m_shown[size_t(pList->iItem)].bTicked = bTicked;
    // The run may leave its row as it was: the next show compares them all.
    m_uiShownEdition = 0;
    m_events.OnBoxToggled(pList->iItem, bTicked);
}

void CImportContactsListDlg::OnListClick(NMHDR* pHeader, LRESULT* pResult)
{
    *pResult = 0;
    // Clicks are split by x: at 19 the click belongs to the box and ends here, from 20 on it goes
    // to the run with its x, which lets the receiver tell the parts of a row apart.
    const auto* pClick = reinterpret_cast<const NMITEMACTIVATE*>(pHeader);
    // The box turned itself and was told as a change.
    if (pClick->ptAction.x >= kCheckBoxRight)
        m_events.OnRowClick(pClick->iItem, pClick->ptAction.x);
}

void CImportContactsListDlg::OnSelectAll()
{
    // The page ticks no rows itself; the boxes change when ShowRun next brings the run's rows.
    m_events.OnSelectAll(true);
}

void CImportContactsListDlg::OnDeselectAll()
{
    m_events.OnSelectAll(false);
}

void CImportContactsListDlg::OnPause()
{
    m_events.OnPause();
}

void CImportContactsListDlg::OnAddPhone()
{
    m_events.OnAddPhoneContact();
}

// --- Message page.

BEGIN_MESSAGE_MAP(CInvitationEdit, CEdit)
ON_WM_SETFOCUS()
END_MESSAGE_MAP()

void CInvitationEdit::OnSetFocus(CWnd*)
{
    // The edit takes the focus first. Then its text is reported as if edited, although nothing was
    // typed, so the run hears of the focus and can replace the text.
    Default();
    if (!m_bShowing)
        m_events.OnMessageEdited(GetWindowText());
}

BEGIN_MESSAGE_MAP(CImportContactsMessageDlg, COptionsPage)
ON_EN_CHANGE(kEditId, OnTextChanged)
ON_BN_CLICKED(kSendId, OnSendClicked)
END_MESSAGE_MAP()

CImportContactsMessageDlg::CImportContactsMessageDlg(IImportPageEvents& events)
    : COptionsPage(IDD)
    , m_events(events)
    , m_edit(events)
{
}

bool CImportContactsMessageDlg::OnInitDialog()
{
    COptionsPage::OnInitDialog();
    GetTranslator().TranslateWindow(this, false);
    // Stays hidden until ShowRun finds bCounterShown set.
    if (CWnd* pCounter = GetDlgItem(kCounterId))
        pCounter->ShowWindow(SW_HIDE);
    return true;
}

void CImportContactsMessageDlg::DoDataExchange(CDataExchange* pDX)
{
    COptionsPage::DoDataExchange(pDX);
    DDX_Control(pDX, kEditId, m_edit);
    DDX_Control(pDX, kHeadingId, m_heading);
    DDX_Control(pDX, kExplanationId, m_explanation);
    DDX_Control(pDX, kSendId, m_send);
}

void CImportContactsMessageDlg::ShowRun(const CImportRun::TMessagePage& page)
{
    // SetWindowText raises the same change notification as typing; the flag keeps OnTextChanged
    // and OnSetFocus from reporting it as the user's edit.
    m_edit.m_bShowing = true;
    // Compared in the edit's form, with "\n" breaks. Setting an equal text again would throw the
    // caret back to the start while the user types.
    if (const std::string sShown = ToEdit(page.sText); m_edit.GetWindowText() != sShown)
        m_edit.SetWindowText(sShown);
    // Kept for PreTranslateMessage, which takes over Return only in a writable text.
    m_bWritable = page.bWritable;
    m_edit.SetReadOnly(!page.bWritable);
    // A limit of 0 or less is ignored and the earlier one stays in force.
    if (page.iLimit != m_iLimit && page.iLimit > 0) {
        m_edit.LimitText(page.iLimit);
        m_iLimit = page.iLimit;
    }
    if (m_heading.GetWindowText() != page.sHeading)
        m_heading.SetText(page.sHeading);
    m_heading.SetFontBold(page.bHeadingBold);
    if (m_explanation.GetWindowText() != page.sExplanation)
        m_explanation.SetText(page.sExplanation);
    m_explanation.ShowWindow(page.bExplanationShown ? SW_SHOW : SW_HIDE);
    if (!page.sCheckText.empty())
        ShowText(*this, kSendId, page.sCheckText);
    m_send.ShowWindow(page.bCheckShown ? SW_SHOW : SW_HIDE);
    m_send.SetCheck(page.bSend ? BST_CHECKED : BST_UNCHECKED);
    if (CWnd* pCounter = GetDlgItem(kCounterId)) {
        ShowText(*this, kCounterId, page.sCounter);
        pCounter->ShowWindow(page.bCounterShown ? SW_SHOW : SW_HIDE);
    }
    m_edit.m_bShowing = false;
}

void CImportContactsMessageDlg::OnTextChanged()
{
    if (!m_edit.m_bShowing)
        m_events.OnMessageEdited(GetText());
}

// Gives the text in the run's form, so a line break counts as two characters in what the run
// receives.
std::string CImportContactsMessageDlg::GetText() const
{
    return FromEdit(GetDlgItemText(kEditId));
}

void CImportContactsMessageDlg::OnSendClicked()
{
    m_events.OnSendToggled(IsSendTicked());
}

bool CImportContactsMessageDlg::PreTranslateMessage(MSG* pMsg)
{
    // Return breaks the line while the text leaves room for it; a
    // read-only text takes no break.
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN && pMsg->hwnd == m_edit.GetSafeHwnd()
        && m_bWritable) {
        int iStart = 0;
        int iEnd = 0;
        m_edit.GetSel(iStart, iEnd);
        // Read before the run is told, because iStart is a position in this text and the call may
        // change it.
        const std::string sEdit = m_edit.GetWindowText();
        int iCaret = 0;
        if (m_events.OnMessageReturn(CaretToRun(sEdit, iStart), iCaret)) {
            // The caret comes back in the run's form, and the text is read anew because the run
            // may have put the break in by now: caret 4 in "Hi\r\n" becomes 3 in the edit, behind
            // the break. When the call returns false the caret stays where it was.
            const int iShown = CaretFromRun(GetText(), iCaret);
            m_edit.SetSel(iShown, iShown);
        }
        // Taken either way: past the limit the edit would break the line
        // itself.
        return true;
    }
    return COptionsPage::PreTranslateMessage(pMsg);
}

} // namespace Zeq::Ng
