#pragma once
// The call dashboard's two views: the compact one with a gauge of the audio
// delay, and the expert one with gauges of the network delays, the speaker
// buffer, the receive rate and the loss rate, fields of the lost packets,
// silence periods and device frequency, and a graph of the echo canceller's
// filter. They only lay their controls out; the dashboard fills them. GUI
// thread.
#include <array>

#include "platform/ui/Dialog.h"
#include "ui/controls/GraphCtrl.h"
#include "ui/controls/InfoWnd.h"
#include "ui/controls/SpeedMeterCtrl.h"

namespace Zeq::Ng {

// Gives a gauge its dial, range, value box and animation.
struct TGaugeSetUp
{
    Platform::UINT uiImage;
    double dMaximum;
    bool bDelayDial; // the wider value box of the audio-delay dial
    bool bSmallFont;
};
void SetUpGauge(CSpeedMeterCtrl& gauge, const TGaugeSetUp& setUp);

class CDashboardCompact : public Platform::CDialog
{
public:
    static constexpr Platform::UINT kTemplateId = 1054;
    static constexpr Platform::UINT kGaugeId = 1618;
    // The info pop-up waits as long as a double click may take.
    static constexpr Platform::UINT kInfoDelayMs = 500;

    CDashboardCompact() = default;
    ~CDashboardCompact() override;

    CSpeedMeterCtrl& GetGauge() { return m_gauge; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    void OnOK() override { }
    void OnCancel() override { }
    void OnClose() { }
    DECLARE_MESSAGE_MAP()

private:
    CSpeedMeterCtrl m_gauge;
    CInfoWnd m_info;
};

class CDashboardExpert : public Platform::CDialog
{
public:
    static constexpr Platform::UINT kTemplateId = 1058;
    // The gauges 1618 to 1622, in this order.
    enum EGauge
    {
        ShortTermDelay,
        LongTermDelay,
        SpeakerBuffer,
        ReceiveRate,
        LossRate,
        GaugeCount
    };
    static constexpr Platform::UINT kFirstGaugeId = 1618;
    static constexpr Platform::UINT kLostPacketsId = 1266;
    static constexpr Platform::UINT kSilencePeriodsId = 1282;
    static constexpr Platform::UINT kDeviceFrequencyId = 1285;
    static constexpr Platform::UINT kGraphId = 1281;

    CDashboardExpert() = default;
    ~CDashboardExpert() override;

    CSpeedMeterCtrl& GetGauge(EGauge eGauge) { return m_gauges[eGauge]; }
    CGraphCtrl& GetGraph() { return m_graph; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    void OnOK() override { }
    void OnCancel() override { }
    void OnClose() { }
    DECLARE_MESSAGE_MAP()

private:
    std::array<CSpeedMeterCtrl, GaugeCount> m_gauges;
    CGraphCtrl m_graph;
};

} // namespace Zeq::Ng
