#pragma once
// The common controls' member classes over Qt widgets: the report list
// ("SysListView32"), the trackbar ("msctls_trackbar32"), the progress bar
// ("msctls_progress32"), the tab control ("SysTabControl32"), the status
// bar ("msctls_statusbar32") and tool tips ("tooltips_class32"). User
// actions reach the parent as WM_NOTIFY (lists, tabs) or WM_HSCROLL/
// WM_VSCROLL (trackbars). Free of any toolkit.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/Gdi.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Wnd.h"

namespace Zeq::Platform {

using DWORD_PTR = uintptr_t;

inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;

// Messages (SendMessage); SB_GETTEXT's and HDM_GETITEM's lParam is a
// std::string*, HDM_SETITEM's a const char*: a header item's text by index.
inline constexpr UINT TBM_GETPOS = 0x0400;
inline constexpr UINT TBM_GETRANGEMIN = 0x0401;
inline constexpr UINT TBM_GETRANGEMAX = 0x0402;
inline constexpr UINT TBM_SETPOS = 0x0405;
inline constexpr UINT TBM_SETRANGE = 0x0406;
inline constexpr UINT PBM_SETPOS = 0x0402;
inline constexpr UINT PBM_SETSTEP = 0x0404;
inline constexpr UINT PBM_STEPIT = 0x0405;
inline constexpr UINT PBM_SETRANGE32 = 0x0406;
inline constexpr UINT PBM_GETPOS = 0x0408;
inline constexpr UINT SB_SETTEXT = 0x0401;
inline constexpr UINT SB_GETTEXT = 0x0402;
inline constexpr UINT SB_GETTEXTLENGTH = 0x0403;
inline constexpr UINT SB_SETPARTS = 0x0404;
inline constexpr UINT SB_GETPARTS = 0x0406;
inline constexpr UINT TTM_ACTIVATE = 0x0401;
inline constexpr UINT TTM_RELAYEVENT = 0x0407;
inline constexpr UINT TTM_SETTIPBKCOLOR = 0x0413;
inline constexpr UINT TTM_SETTIPTEXTCOLOR = 0x0414;
inline constexpr UINT TTM_GETTIPBKCOLOR = 0x0416;
inline constexpr UINT TTM_GETTIPTEXTCOLOR = 0x0417;
inline constexpr UINT TTM_SETMAXTIPWIDTH = 0x0418;
inline constexpr UINT TCM_GETITEMCOUNT = 0x1304;
inline constexpr UINT TCM_GETCURSEL = 0x130B;
inline constexpr UINT TCM_SETCURSEL = 0x130C;
inline constexpr UINT HDM_GETITEMCOUNT = 0x1200;
inline constexpr UINT HDM_GETITEM = 0x1203;
inline constexpr UINT HDM_SETITEM = 0x1204;
inline constexpr UINT LVM_GETITEMCOUNT = 0x1004;
inline constexpr UINT LVM_DELETEITEM = 0x1008;
inline constexpr UINT LVM_DELETEALLITEMS = 0x1009;
inline constexpr UINT LVM_GETNEXTITEM = 0x100C;
inline constexpr UINT LVM_GETITEMRECT = 0x100E;
inline constexpr UINT LVM_HITTEST = 0x1012;
inline constexpr UINT LVM_GETSUBITEMRECT = 0x1038;
inline constexpr UINT LVM_SORTITEMS = 0x1030;
inline constexpr UINT LVM_GETSELECTEDCOUNT = 0x1032;
inline constexpr UINT LVM_SETEXTENDEDLISTVIEWSTYLE = 0x1036;
inline constexpr UINT LVM_GETEXTENDEDLISTVIEWSTYLE = 0x1037;

// WM_NOTIFY codes.
inline constexpr UINT NM_CLICK = static_cast<UINT>(-2);
inline constexpr UINT NM_DBLCLK = static_cast<UINT>(-3);
inline constexpr UINT NM_RCLICK = static_cast<UINT>(-5);
inline constexpr UINT LVN_ITEMCHANGED = static_cast<UINT>(-101);
inline constexpr UINT LVN_DELETEITEM = static_cast<UINT>(-103);
inline constexpr UINT LVN_COLUMNCLICK = static_cast<UINT>(-108);
inline constexpr UINT NM_CUSTOMDRAW = static_cast<UINT>(-12);
// The header's codes, as an 8-bit build numbers them.
inline constexpr UINT HDN_ITEMCLICK = static_cast<UINT>(-302);
inline constexpr UINT HDN_DIVIDERDBLCLICK = static_cast<UINT>(-305);
inline constexpr UINT HDN_BEGINTRACK = static_cast<UINT>(-306);
inline constexpr UINT HDN_ENDTRACK = static_cast<UINT>(-307);
inline constexpr UINT TCN_SELCHANGE = static_cast<UINT>(-551);
inline constexpr UINT DTN_DATETIMECHANGE = static_cast<UINT>(-759);

// Custom draw of the report list, buttons and trackbars: the stages asked
// and the answers.
inline constexpr DWORD CDDS_PREPAINT = 0x00000001;
inline constexpr DWORD CDDS_PREERASE = 0x00000003;
inline constexpr DWORD CDDS_ITEM = 0x00010000;
inline constexpr DWORD CDDS_ITEMPREPAINT = CDDS_ITEM | CDDS_PREPAINT;
inline constexpr DWORD CDDS_SUBITEM = 0x00020000;
inline constexpr LRESULT CDRF_DODEFAULT = 0x00;
inline constexpr LRESULT CDRF_SKIPDEFAULT = 0x04;
inline constexpr LRESULT CDRF_NOTIFYITEMDRAW = 0x20;
inline constexpr LRESULT CDRF_NOTIFYSUBITEMDRAW = 0x20;
inline constexpr UINT CDIS_SELECTED = 0x0001;
inline constexpr UINT CDIS_FOCUS = 0x0010;
// A trackbar's parts, as dwItemSpec of its item stage.
inline constexpr DWORD_PTR TBCD_TICS = 1;
inline constexpr DWORD_PTR TBCD_THUMB = 2;
inline constexpr DWORD_PTR TBCD_CHANNEL = 3;
inline constexpr COLORREF CLR_DEFAULT = 0xFF000000u;

// List items.
inline constexpr UINT LVIS_FOCUSED = 0x0001;
inline constexpr UINT LVIS_SELECTED = 0x0002;
inline constexpr UINT LVIF_TEXT = 0x0001;
inline constexpr UINT LVIF_IMAGE = 0x0002;
inline constexpr UINT LVIF_PARAM = 0x0004;
inline constexpr UINT LVIF_STATE = 0x0008;
// SetImageList's kinds; a report list shows the small list's images.
inline constexpr int LVSIL_NORMAL = 0;
inline constexpr int LVSIL_SMALL = 1;
inline constexpr UINT LVNI_ALL = 0x0000;
inline constexpr UINT LVNI_FOCUSED = 0x0001;
inline constexpr UINT LVNI_SELECTED = 0x0002;
inline constexpr int LVCFMT_LEFT = 0;
inline constexpr int LVCFMT_RIGHT = 1;
inline constexpr int LVCFMT_CENTER = 2;
inline constexpr DWORD LVS_REPORT = 0x0001;
inline constexpr DWORD LVS_SINGLESEL = 0x0004;
inline constexpr DWORD LVS_SHOWSELALWAYS = 0x0008;
inline constexpr DWORD LVS_SORTASCENDING = 0x0010;
inline constexpr DWORD LVS_OWNERDRAWFIXED = 0x0400;
inline constexpr DWORD LVS_NOCOLUMNHEADER = 0x4000;
inline constexpr DWORD LVS_EX_GRIDLINES = 0x0001;
inline constexpr DWORD LVS_EX_FULLROWSELECT = 0x0020;

// Trackbar scroll codes (the low word of WM_HSCROLL's wParam).
inline constexpr UINT TB_LINEUP = 0;
inline constexpr UINT TB_LINEDOWN = 1;
inline constexpr UINT TB_PAGEUP = 2;
inline constexpr UINT TB_PAGEDOWN = 3;
inline constexpr UINT TB_THUMBPOSITION = 4;
inline constexpr UINT TB_THUMBTRACK = 5;
inline constexpr UINT TB_TOP = 6;
inline constexpr UINT TB_BOTTOM = 7;
inline constexpr UINT TB_ENDTRACK = 8;
inline constexpr DWORD TBS_VERT = 0x0002;

struct NMLISTVIEW
{
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    POINT ptAction;
    LPARAM lParam = 0;
};
using NMITEMACTIVATE = NMLISTVIEW;

struct NMHEADER
{
    NMHDR hdr;
    int iItem = -1;
    int iButton = 0;
    void* pitem = nullptr;
};

// The header of a report list: the list's child window with id 0.
class CHeaderCtrl : public CWnd
{
public:
    int GetItemCount() const;
    // False for an index outside the header.
    bool GetItemText(int iItem, std::string& sText) const;
    bool SetItemText(int iItem, std::string_view sText);
};

class CDC;

struct NMCUSTOMDRAW
{
    NMHDR hdr;
    DWORD dwDrawStage = 0;
    // A list's: a DC of no surface, its colours read; a button's or
    // trackbar's paints on the control.
    CDC* hdc = nullptr;
    RECT rc;
    DWORD_PTR dwItemSpec = 0;
    UINT uItemState = 0;
    LPARAM lItemlParam = 0;
};

// Item stages: colours the parent may set; CLR_DEFAULT keeps the style's.
struct NMLVCUSTOMDRAW
{
    NMCUSTOMDRAW nmcd;
    COLORREF clrText = CLR_DEFAULT;
    COLORREF clrTextBk = CLR_DEFAULT;
    int iSubItem = 0;
};

// Item rectangles and hit tests.
inline constexpr int LVIR_BOUNDS = 0;
inline constexpr int LVIR_ICON = 1;
inline constexpr int LVIR_LABEL = 2;
inline constexpr UINT LVHT_NOWHERE = 0x0001;
inline constexpr UINT LVHT_ONITEMLABEL = 0x0004;
inline constexpr UINT LVHT_ONITEM = 0x000E;

struct LVHITTESTINFO
{
    POINT pt;
    UINT flags = 0;
    int iItem = -1;
    int iSubItem = 0;
};

// One item (iSubItem 0) or cell: the members mask names are read or set.
struct LVITEM
{
    UINT mask = 0;
    int iItem = 0;
    int iSubItem = 0;
    UINT state = 0;
    UINT stateMask = 0;
    std::string sText;
    int iImage = 0;
    LPARAM lParam = 0;
};

using PFNLVCOMPARE = int (*)(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);

class CListCtrl : public CWnd
{
public:
    int InsertColumn(int iColumn, std::string_view sHeading, int iFormat = LVCFMT_LEFT, int iWidth = -1);
    bool DeleteColumn(int iColumn);
    int GetColumnWidth(int iColumn) const;
    bool SetColumnWidth(int iColumn, int iWidth);
    // With LVS_SORTASCENDING the item goes where its text sorts; the
    // index it got, -1 on failure.
    int InsertItem(int iItem, std::string_view sText);
    int InsertItem(int iItem, std::string_view sText, int iImage);
    int InsertItem(const LVITEM* pItem);
    bool SetItem(const LVITEM* pItem);
    // Fills what pItem->mask asks for; false for an item outside the list.
    bool GetItem(LVITEM* pItem) const;
    // The list keeps the handle, not the object; the previous list's view
    // (nullptr for none), valid until the next call.
    CImageList* SetImageList(CImageList* pImageList, int iType);
    CImageList* GetImageList(int iType) const;
    bool SetItemText(int iItem, int iSubItem, std::string_view sText);
    std::string GetItemText(int iItem, int iSubItem) const;
    bool SetItemData(int iItem, DWORD_PTR uiData);
    DWORD_PTR GetItemData(int iItem) const;
    // LVN_DELETEITEM for each item that goes.
    bool DeleteItem(int iItem);
    bool DeleteAllItems();
    int GetItemCount() const;
    // The next item after iStart (-1: from the start) with the flags.
    int GetNextItem(int iStart, UINT uiFlags) const;
    bool SetItemState(int iItem, UINT uiState, UINT uiMask);
    UINT GetItemState(int iItem, UINT uiMask) const;
    int GetSelectedCount() const;
    bool EnsureVisible(int iItem, bool bPartialOk);
    DWORD SetExtendedStyle(DWORD dwExStyle);
    DWORD GetExtendedStyle() const;
    // Orders the items by the callback on their item data.
    bool SortItems(PFNLVCOMPARE pfnCompare, LPARAM lParamSort);
    // Rectangles in the list's client coordinates (below the header):
    // LVIR_BOUNDS the whole row, LVIR_LABEL (and LVIR_ICON) column 0's
    // cell. False for an item outside the list.
    bool GetItemRect(int iItem, RECT* pRect, int iCode) const;
    bool GetSubItemRect(int iItem, int iSubItem, int iCode, RECT& rect) const;
    // The item at a client point, or -1 (flags LVHT_NOWHERE).
    int HitTest(POINT point, UINT* pFlags = nullptr) const;
    // The header window (child id 0), to subclass with a CHeaderCtrl.
    CWnd* GetHeaderCtrl() const;
};

struct TLocalTime;

// "SysDateTimePick32": a date (or, with DTS_TIMEFORMAT, a time) editor;
// DTN_DATETIMECHANGE when the user changes it.
inline constexpr DWORD DTS_TIMEFORMAT = 0x0009;
inline constexpr DWORD GDT_VALID = 0;

class CDateTimeCtrl : public CWnd
{
public:
    // GDT_VALID, or -1 without a window.
    DWORD GetTime(TLocalTime* pTime) const;
    bool SetTime(const TLocalTime* pTime);
    // Qt's date/time format letters ("yyyy-MM-dd", "HH:mm").
    bool SetFormat(std::string_view sFormat);
    // Either end may be null (open); the time shown is kept inside.
    bool SetRange(const TLocalTime* pMin, const TLocalTime* pMax);
};

class CSliderCtrl : public CWnd
{
public:
    void SetRange(int iMin, int iMax, bool bRedraw = false);
    void GetRange(int& iMin, int& iMax) const;
    void SetPos(int iPos);
    int GetPos() const;
    void SetPageSize(int iSize);
    void SetLineSize(int iSize);
};

class CProgressCtrl : public CWnd
{
public:
    void SetRange32(int iLower, int iUpper);
    int SetPos(int iPos);
    int GetPos() const;
    int SetStep(int iStep);
    int StepIt();
};

class CTabCtrl : public CWnd
{
public:
    int InsertItem(int iItem, std::string_view sText);
    int InsertItem(int iItem, std::string_view sText, int iImage);
    int InsertItem(const LVITEM* pItem);
    bool SetItem(const LVITEM* pItem);
    // Fills what pItem->mask asks for; false for an item outside the list.
    bool GetItem(LVITEM* pItem) const;
    // The list keeps the handle, not the object; the previous list's view
    // (nullptr for none), valid until the next call.
    CImageList* SetImageList(CImageList* pImageList, int iType);
    CImageList* GetImageList(int iType) const;
    bool DeleteItem(int iItem);
    int GetItemCount() const;
    int GetCurSel() const;
    int SetCurSel(int iItem);
};

class CStatusBarCtrl : public CWnd
{
public:
    // The right edges of the parts; -1 stretches the last to the end.
    bool SetParts(int iParts, const int* pRightEdges);
    bool SetText(std::string_view sText, int iPart, int iType = 0);
    // How many parts; their right edges into pRightEdges (up to iParts).
    int GetParts(int iParts, int* pRightEdges) const;
    std::string GetText(int iPart) const;
    // The part shows the icon in place of its text until nullptr takes it
    // away. The caller keeps the icon.
    bool SetIcon(int iPart, HICON hIcon);
    HICON GetIcon(int iPart) const;
};

// A tool whose text is asked for each time its tip shows: its owner gets
// WM_NOTIFY with TTN_NEEDTEXT and this record (hdr.idFrom the tool's
// handle, uFlags TTF_IDISHWND); the text lpszText points at when the
// handler returns shows, none when it is empty.
inline constexpr UINT TTN_NEEDTEXT = static_cast<UINT>(-520);
inline constexpr UINT TTF_IDISHWND = 0x0001;
struct NMTTDISPINFO
{
    NMHDR hdr;
    const char* lpszText = nullptr;
    UINT uFlags = 0;
};

class CToolTipCtrl : public CWnd
{
public:
    bool Create(CWnd* pParent, DWORD dwStyle = 0);
    bool AddTool(CWnd* pWnd, std::string_view sText);
    // The text comes from the owner's TTN_NEEDTEXT answer.
    bool AddTextRequestTool(CWnd* pWnd);
    void UpdateTipText(std::string_view sText, CWnd* pWnd);
    void DelTool(CWnd* pWnd);
    void Activate(bool bActivate);
    // Hides the tip shown now, as when the pointer left its tool.
    void Pop();
    // The tip's colours; until set, the system's tooltip colours.
    void SetTipBkColor(COLORREF colour);
    void SetTipTextColor(COLORREF colour);
    COLORREF GetTipBkColor() const;
    COLORREF GetTipTextColor() const;
    // Longer texts wrap at this width in pixels; -1 for no wrapping. Answers
    // the width before.
    int SetMaxTipWidth(int iWidth);
    // The tools' own widgets see the pointer, so a relayed message changes
    // nothing; kept for callers written against relaying.
    void RelayEvent(const MSG* pMsg);
};

} // namespace Zeq::Platform
