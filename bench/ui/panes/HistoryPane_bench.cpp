// The call history pane with 10 to 100,000 entries of mixed kinds: LoadAll (the
// history file read, then every row built and sorted in the steps the
// window's loop serves, with the longest of them) and the rebuild of every
// row when the day changes, beside a QStandardItemModel in a QTreeView that
// takes the same rows' texts and sorts by time, and sets every row's time
// text again.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QStandardItemModel>
#include <QTreeView>

#include "bench/ui/controls/BenchApplication.h"
#include "client/calls/HistoryRecordFactory.h"
#include "client/kernel/TranslatedStrings.h"
#include "client/stores/ContactStore.h"
#include "platform/TestFolder.h"
#include "platform/winmsg/MessageQueue.h"
#include "resources/ClientResources.h"
#include "ui/panes/ChildDlgHistory.h"
#include "ui/panes/HistoryRowsTesting.h"

namespace {

using namespace Zeq::Platform;
using namespace Zeq::Ng;

constexpr int kColumns = 4;

class CBenchAccount : public IHistoryAccount
{
public:
    bool IsLoggedOn() const override { return true; }
    std::string GetUserName() const override { return "bench"; }
};

class CIdleHost : public IHistoryPaneHost
{
public:
    void StartCall(int32_t, const std::string&, const std::string*) override { }
    bool CallContact(const std::string&) override { return false; }
    void ShowAddContactDialog(const std::string&, const std::string&) override { }
    void ClearHistory() override { }
    bool CloseOfflineMessagePopup(uint32_t) override { return false; }
    void ShowNextQueuedMessage() override { }
    bool IsOtherWindowInForeground() override { return false; }
    bool TranslateShortcutKey(MSG*) override { return false; }
    int32_t GetOwnCountry() override { return 528; }
    bool OpenRecording(const std::string&) override { return false; }
};

// A local time written as the history file writes it.
int64_t LocalTime(const char* pszTime)
{
    int64_t iTime = 0;
    ParseHistoryTime(pszTime, iTime);
    return iTime;
}

// Entry i, one minute after entry i - 1, up to the evening before the
// benchmark's day: calls made, missed and refused, SMS, offline messages.
int64_t EntryTime(int i, int iEntries)
{
    return LocalTime("2026-3-9 23:0:0") - int64_t(iEntries - i) * 60;
}

std::string MakeHistoryFile(int iEntries)
{
    CHistoryWriter writer;
    writer.WriteLine("FILEVERSION=2");
    writer.WriteLine(kHistoryRecordEnd);
    for (int i = 0; i < iEntries; ++i) {
        const std::string sTime = FormatHistoryTime(EntryTime(i, iEntries));
        const std::string sNumber = "03120" + std::to_string(100000 + i);
        switch (i % 4) {
        case 0:
        case 1: {
            writer.WriteValue("TYPE=", "CALL");
            const std::string sCause = i % 8 == 1 ? "5" : "1";
            Testing::ReadCall({"NUMBER=" + sNumber, "NAME=", "CALLTYPEV2=2", "ENDCAUSE=" + sCause,
                "ENDLOCATION=4", "CALLSTARTTIME=" + sTime, "CONNSTARTTIME=" + sTime, "CALLENDTIME=" + sTime,
                "DURATION=0:4:12"})
                ->Write(writer);
            break;
        }
        case 2: {
            writer.WriteValue("TYPE=", "SMS");
            TSmsRecord sms;
            sms.time = EntryTime(i, iEntries);
            sms.direction = TSmsRecord::kDirectionSent;
            sms.state = TSmsRecord::kSent;
            sms.otherPartyNumber = sNumber;
            sms.guid = "{bench-" + std::to_string(i) + "}";
            sms.SetTextW(u"On my way, see you at the station");
            sms.Write(writer);
            break;
        }
        default: {
            writer.WriteValue("TYPE=", "QUEUEDMESSAGE");
            TQueuedMessage message;
            message.time = EntryTime(i, iEntries);
            message.sender = "bob";
            message.text = "Call me when you are back";
            message.Write(writer);
            break;
        }
        }
    }
    return writer.GetContent();
}

// The pane in a parent window over a store whose file holds the entries.
class CHistoryBench
{
public:
    explicit CHistoryBench(int iEntries)
    {
        EnsureApplication();
        static const bool bReady = (Zeq::Resources::InstallClientResources(),
            InstallStringTable(GetEnglishStringTable()), true);
        (void)bReady;
        std::string sPath;
        if (!m_store.GetFilePath("bench", sPath))
            return;
        std::ofstream(sPath, std::ios::binary) << MakeHistoryFile(iEntries);
        m_pane.SetClock([this] { return m_now; });
        m_parent.CreateEx(0, "Static", "", WS_VISIBLE, RECT {0, 0, 440, 600}, nullptr, 0);
        m_pane.Create(CChildDlgHistory::kTemplateId, &m_parent);
        m_pane.ShowWindow(SW_SHOW);
        m_pane.GetList().MoveWindow(0, 0, 420, 580);
    }
    ~CHistoryBench()
    {
        m_pane.DestroyWindow();
        m_parent.DestroyWindow();
    }
    CChildDlgHistory& Pane() { return m_pane; }
    void SetNow(std::time_t now) { m_now = now; }

private:
    CTestFolder m_folder;
    CHistoryRecordFactory m_factory;
    CBenchAccount m_account;
    CHistoryStore m_store {m_factory, m_account, m_folder.Path(), m_folder / "rec"};
    CContactStore m_contacts;
    CIdleHost m_host;
    std::time_t m_now = LocalTime("2026-3-10 12:0:0");
    CWnd m_parent;
    CChildDlgHistory m_pane {m_store, m_contacts, m_host, &m_parent};
};

// The longest of the steps timed: on the wall clock, which a busy machine
// lengthens by the time other programs run, and with bThreadTime in the
// thread's own time too (two system calls a step, a microsecond or more:
// only where the steps take milliseconds).
struct CLongestStep
{
    bool bThreadTime = false;
    double dWallMs = 0;
    double dCpuMs = 0;

    template<typename TWork> void operator()(TWork&& work)
    {
        const double dCpuStart = bThreadTime ? ThreadCpuMs() : 0;
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        dWallMs = std::max(dWallMs, took.count());
        if (bThreadTime)
            dCpuMs = std::max(dCpuMs, ThreadCpuMs() - dCpuStart);
    }
    static double ThreadCpuMs()
    {
        timespec now {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    }
};

// LoadAll and every step of the fill after it, as the window's loop serves
// them; "longest_ms" is the longest the window waited on one of them,
// "longest_cpu_ms" the most thread time one of them took.
void HistoryPaneLoadAll(benchmark::State& state)
{
    const auto iEntries = static_cast<int>(state.range(0));
    CHistoryBench bench(iEntries);
    CLongestStep timed {.bThreadTime = true};
    for (auto _ : state) {
        timed([&] { bench.Pane().LoadAll(); });
        while (bench.Pane().IsFilling())
            timed([] { CMessageQueue::ForCurrentThread().PumpPending(); });
    }
    state.counters["longest_ms"] = timed.dWallMs;
    state.counters["longest_cpu_ms"] = timed.dCpuMs;
    if (bench.Pane().GetList().GetItemCount() != iEntries)
        state.SkipWithError("not every entry became a row");
}
BENCHMARK(HistoryPaneLoadAll)->Arg(10)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Every tick of the day timer crosses midnight: each one rebuilds all rows,
// in the steps the window's loop serves; "longest_ms" as above.
void HistoryPaneMidnightRebuild(benchmark::State& state)
{
    CHistoryBench bench(static_cast<int>(state.range(0)));
    bench.Pane().LoadAll();
    while (bench.Pane().IsFilling())
        CMessageQueue::ForCurrentThread().PumpPending();
    const std::time_t before = LocalTime("2026-3-10 23:59:59");
    const std::time_t after = LocalTime("2026-3-11 0:0:4");
    bool bAfter = false;
    CLongestStep timed;
    for (auto _ : state) {
        bAfter = !bAfter;
        bench.SetNow(bAfter ? after : before);
        timed([&] { bench.Pane().SendMessage(WM_TIMER, CChildDlgHistory::kDayTimer, 0); });
        while (bench.Pane().IsRebuildingForTheDay())
            timed([] { CMessageQueue::ForCurrentThread().PumpPending(); });
    }
    state.counters["longest_ms"] = timed.dWallMs;
}
BENCHMARK(HistoryPaneMidnightRebuild)->Arg(10)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same texts as rows of a QStandardItemModel shown by a QTreeView.
class CTreeBench
{
public:
    explicit CTreeBench(int iEntries)
        : m_iEntries(iEntries)
    {
        m_view.setModel(&m_model);
        m_view.resize(420, 580);
        m_view.show();
        for (int i = 0; i < iEntries; ++i) {
            m_times.push_back(QDateTime::fromSecsSinceEpoch(EntryTime(i, iEntries)));
            m_titles.push_back(QStringLiteral("03120%1").arg(100000 + i));
        }
    }
    void Load()
    {
        m_model.clear();
        m_model.setColumnCount(kColumns);
        for (int i = 0; i < m_iEntries; ++i) {
            QList<QStandardItem*> row;
            row.append(new QStandardItem(m_titles[i]));
            row.append(new QStandardItem(TimeText(i)));
            row.append(new QStandardItem(QStringLiteral("You ended the call")));
            row.append(new QStandardItem(QString()));
            row[0]->setData(m_times[i].toSecsSinceEpoch(), Qt::UserRole);
            m_model.appendRow(row);
        }
        m_model.setSortRole(Qt::UserRole);
        m_model.sort(0, Qt::DescendingOrder);
    }
    void Rebuild()
    {
        ++m_iDay;
        for (int i = 0; i < m_iEntries; ++i)
            m_model.item(i, 1)->setText(TimeText(i));
    }
    int Rows() const { return m_model.rowCount(); }

private:
    QString TimeText(int i) const
    {
        return m_times[i].toString(QStringLiteral("dd-MM-yyyy hh:mm")) + QStringLiteral(", duration 0:04:12 ")
            + QString::number(m_iDay);
    }

    // Before the view: a widget needs the application (a run of the peer's
    // benchmarks alone made the view first and ended).
    [[maybe_unused]] bool m_bApplication = (EnsureApplication(), true);
    int m_iEntries;
    QStandardItemModel m_model;
    QTreeView m_view;
    QList<QDateTime> m_times;
    QList<QString> m_titles;
    int m_iDay = 0;
};

void TreeViewLoad(benchmark::State& state)
{
    const auto iEntries = static_cast<int>(state.range(0));
    CTreeBench bench(iEntries);
    for (auto _ : state)
        bench.Load();
    if (bench.Rows() != iEntries)
        state.SkipWithError("not every entry became a row");
}
BENCHMARK(TreeViewLoad)->Arg(10)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void TreeViewRebuild(benchmark::State& state)
{
    CTreeBench bench(static_cast<int>(state.range(0)));
    bench.Load();
    for (auto _ : state)
        bench.Rebuild();
}
BENCHMARK(TreeViewRebuild)->Arg(10)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
