// 1000 presence notices (the kernel's code 8, each with its owned record)
// posted to the main window through the window layer's queue and pumped,
// beside the same notices carried by Qt queued signals to a receiver that
// hands each to the window at once. The window's handling is the same in
// both; the difference is the transport.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QObject>

#include "bench/ui/controls/BenchApplication.h"
#include "client/kernel/CommandLine.h"
#include "client/kernel/KernelNotifications.h"
#include "client/stores/ContactStore.h"
#include "platform/winmsg/MessageQueue.h"
#include "resources/ClientResources.h"
#include "ui/app/MainWindowLinksTesting.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/skin/SkinDocument.h"

namespace {

using namespace Zeq::Ng;
using namespace Zeq::Platform;

constexpr int kNotices = 1000;

// The window over recording links, with one contact whose presence changes.
struct TWindow
{
    TWindow()
    {
        EnsureApplication();
        SetCommandLine({"-minimized", "-donotlogon", "-noversioncheck"});
        Zeq::Resources::InstallClientResources();
        SkinDocument::GetInstance().Load();
        window.Create(CZeriDarevoDlg::kTemplateId, nullptr);
        auto* pBob = new TContact();
        pBob->userName = "bob";
        pBob->kind = TContact::kAccount;
        links.kernelUi.GetContactStore().Put(pBob);
    }
    std::vector<std::string> log;
    CMemoryProfile profile;
    CRecordingMainWindowLinks links {log};
    CZeriDarevoDlg window {links, profile};
};

std::unique_ptr<TKernelStatusPayload> Notice(int i)
{
    auto pChange = std::make_unique<TKernelStatusPayload>();
    pChange->sUserName = "bob";
    pChange->uiKind = TContact::kAccount;
    pChange->iPreviousStatus = i % 2 == 0 ? 2 : 3;
    pChange->iNewStatus = i % 2 == 0 ? 3 : 2;
    pChange->bSecondStatusByte = true;
    return pChange;
}

class CNoticeReceiver : public QObject
{
public:
    explicit CNoticeReceiver(HWND hWnd)
        : m_hWnd(hWnd)
    {
    }
    void Deliver(std::shared_ptr<TKernelStatusPayload> pChange)
    {
        auto pOwned = std::make_unique<TKernelStatusPayload>(*pChange);
        SendNotifyMessage(m_hWnd, CZeriDarevoDlg::kKernelMsg, msgCONTACT_STATUS_CHANGE, 0, std::move(pOwned));
    }

private:
    HWND m_hWnd;
};

void BM_PresenceNoticesThroughWindowQueue(benchmark::State& state)
{
    static TWindow w;
    CMessageQueue& queue = CMessageQueue::ForCurrentThread();
    for (auto _ : state) {
        for (int i = 0; i < kNotices; ++i)
            PostMessage(w.window.GetSafeHwnd(), CZeriDarevoDlg::kKernelMsg, msgCONTACT_STATUS_CHANGE, 0, Notice(i));
        while (queue.PumpPending() != 0) {
        }
    }
    state.SetItemsProcessed(state.iterations() * kNotices);
}
BENCHMARK(BM_PresenceNoticesThroughWindowQueue)->Unit(benchmark::kMicrosecond);

void BM_PresenceNoticesThroughQtQueuedSignals(benchmark::State& state)
{
    static TWindow w;
    CNoticeReceiver receiver(w.window.GetSafeHwnd());
    for (auto _ : state) {
        for (int i = 0; i < kNotices; ++i) {
            std::shared_ptr<TKernelStatusPayload> pChange = Notice(i);
            QMetaObject::invokeMethod(
                &receiver, [&receiver, pChange] { receiver.Deliver(pChange); }, Qt::QueuedConnection);
        }
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * kNotices);
}
BENCHMARK(BM_PresenceNoticesThroughQtQueuedSignals)->Unit(benchmark::kMicrosecond);

} // namespace
