#pragma once
// Filling and drawing of country entries in combo and list boxes: one entry
// per country with its flag (cut from the built-in flag strip), its English
// name and, on request, "+" and its calling code in grey. Each entry owns
// an item (flag bitmap, name, country, calling code) that the box frees when
// its window is destroyed. Mixed into the country combo box and list box;
// CCountryPrefixCtrl is the same for the skinned country-prefix combo. GUI
// thread.
#include <string>

#include "countries/VoipCommonTypes.h"
#include "platform/ui/Controls.h"
#include "ui/controls/GdiImage.h"

namespace Zeq::Ng {

// The flag strip: resource "PNG" 1002, cells of 16 x 11 indexed by the
// letters of the lower-case alpha-2 code.
inline constexpr Platform::UINT kFlagStripId = 1002;
inline constexpr const char* kFlagStripType = "PNG";
inline constexpr int kFlagWidth = 16;
inline constexpr int kFlagHeight = 11;

class CCountryCtrl
{
public:
    struct TItem
    {
        TItem();
        ~TItem();
        TItem(const TItem&) = delete;
        TItem& operator=(const TItem&) = delete;

        Platform::HBITMAP hFlag = nullptr;
        std::string sName;
        CVoipCommonTypes::ECountry country = CVoipCommonTypes::NoCountry;
        std::string sCallingCode;
    };

    // Items alive now (each frees its flag with it).
    static int GetLiveItemCount();

    // Fills the one box given, once: later calls change nothing and answer
    // true. False when the flag strip cannot be read; nothing is added then.
    bool Fill(Platform::CComboBox* pCombo, Platform::CListBox* pList, int iCellWidth, int iCellHeight,
        bool bFlagRight, bool bShowCallingCode, const char* pszFirstEntry);

    void DrawComboItem(Platform::CComboBox& combo, Platform::LPDRAWITEMSTRUCT pDraw);
    void DrawListItem(Platform::CListBox& list, Platform::LPDRAWITEMSTRUCT pDraw);
    void DrawItem(const TItem* pItem, Platform::LPDRAWITEMSTRUCT pDraw);

    bool IsFilled() const { return m_bFilled; }

    // The item of an entry; nullptr when it has none.
    static TItem* ItemOf(const Platform::CListItems& box, int iIndex);
    // The first entry whose item holds the country; -1 when none does.
    static int FindCountry(const Platform::CListItems& box, CVoipCommonTypes::ECountry country);
    // The country of an entry; 0 for no entry or one without an item.
    static CVoipCommonTypes::ECountry CountryAt(const Platform::CListItems& box, int iIndex);
    // Frees every entry's item and removes the entries (WM_DESTROY).
    static void FreeItems(Platform::CListItems& box);

protected:
    // bEveryCountry: also countries without a calling code.
    bool FillFrom(Platform::CListItems& box, const CGdiImage& strip, int iCellWidth, int iCellHeight,
        bool bFlagRight, bool bShowCallingCode, const char* pszFirstEntry, bool bEveryCountry);

private:
    bool m_bFilled = false;
    bool m_bFlagRight = false;
    int m_iCellWidth = 0;
    int m_iCellHeight = 0;
    bool m_bShowCallingCode = false;
};

// The twin of the skinned country-prefix combo: the strip comes loaded, and
// countries without a calling code are listed too.
class CCountryPrefixCtrl : public CCountryCtrl
{
public:
    bool Fill(Platform::CComboBox* pCombo, Platform::CListBox* pList, const CGdiImage& strip, int iCellWidth,
        int iCellHeight, bool bFlagRight, bool bShowCallingCode, const char* pszFirstEntry);
};

} // namespace Zeq::Ng
