/*
 * Shows a pop-up balloon whose tail points at an anchor, with an icon, title, close box and HTML
 * text, and fades it in and out. Setters that affect the layout store their value and call
 * PositionWindow, which measures with the same Draw methods that OnPaint draws with, and keeps the
 * client area and region for painting and hit tests. Clicks, keys, mouse moves and the lifetime
 * all close it through HideBalloon, whose fade timer ends in DestroyWindow. A balloon with
 * kDeleteThisOnClose then deletes itself in PostNcDestroy.
 */
#include "ui/controls/BalloonHelp.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "platform/ui/DrawStyles.h"
#include "platform/ui/KeyPressWatch.h"
#include "platform/ui/PaintDc.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SysColors.h"
#include "platform/ui/SystemParameters.h"
#include "platform/ui/TextLayout.h"
#include "ui/controls/LayeredWindows.h"
#include "ui/controls/MemDCOld.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr int32_t kTitleGap = 8;
constexpr int32_t kIconDrawSize = 32;
constexpr int32_t kIconSize = 16;
constexpr int kStartAlpha = 5;
constexpr int kFadeOutAlpha = 250;
// Used for measuring and for drawing, so that the title fits the space reserved for it.
constexpr UINT kTitleFormat = DT_NOPREFIX | DT_EXPANDTABS | DT_SINGLELINE;

// Balloons that close on any key, and the watch that tells of keys.
std::mutex g_keyLock;
// Window handles rather than object pointers, so a balloon deleted meanwhile is not touched.
// Guarded by g_keyLock.
std::vector<HWND> g_keyClosing;
HKEYWATCH g_hKeyWatch = 0;
// Goes up once the window of a self-deleting balloon exists and down in its destructor.
int g_iLiveSelfDeleting = 0;

// Takes the whole list under the lock and posts after releasing it, so each balloon is told once.
// The posted WM_CLOSE reaches OnClose, which starts the fade-out.
void CloseKeyClosingBalloons()
{
    std::vector<HWND> balloons;
    {
        const std::lock_guard lock(g_keyLock);
        balloons.swap(g_keyClosing);
    }
    for (const HWND hBalloon : balloons)
        PostMessage(hBalloon, WM_CLOSE, 0, 0);
}

// Fills the pixels of the region that lie within iWidth and iHeight of
// its edge.
void FrameRegion(CDC& dc, const CRgn& region, COLORREF colour, int iWidth, int iHeight)
{
    CRgn inner;
    inner.CreateRectRgn(0, 0, 0, 0);
    inner.CopyRgn(&region);
    // A pixel stays in inner only if the pixels iWidth to its left and right and iHeight above and
    // below it are in the region too. For a rectangle over columns 0 to 9 and a width of 1, inner
    // keeps columns 1 to 8, so the frame gets columns 0 and 9.
    const POINT shifts[] = {{iWidth, 0}, {-iWidth, 0}, {0, iHeight}, {0, -iHeight}};
    for (const POINT shift : shifts) {
        CRgn moved;
        moved.CreateRectRgn(0, 0, 0, 0);
        moved.CopyRgn(&region);
        moved.OffsetRgn(shift.x, shift.y);
        CRgn both;
        both.CreateRectRgn(0, 0, 0, 0);
        both.CombineRgn(&inner, &moved, RGN_AND);
        inner.CopyRgn(&both);
    }
    CRgn frame;
    frame.CreateRectRgn(0, 0, 0, 0);
    frame.CombineRgn(&region, &inner, RGN_DIFF);
    for (const RECT& rect : GetRegionRects(frame))
        dc.FillSolidRect(rect, colour);
}

BYTE Channel(COLORREF colour, int iShift)
{
    return static_cast<BYTE>((colour >> iShift) & 0xFF);
}

// Applies mix to red, green and blue separately; a COLORREF holds them at bits 0, 8 and 16.
COLORREF MixChannels(COLORREF a, COLORREF b, int (*mix)(int, int))
{
    return RGB(mix(Channel(a, 0), Channel(b, 0)), mix(Channel(a, 8), Channel(b, 8)),
        mix(Channel(a, 16), Channel(b, 16)));
}

} // namespace

BEGIN_MESSAGE_MAP(CBalloonHelp, CWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_TIMER()
ON_WM_MOUSEMOVE()
ON_WM_DESTROY()
ON_WM_RBUTTONUP()
ON_WM_CLOSE()
ON_WM_SETCURSOR()
END_MESSAGE_MAP()

CBalloonHelp::TShape CBalloonHelp::ComputeShape(SIZE window, POINT anchor, const RECT& desktop)
{
    const int32_t W = window.cx;
    const int32_t H = window.cy;
    // An anchor in the lower half of the screen puts the balloon above it with the tail at the
    // bottom; one in the upper half puts it below.
    const bool bBottom = anchor.y >= desktop.Height() / 2;
    const bool bLeft = anchor.x < desktop.Width() / 2;
    // The tail is 20 pixels wide and leans outwards. With W = 220, t is 50: for an anchor on the
    // left the base is at x 70 and the tip at 50, on the right the base is at 150 and the tip at
    // 170.
    const int32_t t = (W - 20) / 4;
    TShape shape;
    shape.bTailAtTop = !bBottom;
    shape.body = bBottom ? RECT {0, 0, W, H - kTailHeight} : RECT {0, kTailHeight, W, H};
    const int32_t xBase = bLeft ? t + 20 : 3 * t;
    const int32_t xTip = bLeft ? t : 3 * t + 20;
    const int32_t yBase = bBottom ? H - 22 : 21;
    const int32_t yTip = bBottom ? H - 2 : 1;
    shape.tail[0] = POINT {xBase, yBase};
    shape.tail[1] = POINT {xTip, yTip};
    shape.tail[2] = POINT {xTip, yBase};
    // Keeps the tail inside a narrow window. The outer max wins, so x is at least kBorder even if
    // W is less than two borders.
    for (POINT& point : shape.tail)
        point.x = std::max(kBorder, std::min(point.x, W - kBorder));

    POINT& tip = shape.tail[1];
    // Places the window so that the tip lies on the anchor, before the screen edges are
    // considered.
    shape.topLeft = POINT {anchor.x - tip.x, anchor.y - tip.y};
    // Sideways the tip follows the anchor; vertically only the window moves.
    if (shape.topLeft.x < desktop.left) {
        // With the tip at x 50 and the anchor at 10, the window would start at -40 on a desktop
        // beginning at 0. The shift of 40 moves the window to 0 and the tip to 10, which is still
        // the anchor. Only the tip moves; the tail's other two points stay.
        const int32_t iShift = desktop.left - shape.topLeft.x;
        shape.topLeft.x += iShift;
        tip.x -= iShift;
    } else if (shape.topLeft.x + W > desktop.right) {
        const int32_t iShift = shape.topLeft.x + W - desktop.right;
        shape.topLeft.x -= iShift;
        tip.x += iShift;
    }
    if (shape.topLeft.y < desktop.top)
        shape.topLeft.y = desktop.top;
    else if (shape.topLeft.y + H > desktop.bottom)
        shape.topLeft.y = desktop.bottom - H;
    return shape;
}

HWND CBalloonHelp::LaunchBalloon(std::string_view sTitle, std::string_view sContent, POINT anchor, UINT_PTR uiIcon,
    UINT uiOptions, CWnd* pParent, std::string_view sUrl, UINT uiLifetimeMs, UINT uiNotifyMessage)
{
    // The window owns this object once Create succeeds: kDeleteThisOnClose makes PostNcDestroy
    // delete it. The caller gets a handle, or kNoWindow when creation failed.
    auto* pBalloon = new CBalloonHelp;
    if (uiIcon != 0) {
        // Shared: the balloon keeps a copy of its own.
        if (const HICON hIcon = LoadSystemIcon(uiIcon); hIcon != nullptr) {
            // Drawn large and shrunk, for smoother edges.
            CDC large;
            CBitmap largeBitmap;
            CDC small;
            CBitmap smallBitmap;
            if (large.CreateCompatibleDC(nullptr) && small.CreateCompatibleDC(nullptr)
                && largeBitmap.CreateCompatibleBitmap(&large, kIconDrawSize, kIconDrawSize)
                && smallBitmap.CreateCompatibleBitmap(&small, kIconSize, kIconSize)) {
                CBitmap* pOldLarge = large.SelectObject(&largeBitmap);
                CBitmap* pOldSmall = small.SelectObject(&smallBitmap);
                large.FillSolidRect(RECT {0, 0, kIconDrawSize, kIconDrawSize}, pBalloon->m_crBackground);
                large.DrawState(POINT {0, 0}, SIZE {kIconDrawSize, kIconDrawSize}, hIcon, DST_ICON);
                small.StretchBlt(0, 0, kIconSize, kIconSize, &large, 0, 0, kIconDrawSize, kIconDrawSize, SRCCOPY);
                // A bitmap must not be selected into a device context while it is deleted or added
                // to an image list, so both old bitmaps go back first.
                large.SelectObject(pOldLarge);
                small.SelectObject(pOldSmall);
                // The icon was drawn on the background colour, which now serves as the mask, so
                // the area around the icon becomes transparent.
                pBalloon->SetIcon(static_cast<HBITMAP>(smallBitmap.GetSafeHandle()), pBalloon->m_crBackground);
            }
        }
    }
    if (!pBalloon->Create(sTitle, sContent, anchor, uiOptions | kDeleteThisOnClose, pParent, sUrl, uiLifetimeMs)) {
        delete pBalloon;
        return kNoWindow;
    }
    pBalloon->m_uiNotifyMessage = uiNotifyMessage;
    return pBalloon->m_hWnd;
}

CBalloonHelp::CBalloonHelp()
    : m_crBackground(GetSysColor(COLOR_INFOBK))
    , m_crForeground(GetSysColor(COLOR_INFOTEXT))
    , m_uiCloseState(DFCS_FLAT)
{
}

CBalloonHelp::~CBalloonHelp()
{
    // Being deleted already: destroying the window must not delete again.
    m_uiOptions &= ~static_cast<UINT>(kDeleteThisOnClose);
    DestroyWindow();
    // The option bit was cleared above, so m_bSelfDeleting is what still tells that this balloon
    // was counted.
    if (m_bSelfDeleting)
        --g_iLiveSelfDeleting;
}

int CBalloonHelp::LiveSelfDeletingCount()
{
    return g_iLiveSelfDeleting;
}

bool CBalloonHelp::Create(std::string_view sTitle, std::string_view sContent, POINT anchor, UINT uiOptions,
    CWnd* pParent, std::string_view sUrl, UINT uiLifetimeMs, HICON hIcon)
{
    // Everything up to CreateEx only stores state: the setters called here reach PositionWindow,
    // which returns while there is no window.
    m_sContent = sContent;
    m_anchor = anchor;
    m_uiOptions = uiOptions;
    m_sUrl = sUrl;
    m_uiLifetimeMs = uiLifetimeMs;
    if (hIcon != nullptr)
        SetIcon(hIcon);
    // The layer knows no application main window to fall back on.
    if (pParent == nullptr || pParent->GetSafeHwnd() == kNoWindow)
        return false;

    // Fonts set before Create are kept. The title font is made second because its default is the
    // content font in bold.
    if (!m_pContentFont) {
        LOGFONT font;
        GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font);
        SetContentFont(font);
    }
    if (!m_pTitleFont) {
        LOGFONT font;
        m_pContentFont->GetLogFont(&font);
        font.lfWeight = FW_BOLD;
        SetTitleFont(font);
    }
    // With both fades disabled the timers still run, but their first tick jumps straight to the
    // end value.
    if (!IsTooltipAnimationOn() || !IsTooltipFadeOn() || !GetLayeredWindows().HasCompositor())
        m_uiOptions |= kDisableFadeIn | kDisableFadeOut;

    // WS_EX_NOACTIVATE, like SW_SHOWNOACTIVATE below, leaves the keyboard focus in the window the
    // user is working in.
    DWORD dwExStyle = WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
    if ((m_uiOptions & kShowTopMost) != 0)
        dwExStyle |= WS_EX_TOPMOST;
    // The 10 by 10 size is only a start; PositionWindow sets the real one before the window is
    // shown.
    if (!CreateEx(dwExStyle, "BalloonHelpClass", sTitle, WS_POPUP, RECT {0, 0, 10, 10}, pParent, 0))
        return false;
    if ((m_uiOptions & kDeleteThisOnClose) != 0) {
        m_bSelfDeleting = true;
        ++g_iLiveSelfDeleting;
    }

    // Comes before the alpha, the mouse position and ShowWindow: ToClient needs the client area
    // set here, and the window should first appear in place and nearly transparent.
    PositionWindow();
    m_iAlpha = kStartAlpha;
    ApplyAlpha();
    SetTimer(kFadeInTimer, kFadeMs);
    if ((m_uiOptions & kCloseOnMouseMove) != 0) {
        POINT cursor = GetCursorPos();
        ScreenToClient(&cursor);
        m_mouseAtShow = ToClient(cursor);
        SetTimer(kMousePollTimer, kMousePollMs);
    }
    if ((m_uiOptions & kCloseOnKeyDown) != 0) {
        const std::lock_guard lock(g_keyLock);
        // One watch serves all balloons: the first that needs it adds it, and OnDestroy removes it
        // when the list is empty.
        if (g_hKeyWatch == 0)
            g_hKeyWatch = AddKeyPressWatch(CloseKeyClosingBalloons);
        g_keyClosing.push_back(m_hWnd);
    }
    ShowWindow(SW_SHOWNOACTIVATE);
    return true;
}

// Starts the closing and returns with the window still there; the fade-out timer destroys it
// later. The fade begins at 250 whatever alpha was reached, and a second call starts it again. The
// fade-in timer is stopped so that the two do not work against each other.
void CBalloonHelp::HideBalloon()
{
    if (GetSafeHwnd() == kNoWindow)
        return;
    KillTimer(kFadeInTimer);
    m_iAlpha = kFadeOutAlpha;
    SetTimer(kFadeOutTimer, kFadeMs);
}

void CBalloonHelp::SetTitleFont(const LOGFONT& font)
{
    m_pTitleFont = std::make_unique<CFont>();
    m_pTitleFont->CreateFontIndirect(&font);
    PositionWindow();
}

void CBalloonHelp::SetContentFont(const LOGFONT& font)
{
    m_pContentFont = std::make_unique<CFont>();
    m_pContentFont->CreateFontIndirect(&font);
    PositionWindow();
}

// A null or unusable icon removes the current one instead of keeping it.
void CBalloonHelp::SetIcon(HICON hIcon)
{
    SIZE size {};
    CImageList images;
    if (hIcon == nullptr || !GetIconSize(hIcon, &size) || !images.Create(size.cx, size.cy, ILC_COLOR24 | ILC_MASK, 1, 0)
        || images.Add(hIcon) < 0) {
        m_icon.DeleteImageList();
        PositionWindow();
        return;
    }
    SetIconImage(images, 0);
}

void CBalloonHelp::SetIcon(HBITMAP hBitmap, COLORREF maskColour)
{
    BITMAP info {};
    CImageList images;
    CBitmap bitmap;
    // If a step here fails, images stays empty and SetIconImage clears the icon.
    if (hBitmap != nullptr && GetObject(hBitmap, sizeof(info), &info) != 0
        && images.Create(info.bmWidth, info.bmHeight, ILC_COLOR24 | ILC_MASK, 1, 0) && bitmap.Attach(hBitmap)) {
        images.Add(&bitmap, maskColour);
        // The bitmap still belongs to the caller; without Detach the local wrapper would delete
        // it.
        bitmap.Detach();
    }
    SetIconImage(images, 0);
}

void CBalloonHelp::SetIcon(const CImageList& images, int iImage)
{
    SetIconImage(images, iImage);
}

// The common end of the SetIcon overloads. It copies one image into m_icon, so the source list
// need not live on, and an index outside the list leaves the balloon without an icon.
void CBalloonHelp::SetIconImage(const CImageList& images, int iImage)
{
    m_icon.DeleteImageList();
    int cx = 0;
    int cy = 0;
    if (iImage >= 0 && iImage < images.GetImageCount()
        && ImageList_GetIconSize(images.GetSafeHandle(), &cx, &cy)) {
        const HICON hIcon = images.ExtractIcon(iImage);
        if (hIcon != nullptr && m_icon.Create(cx, cy, ILC_COLOR24 | ILC_MASK, 1, 0))
            m_icon.Add(hIcon);
        // The extracted icon belongs to this method, and m_icon has its own copy by now.
        DestroyIcon(hIcon);
    }
    PositionWindow();
}

void CBalloonHelp::SetUrl(std::string_view sUrl)
{
    m_sUrl = sUrl;
    PositionWindow();
}

// On an open balloon the time counts from this call, and 0 stops a running countdown. When called
// during the fade-in, the end of the fade sets the same timer again, so the full time starts
// there.
void CBalloonHelp::SetLifetime(UINT uiLifetimeMs)
{
    m_uiLifetimeMs = uiLifetimeMs;
    if (GetSafeHwnd() != kNoWindow) {
        if (uiLifetimeMs != 0)
            SetTimer(kLifetimeTimer, uiLifetimeMs);
        else
            KillTimer(kLifetimeTimer);
    }
    PositionWindow();
}

void CBalloonHelp::SetAnchorPoint(POINT anchor)
{
    m_anchor = anchor;
    PositionWindow();
}

void CBalloonHelp::SetTitle(std::string_view sTitle)
{
    // The title is kept as the window text, which DrawHeader reads back.
    SetWindowText(sTitle);
    PositionWindow();
}

void CBalloonHelp::SetContent(std::string_view sContent)
{
    m_sContent = sContent;
    PositionWindow();
}

void CBalloonHelp::SetMouseMoveTolerance(int32_t iPixels)
{
    m_iMouseMoveTolerance = iPixels;
    PositionWindow();
}

void CBalloonHelp::SetForegroundColor(COLORREF colour)
{
    m_crForeground = colour;
    // A colour does not change any size, so a repaint is enough and the layout stays.
    if (GetSafeHwnd() != kNoWindow)
        Invalidate();
}

void CBalloonHelp::SetBackgroundColor(COLORREF colour)
{
    m_crBackground = colour;
    if (GetSafeHwnd() != kNoWindow)
        Invalidate();
}

// Measures the header and, with bDraw, also draws it: icon on the left, close box on the right,
// title centred between them. The size is worked out the same way in both passes, which keeps
// PositionWindow and OnPaint in agreement.
SIZE CBalloonHelp::DrawHeader(CDC* pDC, bool bDraw)
{
    SIZE size {0, 0};
    RECT area {0, 0, m_rcClientArea.Width(), m_rcClientArea.Height()};
    int cx = 0;
    int cy = 0;
    if (m_icon.GetSafeHandle() != nullptr && ImageList_GetIconSize(m_icon.GetSafeHandle(), &cx, &cy)) {
        size.cx += cx;
        size.cy = std::max<int32_t>(size.cy, cy);
        if (bDraw) {
            m_icon.SetBkColor(m_crBackground);
            m_icon.Draw(pDC, 0, POINT {area.left, area.top}, ILD_NORMAL);
        }
        area.left += cx;
    }
    if ((m_uiOptions & kShowCloseButton) != 0) {
        // The gap is added only after an earlier item. A 16 pixel icon, the box and a title of 100
        // pixels take 16 + 8 + kCloseBoxSize + 8 + 100.
        if (size.cx > 0)
            size.cx += kTitleGap;
        size.cx += kCloseBoxSize;
        size.cy = std::max(size.cy, kCloseBoxSize);
        if (bDraw) {
            RECT box = CloseBoxRect();
            pDC->DrawFrameControl(&box, DFC_CAPTION, DFCS_CAPTIONCLOSE | m_uiCloseState);
        }
        area.right -= kCloseBoxSize;
    }
    const std::string sTitle = GetWindowText();
    if (!sTitle.empty()) {
        CFont* pOldFont = pDC->SelectObject(m_pTitleFont.get());
        if (size.cx > 0)
            size.cx += kTitleGap;
        RECT measured {0, 0, 0, 0};
        pDC->DrawText(sTitle, &measured, kTitleFormat | DT_CALCRECT);
        size.cx += measured.Width();
        size.cy = std::max(size.cy, measured.Height());
        if (bDraw) {
            pDC->SetBkMode(TRANSPARENT);
            pDC->SetTextColor(m_crForeground);
            // The area was narrowed by the icon and the box but not by the gaps, so centring
            // spreads the spare pixels on both sides of the title.
            pDC->DrawText(sTitle, &area, kTitleFormat | DT_CENTER);
        }
        pDC->SelectObject(pOldFont);
    }
    return size;
}

SIZE CBalloonHelp::DrawContent(CDC* pDC, int32_t iTop, bool bDraw)
{
    if (m_sContent.empty())
        return SIZE {0, 0};
    const RECT desktop = GetScreen().GetScreenRect();
    // The text may use at most half the screen's width. Both passes start from this width, so
    // lines break when drawn where they broke when measured.
    RECT rect {0, iTop, desktop.Width() / 2, desktop.Height()};
    CFont* pOldFont = pDC->SelectObject(m_pContentFont.get());
    // DT_CALCRECT draws nothing and sets rect to the space the text needs; the drawing below and
    // the returned size use that.
    m_content.DrawHtml(*pDC, m_sContent, &rect, DT_CALCRECT);
    if (bDraw) {
        pDC->SetBkMode(TRANSPARENT);
        pDC->SetTextColor(m_crForeground);
        m_content.DrawHtml(*pDC, m_sContent, &rect, 0);
    }
    pDC->SelectObject(pOldFont);
    return SIZE {rect.Width(), rect.Height()};
}

// Does the whole layout: measures header and content, asks ComputeShape for place and tail, then
// moves the window and sets its region. Without a window it does nothing, so setters may be called
// before Create.
void CBalloonHelp::PositionWindow()
{
    if (GetSafeHwnd() == kNoWindow)
        return;
    CDC dc;
    if (!dc.CreateCompatibleDC(nullptr))
        return;
    const SIZE header = DrawHeader(&dc, false);
    const SIZE content = DrawContent(&dc, 0, false);
    const SIZE client {std::max(header.cx, content.cx), header.cy + content.cy + kContentGap};
    // The tail's height is added once, since the tail is either above or below the body; iTop and
    // iBottom then leave it out of the client area on that side.
    const SIZE window {client.cx + 2 * kBorder, client.cy + 2 * kBorder + kTailHeight};
    const TShape shape = ComputeShape(window, m_anchor, GetScreen().GetScreenRect());

    const int32_t iTop = kBorder + (shape.bTailAtTop ? kTailHeight : 0);
    const int32_t iBottom = window.cy - kBorder - (shape.bTailAtTop ? 0 : kTailHeight);
    m_rcClientArea = RECT {kBorder, iTop, std::max(kBorder, window.cx - kBorder), std::max(iTop, iBottom)};
    MoveWindow(shape.topLeft.x, shape.topLeft.y, window.cx, window.cy, false);

    CRgn tail;
    tail.CreatePolygonRgn(shape.tail, 3, ALTERNATE);
    CRgn body;
    body.CreateRoundRectRgn(shape.body.left, shape.body.top, shape.body.right, shape.body.bottom, kCornerSize,
        kCornerSize);
    CRgn region;
    region.CreateRectRgn(0, 0, 0, 0);
    region.CombineRgn(&tail, &body, RGN_OR);
    // Compared before the copy below overwrites the old region.
    const bool bChanged = m_region.GetSafeHandle() == nullptr || !m_region.EqualRgn(&region);
    if (m_region.GetSafeHandle() == nullptr)
        m_region.CreateRectRgn(0, 0, 0, 0);
    m_region.CopyRgn(&region);
    // The system owns a region once it is given to a window, hence the Detach. m_region is a
    // separate copy that PaintFrame uses.
    SetWindowRgn(static_cast<HRGN>(region.Detach()), false);
    if (bChanged) {
        Invalidate();
        UpdateWindow();
    }
}

// Paints from back to front: background, the two shadow edges, then the outline, which has to come
// last to stay visible over them.
void CBalloonHelp::PaintFrame(CDC& dc)
{
    RECT window;
    GetClientRect(&window);
    dc.FillSolidRect(window, m_crBackground);
    if ((m_uiOptions & kShowInnerShadow) != 0) {
        CRgn shifted;
        shifted.CreateRectRgn(0, 0, 0, 0);
        shifted.CopyRgn(&m_region);
        shifted.OffsetRgn(1, 1);
        // Lightens the background: a channel of 225 becomes 225 / 3 + 170 = 245, and 255 stays
        // 255.
        FrameRegion(dc, shifted, MixChannels(m_crBackground, 0, [](int b, int) { return b / 3 + 170; }), 2, 2);
        // The region was already moved by 1, so moving it by -2 leaves it one pixel up and left of
        // the original.
        shifted.OffsetRgn(-2, -2);
        // One third foreground and two thirds background: channels of 0 and 225 give 150.
        FrameRegion(dc, shifted,
            MixChannels(m_crForeground, m_crBackground, [](int f, int b) { return f / 3 + b / 3 * 2; }), 2, 2);
    }
    FrameRegion(dc, m_region, m_crForeground, 1, 1);
}

void CBalloonHelp::OnPaint()
{
    CPaintDC paint(this);
    RECT window;
    GetClientRect(&window);
    CMemDCOld dc(&paint, &window);
    PaintFrame(dc);
    // Header and content draw in coordinates that start at the client area's corner, the same ones
    // that ToClient and CloseBoxRect use.
    const POINT old = dc.SetViewportOrg(m_rcClientArea.left, m_rcClientArea.top);
    dc.FillSolidRect(RECT {0, 0, m_rcClientArea.Width(), m_rcClientArea.Height()}, m_crBackground);
    const SIZE header = DrawHeader(&dc, true);
    DrawContent(&dc, header.cy + kContentGap, true);
    dc.SetViewportOrg(old.x, old.y);
}

void CBalloonHelp::ApplyAlpha()
{
    ILayeredWindows& layered = GetLayeredWindows();
    if (layered.HasCompositor())
        layered.SetAlpha(*this, static_cast<BYTE>(m_iAlpha));
}

void CBalloonHelp::OnTimer(UINT_PTR uiId)
{
    switch (uiId) {
    case kFadeInTimer:
        m_iAlpha += kFadeStep;
        // An alpha of exactly 255 also tells HandleMouseMove that the fade-in is over.
        if (m_iAlpha >= 256 || (m_uiOptions & kDisableFadeIn) != 0) {
            m_iAlpha = 255;
            KillTimer(kFadeInTimer);
            // The lifetime starts only now, so the time spent fading in does not shorten it.
            if (m_uiLifetimeMs != 0)
                SetTimer(kLifetimeTimer, m_uiLifetimeMs);
        }
        // Also at the end, so a balloon without fade-in never stays at the start alpha.
        ApplyAlpha();
        break;
    case kFadeOutTimer:
        m_iAlpha -= kFadeStep;
        if (m_iAlpha < 0 || (m_uiOptions & kDisableFadeOut) != 0) {
            m_iAlpha = 0;
            KillTimer(kFadeOutTimer);
            DestroyWindow(); // may delete this
            // Skips Default below, since the object may be gone.
            return;
        }
        ApplyAlpha();
        break;
    case kLifetimeTimer:
        KillTimer(kLifetimeTimer);
        HideBalloon();
        break;
    case kMousePollTimer: {
        // Each poll is a single shot; HandleMouseMove sets the timer again while it is still
        // needed.
        KillTimer(kMousePollTimer);
        POINT cursor = GetCursorPos();
        ScreenToClient(&cursor);
        HandleMouseMove(cursor);
        break;
    }
    default:
        break;
    }
    Default();
}

POINT CBalloonHelp::ToClient(POINT point) const
{
    return POINT {point.x - m_rcClientArea.left, point.y - m_rcClientArea.top};
}

// The top right corner of the client area, in the coordinates that ToClient returns;
// RedrawCloseBox adds the offset back for the window.
RECT CBalloonHelp::CloseBoxRect() const
{
    const int32_t iRight = m_rcClientArea.Width();
    return RECT {iRight - kCloseBoxSize, 0, iRight, kCloseBoxSize};
}

void CBalloonHelp::RedrawCloseBox()
{
    RECT box = CloseBoxRect();
    box.left += m_rcClientArea.left;
    box.right += m_rcClientArea.left;
    box.top += m_rcClientArea.top;
    box.bottom += m_rcClientArea.top;
    InvalidateRect(&box, false);
}

void CBalloonHelp::HandleMouseMove(POINT point)
{
    const POINT client = ToClient(point);
    if ((m_uiOptions & kShowCloseButton) != 0) {
        const RECT box = CloseBoxRect();
        UINT uiState = DFCS_FLAT;
        if (PtInRect(&box, client)) {
            uiState = DFCS_HOT;
            // Leaving the box moves no message here.
            SetTimer(kMousePollTimer, kCloseBoxPollMs);
        }
        // The pushed bit is carried over, so moving the mouse while the button is held does not
        // lose the press.
        uiState |= m_uiCloseState & DFCS_PUSHED;
        if (uiState != m_uiCloseState) {
            m_uiCloseState = uiState;
            RedrawCloseBox();
        }
    }
    if ((m_uiOptions & kCloseOnMouseMove) != 0) {
        // Either axis alone is enough, and the distance must exceed the tolerance: with 3, a move
        // of 3 pixels keeps the balloon and one of 4 closes it.
        const bool bMoved = std::abs(client.x - m_mouseAtShow.x) > m_iMouseMoveTolerance
            || std::abs(client.y - m_mouseAtShow.y) > m_iMouseMoveTolerance;
        // Polled while fading in too, so a move then is still seen later.
        if (m_iAlpha == 255 && bMoved)
            HideBalloon();
        else
            SetTimer(kMousePollTimer, kMousePollMs);
    }
}

void CBalloonHelp::OnMouseMove(UINT, POINT point)
{
    HandleMouseMove(point);
    Default();
}

void CBalloonHelp::OnLButtonDown(UINT, POINT point)
{
    const RECT box = CloseBoxRect();
    if ((m_uiOptions & kShowCloseButton) != 0 && PtInRect(&box, ToClient(point))) {
        m_uiCloseState |= DFCS_PUSHED;
        // With the capture, the release arrives here even when the mouse has left the balloon, so
        // the pushed state can be undone.
        SetCapture();
        RedrawCloseBox();
    }
    Default();
}

// One release has one effect, tried in this order: a pressed close box, a link in the content,
// closing with a notice to the parent, and last the balloon's own address.
void CBalloonHelp::OnLButtonUp(UINT, POINT point)
{
    const POINT client = ToClient(point);
    if ((m_uiOptions & kShowCloseButton) != 0 && (m_uiCloseState & DFCS_PUSHED) != 0) {
        ReleaseCapture();
        m_uiCloseState &= ~DFCS_PUSHED;
        RedrawCloseBox();
        const RECT box = CloseBoxRect();
        // Letting go outside the box cancels the press, as with an ordinary button.
        if (PtInRect(&box, client))
            HideBalloon();
    } else if (m_content.ClickLink(client, true)) {
        ReleaseCapture();
    } else if ((m_uiOptions & kCloseOnLButtonUp) != 0) {
        ReleaseCapture();
        CWnd* pParent = GetParent();
        HideBalloon();
        if (m_uiNotifyMessage != 0 && pParent != nullptr) {
            // The receiver may run a modal loop in which this balloon ends.
            const HWND hSelf = GetSafeHwnd();
            pParent->SendMessage(m_uiNotifyMessage, WM_LBUTTONUP, 0);
            // If the balloon ended during the call, this object may be deleted, so the handle kept
            // on the stack is tested and no member is used.
            if (!Platform::IsWindow(hSelf))
                return;
        }
    } else if (!m_sUrl.empty()) {
        HideBalloon();
        ShellOpen(m_sUrl);
    }
    Default();
}

void CBalloonHelp::OnRButtonUp(UINT, POINT)
{
    if ((m_uiOptions & kCloseOnRButtonUp) != 0) {
        ReleaseCapture();
        HideBalloon();
    }
    Default();
}

// WM_CLOSE fades the balloon out instead of destroying it at once. Key presses arrive this way
// too.
void CBalloonHelp::OnClose()
{
    HideBalloon();
}

bool CBalloonHelp::OnSetCursor(CWnd*, UINT, UINT)
{
    SetCursor(LoadSystemCursor(IDC_HAND));
    return true;
}

void CBalloonHelp::OnDestroy()
{
    {
        const std::lock_guard lock(g_keyLock);
        // Finds nothing if a key press has already emptied the list. An empty list then ends the
        // shared watch, and a later Create adds a new one.
        std::erase(g_keyClosing, m_hWnd);
        if (g_keyClosing.empty() && g_hKeyWatch != 0) {
            RemoveKeyPressWatch(g_hKeyWatch);
            g_hKeyWatch = 0;
        }
    }
    Default();
}

// The last call the window makes on the object, so deleting here is possible. When the destructor
// itself destroys the window, it has cleared the option first and this does nothing.
void CBalloonHelp::PostNcDestroy()
{
    if ((m_uiOptions & kDeleteThisOnClose) != 0)
        delete this;
}

} // namespace Zeq::Ng
