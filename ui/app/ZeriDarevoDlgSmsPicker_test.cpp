// The SMS pane's contacts chooser: the picker it opens with the contacts'
// mobile numbers, a contact the user adds from the open picker joining its
// list, and the picks reaching the "To:" box joined by the locale's list
// separator.
#include <gtest/gtest.h>

#include <algorithm>

#include "client/kernel/Kernel.h"
#include "client/kernel/KernelNotifications.h"
#include "client/stores/ContactStore.h"
#include "desktop/ApplicationServicesTesting.h"
#include "framework/core/FrameworkLock.h"
#include "platform/ui/DesktopDialogs.h"
#include "platform/ui/testing/UiTest.h"
#include "ui/app/MainWindowCalls.h"
#include "ui/app/MainWindowSearch.h"
#include "ui/app/ZeriDarevoDlgTesting.h"
#include "ui/contacts/AddContactV4Dlg.h"
#include "ui/import/dialog/ImportContactsDlg.h"
#include "ui/panes/ChildDlgSms.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

class CSemicolonLocale final : public CRecordingServices
{
public:
    std::string GetLocaleListSeparator() const override { return ";"; }
};

class SmsPickerTest : public KernelEventsTest
{
protected:
    void SetUp() override
    {
        KernelEventsTest::SetUp();
        m_pServicesBefore = GetApplicationServices();
        SetApplicationServices(&m_locale);
        links.kernelUi.sLoggedOnUser = "alice";
        Synchronization::CFrameworkLock lock;
        auto* pAnn = new TContact;
        pAnn->kind = TContact::kPhone;
        pAnn->userName = "Ann Lee";
        pAnn->numberTypes[0] = TContact::kTypeMobile;
        pAnn->numbers[0] = "+31612345678";
        ASSERT_TRUE(GetKernel().GetContactStore().Put(pAnn));
    }
    void TearDown() override
    {
        {
            Synchronization::CFrameworkLock lock;
            GetKernel().GetContactStore().RemoveAll();
        }
        KernelEventsTest::TearDown();
        SetApplicationServices(m_pServicesBefore);
    }
    // The add-contact dialog's answer for a contact with one mobile number,
    // as it sends it on.
    static TPayloadPtr Added(const std::string& sName, const std::string& sMobile)
    {
        auto pPayload = std::make_unique<TKernelMessagePayload>();
        pPayload->pMessage = std::make_unique<CVoipSignalingMessageV2>();
        CVoipSignalingMessageV2& answer = *pPayload->pMessage;
        answer.HasResultV1 = true;
        answer.ResultV1.uiResultCode = 1;
        answer.HasUserInfoV2 = true;
        answer.UserInfoV2.sUsername = sName;
        answer.UserInfoV2.aPhoneNumbers[0] = {CVoipSignalingMessageV2::pntMobile, sMobile};
        return pPayload;
    }

    CSemicolonLocale m_locale;
    IApplicationServices* m_pServicesBefore = nullptr;
};

TEST_F(SmsPickerTest, AContactAddedFromTheOpenPickerJoinsItAndReachesTheRecipients)
{
    CChildDlgSms& pane = pWindow->GetSmsPane();
    pane.SendMessage(WM_COMMAND, CChildDlgSms::kChooserId);
    PumpUntilIdle();
    CMainWindowSearch& search = pWindow->GetCalls().GetSearch();
    auto* pPicker = dynamic_cast<CImportContactsDlg*>(CWnd::FromHandle(search.GetAddContactResultTarget()));
    ASSERT_NE(pPicker, nullptr);
    ASSERT_TRUE(pPicker->IsWindowVisible());
    CImportRun& run = pPicker->GetRun();
    ASSERT_EQ(run.GetRows().size(), 1u);
    EXPECT_EQ(run.GetRows()[0].sText, "Ann Lee <+31612345678>");

    // "Add (mobile) Contact" opens the add-contact dialog for a number.
    pPicker->GetListPage().SendMessage(WM_COMMAND, CImportContactsListDlg::kAddPhoneId);
    PumpUntilIdle();
    const CAddContactV4Dlg* pAdd = pWindow->GetCalls().GetAddContactDialog();
    ASSERT_NE(pAdd, nullptr);
    EXPECT_TRUE(pAdd->IsWindowVisible());

    // Its answer joins the open picker, ticked, and the window shows it.
    log.clear();
    SendNotifyMessage(search.GetAddContactResultTarget(), CImportContactsDlg::kAddedContactMsg, WPARAM(5) << 16, 0,
        Added("Bob Day", "+31 6 8765 4321"));
    PumpUntilIdle();
    ASSERT_EQ(run.GetRows().size(), 2u);
    EXPECT_EQ(run.GetRows()[1].sText, "Bob Day <+31687654321>");
    EXPECT_TRUE(run.GetRows()[1].bTicked);
    const std::string sBox = "MessageBox " + std::to_string(MB_OK)
        + " ZeriDarevo: User Bob Day was successfully added to your contactlist.";
    EXPECT_EQ(std::count(log.begin(), log.end(), sBox), 1) << ::testing::PrintToString(log);

    // Ann ticked too: both picks, in the order ticked, reach the pane.
    run.OnBoxToggled(0, true);
    pPicker->ShowRun();
    pPicker->SendMessage(WM_COMMAND, CImportContactsDlg::kNextId);
    PumpUntilIdle();
    EXPECT_FALSE(pPicker->IsWindowVisible());
    EXPECT_EQ(pane.GetRecipientText(), "Bob Day <+31687654321>;Ann Lee <+31612345678>");
}

} // namespace
} // namespace Zeq::Ng
