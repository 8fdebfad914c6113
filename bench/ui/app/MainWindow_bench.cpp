// The main window from its creation (the whole initialisation over links
// that only record) to its first paint, beside the skin's stand-in main
// window with its seven panes built and painted the same way.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <QWidget>

#include "bench/ui/controls/BenchApplication.h"
#include "client/kernel/CommandLine.h"
#include "platform/ui/WindowRecord.h"
#include "resources/ClientResources.h"
#include "ui/app/MainWindowLinksTesting.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/skin/SkinDocument.h"
#include "ui/skin/testing/StandInMainWindow.h"

namespace {

using namespace Zeq::Ng;

void Prepare()
{
    EnsureApplication();
    SetCommandLine({"-minimized"});
    SkinDocument::GetInstance().Load();
}

void BM_MainWindowInitToFirstPaint(benchmark::State& state)
{
    Prepare();
    for (auto _ : state) {
        Zeq::Resources::InstallClientResources();
        std::vector<std::string> log;
        CRecordingMainWindowLinks links(log);
        CMemoryProfile profile;
        CZeriDarevoDlg window(links, profile);
        if (!window.Create(CZeriDarevoDlg::kTemplateId, nullptr)) {
            state.SkipWithError("the main window did not start");
            break;
        }
        QWidget* pWidget = Zeq::Platform::WidgetAs<QWidget>(window);
        benchmark::DoNotOptimize(pWidget->grab());
    }
}
BENCHMARK(BM_MainWindowInitToFirstPaint)->Unit(benchmark::kMillisecond);

void BM_StandInMainWindowToFirstPaint(benchmark::State& state)
{
    Prepare();
    for (auto _ : state) {
        CStandInMainWindow window;
        if (!window.Create()) {
            state.SkipWithError("the stand-in did not start");
            break;
        }
        QWidget* pWidget = Zeq::Platform::WidgetAs<QWidget>(window.Main());
        benchmark::DoNotOptimize(pWidget->grab());
    }
}
BENCHMARK(BM_StandInMainWindowToFirstPaint)->Unit(benchmark::kMillisecond);

} // namespace
