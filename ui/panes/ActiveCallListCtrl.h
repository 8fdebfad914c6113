#pragma once
// The owner-drawn list of the calls in progress (window class
// "ActiveCallListCtrl"): rows of 88 pixels with a picture, a bold name,
// status and rate lines, a line with one link and the start time and
// duration on the right. It scrolls in pixels, keeps its own selection and
// reports selections (LVN_ITEMCHANGED) and double clicks (NM_DBLCLK) to its
// parent as a list view does. The rows' logic is CActiveCallListModel's; this
// paints it and turns window messages into its calls. GUI thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Wnd.h"
#include "ui/controls/GdiImage.h"
#include "ui/controls/HtmlDraw.h"
#include "ui/panes/ActiveCallListModel.h"
#include "ui/skin/SkinnedPaneList.h"

namespace Zeq::Ng {

class CActiveCallListCtrl : public Platform::CWnd, public ISkinnedPaneList
{
public:
    static constexpr std::string_view kClassName = "ActiveCallListCtrl";
    static constexpr Platform::UINT kHoldImageId = 895;
    static constexpr Platform::UINT kDefaultPictureId = 1111;
    static constexpr Platform::UINT_PTR kAutoScrollTimer = 3;

    // A click on a row's link: the row's data, the link's address and
    // whether the row asks for the account page instead.
    using TLinkHandler = std::function<void(int32_t iData, const std::string& sUrl, bool bAccountLink)>;

    CActiveCallListCtrl();
    ~CActiveCallListCtrl() override;

    // Background colour and images of the skin's list "activecalllist".
    void LoadSkin(SkinDocument& skin);
    void ApplySkin(SkinDocument& skin) override { LoadSkin(skin); }
    void ResetColors();
    void SetLinkHandler(TLinkHandler handler) { m_onLink = std::move(handler); }

    // Rows; indexes as the model's.
    int AddItem(int32_t iData);
    void RemoveItemByData(int32_t iData);
    void DeleteAllItems();
    const CActiveCallListModel& Model() const { return m_model; }
    int GetItemCount() const { return m_model.GetItemCount(); }
    int FindItemByData(int32_t iData) const { return m_model.FindItemByData(iData); }
    int32_t GetItemData(int iRow) const { return m_model.GetItemData(iRow); }
    bool IsItemSelected(int iRow) const { return m_model.IsItemSelected(iRow); }
    int GetFirstSelectedItem() const { return m_model.GetFirstSelectedItem(); }
    int GetNextSelectedItem(int iAfter) const { return m_model.GetNextSelectedItem(iAfter); }
    int GetSelectedCount() const { return m_model.GetSelectedCount(); }
    // Each repaints only what changed.
    void SetItemText(int iRow, ECallRowText eText, const std::string& sText);
    void SetItemOnHold(int iRow, bool bOnHold);
    void SetItemPicture(int iRow, const CGdiImage& picture);
    void SetItemAccountLink(int iRow, bool bOn) { m_model.SetItemAccountLink(iRow, bOn); }

    // The picture of the client area, as the window paints it.
    void Paint(Platform::CDC& dc);

protected:
    void PreSubclassWindow() override;
    bool PreTranslateMessage(Platform::MSG* pMsg) override;
    void OnPaint();
    bool OnEraseBkgnd(Platform::CDC*) { return true; }
    void OnSize(Platform::UINT uiType, int iWidth, int iHeight);
    Platform::LRESULT OnVScroll(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnMouseWheel(Platform::WPARAM wParam, Platform::LPARAM lParam);
    void OnKeyDown(Platform::UINT uiKey, Platform::UINT uiRepeat, Platform::UINT uiFlags);
    void OnLButtonDown(Platform::UINT uiFlags, Platform::POINT point);
    void OnLButtonUp(Platform::UINT uiFlags, Platform::POINT point);
    void OnRButtonDown(Platform::UINT uiFlags, Platform::POINT point);
    void OnLButtonDblClk(Platform::UINT uiFlags, Platform::POINT point);
    void OnMouseMove(Platform::UINT uiFlags, Platform::POINT point);
    bool OnSetCursor(Platform::CWnd* pWnd, Platform::UINT uiHitTest, Platform::UINT uiMessage);
    void OnTimer(Platform::UINT_PTR uiId);
    DECLARE_MESSAGE_MAP()

private:
    // What a row draws beyond its texts.
    struct TRowArt
    {
        CGdiImage picture;
        CHtmlDraw linkRenderer;
    };

    // The status and rate texts, wrapped where one is wider than the row
    // and there are lines to spare (CActiveCallListModel::FlowStatusLines).
    void DrawStatusLines(Platform::CDC& dc, int iRow);
    // The start time wrapped at its blanks over the duration.
    void DrawStartTime(Platform::CDC& dc, int iRow);
    void UpdateScrollBar();
    // Repaints after the model scrolled (the bar follows).
    void AfterScroll();
    void InvalidateRow(int iRow);
    void Notify(std::optional<int> selected);
    // The row whose link lies under the point, -1 for none.
    int LinkRowAt(Platform::POINT point, std::string* pUrl) const;
    void UpdateAutoScroll(Platform::POINT point);

    CActiveCallListModel m_model;
    std::vector<std::unique_ptr<TRowArt>> m_art;
    Platform::COLORREF m_background;
    CGdiImage m_holdImage;
    CGdiImage m_defaultPicture;
    Platform::CFont m_nameFont;
    Platform::CFont m_timeFont;
    Platform::CFont m_lineFont;
    TLinkHandler m_onLink;
    int m_iAutoScroll = 0;
    Platform::POINT m_dragPoint;
    int m_iWheelLines = 3;
};

} // namespace Zeq::Ng
