// The import dialog's list page over 10 to 10,000 rows: showing them after
// the first went (rows set anew), and one answer of an add run with the page
// following it (the run's removal only). Peer: a QTreeWidget losing its first
// row.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <QTreeWidget>

#include "bench/ui/controls/BenchApplication.h"
#include "resources/ClientResources.h"
#include "ui/import/dialog/ImportContactsDlg.h"
#include "ui/import/testing/FakeImportHost.h"
#include "ui/import/testing/ImportAnswers.h"

namespace {

using namespace Zeq::Ng;

// Measures how the import dialog's list page catches up when its run loses a row, with a bare
// QTreeWidget for comparison. The owner here does nothing and offers no text to send, which keeps
// the dialog's callbacks out of the figures. One benchmark replaces the run's rows as a whole and
// shows them again; the other feeds answers to an add run and lets the page follow. Both finally
// compare the list's item count with the expected rows and report an error if they differ.
class CQuietOwner : public IImportDialogOwner
{
public:
    void CloseContactProfile() override {}
    void ShowContactProfile(const TContact&) override {}
    void StartSkypeImporter() override {}
    void CancelSkypeImporter() override {}
    void StartOutlookImporter(Zeq::Platform::HWND) override {}
    bool GetTellAFriendText(std::string&) override { return false; }
    void BringToFront() override {}
    void OnContactAdded() override {}
    void ShowAddPhoneContact() override {}
    void ShowAddContactResult(Zeq::Platform::WPARAM, const CVoipSignalingMessageV2*) override {}
    TImportOwner GetImportOwner() override { return {"me", "Me", "me@example.org"}; }
};

std::vector<TImportRow> Rows(int iCount)
{
    std::vector<TImportRow> rows;
    for (int i = 0; i < iCount; ++i) {
        // Starting at 100000 keeps all names equally long up to 10,000 rows. The add run builds
        // its user names by the same rule, so contacts and rows match.
        const std::string sUser = "user" + std::to_string(100000 + i);
        rows.push_back({sUser + " <" + sUser + "@example.org>", EImportImage::FoundUser, true, {}});
    }
    return rows;
}

// Replaces the run's rows with those from uiFrom on: 0 gives the full list, 1 the list without its
// first row. Nothing is shown until ShowRun is called.
void Fill(CImportRun& run, const std::vector<TImportRow>& rows, size_t uiFrom)
{
    run.ClearRows();
    for (size_t i = uiFrom; i < rows.size(); ++i)
        run.AddRow(rows[i]);
}

// The application and the resources must be in place before the dialog is constructed. It takes
// host and owner by reference, so the callers declare both before the dialog and they outlive it.
std::unique_ptr<CImportContactsDlg> OutlookDialog(CFakeRunHost& host, CQuietOwner& owner)
{
    EnsureApplication();
    Zeq::Resources::InstallClientResources();
    auto pDialog = std::make_unique<CImportContactsDlg>(host, owner, nullptr);
    pDialog->StartImport(EImportContactsMode::ImportOutlook);
    return pDialog;
}

void BM_ListPageLosesItsFirstRow(benchmark::State& state)
{
    const std::vector<TImportRow> rows = Rows(int(state.range(0)));
    CFakeRunHost host;
    CQuietOwner owner;
    const std::unique_ptr<CImportContactsDlg> pDialog = OutlookDialog(host, owner);
    CImportRun& run = pDialog->GetRun();
    run.SetFilling(true);
    Fill(run, rows, 0);
    pDialog->ShowRun();
    for (auto _ : state) {
        // Only the ShowRun between ResumeTiming and the next pause is measured. With 10 rows it
        // takes the page from 10 to 9; the part after it goes back to 10 off the clock, so each
        // round starts alike.
        state.PauseTiming();
        Fill(run, rows, 1);
        state.ResumeTiming();
        pDialog->ShowRun();
        state.PauseTiming();
        Fill(run, rows, 0);
        pDialog->ShowRun();
        state.ResumeTiming();
    }
    if (pDialog->GetListPage().GetList().GetItemCount() != int(rows.size()))
        state.SkipWithError("the list does not show the rows");
}

// A run of its own with a stand-in host (no busy wait) shown by the page;
// the list holds between n and n/2 rows while timed.
void BM_ListPageFollowsAnAddRun(benchmark::State& state)
{
    const std::vector<TImportRow> rows = Rows(int(state.range(0)));
    CFakeRunHost host;
    CQuietOwner owner;
    const std::unique_ptr<CImportContactsDlg> pDialog = OutlookDialog(host, owner);
    CImportContactsListDlg& page = pDialog->GetListPage();
    std::unique_ptr<CImportRun> pRun;
    const CVoipSignalingMessageV2 added = ImportAnswers::Result(1);
    // Builds a fresh run with all rows and replaces the old one. Each row gets its found contact
    // in the same order. The page shows the run before and after the add run starts, so the first
    // timed call does not include the initial fill.
    auto start = [&] {
        pRun = std::make_unique<CImportRun>(host);
        pRun->StartImport(EImportContactsMode::ImportOutlook, {"me", "Me", "me@example.org"});
        for (size_t i = 0; i < rows.size(); ++i) {
            TContact user;
            user.userName = "user" + std::to_string(100000 + i);
            user.email = user.userName + "@example.org";
            pRun->InsertFound(user);
            pRun->AddRow(rows[i]);
        }
        page.ShowRun(*pRun);
        pRun->StartAddRun();
        page.ShowRun(*pRun);
    };
    start();
    for (auto _ : state) {
        // The answer has to carry the number of the query still open, so it is read from the host
        // in each round instead of being counted here.
        host.Answered(host.uiLastQuery);
        pRun->OnAddContactResult(ImportAnswers::WParam(host.uiLastQuery), &added);
        page.ShowRun(*pRun);
        // Starts over once fewer than half of the rows remain: with 10 rows, 5 left still goes on
        // and 4 left restarts. This keeps the list near its nominal size and the run from going
        // empty.
        if (pRun->GetRows().size() * 2 < rows.size()) {
            state.PauseTiming();
            start();
            state.ResumeTiming();
        }
    }
    // Compared with the run, not with the full rows, as the loop may stop in the middle of a run.
    if (page.GetList().GetItemCount() != int(pRun->GetRows().size()))
        state.SkipWithError("the list does not show the rows");
}

void BM_QTreeWidgetLosesItsFirstRow(benchmark::State& state)
{
    EnsureApplication();
    QTreeWidget tree;
    for (const TImportRow& row : Rows(int(state.range(0)))) {
        // Passing the tree as parent appends the item and gives the tree its ownership.
        auto* pItem = new QTreeWidgetItem(&tree, {QString::fromStdString(row.sText)});
        pItem->setCheckState(0, Qt::Checked);
    }
    for (auto _ : state) {
        // Taking an item detaches it without deleting it, so the same item can be put back untimed
        // and the tree keeps its size for the next round.
        QTreeWidgetItem* pFirst = tree.takeTopLevelItem(0);
        state.PauseTiming();
        tree.insertTopLevelItem(0, pFirst);
        state.ResumeTiming();
    }
}

// The argument is the row count read by state.range(0); the same three sizes for all three
// benchmarks show how each cost grows with the list.
BENCHMARK(BM_ListPageLosesItsFirstRow)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListPageFollowsAnAddRun)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QTreeWidgetLosesItsFirstRow)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
