#pragma once
// A window in the shape the dialogs and controls are written in: a window
// handle of platform/winmsg bound to a Qt widget of the user-interface layer,
// with a static message map per class. Qt's events arrive as numeric
// messages; a map entry of the class or of a base handles one, and what no
// entry handles (or what a handler passes on with Default) gets the widget's
// own behaviour.
//
// Windows belong to the thread that created them (the GUI thread). Every
// member works there only and fails (false, 0 or nullptr) elsewhere; other
// threads reach a window through PostMessage, SendNotifyMessage and IsWindow
// of platform/winmsg.
#include <string>
#include <string_view>

#include "platform/ui/Gdi.h"
#include "platform/ui/UiTypes.h"

namespace Zeq::Platform {

class CWnd;

// A map entry calls its handler through a small function the entry macro
// writes, which unpacks wParam and lParam into the handler's parameters.
using TMessageCall = LRESULT (*)(CWnd& wnd, WPARAM wParam, LPARAM lParam);

struct TMessageMapEntry
{
    UINT uiMsg;
    UINT uiCode;
    UINT uiIdFirst;
    UINT uiIdLast;
    TMessageCall pfnCall; // nullptr ends the table
};

struct TMessageMap
{
    const TMessageMap* (*pfnGetBaseMap)();
    const TMessageMapEntry* pEntries;
};

class CWindowRecord;
class CDC;
class CMenu;

inline constexpr UINT CTLCOLOR_EDIT = 1;
inline constexpr UINT CTLCOLOR_LISTBOX = 2;
inline constexpr UINT CTLCOLOR_BTN = 3;
inline constexpr UINT CTLCOLOR_DLG = 4;
inline constexpr UINT CTLCOLOR_STATIC = 6;

// Owner draw: what WM_DRAWITEM and WM_MEASUREITEM carry (lParam points at
// it; wParam is the control's id).
inline constexpr UINT ODT_MENU = 1;
inline constexpr UINT ODT_LISTBOX = 2;
inline constexpr UINT ODT_COMBOBOX = 3;
inline constexpr UINT ODT_BUTTON = 4;
inline constexpr UINT ODT_STATIC = 5;
inline constexpr UINT ODT_LISTVIEW = 102;
inline constexpr UINT ODA_DRAWENTIRE = 0x0001;
inline constexpr UINT ODA_SELECT = 0x0002;
inline constexpr UINT ODA_FOCUS = 0x0004;
inline constexpr UINT ODS_SELECTED = 0x0001;
inline constexpr UINT ODS_GRAYED = 0x0002;
inline constexpr UINT ODS_DISABLED = 0x0004;
inline constexpr UINT ODS_CHECKED = 0x0008;
inline constexpr UINT ODS_FOCUS = 0x0010;
inline constexpr UINT ODS_DEFAULT = 0x0020;
inline constexpr UINT ODS_HOTLIGHT = 0x0040;
inline constexpr UINT ODS_COMBOBOXEDIT = 0x1000;

struct DRAWITEMSTRUCT
{
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemAction = ODA_DRAWENTIRE;
    UINT itemState = 0;
    HWND hwndItem = kNoWindow;
    CDC* hDC = nullptr;
    RECT rcItem;
    uintptr_t itemData = 0;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;

struct MEASUREITEMSTRUCT
{
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemWidth = 0;
    UINT itemHeight = 0;
    uintptr_t itemData = 0;
};
using LPMEASUREITEMSTRUCT = MEASUREITEMSTRUCT*;

class CWnd
{
public:
    CWnd();
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // The object bound to a window of this thread; nullptr for none.
    static CWnd* FromHandle(HWND hWnd);

    HWND GetSafeHwnd() const { return m_hWnd; }
    HWND m_hWnd = kNoWindow;

    // sClassName picks the widget: "Static", "Button", "Edit" (any case);
    // other and registered names get a plain widget. With WS_CHILD the window
    // lies inside pParent; otherwise it is a top-level window that pParent
    // owns.
    bool CreateEx(DWORD dwExStyle, std::string_view sClassName, std::string_view sWindowName, DWORD dwStyle,
        const RECT& rect, CWnd* pParent, UINT uiId);
    bool Create(std::string_view sClassName, std::string_view sWindowName, DWORD dwStyle, const RECT& rect,
        CWnd* pParent, UINT uiId);
    // Sends WM_DESTROY and WM_NCDESTROY, kills the window's timers and frees
    // its queued payloads, then lets the widget go.
    bool DestroyWindow();

    // Binds this object to a window another object created; it receives the
    // window's messages from then on. PreSubclassWindow runs once it is
    // bound, as it does on a window the object creates, before WM_CREATE.
    bool SubclassWindow(HWND hWnd);
    HWND UnsubclassWindow();

    LRESULT SendMessage(UINT uiMsg, WPARAM wParam = 0, LPARAM lParam = 0);
    bool PostMessage(UINT uiMsg, WPARAM wParam = 0, LPARAM lParam = 0);
    bool SendNotifyMessage(UINT uiMsg, WPARAM wParam = 0, LPARAM lParam = 0);

    bool ShowWindow(int iCmdShow);
    bool IsWindowVisible() const;
    bool IsIconic() const;
    bool IsZoomed() const;
    bool EnableWindow(bool bEnable = true);
    bool IsWindowEnabled() const;
    bool SetWindowPos(const CWnd* pInsertAfter, int x, int y, int cx, int cy, UINT uiFlags);
    bool MoveWindow(int x, int y, int iWidth, int iHeight, bool bRepaint = true);
    bool MoveWindow(const RECT& rect, bool bRepaint = true);
    // Screen coordinates.
    void GetWindowRect(RECT* pRect) const;
    // Origin 0, 0.
    void GetClientRect(RECT* pRect) const;
    void ClientToScreen(POINT* pPoint) const;
    void ClientToScreen(RECT* pRect) const;
    void ScreenToClient(POINT* pPoint) const;
    void ScreenToClient(RECT* pRect) const;
    // From this window's client coordinates into pTo's (the screen for
    // nullptr).
    void MapWindowPoints(const CWnd* pTo, POINT* pPoints, UINT uiCount) const;
    void MapWindowPoints(const CWnd* pTo, RECT* pRect) const;

    // WM_SETFONT and WM_GETFONT. A window nobody gave a font answers the
    // default GUI font, which the dialog templates' fonts map to. The
    // CFont handed out belongs to the window and does not own the handle.
    void SetFont(CFont* pFont, bool bRedraw = true);
    CFont* GetFont() const;

    // WM_SETICON and WM_GETICON: the big (title, task switcher) or small
    // icon; the previous one. The caller keeps owning the icon.
    HICON SetIcon(HICON hIcon, bool bBigIcon);
    HICON GetIcon(bool bBigIcon) const;

    void SetWindowText(std::string_view sText);
    std::string GetWindowText() const;
    UINT GetDlgCtrlID() const;
    // The previous id; 0 without a window.
    UINT SetDlgCtrlID(UINT uiId);
    CWnd* GetDlgItem(UINT uiId) const;
    // The parent of a child, the owner of a top-level window.
    CWnd* GetParent() const;
    CWnd* GetWindow(UINT uiCmd) const;
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    bool ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT uiFlags = 0);
    bool ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT uiFlags = 0);

    // The window's menu bar (a top-level window only): the menu shows
    // across the window's top, outside its client area, which keeps the
    // window's size and loses the bar's height. Choosing an item posts
    // WM_COMMAND with its id to the window; WM_INITMENUPOPUP (wParam the
    // pop-up's handle, low word of lParam its position) comes before a
    // pop-up opens, so the window may grey or check its items. The caller
    // keeps owning the menu; nullptr removes the bar.
    bool SetMenu(CMenu* pMenu);
    // nullptr for a window without a menu bar.
    CMenu* GetMenu() const;
    // Shows the bar's items anew after its own items changed.
    void DrawMenuBar();

    // The window's shape: only the region's pixels show and take input.
    // The window owns the region afterwards (also on failure); nullptr
    // restores the full rectangle. Non-zero on success.
    int SetWindowRgn(HRGN hRgn, bool bRedraw);

    void Invalidate(bool bErase = true);
    // nullptr: the whole client area.
    void InvalidateRect(const RECT* pRect, bool bErase = true);
    void UpdateWindow();
    // The window's paint covers every pixel of its client area, so its own
    // repaints need not repaint the windows under it (a child's repaint
    // never does on the desktop this models; the toolkit repaints what lies
    // under a child it cannot take for opaque).
    void SetPaintsWholeClient();
    CWnd* SetFocus();
    static CWnd* GetFocus();
    CWnd* SetCapture();
    static CWnd* GetCapture();
    static bool ReleaseCapture();
    // TME_LEAVE: one WM_MOUSELEAVE when the pointer next leaves.
    bool TrackMouseEvent(DWORD dwFlags);
    static POINT GetCursorPos();
    static CWnd* WindowFromPoint(POINT point);


    UINT_PTR SetTimer(UINT_PTR uiIdEvent, UINT uiElapseMs);
    bool KillTimer(UINT_PTR uiIdEvent);

    // The message's default processing: the widget's own behaviour for a
    // message that came from a Qt event, 0 otherwise.
    virtual LRESULT DefWindowProc(UINT uiMsg, WPARAM wParam, LPARAM lParam);
    // Default processing of the message being handled.
    LRESULT Default();
    // The payload of the message being handled; moving it out keeps it.
    TPayloadPtr& GetPayload();

    // Mouse and key messages pass here, from the window up its parents,
    // before they reach the window; true swallows the message.
    virtual bool PreTranslateMessage(MSG* pMsg);

    // Owner-drawn controls (BS_OWNERDRAW, SS_OWNERDRAW, LVS_OWNERDRAWFIXED):
    // when the parent leaves WM_DRAWITEM or WM_MEASUREITEM to default
    // processing, the control's own object gets it here.
    virtual void DrawItem(LPDRAWITEMSTRUCT) { }
    virtual void MeasureItem(LPMEASUREITEMSTRUCT) { }

protected:
    virtual LRESULT WindowProc(UINT uiMsg, WPARAM wParam, LPARAM lParam);
    // Walks the message maps from this class to its bases; false when no
    // entry handled the message.
    virtual bool OnWndMsg(UINT uiMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual bool OnCommand(WPARAM wParam, LPARAM lParam);
    virtual bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // A notification this control sent, reflected back by its parent
    // before the parent's own map sees it (ON_NOTIFY_REFLECT,
    // ON_CONTROL_REFLECT); true when an entry took it.
    virtual bool OnChildNotify(UINT uiMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual void PreSubclassWindow() { }
    // Default processing of an owner-draw request: reflected to the control.
    void OnDrawItem(int, LPDRAWITEMSTRUCT) { Default(); }
    void OnMeasureItem(int, LPMEASUREITEMSTRUCT) { Default(); }
    // After WM_NCDESTROY, when the window no longer exists.
    virtual void PostNcDestroy() { }

    static const TMessageMap* GetThisMessageMap();
    virtual const TMessageMap* GetMessageMap() const;

private:
    friend class CWindowRecord;
    struct TCurrentMessage;

    bool Attach(CWindowRecord* pRecord);
    CWindowRecord* Record() const;
    bool ReflectToChild(HWND hChild, UINT uiMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    LRESULT Dispatch(UINT uiMsg, WPARAM wParam, LPARAM lParam, TPayloadPtr* pPayload, bool* pDefaulted);
    const TMessageMapEntry* FindEntry(UINT uiMsg, UINT uiCode, UINT_PTR uiId) const;

    TCurrentMessage* m_pCurrent = nullptr;
};

// The pointer's shape over the window that is being asked (WM_SETCURSOR,
// sent before every WM_MOUSEMOVE) or that holds the capture. A window
// whose WM_SETCURSOR nobody handles gets its own shape back. Returns the
// previous shape; nullptr for none.
HCURSOR SetCursor(HCURSOR hCursor);
// Points from one window's client coordinates to another's; kNoWindow is
// the screen. The low word of the answer is the x offset, the high word
// the y offset; 0 for a window that does not exist.
int MapWindowPoints(HWND hFrom, HWND hTo, POINT* pPoints, UINT uiCount);
// The class name a window was created with; empty for no window of this
// thread.
std::string GetClassName(HWND hWnd);
HCURSOR GetCursor();
// The high bit (0x8000) is set while the key is down; only the modifier
// keys VK_SHIFT, VK_CONTROL and VK_MENU are known, others read 0.
uint16_t GetKeyState(UINT uiVirtualKey);

} // namespace Zeq::Platform

// Message maps, as the class library writes them:
//   class CMine : public CWnd { ... DECLARE_MESSAGE_MAP() };
//   BEGIN_MESSAGE_MAP(CMine, CWnd)
//       ON_WM_TIMER()
//       ON_COMMAND(101, OnOk)
//   END_MESSAGE_MAP()
#define DECLARE_MESSAGE_MAP()                                                                                \
protected:                                                                                                   \
    static const ::Zeq::Platform::TMessageMap* GetThisMessageMap();                                          \
    const ::Zeq::Platform::TMessageMap* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                               \
    const ::Zeq::Platform::TMessageMap* theClass::GetMessageMap() const                                      \
    {                                                                                                        \
        return GetThisMessageMap();                                                                          \
    }                                                                                                        \
    const ::Zeq::Platform::TMessageMap* theClass::GetThisMessageMap()                                        \
    {                                                                                                        \
        using ThisClass = theClass;                                                                          \
        using TheBaseClass = baseClass;                                                                      \
        static const ::Zeq::Platform::TMessageMapEntry entries[] = {

#define END_MESSAGE_MAP()                                                                                    \
    {                                                                                                        \
        0, 0, 0, 0, nullptr                                                                                  \
    }                                                                                                        \
    }                                                                                                        \
    ;                                                                                                        \
    static const ::Zeq::Platform::TMessageMap map = {&TheBaseClass::GetThisMessageMap, entries};             \
    return &map;                                                                                             \
    }

// The handler call of an entry: a function without captures, written inside
// the class's map, so protected handlers are reachable.
#define ZD_MAP_CALL(call)                                                                                    \
    [](::Zeq::Platform::CWnd& wnd, [[maybe_unused]] ::Zeq::Platform::WPARAM wParam,                          \
        [[maybe_unused]] ::Zeq::Platform::LPARAM lParam) -> ::Zeq::Platform::LRESULT {                       \
        [[maybe_unused]] auto& self = static_cast<ThisClass&>(wnd);                                          \
        call;                                                                                                \
    }
#define ZD_MAP_ENTRY(msg, call) {msg, 0, 0, 0, ZD_MAP_CALL(call)},

#define ON_MESSAGE(msg, memberFxn) ZD_MAP_ENTRY(msg, return self.memberFxn(wParam, lParam))
#define ON_CONTROL(code, id, memberFxn)                                                                      \
    {                                                                                                        \
        ::Zeq::Platform::WM_COMMAND, code, id, id, ZD_MAP_CALL(self.memberFxn(); return 0)                   \
    }                                                                                                        \
    ,
#define ON_COMMAND(id, memberFxn) ON_CONTROL(0, id, memberFxn)
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(0, id, memberFxn)
#define ON_COMMAND_RANGE(idFirst, idLast, memberFxn)                                                         \
    {                                                                                                        \
        ::Zeq::Platform::WM_COMMAND, 0, idFirst, idLast,                                                     \
            ZD_MAP_CALL(self.memberFxn(::Zeq::Platform::LOWORD(wParam)); return 0)                           \
    }                                                                                                        \
    ,
#define ON_NOTIFY(code, id, memberFxn)                                                                       \
    {                                                                                                        \
        ::Zeq::Platform::WM_NOTIFY, static_cast<::Zeq::Platform::UINT>(code), id, id,                        \
            ZD_MAP_CALL(::Zeq::Platform::LRESULT lResult = 0;                                                \
                        self.memberFxn(reinterpret_cast<::Zeq::Platform::NMHDR*>(lParam), &lResult);         \
                        return lResult)                                                                      \
    }                                                                                                        \
    ,

// Notifications a control handles itself, reflected from its parent.
#define ON_NOTIFY_REFLECT(code, memberFxn)                                                                   \
    {                                                                                                        \
        ::Zeq::Platform::WM_REFLECT_BASE + ::Zeq::Platform::WM_NOTIFY, static_cast<::Zeq::Platform::UINT>(code), 0, 0, \
            ZD_MAP_CALL(::Zeq::Platform::LRESULT lResult = 0;                                                \
                        self.memberFxn(reinterpret_cast<::Zeq::Platform::NMHDR*>(lParam), &lResult);         \
                        return lResult)                                                                      \
    }                                                                                                        \
    ,
#define ON_CONTROL_REFLECT(code, memberFxn)                                                                  \
    {                                                                                                        \
        ::Zeq::Platform::WM_REFLECT_BASE + ::Zeq::Platform::WM_COMMAND, code, 0, 0,                          \
            ZD_MAP_CALL(self.memberFxn(); return 0)                                                          \
    }                                                                                                        \
    ,

#define ZD_POINT_OF(lParam)                                                                                  \
    ::Zeq::Platform::POINT                                                                                   \
    {                                                                                                        \
        ::Zeq::Platform::GET_X_LPARAM(lParam), ::Zeq::Platform::GET_Y_LPARAM(lParam)                         \
    }
#define ZD_MOUSE_ENTRY(msg, memberFxn)                                                                       \
    ZD_MAP_ENTRY(msg, self.memberFxn(static_cast<::Zeq::Platform::UINT>(wParam), ZD_POINT_OF(lParam));       \
                 return 0)
#define ZD_KEY_ENTRY(msg, memberFxn)                                                                         \
    ZD_MAP_ENTRY(msg,                                                                                        \
                 self.memberFxn(static_cast<::Zeq::Platform::UINT>(wParam),                                  \
                     ::Zeq::Platform::LOWORD(static_cast<uintptr_t>(lParam)),                                \
                     ::Zeq::Platform::HIWORD(static_cast<uintptr_t>(lParam)));                               \
                 return 0)
#define ZD_VOID_ENTRY(msg, memberFxn) ZD_MAP_ENTRY(msg, self.memberFxn(); return 0)
#define ZD_FOCUS_ENTRY(msg, memberFxn)                                                                       \
    ZD_MAP_ENTRY(                                                                                            \
        msg, self.memberFxn(::Zeq::Platform::CWnd::FromHandle(static_cast<::Zeq::Platform::HWND>(wParam)));  \
        return 0)

#define ON_WM_SETCURSOR()                                                                                    \
    ZD_MAP_ENTRY(::Zeq::Platform::WM_SETCURSOR,                                                              \
                 return self.OnSetCursor(::Zeq::Platform::CWnd::FromHandle(static_cast<::Zeq::Platform::HWND>(wParam)), \
                     ::Zeq::Platform::LOWORD(static_cast<uintptr_t>(lParam)),                                \
                     ::Zeq::Platform::HIWORD(static_cast<uintptr_t>(lParam))) ? 1 : 0)
// OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) answers an HBRUSH for
// every WM_CTLCOLOR... message; nCtlColor is CTLCOLOR_EDIT (1) to
// CTLCOLOR_STATIC (6).
#define ZD_CTLCOLOR_ENTRY(msg)                                                                               \
    ZD_MAP_ENTRY(msg, return reinterpret_cast<::Zeq::Platform::LRESULT>(self.OnCtlColor(                     \
                          reinterpret_cast<::Zeq::Platform::CDC*>(wParam),                                    \
                          ::Zeq::Platform::CWnd::FromHandle(static_cast<::Zeq::Platform::HWND>(lParam)),    \
                          msg - 0x0132u)))
#define ON_WM_CTLCOLOR()                                                                                     \
    ZD_CTLCOLOR_ENTRY(::Zeq::Platform::WM_CTLCOLOREDIT)                                                      \
    ZD_CTLCOLOR_ENTRY(::Zeq::Platform::WM_CTLCOLORLISTBOX)                                                   \
    ZD_CTLCOLOR_ENTRY(::Zeq::Platform::WM_CTLCOLORBTN)                                                       \
    ZD_CTLCOLOR_ENTRY(::Zeq::Platform::WM_CTLCOLORDLG)                                                       \
    ZD_CTLCOLOR_ENTRY(::Zeq::Platform::WM_CTLCOLORSTATIC)
// HBRUSH CtlColor(CDC* pDC, UINT nCtlColor): the control's own answer to the
// WM_CTLCOLOR... its parent left to default processing.
#define ZD_CTLCOLOR_REFLECT_ENTRY(msg)                                                                       \
    ZD_MAP_ENTRY(::Zeq::Platform::WM_REFLECT_BASE + msg,                                                     \
                 return reinterpret_cast<::Zeq::Platform::LRESULT>(self.CtlColor(                            \
                     reinterpret_cast<::Zeq::Platform::CDC*>(wParam), static_cast<::Zeq::Platform::UINT>(lParam))))
#define ON_WM_CTLCOLOR_REFLECT()                                                                             \
    ZD_CTLCOLOR_REFLECT_ENTRY(::Zeq::Platform::WM_CTLCOLOREDIT)                                              \
    ZD_CTLCOLOR_REFLECT_ENTRY(::Zeq::Platform::WM_CTLCOLORLISTBOX)                                           \
    ZD_CTLCOLOR_REFLECT_ENTRY(::Zeq::Platform::WM_CTLCOLORBTN)                                               \
    ZD_CTLCOLOR_REFLECT_ENTRY(::Zeq::Platform::WM_CTLCOLORSTATIC)
#define ON_WM_DRAWITEM()                                                                                     \
    ZD_MAP_ENTRY(::Zeq::Platform::WM_DRAWITEM,                                                               \
                 self.OnDrawItem(static_cast<int>(wParam), reinterpret_cast<::Zeq::Platform::LPDRAWITEMSTRUCT>(lParam)); \
                 return 1)
#define ON_WM_MEASUREITEM()                                                                                  \
    ZD_MAP_ENTRY(::Zeq::Platform::WM_MEASUREITEM,                                                            \
                 self.OnMeasureItem(static_cast<int>(wParam),                                                \
                     reinterpret_cast<::Zeq::Platform::LPMEASUREITEMSTRUCT>(lParam));                        \
                 return 1)
#define ON_WM_TIMER() ZD_MAP_ENTRY(::Zeq::Platform::WM_TIMER, self.OnTimer(wParam); return 0)
#define ON_WM_SIZE()                                                                                         \
    ZD_MAP_ENTRY(::Zeq::Platform::WM_SIZE,                                                                   \
                 self.OnSize(static_cast<::Zeq::Platform::UINT>(wParam),                                     \
                     static_cast<int>(::Zeq::Platform::LOWORD(static_cast<uintptr_t>(lParam))),              \
                     static_cast<int>(::Zeq::Platform::HIWORD(static_cast<uintptr_t>(lParam))));             \
                 return 0)
#define ON_WM_LBUTTONDOWN() ZD_MOUSE_ENTRY(::Zeq::Platform::WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() ZD_MOUSE_ENTRY(::Zeq::Platform::WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() ZD_MOUSE_ENTRY(::Zeq::Platform::WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() ZD_MOUSE_ENTRY(::Zeq::Platform::WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() ZD_MOUSE_ENTRY(::Zeq::Platform::WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_MOUSEMOVE() ZD_MOUSE_ENTRY(::Zeq::Platform::WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_KEYDOWN() ZD_KEY_ENTRY(::Zeq::Platform::WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() ZD_KEY_ENTRY(::Zeq::Platform::WM_KEYUP, OnKeyUp)
#define ON_WM_CHAR() ZD_KEY_ENTRY(::Zeq::Platform::WM_CHAR, OnChar)
#define ON_WM_MOUSELEAVE() ZD_VOID_ENTRY(::Zeq::Platform::WM_MOUSELEAVE, OnMouseLeave)
#define ON_WM_PAINT() ZD_VOID_ENTRY(::Zeq::Platform::WM_PAINT, OnPaint)
// bool OnEraseBkgnd(CDC* pDC): true when the handler painted the background.
#define ON_WM_ERASEBKGND()                                                                                   \
    ZD_MAP_ENTRY(::Zeq::Platform::WM_ERASEBKGND,                                                             \
                 return self.OnEraseBkgnd(reinterpret_cast<::Zeq::Platform::CDC*>(wParam)) ? 1 : 0)
#define ON_WM_DESTROY() ZD_VOID_ENTRY(::Zeq::Platform::WM_DESTROY, OnDestroy)
#define ON_WM_CLOSE() ZD_VOID_ENTRY(::Zeq::Platform::WM_CLOSE, OnClose)
#define ON_WM_SETFOCUS() ZD_FOCUS_ENTRY(::Zeq::Platform::WM_SETFOCUS, OnSetFocus)
#define ON_WM_KILLFOCUS() ZD_FOCUS_ENTRY(::Zeq::Platform::WM_KILLFOCUS, OnKillFocus)
