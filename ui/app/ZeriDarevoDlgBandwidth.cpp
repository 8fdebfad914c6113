/*
 * Runs the bandwidth test as a modal dialog, lending it the socket engine and a callback that
 * destroys the window's own WAN test under the framework lock.
 */
#include "client/kernel/TranslatedStrings.h"
#include "framework/core/FrameworkLock.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/dialogs/BandwidthTestParentDlg.h"

namespace Zeq::Ng {

namespace {

constexpr uint32_t kBandwidthTestTitle = 845;

} // namespace

void CZeriDarevoDlg::OnBandwidthTestCommand()
{
    // The page's voice measurement replaces a WAN test of the window's own.
    CBandwidthTestDlg::CKernelLinks links([this] {
        Synchronization::CFrameworkLock lock;
        if (m_pWanTest == nullptr)
            return;
        WanTest::GetWanTestFactory().Destroy(m_pWanTest);
        m_pWanTest = nullptr;
    });
    CBandwidthTestParentDlg dialog(this);
    dialog.GetPage().SetSocketEngine(&CZeqAsyncSocket::GetInstance());
    dialog.GetPage().SetLinks(&links);
    dialog.SetTitle(LoadTranslatedString(kBandwidthTestTitle));
    // Points at a local object, so it is valid only during DoModal and is cleared before the
    // dialog goes.
    m_pBandwidthTest = &dialog;
    dialog.DoModal();
    m_pBandwidthTest = nullptr;
}

} // namespace Zeq::Ng
