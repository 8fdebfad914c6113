/*
 * Turns the kernel's connection states into a status text with moving dots. ShowProgress registers
 * the window for the states and lays the pane over the main window; OnConnectionState then looks
 * up each state's text, keeps the one before as the previous status and starts or stops the dots.
 * Nothing is drawn directly: changes invalidate the text rectangle, and Draw builds the markup
 * anew from the members. Being logged on ends the listening and hides the pane, while Cancel logs
 * off and hands over to the log-on pane.
 */
#include "ui/panes/ChildDlgStarting.h"

#include <cstdio>

#include "client/kernel/TranslatedStrings.h"
#include "framework/core/FrameworkLock.h"
#include "ui/panes/ChildDlgLogon.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Platform;

namespace {

constexpr COLORREF kStartingBackground = RGB(255, 255, 255);
constexpr COLORREF kStartingLinkGrey = RGB(160, 160, 160);
constexpr const char* kDotStep = " .";
// Counted in characters, not dots: each step adds two, so 6 means three dots.
constexpr size_t kMaxDots = 6;

// The status text of each state the pane follows; other states change
// nothing.
struct TStateText
{
    int32_t iState;
    uint32_t uiTextId;
};
constexpr TStateText kStateTexts[] = {
    {0, 993}, // null
    {1, 988}, // checking the internet
    {2, 989}, // connecting
    {6, 990}, // logging on
    {7, 991}, // logged on
    {8, 992}, // logging off
};

} // namespace

BEGIN_MESSAGE_MAP(CChildDlgStarting, COverlappedDlg)
    ON_WM_TIMER()
    ON_MESSAGE(kStateMsg, OnConnectionState)
END_MESSAGE_MAP()

CChildDlgStarting::CChildDlgStarting(IMainWindow& mainWindow, ILogonPaneHost& host, CWnd* pParent)
    : COverlappedDlg(mainWindow, kTemplateId, pParent)
    , m_host(host)
{
    m_background.LoadFromResource(kBackgroundImageId, "PNG");
}

CChildDlgStarting::~CChildDlgStarting()
{
    // The host may be told to stop listening twice, since reaching state 7 has done so already, or
    // without ShowProgress ever having registered the window.
    if (GetSafeHwnd() != kNoWindow)
        m_host.ListenToKernel(GetSafeHwnd(), kStateMsg, false);
}

void CChildDlgStarting::DoDataExchange(CDataExchange* pDX)
{
    COverlappedDlg::DoDataExchange(pDX);
    DDX_Control(pDX, IDCANCEL, m_cancel);
}

bool CChildDlgStarting::OnInitDialog()
{
    COverlappedDlg::OnInitDialog();
    m_cancel.SetLinkColor(kStartingLinkGrey);
    LOGFONT logFont {};
    if (CFont* pFont = GetFont(); pFont != nullptr)
        pFont->GetLogFont(&logFont);
    logFont.lfHeight *= 3;
    logFont.lfWeight = 50;
    std::snprintf(logFont.lfFaceName, sizeof(logFont.lfFaceName), "%s", "Arial");
    m_font.CreateFontIndirect(&logFont);
    m_html.SetFont(&m_font);
    RECT client;
    GetClientRect(&client);
    // Computed once, here: with the client area starting at 0, 0 the text spans 100, 150 to 400,
    // 275, whatever size the pane takes later.
    m_textRect = {client.left + kTextLeft, client.top + kTextTop, client.left + kTextLeft + kTextWidth,
        client.top + kTextTop + kTextHeight};
    return true;
}

void CChildDlgStarting::ShowProgress(const std::string& sStatus)
{
    if (IsWindowVisible())
        return;
    // Both lines are overwritten so that no status from an earlier showing appears below the first
    // state's text. An empty status starts no dots; the first state does.
    m_sPreviousStatus = sStatus;
    m_sStatus = sStatus;
    if (!sStatus.empty())
        StartDots();
    m_host.ListenToKernel(GetSafeHwnd(), kStateMsg, true);
    ShowOverlapped();
}

std::string CChildDlgStarting::GetProgressText() const
{
    const std::string sProduct = CHtmlDraw::Escape(GetProductName());
    const std::string sStatus = CHtmlDraw::Escape(m_sStatus);
    const std::string sDots = CHtmlDraw::Escape(m_sDots);
    // States 2, 6, 7 and 8 show only their own text. Others put the previous status below it, so 0
    // after 8 reads "Logged off" over "Logging off", unless there is no previous one.
    const bool bOneLine = m_iLastState == 2 || m_iLastState == 6 || m_iLastState == 7 || m_iLastState == 8
        || m_sPreviousStatus.empty();
    if (bOneLine)
        return "<B>" + sProduct + "</B><BR><FONT SIZE=14>" + sStatus + sDots + "</FONT>";
    return "<B>" + sProduct + "</B><BR><FONT SIZE=14>" + sStatus + "<BR>" + CHtmlDraw::Escape(m_sPreviousStatus)
        + sDots + "</FONT>";
}

void CChildDlgStarting::Draw(CDC& dc)
{
    RECT client;
    GetClientRect(&client);
    dc.FillSolidRect(client, kStartingBackground);
    if (m_background.IsLoaded())
        m_background.DrawStretched(&dc, 0, 0, client.Width(), client.Height());
    dc.SetBkColor(kStartingBackground);
    RECT text = m_textRect;
    m_html.DrawHtml(dc, GetProgressText(), &text, 0);
}

bool CChildDlgStarting::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_RBUTTONDOWN)
        return false;
    return COverlappedDlg::PreTranslateMessage(pMsg);
}

void CChildDlgStarting::OnCancel()
{
    Synchronization::CFrameworkLock lock;
    m_host.Logoff(kLogoffCode, kLogoffReason);
    StopDots();
    if (m_pLogon != nullptr)
        m_pLogon->ShowLogon({});
}

void CChildDlgStarting::OnTimer(UINT_PTR uiId)
{
    if (uiId != kDotsTimer)
        return;
    // The length runs 0, 2, 4, 6 and back to 0, so a full round takes four ticks, or 1200 ms.
    if (m_sDots.size() < kMaxDots)
        m_sDots += kDotStep;
    else
        m_sDots.clear();
    RedrawText();
}

LRESULT CChildDlgStarting::OnConnectionState(WPARAM wParam, LPARAM)
{
    const auto iState = static_cast<int32_t>(wParam);
    // A repeated state must not get through: SetStatus would copy the current text into the
    // previous line, and the dots would start over.
    if (iState == m_iLastState)
        return 0;
    const TStateText* pText = nullptr;
    for (const TStateText& t : kStateTexts) {
        if (t.iState == iState)
            pText = &t;
    }
    if (pText != nullptr) {
        SetStatus(LoadTranslatedString(pText->uiTextId));
        if (iState == 0) {
            // A null state straight after the internet check leaves the dots running; after
            // another state they stop.
            if (m_iLastState != 1)
                StopDots();
        } else if (iState == 7) {
            StopDots();
            m_host.ListenToKernel(GetSafeHwnd(), kStateMsg, false);
            HideOverlapped();
        } else {
            StartDots();
        }
    }
    // Set last, because the branch for state 0 needs the state before. It is also set for a state
    // without a text: 3 after 6 keeps the text but makes GetProgressText add the previous line.
    m_iLastState = iState;
    RedrawText();
    return 0;
}

void CChildDlgStarting::SetStatus(const std::string& sStatus)
{
    m_sPreviousStatus = m_sStatus;
    m_sStatus = sStatus;
}

void CChildDlgStarting::StartDots()
{
    m_sDots.clear();
    // Setting a timer that already runs restarts its interval, so the first dot comes a full 300
    // ms after each state that starts the dots.
    SetTimer(kDotsTimer, kDotsMs);
}

void CChildDlgStarting::StopDots()
{
    m_sDots.clear();
    KillTimer(kDotsTimer);
    RedrawText();
}

void CChildDlgStarting::RedrawText()
{
    if (GetSafeHwnd() != kNoWindow)
        InvalidateRect(&m_textRect, false);
}

} // namespace Zeq::Ng
