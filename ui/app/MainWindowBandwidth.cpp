/*
 * Runs the bandwidth test as a modal dialog and lets its voice measurement take the place of the
 * window's WAN test. The dialog gets a callback for that through its links, and its address is
 * published while it is open.
 */
#include "ui/app/MainWindowBandwidth.h"

#include "client/kernel/TranslatedStrings.h"
#include "framework/core/FrameworkLock.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/dialogs/BandwidthTestParentDlg.h"

namespace Zeq::Ng {

namespace {

constexpr uint32_t kBandwidthTestTitle = 845;

CBandwidthTestParentDlg* g_pOpenDialog = nullptr;

} // namespace

void StopWanTestForBandwidthTest(CZeriDarevoDlg& window)
{
    Synchronization::CFrameworkLock lock;
    WanTest::_Private::CWanTest* pTest = window.GetWanTest();
    if (pTest == nullptr)
        return;
    WanTest::GetWanTestFactory().Destroy(pTest);
    // A cancelled run reports nothing: its owner forgets it as after an error.
    window.OnError(0, "Replaced by the bandwidth test");
}

void RunBandwidthTest(CZeriDarevoDlg& window)
{
    // Declared before the dialog so that it is destroyed after it: the page is given its address.
    CBandwidthTestDlg::CKernelLinks links([&window] { StopWanTestForBandwidthTest(window); });
    CBandwidthTestParentDlg dialog(&window);
    dialog.GetPage().SetSocketEngine(&CZeqAsyncSocket::GetInstance());
    dialog.GetPage().SetLinks(&links);
    dialog.SetTitle(LoadTranslatedString(kBandwidthTestTitle));
    g_pOpenDialog = &dialog;
    dialog.DoModal();
    // Cleared before the dialog goes out of scope, so the pointer never outlives it.
    g_pOpenDialog = nullptr;
}

CBandwidthTestParentDlg* GetOpenBandwidthTestDialog()
{
    return g_pOpenDialog;
}

} // namespace Zeq::Ng
