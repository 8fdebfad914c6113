/*
 * Start copies a window's picture into a new pop-up of the same place and size, and a timer on a
 * second handle lowers that pop-up's alpha until it is used up. Open builds this in steps that can
 * each fail, and Start clears up whatever was reached. After a successful Open the fader owns
 * itself, and OnStep ends it.
 */
#include "ui/controls/FaderWnd.h"

#include "platform/ui/Dc.h"
#include "platform/ui/PaintDc.h"
#include "ui/controls/LayeredWindows.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

int g_iLiveFaders = 0;

} // namespace

BEGIN_MESSAGE_MAP(CFaderWnd, CWnd)
    ON_WM_SETFOCUS()
    ON_WM_PAINT()
END_MESSAGE_MAP()

void CFaderWnd::Start(CWnd* pWnd, UINT uiFadeMs, BYTE startAlpha)
{
    auto* pFader = new CFaderWnd(startAlpha);
    if (pFader->Open(pWnd, uiFadeMs))
        return;
    // If a step after CreateEx failed, DestroyWindow already frees the object through
    // PostNcDestroy, so a plain delete is right only when there is no window.
    if (pFader->GetSafeHwnd() != kNoWindow)
        pFader->DestroyWindow(); // deletes it
    else
        delete pFader;
}

int CFaderWnd::LiveCount()
{
    return g_iLiveFaders;
}

CFaderWnd::CFaderWnd(BYTE startAlpha)
    : m_alpha(startAlpha)
{
    ++g_iLiveFaders;
}

CFaderWnd::~CFaderWnd()
{
    // The ticker's handle is separate from the fader window and must go too, or its timer would
    // call into a deleted fader.
    DestroyWindowHandle(m_ticker.m_hWnd);
    --g_iLiveFaders;
}

UINT CFaderWnd::StepInterval(UINT uiFadeMs, BYTE startAlpha)
{
    // Both divisions drop the remainder: 1000 ms from alpha 128 is 1000 / 25 = 40.
    return uiFadeMs / (startAlpha / kAlphaStep);
}

bool CFaderWnd::Open(CWnd* pWnd, UINT uiFadeMs)
{
    // The step interval divides by alpha / 5.
    if (m_alpha < kAlphaStep || pWnd == nullptr || pWnd->GetSafeHwnd() == kNoWindow)
        return false;
    ILayeredWindows& layered = GetLayeredWindows();
    if (!layered.HasCompositor() || !layered.Snapshot(*pWnd, &m_picture))
        return false;
    RECT rect;
    pWnd->GetWindowRect(&rect);
    if (!CreateEx(WS_EX_TRANSPARENT | WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, "ZeqFaderWnd", "",
            WS_POPUP, rect, nullptr, 0))
        return false;
    // Set before ShowWindow, so the pop-up first appears at the start alpha.
    if (!layered.SetAlpha(*this, m_alpha))
        return false;
    m_ticker.m_hWnd = CreateWindowHandle(m_ticker);
    if (m_ticker.m_hWnd == kNoWindow || !Platform::SetTimer(m_ticker.m_hWnd, kTimerId, StepInterval(uiFadeMs, m_alpha)))
        return false;
    ShowWindow(SW_SHOWNOACTIVATE);
    return true;
}

void CFaderWnd::CTicker::WindowProc(HWND, UINT uiMsg, WPARAM, LPARAM, TPayloadPtr&)
{
    if (uiMsg == WM_TIMER)
        m_fader.OnStep();
}

void CFaderWnd::OnStep()
{
    // Tested before subtracting, so alpha cannot wrap below zero: 12 goes to 7, then 2, and the
    // third tick ends the fader.
    if (m_alpha < kAlphaStep) {
        if (GetSafeHwnd() != kNoWindow)
            DestroyWindow(); // deletes this
        else
            delete this;
        return;
    }
    m_alpha = static_cast<BYTE>(m_alpha - kAlphaStep);
    GetLayeredWindows().SetAlpha(*this, m_alpha);
}

void CFaderWnd::OnSetFocus(CWnd* pOldWnd)
{
    if (pOldWnd != nullptr)
        pOldWnd->SetFocus();
}

void CFaderWnd::OnPaint()
{
    CPaintDC dc(this);
    CDC picture;
    if (!picture.CreateCompatibleDC(&dc))
        return;
    CBitmap* pOld = picture.SelectObject(&m_picture);
    BITMAP info {};
    m_picture.GetBitmap(&info);
    dc.BitBlt(0, 0, info.bmWidth, info.bmHeight, &picture, 0, 0, SRCCOPY);
    picture.SelectObject(pOld);
}

void CFaderWnd::PostNcDestroy()
{
    delete this;
}

} // namespace Zeq::Ng
