#pragma once
// The active-calls list without its window: the rows (one per call, call
// group or click-to-call), their 88-pixel geometry, the vertical scrolling
// in pixels, the selection and focus marks, the keyboard and mouse rules and
// the drag's auto-scroll zones. The list control paints and scrolls what
// this decides. UI thread.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/UiTypes.h"

namespace Zeq::Ng {

// The row's texts, by the line they are drawn on.
enum class ECallRowText
{
    Name,
    StatusLine1,
    StatusLine2,
    RateLine1,
    RateLine2,
    LinkLine,
    StartTime,
    Duration,
};
inline constexpr int kCallRowTextCount = 8;

// Where a status or rate text is drawn: its first line of the four from
// status line 1 on, and how many lines it takes (0: not drawn).
struct TLineSpan
{
    int iFirst = 0;
    int iCount = 0;

    bool operator==(const TLineSpan&) const = default;
};
inline constexpr int kStatusLineCount = 4;

struct TActiveCallRow
{
    int32_t iData = -1; // the call id (or group id) the row stands for
    bool bFocused = false;
    bool bSelected = false;
    bool bOnHold = false;
    // A click on the link line opens the account page instead of the link.
    bool bAccountLink = false;
    std::string texts[kCallRowTextCount];

    const std::string& Text(ECallRowText eText) const { return texts[static_cast<int>(eText)]; }
};

class CActiveCallListModel
{
public:
    static constexpr int32_t kRowHeight = 88;
    static constexpr int32_t kLineStep = 18;
    static constexpr int32_t kDragThreshold = 2;
    static constexpr int32_t kAutoScrollZone = 20;
    static constexpr uint32_t kAutoScrollMs = 50;

    // Rows. Indexes are display order; -1 means none.
    int AddItem(int32_t iData);
    bool RemoveItemByData(int32_t iData);
    void DeleteAllItems();
    int GetItemCount() const { return static_cast<int>(m_rows.size()); }
    const TActiveCallRow* GetItem(int iRow) const;
    int FindItemByData(int32_t iData) const;
    int32_t GetItemData(int iRow) const;
    bool IsItemSelected(int iRow) const;
    int GetFirstSelectedItem() const { return GetNextSelectedItem(-1); }
    // The first selected row after iAfter, from the start when iAfter is
    // not a row.
    int GetNextSelectedItem(int iAfter) const;
    int GetSelectedCount() const;

    // True when the value changed (only then is it repainted).
    bool SetItemText(int iRow, ECallRowText eText, const std::string& sText);
    bool SetItemOnHold(int iRow, bool bOnHold);
    void SetItemAccountLink(int iRow, bool bOn);

    // Geometry at the present scroll position, client coordinates.
    void SetClientSize(int32_t iWidth, int32_t iHeight);
    Platform::SIZE GetClientSize() const { return m_client; }
    Platform::RECT GetRowRect(int iRow) const;
    Platform::RECT GetTextRect(int iRow, ECallRowText eText) const;
    // The four lines of the status and rate texts together.
    Platform::RECT GetStatusBlockRect(int iRow) const;
    // The status and rate texts' places (status line 1, status line 2, rate
    // line 1, rate line 2) from the lines each needs at the row's width
    // (0 for an empty text). When they fit one after another each keeps at
    // least its own line; otherwise empty texts give theirs up, and a text
    // that still does not fit is cut so that every text after it keeps a
    // line.
    static std::array<TLineSpan, kStatusLineCount> FlowStatusLines(const std::array<int, kStatusLineCount>& needed);
    Platform::RECT GetPictureRect(int iRow) const;
    // The hold overlay's place (size given) in the picture box's corner.
    Platform::RECT GetOverlayRect(int iRow, Platform::SIZE overlay) const;
    int HitTest(Platform::POINT point) const;

    // Scrolling. The range is 0 to the maximum; the bar shows when it is
    // not 0. True when the maximum changed.
    bool UpdateScrollRange();
    int32_t GetScrollMax() const { return m_iScrollMax; }
    bool IsScrollBarShown() const { return m_iScrollMax != 0; }
    int32_t GetScrollPos() const { return m_iScrollPos; }
    // The last position the bar takes: the maximum less a page.
    int32_t GetScrollLimit() const;
    // A WM_VSCROLL code (SB_); true when the position changed.
    bool VScroll(uint32_t uiCode, int32_t iTrackPos = 0);
    // Moves the least that shows the whole row; the move in pixels.
    int32_t ScrollIntoView(int iRow);

    // Selection. Each returns the row that became selected (the list
    // reports it to its parent), if any.
    std::optional<int> SelectOnly(int iRow);
    void ClearSelection();
    // Down (or Up) from the first selected row, wrapping at the ends.
    std::optional<int> SelectNext(bool bDown);
    std::optional<int> OnLButtonDown(Platform::POINT point, bool bCtrl, bool bShift);
    std::optional<int> OnLButtonUp(Platform::POINT point, bool bCtrl, bool bShift);
    std::optional<int> OnRButtonDown(Platform::POINT point);

    // Dragging with the left button held: true when this move starts it.
    bool OnDragMove(Platform::POINT point);
    bool IsDragging() const { return m_bDragging; }
    int GetDraggedItem() const { return m_iDragged; }
    void EndDrag();
    // -1 scroll up, 1 scroll down, 0 stay: where the pointer of a drag is.
    int AutoScrollDirection(Platform::POINT point) const;

private:
    std::vector<TActiveCallRow> m_rows;
    Platform::SIZE m_client;
    int32_t m_iScrollMax = 0;
    int32_t m_iScrollPos = 0;
    Platform::POINT m_press;
    bool m_bPressed = false;
    bool m_bDragging = false;
    int m_iDragged = -1;
};

} // namespace Zeq::Ng
