// List sorting over 20,000 rows by text and by date, each time from the same
// shuffled order: the sorter reads the rows, sorts the list control and puts
// the item data back. The peer sorts the same texts with QCollator (case
// insensitive) in std::stable_sort.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QCollator>
#include <QString>

#include "bench/ui/controls/BenchApplication.h"
#include "platform/ui/CommonControls.h"
#include "ui/controls/SortClass.h"

namespace {

using namespace Zeq::Platform;
using Zeq::Ng::CSortClass;

// Sorts one fixed set of generated rows in two ways, once through a real list control and once as
// plain strings. Texts makes the rows, either names with numbers or ISO-like dates, and both
// SortList and CollatorSort start from them. The control comes from TListWindow and is refilled
// off the clock before each sort, because a sorted list would make the next round easier. The four
// small benchmark functions only choose the kind of text.
constexpr int kRows = 20000;

std::vector<std::string> Texts(bool bDates)
{
    static const char* const names[] = {"Anna", "bert", "Carla", "dieter", "Eva", "frank", "Gudrun", "hans"};
    // The fixed seed gives the same rows to each benchmark and in each run.
    std::mt19937 random(7);
    std::vector<std::string> texts;
    for (int i = 0; i < kRows; ++i) {
        const unsigned uiValue = random();
        if (bDates) {
            char szDate[32];
            // Takes the date apart from one number, each divisor being the product of the ranges
            // before it: 25, 25 * 12 = 300, 300 * 28 = 8400, 8400 * 24 = 201600. The value 1000
            // gives 2000-05-04T00:00:00. Days stop at 28 so that they exist in every month.
            std::snprintf(szDate, sizeof(szDate), "%04u-%02u-%02uT%02u:%02u:00", 2000 + uiValue % 25,
                1 + uiValue / 25 % 12, 1 + uiValue / 300 % 28, uiValue / 8400 % 24, uiValue / 201600 % 60);
            texts.emplace_back(szDate);
        } else {
            // As 5000 is a multiple of 8, the number also fixes the name, so there are at most
            // 5000 different texts and many rows compare equal. The value 1003 gives "dieter
            // 1003".
            texts.push_back(std::string(names[uiValue % 8]) + " " + std::to_string(uiValue % 5000));
        }
    }
    return texts;
}

struct TListWindow
{
    TListWindow()
    {
        // Has to precede the creation of both windows.
        EnsureApplication();
        parent.CreateEx(0, "ZdBenchWindow", "", 0, RECT {0, 0, 300, 300}, nullptr, 0);
        list.Create("SysListView32", "", WS_CHILD | LVS_REPORT, RECT {0, 0, 300, 300}, &parent, 1);
        list.InsertColumn(0, "Text", LVCFMT_LEFT, 200);
    }
    void Fill(const std::vector<std::string>& texts)
    {
        list.DeleteAllItems();
        for (int i = 0; i < static_cast<int>(texts.size()); ++i)
            list.InsertItem(i, texts[static_cast<size_t>(i)]);
    }
    // Declared before the list, so the child control is destroyed first.
    CWnd parent;
    CListCtrl list;
};

void SortList(benchmark::State& state, bool bDates)
{
    const std::vector<std::string> texts = Texts(bDates);
    TListWindow window;
    for (auto _ : state) {
        state.PauseTiming();
        window.Fill(texts);
        state.ResumeTiming();
        // Lives for one round only, so constructing and destroying the sorter is timed together
        // with the sort.
        CSortClass sorter(&window.list, 0);
        sorter.Sort(true, bDates ? CSortClass::SortDate : CSortClass::SortText);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_SortClassText(benchmark::State& state)
{
    SortList(state, false);
}
BENCHMARK(BM_SortClassText)->Unit(benchmark::kMillisecond);

void BM_SortClassDate(benchmark::State& state)
{
    SortList(state, true);
}
BENCHMARK(BM_SortClassDate)->Unit(benchmark::kMillisecond);

void CollatorSort(benchmark::State& state, bool bDates)
{
    const std::vector<std::string> texts = Texts(bDates);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<QString> rows;
        rows.reserve(texts.size());
        state.ResumeTiming();
        // The conversion is timed on purpose beside a sorter that must first read its rows from
        // the control; only the reserve above is left out.
        for (const std::string& sText : texts)
            rows.push_back(QString::fromStdString(sText));
        std::stable_sort(rows.begin(), rows.end(),
            [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_QCollatorText(benchmark::State& state)
{
    CollatorSort(state, false);
}
BENCHMARK(BM_QCollatorText)->Unit(benchmark::kMillisecond);

void BM_QCollatorDate(benchmark::State& state)
{
    CollatorSort(state, true);
}
BENCHMARK(BM_QCollatorDate)->Unit(benchmark::kMillisecond);

} // namespace
