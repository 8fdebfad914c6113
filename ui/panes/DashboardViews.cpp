/*
 * Lays out the controls of the two dashboard views and gives them their fixed look. The base
 * OnInitDialog comes first in both views, because it runs DoDataExchange, which ties the gauge and
 * graph members to the template's controls; only then can they be set up. Both views send their
 * gauges through SetUpGauge, the expert one from a table indexed by EGauge. Each view also sets
 * its own window title, which the dashboard copies to its frame.
 */
#include "ui/panes/DashboardViews.h"

#include <cstring>

#include "client/kernel/TranslatedStrings.h"
#include "desktop/translation/Translator.h"
#include "voice/engine/VoiceEngine.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr uint32_t IDS_DASHBOARD_VERSION = 824;
constexpr uint32_t IDS_AUDIO_DELAY = 828;
constexpr uint32_t IDS_AUDIO_DELAY_INFO = 878;
constexpr int kDashboardViewsAnimationStepMs = 20;
constexpr int kDashboardViewsAnimationMs = 250;
constexpr double kNeedleLength = 0.6;

constexpr UINT kDelayDial = 1071;
constexpr UINT kNetworkDial = 1072;
constexpr UINT kRateDial = 1073;

// The rows follow the order of EGauge, since OnInitDialog pairs them by index; a reordered enum
// needs this table reordered too. The second column is the end of the scale, so LossRate runs from
// 0 to 5.
constexpr TGaugeSetUp kExpertGauges[CDashboardExpert::GaugeCount] = {
    {kNetworkDial, 30, false, true},
    {kNetworkDial, 50, false, true},
    {kDelayDial, 300, true, false},
    {kRateDial, 100, false, true},
    {kNetworkDial, 5, false, true},
};

} // namespace

void SetUpGauge(CSpeedMeterCtrl& gauge, const TGaugeSetUp& setUp)
{
    gauge.SetImage(setUp.uiImage, "PNG");
    gauge.SetRange(0, setUp.dMaximum);
    if (setUp.bDelayDial)
        gauge.SetTextArea(0.384341, 0.7544448, 0.62, 0.86, false);
    else
        gauge.SetTextArea(0.386667, 0.76, 0.613333, 0.853333, false);
    gauge.SetNeedle(kNeedleLength, 0);
    gauge.SetAnimation(kDashboardViewsAnimationStepMs, kDashboardViewsAnimationMs);
    if (setUp.bSmallFont) {
        LOGFONT logFont {};
        // A negative height asks for a character height of 10 rather than a cell height.
        logFont.lfHeight = -10;
        // The structure starts zeroed and the copy stops one short of its size, so the face name
        // stays terminated.
        std::strncpy(logFont.lfFaceName, "Arial", sizeof(logFont.lfFaceName) - 1);
        CFont font;
        font.CreateFontIndirect(&logFont);
        gauge.SetFont(font);
    }
}

BEGIN_MESSAGE_MAP(CDashboardCompact, CDialog)
    ON_WM_CLOSE()
END_MESSAGE_MAP()

CDashboardCompact::~CDashboardCompact()
{
    // The hover tip is attached to the gauge, so it goes before the dialog that holds the gauge.
    m_info.DestroyWindow();
    DestroyWindow();
}

void CDashboardCompact::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kGaugeId, m_gauge);
}

bool CDashboardCompact::OnInitDialog()
{
    CDialog::OnInitDialog();
    GetTranslator().TranslateWindow(this, false);
    SetUpGauge(m_gauge, {kDelayDial, 300, true, false});
    SetWindowText(LoadTranslatedString(IDS_AUDIO_DELAY));
    m_info.CreateHoverTip(&m_gauge, kInfoDelayMs, LoadTranslatedString(IDS_AUDIO_DELAY_INFO));
    return true;
}

BEGIN_MESSAGE_MAP(CDashboardExpert, CDialog)
    ON_WM_CLOSE()
END_MESSAGE_MAP()

CDashboardExpert::~CDashboardExpert()
{
    DestroyWindow();
}

void CDashboardExpert::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // The template must number the gauges without gaps from kFirstGaugeId: index 4, LossRate, is
    // control 1622.
    for (UINT i = 0; i < GaugeCount; ++i)
        DDX_Control(pDX, kFirstGaugeId + i, m_gauges[i]);
    DDX_Control(pDX, kGraphId, m_graph);
}

bool CDashboardExpert::OnInitDialog()
{
    CDialog::OnInitDialog();
    GetTranslator().TranslateWindow(this, false);
    for (size_t i = 0; i < GaugeCount; ++i)
        SetUpGauge(m_gauges[i], kExpertGauges[i]);
    // This x range holds only until the first filter arrives, when the dashboard sets it to the
    // number of values. The y range stays: at the dashboard's scale of 50000 its ends match
    // coefficients of -0.2 and 0.2.
    m_graph.SetXRange(0, 1000);
    m_graph.SetYRange(-10000, 10000);
    m_graph.SetYGridStep(1000);
    m_graph.SetXGridStep(100);
    m_graph.SetPointRadius(0);
    m_graph.SetConnectPoints(true);
    int32_t iMajor = 0;
    int32_t iMinor = 0;
    VoiceEngine::GetVersion(iMajor, iMinor);
    SetWindowText(FormatTranslatedString(IDS_DASHBOARD_VERSION, iMajor, iMinor));
    return true;
}

} // namespace Zeq::Ng
