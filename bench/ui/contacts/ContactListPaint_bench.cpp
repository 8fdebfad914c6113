// Painting a 600-pixel contact list of 5,000 contacts off screen, every row
// closed but one open panel, beside a plain QListView whose styled delegate
// paints the same names.
#include <string>

#include <benchmark/benchmark.h>

#include <QImage>
#include <QListView>
#include <QStringListModel>

#include "bench/ui/controls/BenchApplication.h"
#include "platform/ui/WindowRecord.h"
#include "resources/ClientResources.h"
#include "ui/contacts/ContactListCtrl.h"

namespace {

using namespace Zeq::Platform;
using Zeq::Ng::CContactListCtrl;

// Both benchmarks draw the same generated names into a 300 x 600 image, and the timed loop holds
// nothing but the render call. The contact list gets its rows through its model, is sorted and
// refreshed, and then hands over the Qt widget behind its window handle. The peer fills a
// QStringListModel and renders a QListView of the same size. Rows, windows and images are built
// before timing starts.
constexpr int kContacts = 5000;
constexpr int kWidth = 300;
constexpr int kHeight = 600;

void EnsureReady()
{
    EnsureApplication();
    // The comma expression turns the install call into a static initialiser, so it runs once
    // however often the library re-enters a benchmark to settle its iteration count.
    static const bool bResources = (Zeq::Resources::InstallClientResources(), true);
    (void)bResources;
}

std::string Name(int i)
{
    static const char* const first[] = {"Anna", "Bert", "Carla", "Dieter", "Eva", "Frank", "Greta", "Hans"};
    // Starting at 10000 keeps each number at five digits and each name distinct: Name(9) is "Bert
    // 10009", Name(4999) "Hans 14999".
    return std::string(first[i % 8]) + " " + std::to_string(10000 + i);
}

void ContactListPaint(benchmark::State& state)
{
    EnsureReady();
    CWnd pane;
    pane.CreateEx(0, "ZdBenchPane", "", 0, RECT {0, 0, kWidth, kHeight}, nullptr, 0);
    CContactListCtrl list;
    list.Create(RECT {0, 0, kWidth, kHeight}, &pane, 1407);
    Zeq::Ng::CContactListModel& model = list.Model();
    for (int iGroup = 0; iGroup < 20; ++iGroup)
        model.AddGroup({-1, iGroup + 1, "Group " + std::to_string(iGroup), true});
    for (int i = 0; i < kContacts; ++i) {
        auto* pItem = model.AddContact({Name(i), 1 + i % 4, Name(i), "", "", "", ""});
        // The groups were numbered from 1, so contact 0 goes to group 1, contact 19 to group 20
        // and contact 20 to group 1 again, 250 in each.
        model.MoveToGroup(pItem, 1 + i % 20);
        model.SetStatus(pItem, i % 3 == 0 ? 3 : 1);
        model.SetChatMark(pItem, i % 5 == 0);
    }
    model.Sort(1);
    list.Refresh();
    // The record is looked up by handle, so the list has to be created first.
    QWidget* pWidget = CWindowRecord::Find(list.m_hWnd)->m_pWidget;
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        pWidget->render(&image);
    state.SetLabel(std::to_string(list.GetTotalHeight()) + " px of rows");
}
BENCHMARK(ContactListPaint)->Unit(benchmark::kMicrosecond);

void ListViewPaint(benchmark::State& state)
{
    EnsureReady();
    QStringList names;
    for (int i = 0; i < kContacts; ++i)
        names << QString::fromStdString(Name(i));
    QStringListModel model(names);
    QListView view;
    view.setModel(&model);
    view.resize(kWidth, kHeight);
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        view.render(&image);
}
BENCHMARK(ListViewPaint)->Unit(benchmark::kMicrosecond);

} // namespace
