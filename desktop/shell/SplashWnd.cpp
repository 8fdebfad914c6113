/*
 * Draws the splash and runs its controls. The setters only store values; Create loads the picture,
 * derives the shape and size from it, and builds a hidden owner, the window and its three child
 * controls. After that the controller's messages move, fill and show the controls, while painting
 * copies the picture and writes the controller's text lines over it. The timer or the destructor
 * ends the window, and PostNcDestroy then removes the owner and tells the controller.
 */
#include "desktop/shell/SplashWnd.h"

#include <vector>

#include "desktop/shell/SplashController.h"
#include "platform/ui/Dc.h"
#include "platform/ui/PaintDc.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WindowMove.h"
#include "ui/skin/base/BitmapFunctions.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr COLORREF kMagenta = RGB(255, 0, 255);
// At the default position the status line runs from x 98 to 98 + 292 = 390.
constexpr int32_t kStatusWidth = 292;
constexpr BYTE kDefaultCharset = 1;

} // namespace

BEGIN_MESSAGE_MAP(CSplashWnd, CWnd)
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_LBUTTONDOWN()
ON_MESSAGE(WM_SYSCOMMAND, OnSysCommand)
ON_MESSAGE(CSplashWnd::kSetRange, OnSetRange)
ON_MESSAGE(CSplashWnd::kSetPos, OnSetPos)
ON_MESSAGE(CSplashWnd::kStep, OnStep)
ON_MESSAGE(CSplashWnd::kShowProgress, OnShowProgress)
ON_MESSAGE(CSplashWnd::kShowText, OnShowText)
END_MESSAGE_MAP()

CSplashWnd::CSplashWnd() = default;

CSplashWnd::~CSplashWnd()
{
    // Destroyed here rather than in the base destructor, so that PostNcDestroy of this class still
    // runs and its members still exist.
    DestroyWindow();
    if (m_hRegion != nullptr)
        DeleteObject(m_hRegion);
    // Once Create has attached the given bitmap, m_picture frees it. This covers a bitmap that was
    // given but never attached.
    if (m_hGiven != nullptr && m_picture.GetSafeHandle() != m_hGiven)
        DeleteObject(m_hGiven);
}

void CSplashWnd::SetFile(std::string sPath)
{
    m_eSource = ESource::File;
    m_sPath = std::move(sPath);
}

void CSplashWnd::SetResource(uint16_t uiId)
{
    m_eSource = ESource::Resource;
    m_uiResource = uiId;
}

void CSplashWnd::SetBitmap(HBITMAP hBitmap)
{
    m_eSource = ESource::Bitmap;
    m_hGiven = hBitmap;
}

// Returns nullptr when the resource is not found. A given bitmap comes back as the same handle,
// not a copy, which is why the destructor compares the two.
HBITMAP CSplashWnd::LoadPicture()
{
    switch (m_eSource) {
    case ESource::File:
        return LoadBitmapFromFile(m_sPath);
    case ESource::Bitmap:
        return m_hGiven;
    case ESource::Resource:
    default: {
        std::vector<uint8_t> bytes;
        return LoadResourceBytes(m_uiResource, TResourceId {2, {}}, bytes)
            ? LoadBitmapFromMemory(bytes.data(), bytes.size())
            : nullptr;
    }
    }
}

bool CSplashWnd::Create()
{
    if (const HBITMAP hPicture = LoadPicture()) {
        m_hRegion = CreateRegionFromBitmap(hPicture, kMagenta, 0);
        BITMAP info;
        GetObject(hPicture, sizeof(info), &info);
        m_iWidth = info.bmWidth;
        m_iHeight = info.bmHeight;
        // From here m_picture owns the handle, whichever source it came from.
        m_picture.Attach(hPicture);
    }
    // The splash is owned by a hidden top-most window of its own.
    if (!m_owner.CreateEx(WS_EX_TOPMOST, "ZdSplashOwner", "Splasher", WS_POPUP, RECT {0, 0, 0, 0}, nullptr, 0))
        return false;
    // Adding the area's origin keeps the splash centred when the work area does not start at 0. In
    // a 1280 x 800 area at the origin, a 420 x 300 picture goes to (430, 250).
    const RECT area = GetScreen().GetWorkArea();
    const int32_t x = area.left + (area.Width() - m_iWidth) / 2;
    const int32_t y = area.top + (area.Height() - m_iHeight) / 2;
    // WS_VISIBLE shows the splash at once; Show is needed only after it was hidden.
    if (!CreateEx(0, "ZdSplash", "Splasher", WS_POPUP | WS_VISIBLE, RECT {x, y, x + m_iWidth, y + m_iHeight}, &m_owner,
            0))
        return false;
    m_font.CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, kDefaultCharset, 0, 0, 0, 0, "Arial");
    m_text.Create("Edit", "", WS_CHILD | WS_VISIBLE, RECT {0, 0, 0, 0}, this, kTextId);
    m_status.Create("Edit", "", WS_CHILD | WS_VISIBLE,
        RECT {m_statusAt.x, m_statusAt.y, m_statusAt.x + kStatusWidth, m_statusAt.y + 15}, this, kStatusId);
    // Made without WS_VISIBLE: the bar stays hidden until a range is set or ShowProgress places
    // it.
    m_progress.Create("msctls_progress32", "", WS_CHILD,
        RECT {m_statusAt.x + 2, m_statusAt.y + 15, m_statusAt.x + kStatusWidth, m_statusAt.y + 25}, this, kProgressId);
    m_text.SetFont(&m_font);
    m_status.SetFont(&m_font);
    SetFont(&m_font);
    m_status.ShowWindow(SW_HIDE);
    // One Step call moves the bar by exactly one unit of its range.
    m_progress.SetStep(1);
    // The time counts from creation, and hiding the window does not stop it. Only -1 means no
    // timer.
    if (m_iAutoCloseMs != -1)
        SetTimer(kCloseTimer, static_cast<UINT>(m_iAutoCloseMs));
    return true;
}

void CSplashWnd::OnPaint()
{
    // Needed even without a picture, since constructing it validates the area to paint; otherwise
    // paint messages would keep coming.
    CPaintDC dc(this);
    // The shape goes on at the first paint; the window owns it from then on.
    if (m_hRegion != nullptr) {
        SetWindowRgn(m_hRegion, false);
        // Null marks the shape as applied, so later paints skip it and the destructor does not
        // delete it.
        m_hRegion = nullptr;
    }
    if (m_picture.GetSafeHandle() != nullptr) {
        CDC memory;
        memory.CreateCompatibleDC(&dc);
        memory.SelectObject(&m_picture);
        dc.BitBlt(0, 0, m_iWidth, m_iHeight, &memory, 0, 0, SRCCOPY);
    }
    if (m_pController == nullptr)
        return;
    dc.SelectObject(GetStockObject(DEFAULT_GUI_FONT));
    dc.SetBkMode(TRANSPARENT);
    for (const CSplashController::TTextLine& line : m_pController->GetTextLines())
        dc.TextOut(line.x, line.y, line.sText);
}

void CSplashWnd::OnTimer(UINT_PTR uiId)
{
    if (uiId != kCloseTimer)
        return;
    KillTimer(kCloseTimer);
    ShowWindow(SW_HIDE);
    // Only the window ends here. The C++ object stays until its CSplashThread releases it.
    DestroyWindow();
}

void CSplashWnd::OnLButtonDown(UINT, POINT)
{
    if (m_bClickHides) {
        ShowWindow(SW_HIDE);
        return;
    }
    // The button-up ends the press for this window before the move begins; OnSysCommand then
    // starts the move.
    SendMessage(WM_LBUTTONUP);
    SendMessage(WM_SYSCOMMAND, SC_DRAGMOVE);
}

// Every other system command is answered with 0 as well and gets no default handling.
LRESULT CSplashWnd::OnSysCommand(WPARAM wParam, LPARAM)
{
    if (wParam == SC_DRAGMOVE)
        StartSystemMove(m_hWnd);
    return 0;
}

void CSplashWnd::ShowIfHidden(CWnd& control)
{
    if (!control.IsWindowVisible())
        control.ShowWindow(SW_SHOW);
}

LRESULT CSplashWnd::OnSetRange(WPARAM wParam, LPARAM)
{
    ShowIfHidden(m_progress);
    // The range arrives as 16 bits, so the upper end is at most 65535; OnShowProgress takes a full
    // 32-bit value.
    m_progress.SetRange32(0, static_cast<uint16_t>(wParam));
    return 1;
}

LRESULT CSplashWnd::OnSetPos(WPARAM wParam, LPARAM)
{
    m_progress.SetPos(static_cast<int16_t>(wParam));
    return 1;
}

LRESULT CSplashWnd::OnStep(WPARAM, LPARAM)
{
    m_progress.StepIt();
    // A step without text carries no payload, so the cast gives null and the status line keeps its
    // text and visibility.
    if (const auto* pStatus = dynamic_cast<const TSplashStatus*>(GetPayload().get())) {
        ShowIfHidden(m_status);
        m_status.SetWindowText(pStatus->sText);
    }
    // The splash shares its thread with the work it shows: paint now.
    UpdateWindow();
    return 1;
}

LRESULT CSplashWnd::OnShowProgress(WPARAM, LPARAM)
{
    const auto* pProgress = dynamic_cast<const TSplashProgress*>(GetPayload().get());
    if (pProgress == nullptr)
        return 0;
    // For x 20, y 100 and width 300 the status line covers 20 to 320 across and 100 to 114 down,
    // and the bar 22 to 322 and 115 to 127.
    m_status.MoveWindow(pProgress->x, pProgress->y, pProgress->iWidth, 14);
    m_progress.MoveWindow(pProgress->x + 2, pProgress->y + 15, pProgress->iWidth, 12);
    m_progress.SetRange32(0, pProgress->iUpper);
    ShowIfHidden(m_status);
    ShowIfHidden(m_progress);
    UpdateWindow();
    return 0;
}

LRESULT CSplashWnd::OnShowText(WPARAM, LPARAM)
{
    const auto* pText = dynamic_cast<const TSplashText*>(GetPayload().get());
    if (pText == nullptr)
        return 0;
    // The field was created with an empty rectangle, so it needs this size before its text can be
    // seen.
    m_text.MoveWindow(pText->rect);
    ShowIfHidden(m_text);
    m_text.SetWindowText(pText->sText);
    UpdateWindow();
    return 0;
}

void CSplashWnd::PostNcDestroy()
{
    // Runs however the splash was destroyed. The owner is a separate window that would otherwise
    // remain, and the controller must drop its handle so that later calls do not use it.
    m_owner.DestroyWindow();
    if (m_pController != nullptr)
        m_pController->OnSplashDestroyed();
}

} // namespace Zeq::Ng
