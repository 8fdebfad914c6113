/*
 * Does for the list box what the combo box class does for its window: hands itself to the shared
 * country entry code and frees the items on WM_DESTROY.
 */
#include "countries/widgets/CountryListBox.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

BEGIN_MESSAGE_MAP(CCountryListBox, CComboList)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CCountryListBox::~CCountryListBox()
{
    // Runs before the base destructors, while OnDestroy of this class can still be reached.
    DestroyWindow();
}

bool CCountryListBox::FillCountries(
    int iCellWidth, int iCellHeight, bool bFlagRight, bool bShowCallingCode, const char* pszFirstEntry)
{
    return Fill(nullptr, this, iCellWidth, iCellHeight, bFlagRight, bShowCallingCode, pszFirstEntry);
}

int CCountryListBox::SelectCountry(CVoipCommonTypes::ECountry country)
{
    const int iIndex = FindCountry(*this, country);
    // Returns -1 without touching the selection when the country is not listed.
    return iIndex >= 0 ? SetCurSel(iIndex) : -1;
}

CVoipCommonTypes::ECountry CCountryListBox::GetSelectedCountry() const
{
    return CountryAt(*this, GetCurSel());
}

void CCountryListBox::DrawItem(LPDRAWITEMSTRUCT pDraw)
{
    DrawListItem(*this, pDraw);
}

void CCountryListBox::OnDestroy()
{
    FreeItems(*this);
    Default();
}

} // namespace Zeq::Ng
