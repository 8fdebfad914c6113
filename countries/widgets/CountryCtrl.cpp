/*
 * Puts country entries into a combo or list box and draws them. A fill walks the numeric country
 * codes, adds a name per accepted country and hangs a heap-allocated TItem on the entry's data;
 * lookup and drawing read that pointer back through ItemOf. The layout settings of the first
 * successful fill stay in the members and steer later drawing. FreeItems deletes the items through
 * the entries, so it must run before the box loses them.
 */
#include "countries/widgets/CountryCtrl.h"

#include <algorithm>
#include <atomic>

#include "countries/Country.h"
#include "countries/DialingPlan.h"
#include "platform/ui/SysColors.h"
#include "platform/ui/TextLayout.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

// Changed by TItem's constructor and destructor alone; as items cannot be copied, the count
// returns to its old value once each new item has been deleted.
std::atomic<int> g_iLiveItems {0};

constexpr UINT kTextFormat = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;
constexpr COLORREF kCallingCodeColour = RGB(192, 192, 192);
constexpr int kNameCodeGap = 4;

// Column and row of a code's flag; false for no two lower-case letters.
bool FlagCell(const std::string& sCode, int& iColumn, int& iRow)
{
    if (sCode.size() != 2 || sCode[0] < 'a' || sCode[0] > 'z' || sCode[1] < 'a' || sCode[1] > 'z')
        return false;
    // The letters become indexes from 0 to 25: "de" is column 3, row 4, which is the cell at pixel
    // 48,44 of the strip.
    iColumn = sCode[0] - 'a';
    iRow = sCode[1] - 'a';
    return true;
}

} // namespace

CCountryCtrl::TItem::TItem()
{
    ++g_iLiveItems;
}

CCountryCtrl::TItem::~TItem()
{
    // The item of the first entry has no bitmap.
    if (hFlag != nullptr)
        DeleteObject(hFlag);
    --g_iLiveItems;
}

int CCountryCtrl::GetLiveItemCount()
{
    return g_iLiveItems.load();
}

bool CCountryCtrl::Fill(CComboBox* pCombo, CListBox* pList, int iCellWidth, int iCellHeight, bool bFlagRight,
    bool bShowCallingCode, const char* pszFirstEntry)
{
    // Tested before the strip is loaded, so a repeated call does not read the resource again.
    if (m_bFilled)
        return true;
    CGdiImage strip;
    if (!strip.LoadFromResource(kFlagStripId, kFlagStripType))
        return false;
    // The combo wins if both boxes are given; with neither, the result is false. The cast gives
    // both branches the common base type.
    CListItems* pBox = pCombo != nullptr ? static_cast<CListItems*>(pCombo) : pList;
    return pBox != nullptr
        && FillFrom(*pBox, strip, iCellWidth, iCellHeight, bFlagRight, bShowCallingCode, pszFirstEntry, false);
}

// Hides the base class's Fill instead of overriding it. The caller supplies the strip, and the
// last argument admits countries without a calling code.
bool CCountryPrefixCtrl::Fill(CComboBox* pCombo, CListBox* pList, const CGdiImage& strip, int iCellWidth,
    int iCellHeight, bool bFlagRight, bool bShowCallingCode, const char* pszFirstEntry)
{
    if (IsFilled())
        return true;
    CListItems* pBox = pCombo != nullptr ? static_cast<CListItems*>(pCombo) : pList;
    return pBox != nullptr
        && FillFrom(*pBox, strip, iCellWidth, iCellHeight, bFlagRight, bShowCallingCode, pszFirstEntry, true);
}

bool CCountryCtrl::FillFrom(CListItems& box, const CGdiImage& strip, int iCellWidth, int iCellHeight,
    bool bFlagRight, bool bShowCallingCode, const char* pszFirstEntry, bool bEveryCountry)
{
    if (m_bFilled)
        return true;
    // The grid is set up before a member or the box changes, so a failure here leaves the object
    // unfilled and a later call can try again.
    CGdiImageGrid grid;
    if (!grid.Init(strip, iCellWidth, iCellHeight))
        return false;
    m_bFlagRight = bFlagRight;
    m_bShowCallingCode = bShowCallingCode;
    m_iCellWidth = iCellWidth;
    m_iCellHeight = iCellHeight;
    if (pszFirstEntry != nullptr) {
        // In a sorted box the entry may land anywhere, so the returned index is used at once,
        // before the next AddString can shift it.
        const int iIndex = box.AddString(pszFirstEntry);
        // Its country stays NoCountry, which is how FindCountry can find the empty choice.
        auto* pItem = new TItem;
        pItem->sName = pszFirstEntry;
        box.SetItemData(iIndex, reinterpret_cast<uintptr_t>(pItem));
    }
    // The values are three-digit numeric country codes, such as 276 for Germany, so 0 to 999
    // covers them.
    for (int32_t iValue = 0; iValue < 1000; ++iValue) {
        const auto country = static_cast<CVoipCommonTypes::ECountry>(iValue);
        if (!IsValidCountry(country))
            continue;
        std::string sAccess;
        std::string sTrunk;
        std::string sCallingCode;
        GetCountryDialingCodes(country, sAccess, sTrunk, sCallingCode);
        // For example, 531 has no calling code and is listed for the prefix combo but not for the
        // other boxes.
        if (sCallingCode.empty() && !bEveryCountry)
            continue;
        const std::string sName = GetCountryName(country, "Unknown");
        const int iIndex = box.AddString(sName);
        int iColumn = 0;
        int iRow = 0;
        // The name is already in the box at this point, so such an entry stays without an item;
        // this is why readers of ItemOf test for nullptr.
        if (!FlagCell(GetCountryIsoCode(country), iColumn, iRow))
            continue;
        CGdiImage cell;
        grid.GetCell(iColumn, iRow, cell);
        auto* pItem = new TItem;
        // The item owns this handle from here on and deletes it in its destructor.
        pItem->hFlag = cell.GetHBITMAP();
        pItem->country = country;
        pItem->sCallingCode = sCallingCode;
        pItem->sName = sName;
        box.SetItemData(iIndex, reinterpret_cast<uintptr_t>(pItem));
    }
    m_bFilled = true;
    return true;
}

CCountryCtrl::TItem* CCountryCtrl::ItemOf(const CListItems& box, int iIndex)
{
    // Also catches the -1 of a box without a selection, before a value that is no item pointer
    // could be cast to one.
    if (iIndex < 0 || iIndex >= box.GetCount())
        return nullptr;
    return reinterpret_cast<TItem*>(box.GetItemData(iIndex));
}

int CCountryCtrl::FindCountry(const CListItems& box, CVoipCommonTypes::ECountry country)
{
    for (int i = 0; i < box.GetCount(); ++i) {
        const TItem* pItem = ItemOf(box, i);
        if (pItem != nullptr && pItem->country == country)
            return i;
    }
    return -1;
}

CVoipCommonTypes::ECountry CCountryCtrl::CountryAt(const CListItems& box, int iIndex)
{
    const TItem* pItem = ItemOf(box, iIndex);
    return pItem != nullptr ? pItem->country : CVoipCommonTypes::NoCountry;
}

void CCountryCtrl::FreeItems(CListItems& box)
{
    // Removing entry 0 moves the rest up, so index 0 is the next one until the box is empty.
    while (box.GetCount() > 0) {
        delete ItemOf(box, 0);
        // Cleared before the removal, so that nothing running during DeleteString can reach the
        // deleted item.
        box.SetItemData(0, 0);
        box.DeleteString(0);
    }
}

void CCountryCtrl::DrawComboItem(CComboBox& combo, LPDRAWITEMSTRUCT pDraw)
{
    DrawItem(ItemOf(combo, static_cast<int>(pDraw->itemID)), pDraw);
}

void CCountryCtrl::DrawListItem(CListBox& list, LPDRAWITEMSTRUCT pDraw)
{
    DrawItem(ItemOf(list, static_cast<int>(pDraw->itemID)), pDraw);
}

void CCountryCtrl::DrawItem(const TItem* pItem, LPDRAWITEMSTRUCT pDraw)
{
    // The empty selection field of a combo.
    if (static_cast<int>(pDraw->itemID) < 0)
        return;
    CDC& dc = *pDraw->hDC;
    // The DC belongs to the caller: its colours and font are saved here and put back at the end.
    const COLORREF oldText = dc.GetTextColor();
    const COLORREF oldBk = dc.GetBkColor();
    RECT rect = pDraw->rcItem;
    if ((pDraw->itemState & ODS_SELECTED) != 0) {
        dc.SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
        dc.SetBkColor(GetSysColor(COLOR_HIGHLIGHT));
        dc.FillSolidRect(rect, GetSysColor(COLOR_HIGHLIGHT));
    } else {
        dc.FillSolidRect(rect, dc.GetBkColor());
    }
    const HGDIOBJ hOldFont = dc.SelectStockObject(DEFAULT_GUI_FONT);
    // An entry without an item gets its background and nothing else.
    if (pItem != nullptr) {
        rect.left += 3;
        rect.right -= 3;
        RECT name = rect;
        RECT code = rect;
        RECT flag = rect;
        // For a row from 0 to 200 and a cell width of 16, the flag on the right takes 181 to 197,
        // the name ends by 178 and the code by 176.
        if (m_bFlagRight) {
            flag.left = rect.right - m_iCellWidth;
            name.right = flag.left - 3;
            code.right = flag.left - 5;
        } else {
            flag.right = rect.left + m_iCellWidth;
            name.left = flag.right + 3;
            code.right = rect.right - 5;
        }
        // Centres the flag: a row of 20 and a cell of 11 leave (20 - 11) / 2 = 4 above it. In a
        // lower row the flag takes the row's height.
        if (rect.bottom - rect.top > m_iCellHeight) {
            flag.top += (rect.bottom - rect.top - m_iCellHeight) / 2;
            flag.bottom = flag.top + m_iCellHeight;
        }
        if (pItem->hFlag != nullptr)
            dc.DrawState(POINT {flag.left, flag.top}, SIZE {flag.right - flag.left, flag.bottom - flag.top},
                pItem->hFlag, DST_BITMAP);
        if (m_bShowCallingCode && !pItem->sCallingCode.empty()) {
            const COLORREF textColour = dc.SetTextColor(kCallingCodeColour);
            const std::string sCode = "+" + pItem->sCallingCode;
            SIZE extent {};
            dc.GetTextExtentPoint32(sCode, &extent);
            // The code is set flush right by its measured width, so codes of different length end
            // at the same column.
            code.left = code.right - extent.cx;
            dc.DrawText(sCode, &code, kTextFormat);
            dc.SetTextColor(textColour);
        } else {
            // An empty code rectangle makes the test below leave the name its full width.
            code.left = code.right;
        }
        // A long name ends (with an ellipsis) a gap before the code, never
        // under it.
        if (code.right > code.left)
            name.right = std::min(name.right, code.left - kNameCodeGap);
        dc.DrawText(pItem->sName, &name, kTextFormat);
    }
    dc.SelectObject(hOldFont);
    dc.SetTextColor(oldText);
    dc.SetBkColor(oldBk);
}

} // namespace Zeq::Ng
