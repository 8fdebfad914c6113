/*
 * Ties a combo box window to the shared country entry code: filling, lookup and drawing are handed
 * to CCountryCtrl with the box itself as argument.
 */
#include "countries/widgets/CountryComboBox.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

BEGIN_MESSAGE_MAP(CCountryComboBox, CComboBox)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CCountryComboBox::~CCountryComboBox()
{
    // Destroyed here, while the object is still a CCountryComboBox, so that its own message map
    // still routes WM_DESTROY to OnDestroy.
    DestroyWindow();
}

bool CCountryComboBox::FillCountries(const CGdiImage&, int iCellWidth, int iCellHeight, bool bFlagRight,
    bool bShowCallingCode, const char* pszFirstEntry)
{
    return Fill(this, nullptr, iCellWidth, iCellHeight, bFlagRight, bShowCallingCode, pszFirstEntry);
}

int CCountryComboBox::SelectCountry(CVoipCommonTypes::ECountry country)
{
    const int iIndex = FindCountry(*this, country);
    // A country not found leaves the selection as it was.
    return iIndex >= 0 ? SetCurSel(iIndex) : -1;
}

CVoipCommonTypes::ECountry CCountryComboBox::GetSelectedCountry() const
{
    return CountryAt(*this, GetCurSel());
}

void CCountryComboBox::DrawItem(LPDRAWITEMSTRUCT pDraw)
{
    DrawComboItem(*this, pDraw);
}

void CCountryComboBox::PreSubclassWindow()
{
    ModifyStyle(WS_BORDER, WS_VISIBLE | WS_TABSTOP | CBS_OEMCONVERT);
    ModifyStyleEx(WS_EX_CLIENTEDGE, WS_EX_NOPARENTNOTIFY);
    CComboBox::PreSubclassWindow();
}

void CCountryComboBox::OnDestroy()
{
    // Comes before the default handling, while the entries can still be read.
    FreeItems(*this);
    Default();
}

} // namespace Zeq::Ng
