#pragma once
// The box-painted combo boxes of the skinned panes: a one-pixel frame in
// the frame colour around the background colour and a drop-down arrow
// square 2 pixels in at the right end; the edit part and the list take the
// text and background colours. CSkinCombo keeps a history (and the hover
// selection of the open list); CSkinCountryPrefixCombo lists the countries
// with flags and dialling codes. GUI thread.
#include "client/stores/widgets/HistoryCombo.h"
#include "countries/widgets/CountryCtrl.h"
#include "platform/ui/Controls.h"
#include "platform/ui/SysColors.h"

namespace Zeq::Ng {

template<class TBase> class TSkinBoxCombo : public TBase
{
public:
    void SetTextColor(Platform::COLORREF colour) { Set(m_textColour, colour); }
    void SetBkColor(Platform::COLORREF colour) { Set(m_bkColour, colour); }
    void SetBorderColor(Platform::COLORREF colour) { Set(m_borderColour, colour); }

protected:
    void Set(Platform::COLORREF& member, Platform::COLORREF colour)
    {
        member = colour;
        if (this->m_hWnd != Platform::kNoWindow)
            this->Invalidate();
    }
    Platform::LRESULT WindowProc(Platform::UINT uiMsg, Platform::WPARAM wParam, Platform::LPARAM lParam) override;
    void Paint();

    Platform::CBrush m_brush;
    Platform::COLORREF m_bkColour = Platform::GetSysColor(Platform::COLOR_WINDOW);
    Platform::COLORREF m_textColour = Platform::GetSysColor(Platform::COLOR_WINDOWTEXT);
    Platform::COLORREF m_borderColour = Platform::GetSysColor(Platform::COLOR_WINDOWTEXT);
};

class CSkinCombo : public TSkinBoxCombo<CHistoryCombo>
{
};

class CSkinCountryPrefixCombo : public TSkinBoxCombo<Platform::CComboBox>, public CCountryPrefixCtrl
{
public:
    // Frees the items with the window.
    ~CSkinCountryPrefixCombo() override;

    bool Fill(const CGdiImage& strip, int iCellWidth, int iCellHeight, bool bFlagRight, bool bShowCallingCode,
        const char* pszFirstEntry)
    {
        return CCountryPrefixCtrl::Fill(this, nullptr, strip, iCellWidth, iCellHeight, bFlagRight, bShowCallingCode,
            pszFirstEntry);
    }
    // The index selected; -1 when no item holds the country.
    int SelectCountry(CVoipCommonTypes::ECountry country);
    void DrawItem(Platform::LPDRAWITEMSTRUCT pDraw) override { DrawComboItem(*this, pDraw); }

protected:
    void PreSubclassWindow() override;
    Platform::LRESULT WindowProc(Platform::UINT uiMsg, Platform::WPARAM wParam, Platform::LPARAM lParam) override;
};

} // namespace Zeq::Ng
