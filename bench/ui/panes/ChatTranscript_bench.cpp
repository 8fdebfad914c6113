// 10 to 100,000 received chat lines shown in a chat window (the transcript's text
// plus the link-finding edit, each line appended at the end) beside the
// same lines given to a plain QPlainTextEdit with appendPlainText.
// "longest_ms" is the longest one line kept the window's thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include <QPlainTextEdit>

#include "bench/ui/controls/BenchApplication.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "resources/ClientResources.h"
#include "ui/panes/ChatDlg.h"
#include "ui/panes/ChatHistory.h"

namespace {

using namespace Zeq::Ng;


std::string LineText(int i)
{
    // Each line carries a web address, so the window's search for links has something to find in
    // every one. Both benchmarks take their lines from here.
    return "Line " + std::to_string(i) + " of the conversation, see www.example.invalid/" + std::to_string(i);
}

// A window over sessions that always work; no history is written.
class CBenchHost : public IChatWindowHost, private IChatSessionLink
{
public:
    // The host is its own session link. The private base can be reached here, inside the class,
    // and callers get it only through this reference.
    IChatSessionLink& GetChatSessionLink(bool) override { return *this; }
    CChatHistory& GetChatHistory() override { return m_history; }
    std::string GetOwnUserName() override { return "me"; }
    std::string GetOwnDisplayName() override { return "Me"; }
    // Any session id gets the same peer, so the window finds a name whatever number it asks about.
    bool GetSessionPeer(int32_t, std::string& sUserName, std::string& sDisplayName) override
    {
        sUserName = "anna";
        sDisplayName = "Anna";
        return true;
    }
    void StartCall(const std::string&) override { }
    void PlayNewLineSound() override { }
    void RegisterStateListener(bool, Zeq::Platform::HWND, Zeq::Platform::UINT) override { }
    void OnChatWindowClosed(CChatDlg&) override { }

private:
    // The same number as the session the benchmark opens its window with and sends its events for.
    int32_t StartChatSession(const std::string&) override { return 1; }
    bool SendSessionMessage(int32_t, CVoipSignalingMessageV2&) override { return true; }
    void EndSession(int32_t, uint32_t) override { }

    CChatHistory m_history;
};

void BM_ChatWindowReceives(benchmark::State& state)
{
    EnsureApplication();
    Zeq::Resources::InstallClientResources();
    // Made once, outside the loop: the windows hold on to it, so it must outlive each of them.
    CBenchHost host;
    double dLongestMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new window for each pass, so that its transcript starts empty. A kept one would make
        // later passes append to an ever longer text.
        auto pWindow = std::make_unique<CChatDlg>(host, 1, false);
        pWindow->CreateAndShow();
        state.ResumeTiming();
        for (int i = 0; i < state.range(0); ++i) {
            CVoipSignalingMessageV2 message;
            message.HasChatTextV1 = true;
            message.ChatTextV1.sChatText = LineText(i);
            // This clock covers only the handling of the line. Building the message is left out of
            // the longest step but counts in the pass time.
            const auto start = std::chrono::steady_clock::now();
            pWindow->OnSessionEvent(cseChatData, 1, &message);
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            // Kept over all passes, not for each: lines of 2, 9 and 3 ms leave 9.
            dLongestMs = std::max(dLongestMs, took.count());
        }
        benchmark::DoNotOptimize(pWindow->GetTranscript().size());
        state.PauseTiming();
        // The window is destroyed before its object is freed, both while the timer is paused.
        pWindow->DestroyWindow();
        pWindow.reset();
        state.ResumeTiming();
    }
    // Counts lines rather than passes, so the rate is in lines: 3 passes of 1000 report 3000
    // items.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    state.counters["longest_ms"] = dLongestMs;
}
BENCHMARK(BM_ChatWindowReceives)->Arg(10)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_QPlainTextEditAppendPlainText(benchmark::State& state)
{
    EnsureApplication();
    for (auto _ : state) {
        state.PauseTiming();
        // Also new for each pass, shown, and read-only, so the plain edit starts from nothing just
        // as the chat window does.
        auto pEdit = std::make_unique<QPlainTextEdit>();
        pEdit->setReadOnly(true);
        pEdit->resize(600, 300);
        pEdit->show();
        state.ResumeTiming();
        // The conversion to QString is timed here, as the chat window is also handed its text as a
        // std::string.
        for (int i = 0; i < state.range(0); ++i)
            pEdit->appendPlainText(QString::fromStdString(LineText(i)));
        benchmark::DoNotOptimize(pEdit->blockCount());
        state.PauseTiming();
        pEdit.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_QPlainTextEditAppendPlainText)->Arg(10)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
