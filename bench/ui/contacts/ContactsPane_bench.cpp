// A log-on burst: 5,000 contacts in 20 groups announced to the contacts pane
// one by one, as the main window's contact events do, beside the same rows
// appended to a QStandardItemModel under their group items.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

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

constexpr int kContacts = 5000;
constexpr int kGroups = 20;

std::string UserName(int i)
{
    return "user" + std::to_string(100000 + i);
}

void FillStores(CKernel& kernel)
{
    for (int iGroup = 0; iGroup < kGroups; ++iGroup) {
        auto* pGroup = new TContactGroup;
        pGroup->number = iGroup;
        pGroup->parentNumber = -1;
        pGroup->name = "Group " + std::to_string(iGroup);
        kernel.GetContactGroupStore().Put(pGroup);
    }
    for (int i = 0; i < kContacts; ++i) {
        auto* pContact = new TContact;
        pContact->userName = UserName(i);
        pContact->kind = TContact::kAccount;
        pContact->groupMask = 1ULL << (i % kGroups);
        pContact->firstName = "Name " + std::to_string((i * 7919) % kContacts);
        pContact->status = i % 3 == 0 ? 3 : 1;
        kernel.GetContactStore().Put(pContact);
    }
}

void ContactsPaneLogOnBurst(benchmark::State& state)
{
    EnsureApplication();
    static const bool bResources = (Zeq::Resources::InstallClientResources(), true);
    (void)bResources;
    std::vector<std::string> calls;
    CKernel kernel(std::make_unique<CFakeKernelServices>(CFakeKernelServices::TScript {}, calls));
    CKernelUi kernelUi(kernel);
    FillStores(kernel);
    CWnd window;
    window.CreateEx(0, "ZdBenchWindow", "", 0, RECT {0, 0, 300, 600}, nullptr, 0);
    CChildDlgContacts pane(kernelUi, nullptr, &window);
    pane.Create(CChildDlgContacts::kTemplateId, &window);
    for (auto _ : state) {
        pane.Clear();
        for (int iGroup = 0; iGroup < kGroups; ++iGroup)
            pane.RefreshGroup(iGroup);
        for (int i = 0; i < kContacts; ++i)
            pane.RefreshContact(UserName(i), TContact::kAccount, "");
        // What the posted sort does once the burst is over.
        pane.SortContacts();
    }
    state.SetItemsProcessed(state.iterations() * kContacts);
}
BENCHMARK(ContactsPaneLogOnBurst)->Unit(benchmark::kMillisecond);

void StandardItemModelBurst(benchmark::State& state)
{
    EnsureApplication();
    for (auto _ : state) {
        QStandardItemModel model;
        std::vector<QStandardItem*> groups;
        for (int iGroup = 0; iGroup < kGroups; ++iGroup) {
            groups.push_back(new QStandardItem(QString("Group %1").arg(iGroup)));
            model.appendRow(groups.back());
        }
        for (int i = 0; i < kContacts; ++i)
            groups[static_cast<size_t>(i % kGroups)]->appendRow(
                new QStandardItem(QString::fromStdString("Name " + std::to_string((i * 7919) % kContacts))));
        model.sort(0);
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.SetItemsProcessed(state.iterations() * kContacts);
}
BENCHMARK(StandardItemModelBurst)->Unit(benchmark::kMillisecond);

} // namespace
