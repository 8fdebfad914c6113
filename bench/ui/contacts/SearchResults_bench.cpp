// The search results list with 10 and 1,000 users (it holds no more): the
// rows inserted in user-name order as answers arrive, then sorted by the
// city column as a header click does. The peer fills a QStandardItemModel
// with the same rows behind a QSortFilterProxyModel (case-insensitive,
// dynamic sort on the user name) shown in a QTableView, then sorts the
// proxy by the city column.
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>

#include "bench/ui/controls/BenchApplication.h"
#include "resources/ClientResources.h"
#include "ui/contacts/SearchResultsDlg.h"
#include "ui/contacts/SearchTesting.h"

namespace {

using namespace Zeq::Platform;
using Zeq::Ng::CSearchResultsDlg;
using Zeq::Ng::TContact;

// Both benchmarks feed the same seeded users into a list one at a time and then sort it by city,
// with the emptying of the list kept out of the measured time. The first drives the real dialog
// over a fake kernel and a recording owner, and sends it the notification a header click produces.
// The second does the same with a sorting proxy between a standard item model and a table view,
// using the dialog's own row texts so that both show equal content.
constexpr int kCityColumn = 3;

std::vector<TContact> Users(int iRows)
{
    static const char* const names[] = {"anna", "Bert", "carla", "Dieter", "eva", "Frank", "gudrun", "Hans"};
    static const char* const cities[] = {"Utrecht", "bonn", "Cork", "athens", "Zug", "lyon"};
    std::mt19937 random(11);
    std::vector<TContact> users;
    for (int i = 0; i < iRows; ++i) {
        // One draw decides name, number and city together. A value of 25 gives names[1] and the
        // number 25, so "Bert25", and city 25 / 8 % 6 = 3, "athens".
        const unsigned uiValue = random();
        TContact user;
        user.kind = TContact::kAccount;
        user.userName = std::string(names[uiValue % 8]) + std::to_string(uiValue % 100000);
        user.displayName = "Display " + std::to_string(i);
        user.city = cities[uiValue / 8 % 6];
        users.push_back(user);
    }
    return users;
}

void BM_SearchResultsInsertAndSort(benchmark::State& state)
{
    EnsureApplication();
    static const bool bResources = (Zeq::Resources::InstallClientResources(), true);
    (void)bResources;
    const std::vector<TContact> users = Users(static_cast<int>(state.range(0)));
    // The dialog is handed both objects, so they are declared first and outlive it.
    Zeq::Ng::CFakeSearchKernel kernel;
    Zeq::Ng::CRecordingSearchOwner owner;
    CSearchResultsDlg results(kernel, owner);
    results.Create(CSearchResultsDlg::IDD, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        results.ClearList();
        state.ResumeTiming();
        for (const TContact& user : users)
            results.AddUser(std::make_unique<TContact>(user));
        NMLISTVIEW click;
        click.hdr.hwndFrom = results.GetList().GetSafeHwnd();
        click.hdr.idFrom = CSearchResultsDlg::kListId;
        click.hdr.code = LVN_COLUMNCLICK;
        click.iSubItem = kCityColumn;
        // SendMessage returns after the message has been handled, so the sort falls inside the
        // timed part and the pointer to the local structure stays valid throughout.
        results.SendMessage(WM_NOTIFY, CSearchResultsDlg::kListId, reinterpret_cast<LPARAM>(&click));
        benchmark::DoNotOptimize(results.GetCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SearchResultsInsertAndSort)->Arg(10)->Arg(CSearchResultsDlg::kMaxRows)->Unit(benchmark::kMillisecond);

void BM_QTableViewProxyInsertAndSort(benchmark::State& state)
{
    EnsureApplication();
    const std::vector<TContact> users = Users(static_cast<int>(state.range(0)));
    QStandardItemModel model(0, CSearchResultsDlg::kColumnCount);
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setSortCaseSensitivity(Qt::CaseInsensitive);
    // With dynamic sorting on, the proxy puts each appended row in its sorted place at once,
    // rather than leaving the work to the final sort.
    proxy.setDynamicSortFilter(true);
    QTableView view;
    view.setModel(&proxy);
    view.resize(500, 300);
    for (auto _ : state) {
        state.PauseTiming();
        model.removeRows(0, model.rowCount());
        // The previous pass left the proxy sorted by city, so it is set back to the first column
        // before new rows arrive.
        proxy.sort(0);
        state.ResumeTiming();
        for (const TContact& user : users) {
            const auto texts = CSearchResultsDlg::RowTexts(user);
            QList<QStandardItem*> row;
            for (const std::string& sText : texts)
                row.append(new QStandardItem(QString::fromStdString(sText)));
            // The model takes ownership of the items, and removeRows deletes them at the start of
            // the next pass.
            model.appendRow(row);
        }
        proxy.sort(kCityColumn);
        benchmark::DoNotOptimize(proxy.rowCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_QTableViewProxyInsertAndSort)->Arg(10)->Arg(CSearchResultsDlg::kMaxRows)->Unit(benchmark::kMillisecond);

} // namespace
