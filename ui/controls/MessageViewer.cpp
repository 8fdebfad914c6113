/*
 * Shows a titled message in a pop-up at the pointer and closes or drags it on a press. The show
 * methods create the window when there is none, store the text and call ShowAtCursor, which moves
 * the window and makes it paint. OnPaint does the layout: it places the close box that
 * OnLButtonDown later tests, and enlarges the window when the text is too tall. Close destroys the
 * window but not the object, so the next message creates it again.
 */
#include "ui/controls/MessageViewer.h"

#include "platform/TextCodec.h"
#include "platform/ui/Dc.h"
#include "platform/ui/DrawStyles.h"
#include "platform/ui/PaintDc.h"
#include "platform/ui/SysColors.h"
#include "platform/ui/TextLayout.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 170;
constexpr int32_t kMargin = 10;
constexpr int32_t kCloseSize = 15;
constexpr int32_t kTitleHeight = 20;
// Equals kMargin + kTitleHeight, so the message starts right where the title's rectangle ends;
// change the three together.
constexpr int32_t kMessageTop = 30;
// A press here is a press on the caption: the window system moves the window.
constexpr WPARAM kHitCaption = 2;
constexpr LONG kNormalWeight = 400;

RECT Deflated(const RECT& rect, int32_t iLeft, int32_t iTop, int32_t iRight, int32_t iBottom)
{
    return RECT {rect.left + iLeft, rect.top + iTop, rect.right - iRight, rect.bottom - iBottom};
}

bool Contains(const RECT& rect, POINT point)
{
    // Left and top belong to the rectangle, right and bottom do not: a box from 295 to 310
    // contains x 295 and 309 but not 310.
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

} // namespace

BEGIN_MESSAGE_MAP(CMessageViewer, CWnd)
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CMessageViewer::CMessageViewer()
    : m_crViewerBack(GetSysColor(COLOR_INFOBK))
{
}

CMessageViewer::~CMessageViewer()
{
    // Done here, while the members that the message handlers use still exist.
    DestroyWindow();
}

bool CMessageViewer::Create(CWnd* pOwner)
{
    if (!CreateEx(WS_EX_NOACTIVATE | WS_EX_TOPMOST, "ZeqMessageViewer", "", WS_POPUP,
            RECT {0, 0, kWidth, kHeight}, pOwner, 0))
        return false;
    if (pOwner != nullptr && pOwner->GetSafeHwnd() != kNoWindow) {
        RECT owner;
        pOwner->GetWindowRect(&owner);
        // For an owner at 100,100 to 700,500 this gives left 100 + (600 - 320) / 2 = 240 and top
        // 100 + (400 - 170) / 2 = 215.
        MoveWindow(owner.left + (owner.Width() - kWidth) / 2, owner.top + (owner.Height() - kHeight) / 2, kWidth,
            kHeight, false);
    }
    return true;
}

void CMessageViewer::ShowMessage(std::string_view sTitle, std::string_view sText)
{
    if (GetSafeHwnd() == kNoWindow && !Create(nullptr))
        return;
    // MessageText prefers the UTF-16 text whenever it is not empty, so a leftover one would hide
    // the new message.
    m_strMessageW.clear();
    m_strMessage = sText;
    m_strTitle = sTitle;
    ShowAtCursor();
}

void CMessageViewer::ShowMessageW(std::string_view sTitle, std::u16string_view sText)
{
    if (GetSafeHwnd() == kNoWindow && !Create(nullptr))
        return;
    m_strMessageW = sText;
    m_strMessage.clear();
    m_strTitle = sTitle;
    ShowAtCursor();
}

void CMessageViewer::ShowAtCursor()
{
    const POINT cursor = GetCursorPos();
    // Position only: the size stays, so a height that OnPaint enlarged remains until the window is
    // destroyed.
    SetWindowPos(nullptr, cursor.x, cursor.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (IsWindowVisible())
        Invalidate();
    else
        ShowWindow(SW_SHOW);
}

void CMessageViewer::SetBkColor(COLORREF colour)
{
    if (colour == m_crViewerBack)
        return;
    // Kept in the object, so the colour also applies to a window created later.
    m_crViewerBack = colour;
    Invalidate();
}

void CMessageViewer::Close()
{
    ShowWindow(SW_HIDE);
    DestroyWindow();
}

std::string CMessageViewer::MessageText() const
{
    return m_strMessageW.empty() ? m_strMessage : Utf16ToUtf8(m_strMessageW);
}

void CMessageViewer::OnPaint()
{
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);

    dc.SetBkColor(m_crViewerBack);
    dc.SetTextColor(GetSysColor(COLOR_INFOTEXT));
    dc.SetBkMode(TRANSPARENT);
    CBrush brush(m_crViewerBack);
    CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
    CBrush* pOldBrush = dc.SelectObject(&brush);
    CPen* pOldPen = dc.SelectObject(&pen);
    dc.Rectangle(client);

    // In a client 320 wide the box is 295,10 to 310,25. Until the first paint it is empty and no
    // press can hit it.
    m_rcClose = RECT {client.right - kMargin - kCloseSize, client.top + kMargin, client.right - kMargin,
        client.top + kMargin + kCloseSize};
    RECT closeBox = m_rcClose;
    dc.DrawFrameControl(&closeBox, DFC_CAPTION, DFCS_CAPTIONCLOSE);

    LOGFONT logFont;
    GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof(logFont), &logFont);
    CFont messageFont;
    messageFont.CreateFontIndirect(&logFont);
    // The message font is already made, so only the title gets the doubled weight. A weight of 0
    // means unspecified and counts as 400, which gives 800.
    logFont.lfWeight = 2 * (logFont.lfWeight != 0 ? logFont.lfWeight : kNormalWeight);
    CFont titleFont;
    titleFont.CreateFontIndirect(&logFont);

    CFont* pOldFont = dc.SelectObject(&titleFont);
    RECT title = Deflated(client, kMargin, kMargin, kMargin, kMargin);
    title.bottom = title.top + kTitleHeight;
    dc.DrawText(m_strTitle, &title, DT_EDITCONTROL | DT_NOPREFIX | DT_WORDBREAK);

    dc.SelectObject(&messageFont);
    const std::string sMessage = MessageText();
    RECT measured = client;
    dc.DrawText(sMessage, &measured, DT_CALCRECT | DT_NOCLIP | DT_WORDBREAK);
    // Equal heights pass, so a window set to exactly the measured height does not grow again. The
    // paint that grows it leaves the message out and the next one draws it.
    if (measured.Height() > client.Height()) {
        // Grows once: the next paint measures a text that fits.
        SetWindowPos(nullptr, 0, 0, kWidth, measured.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        Invalidate();
    } else {
        RECT text = Deflated(client, kMargin, kMessageTop, kMargin, kMargin);
        dc.DrawText(sMessage, &text, DT_EDITCONTROL | DT_NOPREFIX | DT_WORDBREAK);
    }

    // The fonts, pen and brush are locals; they must be out of the context before their
    // destructors run.
    dc.SelectObject(pOldFont);
    dc.SelectObject(pOldPen);
    dc.SelectObject(pOldBrush);
}

void CMessageViewer::OnLButtonDown(UINT, POINT point)
{
    // Runs first because Close destroys the window.
    Default();
    if (Contains(m_rcClose, point))
        Close();
    else
        PostMessage(WM_NCLBUTTONDOWN, kHitCaption, MAKELPARAM(point.x, point.y));
}

} // namespace Zeq::Ng
