#pragma once
// The behaviour of the small drop-down button beside a number field, free
// of any window toolkit: hover and press state, where the arrow is drawn,
// when and where the pop-up list opens, and the entry last chosen in it.
// User-interface thread only.
#include "client/stores/controls/HistoryListModel.h"

#include <cstdint>
#include <string>

namespace Zeq::Ng {

class CHistoryBtnModel
{
public:
    static constexpr int kArrowWidth = 9;
    static constexpr int kArrowHeight = 5;
    static constexpr int kListExtraWidth = 125;
    static constexpr int kListHeight = 150;
    static constexpr uint32_t kChosenNotification = 0x0100;

    // Each answers whether the button needs repainting.
    bool SetReadOnly(bool bReadOnly);
    // The mouse moved; bInside: the point lies in the client rectangle.
    bool OnMouseMove(bool bInside);
    bool OnMouseLeave();
    bool OnLButtonDown();
    // True in bDropList when the pop-up list opens now: the button was
    // pressed and is released over it, and it is not read-only.
    bool OnLButtonUp(bool& bDropList);
    // The list's entry was chosen; false when nothing is selected. On true
    // the parent gets WM_COMMAND with GetCommandWParam.
    bool OnListChoice(int iSelection, const std::string& sText);

    // What to draw in the client rectangle.
    bool DrawsHover() const { return !m_bReadOnly && m_bHover; }
    bool DrawsArrow() const { return !m_bReadOnly; }
    // The arrow's area at the right edge; the arrow is centred in it.
    static TListRect GetArrowRect(const TListRect& client);
    // The pop-up list below the button (screen coordinates): 150 pixels
    // high and 125 pixels wider than the button, right-aligned with it.
    static TListRect GetListRect(const TListRect& buttonOnScreen);
    static uint32_t GetCommandWParam(uint16_t uiControlId) { return uiControlId | (kChosenNotification << 16); }

    const std::string& GetText() const { return m_sText; }
    bool IsHover() const { return m_bHover; }
    bool IsPressed() const { return m_bPressed; }
    bool IsReadOnly() const { return m_bReadOnly; }

private:
    std::string m_sText;
    bool m_bReadOnly = false;
    bool m_bHover = false;
    bool m_bPressed = false;
};

} // namespace Zeq::Ng
