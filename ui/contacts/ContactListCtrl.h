#pragma once
// The contact list window (class "ContactListCtrl"): draws the rows of its
// CContactListModel (group headers with counts, contacts with presence
// images and marks, open panels with numbers and a display picture, the
// most-used rows), scrolls with its own bar, searches through its search
// edit, edits names in place, and turns keys, clicks and drags into the
// model's selection and into messages to its owner. GUI thread only.
#include <array>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/ui/Controls.h"
#include "platform/ui/DragDrop.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Wnd.h"
#include "ui/contacts/ContactListModel.h"
#include "ui/controls/GdiImage.h"
#include "ui/skin/SkinImageV2.h"

namespace Zeq::Ng {

class SkinDocument;

// The contact editor's labels only show: the arrow over them.
class CContactListLabels : public Platform::CEdit
{
protected:
    bool OnSetCursor(Platform::CWnd* pWnd, Platform::UINT uiHitTest, Platform::UINT uiMessage);
    DECLARE_MESSAGE_MAP()
};

// The own vertical bar: a child window whose moves reach the list as
// WM_VSCROLL.
class CContactListScrollBar : public Platform::CWnd
{
protected:
    Platform::LRESULT OnVScroll(Platform::WPARAM wParam, Platform::LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

class CContactListCtrl : public Platform::CWnd, private Platform::IDropTarget
{
public:
    using TItem = CContactListModel::TItem;
    static constexpr std::string_view kClassName = "ContactListCtrl";
    static constexpr Platform::UINT kScrollBarId = 1000;
    static constexpr Platform::UINT kSearchEditId = 1001;
    static constexpr Platform::UINT kValuesEditId = 1446;
    static constexpr Platform::UINT kLabelsEditId = 1447;
    static constexpr Platform::UINT kGroupNameEditId = 1448;
    static constexpr int kLineHeight = 18;
    static constexpr int kSearchBoxHeight = 25;
    static constexpr int kFoundLineHeight = 20;
    // Timers by id.
    static constexpr Platform::UINT_PTR kTypeAheadTimer = 1;
    static constexpr Platform::UINT_PTR kHoverOpenTimer = 2;
    static constexpr Platform::UINT_PTR kAutoScrollTimer = 3;

    // The images a row's cell draws: a base and an overlay on it.
    enum class ERowImage
    {
        kNone,
        kPhoneContact,
        kOnline,
        kOffline,
        kReachable,
        kUnreachable,
        kStatusOnline,
        kStatusAway,
        kStatusNotAvailable,
        kStatusBusy,
        kTest,
        kMobileStatus,
        kCard,
        kCardNoNumber,
        kMobileContact,
    };
    struct TRowImageChoice
    {
        ERowImage eBase = ERowImage::kNone;
        ERowImage eOverlay = ERowImage::kNone;
        bool operator==(const TRowImageChoice&) const = default;
    };
    // By the row's type, status, contact flags and marks.
    static TRowImageChoice ChooseRowImages(const TItem* pItem);

    // The owner's messages in SetMessageTarget's order.
    enum EOwnerMessage
    {
        kSmsMarkClicked = 0,
        kChatMarkClicked,
        kNumberClicked,
        kGlobeClicked,
        kContactEdited,
        kGroupRenamed,
        kContactDropped,
        kGroupDropped,
        kOwnerMessageCount
    };
    // What the contact messages point at.
    struct TContactRef
    {
        std::string sUserName;
        int32_t iType = 0;
    };

    // A row's places as the last layout left them, in client coordinates.
    struct TRowRects
    {
        Platform::RECT rcRow;
        Platform::RECT rcHeader;
        Platform::RECT rcName;
        Platform::RECT rcSmsMark;
        Platform::RECT rcChatMark;
        std::array<Platform::RECT, CContactListModel::kNumbers> rcNumber {};
        std::array<Platform::RECT, CContactListModel::kNumbers> rcNumberIcon {};
    };

    CContactListCtrl();
    ~CContactListCtrl() override;

    bool Create(const Platform::RECT& rect, Platform::CWnd* pParent, Platform::UINT uiId,
        Platform::DWORD dwStyle = Platform::WS_VISIBLE);
    CContactListModel& Model() { return m_model; }
    const CContactListModel& Model() const { return m_model; }

    // Set-up by the owner.
    void SetImageList(const Platform::CImageList* pImageList);
    void SetMessageTarget(Platform::HWND hOwner, const std::array<Platform::UINT, kOwnerMessageCount>& messages);
    void LoadSkin(SkinDocument& skin);
    void ShowSearchBox(bool bShow);
    bool IsSearchBoxVisible() const { return m_bSearchBoxVisible; }
    // Sets the filter and shows the result.
    void SetFilter(std::string_view sText);

    // Geometry.
    static int GetItemHeight(const TItem* pItem);
    int GetTotalHeight() const;
    Platform::RECT GetListRect() const;
    void RepositionControls();
    void UpdateScrollBar();
    int GetScrollPosition() const { return m_iScrollPos; }
    int GetScrollMax() const { return m_iScrollMax; }
    bool IsScrollBarVisible() const;
    // Scrolls so the row is inside the list area.
    void EnsureVisible(const TItem* pItem);
    // Where the row lies at the present scroll position (its panel
    // included); empty for a row not shown.
    Platform::RECT GetItemRect(const TItem* pItem) const;
    TItem* HitTest(Platform::POINT point) const;
    // The rectangles of the row, laid out anew.
    TRowRects GetRowRects(const TItem* pItem);
    bool IsOverSmsMark(Platform::POINT point);
    bool IsOverChatMark(Platform::POINT point);
    // On an open panel; the number under the point.
    bool IsOverNumber(Platform::POINT point, std::string* psNumber);
    bool IsOverGlobe(Platform::POINT point, std::string* psNumber);

    // In-place editing of the first selected row.
    void StartEditing();
    void EndEditing(bool bApply);
    TItem* GetEditItem() const { return m_pEditItem; }
    bool IsDragging() const { return m_bDragging; }
    Platform::CEdit& GroupNameEdit() { return m_editGroupName; }
    Platform::CEdit& LabelsEdit() { return m_editLabels; }
    Platform::CEdit& ValuesEdit() { return m_editValues; }
    Platform::CEdit& SearchEdit() { return m_editSearch; }

    // The picture of the whole client area.
    void Paint(Platform::CDC& dc);
    // Repaints after the owner changed rows.
    void Refresh();
    // The model's operations that also close an editor, scroll or repaint.
    void RemoveItem(TItem* pItem);
    void DeleteItem(TItem* pItem) { RemoveItem(pItem); }
    void RemoveAll();
    void Sort(int iSortMode);

    bool PreTranslateMessage(Platform::MSG* pMsg) override;

protected:
    void PreSubclassWindow() override;
    void OnPaint();
    bool OnEraseBkgnd(Platform::CDC*) { return true; }
    void OnSize(Platform::UINT uiType, int iWidth, int iHeight);
    Platform::LRESULT OnVScroll(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnMouseWheel(Platform::WPARAM wParam, Platform::LPARAM lParam);
    void OnLButtonDown(Platform::UINT uiFlags, Platform::POINT point);
    void OnLButtonUp(Platform::UINT uiFlags, Platform::POINT point);
    void OnLButtonDblClk(Platform::UINT uiFlags, Platform::POINT point);
    void OnRButtonDown(Platform::UINT uiFlags, Platform::POINT point);
    void OnMouseMove(Platform::UINT uiFlags, Platform::POINT point);
    void OnMouseLeave();
    void OnKeyDown(Platform::UINT uiKey, Platform::UINT uiRepeat, Platform::UINT uiFlags);
    void OnTimer(Platform::UINT_PTR uiId);
    bool OnSetCursor(Platform::CWnd* pWnd, Platform::UINT uiHitTest, Platform::UINT uiMessage);
    void OnSearchChange();
    // A selection in the values field stops at its line's end.
    void OnValuesSelChange(Platform::NMHDR* pHeader, Platform::LRESULT* pResult);
    DECLARE_MESSAGE_MAP()

private:
    // The row walk of paint and hit tests: each shown row with its top,
    // indent and index in its parent; stop by returning true.
    template <class F>
    bool WalkRows(F&& visit) const;
    void InitControl();
    std::array<Platform::CEdit*, 3> Editors() { return {&m_editGroupName, &m_editLabels, &m_editValues}; }
    void LoadImages();
    void Scroll(int iNewPos);
    // Lays out one row at its top and indent; measures with the DC.
    TRowRects LayOut(Platform::CDC& dc, const TItem* pItem, int iTop, int iIndent) const;
    void DrawItem(Platform::CDC& dc, const TItem* pItem, int iTop, int iIndent, size_t uiIndex);
    void DrawHeader(Platform::CDC& dc, const TItem* pItem, const TRowRects& rects, int iIndent);
    void DrawContact(Platform::CDC& dc, const TItem* pItem, const TRowRects& rects, int iIndent, size_t uiIndex);
    void DrawPanel(Platform::CDC& dc, const TItem* pItem, const TRowRects& rects);
    void DrawRowImages(Platform::CDC& dc, const TItem* pItem, int x, int iTop);
    void DrawPicture(Platform::CDC& dc, const std::string& sUserName, int x, int y);
    void DrawImage(Platform::CDC& dc, const CGdiImage& image, int x, int y) const;
    // The contact row under the point, laid out; nullptr for none.
    TItem* ContactAt(Platform::POINT point, TRowRects& rects);
    // Which of the panel's numbers (or their call images) holds the point.
    bool NumberAt(Platform::POINT point, bool bIcon, std::string* psNumber);

    // Keys and selection.
    void SelectAlone(TItem* pItem);
    void StepSelection(bool bDown);
    void TypeAhead(char32_t chTyped);
    bool HandleEditorKey(Platform::MSG& msg);
    bool HandleValuesKey(Platform::UINT uiKey);
    void SelectValuesLine(int iLine);
    int ValuesLine() const;
    void SendOwner(EOwnerMessage eMessage, Platform::WPARAM wParam, Platform::LPARAM lParam);
    void SendClick(const TItem* pItem, EOwnerMessage eMessage, const std::string* psNumber);

    // Drag and drop.
    void StartDrag(Platform::POINT point);
    void BuildDragCursor();
    void UpdateHover(Platform::POINT point);
    void UpdateDropMarks(Platform::POINT point);
    void UpdateAutoScroll(Platform::POINT point);
    bool IsDragged(const TItem* pItem) const;
    bool OnDragOver(Platform::POINT point, const std::string& sBytes) override;
    void OnDragLeave() override;
    bool OnDrop(Platform::POINT point, const std::string& sBytes) override;
    void EndDrag();

    CContactListModel m_model;
    // Colours, fonts and images.
    std::array<Platform::COLORREF, 2> m_crText {};
    std::array<Platform::COLORREF, 2> m_crBack {};
    Platform::COLORREF m_crSelText = 0;
    Platform::COLORREF m_crSelBack = 0;
    Platform::CFont m_fontNormal;
    Platform::CFont m_fontUnderline;
    Platform::CFont m_fontBold;
    struct TRowImages;
    std::unique_ptr<TRowImages> m_pImages;
    Platform::CImageList m_ilNumberTypes;
    Platform::CImageList m_ilArrows;
    Platform::CImageList m_ilPane;
    Platform::SIZE m_imageSize {16, 16};
    CSkinImageList m_skinImages;

    // Child windows.
    CContactListScrollBar m_scrollBar;
    Platform::CEdit m_editSearch;
    Platform::CEdit m_editGroupName;
    CContactListLabels m_editLabels;
    Platform::CEdit m_editValues;
    bool m_bSearchBoxVisible = false;
    bool m_bCreating = false;
    int m_iScrollPos = 0;
    int m_iScrollMax = 0;

    // Owner messages.
    Platform::HWND m_hOwner = Platform::kNoWindow;
    std::array<Platform::UINT, kOwnerMessageCount> m_messages {};

    // Input state.
    TItem* m_pEditItem = nullptr;
    int m_iWheelLines = 3;
    Platform::POINT m_pressPoint {};
    TItem* m_pPressItem = nullptr;
    bool m_bPressed = false;
    TItem* m_pHot = nullptr;
    bool m_bMouseInside = false;
    // The drag.
    bool m_bDragging = false;
    TItem* m_pDragSource = nullptr;
    TItem* m_pDropTarget = nullptr;
    bool m_bValidDrop = false;
    int m_iAutoScroll = 0; // -1 up, 1 down
    std::vector<uint32_t> m_dragged;
    std::unordered_map<const TItem*, bool> m_dropMarks;
    Platform::HCURSOR m_hDragCursor = nullptr;
    Platform::POINT m_hoverPoint {};
};

} // namespace Zeq::Ng
