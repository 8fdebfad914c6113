// One round of the main window's 1000 ms timers (idle time, the tray's call
// blink, the quality indicator, the credit row) with twelve calls: the
// window's timers by id on the window layer, served by one pump after the
// clock moved a second on, beside a design with one QTimer per task whose
// slots do the same work.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QTimer>

#include "bench/ui/controls/BenchApplication.h"
#include "client/kernel/CommandLine.h"
#include "platform/TickSource.h"
#include "platform/ui/session/IdleTime.h"
#include "platform/ui/UiLoop.h"
#include "platform/winmsg/WindowMessages.h"
#include "resources/ClientResources.h"
#include "ui/app/CallControl.h"
#include "ui/app/CallControlTesting.h"
#include "ui/app/MainWindowLinksTesting.h"
#include "ui/app/TimerKernel.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/skin/SkinDocument.h"

namespace {

using namespace Zeq::Ng;
using Zeq::Platform::UINT_PTR;

constexpr int kCalls = 12;
constexpr Zeq::Platform::UINT kSecondMs = 1000;

// A connected call of good quality; nothing else reaches the kernel.
class CQuietTimerKernel final : public ITimerKernel
{
public:
    void SetUserStatus(uint16_t) override { }
    bool SendClientInfo(const CUsageStatistics&) override { return false; }
    int32_t FindConnectedCall() override { return 0; }
    bool GetCallLineQuality(int32_t, int32_t& iQuality) override
    {
        iQuality = 4;
        return true;
    }
    bool StartVersionCheck(const std::string&, VersionChecker::IVersionCheckerCheck*, uint32_t&) override
    {
        return false;
    }
    void CancelVersionCheck(uint32_t) override { }
};

class CBusyUser final : public Zeq::Platform::IIdleTime
{
public:
    bool GetIdleMilliseconds(uint64_t* pMs) override
    {
        *pMs = 0;
        return true;
    }
};

const UINT_PTR kSecondTimers[] = {CZeriDarevoDlg::kIdleTimer, CCallControl::kTrayBlinkTimer,
    CZeriDarevoDlg::kStatusTimer, CZeriDarevoDlg::kSecondTimer};

// The main window with twelve calls and only the 1000 ms timers running.
struct TWindow
{
    TWindow()
        : links(log)
        , kernel(log)
        , factory(log)
        , window(links, profile)
    {
        EnsureApplication();
        SetCommandLine({"-minimized", "-donotlogon", "-noversioncheck"});
        SkinDocument::GetInstance().Load();
        Zeq::Resources::InstallClientResources();
        Zeq::Platform::SetIdleTime(&idle);
        window.UseCallSeams(kernel, factory);
        window.UseTimerKernel(timerKernel);
        bStarted = window.Create(CZeriDarevoDlg::kTemplateId, nullptr);
        for (int32_t iId = 0; iId < kCalls && bStarted; ++iId) {
            kernel.calls[iId] = TFakeCall {};
            Zeq::Platform::SendNotifyMessage(window.GetSafeHwnd(), CZeriDarevoDlg::kCallMsg, CCall::msgAddCallToUI, iId);
        }
        Zeq::Platform::PumpUi();
        for (UINT_PTR uiId : {CZeriDarevoDlg::kIdleTimer, CZeriDarevoDlg::kBlinkTimer, CZeriDarevoDlg::kPowerTimer,
                 CZeriDarevoDlg::kHourTimer, CZeriDarevoDlg::kStatusTimer, CZeriDarevoDlg::kSecondTimer,
                 CZeriDarevoDlg::kButtonSizeTimer, CCallControl::kTrayBlinkTimer})
            window.KillTimer(uiId);
    }
    ~TWindow() { Zeq::Platform::SetIdleTime(nullptr); }

    std::vector<std::string> log;
    CRecordingMainWindowLinks links;
    CMemoryProfile profile;
    CFakeCallKernel kernel;
    CFakeCallFactory factory;
    CQuietTimerKernel timerKernel;
    CBusyUser idle;
    CZeriDarevoDlg window;
    bool bStarted = false;
};

void BM_SecondTimersThroughTheWindow(benchmark::State& state)
{
    Zeq::Platform::CTestTickSource clock(1000000);
    Zeq::Platform::CScopedTickSource useClock(clock);
    TWindow w;
    if (!w.bStarted) {
        state.SkipWithError("the main window did not start");
        return;
    }
    for (UINT_PTR uiId : kSecondTimers)
        w.window.SetTimer(uiId, kSecondMs);
    for (auto _ : state) {
        clock.Advance(kSecondMs);
        benchmark::DoNotOptimize(Zeq::Platform::PumpUi());
        w.log.clear();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(std::size(kSecondTimers)));
}
BENCHMARK(BM_SecondTimersThroughTheWindow)->Unit(benchmark::kMicrosecond);

// The peer: one QTimer per task, each firing once per round and calling the
// same handler.
void BM_SecondTimersAsQTimerPerTask(benchmark::State& state)
{
    TWindow w;
    if (!w.bStarted) {
        state.SkipWithError("the main window did not start");
        return;
    }
    std::vector<std::unique_ptr<QTimer>> timers;
    for (UINT_PTR uiId : kSecondTimers) {
        auto pTimer = std::make_unique<QTimer>();
        pTimer->setSingleShot(true);
        pTimer->setInterval(0);
        QObject::connect(pTimer.get(), &QTimer::timeout, [&w, uiId] { w.window.OnTimer(uiId); });
        timers.push_back(std::move(pTimer));
    }
    for (auto _ : state) {
        for (auto& pTimer : timers)
            pTimer->start();
        QCoreApplication::processEvents();
        w.log.clear();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(std::size(kSecondTimers)));
}
BENCHMARK(BM_SecondTimersAsQTimerPerTask)->Unit(benchmark::kMicrosecond);

} // namespace
