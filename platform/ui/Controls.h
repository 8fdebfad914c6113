#pragma once
// The standard controls' member classes: a CWnd bound to a "Button",
// "Edit", "Static", "ComboBox" or "ListBox" window (created by a dialog
// template or by Create), with the operations the dialogs use. Their
// parent hears of user actions as WM_COMMAND with the control's id and a
// notification code. Free of any toolkit.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/Wnd.h"

namespace Zeq::Platform {

// Notification codes (the high word of WM_COMMAND's wParam).
inline constexpr UINT BN_CLICKED = 0;
inline constexpr UINT STN_CLICKED = 0;
inline constexpr UINT EN_CHANGE = 0x0300;
// A multi-line edit's text scrolled, by any means.
inline constexpr UINT EN_HSCROLL = 0x0601;
inline constexpr UINT EN_VSCROLL = 0x0602;
inline constexpr UINT CBN_SELCHANGE = 1;
inline constexpr UINT CBN_EDITCHANGE = 5;
inline constexpr UINT LBN_SELCHANGE = 1;
inline constexpr UINT LBN_DBLCLK = 2;

// Styles the layer reads.
inline constexpr DWORD BS_PUSHBUTTON = 0x0000;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
inline constexpr DWORD BS_CHECKBOX = 0x0002;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
inline constexpr DWORD BS_RADIOBUTTON = 0x0004;
inline constexpr DWORD BS_3STATE = 0x0005;
inline constexpr DWORD BS_AUTO3STATE = 0x0006;
inline constexpr DWORD BS_GROUPBOX = 0x0007;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x0009;
inline constexpr DWORD BS_OWNERDRAW = 0x000B;
inline constexpr DWORD BS_TYPEMASK = 0x000F;
inline constexpr DWORD SS_CENTER = 0x0001;
inline constexpr DWORD SS_RIGHT = 0x0002;
inline constexpr DWORD SS_ICON = 0x0003;
inline constexpr DWORD SS_LEFTNOWORDWRAP = 0x000C;
inline constexpr DWORD SS_OWNERDRAW = 0x000D;
inline constexpr DWORD SS_ETCHEDHORZ = 0x0010;
inline constexpr DWORD SS_NOTIFY = 0x0100;
inline constexpr DWORD ES_CENTER = 0x0001;
inline constexpr DWORD ES_RIGHT = 0x0002;
inline constexpr DWORD ES_MULTILINE = 0x0004;
inline constexpr DWORD ES_PASSWORD = 0x0020;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr DWORD ES_READONLY = 0x0800;
inline constexpr DWORD ES_NUMBER = 0x2000;
inline constexpr DWORD CBS_SIMPLE = 0x0001;
inline constexpr DWORD CBS_DROPDOWN = 0x0002;
inline constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
inline constexpr DWORD CBS_OWNERDRAWFIXED = 0x0010;
inline constexpr DWORD CBS_OWNERDRAWVARIABLE = 0x0020;
inline constexpr DWORD CBS_OEMCONVERT = 0x0080;
inline constexpr DWORD CBS_SORT = 0x0100;
inline constexpr DWORD CBS_HASSTRINGS = 0x0200;
inline constexpr DWORD LBS_NOTIFY = 0x0001;
inline constexpr DWORD LBS_SORT = 0x0002;
inline constexpr DWORD LBS_MULTIPLESEL = 0x0008;
inline constexpr DWORD LBS_OWNERDRAWFIXED = 0x0010;
inline constexpr DWORD LBS_OWNERDRAWVARIABLE = 0x0020;
inline constexpr DWORD LBS_HASSTRINGS = 0x0040;
inline constexpr DWORD LBS_EXTENDEDSEL = 0x0800;

// Their messages (SendMessage); texts go in as const char* (UTF-8) and come
// out into a std::string* (CB_GETLBTEXT, LB_GETTEXT).
inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;
inline constexpr UINT EM_GETSEL = 0x00B0;
inline constexpr UINT EM_SETSEL = 0x00B1;
inline constexpr UINT EM_GETRECT = 0x00B2;
inline constexpr UINT EM_REPLACESEL = 0x00C2;
inline constexpr UINT EM_LIMITTEXT = 0x00C5;
inline constexpr UINT EM_SETLIMITTEXT = EM_LIMITTEXT;
inline constexpr UINT EM_SETREADONLY = 0x00CF;
inline constexpr UINT EM_GETLIMITTEXT = 0x00D5;
inline constexpr UINT EM_POSFROMCHAR = 0x00D6;
inline constexpr UINT EM_CHARFROMPOS = 0x00D7;
inline constexpr UINT CB_LIMITTEXT = 0x0141;
inline constexpr UINT CB_ADDSTRING = 0x0143;
inline constexpr UINT CB_DELETESTRING = 0x0144;
inline constexpr UINT CB_GETCOUNT = 0x0146;
inline constexpr UINT CB_GETCURSEL = 0x0147;
inline constexpr UINT CB_GETLBTEXT = 0x0148;
inline constexpr UINT CB_GETLBTEXTLEN = 0x0149;
inline constexpr UINT CB_INSERTSTRING = 0x014A;
inline constexpr UINT CB_RESETCONTENT = 0x014B;
inline constexpr UINT CB_SELECTSTRING = 0x014D;
inline constexpr UINT CB_SETCURSEL = 0x014E;
inline constexpr UINT CB_GETITEMDATA = 0x0150;
inline constexpr UINT CB_SETITEMDATA = 0x0151;
inline constexpr UINT CB_FINDSTRINGEXACT = 0x0158;
inline constexpr UINT LB_ADDSTRING = 0x0180;
inline constexpr UINT LB_INSERTSTRING = 0x0181;
inline constexpr UINT LB_DELETESTRING = 0x0182;
inline constexpr UINT LB_RESETCONTENT = 0x0184;
inline constexpr UINT LB_SETSEL = 0x0185;
inline constexpr UINT LB_SETCURSEL = 0x0186;
inline constexpr UINT LB_GETSEL = 0x0187;
inline constexpr UINT LB_GETCURSEL = 0x0188;
inline constexpr UINT LB_GETTEXT = 0x0189;
inline constexpr UINT LB_GETTEXTLEN = 0x018A;
inline constexpr UINT LB_GETCOUNT = 0x018B;
inline constexpr UINT LB_SELECTSTRING = 0x018C;
inline constexpr UINT LB_GETSELCOUNT = 0x0190;
inline constexpr UINT LB_ITEMFROMPOINT = 0x01A9;
inline constexpr UINT LB_GETITEMDATA = 0x0199;
inline constexpr UINT LB_SETITEMDATA = 0x019A;
inline constexpr UINT LB_FINDSTRINGEXACT = 0x01A2;

inline constexpr int BST_UNCHECKED = 0;
inline constexpr int BST_CHECKED = 1;
inline constexpr int BST_INDETERMINATE = 2;
inline constexpr int CB_ERR = -1;
inline constexpr int LB_ERR = -1;

// A multi-line edit's caret or selection moved: WM_NOTIFY with this code
// to the parent, lParam a SELCHANGE.
inline constexpr UINT EN_SELCHANGE = 0x0702;
struct CHARRANGE
{
    int32_t cpMin = 0;
    int32_t cpMax = 0;
};
struct SELCHANGE
{
    NMHDR nmhdr;
    CHARRANGE chrg;
};

// The check of a dialog's button by its id: BST_ values.
int IsDlgButtonChecked(const CWnd& dialog, UINT uiId);
bool CheckDlgButton(CWnd& dialog, UINT uiId, int iCheck);

class CButton : public CWnd
{
public:
    int GetCheck() const;
    void SetCheck(int iCheck);
};

// A static's icon (SS_ICON).
inline constexpr UINT STM_SETICON = 0x0170;
inline constexpr UINT STM_GETICON = 0x0171;

class CStatic : public CWnd
{
public:
    // Shows the icon (nullptr: none); the previous one. The caller keeps
    // owning the icon.
    HICON SetIcon(HICON hIcon);
    HICON GetIcon() const;
};

class CEdit : public CWnd
{
public:
    // Character positions; -1 as end selects to the end.
    void SetSel(int iStart, int iEnd);
    void GetSel(int& iStart, int& iEnd) const;
    void ReplaceSel(std::string_view sText);
    // Adds the text at the end, read-only or not, and leaves the caret after
    // it: a selection of the end replaced, in one step. The view scrolls to
    // the caret only when the caret was elsewhere: a caller that shows the
    // end scrolls there itself.
    void AppendText(std::string_view sText);
    void LimitText(int iMax);
    int GetLimitText() const;
    // The character nearest a client point: its index (low word) and line
    // (high word), as EM_CHARFROMPOS answers.
    int CharFromPos(POINT point) const;
    // The top-left corner of a character in client coordinates; -1, -1
    // for an index past the text.
    POINT PosFromChar(UINT uiChar) const;
    // The index of the character nearest a client point, unpacked, so it
    // holds past 65,535.
    size_t CharIndexFromPos(POINT point) const;
    // The formatting rectangle: where the text lies, in client coordinates.
    void GetRect(RECT* pRect) const;
    bool SetReadOnly(bool bReadOnly = true);
    // A grey hint shown while the edit is empty.
    void SetCueBanner(std::string_view sText);
};

// The list of a combo box or list box: sorted styles insert in order
// (without regard to case); operations outside the list give CB_ERR/LB_ERR.
class CListItems : public CWnd
{
public:
    int AddString(std::string_view sText);
    int InsertString(int iIndex, std::string_view sText);
    int DeleteString(int iIndex);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    // -1 clears the selection; CB_ERR/LB_ERR for another index out of range.
    int SetCurSel(int iIndex);
    int FindStringExact(int iStartAfter, std::string_view sText) const;
    int SelectString(int iStartAfter, std::string_view sText);
    int SetItemData(int iIndex, uintptr_t uiData);
    uintptr_t GetItemData(int iIndex) const;
    // False for an index outside the list.
    bool ItemText(int iIndex, std::string& sText) const;
};

class CComboBox : public CListItems
{
public:
    int GetLBText(int iIndex, std::string& sText) const;
    void LimitText(int iMax);
    // The hint of the box's edit field, shown while it is empty.
    void SetCueBanner(std::string_view sText);
    // How many entries the drop-down list shows before it scrolls.
    void SetMinVisibleItems(int iCount);
    // The drop-down list: open or closed, the entry highlighted in it (-1
    // when closed) and the entry under a screen point (-1 when none).
    void ShowDropDown(bool bShow = true);
    bool GetDroppedState() const;
    int GetDroppedHighlight() const;
    int ItemFromDroppedPoint(POINT screen) const;
};

class CListBox : public CListItems
{
public:
    int GetText(int iIndex, std::string& sText) const;
    // Multiple-selection boxes.
    int GetSel(int iIndex) const;
    int SetSel(int iIndex, bool bSelect = true);
    int GetSelCount() const;
    // The item nearest a client point; bOutside when the point is below
    // the last item or outside the box.
    int ItemFromPoint(POINT point, bool& bOutside) const;
};

} // namespace Zeq::Platform

#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(::Zeq::Platform::EN_CHANGE, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(::Zeq::Platform::CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(::Zeq::Platform::CBN_EDITCHANGE, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(::Zeq::Platform::LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(::Zeq::Platform::LBN_DBLCLK, id, memberFxn)
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(::Zeq::Platform::STN_CLICKED, id, memberFxn)
