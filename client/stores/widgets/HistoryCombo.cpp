/*
 * Keeps the rows of a combo box window in step with a model that holds the history. Each change
 * goes to the model and is then repeated on the window by index, so both must hold the same
 * entries in the same order. Delete and mouse moves get special handling only while the list is
 * open, and then still go on to the base class.
 */
#include "client/stores/widgets/HistoryCombo.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

BEGIN_MESSAGE_MAP(CHistoryCombo, CComboBox)
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CHistoryCombo::CHistoryCombo()
    : m_model(m_appProfile)
{
}

CHistoryCombo::CHistoryCombo(IProfileStore& profile)
    : m_model(profile)
{
}

void CHistoryCombo::LoadHistory(const std::string& sSection, const std::string& sPrefix)
{
    // Rows from before the call are already in the window, so only model entries past this count
    // are appended.
    const size_t uiKnown = m_model.GetItems().size();
    m_model.LoadHistory(sSection, sPrefix);
    const std::vector<std::string>& items = m_model.GetItems();
    for (size_t i = uiKnown; i < items.size(); ++i)
        InsertString(GetCount(), items[i]);
}

void CHistoryCombo::ForgetHistory()
{
    m_model.Forget();
    ResetContent();
}

void CHistoryCombo::AddToHistory(const std::string& sText)
{
    if (sText.empty())
        return;
    // Looked up before the model changes, because afterwards the index would no longer match the
    // window's row.
    const int iOld = m_model.FindEntry(sText);
    m_model.AddToHistory(sText);
    if (iOld != -1)
        DeleteString(iOld);
    InsertString(0, sText);
    // An eleventh row sits at index 10, which is kMaxEntries, so the oldest row goes.
    while (GetCount() > CHistoryComboModel::kMaxEntries)
        DeleteString(CHistoryComboModel::kMaxEntries);
    SetCurSel(0);
}

void CHistoryCombo::RemoveFromHistory(const std::string& sText)
{
    const int iIndex = m_model.FindEntry(sText);
    m_model.RemoveFromHistory(sText);
    if (iIndex != -1)
        DeleteString(iIndex);
}

bool CHistoryCombo::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_DELETE && GetDroppedState()) {
        const int iHighlighted = GetDroppedHighlight();
        // The model decides whether the key removes anything. A changed size is the sign that the
        // window must drop its row too.
        const size_t uiBefore = m_model.GetItems().size();
        m_model.OnDeleteKey(iHighlighted);
        if (m_model.GetItems().size() != uiBefore)
            DeleteString(iHighlighted);
    }
    return CComboBox::PreTranslateMessage(pMsg);
}

void CHistoryCombo::OnMouseMove(UINT, POINT)
{
    if (GetDroppedState()) {
        const int iItem = ItemFromDroppedPoint(GetCursorPos());
        if (iItem >= 0 && iItem != GetCurSel())
            SetCurSel(iItem);
    }
    Default();
}

} // namespace Zeq::Ng
