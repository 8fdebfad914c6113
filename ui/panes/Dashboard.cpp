/*
 * Polls the connected call on two timers and puts what it reads into two child views, one of them
 * visible. Opening creates both views, sizes the frame to the chosen one and starts the timers.
 * The statistics timer fills the gauges of both views, so a switch shows current values at once,
 * and the filter timer redraws the expert graph. Closing saves the position and destroys the
 * windows but not the object, so Open can create them again with the same view.
 */
#include "ui/panes/Dashboard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "client/calls/CallVoiceEngine.h"
#include "desktop/translation/Translator.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Screen.h"
#include "ui/app/base/WindowPositions.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr int kAnimationStepMs = 20;
constexpr int kAnimationMs = 250;

// Negative counts are shown as zero, so -1 gives "0".
std::string Count(int32_t iValue)
{
    return std::to_string(std::max(iValue, 0));
}

// NaN and infinity are printed as "0.00"; 7.5 gives "7.50". A number too long for the buffer is
// cut by snprintf, not written past its end.
std::string TwoDecimals(double dValue)
{
    char sz[32];
    std::snprintf(sz, sizeof(sz), "%.2f", std::isfinite(dValue) ? dValue : 0.0);
    return sz;
}

} // namespace

BEGIN_MESSAGE_MAP(CDashboard, CDialog)
    ON_WM_TIMER()
    ON_WM_CLOSE()
    ON_MESSAGE(WM_CONTEXTMENU, OnContextMenu)
    ON_COMMAND(kExpertCommand, OnSwitchMode)
    ON_COMMAND(kStandardCommand, OnSwitchMode)
END_MESSAGE_MAP()

CDashboard::CDashboard(IDashboardKernel& kernel, CWnd* pParent)
    : m_kernel(kernel)
    , m_pParent(pParent)
{
}

CDashboard::~CDashboard()
{
    m_compact.DestroyWindow();
    m_expert.DestroyWindow();
    DestroyWindow();
}

void CDashboard::Open()
{
    if (IsOpen())
        return;
    if (Create(kTemplateId, m_pParent))
        ShowWindow(SW_SHOW);
}

bool CDashboard::OnInitDialog()
{
    CDialog::OnInitDialog();
    GetTranslator().TranslateWindow(this, false);
    m_compact.Create(CDashboardCompact::kTemplateId, this);
    m_expert.Create(CDashboardExpert::kTemplateId, this);
    // The view decides the window's size, and the centring below reads that size, so this comes
    // before the position is set.
    ShowView();
    // Without a stored position the window is centred in the work area: 300 wide in an area from 0
    // to 1920 gives a left edge of 810.
    if (!RestoreWindowPosition(this, kPositionPrefix, false)) {
        const RECT area = GetScreen().GetWorkArea();
        RECT window;
        GetWindowRect(&window);
        SetWindowPos(nullptr, area.left + (area.right - area.left - (window.right - window.left)) / 2,
            area.top + (area.bottom - area.top - (window.bottom - window.top)) / 2, 0, 0,
            SWP_NOSIZE | SWP_NOZORDER);
    }
    SetTimer(kStatisticsTimer, kStatisticsIntervalMs);
    SetTimer(kFilterTimer, kFilterIntervalMs);
    return true;
}

void CDashboard::ShowView()
{
    // The cast gives both branches the common type CDialog; without it the two view classes have
    // no shared type for the conditional.
    CDialog& shown = m_bCompact ? static_cast<CDialog&>(m_compact) : m_expert;
    CDialog& hidden = m_bCompact ? static_cast<CDialog&>(m_expert) : m_compact;
    hidden.ShowWindow(SW_HIDE);
    RECT view;
    shown.GetClientRect(&view);
    RECT window;
    RECT client;
    GetWindowRect(&window);
    GetClientRect(&client);
    // Title bar and borders are the difference between window and client size. A window 216 wide
    // with a client area of 200 has 16 of frame, which is added to the view's width so that the
    // view fits exactly.
    const int iFrameWidth = (window.right - window.left) - (client.right - client.left);
    const int iFrameHeight = (window.bottom - window.top) - (client.bottom - client.top);
    SetWindowPos(nullptr, 0, 0, view.right + iFrameWidth, view.bottom + iFrameHeight, SWP_NOMOVE | SWP_NOZORDER);
    shown.ShowWindow(SW_SHOW);
    // The views set their titles in their own OnInitDialog, so they must have been created before
    // this copies one to the frame.
    SetWindowText(shown.GetWindowText());
}

void CDashboard::OnTimer(UINT_PTR uiId)
{
    if (uiId == kStatisticsTimer)
        ShowStatistics();
    else if (uiId == kFilterTimer)
        ShowEchoFilter();
    else
        Default();
}

void CDashboard::SetGauge(CSpeedMeterCtrl& gauge, double dValue, const std::string& sText)
{
    gauge.SetValue(std::isfinite(dValue) ? dValue : 0.0);
    gauge.SetText(sText);
}

// Setting the tick count back to 0 makes the first statistics of the next call move the audio
// delay at once. The short animation replaces the one-second glide, so the needles drop to 0
// quickly.
void CDashboard::ShowNoCall()
{
    m_iTicks = 0;
    for (CSpeedMeterCtrl* pGauge : {&m_compact.GetGauge(), &m_expert.GetGauge(CDashboardExpert::SpeakerBuffer)})
        pGauge->SetAnimation(kAnimationStepMs, kAnimationMs);
    SetGauge(m_compact.GetGauge(), 0, kNoValueText);
    for (int i = 0; i < CDashboardExpert::GaugeCount; ++i)
        SetGauge(m_expert.GetGauge(CDashboardExpert::EGauge(i)), 0, kNoValueText);
    for (UINT uiId : {CDashboardExpert::kLostPacketsId, CDashboardExpert::kSilencePeriodsId,
             CDashboardExpert::kDeviceFrequencyId})
        m_expert.SetDlgItemText(uiId, "");
}

void CDashboard::ShowStatistics()
{
    const int32_t iCallId = m_kernel.FindConnectedCall();
    if (iCallId == -1) {
        ShowNoCall();
        return;
    }
    CCallStatistics statistics;
    // A failed read leaves the last values on display and does not count as a tick.
    if (!m_kernel.GetCallVoiceStatistics(iCallId, statistics))
        return;
    // The audio delay glides to a new value once a second.
    for (CSpeedMeterCtrl* pGauge : {&m_compact.GetGauge(), &m_expert.GetGauge(CDashboardExpert::SpeakerBuffer)}) {
        pGauge->SetAnimation(kAnimationStepMs, kAudioDelayAnimationMs);
        // With four ticks to a move, ticks 0, 4, 8 and so on set the gauge; those between leave
        // its target alone, so the glide of 1000 ms can finish.
        if (m_iTicks % kAudioDelayTicks == 0)
            SetGauge(*pGauge, std::max(statistics.iPlayoutFill, 0), Count(statistics.iPlayoutFill));
    }
    ++m_iTicks;
    m_expert.SetDlgItemText(CDashboardExpert::kLostPacketsId, Count(statistics.iPacketsLost));
    m_expert.SetDlgItemText(CDashboardExpert::kSilencePeriodsId, Count(statistics.iRebufferEvents));
    m_expert.SetDlgItemText(CDashboardExpert::kDeviceFrequencyId, TwoDecimals(statistics.dEffectiveSampleRate));
    // Needle value and text are kept apart: negative integers become 0 in both, while the loss
    // goes in as it is and SetGauge turns a non-finite value into 0.
    const struct
    {
        CDashboardExpert::EGauge eGauge;
        double dValue;
        std::string sText;
    } gauges[] = {
        {CDashboardExpert::ShortTermDelay, double(std::max(statistics.iJitterDelay, 0)), Count(statistics.iJitterDelay)},
        {CDashboardExpert::LongTermDelay, double(std::max(statistics.iJitterDelaySecond, 0)),
            Count(statistics.iJitterDelaySecond)},
        {CDashboardExpert::ReceiveRate, double(std::max(statistics.iReceivedRate, 0)), Count(statistics.iReceivedRate)},
        {CDashboardExpert::LossRate, statistics.dLossPercent, TwoDecimals(statistics.dLossPercent)},
    };
    for (const auto& gauge : gauges)
        SetGauge(m_expert.GetGauge(gauge.eGauge), gauge.dValue, gauge.sText);
}

void CDashboard::ShowEchoFilter()
{
    CGraphCtrl& graph = m_expert.GetGraph();
    const int32_t iCallId = m_kernel.FindConnectedCall();
    if (iCallId == -1) {
        graph.ClearPoints();
        graph.Invalidate();
        return;
    }
    std::vector<float> values(kMaxFilterValues);
    int32_t iCount = 0;
    // A failed read or an empty filter keeps the previous curve; only the lack of a call clears
    // it.
    if (!m_kernel.GetCallEchoFilter(iCallId, values.data(), kMaxFilterValues, iCount) || iCount < 1)
        return;
    // The kernel may report more values than it was given room for, so the count is capped before
    // it bounds the reads from the buffer: 9000 becomes 8192.
    iCount = std::min(iCount, kMaxFilterValues);
    graph.ClearPoints();
    graph.SetXRange(0, iCount);
    // The index is the x value and the scaled coefficient the y value: 0.01 becomes 500.
    // Non-finite coefficients are drawn at 0. The graph is invalidated once, after the loop.
    for (int32_t i = 0; i < iCount; ++i)
        graph.AddPoint(i, std::isfinite(values[i]) ? values[i] * kFilterScale : 0.0, false);
    graph.Invalidate();
}

LRESULT CDashboard::OnContextMenu(WPARAM, LPARAM lParam)
{
    CMenu menu;
    if (!menu.LoadMenu(kPopupMenus))
        return 0;
    CMenu* pPopup = menu.GetSubMenu(kMenuPosition);
    if (pPopup == nullptr)
        return 0;
    GetTranslator().TranslateMenu(pPopup, this, false);
    // The command for the view already shown is removed, so the menu offers only the other one.
    // OnSwitchMode depends on this, as it toggles without looking at which command came.
    pPopup->DeleteMenu(m_bCompact ? kStandardCommand : kExpertCommand, MF_BYCOMMAND);
    pPopup->TrackPopupMenu(TPM_LEFTALIGN, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), this);
    return 0;
}

void CDashboard::OnSwitchMode()
{
    m_bCompact = !m_bCompact;
    ShowView();
}

void CDashboard::OnClose()
{
    // The position has to be saved while the window still exists, before the destroying calls
    // below.
    SaveWindowPosition(this, kPositionPrefix, false);
    EndDialog(IDOK);
    m_compact.DestroyWindow();
    m_expert.DestroyWindow();
    DestroyWindow();
}

} // namespace Zeq::Ng
