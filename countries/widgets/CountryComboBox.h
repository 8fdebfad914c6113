#pragma once
// The country selector of the account, profile, contact and search dialogs:
// an owner-drawn combo box (drop-down list, sorted, fixed height, strings)
// with a flag and the name of each country, after an empty first entry.
#include "countries/widgets/CountryCtrl.h"

namespace Zeq::Ng {

class CCountryComboBox : public Platform::CComboBox, public CCountryCtrl
{
public:
    // Frees the items with the window.
    ~CCountryComboBox() override;

    // The strip argument is not used: the fill reads the built-in strip.
    bool FillCountries(const CGdiImage& strip, int iCellWidth, int iCellHeight, bool bFlagRight,
        bool bShowCallingCode, const char* pszFirstEntry);
    // The index selected, -1 when no entry holds the country.
    int SelectCountry(CVoipCommonTypes::ECountry country);
    // 0 when nothing is selected or the entry has no item.
    CVoipCommonTypes::ECountry GetSelectedCountry() const;

    void DrawItem(Platform::LPDRAWITEMSTRUCT pDraw) override;

protected:
    void PreSubclassWindow() override;
    void OnDestroy();
    DECLARE_MESSAGE_MAP()
};

} // namespace Zeq::Ng
