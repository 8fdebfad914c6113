/*
 * Shows a list of entries beside child pages and keeps one page visible, the one whose entry is
 * selected. Opening fills the list, creates the listed pages inside the sheet and then picks the
 * start page. A change of selection in the list arrives as a notification and leads to SelectPage,
 * which can also be called directly. OK reads the pages, stops at the first problem and applies
 * them only after that. m_listed ties this together: entry i of the list, its item data and
 * m_listed[i] mean the same page.
 */
#include "ui/dialogs/OptionsSheetV2.h"

#include "client/kernel/TranslatedStrings.h"
#include "desktop/translation/Translator.h"
#include "util/LabelSettings.h"
#include "util/Registry.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr UINT kCaptionText = 299;
constexpr UINT kColumnText = 248;
constexpr UINT kRangeHintText = 757;
// The class library's own words for a number field it cannot read.
constexpr const char* kNumberHint = "Please enter an integer.";
constexpr const char* kSettingsSection = "Settings";
constexpr const char* kLastPageValue = "LastOptionPage";
constexpr int kPictureSide = 24;
constexpr int kImageListGrowth = 4;

// The translated text and the PNG picture of one list position, both by number. The rows must keep
// the order of m_positions in the constructor, because one index reads both.
struct TEntry
{
    UINT uiText;
    UINT uiPicture;
};

// By list position.
constexpr TEntry kEntries[COptionsSheetV2::kEntryCount] = {
    {303, 968}, // General
    {239, 983}, // Privacy
    {240, 982}, // Notifications
    {242, 988}, // Sound Devices
    {243, 974}, // Hotkeys
    {244, 967}, // Connection
    {245, 963}, // Advanced
    {409, 966}, // Call Settings
};

bool IsListClick(UINT uiMsg)
{
    return uiMsg == WM_LBUTTONDOWN || uiMsg == WM_RBUTTONDOWN || uiMsg == WM_LBUTTONDBLCLK
        || uiMsg == WM_RBUTTONDBLCLK;
}

} // namespace

BEGIN_MESSAGE_MAP(COptionsSheetV2, CDialog)
ON_NOTIFY(LVN_ITEMCHANGED, COptionsSheetV2::kPageList, OnPageListChanged)
ON_COMMAND(COptionsSheetV2::kSelectFirstCommand, OnSelectFirst)
ON_MESSAGE(COptionsSheetV2::kIgnoredMessage, OnIgnoredMessage)
ON_WM_DESTROY()
END_MESSAGE_MAP()

COptionsSheetV2::COptionsSheetV2(CWnd* pParent)
    : CDialog(IDD, pParent)
    , m_positions {&m_pageGeneral, &m_pagePrivacy, &m_pageNotifications, &m_pageSoundDevices, &m_pageHotKeys,
          &m_pageConnection, &m_pageAdvanced, &m_pageCallSettings}
    , m_pAdvanced(&m_pageAdvanced)
{
}

COptionsSheetV2::~COptionsSheetV2() = default;

// Has to be called before DoModal, since the list is filled from m_positions while the dialog
// opens. A position outside 0 to 7 is ignored. The count check in OnOK does not follow a page set
// here; it follows m_pAdvanced.
void COptionsSheetV2::SetListedPage(int iPosition, COptionsPage* pPage)
{
    if (iPosition >= 0 && iPosition < kEntryCount)
        m_positions[size_t(iPosition)] = pPage;
}

void COptionsSheetV2::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kPageList, m_pageList);
}

// The order matters: FillPageList builds m_listed, CreatePages walks it to make the windows, and
// only then can SelectPage show one of them.
bool COptionsSheetV2::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(FormatTranslatedString(kCaptionText, GetProductName()));
    FillPageList();
    CreatePages();
    if (!m_listed.empty()) {
        m_listed.front()->ShowWindow(SW_SHOW);
        m_pageList.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    int iPage = m_iStartPage;
    if (iPage == -1)
        iPage = int32_t(AppRegGetDword(kSettingsSection, kLastPageValue, 0));
    // A remembered 99 becomes 0 here. A stored 0xFFFFFFFF reads back as -1 and passes this test,
    // but SelectPage turns it into 0.
    if (iPage >= int(m_listed.size()))
        iPage = 0;
    SelectPage(iPage);
    GetTranslator().TranslateWindow(this, false);
    m_info.Create(this);
    m_info.SetCloseAlways(true);
    return true;
}

void COptionsSheetV2::FillPageList()
{
    for (size_t i = 0; i < kEntryCount; ++i)
        m_pictures[i].LoadFromResource(kEntries[i].uiPicture, "PNG");
    m_imageList.Create(kPictureSide, kPictureSide, ILC_COLOR32 | ILC_MASK, kImageListGrowth, kImageListGrowth);
    m_pageList.SetImageList(&m_imageList, LVSIL_SMALL);
    m_pageList.SetImages(m_pictures.data(), kPictureCount);
    m_pageList.SetExtendedStyle(m_pageList.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    RECT listClient;
    m_pageList.GetClientRect(&listClient);
    m_pageList.InsertColumn(0, LoadTranslatedString(kColumnText), LVCFMT_LEFT, listClient.right - listClient.left);
    m_pageList.SetItemHeight(kListRowHeight);
    for (int iPosition = 0; iPosition < kEntryCount; ++iPosition) {
        COptionsPage* pPage = m_positions[size_t(iPosition)];
        if (pPage == nullptr)
            continue;
        const std::string sText = LoadTranslatedString(kEntries[iPosition].uiText);
        // The picture goes by position and the entry by the count of listed pages: with position 1
        // empty, position 2 becomes entry 1 and still shows picture 2.
        const int iEntry = m_pageList.InsertItem(int(m_listed.size()), sText, iPosition);
        m_pageList.SetItemData(iEntry, reinterpret_cast<DWORD_PTR>(pPage));
        m_listed.push_back(pPage);
    }
}

void COptionsSheetV2::CreatePages()
{
    RECT listRect;
    m_pageList.GetWindowRect(&listRect);
    // The list's rectangle comes in screen coordinates, while the pages are placed in the sheet's
    // client area.
    ScreenToClient(&listRect);
    RECT client;
    GetClientRect(&client);
    m_pageRect = {listRect.right + kPageMargin, listRect.top, client.right - kPageMargin, listRect.bottom};
    m_pageGeneral.SetMainWindow(m_pMainWindow);
    for (COptionsPage* pPage : m_listed)
        pPage->CreatePage(*this, m_pageRect);
}

// Hides and deselects the other entries before it shows the chosen one, so two pages are not left
// visible together. Setting an item's state can come back here through OnPageListChanged with the
// same index.
void COptionsSheetV2::SelectPage(int iIndex)
{
    if (iIndex < 0 || iIndex >= int(m_listed.size()))
        iIndex = 0;
    for (size_t i = 0; i < m_listed.size(); ++i) {
        if (int(i) == iIndex)
            continue;
        m_listed[i]->ShowWindow(SW_HIDE);
        m_pageList.SetItemState(int(i), 0, LVIS_SELECTED | LVIS_FOCUSED);
    }
    if (m_listed.empty())
        return;
    m_listed[size_t(iIndex)]->ShowWindow(SW_SHOW);
    m_pageList.SetItemState(iIndex, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // With no page listed the method has already returned, so this keeps its initial -1.
    m_iSelectedEntry = iIndex;
}

int COptionsSheetV2::GetSelectedEntry() const
{
    return m_pageList.GetSafeHwnd() != kNoWindow ? m_pageList.GetNextItem(-1, LVNI_SELECTED) : -1;
}

int COptionsSheetV2::EntryOf(const COptionsPage* pPage) const
{
    for (size_t i = 0; i < m_listed.size(); ++i) {
        if (m_listed[i] == pPage)
            return int(i);
    }
    return -1;
}

void COptionsSheetV2::OnPageListChanged(NMHDR* pHeader, LRESULT*)
{
    const auto* pChange = reinterpret_cast<const NMLISTVIEW*>(pHeader);
    // Losing the selection is a state change too. Without the test of the new state, the
    // deselecting inside SelectPage would bring the old page back.
    if ((pChange->uChanged & LVIF_STATE) != 0 && (pChange->uNewState & LVIS_SELECTED) != 0)
        SelectPage(pChange->iItem);
}

bool COptionsSheetV2::PreTranslateMessage(MSG* pMsg)
{
    // A click into empty list space must not take the selection away.
    if (IsListClick(pMsg->message) && pMsg->hwnd == m_pageList.GetSafeHwnd()) {
        const POINT point {GET_X_LPARAM(pMsg->lParam), GET_Y_LPARAM(pMsg->lParam)};
        UINT uiFlags = 0;
        // Returning true ends the message here, so the list never sees the click and cannot clear
        // its selection.
        if (m_pageList.HitTest(point, &uiFlags) < 0 || (uiFlags & LVHT_ONITEM) == 0)
            return true;
    }
    return CDialog::PreTranslateMessage(pMsg);
}

// Changes only the list's state; the page follows through the notification and SelectPage.
void COptionsSheetV2::OnSelectFirst()
{
    m_pageList.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

LRESULT COptionsSheetV2::OnIgnoredMessage(WPARAM, LPARAM)
{
    return 0;
}

// The entry's page is selected first, so that its field is visible when it gets the focus. Without
// a field, given as 0 or not found on the page, the page itself gets the focus and no hint
// appears.
void COptionsSheetV2::ShowProblem(int iEntry, UINT uiField, const std::string& sHint)
{
    SelectPage(iEntry);
    CWnd* pField = uiField != 0 ? m_listed[size_t(iEntry)]->GetDlgItem(uiField) : nullptr;
    if (pField == nullptr) {
        m_listed[size_t(iEntry)]->SetFocus();
        return;
    }
    pField->SetFocus();
    m_info.ShowFormatted(pField, kHintDelayMs, "%s", sHint.c_str());
}

// Advanced is checked first, so its problem is reported ahead of one on an earlier entry. If
// m_pAdvanced is not among the listed pages, EntryOf gives -1 and the range check is skipped.
void COptionsSheetV2::OnOK()
{
    const int iAdvanced = EntryOf(m_pAdvanced);
    if (iAdvanced >= 0) {
        if (!m_pAdvanced->UpdateData(true)) {
            ShowProblem(iAdvanced, m_pAdvanced->GetUnreadField(), kNumberHint);
            return;
        }
        // The member holds the field's current number only after the UpdateData above. The limits
        // themselves pass: 1 and 10 are accepted, 0 and 11 are not.
        if (m_pAdvanced->m_iMaxMostUsed < kMinMostUsed || m_pAdvanced->m_iMaxMostUsed > kMaxMostUsed) {
            ShowProblem(iAdvanced, COptionsPageAdvanced::kMostUsedCountEdit,
                FormatTranslatedString(kRangeHintText, kMinMostUsed, kMaxMostUsed));
            return;
        }
    }
    // Every page is read before any is applied: no page acts on OK while
    // another one keeps the sheet open.
    for (size_t i = 0; i < m_listed.size(); ++i) {
        if (!m_listed[i]->UpdateData(true)) {
            ShowProblem(int(i), m_listed[i]->GetUnreadField(), kNumberHint);
            return;
        }
    }
    UpdateData(true);
    for (COptionsPage* pPage : m_listed)
        pPage->ApplyPage();
    EndDialog(IDOK);
}

void COptionsSheetV2::OnDestroy()
{
    // The list may be gone already; every selection went through SelectPage.
    AppRegWriteDword(kSettingsSection, kLastPageValue, uint32_t(m_iSelectedEntry));
}

} // namespace Zeq::Ng
