/*
 * Tracks the hover, press and read-only state of a button and decides from them when its list
 * drops. The mouse handlers change one flag each and answer whether it changed; a press and its
 * release must both arrive, as OnLButtonUp drops nothing without an earlier OnLButtonDown.
 */
#include "client/stores/controls/HistoryBtnModel.h"

namespace Zeq::Ng {

bool CHistoryBtnModel::SetReadOnly(bool bReadOnly)
{
    const bool bChanged = bReadOnly != m_bReadOnly;
    m_bReadOnly = bReadOnly;
    return bChanged;
}

bool CHistoryBtnModel::OnMouseMove(bool bInside)
{
    if (bInside == m_bHover)
        return false;
    m_bHover = bInside;
    return true;
}

bool CHistoryBtnModel::OnMouseLeave()
{
    return OnMouseMove(false);
}

bool CHistoryBtnModel::OnLButtonDown()
{
    if (m_bPressed)
        return false;
    m_bPressed = true;
    return true;
}

bool CHistoryBtnModel::OnLButtonUp(bool& bDropList)
{
    bDropList = false;
    if (!m_bPressed)
        return false;
    m_bPressed = false;
    // The hover flag stands for the release point, so moves and leaves must be reported before the
    // release.
    bDropList = m_bHover && !m_bReadOnly;
    return true;
}

bool CHistoryBtnModel::OnListChoice(int iSelection, const std::string& sText)
{
    if (iSelection < 0)
        return false;
    m_sText = sText;
    return true;
}

TListRect CHistoryBtnModel::GetArrowRect(const TListRect& client)
{
    TListRect arrow = client;
    // With a right edge of 20 the left edge is 20 - 9 - 4 = 7.
    arrow.left = client.right - kArrowWidth - 4;
    return arrow;
}

TListRect CHistoryBtnModel::GetListRect(const TListRect& buttonOnScreen)
{
    return {buttonOnScreen.left - kListExtraWidth, buttonOnScreen.bottom, buttonOnScreen.right,
        buttonOnScreen.bottom + kListHeight};
}

} // namespace Zeq::Ng
