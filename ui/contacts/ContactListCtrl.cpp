/*
 * Shows the rows of a CContactListModel in a window with its own scroll bar, search box and
 * in-place editors. WalkRows is the base of the geometry: it gives each visible row its top edge
 * from the scroll position, and measuring, hit testing and painting run through it. LayOut then
 * splits one row into rectangles that both the drawing methods and GetRowRects use. A change to
 * the rows, their heights or the filter has to end in UpdateScrollBar and a repaint, because the
 * scroll range is computed from the row heights. The control keeps plain pointers to a few rows
 * and drops them before rows leave the model.
 */
#include "ui/contacts/ContactListCtrl.h"

#include <algorithm>
#include <ctime>

#include "client/kernel/TranslatedStrings.h"
#include "client/stores/Contact.h"
#include "client/stores/DisplayPicture.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/PaintDc.h"
#include "platform/ui/ScrollBars.h"
#include "platform/ui/SysColors.h"
#include "platform/ui/TextLayout.h"
#include "ui/app/base/ControlTexts.h"
#include "ui/contacts/ContactDragData.h"
#include "ui/controls/ControlBase.h"
#include "ui/skin/SkinDocument.h"
#include "ui/skin/base/BitmapFunctions.h"
#include "util/LabelSettings.h"
#include "util/StringHelpers.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;
using TItem = CContactListModel::TItem;
using TItemData = CContactListModel::TItemData;

namespace {

constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr COLORREF kDropMarkText = RGB(255, 128, 64);
constexpr COLORREF kMostUsedText = RGB(0, 128, 0);
constexpr COLORREF kNumberText = RGB(0, 0, 255);
constexpr COLORREF kUsageText = RGB(128, 128, 128);
constexpr UINT kNameFormat = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;
// Leaves room for three lines of numbers: the panel is 58 high inside its 2-pixel margins, and
// LayOut puts the lines at 2, 21 and 40.
constexpr int kPanelHeight = 60 + 2;
constexpr int kMostUsedExtra = 40;
constexpr int kPictureSize = 48;

// Counts the filled entries; a row without data has none.
int NonEmptyNumbers(const TItem* pItem)
{
    if (pItem->pData == nullptr)
        return 0;
    return static_cast<int>(std::count_if(pItem->pData->sNumber.begin(), pItem->pData->sNumber.end(),
        [](const std::string& sNumber) { return !sNumber.empty(); }));
}

RECT Deflated(RECT rect, int iLeft, int iTop, int iRight, int iBottom)
{
    return {rect.left + iLeft, rect.top + iTop, rect.right - iRight, rect.bottom - iBottom};
}

// Gives local time, or empty text when the time can't be converted.
std::string FormatTime(int64_t tWhen)
{
    const auto tTime = static_cast<time_t>(tWhen);
    struct tm local {};
    char szText[64] = {};
    if (localtime_r(&tTime, &local) != nullptr)
        std::strftime(szText, sizeof szText, "%A, %d-%m-%Y %H:%M:%S", &local);
    return szText;
}

// The picture file's bytes into the image.
class CPictureTarget : public IDisplayPictureImage
{
public:
    // Keeps a reference, so the image has to outlive this object.
    explicit CPictureTarget(CGdiImage& image)
        : m_image(image)
    {
    }
    bool LoadFromMemory(const uint8_t* pBytes, size_t uiSize) override { return m_image.LoadFromMemory(pBytes, uiSize); }

private:
    CGdiImage& m_image;
};

} // namespace

// The sixteen row images by their resources.
struct CContactListCtrl::TRowImages
{
    CGdiImage phoneContact, online, offline, reachable, statusOnline, unreachable, statusAway, statusNotAvailable,
        statusBusy, test, mobileStatus, noteMark, card, cardNoNumber, mobileContact, sms;
};

BEGIN_MESSAGE_MAP(CContactListLabels, CEdit)
    ON_WM_SETCURSOR()
END_MESSAGE_MAP()

bool CContactListLabels::OnSetCursor(CWnd*, UINT, UINT)
{
    // Returning true ends the cursor handling here; otherwise the edit class would put its text
    // cursor back.
    SetCursor(LoadSystemCursor(IDC_ARROW));
    return true;
}

BEGIN_MESSAGE_MAP(CContactListScrollBar, CWnd)
    ON_MESSAGE(WM_VSCROLL, OnVScroll)
END_MESSAGE_MAP()

LRESULT CContactListScrollBar::OnVScroll(WPARAM wParam, LPARAM)
{
    // The bar passes its scroll messages on to the list, whose OnVScroll does the scrolling, and
    // adds its own handle as the sender.
    if (CWnd* pParent = GetParent())
        pParent->SendMessage(WM_VSCROLL, wParam, static_cast<LPARAM>(m_hWnd));
    return 0;
}

BEGIN_MESSAGE_MAP(CContactListCtrl, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SIZE()
    ON_MESSAGE(WM_VSCROLL, OnVScroll)
    ON_MESSAGE(WM_MOUSEWHEEL, OnMouseWheel)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_RBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_KEYDOWN()
    ON_WM_TIMER()
    ON_WM_SETCURSOR()
    ON_EN_CHANGE(kSearchEditId, OnSearchChange)
    ON_NOTIFY(EN_SELCHANGE, kValuesEditId, OnValuesSelChange)
END_MESSAGE_MAP()

CContactListCtrl::CContactListCtrl()
    : m_pImages(std::make_unique<TRowImages>())
{
    RegisterControlClass(kClassName);
    LOGFONT logFont {};
    GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof logFont, &logFont);
    // A negative height asks for a character height of 11 pixels, not a cell height. The one
    // LOGFONT is changed step by step for the three fonts, so the underline must be cleared again
    // before the bold one is made.
    logFont.lfHeight = -11;
    m_fontNormal.CreateFontIndirect(&logFont);
    logFont.lfUnderline = 1;
    logFont.lfWeight = FW_NORMAL;
    m_fontUnderline.CreateFontIndirect(&logFont);
    logFont.lfUnderline = 0;
    logFont.lfWeight = 800;
    m_fontBold.CreateFontIndirect(&logFont);
    m_crText = {GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_WINDOWTEXT)};
    m_crBack = {GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOW)};
    m_crSelText = GetSysColor(COLOR_HIGHLIGHTTEXT);
    m_crSelBack = GetSysColor(COLOR_HIGHLIGHT);
    LoadImages();
    // Loaded here and not in LoadImages, so a change of skin leaves this image alone; DrawContact
    // falls back to the pane's image list if it isn't loaded.
    m_pImages->sms.LoadFromResource(1078, "PNG");
}

CContactListCtrl::~CContactListCtrl()
{
    if (m_hDragCursor != nullptr)
        DestroyCursor(m_hDragCursor);
    // The window goes while the fonts, images and editors are still alive, since members are
    // destroyed only after this body.
    DestroyWindow();
}

bool CContactListCtrl::Create(const RECT& rect, CWnd* pParent, UINT uiId, DWORD dwStyle)
{
    // While the flag is set PreSubclassWindow does nothing, so InitControl runs once, after the
    // window exists; a second run would create the child windows again.
    m_bCreating = true;
    const bool bCreated = CreateEx(0, kClassName, "", dwStyle | WS_CHILD | WS_TABSTOP, rect, pParent, uiId);
    m_bCreating = false;
    if (bCreated)
        InitControl();
    return bCreated;
}

void CContactListCtrl::PreSubclassWindow()
{
    // A dialog's control; one this object creates is set up after Create.
    if (!m_bCreating)
        InitControl();
}

void CContactListCtrl::InitControl()
{
    // Sets up what needs a window handle: the model's notify target, the image lists, the child
    // windows and the drop target. The children must exist before the last two calls, since
    // RepositionControls and UpdateScrollBar return at once without the scroll bar.
    ModifyStyle(0, WS_CHILD | WS_TABSTOP);
    m_model.SetNotifyTarget(GetParent() != nullptr ? GetParent()->GetSafeHwnd() : kNoWindow,
        static_cast<int>(GetDlgCtrlID()));
    m_ilNumberTypes.Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 6);
    m_ilArrows.Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 6);
    for (auto [uiId, pList] : {std::pair {856u, &m_ilNumberTypes}, std::pair {880u, &m_ilArrows}}) {
        std::vector<uint8_t> bytes;
        // Each strip is a bitmap resource cut into 16-pixel images, with magenta as the
        // transparent colour. A strip that can't be loaded adds no images, and the rest of the
        // setup goes on.
        if (LoadResourceBytes(static_cast<uint16_t>(uiId), TResourceId {2, ""}, bytes)) {
            CBitmap strip;
            strip.Attach(LoadBitmapFromMemory(bytes.data(), bytes.size()));
            pList->Add(&strip, kMagenta);
        }
    }
    const DWORD dwEditStyle = WS_CHILD | ES_MULTILINE;
    // Headers are edited in this single field, contacts in the pair of label and value fields
    // created next. DrawHeader and DrawContact place them over the row, so the sizes given here
    // are only a start.
    m_editGroupName.CreateEx(WS_EX_CLIENTEDGE | WS_EX_NOPARENTNOTIFY, "Edit", "", WS_CHILD | ES_AUTOHSCROLL,
        RECT {0, 0, 10, 10}, this, kGroupNameEditId);
    m_editGroupName.LimitText(80);
    m_editLabels.CreateEx(WS_EX_CLIENTEDGE | WS_EX_NOPARENTNOTIFY, "Edit", "", dwEditStyle | ES_READONLY,
        RECT {0, 0, 10, 10}, this, kLabelsEditId);
    m_editLabels.LimitText(80);
    m_editValues.CreateEx(WS_EX_CLIENTEDGE | WS_EX_NOPARENTNOTIFY, "Edit", "", dwEditStyle, RECT {0, 0, 10, 10}, this,
        kValuesEditId);
    m_editValues.LimitText(146);
    for (CEdit* pEdit : Editors())
        pEdit->SetFont(&m_fontNormal);
    m_scrollBar.Create("ContactListScrollBar", "", WS_CHILD | WS_VISIBLE, RECT {10, 10, 50, 200}, this, kScrollBarId);
    m_editSearch.CreateEx(0, "Edit", "", WS_CHILD | WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP, RECT {0, 0, 10, 10}, this,
        kSearchEditId);
    m_editSearch.SetFont(&m_fontNormal);
    SetEditCueBanner(m_editSearch, LoadTranslatedString(792));
    RegisterDropTarget(*this, kContactDragFormat, this);
    RepositionControls();
    UpdateScrollBar();
}

void CContactListCtrl::LoadImages()
{
    TRowImages& images = *m_pImages;
    const std::pair<CGdiImage*, UINT> table[] = {{&images.phoneContact, 1005}, {&images.online, 935},
        {&images.offline, 934}, {&images.reachable, 954}, {&images.statusOnline, 930}, {&images.unreachable, 929},
        {&images.statusAway, 926}, {&images.statusNotAvailable, 928}, {&images.statusBusy, 927}, {&images.test, 1056},
        {&images.mobileStatus, 932}, {&images.noteMark, 936}, {&images.card, 1004}, {&images.cardNoNumber, 1015},
        {&images.mobileContact, 1141}};
    for (const auto& [pImage, uiId] : table) {
        // Released first because LoadSkin runs this again on images that are already loaded.
        pImage->Release();
        pImage->LoadFromResource(uiId, "PNG");
    }
}

void CContactListCtrl::SetImageList(const CImageList* pImageList)
{
    // A null list just clears the pane's images. Otherwise the size of the first image becomes the
    // one by which row images are centred and the note mark is placed.
    m_ilPane.DeleteImageList();
    if (pImageList == nullptr || !m_ilPane.Create(pImageList))
        return;
    IMAGEINFO info;
    if (m_ilPane.GetImageInfo(0, &info))
        m_imageSize = {info.rcImage.Width(), info.rcImage.Height()};
}

void CContactListCtrl::SetMessageTarget(HWND hOwner, const std::array<UINT, kOwnerMessageCount>& messages)
{
    m_hOwner = hOwner;
    m_messages = messages;
}

void CContactListCtrl::LoadSkin(SkinDocument& skin)
{
    // The colours start from the system's again, so nothing of an earlier skin stays where the new
    // one names no colour.
    m_crText = {GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_WINDOWTEXT)};
    m_crBack = {GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOW)};
    m_crSelText = GetSysColor(COLOR_HIGHLIGHTTEXT);
    m_crSelBack = GetSysColor(COLOR_HIGHLIGHT);
    LoadImages();
    COLORREF background = 0;
    // Also in the spelling of the images' path and of the built-in skin.
    for (const char* pszPath : {"//skin/View/View/list", "//skin/view/view/list"}) {
        // A single bkcolor wins and fills both entries. Without it the two numbered colours are
        // read, and finding one of them is enough to end the search at this path.
        if (skin.GetColor(pszPath, "contactlist", "bkcolor", background)) {
            m_crBack = {background, background};
            break;
        }
        const bool bFirst = skin.GetColor(pszPath, "contactlist", "bkcolor1", m_crBack[0]);
        const bool bSecond = skin.GetColor(pszPath, "contactlist", "bkcolor2", m_crBack[1]);
        if (bFirst || bSecond)
            break;
    }
    LoadSkinImages(m_skinImages, &skin, this, "skin/view/view/list", "contactlist");
    Invalidate(false);
}

void CContactListCtrl::ShowSearchBox(bool bShow)
{
    m_bSearchBoxVisible = bShow;
    // Hiding the box also drops its filter, or the list would stay filtered with no field left to
    // clear it.
    if (!bShow && !m_model.SearchText().empty()) {
        m_editSearch.SetWindowText("");
        SetFilter("");
    }
    m_editSearch.ShowWindow(bShow ? SW_SHOW : SW_HIDE);
    RepositionControls();
    UpdateScrollBar();
    Invalidate(false);
}

void CContactListCtrl::SetFilter(std::string_view sText)
{
    const bool bWasSearching = !m_model.SearchText().empty();
    m_model.SetFilter(sText);
    // The found line appears with the first search text and goes with the last, which moves the
    // list's top and so the scroll bar. Going from one search text to another leaves the layout
    // alone.
    if (bWasSearching != !m_model.SearchText().empty())
        RepositionControls();
    UpdateScrollBar();
    Invalidate(false);
}

void CContactListCtrl::OnSearchChange()
{
    SetFilter(m_editSearch.GetWindowText());
}

void CContactListCtrl::Refresh()
{
    UpdateScrollBar();
    Invalidate(false);
}

void CContactListCtrl::RemoveItem(TItem* pItem)
{
    // A null row or one the model doesn't hold is ignored. For the others, editing ends and the
    // pointers are dropped before the model removes the row, and the scroll range is brought up to
    // date last.
    if (pItem == nullptr || !m_model.ContainsItem(pItem))
        return;
    // The row or one below it may be the one edited, pressed or hovered.
    EndEditing(false);
    m_pHot = m_pPressItem = nullptr;
    m_model.RemoveItem(pItem);
    Refresh();
}

void CContactListCtrl::RemoveAll()
{
    EndEditing(false);
    m_pHot = m_pPressItem = nullptr;
    m_model.RemoveAll();
    Refresh();
}

void CContactListCtrl::Sort(int iSortMode)
{
    m_model.Sort(iSortMode);
    Refresh();
    // Sorting may carry the edited row out of view together with its editor.
    if (m_pEditItem != nullptr)
        EnsureVisible(m_pEditItem);
}

// ---- geometry ----

int CContactListCtrl::GetItemHeight(const TItem* pItem)
{
    // Hidden rows take no space, and an empty header is two lines high for its hint. An open
    // contact gets the 62-pixel panel, with 20 more from the seventh number and 40 from the ninth;
    // a most-used entry adds 40 for its usage lines. So an open most-used entry with seven numbers
    // is kLineHeight + 62 + 20 + 40 high.
    if (pItem == nullptr || !pItem->bVisible)
        return 0;
    if (CContactListModel::IsHeader(pItem))
        return pItem->children.empty() ? 2 * kLineHeight : kLineHeight;
    if (!pItem->bOpen)
        return kLineHeight;
    const int iNumbers = NonEmptyNumbers(pItem);
    const int iHeight = kLineHeight + kPanelHeight + (iNumbers > 8 ? 40 : iNumbers > 6 ? 20 : 0);
    return iHeight + (pItem->eKind == CContactListModel::kMostUsed ? kMostUsedExtra : 0);
}

// Visits the visible rows from top to bottom, children right after their open header, and passes
// each row's top in client coordinates, its indent and its index among its siblings. A visitor
// that returns true ends the whole walk, through every level of recursion. iTop is shared by all
// levels, so it runs on through nested rows.
template <class F>
bool CContactListCtrl::WalkRows(F&& visit) const
{
    const RECT list = GetListRect();
    int iTop = list.top - m_iScrollPos;
    // The lambda receives itself as self because it can't name itself while it is being defined.
    const auto walk = [&](auto&& self, const std::vector<TItem*>& rows, int iIndent, bool bDescend) -> bool {
        for (size_t i = 0; i < rows.size(); ++i) {
            const TItem* pItem = rows[i];
            // A hidden header takes its children with it. The index still advances, so a row's
            // index doesn't depend on how many siblings above it are hidden.
            if (!pItem->bVisible)
                continue;
            if (visit(pItem, iTop, iIndent, i))
                return true;
            iTop += GetItemHeight(pItem);
            if (bDescend && CContactListModel::IsHeader(pItem) && pItem->bOpen && self(self, pItem->children, iIndent + 20, true))
                return true;
        }
        return false;
    };
    // The flat list holds every row once.
    return walk(walk, m_model.Shown(), 0, m_model.SearchText().empty());
}

int CContactListCtrl::GetTotalHeight() const
{
    // Each visit overwrites the total with the bottom of its row, so the last row decides: rows of
    // 20 and 40 give 20, then 60. The scroll position cancels out, and an empty list gives 0.
    int iTotal = 0;
    const int iStart = GetListRect().top - m_iScrollPos;
    WalkRows([&](const TItem* pItem, int iTop, int, size_t) {
        iTotal = iTop - iStart + GetItemHeight(pItem);
        return false;
    });
    return iTotal;
}

RECT CContactListCtrl::GetListRect() const
{
    // The client area less the search box, the found line and a visible scroll bar. The result
    // changes when the bar is shown or hidden, so it has to be read again after that.
    RECT client;
    GetClientRect(&client);
    if (m_bSearchBoxVisible)
        client.top += kSearchBoxHeight;
    if (!m_model.SearchText().empty())
        client.top += kFoundLineHeight;
    if (IsScrollBarVisible())
        client.right -= GetSystemMetrics(SM_CXVSCROLL);
    // In a window lower than the search box the height becomes 0 and not negative.
    client.bottom = std::max(client.bottom, client.top);
    return client;
}

bool CContactListCtrl::IsScrollBarVisible() const
{
    // False before InitControl has created the bar, and also while a parent window is hidden,
    // since IsWindowVisible takes the parents into account.
    return m_scrollBar.GetSafeHwnd() != kNoWindow && m_scrollBar.IsWindowVisible();
}

void CContactListCtrl::RepositionControls()
{
    // Sizing messages can arrive before the child windows exist.
    if (m_hWnd == kNoWindow || m_scrollBar.GetSafeHwnd() == kNoWindow)
        return;
    RECT client;
    GetClientRect(&client);
    // Paint fills the frame around this field from the same offsets of 4 and 3, so the two places
    // have to change together.
    if (m_bSearchBoxVisible)
        m_editSearch.MoveWindow(RECT {client.left + 4, client.top + 3, client.right - 4, client.top + kSearchBoxHeight - 3});
    const RECT list = GetListRect();
    const int iBarWidth = GetSystemMetrics(SM_CXVSCROLL);
    // The right edge comes from the client area, because the list's own right edge already leaves
    // out the bar while it is visible.
    m_scrollBar.MoveWindow(RECT {client.right - iBarWidth, list.top, client.right, client.bottom});
}

void CContactListCtrl::UpdateScrollBar()
{
    if (m_hWnd == kNoWindow || m_scrollBar.GetSafeHwnd() == kNoWindow)
        return;
    const int iTotal = GetTotalHeight();
    const int iPage = GetListRect().Height();
    // A scroll range includes its last value, hence the - 1: 500 pixels of rows in a page of 200
    // give a range of 0 to 499 and a last position of 300. Rows that fit give 0, which hides the
    // bar.
    const int iMax = iPage < iTotal ? iTotal - 1 : 0;
    // The second test catches a bar whose visibility doesn't match an unchanged range, such as the
    // one InitControl creates visible over an empty list.
    if (iMax != m_iScrollMax || (iMax != 0) != IsScrollBarVisible()) {
        m_iScrollMax = iMax;
        m_scrollBar.ShowWindow(iMax != 0 ? SW_SHOW : SW_HIDE);
        RepositionControls();
    }
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = m_iScrollMax;
    info.nPage = static_cast<UINT>(GetListRect().Height());
    info.nPos = m_iScrollPos;
    // SetScrollInfo returns the position after limiting it to the new range, so the scroll
    // position comes back into range when rows disappear.
    if (m_iScrollMax != 0)
        m_iScrollPos = SetScrollInfo(m_scrollBar, SB_VERT, &info, true);
    else
        m_iScrollPos = 0;
}

void CContactListCtrl::Scroll(int iNewPos)
{
    // The same last position as the bar's own: 499 - 200 + 1 = 300. Callers may pass positions
    // beyond either end.
    const int iLast = std::max(0, m_iScrollMax - GetListRect().Height() + 1);
    iNewPos = std::clamp(iNewPos, 0, iLast);
    const int iDistance = iNewPos - m_iScrollPos;
    if (iDistance == 0)
        return;
    m_iScrollPos = iNewPos;
    SetScrollPos(m_scrollBar, SB_VERT, m_iScrollPos, true);
    // The visible editors move with their row.
    for (CEdit* pEdit : Editors()) {
        if (!pEdit->IsWindowVisible())
            continue;
        RECT rect;
        pEdit->GetWindowRect(&rect);
        ScreenToClient(&rect);
        // Rows move against the scroll direction: going from 40 to 60 lifts an editor by 20.
        pEdit->MoveWindow(RECT {rect.left, rect.top - iDistance, rect.right, rect.bottom - iDistance});
    }
    Invalidate(false);
}

LRESULT CContactListCtrl::OnVScroll(WPARAM wParam, LPARAM)
{
    SetFocus();
    const int iPage = GetListRect().Height();
    int iPos = m_iScrollPos;
    switch (LOWORD(static_cast<uintptr_t>(wParam))) {
    case SB_LINEUP:
        iPos -= kLineHeight;
        break;
    case SB_LINEDOWN:
        iPos += kLineHeight;
        break;
    case SB_PAGEUP:
        iPos -= iPage;
        break;
    case SB_PAGEDOWN:
        iPos += iPage;
        break;
    case SB_TOP:
        iPos = 0;
        break;
    case SB_BOTTOM:
        // Lies beyond the last valid position; Scroll brings it back.
        iPos = m_iScrollMax;
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        iPos = static_cast<int>(HIWORD(static_cast<uintptr_t>(wParam)));
        break;
    default:
        break;
    }
    Scroll(iPos);
    // The open editor's field takes the focus back.
    if (m_editGroupName.IsWindowVisible())
        m_editGroupName.SetFocus();
    else if (m_editValues.IsWindowVisible())
        m_editValues.SetFocus();
    return 0;
}

void CContactListCtrl::EnsureVisible(const TItem* pItem)
{
    const RECT row = GetItemRect(pItem);
    const RECT list = GetListRect();
    // An empty rectangle means the row isn't shown, for instance under a closed header, so there
    // is nothing to scroll to.
    if (row.bottom == row.top)
        return;
    // For a row below the list the smaller step wins, so one taller than the list stops with its
    // top at the list's top: in a list from 0 to 100, a row from 60 to 200 scrolls by 60 and not
    // by 100.
    if (row.top < list.top)
        Scroll(m_iScrollPos - (list.top - row.top));
    else if (row.bottom > list.bottom)
        Scroll(m_iScrollPos + std::min(row.bottom - list.bottom, row.top - list.top));
}

RECT CContactListCtrl::GetItemRect(const TItem* pItem) const
{
    // The full row in client coordinates, which may lie outside the list when it is scrolled away.
    // It stays empty for a row the walk doesn't reach.
    RECT found {};
    const RECT list = GetListRect();
    WalkRows([&](const TItem* pRow, int iTop, int, size_t) {
        if (pRow != pItem)
            return false;
        found = {list.left, iTop, list.right, iTop + GetItemHeight(pRow)};
        return true;
    });
    return found;
}

TItem* CContactListCtrl::HitTest(POINT point) const
{
    // The point is in client coordinates. Points on the search box, the found line or the scroll
    // bar, and points below the last row, give null.
    const RECT list = GetListRect();
    if (!PtInRect(&list, point))
        return nullptr;
    const TItem* pFound = nullptr;
    WalkRows([&](const TItem* pItem, int iTop, int, size_t) {
        if (point.y >= iTop && point.y < iTop + GetItemHeight(pItem))
            pFound = pItem;
        // Tops only grow along the walk, so it can stop at the first row that starts below the
        // point.
        return pFound != nullptr || iTop > point.y;
    });
    return const_cast<TItem*>(pFound);
}

void CContactListCtrl::OnSize(UINT, int, int)
{
    RepositionControls();
    UpdateScrollBar();
    Invalidate(false);
}

// ---- layout and paint ----

CContactListCtrl::TRowRects CContactListCtrl::LayOut(CDC& dc, const TItem* pItem, int iTop, int iIndent) const
{
    // The marks are cut off the name from the right in a fixed order: right text with its 16-pixel
    // icon, SMS mark, chat mark. With the list's right edge at 300 and a text 40 wide, the name
    // ends at 298 - 56 = 242, then at 224 after the SMS mark and at 207 after the chat mark of a
    // row that isn't a most-used entry.
    const RECT list = GetListRect();
    TRowRects rects;
    rects.rcRow = {list.left, iTop, list.right, iTop + GetItemHeight(pItem)};
    rects.rcHeader = {list.left, iTop, list.right, iTop + kLineHeight};
    if (CContactListModel::IsHeader(pItem)) {
        rects.rcName = Deflated(rects.rcHeader, iIndent + 22, 1, 2, 1);
        rects.rcName.bottom = iTop + kLineHeight;
        return rects;
    }
    const TItemData& data = *pItem->pData;
    RECT name = Deflated(rects.rcHeader, iIndent + 28, 1, 2, 1);
    if (!data.sRightText.empty()) {
        // Measured in the font DrawContact draws this text in, so the reserved and the used width
        // agree.
        CFont* pOld = dc.SelectObject(const_cast<CFont*>(&m_fontNormal));
        name.right -= dc.GetTextExtent(data.sRightText).cx + 16;
        dc.SelectObject(pOld);
    }
    if (data.bSmsMark) {
        rects.rcSmsMark = {name.right - 18, iTop, name.right, iTop + kLineHeight};
        name.right -= 18;
    }
    if (data.bChatMark) {
        const int iWidth = pItem->eKind == CContactListModel::kMostUsed ? 16 : 17;
        rects.rcChatMark = {name.right - iWidth, iTop, name.right, iTop + kLineHeight};
        name.right -= iWidth;
    }
    rects.rcName = name;
    // Taller than the row's first line because the contact editors take their height from this
    // rectangle; DrawContact cuts it back to one line for the name.
    rects.rcName.bottom = iTop + (data.iType == 2 ? 62 : 44);
    // Numbers are laid out only in an open row that passes this test. A most-used entry always
    // does; other rows need a number and a status other than 100 and 101.
    const bool bNumbers = pItem->eKind == CContactListModel::kMostUsed
        || (CContactListModel::HasNumbers(pItem) && data.iStatus != 100 && data.iStatus != 101);
    if (!pItem->bOpen || !bNumbers)
        return rects;
    const RECT panel = Deflated({list.left, iTop + kLineHeight, list.right, rects.rcRow.bottom}, 2, 2, 2, 2);
    CFont* pOld = dc.SelectObject(const_cast<CFont*>(&m_fontUnderline));
    int k = 0;
    for (size_t i = 0; i < data.sNumber.size(); ++i) {
        if (data.sNumber[i].empty())
            continue;
        // k counts only filled numbers, so empty entries leave no gap. The two columns start at
        // one and two thirds of the panel: with a width of 300 and a left edge of 0, k = 0, 1 and
        // 2 get x = 100, 200 and 100, the last one 19 pixels lower.
        const int x = list.left + (k % 2 + 1) * panel.Width() / 3;
        const int y = panel.top + 2 + 19 * (k / 2);
        const SIZE extent = dc.GetTextExtent(data.sNumber[i]);
        rects.rcNumber[i] = {x, y, x + extent.cx, y + extent.cy};
        rects.rcNumberIcon[i] = {x - 30, y, x - 14, y + 16};
        ++k;
    }
    dc.SelectObject(pOld);
    return rects;
}

CContactListCtrl::TRowRects CContactListCtrl::GetRowRects(const TItem* pItem)
{
    TRowRects rects {};
    // Repeats the layout that painting uses, so the result matches what is on screen. The
    // rectangles stay empty for a row that isn't shown.
    CClientDC dc(this);
    WalkRows([&](const TItem* pRow, int iTop, int iIndent, size_t) {
        if (pRow != pItem)
            return false;
        rects = LayOut(dc, pRow, iTop, iIndent);
        return true;
    });
    return rects;
}

void CContactListCtrl::OnPaint()
{
    CPaintDC paint(this);
    CMemDC dc(paint, this);
    Paint(dc);
}

void CContactListCtrl::Paint(CDC& dc)
{
    RECT client;
    GetClientRect(&client);
    const RECT list = GetListRect();
    dc.SetBkMode(TRANSPARENT);
    if (m_bSearchBoxVisible) {
        // Only the frame around the search field is filled. The field is a window of its own and
        // paints itself, so filling beneath it could make it flicker.
        const RECT box {client.left + 4, client.top + 3, client.right - 4, client.top + kSearchBoxHeight - 3};
        dc.FillSolidRect(RECT {client.left, client.top, client.right, box.top}, m_crBack[0]);
        dc.FillSolidRect(RECT {client.left, box.bottom, client.right, client.top + kSearchBoxHeight}, m_crBack[0]);
        dc.FillSolidRect(RECT {client.left, box.top, box.left, box.bottom}, m_crBack[0]);
        dc.FillSolidRect(RECT {box.right, box.top, client.right, box.bottom}, m_crBack[0]);
    }
    if (!m_model.SearchText().empty()) {
        const int iTop = m_bSearchBoxVisible ? kSearchBoxHeight : 0;
        dc.FillSolidRect(RECT {client.left, iTop, client.right, iTop + kFoundLineHeight}, m_crBack[0]);
        CFont* pOld = dc.SelectObject(&m_fontBold);
        dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
        RECT found {client.left + 2, iTop, client.right, iTop + kFoundLineHeight};
        dc.DrawText(LoadTranslatedString(742), &found, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        dc.SelectObject(pOld);
    }
    dc.FillSolidRect(list, m_crBack[0]);
    DrawSkinImages(m_skinImages, &dc, this);
    const int iSaved = dc.SaveDC();
    // A row that is half scrolled away starts above the list's top; without the clip it would
    // paint over the search box and the found line. RestoreDC takes the clip off again.
    dc.IntersectClipRect(list);
    CFont* pOld = dc.SelectObject(&m_fontNormal);
    WalkRows([&](const TItem* pItem, int iTop, int iIndent, size_t uiIndex) {
        // Rows above the list are walked but not drawn, because their heights place the rows that
        // follow. The first row below the list ends the walk.
        if (iTop >= list.bottom)
            return true;
        if (iTop + GetItemHeight(pItem) > list.top)
            DrawItem(dc, pItem, iTop, iIndent, uiIndex);
        return false;
    });
    dc.SelectObject(pOld);
    dc.RestoreDC(iSaved);
}

void CContactListCtrl::DrawItem(CDC& dc, const TItem* pItem, int iTop, int iIndent, size_t uiIndex)
{
    const TRowRects rects = LayOut(dc, pItem, iTop, iIndent);
    if (CContactListModel::IsHeader(pItem))
        DrawHeader(dc, pItem, rects, iIndent);
    else
        DrawContact(dc, pItem, rects, iIndent, uiIndex);
}

void CContactListCtrl::DrawHeader(CDC& dc, const TItem* pItem, const TRowRects& rects, int iIndent)
{
    const bool bMostUsed = pItem->eKind == CContactListModel::kMostUsedHeader;
    COLORREF text = bMostUsed ? kMostUsedText : GetSysColor(COLOR_WINDOWTEXT);
    // Selection and focus cover just the first line of an empty header; its second line holds the
    // hint.
    RECT mark = rects.rcRow;
    if (pItem->children.empty())
        mark.bottom = mark.top + kLineHeight;
    if (pItem->bSelected) {
        text = m_crSelText;
        dc.FillSolidRect(mark, m_crSelBack);
    }
    // The drop colour overrides the selected one, but only during a drag that is inside the list
    // and valid there.
    if (m_bDragging && m_bMouseInside && m_bValidDrop && m_dropMarks.contains(pItem))
        text = kDropMarkText;
    if (pItem->children.empty()) {
        dc.SetTextColor(GetSysColor(COLOR_GRAYTEXT));
        RECT hint {rects.rcRow.left + iIndent + 22, rects.rcRow.top + kLineHeight, rects.rcRow.right,
            rects.rcRow.top + 2 * kLineHeight};
        dc.DrawText(LoadTranslatedString(bMostUsed ? 755 : 668), &hint, kNameFormat);
    }
    int iArrowWidth = 16;
    int iArrowHeight = 16;
    ImageList_GetIconSize(m_ilArrows.GetSafeHandle(), &iArrowWidth, &iArrowHeight);
    // Closed is 0 and open is 2, with 1 added for the hovered header, so an open one that is
    // hovered uses 3. An empty header counts as open.
    const int iArrow = (pItem->bOpen || pItem->children.empty() ? 2 : 0) + (pItem == m_pHot ? 1 : 0);
    m_ilArrows.Draw(&dc, iArrow,
        POINT {rects.rcRow.left + iIndent + 2, rects.rcRow.top + (kLineHeight - iArrowHeight) / 2}, ILD_TRANSPARENT);
    std::string sName = CContactListModel::GetDisplayName(pItem);
    int iTotal = 0;
    int iOnline = 0;
    m_model.CountContacts(pItem, &iTotal, &iOnline);
    // The online count comes before the total, as in ( 2 / 5 ); a header without contacts shows
    // just its name.
    if (iTotal > 0)
        sName += " ( " + std::to_string(iOnline) + " / " + std::to_string(iTotal) + " )";
    CFont* pOld = dc.SelectObject(&m_fontBold);
    // Set only now because the hint of an empty header changes the colour.
    dc.SetTextColor(text);
    RECT name = rects.rcName;
    name.bottom = rects.rcRow.top + kLineHeight - 1;
    dc.DrawText(sName, &name, kNameFormat);
    dc.SelectObject(pOld);
    if (pItem->bFocused) {
        dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
        dc.DrawFocusRect(mark);
    }
    // Painting puts the editor back on its row whenever the layout has changed, for instance after
    // a sort.
    if (pItem == m_pEditItem && m_editGroupName.IsWindowVisible())
        m_editGroupName.MoveWindow(rects.rcName);
}

CContactListCtrl::TRowImageChoice CContactListCtrl::ChooseRowImages(const TItem* pItem)
{
    using enum ERowImage;
    // Picks a base image and an overlay; the first matching case wins. For type 1, status 100 or
    // 101 counts whether or not presence is shown, while 3, 4, 5, 6 and 8 need bPresenceShown.
    // Status 4 with presence shown gives the online or offline base with kStatusAway; without it
    // the same contact gets kReachable or kUnreachable by its phone mark.
    const TItemData& data = *pItem->pData;
    const bool bEntry = pItem->eKind == CContactListModel::kMostUsed;
    switch (data.iType) {
    case 1: {
        // The echo test contact is known by its destination, in any ASCII case, and its status is
        // left out. A most-used entry for it goes through the status cases instead.
        if (!bEntry && EqualsIgnoringAsciiCase(data.sDestination, GetEchoTestUserName()))
            return {kReachable, kTest};
        const ERowImage eBase = TContact::IsOnlineStatus(data.iStatus) ? kOnline : kOffline;
        if (data.iStatus == 100 || data.iStatus == 101)
            return {eBase, kMobileStatus};
        if (data.bPresenceShown && (data.iStatus == 3 || data.iStatus == 8))
            return {eBase, kStatusOnline};
        if (data.bPresenceShown && data.iStatus == 4)
            return {eBase, kStatusAway};
        if (data.bPresenceShown && data.iStatus == 5)
            return {eBase, kStatusNotAvailable};
        if (data.bPresenceShown && data.iStatus == 6)
            return {eBase, kStatusBusy};
        return {eBase, data.bPhoneMark ? kReachable : kUnreachable};
    }
    case 2:
        return {bEntry ? kReachable : kPhoneContact, kNone};
    case 3:
        return {CContactListModel::HasNumbers(pItem) ? kCard : kCardNoNumber, kNone};
    case 4:
        return {bEntry ? kReachable : kMobileContact, kNone};
    default:
        return {bEntry ? kReachable : kNone, kNone};
    }
}

void CContactListCtrl::DrawRowImages(CDC& dc, const TItem* pItem, int x, int iTop)
{
    const TRowImages& images = *m_pImages;
    const auto imageOf = [&images](ERowImage eImage) -> const CGdiImage* {
        switch (eImage) {
        case ERowImage::kNone: return nullptr;
        case ERowImage::kPhoneContact: return &images.phoneContact;
        case ERowImage::kOnline: return &images.online;
        case ERowImage::kOffline: return &images.offline;
        case ERowImage::kReachable: return &images.reachable;
        case ERowImage::kUnreachable: return &images.unreachable;
        case ERowImage::kStatusOnline: return &images.statusOnline;
        case ERowImage::kStatusAway: return &images.statusAway;
        case ERowImage::kStatusNotAvailable: return &images.statusNotAvailable;
        case ERowImage::kStatusBusy: return &images.statusBusy;
        case ERowImage::kTest: return &images.test;
        case ERowImage::kMobileStatus: return &images.mobileStatus;
        case ERowImage::kCard: return &images.card;
        case ERowImage::kCardNoNumber: return &images.cardNoNumber;
        case ERowImage::kMobileContact: return &images.mobileContact;
        }
        return nullptr;
    };
    const TRowImageChoice choice = ChooseRowImages(pItem);
    const int y = iTop + (kLineHeight - m_imageSize.cy) / 2;
    // Both images share one position, so the overlay has to be drawn second.
    for (const CGdiImage* pImage : {imageOf(choice.eBase), imageOf(choice.eOverlay)}) {
        if (pImage != nullptr)
            DrawImage(dc, *pImage, x, y);
    }
    if (pItem->pData->bNoteMark)
        DrawImage(dc, images.noteMark, x + m_imageSize.cx + 1, y + 2);
}

void CContactListCtrl::DrawImage(CDC& dc, const CGdiImage& image, int x, int y) const
{
    // An image that isn't loaded is left out. The cast is there because DrawAt is called on a
    // non-const image.
    if (image.IsLoaded())
        const_cast<CGdiImage&>(image).DrawAt(&dc, x, y);
}

void CContactListCtrl::DrawContact(CDC& dc, const TItem* pItem, const TRowRects& rects, int iIndent, size_t uiIndex)
{
    const TItemData& data = *pItem->pData;
    // Text colours alternate by the row's index among its siblings, so each group starts again
    // with the first.
    COLORREF text = m_crText[uiIndex % 2];
    if (pItem->bSelected) {
        text = m_crSelText;
        dc.FillSolidRect(rects.rcRow, m_crSelBack);
    }
    if (m_bDragging && m_bMouseInside && m_bValidDrop && m_dropMarks.contains(pItem))
        text = kDropMarkText;
    const int iTop = rects.rcRow.top;
    DrawRowImages(dc, pItem, rects.rcRow.left + iIndent + 2, iTop);
    dc.SetTextColor(text);
    RECT right = Deflated(rects.rcHeader, iIndent + 28, 1, 2, 1);
    if (!data.sRightText.empty()) {
        dc.DrawText(data.sRightText, &right, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
        // Paint left m_fontNormal selected, the font LayOut measured with, so the icon lands in
        // the 16 pixels reserved for it there.
        const int iWidth = dc.GetTextExtent(data.sRightText).cx;
        m_ilPane.Draw(&dc, 11, POINT {right.right - iWidth - 16, iTop + (kLineHeight - m_imageSize.cy) / 2},
            ILD_TRANSPARENT);
    }
    if (data.bSmsMark) {
        if (m_pImages->sms.IsLoaded())
            DrawImage(dc, m_pImages->sms, rects.rcSmsMark.left, iTop + 2);
        else
            m_ilPane.Draw(&dc, 14, POINT {rects.rcSmsMark.left, iTop}, ILD_TRANSPARENT);
    }
    if (data.bChatMark)
        m_ilPane.Draw(&dc, 15, POINT {rects.rcChatMark.left, iTop}, ILD_TRANSPARENT);
    // An open row has a bold name. The normal font has to go back afterwards, because the next
    // row's right text is measured and drawn with whatever is selected.
    CFont* pOld = dc.SelectObject(pItem->bOpen ? &m_fontBold : &m_fontNormal);
    RECT name = rects.rcName;
    name.bottom = iTop + kLineHeight - 1;
    dc.DrawText(data.sDisplayName, &name, kNameFormat);
    dc.SelectObject(pOld);
    if (pItem->bOpen)
        DrawPanel(dc, pItem, rects);
    if (pItem->bFocused) {
        dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
        dc.DrawFocusRect(rects.rcRow);
    }
    if (pItem == m_pEditItem && m_editLabels.IsWindowVisible()) {
        // The value field starts at 84 and the label field ends at 85, so they overlap by one
        // pixel and no gap shows between them.
        m_editLabels.MoveWindow(RECT {rects.rcName.left, iTop, rects.rcName.left + 85, rects.rcName.bottom});
        m_editValues.MoveWindow(RECT {rects.rcName.left + 84, iTop, rects.rcName.right, rects.rcName.bottom});
    }
}

void CContactListCtrl::DrawPanel(CDC& dc, const TItem* pItem, const TRowRects& rects)
{
    const TItemData& data = *pItem->pData;
    const RECT panel = Deflated({rects.rcRow.left, rects.rcRow.top + kLineHeight, rects.rcRow.right,
        rects.rcRow.bottom}, 2, 2, 2, 2);
    // White with a single selection or none; from two selected rows on, the panel takes the
    // selection colour.
    dc.FillSolidRect(panel, m_model.GetSelectedCount() < 2 ? RGB(255, 255, 255) : m_crSelBack);
    if (data.iType == 1)
        DrawPicture(dc, data.sUserName, panel.left + 8, panel.top + 4);
    CFont* pOld = dc.SelectObject(&m_fontUnderline);
    dc.SetTextColor(kNumberText);
    for (size_t i = 0; i < data.sNumber.size(); ++i) {
        const RECT& number = rects.rcNumber[i];
        // LayOut gives no rectangle to an empty number, nor to the numbers of a contact in status
        // 100 or 101.
        if (number.right == number.left)
            continue;
        RECT textRect = number;
        dc.DrawText(data.sNumber[i], &textRect, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
        // Image 0 stands before every number drawn; the image of the number's own type follows 16
        // pixels further right, unless the type is -1.
        m_ilNumberTypes.Draw(&dc, 0, POINT {number.left - 30, number.top}, ILD_TRANSPARENT);
        if (data.iNumberType[i] != -1)
            m_ilNumberTypes.Draw(&dc, data.iNumberType[i], POINT {number.left - 14, number.top}, ILD_TRANSPARENT);
    }
    if (data.iType == 3 && pItem->eKind == CContactListModel::kContact && !CContactListModel::HasNumbers(pItem)) {
        dc.SelectObject(&m_fontNormal);
        dc.SetTextColor(RGB(0, 0, 0));
        RECT note {panel.left, panel.top + 10, panel.right, panel.bottom};
        dc.DrawText(LoadTranslatedString(806), &note, DT_CENTER | DT_NOPREFIX);
    }
    if (pItem->eKind == CContactListModel::kMostUsed && (data.uiCallCount > 0 || data.uiSmsCount > 0)) {
        dc.SelectObject(&m_fontNormal);
        dc.SetTextColor(kUsageText);
        const std::string sCalls = FormatTranslatedString(753, data.uiCallCount, FormatTime(data.tLastCall).c_str());
        const std::string sSms = FormatTranslatedString(761, data.uiSmsCount, FormatTime(data.tLastSms).c_str());
        const RECT row = rects.rcRow;
        const UINT uiFormat = DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;
        // The texts are centred vertically in their rectangles, calls 25 pixels above the row's
        // bottom and SMS 12, which fits in the 40 pixels GetItemHeight adds for them. A single
        // line sits 10 above the bottom.
        if (data.uiCallCount > 0 && data.uiSmsCount > 0) {
            RECT calls {row.left + 10, row.bottom - 48, row.right - 10, row.bottom - 2};
            dc.DrawText(sCalls, &calls, uiFormat);
            RECT sms {row.left + 20, row.bottom - 20, row.right - 20, row.bottom - 4};
            dc.DrawText(sSms, &sms, uiFormat);
        } else {
            RECT line {row.left + 10, row.bottom - 18, row.right - 10, row.bottom - 2};
            dc.DrawText(data.uiCallCount > 0 ? sCalls : sSms, &line, uiFormat);
        }
    }
    // Puts back the font selected on entry, whichever of the two was in use last.
    dc.SelectObject(pOld);
}

void CContactListCtrl::DrawPicture(CDC& dc, const std::string& sUserName, int x, int y)
{
    CGdiImage picture;
    CPictureTarget target(picture);
    // The picture is loaded again each time the panel is painted. The tests run in order, so only
    // a loaded image is cropped; an empty name, a failed load or a failed crop leaves the place on
    // the panel blank.
    if (sUserName.empty() || !LoadContactDisplayPicture(sUserName, target)
        || !picture.CropSquareAndScale(kPictureSize, kPictureSize))
        return;
    picture.DrawAt(&dc, x, y);
}

} // namespace Zeq::Ng
