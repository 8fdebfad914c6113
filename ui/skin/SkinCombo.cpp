/*
 * Draws the closed combo box in WindowProc's WM_PAINT branch and supplies the colours for its edit
 * part and list, while other messages go on to the base class. The country combo adds the freeing
 * of its items on WM_DESTROY, which its destructor relies on.
 */
#include "ui/skin/SkinCombo.h"

#include "platform/ui/DrawStyles.h"
#include "platform/ui/PaintDc.h"
#include "ui/skin/SkinEdit.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

template<class TBase> LRESULT TSkinBoxCombo<TBase>::WindowProc(UINT uiMsg, WPARAM wParam, LPARAM lParam)
{
    if (uiMsg == WM_PAINT) {
        Paint();
        return 0;
    }
    // The edit part's and the list's colour requests the parent left here.
    if (uiMsg == WM_REFLECT_BASE + WM_CTLCOLOREDIT || uiMsg == WM_REFLECT_BASE + WM_CTLCOLORLISTBOX) {
        auto* pDC = reinterpret_cast<CDC*>(wParam);
        pDC->SetTextColor(m_textColour);
        pDC->SetBkColor(m_bkColour);
        if (m_brush.m_hObject == nullptr)
            m_brush.CreateSolidBrush(m_bkColour);
        return reinterpret_cast<LRESULT>(m_brush.m_hObject);
    }
    return TBase::WindowProc(uiMsg, wParam, lParam);
}

template<class TBase> void TSkinBoxCombo<TBase>::Paint()
{
    CPaintDC dc(this);
    RECT client;
    this->GetClientRect(&client);
    CPen frame(PS_SOLID, 1, m_borderColour);
    CBrush fill(m_bkColour);
    CPen* pOldPen = dc.SelectObject(&frame);
    CBrush* pOldBrush = dc.SelectObject(&fill);
    dc.Rectangle(client);
    dc.SelectObject(pOldBrush);
    dc.SelectObject(pOldPen);
    // The arrow area is as wide as the box is high: a client of 120 by 22 gives iSide 22 and an
    // arrow from 100 to 118 across and 2 to 20 down.
    const int32_t iSide = client.bottom - client.top;
    RECT arrow {client.right - iSide + 2, client.top + 2, client.right - 2, client.bottom - 2};
    dc.DrawFrameControl(&arrow, DFC_SCROLL, DFCS_SCROLLCOMBOBOX);
}

// The template's bodies are only in this file, so a combo on another base needs its own line here.
template class TSkinBoxCombo<CHistoryCombo>;
template class TSkinBoxCombo<CComboBox>;

CSkinCountryPrefixCombo::~CSkinCountryPrefixCombo()
{
    // Has to happen in this destructor: once a base destructor runs, virtual calls no longer reach
    // this class's WindowProc, and WM_DESTROY would not free the items.
    DestroyWindow();
}

int CSkinCountryPrefixCombo::SelectCountry(CVoipCommonTypes::ECountry country)
{
    const int iIndex = FindCountry(*this, country);
    return iIndex >= 0 ? SetCurSel(iIndex) : -1;
}

void CSkinCountryPrefixCombo::PreSubclassWindow()
{
    // Paint draws the frame itself, so the system's border and sunken edge are taken off.
    ModifyStyle(WS_BORDER, kSkinFieldStyle);
    ModifyStyleEx(WS_EX_CLIENTEDGE, WS_EX_NOPARENTNOTIFY);
    TSkinBoxCombo<CComboBox>::PreSubclassWindow();
}

LRESULT CSkinCountryPrefixCombo::WindowProc(UINT uiMsg, WPARAM wParam, LPARAM lParam)
{
    if (uiMsg == WM_DESTROY)
        FreeItems(*this);
    return TSkinBoxCombo<CComboBox>::WindowProc(uiMsg, wParam, lParam);
}

} // namespace Zeq::Ng
