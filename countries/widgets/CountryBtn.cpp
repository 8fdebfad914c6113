/*
 * Shows a country's flag on a drop-down button and lets the user pick another country from a popup
 * list. Initialize builds the list and cuts the flag strip into a grid, from which SetCountry
 * takes one cell by the two letters of the ISO code and PaintBackground draws it over the base
 * class's picture. When the list drops, GetDropRect places it and OnDropped selects the current
 * country; a choice comes back through OnListChoice, which sets the country and then notifies the
 * parent. Initialize must have run before any of this, since it makes the list and the flags.
 */
#include "countries/widgets/CountryBtn.h"

#include "client/stores/widgets/DropButtonImages.h"
#include "countries/Country.h"
#include "ui/controls/ControlBase.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

// The list reaches this much further right and down than the button.
constexpr int kListExtra = 200;
// The flag is centred left of this.
constexpr int kFlagAreaRight = 20;

} // namespace

CCountryBtn::CCountryBtn()
{
    RegisterControlClass(kClassName);
}

CCountryBtn::~CCountryBtn()
{
    // The list is a popup with a window of its own, destroyed before the button it refers to
    // through m_pOwner. It is null when Initialize never ran.
    if (m_pList != nullptr)
        m_pList->DestroyWindow();
    DestroyWindow();
}

void CCountryBtn::Create(DWORD dwStyle, const RECT& rect, CWnd* pParent, UINT uiId)
{
    // Set before CreateEx, so that a PreSubclassWindow call during creation does nothing and
    // Initialize runs once the window exists. A control attached to an existing window still has
    // false here and is initialised by PreSubclassWindow.
    m_bCreated = true;
    if (!CreateEx(0, kClassName, "", dwStyle, rect, pParent, 0))
        return;
    Initialize();
    SetDlgCtrlID(uiId);
}

void CCountryBtn::PreSubclassWindow()
{
    if (!m_bCreated)
        Initialize();
}

void CCountryBtn::Initialize()
{
    if (m_pList != nullptr)
        return;
    m_pList = std::make_unique<CCountryListBox>();
    m_pList->CreateEx(0, "LISTBOX", "",
        WS_POPUP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_SORT | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, RECT {},
        this, 0);
    m_pList->m_pOwner = this;
    CGdiImage strip;
    strip.LoadFromResource(kFlagStripId, kFlagStripType);
    m_pList->FillCountries(kFlagWidth, kFlagHeight, false, true, nullptr);
    m_flags.Init(strip, kFlagWidth, kFlagHeight);
    const TPngBytes frame = GetCountryHoverPng();
    LoadPictures(frame.pBytes, frame.uiSize);
}

void CCountryBtn::SetCountry(CVoipCommonTypes::ECountry country)
{
    // m_country is empty at first and equals no country, so even a first call with NoCountry loads
    // a flag.
    if (m_country == country)
        return;
    m_flag.Release();
    m_country = country;
    std::string sCode = GetCountryIsoCode(country);
    if (sCode == "??")
        sCode = "zz";
    // The letters are the grid indexes: "de" gives 3 and 4, the substitute "zz" gives 25 and 25.
    // Any other code would index outside the grid, so the flag then stays empty.
    if (sCode.size() == 2 && sCode[0] >= 'a' && sCode[0] <= 'z' && sCode[1] >= 'a' && sCode[1] <= 'z')
        m_flags.GetCell(sCode[0] - 'a', sCode[1] - 'a', m_flag);
    Invalidate();
}

void CCountryBtn::PaintBackground(CDC& dc)
{
    CDropButton::PaintBackground(dc);
    RECT client;
    GetClientRect(&client);
    m_flag.DrawInRect(&dc, client.left, client.top, kFlagAreaRight - client.left, client.bottom - client.top,
        GDIIMAGE_HCENTER | GDIIMAGE_VCENTER);
}

RECT CCountryBtn::GetDropRect(const RECT& button) const
{
    // A button at (10, 10, 41, 26) is 16 high and gives a list at (10, 26, 241, 242).
    const int iHeight = button.bottom - button.top;
    return RECT {button.left, button.top + iHeight, button.right + kListExtra, button.bottom + iHeight + kListExtra};
}

void CCountryBtn::OnDropped()
{
    if (m_country.has_value())
        m_pList->SelectCountry(*m_country);
}

LRESULT CCountryBtn::OnListChoice(WPARAM, LPARAM)
{
    if (m_pList == nullptr || m_pList->GetCurSel() == -1)
        return 0;
    // Picking the country already shown changes nothing here, but the parent is still notified.
    SetCountry(m_pList->GetSelectedCountry());
    NotifyParent();
    return 0;
}

} // namespace Zeq::Ng
