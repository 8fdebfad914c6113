/*
 * Joins a flag button and an edit into one number field, and adds a history list in the derived
 * class. Each change of the text runs OnNumberChanged, which works out the flag; a pick from the
 * flag list or the history goes the other way and writes the text through SetEditTextAndFocus.
 * m_defaultCountry changes only by SetCountry or a pick, while the flag may show another country
 * as the number is typed, and GetNumber converts by the flag. The children are made when the
 * window is attached, and most methods check for them because messages can arrive earlier. The
 * history is held in the button's list and copied to the profile by SaveHistory.
 */
#include "countries/widgets/CountryCombo.h"

#include <cstdio>

#include "countries/DialingPlan.h"
#include "countries/NumberPrefix.h"
#include "countries/PhoneNumber.h"
#include "platform/ui/PaintDc.h"
#include "platform/ui/TextLayout.h"
#include "ui/controls/ControlBase.h"
#include "util/StringHelpers.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

std::string CallingCodeOf(CVoipCommonTypes::ECountry country)
{
    std::string sAccess;
    std::string sTrunk;
    std::string sCallingCode;
    GetCountryDialingCodes(country, sAccess, sTrunk, sCallingCode);
    return sCallingCode;
}

std::string AccessPrefixOf(CVoipCommonTypes::ECountry country)
{
    std::string sAccess;
    std::string sTrunk;
    std::string sCallingCode;
    GetCountryDialingCodes(country, sAccess, sTrunk, sCallingCode);
    return sAccess;
}

// At least two digits: prefix "Num" and index 3 give "Num03". LoadHistory and SaveHistory must
// build the same names.
std::string EntryName(const std::string& sPrefix, int iIndex)
{
    char szIndex[16];
    std::snprintf(szIndex, sizeof szIndex, "%02d", iIndex);
    return sPrefix + szIndex;
}

// The horizontal and vertical centre, halves truncated toward zero.
int Centre(int32_t iLow, int32_t iHigh)
{
    return (iLow + iHigh) / 2;
}

} // namespace

BEGIN_MESSAGE_MAP(CCountryCombo, CWnd)
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_CTLCOLOR()
ON_EN_CHANGE(kEditId, OnNumberChanged)
ON_CONTROL(0x100, kFlagButtonId, OnCountryPicked)
END_MESSAGE_MAP()

CCountryCombo::CCountryCombo()
    : CPaintBackground(this)
{
    RegisterControlClass(kClassName);
    m_font.CreateStockObject(ANSI_VAR_FONT);
}

CCountryCombo::~CCountryCombo()
{
    // Done here, while the child controls, the font and the brush still exist; they are members
    // and go after this body.
    DestroyWindow();
}

bool CCountryCombo::Create(
    std::string_view sClassName, std::string_view sTitle, DWORD dwStyle, const RECT& rect, CWnd* pParent, UINT uiId)
{
    return CWnd::Create(sClassName, sTitle, dwStyle, rect, pParent, uiId);
}

// Create makes no children itself; they come from here, and the virtual call lets the history
// combo add its button.
void CCountryCombo::PreSubclassWindow()
{
    CreateChildren();
}

bool CCountryCombo::CreateChildren()
{
    if (HasChildren())
        return true;
    m_background = RGB(255, 255, 255);
    m_pFlagButton = std::make_unique<CCountryBtn>();
    m_pFlagButton->Create(WS_CHILD | WS_VISIBLE, RECT {}, this, kFlagButtonId);
    m_pFlagButton->SetParentBackground(this);
    m_pEdit = std::make_unique<CEdit>();
    m_pEdit->Create("Edit", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, RECT {}, this, kEditId);
    m_backgroundBrush.DeleteObject();
    // Handed out by OnCtlColor for the edit, so it has to be made from the same colour and live as
    // long as the control.
    m_backgroundBrush.CreateSolidBrush(m_background);
    m_pEdit->SetFont(&m_font, true);
    Layout();
    return true;
}

RECT CCountryCombo::GetFlagArea() const
{
    RECT area;
    GetClientRect(&area);
    area.right = area.left + kFlagAreaWidth;
    return area;
}

void CCountryCombo::Layout()
{
    // A size message can arrive before CreateChildren has made both controls.
    if (m_pFlagButton == nullptr || m_pEdit == nullptr)
        return;
    RECT client;
    GetClientRect(&client);
    CDC measure;
    measure.CreateCompatibleDC(nullptr);
    measure.SelectObject(&m_font);
    RECT text {};
    // Only measures. "yL" has a descender and a tall letter, so the height fits a full line of
    // text.
    measure.DrawText("yL", &text, DT_CALCRECT);
    const int iTextHeight = text.bottom - text.top;

    const RECT flag = GetFlagArea();
    m_pFlagButton->MoveWindow(Centre(flag.left, flag.right) - kFlagAreaWidth / 2 + 2,
        Centre(flag.top, flag.bottom) - 16 / 2, kFlagAreaWidth, 16, true);
    // In a client area 200 wide the flag area ends at 31 and the edit starts at 39. A right gap of
    // 8 gives it a width of 161, up to 200; the history combo's 28 gives 141, up to 180, left of
    // its separator at 183.
    m_pEdit->MoveWindow(flag.right + 8, Centre(client.top, client.bottom) - iTextHeight / 2,
        (client.right - client.left) - flag.right - GetEditRightGap(), iTextHeight, true);
}

void CCountryCombo::PaintBackground(CDC& dc)
{
    RECT client;
    GetClientRect(&client);
    CBrush fill(m_background);
    CBrush* pOldBrush = dc.SelectObject(&fill);
    dc.Rectangle(client);
    // The old brush goes back before fill is destroyed, as a brush must not be deleted while
    // selected.
    dc.SelectObject(pOldBrush);
    const RECT flag = GetFlagArea();
    dc.MoveTo(flag.right + 4, flag.top);
    dc.LineTo(flag.right + 4, flag.bottom);
}

void CCountryCombo::OnPaint()
{
    CPaintDC paint(this);
    CMemDC dc(paint, this);
    // The parent's background goes first and the field is painted over it. dc is declared after
    // paint and so is destroyed before it, while painting is still open.
    PaintParentBackgrounds(dc);
    PaintBackground(dc);
}

void CCountryCombo::OnSize(UINT, int, int)
{
    Layout();
    Default();
}

HBRUSH CCountryCombo::OnCtlColor(CDC* pDC, CWnd*, UINT uiCtlColor)
{
    if (uiCtlColor != CTLCOLOR_EDIT)
        return static_cast<HBRUSH>(reinterpret_cast<HGDIOBJ>(Default()));
    // The colour behind the letters and the brush for the rest of the edit must agree, or the text
    // would stand on a differing strip. The brush stays owned by this object.
    pDC->SetBkColor(m_background);
    return static_cast<HBRUSH>(m_backgroundBrush.m_hObject);
}

void CCountryCombo::OnNumberChanged()
{
    if (m_pEdit == nullptr || m_pFlagButton == nullptr)
        return;
    std::string sText = m_pEdit->GetWindowText();
    // For blank text the search finds nothing and returns npos, which erases the whole string.
    sText.erase(0, sText.find_first_not_of(" \t\r\n"));
    bool bInternational = !sText.empty() && sText.front() == '+';
    if (!bInternational) {
        const std::string sAccess = AccessPrefixOf(m_userCountry);
        // An empty access prefix would match every text, so it is ruled out first. The comparison
        // is literal: with prefix "00", "0049" counts as international but "0 049" does not.
        bInternational = !sAccess.empty() && sText.compare(0, sAccess.size(), sAccess) == 0;
    }
    CVoipCommonTypes::ECountry country = m_defaultCountry;
    if (bInternational) {
        std::string sDigits;
        CleanPhoneNumber(sText, &sDigits, nullptr, false);
        CVoipCommonTypes::ECountry found = CVoipCommonTypes::NoCountry;
        // While the digits belong to no country yet, as after a lone "+", the default country
        // stays.
        if (GetCountryFromNumberPrefix(sDigits, found))
            country = found;
    }
    // Runs at every keystroke; SetCountry ignores an unchanged country, so the flag does not
    // flicker.
    m_pFlagButton->SetCountry(country);
}

void CCountryCombo::SetEditTextAndFocus(const std::string& sText)
{
    m_pEdit->SetWindowText(sText);
    m_pEdit->SetFocus();
    // The length is read back from the edit, so the caret goes behind what it really holds.
    const int iEnd = static_cast<int>(m_pEdit->GetWindowText().size());
    m_pEdit->SetSel(iEnd, iEnd);
}

void CCountryCombo::OnCountryPicked()
{
    // Stored before the text is written, because the change of text runs OnNumberChanged, which
    // falls back on this country.
    m_defaultCountry = m_pFlagButton->GetCountry();
    SetEditTextAndFocus("+" + CallingCodeOf(m_defaultCountry));
}

void CCountryCombo::SetCountry(CVoipCommonTypes::ECountry country)
{
    m_defaultCountry = country;
    // Before the children exist only the default country is stored.
    if (m_pFlagButton != nullptr)
        m_pFlagButton->SetCountry(country);
    if (m_pEdit != nullptr)
        m_pEdit->SetWindowText("+" + CallingCodeOf(country));
}

std::string CCountryCombo::GetNumber() const
{
    if (m_pEdit == nullptr)
        return {};
    const std::string sText = m_pEdit->GetWindowText();
    // The high bit of the key state means that Shift is down now.
    if ((GetKeyState(VK_SHIFT) & 0x8000) != 0)
        return sText;
    // Converted in a copy, so that a failure can still return the text exactly as typed.
    std::string sNumber = sText;
    const CVoipCommonTypes::ECountry country
        = m_pFlagButton != nullptr ? m_pFlagButton->GetCountry() : CVoipCommonTypes::NoCountry;
    return NormalizePhoneNumber(sNumber, country, true) ? "+" + sNumber : sText;
}

CCountryListBox* CCountryCombo::GetCountryList() const
{
    return m_pFlagButton != nullptr ? m_pFlagButton->GetListBox() : nullptr;
}

BEGIN_MESSAGE_MAP(CCountryHistoryCombo, CCountryCombo)
ON_CONTROL(0x100, kHistoryButtonId, OnHistoryPicked)
END_MESSAGE_MAP()

CCountryHistoryCombo::CCountryHistoryCombo()
    : m_profile(m_appProfile)
{
}

// Only a reference is kept, so the store must outlive this object.
CCountryHistoryCombo::CCountryHistoryCombo(IProfileStore& profile)
    : m_profile(profile)
{
}

bool CCountryHistoryCombo::CreateChildren()
{
    if (HasChildren())
        return true;
    // Must come before the history button is made: the base method asks the virtual HasChildren
    // and would create nothing once that button exists. Its own Layout call already reaches the
    // override below, which stops at the missing button, hence the second call here.
    CCountryCombo::CreateChildren();
    m_pHistoryButton = std::make_unique<CHistoryBtn>();
    m_pHistoryButton->Create(WS_CHILD | WS_VISIBLE, RECT {}, this, kHistoryButtonId);
    m_pHistoryButton->SetParentBackground(this);
    Layout();
    return true;
}

RECT CCountryHistoryCombo::GetHistoryArea() const
{
    RECT area;
    GetClientRect(&area);
    area.left = area.right - 13;
    return area;
}

void CCountryHistoryCombo::Layout()
{
    CCountryCombo::Layout();
    if (m_pHistoryButton == nullptr)
        return;
    const RECT area = GetHistoryArea();
    // In a client area 200 wide the history area runs from 187 to 200, its centre is 193 and the
    // button starts at 185.
    m_pHistoryButton->MoveWindow(Centre(area.left, area.right) - 13 / 2 - 2, Centre(area.top, area.bottom) - 8, 13, 16,
        true);
}

void CCountryHistoryCombo::PaintBackground(CDC& dc)
{
    CCountryCombo::PaintBackground(dc);
    const RECT area = GetHistoryArea();
    dc.MoveTo(area.left - 4, area.top);
    dc.LineTo(area.left - 4, area.bottom);
}

bool CCountryHistoryCombo::HitTestHistoryArea(POINT point) const
{
    RECT client;
    GetClientRect(&client);
    // Wider than the 13 pixels of the drawn area: at a width of 200 it takes x from 160 to 199.
    // The right and bottom edges are outside.
    return point.x >= client.right - 40 && point.x < client.right && point.y >= client.top
        && point.y < client.bottom;
}

// Searches from the top, so the newest match wins. With bWhole false "+49" finds "+4930123", and
// an empty text would match the first entry; AddToHistory rules that out.
int CCountryHistoryCombo::FindEntry(const std::string& sText, bool bWhole) const
{
    const CComboList* pList = m_pHistoryButton != nullptr ? m_pHistoryButton->GetList() : nullptr;
    if (pList == nullptr)
        return -1;
    for (int i = 0; i < pList->GetCount(); ++i) {
        std::string sEntry;
        pList->GetText(i, sEntry);
        if (bWhole ? EqualsIgnoringAsciiCase(sEntry, sText)
                   : sEntry.size() >= sText.size() && EqualsIgnoringAsciiCase(sEntry.substr(0, sText.size()), sText))
            return i;
    }
    return -1;
}

void CCountryHistoryCombo::LoadHistory(const std::string& sSection, const std::string& sPrefix)
{
    // Kept even when there is no list yet, since SaveHistory writes under these names.
    m_sSection = sSection;
    m_sPrefix = sPrefix;
    CComboList* pList = m_pHistoryButton != nullptr ? m_pHistoryButton->GetList() : nullptr;
    if (pList == nullptr)
        return;
    const int iCount = m_profile.GetProfileInt(sSection, "Count", 0);
    for (int i = 0; i < iCount; ++i) {
        const std::string sValue = m_profile.GetProfileString(sSection, EntryName(sPrefix, i), "");
        // The first missing entry ends the history, so a "Count" far above
        // what is stored reads no further.
        if (sValue.empty())
            break;
        // Only repeats are skipped: a number that merely begins another one
        // was saved as an entry of its own. One behind a skipped repeat is
        // appended.
        if (FindEntry(sValue, true) != -1)
            continue;
        // The list is not emptied first; loaded entries go in from the top, ahead of those already
        // there. For stored A, A, B the last has index 2 but the list holds one entry, so it goes
        // in at 1.
        pList->InsertString(std::min(i, pList->GetCount()), sValue);
    }
}

void CCountryHistoryCombo::SaveHistory()
{
    const CComboList* pList = m_pHistoryButton != nullptr ? m_pHistoryButton->GetList() : nullptr;
    if (m_sSection.empty() || pList == nullptr)
        return;
    // Entries beyond the new count are not erased from the store. After a shrink from ten to four,
    // indexes 4 to 9 remain there, and the count keeps LoadHistory from reading them.
    m_profile.WriteProfileInt(m_sSection, "Count", pList->GetCount());
    for (int i = 0; i < pList->GetCount(); ++i) {
        std::string sEntry;
        pList->GetText(i, sEntry);
        m_profile.WriteProfileString(m_sSection, EntryName(m_sPrefix, i), sEntry);
    }
}

void CCountryHistoryCombo::AddToHistory(const std::string& sNumber)
{
    CComboList* pList = m_pHistoryButton != nullptr ? m_pHistoryButton->GetList() : nullptr;
    if (sNumber.empty() || pList == nullptr)
        return;
    // Matches by beginning, so a number added again moves to the top, and adding "+49" also
    // replaces the first entry that starts with it. Adding "+4930123" leaves a stored "+49" alone.
    const int iOld = FindEntry(sNumber, false);
    if (iOld != -1)
        pList->DeleteString(iOld);
    pList->InsertString(0, sNumber);
    // Index kMaxEntries is the first one past the limit, so the oldest entries go.
    while (pList->GetCount() > kMaxEntries)
        pList->DeleteString(kMaxEntries);
    pList->SetCurSel(0);
    SaveHistory();
}

void CCountryHistoryCombo::ClearHistory()
{
    // The next AddToHistory saves the list as it then is, and the smaller count takes the old
    // entries out of use.
    if (m_pHistoryButton != nullptr && m_pHistoryButton->GetList() != nullptr)
        m_pHistoryButton->GetList()->ResetContent();
}

void CCountryHistoryCombo::OnHistoryPicked()
{
    // Leaves the default country as it is; the flag follows the number through OnNumberChanged.
    SetEditTextAndFocus(m_pHistoryButton->GetText());
}

} // namespace Zeq::Ng
