/*
 * Keeps the splash's title and lines under m_mutex and paints them in a window that belongs to one
 * thread. Once Create has stored the handle in m_hReady, texts travel as copies inside messages,
 * and the handlers change the members and ask for a repaint; without a window the callers change
 * the members themselves. Close only starts a timer, whose tick lifts the closing block and posts
 * the WM_CLOSE that ends in OnDestroy. The mutex must not be held while a message is sent, because
 * the handlers take it too.
 */
#include "framework/core/gui/SplashWnd.h"

#include <cstdio>

#include "framework/core/FrameworkLock.h"
#include "framework/core/Log.h"
#include "framework/core/Trace.h"
#include "framework/core/Zeq.h"
#include "platform/ui/PaintDc.h"
#include "platform/ui/SysColors.h"
#include "platform/ui/WindowClass.h"
#include "platform/winmsg/WindowMessages.h"

namespace Zeq::Ng::Gui::_Internal::SplashScreen::_Private {

using namespace Zeq::Platform;

namespace {

constexpr const char* kClassName = "ZeqFrameworkSplash";
// The window's own messages count up from WM_APP, where the range for application use begins, so
// they can't collide with system messages.
constexpr UINT kAppendTitle = WM_APP;
constexpr UINT kAddLine = WM_APP + 1;
constexpr UINT kAppendLine = WM_APP + 2;
// Enabling the buttons from another thread goes the same way.
constexpr UINT kEnableButtons = WM_APP + 3;
constexpr int kWidth = 400;
constexpr int kHeight = 300;
constexpr int kLineStep = 14;
constexpr int kLowestTop = 80;

// Owns a copy of the text, so the sender's string may go before the window's thread handles the
// message.
struct TTextPayload : TPayload
{
    explicit TTextPayload(std::string sText)
        : sText(std::move(sText))
    {
    }
    std::string sText;
};

} // namespace

// Ties messages, timer and button ids to the handlers below; a new message does nothing until it
// has an entry here.
BEGIN_MESSAGE_MAP(CSplashWnd, CWnd)
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_MESSAGE(kAppendTitle, OnAppendTitle)
ON_MESSAGE(kAddLine, OnAddLine)
ON_MESSAGE(kAppendLine, OnAppendLine)
ON_MESSAGE(kEnableButtons, OnEnableButtons)
ON_BN_CLICKED(kShowLogfile, OnShowLogfile)
ON_BN_CLICKED(kShowTracefile, OnShowTracefile)
ON_BN_CLICKED(kCancel, OnCancel)
END_MESSAGE_MAP()

CSplashWnd& CSplashWnd::GetInstance()
{
    static CSplashWnd wnd;
    return wnd;
}

bool CSplashWnd::Create(CWnd* pParent)
{
    // The class is registered once per process, while the window may be created again after it was
    // destroyed.
    if (!GetClassInfo(kClassName, nullptr)) {
        WNDCLASS windowClass;
        windowClass.hCursor = LoadSystemCursor(IDC_ARROW);
        windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        windowClass.lpszClassName = kClassName;
        RegisterClass(windowClass);
    }
    // A second call makes no new window; minimizing and restoring brings the existing one to the
    // front.
    if (IsReady()) {
        ShowWindow(SW_MINIMIZE);
        ShowWindow(SW_RESTORE);
        return true;
    }
    std::string sTitle;
    {
        // Blocks closing before the window exists, so even an early WM_CLOSE is ignored until
        // Close's timer has run.
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_bClosingBlocked = true;
        sTitle = m_sTitle;
    }
    if (!CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kClassName, sTitle, WS_POPUP | WS_BORDER, RECT {}, pParent, 0))
        return false;
    // The desktop's message font is the layer's default; Arial where there is none.
    m_font.DeleteObject();
    // The fonts belong to the one static object, so any left from an earlier window are released
    // before new ones are made.
    m_largeFont.DeleteObject();
    LOGFONT logFont {};
    if (GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof logFont, &logFont) == 0) {
        logFont.lfHeight = -12;
        std::snprintf(logFont.lfFaceName, sizeof logFont.lfFaceName, "%s", "Arial");
    }
    m_font.CreateFontIndirect(&logFont);
    // Doubling works for the fallback as well: -12 becomes -24, and the negative sign keeps its
    // meaning of character height rather than cell height.
    logFont.lfHeight *= 2;
    m_largeFont.CreateFontIndirect(&logFont);

    const struct
    {
        const char* pszText;
        UINT uiId;
        RECT rect;
        DWORD dwShown;
    } buttons[] = {
        {"Show Logfile", kShowLogfile, {10, 50, 110, 74}, WS_VISIBLE},
        {"Show Tracefile", kShowTracefile, {115, 50, 215, 74}, WS_VISIBLE},
        // Nothing in the framework shows or enables it.
        {"Cancel", kCancel, {220, 50, 320, 74}, 0},
    };
    // All buttons start disabled, and OnEnableButtons later enables the first two by index, so the
    // order of the table matters.
    for (size_t i = 0; i < std::size(buttons); ++i) {
        m_buttons[i].Create("Button", buttons[i].pszText, WS_CHILD | WS_DISABLED | buttons[i].dwShown,
            buttons[i].rect, this, buttons[i].uiId);
        m_buttons[i].SetFont(&m_font);
    }
    // Centres the window: on a screen of 1920 by 1080 it lands at x = 760 and y = 390.
    const int x = (GetSystemMetrics(SM_CXSCREEN) - kWidth) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - kHeight) / 2;
    MoveWindow(x, y, kWidth, kHeight);
    ShowWindow(SW_SHOW);
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Comes last on purpose. From here on other threads send messages to the handle, so buttons
    // and fonts have to exist already.
    m_hReady = m_hWnd;
    return true;
}

bool CSplashWnd::IsReady() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // The stored handle is also checked with IsWindow, so a handle whose window is gone doesn't
    // count as ready.
    return m_hReady != kNoWindow && IsWindow(m_hReady);
}

void CSplashWnd::Close()
{
    // Does nothing without a window. The delay leaves the last lines readable for a moment.
    if (IsReady())
        SetTimer(kCloseTimer, kCloseDelayMs);
}

// Copies the handle under the mutex and sends after releasing it. On the window's own thread the
// handler runs inside the call and locks the same mutex, which std::mutex doesn't allow twice. A
// false result tells the caller to store the text itself.
bool CSplashWnd::SendText(UINT uiMsg, const std::string& sText)
{
    HWND hWnd = kNoWindow;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        hWnd = m_hReady;
    }
    return hWnd != kNoWindow && Platform::SendNotifyMessage(hWnd, uiMsg, 0, 0, std::make_unique<TTextPayload>(sText));
}

void CSplashWnd::SetTitle(const std::string& sText)
{
    if (SendText(kAppendTitle, sText))
        return;
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_sTitle = sText;
}

void CSplashWnd::AddLine(const std::string& sText)
{
    if (SendText(kAddLine, sText))
        return;
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.push_back(sText);
}

void CSplashWnd::AppendToLine(const std::string& sText)
{
    if (SendText(kAppendLine, sText))
        return;
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.push_back(sText);
}

void CSplashWnd::EnableFileButtons()
{
    HWND hWnd = kNoWindow;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        hWnd = m_hReady;
    }
    if (hWnd != kNoWindow)
        Platform::SendNotifyMessage(hWnd, kEnableButtons, 0, 0);
}

std::string CSplashWnd::GetTitle() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_sTitle;
}

std::vector<std::string> CSplashWnd::GetLines() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
}

// A message without a text payload gives an empty string, so a handler then adds nothing harmful
// to the title or the last line.
std::string CSplashWnd::TakeText()
{
    auto* pText = dynamic_cast<TTextPayload*>(GetPayload().get());
    return pText != nullptr ? pText->sText : std::string();
}

LRESULT CSplashWnd::OnAppendTitle(WPARAM, LPARAM)
{
    std::string sTitle;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_sTitle += TakeText();
        // The copy lets SetWindowText run after the mutex is released.
        sTitle = m_sTitle;
    }
    SetWindowText(sTitle);
    Invalidate();
    return 0;
}

LRESULT CSplashWnd::OnAddLine(WPARAM, LPARAM)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(TakeText());
    }
    Invalidate();
    return 0;
}

LRESULT CSplashWnd::OnAppendLine(WPARAM, LPARAM)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Makes sure there is a last line, since back() on an empty vector is undefined.
        if (m_lines.empty())
            m_lines.emplace_back();
        m_lines.back() += TakeText();
    }
    Invalidate();
    return 0;
}

LRESULT CSplashWnd::OnEnableButtons(WPARAM, LPARAM)
{
    m_buttons[0].EnableWindow(true);
    m_buttons[1].EnableWindow(true);
    return 0;
}

// Works on copies, so other threads aren't held up while the text is drawn.
void CSplashWnd::OnPaint()
{
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    dc.SetBkColor(GetSysColor(COLOR_BTNFACE));
    std::string sTitle;
    std::vector<std::string> lines;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        sTitle = m_sTitle;
        lines = m_lines;
    }
    CFont* pOld = dc.SelectObject(&m_largeFont);
    dc.TextOut(10, 10, sTitle);
    dc.SelectObject(&m_font);
    // Newest at the bottom; older lines drop off above y = 80.
    int y = client.bottom - 30;
    // Walks from the newest line upwards. In a client area 300 high the first line is at y = 270
    // and the fourteenth at 88; the next would be at 74 and is left out.
    for (auto it = lines.rbegin(); it != lines.rend() && y >= kLowestTop; ++it, y -= kLineStep)
        dc.TextOut(10, y, *it);
    // Puts the old font back so that m_font isn't still selected when the device context is
    // released.
    dc.SelectObject(pOld);
}

void CSplashWnd::OnTimer(UINT_PTR uiId)
{
    if (uiId != kCloseTimer)
        return;
    // Stops the timer first, since it would otherwise fire again every two seconds.
    KillTimer(kCloseTimer);
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Must come before the post, or OnClose would ignore the message and the window would
        // stay.
        m_bClosingBlocked = false;
    }
    PostMessage(WM_CLOSE);
}

void CSplashWnd::OnClose()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // A close by hand ends here until the timer of Close has cleared the flag.
        if (m_bClosingBlocked)
            return;
    }
    DestroyWindow();
}

void CSplashWnd::OnDestroy()
{
    {
        // The texts end with the window: a later splash starts afresh.
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Cleared together with the texts under one lock, so a later text finds no window and is
        // kept for the next one.
        m_hReady = kNoWindow;
        m_sTitle.clear();
        m_lines.clear();
    }
    m_font.DeleteObject();
    m_largeFont.DeleteObject();
    Default();
}

void CSplashWnd::OnShowLogfile()
{
    // Takes the framework lock because the log is shared with the framework's other threads; it is
    // held until ShowFile returns.
    Synchronization::CFrameworkLock lock;
    LogTrace::CLog::GetInstance().ShowFile();
}

void CSplashWnd::OnShowTracefile()
{
    Synchronization::CFrameworkLock lock;
    LogTrace::CTrace::GetInstance().ShowFile();
}

void CSplashWnd::OnCancel()
{
    CZeq::GetInstance().Exit();
}

} // namespace Zeq::Ng::Gui::_Internal::SplashScreen::_Private
