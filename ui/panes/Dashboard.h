#pragma once
// The call dashboard: a small window with the audio and network statistics
// of the connected call, four times a second, in a compact view (the audio
// delay) or an expert view (delays, rates, counts and the echo canceller's
// filter). The main window keeps one object for its whole life and opens
// the window on demand; the window closes itself, and the chosen view
// outlives it. GUI thread.
#include <cstdint>
#include <string>

#include "platform/ui/Dialog.h"
#include "ui/panes/DashboardViews.h"

namespace Zeq::Ng {

struct CCallStatistics;

// The kernel's call access as the dashboard reads it.
class IDashboardKernel
{
public:
    virtual ~IDashboardKernel() = default;
    // -1 when no call is connected.
    virtual int32_t FindConnectedCall() = 0;
    virtual bool GetCallVoiceStatistics(int32_t iCallId, CCallStatistics& statistics) = 0;
    // Up to iCapacity values of the call's echo filter; iCount how many.
    virtual bool GetCallEchoFilter(int32_t iCallId, float* pValues, int32_t iCapacity, int32_t& iCount) = 0;
};

class CDashboard : public Platform::CDialog
{
public:
    static constexpr Platform::UINT kTemplateId = 1055;
    static constexpr Platform::UINT_PTR kStatisticsTimer = 1;
    static constexpr Platform::UINT kStatisticsIntervalMs = 250;
    static constexpr Platform::UINT_PTR kFilterTimer = 2;
    static constexpr Platform::UINT kFilterIntervalMs = 500;
    // The audio delay moves once in this many ticks, over this long.
    static constexpr int kAudioDelayTicks = 4;
    static constexpr int kAudioDelayAnimationMs = 1000;
    static constexpr int32_t kMaxFilterValues = 8192;
    static constexpr double kFilterScale = 50000;
    static constexpr const char* kNoValueText = "- -";
    static constexpr const char* kPositionPrefix = "Dashboard";
    static constexpr Platform::UINT kPopupMenus = 138;
    static constexpr int kMenuPosition = 10;
    static constexpr Platform::UINT kExpertCommand = 33191;
    static constexpr Platform::UINT kStandardCommand = 33192;

    // The kernel and the parent outlive the dashboard.
    CDashboard(IDashboardKernel& kernel, Platform::CWnd* pParent);
    ~CDashboard() override;

    // Makes and shows the window unless it is open already.
    void Open();
    bool IsOpen() const { return GetSafeHwnd() != Platform::kNoWindow; }
    bool IsCompact() const { return m_bCompact; }

    CDashboardCompact& GetCompactView() { return m_compact; }
    CDashboardExpert& GetExpertView() { return m_expert; }

protected:
    bool OnInitDialog() override;
    void OnOK() override { }
    void OnCancel() override { }
    void OnTimer(Platform::UINT_PTR uiId);
    Platform::LRESULT OnContextMenu(Platform::WPARAM wParam, Platform::LPARAM lParam);
    void OnSwitchMode();
    void OnClose();
    DECLARE_MESSAGE_MAP()

private:
    void ShowView();
    void ShowStatistics();
    void ShowEchoFilter();
    // Every gauge at 0 with no value; the fields empty.
    void ShowNoCall();
    static void SetGauge(CSpeedMeterCtrl& gauge, double dValue, const std::string& sText);

    IDashboardKernel& m_kernel;
    Platform::CWnd* m_pParent;
    CDashboardCompact m_compact;
    CDashboardExpert m_expert;
    bool m_bCompact = true;
    int m_iTicks = 0;
};

} // namespace Zeq::Ng
