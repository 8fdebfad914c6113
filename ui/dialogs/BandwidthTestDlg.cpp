/*
 * Takes the page through one run: activation sets Running and starts the engine, whose results
 * travel as message payloads to OnResult, which updates the speeds, thresholds and state. When the
 * engine has finished, the speeds are rated, and for connection method 0 a WAN test follows whose
 * final report completes the rating. State, rating and WAN test pointer are shared between threads
 * under the framework lock, and the WAN test's reports reach the controls through messages. An
 * engine that is not yet idle when the page goes is moved to a process-wide list, which the next
 * page to open sweeps.
 */
#include "ui/dialogs/BandwidthTestDlg.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "client/kernel/Kernel.h"
#include "client/kernel/TranslatedStrings.h"
#include "desktop/translation/Translator.h"
#include "framework/core/FormatText.h"
#include "framework/core/FrameworkLock.h"
#include "platform/ui/PaintDc.h"
#include "util/BandwidthTestServer.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;
using Synchronization::CFrameworkLock;

namespace {

// The one connection method that gets the WAN test; with the others OnTestFinished gives a fixed
// star in its place.
constexpr int kVoiceMethod = 0;
constexpr int kFullPercent = 100;

// Carries one engine result by value from the engine's thread to the window. OnResult recognises
// it with dynamic_cast and ignores a message that holds anything else.
struct TResultPayload : TPayload
{
    CBandwidthTest::EResultType eType = CBandwidthTest::NotInited;
    CBandwidthTest::TResult result {};
};

// Engines whose page went while they still ran: kept until they are idle,
// since their connections and queries still refer to them. Never freed at
// exit, when the services they use may be gone already.
std::mutex g_retiredLock;
// Takes no lock itself: SweepRetired and Retire hold g_retiredLock for as long as they use the
// returned reference.
std::vector<std::unique_ptr<CBandwidthTest>>& Retired()
{
    static auto* pRetired = new std::vector<std::unique_ptr<CBandwidthTest>>;
    return *pRetired;
}

// Frees the engines that have become idle since they were retired. They are moved to a local list
// under the lock and destroyed after the inner block has released it, so that no engine's
// destructor runs with g_retiredLock held.
void SweepRetired()
{
    std::vector<std::unique_ptr<CBandwidthTest>> idle;
    {
        std::lock_guard lock(g_retiredLock);
        auto& retired = Retired();
        for (auto it = retired.begin(); it != retired.end();) {
            if ((*it)->IsIdle()) {
                idle.push_back(std::move(*it));
                // erase returns the element after the removed one, so the iterator is advanced
                // only in the other branch; incrementing here too would skip an engine.
                it = retired.erase(it);
            } else {
                ++it;
            }
        }
    }
}

// Takes ownership of an engine that cannot be destroyed yet. The stop is requested before the
// list's lock is taken, which keeps the lock to the push alone.
void Retire(std::unique_ptr<CBandwidthTest> pEngine)
{
    pEngine->Stop();
    std::lock_guard lock(g_retiredLock);
    Retired().push_back(std::move(pEngine));
}

} // namespace

// --- links ---

CBandwidthTestDlg::CKernelLinks::CKernelLinks(std::function<void()> stopOtherWanTest)
    : m_stopOtherWanTest(std::move(stopOtherWanTest))
{
}

// GetNatInfo fills five values in one call; the address, proxy and port variables exist only to
// receive theirs.
uint32_t CBandwidthTestDlg::CKernelLinks::GetConnectionMethod()
{
    uint32_t uiMethod = 0;
    std::string sPublicAddress;
    bool bViaProxy = false;
    std::string sProxy;
    uint16_t uiPort = 0;
    GetKernel().GetNatInfo(uiMethod, sPublicAddress, bViaProxy, sProxy, uiPort);
    return uiMethod;
}

void CBandwidthTestDlg::CKernelLinks::StopOtherWanTest()
{
    // The function is empty by default, and calling an empty std::function throws.
    if (m_stopOtherWanTest)
        m_stopOtherWanTest();
}

// pTest refers to the page's own m_pWanTest. A report that arrives inside Create can clear it, and
// no assignment after the call puts a stale pointer back.
void CBandwidthTestDlg::CKernelLinks::StartWanTest(WanTest::IWanTest* pListener, WanTest::_Private::CWanTest*& pTest)
{
    WanTest::GetWanTestFactory().Create(pListener, 0, pTest);
}

void CBandwidthTestDlg::CKernelLinks::StopWanTest(WanTest::_Private::CWanTest* pTest)
{
    WanTest::GetWanTestFactory().Destroy(pTest);
}

void CBandwidthTestDlg::CKernelLinks::GetWanResults(
    WanTest::_Private::CWanTest* pTest, int32_t iWan, int32_t& iDelayMs, int32_t& iLossPercent)
{
    iDelayMs = WanTest::_Private::CWanTest::GetAverageDelayOfWan(pTest, iWan);
    iLossPercent = WanTest::_Private::CWanTest::GetLossPercentOfWan(pTest, iWan);
}

// --- ratings ---

int32_t CBandwidthTestDlg::ToKbps(int32_t iBytesPerSecond)
{
    // Multiplying first would overflow int32_t for speeds above 268435455 B/s. The price is a
    // result in steps of 8: 1999 B/s gives 1 * 8 = 8 kbps.
    return iBytesPerSecond / 1000 * 8;
}

int32_t CBandwidthTestDlg::RateSpeeds(int32_t iUploadKbps, int32_t iDownloadKbps, const TQuality& quality)
{
    // The comparisons are strict: with thresholds 1000 and 2000, speeds of 1001 and 2000 give 1 +
    // 1 + 0 = 2. A threshold of -1 is exceeded by a measured speed of 0, but not by the -1 that
    // marks a speed as not measured.
    return 1 + (iUploadKbps > quality.iUpload ? 1 : 0) + (iDownloadKbps > quality.iDownload ? 1 : 0);
}

int32_t CBandwidthTestDlg::RateVoice(int32_t iDelayMs, int32_t iLossPercent, const TQuality& quality)
{
    // The average of no echoes is -1, which is below any threshold.
    if (iDelayMs < 0)
        return 0;
    // Here lower is better, and equal earns nothing: against 150 ms and 3 %, a delay of 149 with a
    // loss of 3 gives 1. A delay threshold left at -1 cannot be met, since the delay is at least 0
    // at this point.
    return (iDelayMs < quality.iDelay ? 1 : 0) + (iLossPercent < quality.iLoss ? 1 : 0);
}

// --- page ---

BEGIN_MESSAGE_MAP(CBandwidthTestDlg, CChildDialog)
ON_WM_PAINT()
ON_WM_SETCURSOR()
ON_WM_LBUTTONUP()
ON_WM_DESTROY()
ON_WM_CLOSE()
ON_MESSAGE(kResultMsg, OnResult)
ON_MESSAGE(kRatingMsg, OnRatingMsg)
ON_MESSAGE(kVoicePercentMsg, OnVoicePercentMsg)
ON_MESSAGE(kLossDelayMsg, OnLossDelayMsg)
END_MESSAGE_MAP()

CBandwidthTestDlg::CBandwidthTestDlg(CWnd* pParent)
    : CChildDialog(IDD, pParent)
    , m_pEngine(std::make_unique<CBandwidthTest>())
{
}

// Catches an engine that is still at work when the page object goes, whether or not OnDestroy ran
// before. OnDestroy may have moved the engine away already, hence the null check.
CBandwidthTestDlg::~CBandwidthTestDlg()
{
    CFrameworkLock lock;
    StopWanTest();
    if (m_pEngine && !m_pEngine->IsIdle())
        Retire(std::move(m_pEngine));
}

void CBandwidthTestDlg::SetSocketEngine(CZeqAsyncSocket* pEngine, void*)
{
    CFrameworkLock lock;
    // Held as a plain pointer and passed on once, by OnInitDialog; a value set after that does not
    // reach the engine until a window is created again.
    m_pSocketEngine = pEngine;
}

void CBandwidthTestDlg::SetLinks(ILinks* pLinks)
{
    CFrameworkLock lock;
    // The page does not own the links, so they have to outlive it. This fallback keeps m_pLinks
    // from ever being null, and its users rely on that.
    m_pLinks = pLinks != nullptr ? pLinks : &m_kernelLinks;
}

void CBandwidthTestDlg::DoDataExchange(CDataExchange* pDX)
{
    CChildDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kUploadBar, m_uploadBar);
    DDX_Control(pDX, kDownloadBar, m_downloadBar);
    DDX_Control(pDX, kVoiceBar, m_voiceBar);
    DDX_Control(pDX, kUploadText, m_uploadText);
    DDX_Control(pDX, kDownloadText, m_downloadText);
    DDX_Control(pDX, kVoiceText, m_voiceText);
    DDX_Control(pDX, kDelayText, m_delayText);
    DDX_Control(pDX, kLossText, m_lossText);
}

bool CBandwidthTestDlg::OnInitDialog()
{
    CChildDialog::OnInitDialog();
    GetTranslator().TranslateWindow(this, false);
    m_html.SetFont(GetFont());
    for (CProgressCtrl* pBar : {&m_uploadBar, &m_downloadBar, &m_voiceBar})
        pBar->SetRange32(0, kFullPercent);
    // OnPaint picks the images by these indexes: 0 filled, 1 empty, 2 grey.
    m_stars[0].LoadFromResource(kFilledStar, "PNG");
    m_stars[1].LoadFromResource(kEmptyStar, "PNG");
    m_stars[2].LoadFromResource(kGreyStar, "PNG");
    // Painting needs client coordinates, while GetWindowRect gives screen ones. An area that is
    // missing from the template leaves its rectangle unchanged.
    for (const auto& [uiId, pRect] : {std::pair {kStarsArea, &m_starsRect}, std::pair {kLinkArea, &m_linkRect}}) {
        if (CWnd* pArea = GetDlgItem(uiId)) {
            pArea->GetWindowRect(pRect);
            ScreenToClient(pRect);
        }
    }
    m_sLink = FormatTranslatedString(kLinkString, GetProviderWebLink(0));
    SweepRetired();
    CFrameworkLock lock;
    // An earlier OnDestroy may have given the engine to the retired list, so a window created
    // again needs a new one.
    if (!m_pEngine)
        m_pEngine = std::make_unique<CBandwidthTest>();
    // The callback's user value is the window handle rather than the page, because a result can
    // arrive after the page object is gone.
    m_pEngine->Init(m_pSocketEngine, &CBandwidthTestDlg::OnEngineResult,
        reinterpret_cast<void*>(static_cast<uintptr_t>(GetSafeHwnd())));
    ResetDisplay();
    return true;
}

void CBandwidthTestDlg::OnDestroy()
{
    Default();
    CFrameworkLock lock;
    StopWanTest();
    // The page gives its engine up only if Exit returns false and the engine is not idle either.
    // In the other cases it keeps the engine, and the destructor looks at it again.
    if (m_pEngine && !m_pEngine->Exit() && !m_pEngine->IsIdle())
        Retire(std::move(m_pEngine));
}

void CBandwidthTestDlg::ResetDisplay()
{
    // A rating of -1 means not rated and paints all the stars grey.
    SetRating(-1);
    m_uploadBar.SetPos(0);
    m_uploadText.SetText(FormatText("%d kbps", 0));
    m_downloadBar.SetPos(0);
    m_downloadText.SetText(FormatText("%d kbps", 0));
    m_voiceBar.SetPos(0);
    m_voiceText.SetText(FormatText("%d %%", 0));
    m_lossText.SetText("--");
    m_delayText.SetText("--");
}

void CBandwidthTestDlg::OnPageActivated()
{
    CFrameworkLock lock;
    // Set before Start, because OnResult rates a finished test only in the Running state.
    m_iTestState = Running;
    m_iUploadKbps = -1;
    m_iDownloadKbps = -1;
    ResetDisplay();
    std::string sHost;
    int iPort = 0;
    // The port is a setting of the service (443), never chosen by the system.
    GetBandwidthTestServer(sHost, iPort);
    m_pEngine->Start(sHost, iPort);
}

void CBandwidthTestDlg::OnPageAbort()
{
    CFrameworkLock lock;
    // Failed is recorded at once, but IsPageFailed stays false and IsPageBusy true until the
    // engine is idle, so a host has to keep polling after the abort.
    m_iTestState = Failed;
    m_pEngine->Stop();
    StopWanTest();
}

// Clears the speeds and the display but not the test state: a run that ended Done or Failed is
// still reported that way.
void CBandwidthTestDlg::OnPageBack()
{
    CFrameworkLock lock;
    m_iUploadKbps = -1;
    m_iDownloadKbps = -1;
    ResetDisplay();
}

// Called with the framework lock held. A page that has given its engine away counts as idle.
bool CBandwidthTestDlg::IsEngineIdle()
{
    return !m_pEngine || m_pEngine->IsIdle();
}

bool CBandwidthTestDlg::IsPageSucceeded()
{
    CFrameworkLock lock;
    return m_iTestState == Done && IsEngineIdle();
}

bool CBandwidthTestDlg::IsPageFailed()
{
    CFrameworkLock lock;
    return m_iTestState == Failed && IsEngineIdle();
}

bool CBandwidthTestDlg::IsPageBusy()
{
    CFrameworkLock lock;
    // While the engine is not idle the page is busy, even in state Done or Failed. During the WAN
    // test it is the Running state that keeps the page busy, whatever the engine does. Before the
    // first run, with an idle engine, all three queries answer false.
    return m_iTestState == Running || !IsEngineIdle();
}

int32_t CBandwidthTestDlg::GetTestState()
{
    CFrameworkLock lock;
    return m_iTestState;
}

CBandwidthTestDlg::TQuality CBandwidthTestDlg::GetQuality()
{
    CFrameworkLock lock;
    return m_quality;
}

void CBandwidthTestDlg::StopWanTest()
{
    if (m_pWanTest == nullptr)
        return;
    WanTest::_Private::CWanTest* pTest = m_pWanTest;
    // Cleared before the stop, so that OnProgress and OnFinished ignore a report of this run that
    // arrives while it is being stopped.
    m_pWanTest = nullptr;
    m_pLinks->StopWanTest(pTest);
}

// --- engine results ---

void CBandwidthTestDlg::OnEngineResult(void* pUser, CBandwidthTest::EResultType eType, CBandwidthTest::TResult result)
{
    auto pPayload = std::make_unique<TResultPayload>();
    pPayload->eType = eType;
    pPayload->result = result;
    // A page that is gone frees the copy unread.
    Platform::SendNotifyMessage(static_cast<HWND>(reinterpret_cast<uintptr_t>(pUser)), kResultMsg, 0, 0, std::move(pPayload));
}

void CBandwidthTestDlg::ShowSpeed(CProgressCtrl& bar, CMyEditCtrl& text, int32_t iPercent, int32_t iBytesPerSecond)
{
    bar.SetPos(iPercent);
    text.SetText(FormatText("%d kbps", ToKbps(iBytesPerSecond)));
}

LRESULT CBandwidthTestDlg::OnResult(WPARAM, LPARAM)
{
    // Moved out of the message, so the payload belongs to this handler and is freed when it
    // returns.
    const TPayloadPtr pPayload = std::move(GetPayload());
    const auto* pResult = dynamic_cast<const TResultPayload*>(pPayload.get());
    if (pResult == nullptr)
        return 0;
    CFrameworkLock lock;
    const int32_t* piValues = pResult->result.aiValues;
    switch (pResult->eType) {
    case CBandwidthTest::UploadProgress:
        ShowSpeed(m_uploadBar, m_uploadText, piValues[0], piValues[1]);
        break;
    case CBandwidthTest::UploadFinished:
        ShowSpeed(m_uploadBar, m_uploadText, kFullPercent, piValues[1]);
        // Only the final speed is stored for the rating; progress values are just displayed.
        m_iUploadKbps = ToKbps(piValues[1]);
        break;
    case CBandwidthTest::DownloadProgress:
        ShowSpeed(m_downloadBar, m_downloadText, piValues[0], piValues[1]);
        break;
    case CBandwidthTest::DownloadFinished:
        ShowSpeed(m_downloadBar, m_downloadText, kFullPercent, piValues[1]);
        m_iDownloadKbps = ToKbps(piValues[1]);
        break;
    case CBandwidthTest::ServerConfigReceived:
        // The values arrive in the order of TQuality's fields: upload, download, delay, loss.
        // OnTestFinished and OnFinished rate against whatever is stored here by then.
        m_quality = {piValues[0], piValues[1], piValues[2], piValues[3]};
        break;
    case CBandwidthTest::Finished:
        // An abort that crossed the last report stays an abort.
        if (m_iTestState == Running)
            OnTestFinished();
        break;
    case CBandwidthTest::Connected:
        break;
    // Every type without a case of its own ends the run as failed, so a new harmless result type
    // needs a case above.
    default:
        m_iTestState = Failed;
        break;
    }
    return 0;
}

void CBandwidthTestDlg::OnTestFinished()
{
    m_iRating = RateSpeeds(m_iUploadKbps, m_iDownloadKbps, m_quality);
    // Without a WAN test the rating ends here at four stars at most: one to start with, two for
    // the speeds and this one. With it, the speeds' one to three stars are kept in m_iRating and
    // not shown until the WAN test reports.
    if (m_pLinks->GetConnectionMethod() != kVoiceMethod) {
        ++m_iRating;
        SetRating(m_iRating);
        m_iTestState = Done;
        return;
    }
    for (const UINT uiId : kVoiceRows) {
        if (CWnd* pRow = GetDlgItem(uiId))
            pRow->ShowWindow(SW_SHOW);
    }
    m_pLinks->StopOtherWanTest();
    // The start below overwrites m_pWanTest, so a run of the page's own has to be stopped first or
    // its pointer would be lost.
    StopWanTest();
    // The state stays Running until the WAN test reports, which it may do
    // inside the start already.
    m_pLinks->StartWanTest(this, m_pWanTest);
}

// --- WAN test, on its threads with the framework lock held ---

void CBandwidthTestDlg::OnProgress(uint32_t, int32_t iPercent)
{
    CFrameworkLock lock;
    if (m_pWanTest != nullptr)
        SetVoicePercent(iPercent);
}

void CBandwidthTestDlg::OnError(uint32_t, const std::string&)
{
    // An error raised inside StartWanTest comes while OnResult already holds this lock on the same
    // thread, so the code depends on the lock being re-entrant.
    CFrameworkLock lock;
    // The run deletes itself right after; the speeds keep their stars.
    m_pWanTest = nullptr;
    // After an abort the state is Failed already, and the rating is left as it is.
    if (m_iTestState != Running)
        return;
    m_iTestState = Failed;
    SetRating(m_iRating);
}

void CBandwidthTestDlg::OnFinished(uint32_t, int32_t iWan)
{
    CFrameworkLock lock;
    if (m_pWanTest == nullptr)
        return;
    // These starting values mean no echoes, for which RateVoice gives no star.
    int32_t iDelayMs = -1;
    int32_t iLossPercent = 0;
    m_pLinks->GetWanResults(m_pWanTest, iWan, iDelayMs, iLossPercent);
    // The run deletes itself right after.
    m_pWanTest = nullptr;
    m_iRating += RateVoice(iDelayMs, iLossPercent, m_quality);
    SetRating(m_iRating);
    SetLossAndDelay(iLossPercent, iDelayMs);
    SetVoicePercent(kFullPercent);
    m_iTestState = Done;
}

// --- display, forwarded to the window's thread ---

void CBandwidthTestDlg::SetRating(int32_t iRating)
{
    Platform::SendNotifyMessage(GetSafeHwnd(), kRatingMsg, 0, iRating);
}

void CBandwidthTestDlg::SetVoicePercent(int32_t iPercent)
{
    Platform::SendNotifyMessage(GetSafeHwnd(), kVoicePercentMsg, 0, iPercent);
}

void CBandwidthTestDlg::SetLossAndDelay(int32_t iLossPercent, int32_t iDelayMs)
{
    Platform::SendNotifyMessage(GetSafeHwnd(), kLossDelayMsg, static_cast<WPARAM>(iLossPercent), iDelayMs);
}

LRESULT CBandwidthTestDlg::OnRatingMsg(WPARAM, LPARAM lParam)
{
    const auto iRating = static_cast<int32_t>(lParam);
    // An unchanged rating needs no repaint; the reset of a new page, for example, sends -1 while
    // -1 is already shown.
    if (iRating == m_iShownRating)
        return 0;
    m_iShownRating = iRating;
    RECT stars = m_starsRect;
    // The stars can be wider than their placeholder, so at least 5 * 23 = 115 pixels from its left
    // edge are redrawn.
    stars.right = std::max(stars.right, stars.left + kStars * kStarPitch);
    InvalidateRect(&stars);
    return 0;
}

LRESULT CBandwidthTestDlg::OnVoicePercentMsg(WPARAM, LPARAM lParam)
{
    const auto iPercent = static_cast<int32_t>(lParam);
    m_voiceBar.SetPos(iPercent);
    m_voiceText.SetText(FormatText("%d %%", iPercent));
    return 0;
}

LRESULT CBandwidthTestDlg::OnLossDelayMsg(WPARAM wParam, LPARAM lParam)
{
    m_lossText.SetText(FormatText("%d%%", static_cast<int32_t>(wParam)));
    m_delayText.SetText(FormatText("%d", static_cast<int32_t>(lParam)));
    return 0;
}

// --- painting and the link ---

void CBandwidthTestDlg::OnPaint()
{
    CPaintDC dc(this);
    for (int i = 0; i < kStars; ++i) {
        // A negative rating selects grey for every star. With a rating of 3, stars 0 to 2 are
        // filled, and 3 and 4 are empty.
        const int iImage = m_iShownRating < 0 ? 2 : i < m_iShownRating ? 0 : 1;
        m_stars[iImage].DrawAt(&dc, m_starsRect.left + i * kStarPitch, m_starsRect.top);
    }
    // DrawHtml gets a pointer to the rectangle, so it works on a copy and m_linkRect keeps the
    // measured area for the next paint.
    RECT link = m_linkRect;
    dc.SetBkMode(TRANSPARENT);
    CFont* pOldFont = dc.SelectObject(GetFont());
    m_html.DrawHtml(dc, m_sLink, &link, 0);
    dc.SelectObject(pOldFont);
}

bool CBandwidthTestDlg::OnSetCursor(CWnd*, UINT, UINT)
{
    if (m_html.HitTestCursor(*this, nullptr)) {
        SetCursor(LoadSystemCursor(IDC_HAND));
        return true;
    }
    return Default() != 0;
}

void CBandwidthTestDlg::OnLButtonUp(UINT, POINT point)
{
    m_html.ClickLink(point, true);
    Default();
}

} // namespace Zeq::Ng
