// A log-on burst: 10 to 10,000 contacts in 20 groups announced to the
// contacts pane one by one, as the main window's contact events do, beside the
// same rows appended to a QStandardItemModel under their group items with
// their user name and status and a hash of them by user name; and one
// presence change among them beside a hashed QStandardItem update.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QHash>
#include <QStandardItemModel>

#include "bench/ui/controls/BenchApplication.h"
#include "client/kernel/Kernel.h"
#include "client/kernel/KernelTesting.h"
#include "client/stores/ContactGroupStore.h"
#include "client/stores/ContactStore.h"
#include "resources/ClientResources.h"
#include "ui/contacts/ChildDlgContacts.h"
#include "ui/panes/KernelUi.h"

namespace {

using namespace Zeq::Platform;
using namespace Zeq::Ng;

constexpr int kGroups = 20;

std::string UserName(int i)
{
    return "user" + std::to_string(100000 + i);
}

void FillStores(CKernel& kernel, int iContacts)
{
    for (int iGroup = 0; iGroup < kGroups; ++iGroup) {
        auto* pGroup = new TContactGroup;
        pGroup->number = iGroup;
        pGroup->parentNumber = -1;
        pGroup->name = "Group " + std::to_string(iGroup);
        kernel.GetContactGroupStore().Put(pGroup);
    }
    for (int i = 0; i < iContacts; ++i) {
        auto* pContact = new TContact;
        pContact->userName = UserName(i);
        pContact->kind = TContact::kAccount;
        pContact->groupMask = 1ULL << (i % kGroups);
        pContact->firstName = "Name " + std::to_string((i * 7919) % iContacts);
        pContact->status = i % 3 == 0 ? 3 : 1;
        kernel.GetContactStore().Put(pContact);
    }
}

// The pane with its stores filled; the rows come from the benchmark.
struct TPane
{
    explicit TPane(int iContacts)
    {
        EnsureApplication();
        static const bool bResources = (Zeq::Resources::InstallClientResources(), true);
        (void)bResources;
        FillStores(kernel, iContacts);
        window.CreateEx(0, "ZdBenchWindow", "", 0, RECT {0, 0, 300, 600}, nullptr, 0);
        pane.Create(CChildDlgContacts::kTemplateId, &window);
    }

    void LogOn(int iContacts)
    {
        pane.Clear();
        for (int iGroup = 0; iGroup < kGroups; ++iGroup)
            pane.RefreshGroup(iGroup);
        for (int i = 0; i < iContacts; ++i)
            pane.RefreshContact(UserName(i), TContact::kAccount, "");
        // What the posted sort does once the burst is over.
        pane.SortContacts();
    }

    std::vector<std::string> calls;
    CKernel kernel {std::make_unique<CFakeKernelServices>(CFakeKernelServices::TScript {}, calls)};
    CKernelUi kernelUi {kernel};
    CWnd window;
    CChildDlgContacts pane {kernelUi, nullptr, &window};
};

void ContactsPaneLogOnBurst(benchmark::State& state)
{
    const auto iContacts = static_cast<int>(state.range(0));
    TPane pane(iContacts);
    for (auto _ : state)
        pane.LogOn(iContacts);
    state.SetItemsProcessed(state.iterations() * iContacts);
}
BENCHMARK(ContactsPaneLogOnBurst)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void StandardItemModelBurst(benchmark::State& state)
{
    EnsureApplication();
    const auto iContacts = static_cast<int>(state.range(0));
    for (auto _ : state) {
        QStandardItemModel model;
        std::vector<QStandardItem*> groups;
        for (int iGroup = 0; iGroup < kGroups; ++iGroup) {
            groups.push_back(new QStandardItem(QString("Group %1").arg(iGroup)));
            model.appendRow(groups.back());
        }
        // The rows are indexed by user name as the presence peer below needs
        // them, as the pane's own rows are.
        QHash<QString, QStandardItem*> byName;
        byName.reserve(iContacts);
        for (int i = 0; i < iContacts; ++i) {
            auto* pRow = new QStandardItem(QString::fromStdString("Name " + std::to_string((i * 7919) % iContacts)));
            const QString sUserName = QString::fromStdString(UserName(i));
            pRow->setData(sUserName, Qt::UserRole + 1);
            pRow->setData(i % 3 == 0 ? 3 : 1, Qt::UserRole);
            byName.insert(sUserName, pRow);
            groups[static_cast<size_t>(i % kGroups)]->appendRow(pRow);
        }
        model.sort(0);
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.SetItemsProcessed(state.iterations() * iContacts);
}
BENCHMARK(StandardItemModelBurst)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// One presence event once the list is full: the contact's row is found, its
// fields written again, and the sort it posts runs.
void ContactsPanePresenceEvent(benchmark::State& state)
{
    const auto iContacts = static_cast<int>(state.range(0));
    TPane pane(iContacts);
    pane.LogOn(iContacts);
    int i = 0;
    for (auto _ : state) {
        pane.pane.RefreshContactStatus(UserName(i), TContact::kAccount);
        pane.pane.SortContacts();
        i = (i + 7919) % iContacts;
    }
}
BENCHMARK(ContactsPanePresenceEvent)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void StandardItemModelPresenceEvent(benchmark::State& state)
{
    EnsureApplication();
    const auto iContacts = static_cast<int>(state.range(0));
    QStandardItemModel model;
    QHash<QString, QStandardItem*> byName;
    for (int i = 0; i < iContacts; ++i) {
        auto* pRow = new QStandardItem(QString::fromStdString("Name " + std::to_string(i)));
        byName.insert(QString::fromStdString(UserName(i)), pRow);
        model.appendRow(pRow);
    }
    int i = 0;
    int iStatus = 0;
    for (auto _ : state) {
        QStandardItem* pRow = byName.value(QString::fromStdString(UserName(i)));
        pRow->setData(++iStatus % 3, Qt::UserRole);
        i = (i + 7919) % iContacts;
    }
}
BENCHMARK(StandardItemModelPresenceEvent)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
