#pragma once
// The owner-drawn list of the history pane: items of 64 pixels with an
// icon and four lines (the lower two in the small HTML subset), selection
// with the Ctrl key, arrow keys that wrap around, wheel and key scrolling, a
// drag that scrolls at the edges, sorting, and account-page links. It talks
// to its parent as a list view does: WM_NOTIFY with LVN_ITEMCHANGED when an
// item becomes selected (lParam: the item) and NM_DBLCLK (an
// NMHISTORYLIST). The behaviour is CHistoryListModel's; this window feeds it
// the user's input and draws what it holds. GUI thread.
#include <array>
#include <map>
#include <memory>
#include <string>

#include "client/stores/controls/HistoryListModel.h"
#include "platform/ui/CommonControls.h"
#include "ui/controls/GdiImage.h"
#include "ui/controls/HtmlDraw.h"
#include "ui/skin/SkinImageV2.h"
#include "ui/skin/SkinnedPaneList.h"

namespace Zeq::Ng {

class SkinDocument;

// NM_DBLCLK of the list: the item under the pointer, null on empty space.
struct NMHISTORYLIST
{
    Platform::NMHDR hdr;
    CHistoryListModel::TItem* pItem = nullptr;
};

class CHistoryListCtrl : public Platform::CWnd, public ISkinnedPaneList, private IHistoryListHost
{
public:
    using TItem = CHistoryListModel::TItem;
    static constexpr const char* kClassName = "HistoryListCtrl";
    // The icons' pictures, slot by slot (resource type "PNG").
    static constexpr std::array<Platform::UINT, 25> kIconResources = {902, 901, 912, 911, 900, 899, 906, 905, 914,
        913, 910, 909, 904, 903, 923, 918, 916, 919, 917, 915, 920, 957, 958, 922, 921};

    CHistoryListCtrl();
    ~CHistoryListCtrl() override;

    bool Create(const Platform::RECT& rect, Platform::CWnd* pParent, Platform::UINT uiId,
        Platform::DWORD dwStyle = Platform::WS_VISIBLE);
    // The background from the skin's "bkcolor" of "CallList1", else the
    // window colour; the skin's images of "CallList1", drawn behind the
    // items.
    void ApplySkin(SkinDocument& skin) override;
    void SetDefaultColors();
    void SetBkColor(Platform::COLORREF colour);
    Platform::COLORREF GetBkColor() const { return m_background; }

    TItem* AddItem(uint32_t uiData);
    void DeleteItem(TItem* pItem);
    void DeleteItemByData(uint32_t uiData);
    void DeleteAllItems();
    // Empties the list, handing its items to the caller (to free later).
    std::vector<std::unique_ptr<TItem>> TakeAllItems();
    int GetItemCount() const { return m_model.GetItemCount(); }
    TItem* GetItem(int iIndex) const { return m_model.GetItem(iIndex); }
    TItem* FindItemByData(uint32_t uiData) const { return m_model.FindItemByData(uiData); }
    bool HasItem(const TItem* pItem) const { return m_model.HasItem(pItem); }
    static uint32_t GetItemData(const TItem* pItem) { return CHistoryListModel::GetItemData(pItem); }
    static int GetItemHeight() { return CHistoryListModel::kItemHeight; }

    void SetItemTitle(TItem* pItem, const std::string& sText);
    void SetItemSubtitle(TItem* pItem, const std::string& sText, int64_t iTime);
    void SetItemLine3(TItem* pItem, const std::string& sHtml);
    void SetItemLine4(TItem* pItem, const std::string& sHtml);
    void SetItemIcon(TItem* pItem, int32_t iIcon);
    static void SetItemAccountLink(TItem* pItem, bool bAccountLink) { CHistoryListModel::SetItemAccountLink(pItem, bAccountLink); }

    int GetSelectedCount() const { return m_model.GetSelectedCount(); }
    TItem* GetFirstSelectedItem() const { return m_model.GetFirstSelectedItem(); }
    TItem* GetNextSelectedItem(const TItem* pItem) const { return m_model.GetNextSelectedItem(pItem); }
    static bool IsItemSelected(const TItem* pItem) { return CHistoryListModel::IsItemSelected(pItem); }
    TItem* GetFocusedItem() const { return m_model.GetFocusedItem(); }
    TItem* HitTest(Platform::POINT point) const { return m_model.HitTest(point.x, point.y); }
    void SelectItem(TItem* pItem, bool bClearOthers, bool bRepaintAll);
    void DeselectItem(TItem* pItem, bool bRepaintAll);
    void ClearSelection();
    void SetFocusItem(TItem* pItem, bool bRepaintAll);
    void EnsureVisible(const TItem* pItem);
    void InvalidateItem(const TItem* pItem);
    TItem* GetNextItem(const TItem* pItem) const { return m_model.GetNextItem(pItem); }
    TItem* GetPreviousItem(const TItem* pItem) const { return m_model.GetPreviousItem(pItem); }
    int GetTopIndex(bool bPartlyVisible) const { return m_model.GetTopIndex(bPartlyVisible); }
    void SortItems(bool bAscending, int iSortMode);

    // What the vertical scroll bar stands at.
    int GetScrollPosition() const { return m_model.GetScrollPosition(); }
    int GetScrollMaximum() const { return m_model.GetScrollMaximum(); }

    bool PreTranslateMessage(Platform::MSG* pMsg) override;

protected:
    void PreSubclassWindow() override;
    void OnPaint();
    void OnSize(Platform::UINT uiType, int iWidth, int iHeight);
    void OnLButtonDown(Platform::UINT uiFlags, Platform::POINT point);
    void OnLButtonUp(Platform::UINT uiFlags, Platform::POINT point);
    void OnRButtonDown(Platform::UINT uiFlags, Platform::POINT point);
    void OnLButtonDblClk(Platform::UINT uiFlags, Platform::POINT point);
    void OnMouseMove(Platform::UINT uiFlags, Platform::POINT point);
    void OnKeyDown(Platform::UINT uiKey, Platform::UINT uiRepeat, Platform::UINT uiFlags);
    void OnTimer(Platform::UINT_PTR uiId);
    bool OnSetCursor(Platform::CWnd* pWnd, Platform::UINT uiHitTest, Platform::UINT uiMessage);
    Platform::LRESULT OnVScroll(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnMouseWheel(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnAccountPageAnswer(Platform::WPARAM wParam, Platform::LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    struct TRenderers
    {
        CHtmlDraw line3;
        CHtmlDraw line4;
    };

    // IHistoryListHost.
    void OnItemSelected(const void* pItem) override;
    void OnDoubleClick(const void* pItem) override;
    void SetTimer(uint32_t uiId, uint32_t uiMilliseconds) override { CWnd::SetTimer(uiId, uiMilliseconds); }
    void KillTimer(uint32_t uiId) override { CWnd::KillTimer(uiId); }
    std::string GetUserName() const override;
    bool CreateGuid(std::string& sGuid) override;
    bool SendRequest(CVoipSignalingMessageV2& message, uint16_t& uiQueryId) override;
    void CancelRequest(uint16_t uiQueryId) override;
    std::string GetAutoLogonUrl() const override;
    int GetConnectionMethod() const override;
    void OpenUrl(const std::string& sUrl) override;
    void ShellOpen(const std::string& sUrl) override;
    void OnScrollBarChanged(int iMaximum, int iPage, int iPosition) override;

    TRenderers& RenderersOf(const TItem* pItem);
    // The link of line 3 or 4 under the point; false when there is none.
    bool LinkAt(Platform::POINT point, std::string& sUrl);
    void UpdateScrollBar();

    CHistoryListModel m_model;
    CSkinImageList m_skinImages;
    std::array<CGdiImage, CHistoryListModel::kIconSlots> m_icons;
    Platform::COLORREF m_background;
    Platform::CFont m_titleFont;
    Platform::CFont m_subtitleFont;
    std::map<const TItem*, std::unique_ptr<TRenderers>> m_renderers;
};

} // namespace Zeq::Ng
