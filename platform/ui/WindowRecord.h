#pragma once
// Inside the layer: what a window is beyond its handle. The record is the
// window procedure winmsg calls, holds the widget and the object bound to the
// window, and turns the widget's Qt events into messages. Records live in a
// table of the GUI thread, so other threads find none.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QWidget>

#include "platform/ui/Gdi.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Wnd.h"

class QEvent;
class QMenuBar;
class QPaintEvent;

namespace Zeq::Platform {

class CWindowRecord;

// Every widget of the layer derives from this beside its Qt class; it owns
// the record, so the record lives exactly as long as the widget.
class CHostBase
{
public:
    virtual ~CHostBase();
    CWindowRecord* m_pRecord = nullptr;
    std::unique_ptr<CWindowRecord> m_pOwnedRecord;
};

template<class TWidget> class CHost : public TWidget, public CHostBase
{
public:
    using TWidget::TWidget;

protected:
    bool event(QEvent* pEvent) override;
};

// A CFont over a handle someone else owns.
class CFontView : public CFont
{
public:
    ~CFontView() override { Detach(); }
};

// A CImageList over a list someone else owns.
class CImageListView : public CImageList
{
public:
    ~CImageListView() override { Detach(); }
};

class CWindowRecord : public IWindowProc
{
public:
    // kNoWindow when the handle table is full or no QApplication runs here.
    static HWND Create(DWORD dwExStyle, std::string_view sClassName, std::string_view sWindowName,
        DWORD dwStyle, const RECT& rect, HWND hParent, UINT uiId);
    static CWindowRecord* Find(HWND hWnd);
    static CWindowRecord* FromWidget(QWidget* pWidget);

    bool Destroy();
    // The widget's event as messages; true when a handler swallowed it.
    bool HandleEvent(QEvent* pEvent);
    // The paint event of a viewport inside the widget (a multi-line edit's
    // text area) as the window's WM_PAINT, in client coordinates; default
    // processing runs paintOwn at once, so a handler can draw over it.
    bool PaintViewport(QPaintEvent& event, QWidget& viewport, std::function<void()> paintOwn);
    // WM_PRINTCLIENT of a plain window (no menu bar, no painting of Qt's
    // own): its WM_PAINT draws area of the client into print, which is
    // area's size and holds the background, as the window's paint would
    // draw it, border included. False, with nothing drawn, for another
    // window.
    bool PrintOwnPaint(QImage& print, const QRect& area);
    // An event of a combo box's open list, offered to the combo: a key
    // press to its PreTranslateMessage, a move as WM_MOUSEMOVE at the
    // pointer's place in the combo's client area. True when swallowed.
    bool OfferDropListInput(QEvent* pEvent, QWidget* pList);
    void WindowProc(HWND hWnd, UINT uiMsg, WPARAM wParam, LPARAM lParam, TPayloadPtr& pPayload) override;
    LRESULT Send(UINT uiMsg, WPARAM wParam, LPARAM lParam, TPayloadPtr* pPayload, bool* pDefaulted);
    void ApplyStyles();
    void UpdateTransientParent();
    // WM_GETMINMAXINFO to a top-level window with a sizing frame (or an
    // overlapped one), as before each change of its size: the tracking
    // sizes it answers bound the widget, for the user's dragging and for
    // moves alike.
    void AskSizeLimits();

    HWND m_hWnd = kNoWindow;
    QWidget* m_pWidget = nullptr;
    CWnd* m_pWnd = nullptr;
    HWND m_hOwner = kNoWindow;
    UINT m_uiId = 0;
    DWORD m_dwStyle = 0;
    DWORD m_dwExStyle = 0;
    bool m_bTrackLeave = false;
    // Made by an object, before its WM_CREATE: the children the class makes
    // itself (a list's header) do not exist yet.
    bool m_bCreating = false;
    std::string m_sText;
    std::string m_sClassName;
    // The invalid area while WM_PAINT is being handled.
    QRegion m_paintRegion;
    // While a viewport's paint is handled as WM_PAINT: the viewport, and
    // its own painting until default processing runs it.
    QWidget* m_pPaintViewport = nullptr;
    std::function<void()> m_paintOwn;
    // While PrintOwnPaint runs: the image WM_PAINT draws on, which holds
    // the client area from m_printArea's corner on.
    QImage* m_pPrint = nullptr;
    QRect m_printArea;
    // SetCursor gave the widget a shape, which default processing removes.
    bool m_bCursorSet = false;
    // False for a registered class without CS_DBLCLKS: a quick second
    // press stays a press.
    bool m_bDoubleClicks = true;
    // What the common controls keep beside their widgets.
    DWORD m_dwListExStyle = 0;
    int m_iListColumns = 0;
    // The running maxima (case-insensitive) of the list's first texts, for
    // as many rows from the top as are known: a sorted insert goes before
    // the first row whose text is greater, whatever order the rows are in.
    std::vector<QString> m_listTextMaxima;
    // The parent's WM_CTLCOLOR answer set the control's palette.
    bool m_bCtlColoured = false;
    int m_iProgressStep = 10;
    std::map<HWND, std::string> m_tools;
    bool m_bToolsActive = true;
    std::optional<COLORREF> m_tipBkColour;
    std::optional<COLORREF> m_tipTextColour;
    int m_iMaxTipWidth = -1;
    // A list control's image lists (LVSIL_NORMAL, LVSIL_SMALL) and the
    // views GetImageList hands out.
    HIMAGELIST m_imageLists[2] = {nullptr, nullptr};
    CImageListView m_imageListViews[2];
    // WM_SETICON's small and big icon, and a static's STM_SETICON icon.
    HICON m_hIcons[2] = {nullptr, nullptr};
    HICON m_hStaticIcon = nullptr;
    // WM_SETFONT's handle (nullptr: none given) and what GetFont hands out.
    HFONT m_hFont = nullptr;
    CFontView m_fontView;
    // The object GetDlgItem hands out for a window nobody bound.
    std::unique_ptr<CWnd> m_pTemporary;
    // The menu bar (MenuBar.h): the menu's handle, the menu of the
    // dialog template the window owns, and the bar across its top.
    HMENU m_hMenu = 0;
    std::unique_ptr<CMenu> m_pTemplateMenu;
    QMenuBar* m_pMenuBar = nullptr;

    // Where the client area's 0, 0 lies in the widget: below the menu bar.
    QPoint ClientOrigin() const;
    // The parent's client origin, where a child's client coordinates
    // start; 0, 0 for a top-level window.
    QPoint ParentClientOrigin() const;

    // The child window with that id; nullptr for none.
    CWindowRecord* FindChild(UINT uiId) const;
    void SetText(std::string_view sText);
    std::string Text() const;
    // The bound object, or a temporary one bound now.
    CWnd* Object();
    // WM_COMMAND with this window's id and the code, to its parent.
    void NotifyParent(UINT uiCode);
    // WM_NOTIFY with the header filled in from this window.
    LRESULT NotifyParent(NMHDR& header);
    // WM_DRAWITEM (or WM_MEASUREITEM) to the parent, reflected to this
    // window's object when the parent leaves it to default processing.
    void OwnerDraw(DRAWITEMSTRUCT& item);
    void OwnerMeasure(MEASUREITEMSTRUCT& item);
    // WM_HSCROLL or WM_VSCROLL of a trackbar.
    void ScrollParent(UINT uiMsg, UINT uiCode, int iPos);

    // The window whose WM_SETCURSOR is being handled on this thread.
    static CWindowRecord*& CursorTarget();
    // WM_SETCURSOR, before a mouse move; true when a handler answered it
    // (TRUE), which keeps the widget from picking its own shape.
    bool AskForCursor();

private:
    // The record of the parent window; nullptr for a top-level window.
    CWindowRecord* ParentRecord() const;
    // Sends the message to the parent (wParam the id); the object to
    // reflect it to when the parent left it to default processing.
    CWnd* ObjectIfParentDefaults(UINT uiMsg, LPARAM lParam);
    // An owner-drawn button or static paints through WM_DRAWITEM; false
    // for another window.
    bool PaintOwnerDrawn();
    // NM_CUSTOMDRAW of a button or trackbar before the style paints it;
    // true when the answer skips the style's painting.
    bool PaintCustomDrawn();
    // WM_CTLCOLOR..., before a standard control paints.
    void AskParentForColours();
    // Offers the message to PreTranslateMessage from the window up its
    // parents, then to the window. True when swallowed; *pTranslated tells
    // that PreTranslateMessage took it.
    bool DispatchInput(UINT uiMsg, WPARAM wParam, LPARAM lParam, bool* pTranslated = nullptr);
};

// A registered class's cursor, background and double clicks, on a new
// window of the class (WindowClass.h).
void ApplyWindowClass(CWindowRecord& record);
// The class's cursor, or the widget's own for a class without one.
void ShowClassCursor(CWindowRecord& record);

inline QString ToQt(std::string_view sText)
{
    return QString::fromUtf8(sText.data(), static_cast<qsizetype>(sText.size()));
}

// The widget of wnd's window, as a TWidget; nullptr when wnd has no window
// of this thread or the widget is of another kind. (The layer's message
// handlers run the member classes' operations on stand-in objects that
// only carry the handle.)
template<class TWidget> TWidget* WidgetAs(const CWnd& wnd)
{
    CWindowRecord* pRecord = CWindowRecord::Find(wnd.m_hWnd);
    return pRecord != nullptr ? qobject_cast<TWidget*>(pRecord->m_pWidget) : nullptr;
}

template<class TWidget> bool CHost<TWidget>::event(QEvent* pEvent)
{
    if (m_pRecord != nullptr && m_pRecord->HandleEvent(pEvent))
        return true;
    return TWidget::event(pEvent);
}

} // namespace Zeq::Platform
