#pragma once
// The drop list of the country picker button: a pop-up list box with the
// flag, the name and the grey calling code of every country.
#include "countries/widgets/CountryCtrl.h"
#include "ui/controls/ComboList.h"

namespace Zeq::Ng {

class CCountryListBox : public CComboList, public CCountryCtrl
{
public:
    // Frees the items with the window.
    ~CCountryListBox() override;

    bool FillCountries(int iCellWidth, int iCellHeight, bool bFlagRight, bool bShowCallingCode,
        const char* pszFirstEntry);
    // The index selected, -1 (selection untouched) when no entry holds it.
    int SelectCountry(CVoipCommonTypes::ECountry country);
    CVoipCommonTypes::ECountry GetSelectedCountry() const;

    void DrawItem(Platform::LPDRAWITEMSTRUCT pDraw) override;

protected:
    void OnDestroy();
    DECLARE_MESSAGE_MAP()
};

} // namespace Zeq::Ng
