#pragma once
// The owner-drawn report list of skinned panes: rows in one colour pair or
// two alternating ones (also below the last row), a selection pair, a fixed
// row height, an optional image in the first column, and cells of several
// lines ("\r\n") drawn as a centred block: the first line in the list's
// font, the others smaller in grey; with link notification on, the third
// line is a blue underlined link, and a row may end in the link text of
// string 862. Clicks on the two links go to the notify window as messages
// of the caller's choice. CLockableHeader is its header, whose columns
// cannot be resized while it is locked. GUI thread.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/CommonControls.h"

namespace Zeq::Ng {

inline constexpr Platform::UINT kTrailingLinkStringId = 862;

class CLockableHeader : public Platform::CHeaderCtrl
{
public:
    // The notifications that start a resize: HDN_BEGINTRACKA/W and
    // HDN_DIVIDERDBLCLICKA/W.
    static constexpr Platform::UINT kBeginTrackA = static_cast<Platform::UINT>(-306);
    static constexpr Platform::UINT kBeginTrackW = static_cast<Platform::UINT>(-326);
    static constexpr Platform::UINT kDividerDblClickA = static_cast<Platform::UINT>(-305);
    static constexpr Platform::UINT kDividerDblClickW = static_cast<Platform::UINT>(-325);

    void SetLocked(bool bLocked) { m_bLocked = bLocked; }
    bool IsLocked() const { return m_bLocked; }

protected:
    bool OnChildNotify(Platform::UINT uiMsg, Platform::WPARAM wParam, Platform::LPARAM lParam,
        Platform::LRESULT* pResult) override;
    bool OnSetCursor(Platform::CWnd* pWnd, Platform::UINT uiHitTest, Platform::UINT uiMessage);
    DECLARE_MESSAGE_MAP()

private:
    bool m_bLocked = false;
};

class CSkinListCtrl : public Platform::CListCtrl
{
public:
    struct TItem
    {
        int iValue = 0;
        Platform::RECT trailingLink {};
        bool bTrailingLink = false;
    };

    CSkinListCtrl();
    ~CSkinListCtrl() override;

    void SetDefaultColors();
    void SetRowColors(Platform::COLORREF text, Platform::COLORREF background);
    void SetAlternateRowColors(Platform::COLORREF text1, Platform::COLORREF background1, Platform::COLORREF text2,
        Platform::COLORREF background2);
    void SetSelectionColors(Platform::COLORREF text, Platform::COLORREF background);
    bool SetSkinFont(int iHeight, const std::string& sFace);
    // -1 (and any height below one pixel) means 16.
    void SetItemHeight(int iHeight);
    int GetItemHeight() const { return m_iRowHeight; }
    // 0 as link-line message switches link notification off.
    void SetNotify(Platform::HWND hWnd, Platform::UINT uiLinkLineMsg, Platform::UINT uiTrailingLinkMsg);

    int InsertItem(int iIndex, const std::string& sText);
    bool DeleteItem(int iIndex);
    bool DeleteAllItems();
    int GetItemValue(int iIndex) const;
    void SetItemValue(int iIndex, int iValue);
    void ShowTrailingLink(int iIndex);
    bool IsSelected(int iIndex) const;
    void SetItemImage(int iIndex, int iImage);
    // The item whose link line or trailing link lies under the pointer; -1.
    int HitTestLinkLine() const;
    int HitTestTrailingLink() const;
    CLockableHeader& GetHeader() { return m_header; }

    void DrawItem(Platform::LPDRAWITEMSTRUCT pDraw) override;
    void MeasureItem(Platform::LPMEASUREITEMSTRUCT pMeasure) override;

protected:
    void PreSubclassWindow() override;
    Platform::LRESULT OnCreate(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnEraseBkgnd(Platform::WPARAM wParam, Platform::LPARAM lParam);
    void OnSize(Platform::UINT uiType, int iWidth, int iHeight);
    void OnDestroy();
    bool OnSetCursor(Platform::CWnd* pWnd, Platform::UINT uiHitTest, Platform::UINT uiMessage);
    void OnClick(Platform::NMHDR* pHeader, Platform::LRESULT* pResult);
    void OnDeleteItem(Platform::NMHDR* pHeader, Platform::LRESULT* pResult);
    DECLARE_MESSAGE_MAP()

private:
    TItem* RecordOf(int iIndex) const;
    void MakeFonts();
    void Repaint();
    Platform::POINT CursorInClient() const;
    // Row colours: text, background.
    void RowColours(int iIndex, bool bSelected, Platform::COLORREF& text, Platform::COLORREF& background) const;

    Platform::HWND m_hNotify = Platform::kNoWindow;
    Platform::UINT m_uiLinkLineMsg = 0;
    Platform::UINT m_uiTrailingLinkMsg = 0;
    // The link line of each item, relative to the item's top.
    std::map<int, Platform::RECT> m_linkLines;
    CLockableHeader m_header;
    int m_iPairs = 1;
    Platform::COLORREF m_background[2];
    Platform::COLORREF m_text[2];
    Platform::COLORREF m_selectedBackground;
    Platform::COLORREF m_selectedText;
    Platform::CFont m_font;
    Platform::CFont m_smallFont;
    Platform::CFont m_smallUnderlinedFont;
    int m_iRowHeight = 16;
    Platform::RECT m_imageRect {};
};

} // namespace Zeq::Ng
