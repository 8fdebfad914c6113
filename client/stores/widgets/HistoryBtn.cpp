/*
 * Adds a pop-up list of strings to the drop button and passes the chosen text to the parent. The
 * list is built once, either by Create or, for a window attached by subclassing, by
 * PreSubclassWindow.
 */
#include "client/stores/widgets/HistoryBtn.h"

#include "client/stores/widgets/DropButtonImages.h"
#include "ui/controls/ControlBase.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

CHistoryBtn::CHistoryBtn()
{
    RegisterControlClass(kClassName);
    m_font.CreateStockObject(ANSI_VAR_FONT);
}

CHistoryBtn::~CHistoryBtn()
{
    // The list window was created with this button as its parent, so it goes first.
    if (m_pList != nullptr)
        m_pList->DestroyWindow();
    DestroyWindow();
}

bool CHistoryBtn::Create(DWORD dwStyle, const RECT& rect, CWnd* pParent, UINT uiId)
{
    // Set before CreateEx, so that a PreSubclassWindow call during creation leaves the list to
    // Create.
    m_bCreated = true;
    if (!CreateEx(0, kClassName, "", dwStyle, rect, pParent, 0))
        return false;
    InitDropList();
    SetDlgCtrlID(uiId);
    return true;
}

void CHistoryBtn::PreSubclassWindow()
{
    if (!m_bCreated)
        InitDropList();
}

void CHistoryBtn::InitDropList()
{
    if (m_pList != nullptr)
        return;
    m_pList = std::make_unique<CComboList>();
    m_pList->CreateEx(0, "LISTBOX", "", WS_POPUP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_HASSTRINGS, RECT {},
        this, 0);
    m_pList->m_pOwner = this;
    m_pList->SetFont(&m_font, true);
    const TPngBytes frame = GetHistoryHoverPng();
    LoadPictures(frame.pBytes, frame.uiSize);
}

RECT CHistoryBtn::GetDropRect(const RECT& button) const
{
    const TListRect list
        = CHistoryBtnModel::GetListRect(TListRect {button.left, button.top, button.right, button.bottom});
    return RECT {list.left, list.top, list.right, list.bottom};
}

LRESULT CHistoryBtn::OnListChoice(WPARAM, LPARAM)
{
    if (m_pList == nullptr)
        return 0;
    const int iSelection = m_pList->GetCurSel();
    std::string sText;
    if (iSelection >= 0)
        m_pList->GetText(iSelection, sText);
    // The model receives the text before the parent is told, so GetText already returns the new
    // choice inside the parent's handler.
    if (m_model.OnListChoice(iSelection, sText))
        NotifyParent();
    return 0;
}

} // namespace Zeq::Ng
