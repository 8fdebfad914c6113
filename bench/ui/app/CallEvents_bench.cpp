// One tick of twelve running calls: each reports msgUpdateCall (every
// 500 ms while it runs), queued to the main window and served by the UI
// loop, beside the same twelve reports as Qt queued calls to an object
// that does the same work on a plain list.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QObject>

#include "bench/ui/controls/BenchApplication.h"
#include "client/kernel/CommandLine.h"
#include "framework/core/FrameworkLock.h"
#include "platform/winmsg/WindowMessages.h"
#include "resources/ClientResources.h"
#include "ui/app/CallControlTesting.h"
#include "ui/app/MainWindowLinksTesting.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/skin/SkinDocument.h"

namespace {

using namespace Zeq::Ng;

constexpr int kCalls = 12;

void BM_UpdateCallTickThroughTheWindow(benchmark::State& state)
{
    EnsureApplication();
    SetCommandLine({"-minimized", "-donotlogon", "-noversioncheck"});
    SkinDocument::GetInstance().Load();
    Zeq::Resources::InstallClientResources();
    std::vector<std::string> log;
    CRecordingMainWindowLinks links(log);
    CMemoryProfile profile;
    CFakeCallKernel kernel(log);
    CFakeCallFactory factory(log);
    CZeriDarevoDlg window(links, profile);
    window.UseCallSeams(kernel, factory);
    if (!window.Create(CZeriDarevoDlg::kTemplateId, nullptr)) {
        state.SkipWithError("the main window did not start");
        return;
    }
    for (int32_t iId = 0; iId < kCalls; ++iId) {
        kernel.calls[iId] = TFakeCall {};
        Zeq::Platform::SendNotifyMessage(window.GetSafeHwnd(), CZeriDarevoDlg::kCallMsg, CCall::msgAddCallToUI, iId);
    }
    for (auto _ : state) {
        for (int32_t iId = 0; iId < kCalls; ++iId)
            Zeq::Platform::PostMessage(window.GetSafeHwnd(), CZeriDarevoDlg::kCallMsg, CCall::msgUpdateCall, iId);
        benchmark::DoNotOptimize(Zeq::Platform::PumpUi());
        log.clear();
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_UpdateCallTickThroughTheWindow)->Unit(benchmark::kMicrosecond);

// The peer: a QObject whose queued slot takes the framework lock and finds
// the call's row, as the window's handler does.
void BM_UpdateCallTickAsQtQueuedCalls(benchmark::State& state)
{
    EnsureApplication();
    QObject receiver;
    std::vector<int32_t> rows;
    for (int32_t iId = 0; iId < kCalls; ++iId)
        rows.push_back(iId);
    int iServed = 0;
    for (auto _ : state) {
        for (int32_t iId = 0; iId < kCalls; ++iId) {
            QMetaObject::invokeMethod(
                &receiver,
                [&rows, &iServed, iId] {
                    Synchronization::CFrameworkLock lock;
                    iServed += std::find(rows.begin(), rows.end(), iId) != rows.end() ? 1 : 0;
                },
                Qt::QueuedConnection);
        }
        QCoreApplication::processEvents();
    }
    benchmark::DoNotOptimize(iServed);
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_UpdateCallTickAsQtQueuedCalls)->Unit(benchmark::kMicrosecond);

} // namespace
