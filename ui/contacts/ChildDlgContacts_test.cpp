/*
 * Drives the contacts pane in a real test window, on a kernel with fake services, and checks what
 * the pane shows and sends out. Two recording classes stand in for the pane's host and kernel
 * interface and turn calls into text lines that the tests compare. The fixtures build on one
 * another: the base one makes the window and pane, and the derived ones add tooltips, pictures,
 * speed dials or popup commands. Tests fill the kernel's stores first and then tell the pane to
 * refresh, since a stored contact alone makes no row. Deferred work needs PumpUntilIdle before a
 * check, and modal dialogs need their answer armed before the command that opens them.
 */
#include "ui/contacts/ChildDlgContacts.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTest>
#include <QToolTip>

#include "client/kernel/Kernel.h"
#include "client/kernel/KernelNotifications.h"
#include "client/kernel/MoneyAmount.h"
#include "client/kernel/KernelTesting.h"
#include "client/kernel/SettingsZeriDarevo.h"
#include "client/stores/ContactGroupStore.h"
#include "client/stores/ContactStore.h"
#include "desktop/MainWindowTesting.h"
#include "framework/core/FrameworkLock.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/LoggedMessageBoxes.h"
#include "platform/ui/testing/MenuInput.h"
#include "ui/app/base/AppTexts.h"
#include "util/LabelSettings.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "ui/contacts/SpeedDialStore.h"
#include "ui/panes/KernelUi.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;
using TItem = CContactListModel::TItem;

// The lines in log keep the order of the calls, so a test can compare a whole sequence. The public
// fields decide what the host answers, and a test sets them before it acts.
class CRecordingPaneHost : public IContactsPaneHost
{
public:
    void SetDialText(const std::string& sText, bool bAnnounce) override
    {
        log.push_back("dial " + sText + (bAnnounce ? " (announced)" : ""));
    }
    void NotifyGroup(const std::string& sText) override { log.push_back("group " + sText); }
    void RequestDisplayPicture(const std::string& sUserName) override { log.push_back("picture " + sUserName); }
    // Without a speed-dial store only "anna" has a number, the fixed "12" that the basic tests
    // expect at the right of her row. With a store set, the store alone decides.
    std::string GetSpeedDialNumber(const std::string& sUserName, uint32_t uiKind) override
    {
        if (pSpeedDial != nullptr)
            return pSpeedDial->GetNumberForContact(sUserName, uiKind);
        return sUserName == "anna" ? "12" : "";
    }
    CSpeedDialStore* GetSpeedDialStore() override { return pSpeedDial; }
    CVoipCommonTypes::ECountry GetHomeCountry() override { return CVoipCommonTypes::ECountry::Germany; }
    int GetSortMethod() const override { return 1; }
    bool WantsChargeInfo() override { return bCharges; }
    // Ids count up from uiLastQuery, so the first question gets 41 and an answer to 40 counts as
    // an old one. The message is logged as its distance from WM_APP.
    bool RequestChargeInfo(HWND, UINT uiMsg, uint16_t& uiQueryId, int32_t iKind, const std::string& sNumber) override
    {
        uiQueryId = ++uiLastQuery;
        log.push_back("charge " + std::to_string(iKind) + " " + sNumber + " #" + std::to_string(uiQueryId) + " msg "
            + std::to_string(uiMsg - WM_APP));
        return true;
    }
    void CancelRequest(uint16_t uiQueryId) override { log.push_back("cancel #" + std::to_string(uiQueryId)); }
    bool IsOtherWindowInForeground() override { return bOtherInFront; }
    // The call id slot is not written; the log only tells whether the caller passed one.
    void StartCall(int32_t iKind, const std::string& sDestination, bool bPhoneToPhone, int32_t* piCallId) override
    {
        log.push_back("call " + std::to_string(iKind) + " " + sDestination + (bPhoneToPhone ? " p2p" : "")
            + (piCallId != nullptr ? " slot" : ""));
    }
    void SetSmsRecipients(const std::string& sNumber, const std::string& sName) override
    {
        log.push_back("sms " + sNumber + " " + sName);
    }
    // The key is logged whether or not the host takes it, so a test can tell that it was offered.
    bool TranslateShortcutKey(MSG* pMsg) override
    {
        log.push_back("key " + std::to_string(pMsg->wParam));
        return bTakesKeys;
    }
    void ShowWarning(const std::string& sText) override { log.push_back("warning " + sText); }
    void ShowInVisibleProfile(const TContact&) override { }
    void ShowModifyContact(const std::string& sUserName, uint32_t uiKind) override
    {
        log.push_back("modify " + sUserName + " " + std::to_string(uiKind));
    }
    // Of the card only the first text is logged, which is the first name in the test that sends
    // one.
    void SendVcard(const std::string& sNumber, const CVoipSignalingMessageV2::IESmsVcardV1& card) override
    {
        log.push_back("vcard " + sNumber + " " + card.aTexts[0]);
    }
    void ShowAddContactDialog(uint64_t uiGroupMask) override { log.push_back("add " + std::to_string(uiGroupMask)); }
    void ShowContactProfile(const TContact& contact) override { log.push_back("profile " + contact.userName); }
    void ShowMessageHistory(const std::string& sUserName) override { log.push_back("history " + sUserName); }
    void SendContacts(const std::string& sUserName) override { log.push_back("send contacts " + sUserName); }
    bool bOtherInFront = false;
    bool bTakesKeys = false;
    std::vector<std::string> log;
    bool bCharges = false;
    uint16_t uiLastQuery = 40;
    // Not owned. The speed-dial fixture points it at its own store and takes it back in TearDown.
    CSpeedDialStore* pSpeedDial = nullptr;
};

// The pane's requests to the kernel, as one line each.
class CRecordingKernelUi : public CKernelUi
{
public:
    using CKernelUi::CKernelUi;
    bool IsLoggedOn() override { return bLoggedOn; }
    void RemoveContact(const std::string& sUserName, uint32_t uiKind) override
    {
        log.push_back("remove " + sUserName + " " + std::to_string(uiKind));
    }
    // The fields are joined with " | " and empty ones stay visible: an account without a company
    // ends in " | ", a missing middle name leaves two bars with nothing between them.
    void UpdateContactDetails(const std::string& sUserName, const TContact& contact) override
    {
        log.push_back("details " + sUserName + " -> " + contact.userName + " | " + contact.firstName + " | "
            + contact.middleName + " | " + contact.lastName + " | " + contact.company);
    }
    void ChangeContactGroup(const TContact& contact) override
    {
        log.push_back("group of " + contact.userName + " " + std::to_string(contact.groupMask));
    }
    // The id is 77 for each request, so a test answers with 77 to be heard and with 78 to play a
    // stranger's answer.
    bool AddContactGroup(HWND, UINT uiMsg, uint16_t& uiQueryId, const TContactGroup& group) override
    {
        uiQueryId = 77;
        log.push_back("add group " + group.name + " under " + std::to_string(group.parentNumber) + " msg "
            + std::to_string(uiMsg - WM_APP));
        return true;
    }
    void ModifyContactGroup(const TContactGroup& group) override
    {
        log.push_back("modify group " + std::to_string(group.number) + " " + group.name + " under "
            + std::to_string(group.parentNumber));
    }
    void DeleteContactGroup(const TContactGroup& group) override
    {
        log.push_back("delete group " + std::to_string(group.number) + " " + group.name);
    }
    bool bLoggedOn = true;
    std::vector<std::string> log;
};

// Owns the kernel, the host and the window around one pane. Derived fixtures call this SetUp first
// and this TearDown last, so the pane exists for as long as their own additions are in use.
class ChildDlgContactsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        {
            // The settings are shared by the whole process, so open groups left by another test
            // would leak into this one. The inner block gives the lock back before the windows are
            // made.
            Synchronization::CFrameworkLock lock;
            GetSettingsZeriDarevo().Reset();
        }
        ASSERT_TRUE(m_window.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, RECT {0, 0, 420, 400}, nullptr, 0));
        ASSERT_TRUE(m_pane.Create(CChildDlgContacts::kTemplateId, &m_window));
        m_pane.MoveWindow(RECT {0, 0, 400, 380});
        // Where the skin puts it: over the whole pane.
        m_pane.GetList().MoveWindow(RECT {0, 0, 400, 380});
        m_pane.ShowWindow(SW_SHOW);
    }
    // The pane goes before the window that is its parent. Queued work is run off before the
    // settings are reset, so nothing pending can write to them afterwards.
    void TearDown() override
    {
        m_pane.DestroyWindow();
        m_window.DestroyWindow();
        PumpUntilIdle();
        Synchronization::CFrameworkLock lock;
        GetSettingsZeriDarevo().Reset();
    }
    // Fills only the store; the row comes with a later RefreshContact. The mask has one bit per
    // group, so group 1 is 1 << 1 = 2, and a mask without a group's bit puts the contact at the
    // top.
    void StoreContact(const std::string& sUser, uint32_t uiKind, uint64_t uiMask, const std::string& sFirst = "")
    {
        auto* pContact = new TContact;
        pContact->userName = sUser;
        pContact->kind = uiKind;
        pContact->groupMask = uiMask;
        pContact->firstName = sFirst;
        pContact->status = 3;
        // Phone contacts get a number to call, accounts none, so an account in these tests is
        // reached by its user name unless a test adds numbers.
        pContact->numbers[0] = uiKind == TContact::kPhone ? "030 1234" : "";
        m_kernel.GetContactStore().Put(pContact);
    }
    // The parent is -1, which is why a later rename is logged as "under -1".
    void StoreGroup(int32_t iNumber, const std::string& sName)
    {
        auto* pGroup = new TContactGroup;
        pGroup->number = iNumber;
        pGroup->parentNumber = -1;
        pGroup->name = sName;
        m_kernel.GetContactGroupStore().Put(pGroup);
    }
    CContactListModel& Model() { return m_pane.GetList().Model(); }
    // The setting is written when the pane's deferred work runs, so callers pump first. The lock
    // covers the read of the shared settings.
    std::string ExpandedGroups()
    {
        Synchronization::CFrameworkLock lock;
        return GetSettingsZeriDarevo().GetExpandedGroups();
    }

    // Before the list, which loads its images when it is made.
    bool m_bResources = (Resources::InstallClientResources(), true);
    std::vector<std::string> m_calls;
    // Members are built in the order they are declared: the call list before the kernel that is
    // given it, the kernel before its interface, and the host and window before the pane that gets
    // their addresses. Reordering them would hand out objects that don't exist yet.
    CKernel m_kernel {std::make_unique<CFakeKernelServices>(CFakeKernelServices::TScript {}, m_calls)};
    CRecordingKernelUi m_kernelUi {m_kernel};
    CRecordingPaneHost m_host;
    CWnd m_window;
    CChildDlgContacts m_pane {m_kernelUi, &m_host, &m_window};
};

// The lowest bit of the group mask places the row; no bit keeps it at the
// top; the row shows the contact's names, speed dial and numbers.
TEST_F(ChildDlgContactsTest, ContactsGoUnderTheirLowestGroup)
{
    StoreGroup(3, "Three");
    StoreGroup(5, "Five");
    // Bits 3 and 5 are both set, a mask of 8 + 32 = 40, and the lower one wins: anna belongs under
    // group 3.
    StoreContact("anna", TContact::kAccount, (1ULL << 3) | (1ULL << 5), "Anna");
    StoreContact("bob", TContact::kAccount, 0);
    StoreContact("carl", TContact::kPhone, 1ULL << 5, "Carl");
    // Stored but never refreshed, so that the status change further down has a contact without a
    // row.
    StoreContact("gone", TContact::kAccount, 1);
    m_pane.UpdateGroup(3, nullptr);
    bool bAdded = false;
    m_pane.UpdateGroup(5, &bAdded);
    EXPECT_TRUE(bAdded);
    // bAdded is still true from group 5, so the check also proves that the pane writes false and
    // doesn't just leave the flag alone.
    m_pane.UpdateGroup(9, &bAdded);
    EXPECT_FALSE(bAdded) << "a group the store lacks";
    // The result is true when a row was made. The empty last argument says there is no previous
    // name to look for.
    for (const auto& [sUser, uiKind] : {std::pair {"anna", 1u}, {"bob", 1u}, {"carl", 2u}})
        EXPECT_TRUE(m_pane.RefreshContact(sUser, uiKind, "")) << sUser;
    EXPECT_FALSE(m_pane.RefreshContact("anna", 1, "")) << "refreshed, not added again";
    m_pane.RefreshContactStatus("gone", 1);
    EXPECT_EQ(Model().FindContact("gone", 1), nullptr) << "a status change adds no row";

    TItem* pAnna = Model().FindContact("anna", 1);
    ASSERT_NE(pAnna, nullptr);
    EXPECT_EQ(Model().GetParentItem(pAnna), Model().FindGroup(3));
    EXPECT_EQ(Model().GetParentItem(Model().FindContact("bob", 1)), nullptr);
    EXPECT_EQ(Model().GetParentItem(Model().FindContact("carl", 2)), Model().FindGroup(5));
    EXPECT_EQ(CContactListModel::GetDisplayName(pAnna), "Anna");
    // The "12" comes from the recording host, as this fixture sets no speed-dial store.
    EXPECT_EQ(pAnna->pData->sRightText, "12");
    EXPECT_EQ(CContactListModel::GetNumber(Model().FindContact("carl", 2), 0), "030 1234");
}

// A presence event brings the stored presence into the row and keeps what
// did not change.
TEST_F(ChildDlgContactsTest, AStatusChangeShowsTheStoredPresence)
{
    StoreContact("anna", TContact::kAccount, 0, "Anna");
    m_pane.RefreshContact("anna", TContact::kAccount, "");
    // FindPtr gives the stored object itself, so the edits below change the store without the pane
    // noticing. Only RefreshContactStatus brings them into the row.
    TContact* pStored = m_kernel.GetContactStore().FindPtr("anna", TContact::kAccount);
    ASSERT_NE(pStored, nullptr);
    pStored->status = 6;
    pStored->reachFlag1 = true;
    pStored->reachFlag3 = true;
    pStored->forwardingActive = true;
    m_pane.RefreshContactStatus("anna", TContact::kAccount);
    const TItem* pAnna = Model().FindContact("anna", 1);
    ASSERT_NE(pAnna, nullptr);
    EXPECT_EQ(pAnna->pData->iStatus, 6);
    EXPECT_EQ(pAnna->pData->btContactFlag, (std::array<bool, 3> {true, true, false}));
    EXPECT_TRUE(pAnna->pData->bChatMark);
    EXPECT_TRUE(pAnna->pData->bNoteMark);
    // The name, first name and speed dial were set by the first refresh, and a status change must
    // leave them as they are.
    EXPECT_EQ(CContactListModel::GetDisplayName(pAnna), "Anna");
    EXPECT_EQ(pAnna->pData->sFirstName, "Anna");
    EXPECT_EQ(pAnna->pData->sRightText, "12");
}

// A burst of refreshes ends sorted.
TEST_F(ChildDlgContactsTest, ABurstOfRefreshesEndsSorted)
{
    // The users are added out of order on purpose; otherwise the test would pass without a sort.
    for (const char* pszUser : {"carl", "anna", "bob"}) {
        StoreContact(pszUser, TContact::kAccount, 0);
        m_pane.RefreshContact(pszUser, TContact::kAccount, "");
    }
    // Sorting is requested rather than done on the spot, so the order is read after the pending
    // work has run.
    PumpUntilIdle();
    std::vector<std::string> order;
    for (const TItem* pItem : Model().Tree())
        order.push_back(CContactListModel::GetUserName(pItem));
    EXPECT_EQ(order, (std::vector<std::string> {"anna", "bob", "carl"}));
}

// Showing the pane gives the list the focus, unless another window of the
// program is in front.
TEST_F(ChildDlgContactsTest, ShowingThePaneFocusesTheList)
{
    // A second control that takes the focus before each round. Without it the list might hold the
    // focus already, and the check would prove nothing.
    CEdit other;
    ASSERT_TRUE(other.Create("Edit", "", WS_CHILD | WS_VISIBLE, RECT {0, 0, 50, 20}, &m_window, 9));
    for (const bool bOtherInFront : {true, false}) {
        // The pane is hidden first, because showing a pane that is already visible would not be a
        // change.
        m_pane.ShowWindow(SW_HIDE);
        other.SetFocus();
        m_host.bOtherInFront = bOtherInFront;
        m_pane.ShowWindow(SW_SHOW);
        PumpUntilIdle();
        // The cast gives both branches of the conditional the common type CWnd*, which the two
        // control classes don't supply by themselves.
        EXPECT_EQ(CWnd::GetFocus(), bOtherInFront ? static_cast<CWnd*>(&other) : &m_pane.GetList()) << bOtherInFront;
    }
}

// A user name that changed keeps its row.
TEST_F(ChildDlgContactsTest, ARenameFindsTheRowByThePreviousName)
{
    StoreContact("old.name", TContact::kAccount, 0);
    m_pane.RefreshContact("old.name", 1, "");
    // Kept to compare addresses later: the renamed contact must sit in this very row, not in a new
    // one that looks the same.
    TItem* pRow = Model().FindContact("old.name", 1);
    std::string sOld = "old.name";
    uint32_t uiKind = TContact::kAccount;
    m_kernel.GetContactStore().Remove(sOld, uiKind);
    StoreContact("new.name", TContact::kAccount, 0);
    // The third argument is the name the row was filed under. The result is false because a row
    // was reused, and the single item in Flat shows that no second one was made.
    EXPECT_FALSE(m_pane.RefreshContact("new.name", 1, "old.name"));
    EXPECT_EQ(Model().FindContact("new.name", 1), pRow);
    EXPECT_EQ(Model().FindContact("old.name", 1), nullptr);
    EXPECT_EQ(Model().Flat().size(), 1U);
}

// A click on a row's chat mark opens the chat with that contact; without a
// main window the mark does nothing.
TEST_F(ChildDlgContactsTest, TheChatMarkOpensTheChatWindow)
{
    auto* pContact = new TContact;
    pContact->userName = "bob";
    pContact->kind = TContact::kAccount;
    pContact->reachFlag3 = true;
    m_kernel.GetContactStore().Put(pContact);
    m_pane.RefreshContact("bob", TContact::kAccount, "");
    TItem* pBob = Model().FindContact("bob", 1);
    ASSERT_NE(pBob, nullptr);
    PumpUntilIdle();
    QWidget* pList = WidgetOf(m_pane.GetList());
    const RECT row = m_pane.GetList().GetItemRect(pBob);
    // This click lands on the row itself. The mark's place is read only after the click has been
    // worked off, in case selecting the row changes its layout.
    QTest::mouseClick(pList, Qt::LeftButton, Qt::NoModifier, QPoint(row.left + 30, row.top + 5));
    PumpUntilIdle();
    const RECT mark = m_pane.GetList().GetRowRects(pBob).rcChatMark;
    // An empty rectangle would let the clicks below miss the mark, so the test stops here instead
    // of failing with a misleading message.
    ASSERT_LT(mark.left, mark.right) << "bob can chat: his row has the mark";
    const QPoint centre((mark.left + mark.right) / 2, (mark.top + mark.bottom) / 2);

    // This click comes while no main window is set. The later list with a single OpenChatWindow
    // shows that it was not kept and carried out afterwards.
    QTest::mouseClick(pList, Qt::LeftButton, Qt::NoModifier, centre);
    PumpUntilIdle();
    CRecordingMainWindow mainWindow;
    m_pane.SetMainWindow(&mainWindow);
    QTest::mouseClick(pList, Qt::LeftButton, Qt::NoModifier, centre);
    PumpUntilIdle();
    EXPECT_EQ(mainWindow.calls, (std::vector<std::string> {"OpenChatWindow(bob)"}));
    // The main window is a local object, so the pane must let go of it before the test returns.
    m_pane.SetMainWindow(nullptr);
}

// How a contact is called: by its user name while reachable (the third
// kind in presence 8), else by its first number; phone contacts by number;
// phone-to-phone with the first number of the first set.
TEST_F(ChildDlgContactsTest, CallContactByKindAndReach)
{
    // One call and the single line it should log. The two numbers fill places 0 and 1 of the first
    // set, bSlot passes a place for the call id, and an empty expectation means nothing is logged
    // at all.
    struct TCase
    {
        const char* pszName;
        uint32_t uiKind;
        int32_t iStatus;
        std::array<const char*, 2> numbers;
        bool bPhoneToPhone;
        bool bSlot;
        std::string sExpected;
    };
    const std::string sNothing = "warning bob is not online and has no valid numbers in his/her profile that can be "
                                 "dialed.\r\nPlease contact this user later when he/she is online.";
    // With status 2 and numbers {"", "040 55"} bob is called by number: the empty first place is
    // skipped and "call 2 040 55" results. With status 3 his name is used, unless the call is
    // phone-to-phone, which needs a number and stays silent without one. The echo user is called
    // by name in capitals even with status 2.
    const TCase cases[] = {
        {"bob", TContact::kAccount, 3, {"", ""}, false, false, "call 1 bob"},
        {"bob", TContact::kAccount, 8, {"", ""}, false, true, "call 3 bob slot"},
        {"bob", TContact::kAccount, 2, {"", "040 55"}, false, false, "call 2 040 55"},
        {"bob", TContact::kAccount, 2, {"", ""}, false, false, sNothing},
        {"bob", TContact::kAccount, 3, {"", "040 55"}, true, false, "call 2 040 55 p2p"},
        {"bob", TContact::kAccount, 3, {"", ""}, true, false, ""},
        {"Riva123", TContact::kAccount, 2, {"", ""}, false, false, "call 1 RIVA123"},
        {"pia", TContact::kPhone, 2, {"030 1", ""}, false, false, "call 2 030 1"},
        {"pia", TContact::kPhone, 2, {"030 1", ""}, true, true, "call 2 030 1 p2p slot"},
        {"pia", TContact::kPhone, 2, {"", ""}, false, false, ""},
    };
    for (const TCase& c : cases) {
        TContact contact;
        contact.userName = c.pszName;
        contact.kind = c.uiKind;
        contact.status = c.iStatus;
        contact.numbers[0] = c.numbers[0];
        contact.numbers[1] = c.numbers[1];
        m_host.log.clear();
        int32_t iCallId = 0;
        m_pane.CallContact(contact, c.bSlot ? &iCallId : nullptr, c.bPhoneToPhone);
        const std::vector<std::string> expected = c.sExpected.empty() ? std::vector<std::string> {}
                                                                        : std::vector<std::string> {c.sExpected};
        EXPECT_EQ(m_host.log, expected) << c.pszName << " status " << c.iStatus << " p2p " << c.bPhoneToPhone;
    }
}

// A double-click calls the selected contact: an account by its user name,
// a phone contact by its number; a group header calls nobody. A click on a
// row's number calls it, on its globe phone-to-phone, on its SMS mark puts
// its mobile number into the SMS pane.
TEST_F(ChildDlgContactsTest, ClicksCallAndText)
{
    StoreGroup(1, "Friends");
    StoreContact("bob", TContact::kAccount, 1ULL << 1);
    StoreContact("pia", TContact::kPhone, 1ULL << 1, "Pia");
    {
        // Pia's stored data is copied, a mobile number added, and the copy put under the same name
        // and kind. The number in place 0 stays, so calls and SMS have different numbers to pick
        // from.
        TContact pia;
        uint32_t uiKind = TContact::kPhone;
        ASSERT_TRUE(m_kernel.GetContactStore().Find("pia", uiKind, pia));
        auto* pMobile = new TContact(pia);
        pMobile->numberTypes[1] = TContact::kTypeMobile;
        pMobile->numbers[1] = "0612";
        m_kernel.GetContactStore().Put(pMobile);
    }
    m_pane.UpdateGroup(1, nullptr);
    m_pane.RefreshContact("bob", TContact::kAccount, "");
    m_pane.RefreshContact("pia", TContact::kPhone, "");
    Model().ExpandItem(Model().FindGroup(1), true, false);
    m_pane.GetList().Refresh();
    PumpUntilIdle();
    m_host.log.clear();
    QWidget* pList = WidgetOf(m_pane.GetList());
    const auto centreOf = [](const RECT& rect) {
        return QPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    };
    const auto doubleClick = [&](TItem* pItem) {
        const RECT row = m_pane.GetList().GetItemRect(pItem);
        // The test's double-click brings no press of its own.
        const QPoint point(row.left + 30, row.top + 5);
        QTest::mouseClick(pList, Qt::LeftButton, Qt::NoModifier, point);
        QTest::mouseDClick(pList, Qt::LeftButton, Qt::NoModifier, point);
        PumpUntilIdle();
    };
    doubleClick(Model().FindContact("bob", TContact::kAccount));
    TItem* pPia = Model().FindContact("pia", TContact::kPhone);
    doubleClick(pPia);
    // The header is double-clicked as well, and the two calls expected below show that it added
    // none.
    doubleClick(Model().FindGroup(1));
    // The clicks' selections fill the dial field on the way.
    const auto callsAndTexts = [this] {
        // Each click also selects a row and so logs a "dial" line. Only calls and messages matter
        // here, and they stay in their order.
        std::vector<std::string> hand;
        for (const std::string& sEntry : m_host.log)
            if (sEntry.starts_with("call ") || sEntry.starts_with("sms "))
                hand.push_back(sEntry);
        return hand;
    };
    EXPECT_EQ(callsAndTexts(), (std::vector<std::string> {"call 1 bob", "call 2 030 1234"}));

    // The last double-click was on the header and may have closed the group. It is opened again,
    // and pia's row too, before the places of her number and marks are read.
    Model().ExpandItem(Model().FindGroup(1), true, false);
    Model().ExpandItem(pPia, false, true);
    m_pane.GetList().Refresh();
    PumpUntilIdle();
    const CContactListCtrl::TRowRects rects = m_pane.GetList().GetRowRects(pPia);
    m_host.log.clear();
    QTest::mouseClick(pList, Qt::LeftButton, Qt::NoModifier, centreOf(rects.rcNumber[0]));
    QTest::mouseClick(pList, Qt::LeftButton, Qt::NoModifier, centreOf(rects.rcNumberIcon[0]));
    ASSERT_LT(rects.rcSmsMark.left, rects.rcSmsMark.right) << "pia has a mobile number: her row has the mark";
    QTest::mouseClick(pList, Qt::LeftButton, Qt::NoModifier, centreOf(rects.rcSmsMark));
    PumpUntilIdle();
    // The number and its globe lead to the same 030 1234, the globe with the phone-to-phone flag.
    // The SMS goes to 0612 from place 1, because place 0 is not a mobile number.
    EXPECT_EQ(callsAndTexts(), (std::vector<std::string> {"call 2 030 1234", "call 2 030 1234 p2p", "sms 0612 pia"}));
}

// Keys pressed in the pane are the main window's first: Enter calls there.
TEST_F(ChildDlgContactsTest, KeysGoToTheMainWindowFirst)
{
    // The message is built by hand and given straight to PreTranslateMessage, so no real key press
    // or focus is needed.
    MSG msg {m_pane.GetList().m_hWnd, WM_KEYDOWN, VK_RETURN, 0};
    m_host.bTakesKeys = true;
    EXPECT_TRUE(m_pane.PreTranslateMessage(&msg));
    m_host.bTakesKeys = false;
    msg.wParam = VK_DOWN;
    EXPECT_FALSE(m_pane.PreTranslateMessage(&msg));
    // Both keys are in the log: the host was asked about the second one too, and it went on only
    // because the host declined it.
    EXPECT_EQ(m_host.log, (std::vector<std::string> {"key " + std::to_string(VK_RETURN), "key " + std::to_string(VK_DOWN)}));
}

// Selecting a row puts its call target into the dial field; the echo user
// puts its name in capitals.
TEST_F(ChildDlgContactsTest, SelectionFillsTheDialField)
{
    StoreContact("riva123", TContact::kAccount, 0);
    StoreContact("pia", TContact::kPhone, 0, "Pia");
    m_pane.RefreshContact("riva123", 1, "");
    m_pane.RefreshContact("pia", 2, "");
    m_host.log.clear();
    Model().SelectItem(Model().FindContact("riva123", 1), true);
    Model().SelectItem(Model().FindContact("pia", 2), true);
    PumpUntilIdle();
    // The stored name is "riva123", but the dial field gets the capitals. Pia has no dialable
    // name, so her number is filled in.
    EXPECT_EQ(m_host.log, (std::vector<std::string> {"dial RIVA123 (announced)", "dial RIVA123", "dial 030 1234 (announced)"}));
}

// Open groups are kept as ";2;7;" and read back when the headers come at
// the next log-on; none open is ";".
TEST_F(ChildDlgContactsTest, ExpandedGroupsAreWrittenAndReadBack)
{
    for (const int32_t iGroup : {2, 3, 7})
        StoreGroup(iGroup, "G" + std::to_string(iGroup));
    {
        // This must be written before the headers are made, because a header takes its open state
        // from the setting when UpdateGroup adds it.
        Synchronization::CFrameworkLock lock;
        GetSettingsZeriDarevo().SetExpandedGroups(";2;7;");
    }
    for (const int32_t iGroup : {2, 3, 7})
        m_pane.UpdateGroup(iGroup, nullptr);
    EXPECT_TRUE(Model().FindGroup(2)->bOpen);
    EXPECT_FALSE(Model().FindGroup(3)->bOpen);
    EXPECT_TRUE(Model().FindGroup(7)->bOpen);
    Model().ExpandItem(Model().FindGroup(3), true, false);
    // Opening a group doesn't write the setting at once; the new value is there after the queue
    // has run.
    PumpUntilIdle();
    EXPECT_EQ(ExpandedGroups(), ";2;3;7;");
    for (const int32_t iGroup : {2, 3, 7})
        Model().CollapseItem(Model().FindGroup(iGroup));
    PumpUntilIdle();
    EXPECT_EQ(ExpandedGroups(), ";");

    // Log-off and log-on: the headers come back closed.
    m_pane.Clear();
    // The setting was ";" when the pane was cleared, so each new header is made closed.
    for (const int32_t iGroup : {2, 3, 7})
        m_pane.UpdateGroup(iGroup, nullptr);
    for (const int32_t iGroup : {2, 3, 7})
        EXPECT_FALSE(Model().FindGroup(iGroup)->bOpen) << iGroup;
}

// Adds one open group with the phone contact pia, whose number is unfolded, so that a pointer can
// be placed over the number. Hover plays the mouse and Answer the server.
class ChildDlgContactsTipsTest : public ChildDlgContactsTest
{
protected:
    void SetUp() override
    {
        ChildDlgContactsTest::SetUp();
        // The currency is shared by the process: the charge texts need it here, and TearDown
        // empties it again for the tests that follow.
        SetAccountCurrencyCode("EUR");
        StoreGroup(1, "Friends");
        StoreContact("pia", TContact::kPhone, 1 << 1, "Pia");
        m_pane.UpdateGroup(1, nullptr);
        m_pane.RefreshContact("pia", 2, "");
        m_pPia = Model().FindContact("pia", 2);
        Model().ExpandItem(Model().FindGroup(1), true, false);
        Model().ExpandItem(m_pPia, false, true);
        m_pane.GetList().Refresh();
        // Read after the group and the row were opened and the list refreshed, as the number has
        // no place on the screen before that.
        m_number = m_pane.GetList().GetRowRects(m_pPia).rcNumber[0];
        // Building the rows may have logged lines already; the tests below expect to see only what
        // the pointer causes.
        m_host.log.clear();
    }
    void TearDown() override
    {
        SetAccountCurrencyCode("");
        ChildDlgContactsTest::TearDown();
    }
    // The move is handed to the pane directly. It must carry the list's window handle, since the
    // pane ignores moves meant for other windows, and the point counts from the list's corner.
    void Hover(POINT point)
    {
        MSG msg;
        msg.hwnd = m_pane.GetList().m_hWnd;
        msg.message = WM_MOUSEMOVE;
        msg.lParam = MAKELPARAM(point.x, point.y);
        m_pane.PreTranslateMessage(&msg);
    }
    // Builds an answer that passes the checks of OnChargeAnswer: the expected message type, a
    // result with code 1, and charge data. The query id is left to the test, so that it can send a
    // stale one.
    void Answer(uint16_t uiQuery, uint64_t uiFee, uint64_t uiRate)
    {
        auto pAnswer = std::make_unique<TKernelMessagePayload>();
        pAnswer->pMessage = std::make_unique<CVoipSignalingMessageV2>();
        pAnswer->pMessage->Header.uiMessageType = 134;
        pAnswer->pMessage->HasResultV1 = true;
        pAnswer->pMessage->ResultV1.uiResultCode = 1;
        pAnswer->pMessage->HasChargeInfoV1 = true;
        pAnswer->pMessage->ChargeInfoV1.uiFirst = uiFee;
        pAnswer->pMessage->ChargeInfoV1.uiSecond = uiRate;
        // The id goes into the high word and 0, no error, into the low word. The tests look at the
        // charge text right after this call without pumping.
        Platform::SendNotifyMessage(
            m_pane.m_hWnd, CChildDlgContacts::kChargeAnswer, MAKEWPARAM(0, uiQuery), 0, std::move(pAnswer));
    }
    std::string ToolTip() { return WidgetOf(m_pane.GetList())->toolTip().toStdString(); }

    TItem* m_pPia = nullptr;
    RECT m_number;
};

// Over the row, a group header and a number; the tooltip follows the
// pointer.
TEST_F(ChildDlgContactsTipsTest, TooltipFollowsThePointer)
{
    const RECT row = m_pane.GetList().GetItemRect(m_pPia);
    Hover({row.left + 40, row.top + 5});
    // Pia was stored with status 3, yet the tip of this phone contact reads "Offline".
    EXPECT_EQ(ToolTip(), "Name: Pia\nOffline");
    Hover({m_number.left + 2, m_number.top + 2});
    EXPECT_EQ(ToolTip(), "Call Pia on this number");
    const RECT header = m_pane.GetList().GetItemRect(Model().FindGroup(1));
    Hover({header.left + 40, header.top + 5});
    EXPECT_EQ(ToolTip(), "Show / hide the contacts in this group.\r\nRight-click to rename or delete this group.");
    // bCharges is false by default, so hovering over the number must not have asked the host.
    EXPECT_TRUE(m_host.log.empty()) << "no charge request while the web configuration asks for none";
}

// Over a number the charge is asked once; an answer to an older question
// changes nothing; the current answer joins the tooltip.
TEST_F(ChildDlgContactsTipsTest, ChargeOfTheNumberUnderThePointer)
{
    m_host.bCharges = true;
    Hover({m_number.left + 2, m_number.top + 2});
    // One pixel further is still the same number and kind, so the log must hold a single request.
    // Its id is 40 + 1 = 41.
    Hover({m_number.left + 3, m_number.top + 2});
    EXPECT_EQ(m_host.log, (std::vector<std::string> {"charge 1 030 1234 #41 msg 25"}));
    // Question 41 is open, so an answer to 40 must leave the text empty.
    Answer(40, 0, 0);
    EXPECT_EQ(m_pane.GetChargeText(), "");
    // The amounts are in millionths: a fee of 150000 is shown as 0.15 and a rate of 21000 as 0.021
    // a minute.
    Answer(41, 150000, 21000);
    // The literal is split after the euro sign's bytes because a hex escape takes in as many hex
    // digits as follow, and the 0 of "0.021" would become part of it.
    EXPECT_EQ(m_pane.GetChargeText(), "\xE2\x82\xAC" "0.021 / Minute (connection fee: \xE2\x82\xAC" "0.15)");
    EXPECT_EQ(ToolTip(), "Call Pia on this number\n" + m_pane.GetChargeText());
    ASSERT_FALSE(m_host.log.empty());
    EXPECT_EQ(m_host.log.back(), "cancel #41");
    // The first answer closed question 41. If this one were still accepted, the zero amounts would
    // replace the text.
    Answer(41, 0, 0);
    EXPECT_NE(m_pane.GetChargeText(), "This call is FREE!") << "answered already";
}

// The pane's look after a log-on, with a group closed, and its tooltips.
class ChildDlgContactsLookTest : public ChildDlgContactsTipsTest
{
protected:
    // Adds a second group and five accounts to the setup of the tooltip tests, with different
    // presences, so that one picture covers many kinds of rows.
    void SetUp() override
    {
        ChildDlgContactsTipsTest::SetUp();
        StoreGroup(2, "Work");
        m_pane.UpdateGroup(2, nullptr);
        const struct
        {
            const char* pszUser;
            const char* pszFirst;
            int32_t iStatus;
            int iGroup;
        } contacts[] = {{"anna", "Anna", 3, 1}, {"bert", "Bert", 4, 1}, {"cleo", "Cleo", 6, 2}, {"dan", "", 1, 2},
            {"riva123", "", 1, -1}};
        for (const auto& c : contacts) {
            auto* pContact = new TContact;
            pContact->userName = c.pszUser;
            pContact->kind = TContact::kAccount;
            // A negative group means none. The test comes before the shift because shifting by a
            // negative count is undefined in C++.
            pContact->groupMask = c.iGroup < 0 ? 0 : 1ULL << c.iGroup;
            pContact->firstName = c.pszFirst;
            pContact->status = c.iStatus;
            // Status 1 is the one left without this flag, so the picture has rows of both sorts.
            pContact->reachFlag3 = c.iStatus != 1;
            pContact->city = "Berlin";
            m_kernel.GetContactStore().Put(pContact);
            m_pane.RefreshContact(c.pszUser, TContact::kAccount, "");
        }
        Model().ExpandItem(Model().FindGroup(2), true, false);
        m_pane.GetList().Refresh();
        PumpUntilIdle();
    }
    QImage Pane() { return WidgetOf(m_pane)->grab().toImage(); }
    // The tip the list shows for a point, as the toolkit shows it.
    QImage Tip(POINT point)
    {
        QWidget* pList = WidgetOf(m_pane.GetList());
        // The hover must come first: it makes the pane set the tip text that the toolkit then
        // shows.
        Hover(point);
        // The help event is sent directly instead of waiting for the pointer to rest, which keeps
        // the picture independent of timing.
        QHelpEvent help(QEvent::ToolTip, QPoint(point.x, point.y), pList->mapToGlobal(QPoint(point.x, point.y)));
        QApplication::sendEvent(pList, &help);
        PumpUntilIdle();
        // The tip is a top-level window of a class private to Qt, so it is found by its class
        // name. If none is visible the result is a null image, which the callers check.
        for (QWidget* pWidget : QApplication::topLevelWidgets()) {
            if (pWidget->inherits("QTipLabel") && pWidget->isVisible())
                return pWidget->grab().toImage();
        }
        return QImage();
    }
    void TearDown() override
    {
        // A tip still on the screen would outlive the list it belongs to and could be picked up by
        // the next test.
        QToolTip::hideText();
        ChildDlgContactsTipsTest::TearDown();
    }
};

TEST_F(ChildDlgContactsLookTest, PaneAfterLogOnAndWithAGroupClosed)
{
    EXPECT_TRUE(MatchesGolden(Pane(), "contacts-pane-logged-on", {24, 300}));
    Model().CollapseItem(Model().FindGroup(1));
    m_pane.GetList().Refresh();
    PumpUntilIdle();
    EXPECT_TRUE(MatchesGolden(Pane(), "contacts-pane-group-closed", {24, 300}));
    // Friends was closed, so of the two open groups only 2 is left in the setting.
    EXPECT_EQ(ExpandedGroups(), ";2;");
}

TEST_F(ChildDlgContactsLookTest, TooltipAndChargeTooltip)
{
    const RECT row = m_pane.GetList().GetItemRect(Model().FindContact("cleo", 1));
    const QImage summary = Tip({row.left + 60, row.top + 5});
    ASSERT_FALSE(summary.isNull());
    EXPECT_TRUE(MatchesGolden(summary, "contacts-pane-tooltip", {24, 200}));
    // The first tip must be gone before the second is looked for, as Tip returns the first visible
    // one it meets.
    QToolTip::hideText();
    PumpUntilIdle();
    m_host.bCharges = true;
    Hover({m_number.left + 2, m_number.top + 2});
    // Uses the id the host gave out last, so the answer fits however many questions were asked
    // before.
    Answer(m_host.uiLastQuery, 150000, 21000);
    const QImage charge = Tip({m_number.left + 2, m_number.top + 2});
    ASSERT_FALSE(charge.isNull());
    EXPECT_TRUE(MatchesGolden(charge, "contacts-pane-charge-tooltip", {24, 200}));
}

// The speed-dial dialog as a person fills it: the number typed and OK
// pressed, or Cancel.
void WhenSpeedDialShows(const std::string& sNumber, bool bOk, std::string* psPrompt, int iTries = 500)
{
    // The dialog is modal and holds up the test until it closes, so this has to be called before
    // the command that opens it. The timer then runs inside the dialog's own event loop. The
    // prompt pointer is kept until that moment, so the string behind it must live that long.
    QTimer::singleShot(5, [=]() {
        QWidget* pDialog = nullptr;
        for (QWidget* pTop : QApplication::topLevelWidgets()) {
            if (pTop->isVisible() && pTop->windowTitle() == "Set Speed-Dial number")
                pDialog = pTop;
        }
        if (pDialog == nullptr) {
            // Looks again every 5 ms, up to 500 more times, which is about 2.5 seconds. After that
            // it gives up quietly, and a dialog appearing later would stay open.
            if (iTries > 0)
                WhenSpeedDialShows(sNumber, bOk, psPrompt, iTries - 1);
            return;
        }
        for (QLabel* pLabel : pDialog->findChildren<QLabel*>()) {
            if (psPrompt != nullptr && pLabel->text().startsWith("Enter"))
                *psPrompt = pLabel->text().toStdString();
        }
        auto* pEdit = pDialog->findChild<QLineEdit*>();
        // The old number is selected so that typing replaces it instead of adding to it.
        pEdit->selectAll();
        QTest::keyClicks(pEdit, QString::fromStdString(sNumber));
        // With an empty number there is nothing to type and the selected old text would stay, so
        // it is deleted by key.
        if (sNumber.empty())
            QTest::keyClick(pEdit, Qt::Key_Delete);
        for (QPushButton* pButton : pDialog->findChildren<QPushButton*>()) {
            if (pButton->text() == (bOk ? "OK" : "Cancel"))
                QTest::mouseClick(pButton, Qt::LeftButton);
        }
    });
}

// Gives the host a real speed-dial store in place of the fixed "12". The store is set before the
// contacts are refreshed, as the rows take their right text from the host at that point.
class ChildDlgContactsSpeedDialTest : public ChildDlgContactsTest
{
protected:
    void SetUp() override
    {
        ChildDlgContactsTest::SetUp();
        m_host.pSpeedDial = &m_speedDial;
        m_speedDial.Load("me");
        StoreContact("anna", TContact::kAccount, 0, "Anna");
        StoreContact("bob", TContact::kAccount, 0, "Bob");
        StoreContact("carl", TContact::kPhone, 0, "Carl");
        for (const auto& [sUser, uiKind] : {std::pair {"anna", 1u}, {"bob", 1u}, {"carl", 2u}})
            m_pane.RefreshContact(sUser, uiKind, "");
    }
    void TearDown() override
    {
        // The store belongs to this class and is destroyed before the members of the base fixture,
        // so the host must drop its pointer first.
        m_host.pSpeedDial = nullptr;
        ChildDlgContactsTest::TearDown();
    }
    // Selects the row and chooses "Set Speed-Dial..." for it.
    void SetSpeedDial(const std::string& sUser, uint32_t uiKind, const std::string& sNumber, bool bOk = true)
    {
        TItem* pItem = Model().FindContact(sUser, static_cast<int32_t>(uiKind));
        // The command works on the first selected row, so a selection left from an earlier call
        // must not remain.
        Model().DeselectAll();
        Model().SelectItem(pItem, true);
        // Armed first, because the SendMessage below doesn't return until the dialog has closed.
        WhenSpeedDialShows(sNumber, bOk, &m_sPrompt);
        m_pane.SendMessage(WM_COMMAND, CChildDlgContacts::kSetSpeedDialCommand, 0);
        PumpUntilIdle();
    }
    // Reads the row without a null check, so it may be used only for contacts that have one.
    std::string RightText(const std::string& sUser, uint32_t uiKind)
    {
        return Model().FindContact(sUser, static_cast<int32_t>(uiKind))->pData->sRightText;
    }

    CSpeedDialStore m_speedDial;
    std::string m_sPrompt;
};

// Binding from the contact list: the number shows on the row and is kept;
// taking another contact's number clears that contact's row; an empty
// number unbinds; Cancel changes nothing.
TEST_F(ChildDlgContactsSpeedDialTest, BindsTheSelectedContactsNumber)
{
    SetSpeedDial("bob", 1, "7");
    // An account is shown with its user name in brackets, while carl below, a phone contact, is
    // shown by name alone.
    EXPECT_EQ(m_sPrompt, "Enter new Speed-Dial number for Bob (bob)");
    EXPECT_EQ(m_speedDial.GetNumberForContact("bob", 1), "7");
    EXPECT_EQ(RightText("bob", 1), "7");

    // 7 is still bob's here. The dialog for carl takes it over, and both the store and bob's row
    // must lose it.
    SetSpeedDial("carl", 2, "7");
    EXPECT_EQ(m_sPrompt, "Enter new Speed-Dial number for Carl");
    EXPECT_EQ(RightText("bob", 1), "");
    EXPECT_EQ(RightText("carl", 2), "7");
    EXPECT_EQ(m_speedDial.GetNumberForContact("bob", 1), "");

    // 9 is typed but Cancel pressed, so 7 must survive in the store.
    SetSpeedDial("carl", 2, "9", false);
    EXPECT_EQ(m_speedDial.GetNumberForContact("carl", 2), "7");
    SetSpeedDial("carl", 2, "");
    EXPECT_EQ(m_speedDial.GetNumberForContact("carl", 2), "");
    EXPECT_EQ(RightText("carl", 2), "");
    // Bob's entry went when carl took over the number and carl's went with the empty input, so
    // nothing is left.
    EXPECT_EQ(m_speedDial.GetCount(), 0u);
}

// Three bound contacts show their numbers at the right of their rows.
TEST_F(ChildDlgContactsSpeedDialTest, ThreeBindingsAsAPersonSeesThem)
{
    m_speedDial.AddEntry("anna", 1, "1", false);
    m_speedDial.AddEntry("bob", 1, "22", false);
    m_speedDial.AddEntry("carl", 2, "333", false);
    // The entries were put into the store behind the pane's back, so the rows must be refreshed to
    // show them.
    for (const auto& [sUser, uiKind] : {std::pair {"anna", 1u}, {"bob", 1u}, {"carl", 2u}})
        m_pane.RefreshContact(sUser, uiKind, "");
    m_pane.SortContacts();
    m_pane.GetList().Refresh();
    PumpUntilIdle();
    EXPECT_EQ(RightText("carl", 2), "333");
    EXPECT_TRUE(MatchesGolden(WidgetOf(m_pane)->grab().toImage(), "contacts-pane-speed-dial", {24, 300}));
}

// The popup of a contact row offers the speed dial; that of a most-used
// number, which names no contact, offers removing it instead.
TEST_F(ChildDlgContactsSpeedDialTest, ThePopupOffersWhatTheRowAllows)
{
    // Takes the place of the popup's own loop: it notes the ids of the items and returns uiChoose
    // as if that item had been clicked, with 0 for nothing chosen. The destructor removes it, also
    // when a failed ASSERT leaves the test early.
    class CMenuIds : public IPopupMenuRunner
    {
    public:
        CMenuIds() { SetPopupMenuRunner(this); }
        ~CMenuIds() override { SetPopupMenuRunner(nullptr); }
        UINT Run(const CMenu& menu, POINT, CWnd*) override
        {
            ids.clear();
            for (const CMenu::TItem& item : menu.Items())
                ids.push_back(item.uiId);
            return uiChoose;
        }
        std::vector<UINT> ids;
        UINT uiChoose = 0;
    } menu;
    CMostUsedStore& store = m_kernel.GetMostUsedStore();
    // The uses are entered in the store first, because AddToMostUsed makes no row for a
    // destination the store doesn't know. The type is 0 for the bare number and 1 for the account.
    store.AddCallUse("0301234567", CVoipCommonTypes::ECountry::Germany, 0);
    store.AddCallUse("bob", CVoipCommonTypes::ECountry::Germany, 1);
    m_pane.AddToMostUsed("0301234567", 0, nullptr);
    bool bAdded = false;
    // The flag is true for the new row and false for the second call, which finds the row again.
    // The header therefore has two children, not three.
    m_pane.AddToMostUsed("bob", 1, &bAdded);
    EXPECT_TRUE(bAdded);
    m_pane.AddToMostUsed("bob", 1, &bAdded);
    EXPECT_FALSE(bAdded) << "the row is refreshed";
    TItem* pHeader = Model().GetMostUsedGroup();
    ASSERT_EQ(pHeader->children.size(), 2u);

    // The row is selected before the menu is asked for, since the popup depends on the selection
    // and not on the point given in the message.
    auto open = [&](TItem* pItem) {
        Model().DeselectAll();
        Model().SelectItem(pItem, true);
        m_pane.SendMessage(WM_CONTEXTMENU, 0, MAKELPARAM(50, 60));
        PumpUntilIdle();
        return menu.ids;
    };
    using Ids = std::vector<UINT>;
    // Sub-menus and separators have no id.
    EXPECT_EQ(open(Model().FindContact("anna", 1)),
        (Ids {0, 33110, 0, 33121, 32779, 32777, 32778, 32962, 0, 0, 32935, 0, 33147}));
    TItem* pNumber = Model().FindMostUsed("0301234567", CVoipCommonTypes::ECountry::Germany, 0);
    ASSERT_NE(pNumber, nullptr);
    EXPECT_EQ(open(pNumber), (Ids {32780, 33174}));
    EXPECT_EQ(open(pHeader), (Ids {33168}));

    // From here on the runner returns a command, so opening the popup also carries it out.
    menu.uiChoose = CChildDlgContacts::kRemoveMostUsedCommand;
    open(pNumber);
    TMostUsedEntry entry;
    // Removing must reach both places: the entry in the store and the row, which leaves bob alone
    // under the header.
    EXPECT_FALSE(store.Find("0301234567", CVoipCommonTypes::ECountry::Germany, 0, entry));
    EXPECT_EQ(Model().GetMostUsedGroup()->children.size(), 1u);
    // The command is chosen, but the store refuses to clear, and OnClearMostUsed then leaves the
    // rows as they are.
    menu.uiChoose = CChildDlgContacts::kClearMostUsedCommand;
    open(Model().GetMostUsedGroup());
    EXPECT_EQ(Model().GetMostUsedGroup()->children.size(), 1u) << "no user: the empty list cannot be saved";
    store.RemoveAll();
}

// A modal dialog of the pane as a person answers it: the radio or edit
// filled, then the button pressed.
void WhenDialogShows(const QString& sTitle, const std::function<void(QWidget&)>& fill, const QString& sButton,
    int iTries = 500)
{
    // Has to be armed before the modal dialog opens, just like the speed-dial helper. The title,
    // the fill function and the button text are copied into the timer, so temporaries may be
    // passed.
    QTimer::singleShot(5, [=]() {
        QWidget* pDialog = nullptr;
        for (QWidget* pTop : QApplication::topLevelWidgets()) {
            if (pTop->isVisible() && pTop->windowTitle() == sTitle)
                pDialog = pTop;
        }
        if (pDialog == nullptr) {
            if (iTries > 0)
                WhenDialogShows(sTitle, fill, sButton, iTries - 1);
            return;
        }
        // The fields are filled before the button is pressed, since the press is meant to end the
        // dialog.
        fill(*pDialog);
        for (QAbstractButton* pButton : pDialog->findChildren<QAbstractButton*>()) {
            if (pButton->text() == sButton)
                pButton->click();
        }
        // A dialog that did not end fails the test instead of hanging it.
        if (pDialog->isVisible()) {
            ADD_FAILURE() << sTitle.toStdString() << " still shown";
            // Pressing Cancel ends the modal loop, so the command that opened the dialog returns
            // and the test can go on to report the failure.
            for (QAbstractButton* pButton : pDialog->findChildren<QAbstractButton*>()) {
                if (pButton->text() == "Cancel")
                    pButton->click();
            }
        }
    });
}

// Several mobile numbers go through the picker; the modify and card
// commands reach the window with the selected contact.
TEST_F(ChildDlgContactsTest, ContactDialogsGetTheSelectedContact)
{
    auto* pPia = new TContact;
    pPia->userName = "pia";
    pPia->kind = TContact::kPhone;
    pPia->firstName = "Pia";
    // Places 0 and 2 are both of type 3, mobile, so there is a choice to make. The land line in
    // place 1 must not be taken.
    pPia->numberTypes = {3, 1, 3, 4, 5};
    pPia->numbers = {"0611", "030 1", "0622", "", ""};
    m_kernel.GetContactStore().Put(pPia);
    StoreContact("anna", TContact::kAccount, 1, "Anna");
    m_pane.RefreshContact("pia", TContact::kPhone, "");
    m_pane.RefreshContact("anna", TContact::kAccount, "");
    PumpUntilIdle();

    // The message carries only the address of this object. SendMessage returns after the pane has
    // handled it, so a local is enough; a posted message would need something longer-lived.
    const CContactListCtrl::TContactRef ref {"pia", static_cast<int32_t>(TContact::kPhone)};
    // Choosing 0622 rather than the first number proves that the picker's choice is used and not
    // just a default.
    WhenDialogShows("Select number", [](QWidget& dialog) {
        const auto radios = dialog.findChildren<QAbstractButton*>();
        for (QAbstractButton* pRadio : radios) {
            if (pRadio->text() == "0622")
                pRadio->click();
        }
    }, "OK");
    m_pane.SendMessage(CChildDlgContacts::kListMessages[CContactListCtrl::kSmsMarkClicked], 0,
        reinterpret_cast<LPARAM>(&ref));
    PumpUntilIdle();

    Model().DeselectAll();
    Model().SelectItem(Model().FindContact("anna", TContact::kAccount), true);
    m_pane.SendMessage(WM_COMMAND, CChildDlgContacts::kModifyContactCommand, 0);
    // This dialog asks where to send the card. Only the number is typed, and the card itself comes
    // from the selected contact.
    WhenDialogShows("Dialog", [](QWidget& dialog) {
        QTest::keyClicks(dialog.findChild<QLineEdit*>(), "+4930999");
    }, "Send");
    m_pane.SendMessage(WM_COMMAND, CChildDlgContacts::kSendVcardCommand, 0);
    PumpUntilIdle();
    std::vector<std::string> handed;
    for (const std::string& sEntry : m_host.log) {
        if (!sEntry.starts_with("dial "))
            handed.push_back(sEntry);
    }
    // The SMS goes to pia, who is named in the message, and the other two to anna, who is
    // selected.
    EXPECT_EQ(handed, (std::vector<std::string> {"sms 0622 pia", "modify anna 1", "vcard +4930999 Anna"}));
}

// The contact popup's commands on a pane with the group "Friends" (1)
// holding Bob (account) and Pia (phone contact), and Anna in no group.
class ChildDlgContactsCommandsTest : public ChildDlgContactsTest
{
protected:
    void SetUp() override
    {
        ChildDlgContactsTest::SetUp();
        // Message boxes are answered by m_boxes and logged, so a question never stops the test to
        // wait for a person.
        SetMessageBoxes(&m_boxes);
        StoreGroup(1, "Friends");
        StoreGroup(2, "Work");
        // Built by hand because the call commands need numbers in several places: a VoipIn number,
        // two in the first set with a mobile one in place 0, and one in the second set.
        auto* pBob = new TContact;
        pBob->userName = "bob";
        pBob->kind = TContact::kAccount;
        pBob->groupMask = 1ULL << 1;
        pBob->status = 3;
        pBob->reachFlag3 = true;
        pBob->voipInNumber = "3120555";
        pBob->numbers = {"0611", "0302", "", "", ""};
        pBob->numberTypes = {3, 2, 1, 4, 5};
        pBob->phoneNrInfoNumbers[0] = "0409";
        pBob->firstName = "Bob";
        m_kernel.GetContactStore().Put(pBob);
        StoreContact("pia", TContact::kPhone, 1ULL << 1, "Pia");
        {
            TContact pia;
            uint32_t uiKind = TContact::kPhone;
            ASSERT_TRUE(m_kernel.GetContactStore().Find("pia", uiKind, pia));
            // The copy replaces the stored pia and gives her a mobile number, so the SMS command
            // has two contacts to write to.
            auto* pMobile = new TContact(pia);
            pMobile->numberTypes[1] = TContact::kTypeMobile;
            pMobile->numbers[1] = "0612";
            m_kernel.GetContactStore().Put(pMobile);
        }
        StoreContact("anna", TContact::kAccount, 0, "Anna");
        m_pane.UpdateGroup(1, nullptr);
        m_pane.UpdateGroup(2, nullptr);
        for (const auto& [sUser, uiKind] : {std::pair {"bob", 1u}, {"pia", 2u}, {"anna", 1u}})
            m_pane.RefreshContact(sUser, uiKind, "");
        Model().ExpandItem(Model().FindGroup(1), true, false);
        m_pane.SetMainWindow(&m_mainWindow);
        PumpUntilIdle();
    }
    void TearDown() override
    {
        // The main window and the message boxes are members of this class. The pane and the global
        // hook must forget them before they are destroyed.
        m_pane.SetMainWindow(nullptr);
        SetMessageBoxes(nullptr);
        ChildDlgContactsTest::TearDown();
    }
    void Select(std::initializer_list<TItem*> rows)
    {
        Model().DeselectAll();
        for (TItem* pItem : rows)
            Model().SelectItem(pItem, false);
    }
    // Pia is the phone contact here, kind 2; the other names used with it are accounts, kind 1.
    TItem* Row(const std::string& sUser) { return Model().FindContact(sUser, sUser == "pia" ? 2 : 1); }
    // Everything the command reached: the window, the kernel, the boxes.
    std::vector<std::string> Run(UINT uiCommand)
    {
        // The logs are emptied first, so the result holds only what this command caused.
        m_host.log.clear();
        m_kernelUi.log.clear();
        m_boxLog.clear();
        m_mainWindow.calls.clear();
        m_pane.SendMessage(WM_COMMAND, uiCommand, 0);
        PumpUntilIdle();
        std::vector<std::string> all;
        // The logs are joined one after another, not by time: host, kernel, boxes, main window. A
        // delete therefore shows "remove bob 1" before the question, although the question had to
        // be answered first. The "dial" and "group" lines that come from selecting are left out.
        for (auto* pLog : {&m_host.log, &m_kernelUi.log, &m_boxLog, &m_mainWindow.calls})
            for (const std::string& sEntry : *pLog)
                if (!sEntry.starts_with("dial ") && !sEntry.starts_with("group "))
                    all.push_back(sEntry);
        return all;
    }

    std::vector<std::string> m_boxLog;
    CLoggedMessageBoxes m_boxes {m_boxLog, "box"};
    CRecordingMainWindow m_mainWindow;
};

// Runs the popup's commands one by one on the same pane. The kernel interface only records, so a
// deleted contact keeps its row and later cases can use it again.
TEST_F(ChildDlgContactsCommandsTest, ContactCommandsReachTheirTargets)
{
    using Log = std::vector<std::string>;
    // The separator between several recipients comes from the system's locale, so the expected
    // text is put together at run time.
    const std::string sSeparator = GetLocaleListSeparator();
    const std::string sDeleteOne = "box " + GetProductName() + " | Are you sure you want to delete the selected contact? | "
        + std::to_string(MB_YESNO | MB_ICONQUESTION);
    const std::string sDeleteSeveral = "box " + GetProductName() + " | Are you sure you want to delete the selected contacts? | "
        + std::to_string(MB_YESNO | MB_ICONQUESTION);
    struct TCase
    {
        const char* pszName;
        std::vector<std::string> rows; // "" for the Friends header
        UINT uiCommand;
        bool bLoggedOn;
        int iAnswer;
        Log expected;
    };
    // The new contact's mask follows the selection: bob is in group 1, so 1 << 1 gives "add 2",
    // and anna is in none, so bit 0 gives "add 1". Of the three SMS recipients anna drops out for
    // lack of a mobile number. Pia comes before bob although bob is selected first, and deleting
    // several keeps that order too.
    const TCase cases[] = {
        {"computer to computer", {"bob"}, 32956, true, IDOK, {"call 1 bob"}},
        {"VoipIn", {"bob"}, 32939, true, IDOK, {"call 2 +3120555"}},
        {"number 1 of the first set", {"bob"}, 32794, true, IDOK, {"call 2 0302"}},
        {"number 0 of the second set", {"bob"}, 32798, true, IDOK, {"call 2 0409"}},
        {"an empty number", {"bob"}, 32797, true, IDOK, {}},
        {"call contact", {"bob"}, 32780, true, IDOK, {"call 1 bob"}},
        {"call a phone contact", {"pia"}, 32780, true, IDOK, {"call 2 030 1234"}},
        {"SMS to the mobile numbers", {"bob", "pia", "anna"}, 33110, true, IDOK,
            {"sms 0612" + sSeparator + "0611 pia" + sSeparator + "bob"}},
        {"chat", {"bob"}, 32953, true, IDOK, {"OpenChatWindow(bob)"}},
        {"profile", {"bob"}, 32922, true, IDOK, {"profile bob"}},
        {"message history", {"bob"}, 33115, true, IDOK, {"history bob"}},
        {"send contacts", {"bob"}, 32935, true, IDOK, {"send contacts bob"}},
        {"add into the row's group", {"bob"}, 32777, true, IDOK, {"add 2"}},
        {"add into the header's group", {""}, 33151, true, IDOK, {"add 2"}},
        {"add outside groups", {"anna"}, 32777, true, IDOK, {"add 1"}},
        {"delete, yes", {"bob"}, 32778, true, IDYES, {"remove bob 1", sDeleteOne}},
        {"delete, no", {"bob"}, 32778, true, IDNO, {sDeleteOne}},
        {"delete several", {"bob", "pia"}, 32778, true, IDYES, {"remove pia 2", "remove bob 1", sDeleteSeveral}},
        {"a group header takes no contact command", {""}, 32956, true, IDOK, {}},
    };
    for (const TCase& c : cases) {
        std::vector<TItem*> rows;
        // An empty name stands for the Friends header, so a case can select a group in place of a
        // contact.
        for (const std::string& sRow : c.rows)
            rows.push_back(sRow.empty() ? Model().FindGroup(1) : Row(sRow));
        Model().DeselectAll();
        for (TItem* pItem : rows)
            Model().SelectItem(pItem, false);
        m_kernelUi.bLoggedOn = c.bLoggedOn;
        // The answer is set before the command runs, as the question is asked in the middle of it.
        m_boxes.iAnswer = c.iAnswer;
        EXPECT_EQ(Run(c.uiCommand), c.expected) << c.pszName;
    }
}

// The number-only popup calls the number its item showed; the Delete key
// deletes the selected group or contact after asking.
TEST_F(ChildDlgContactsCommandsTest, NumberOnlyPopupAndDeleteKey)
{
    // A contact that has numbers only: one in place 2 of the first set and one in the second set.
    // Its popup lists both as its first items.
    auto* pOutlook = new TContact;
    pOutlook->userName = "olga";
    pOutlook->kind = TContact::kOutlook;
    pOutlook->groupMask = 1;
    pOutlook->numbers[2] = "0222";
    pOutlook->phoneNrInfoNumbers[0] = "0555";
    m_kernel.GetContactStore().Put(pOutlook);
    m_pane.RefreshContact("olga", TContact::kOutlook, "");
    // Like the runner of the speed-dial test, but it notes the texts, because here the numbers
    // shown in the items are what counts.
    class CChooser : public IPopupMenuRunner
    {
    public:
        CChooser() { SetPopupMenuRunner(this); }
        ~CChooser() override { SetPopupMenuRunner(nullptr); }
        UINT Run(const CMenu& menu, POINT, CWnd*) override
        {
            texts.clear();
            for (const CMenu::TItem& item : menu.Items())
                texts.push_back(item.sText);
            return uiChoose;
        }
        std::vector<std::string> texts;
        UINT uiChoose = 0;
    } chooser;
    Select({Model().FindContact("olga", 3)});
    // This command calls the first number of the second set, 0555, which the popup shows as its
    // second item.
    chooser.uiChoose = 32798;
    m_host.log.clear();
    m_pane.SendMessage(WM_CONTEXTMENU, 0, MAKELPARAM(10, 10));
    PumpUntilIdle();
    EXPECT_EQ(chooser.texts, (std::vector<std::string> {"0222", "0555", "", "Set Speed-Dial...", "", "Add Contact...",
                                  "Send Contacts...", "", "Create New Group..."}));
    EXPECT_EQ(m_host.log.back(), "call 2 0555");

    m_boxes.iAnswer = IDYES;
    Select({Model().FindGroup(2)});
    m_pane.DeleteSelected();
    Select({Row("anna")});
    m_pane.DeleteSelected();
    Select({Model().FindContact("olga", 3)});
    m_pane.DeleteSelected();
    // Three deletions are asked for, but only two reach the kernel: the Outlook contact sends
    // none, even with the answer set to yes.
    EXPECT_EQ(m_kernelUi.log, (std::vector<std::string> {"delete group 2 Work", "remove anna 1"}));
    EXPECT_EQ(m_boxLog.front(), "box " + GetProductName() + " | Are you sure you want to delete the selected group? | "
            + std::to_string(MB_YESNO | MB_ICONQUESTION));
}

// A new group's name: "New group", counted up over siblings of that name
// visited in group order, any letter case.
TEST_F(ChildDlgContactsCommandsTest, NewGroupNames)
{
    struct TCase
    {
        const char* pszName;
        std::vector<std::tuple<int32_t, int32_t, std::string>> groups; // number, parent, name
        int32_t iParent;
        std::string sExpected;
    };
    // In the case "in order" the name starts as "New group". Group 3 has that name, so it becomes
    // "New group (1)"; group 4 has that one, so the result is "New group (2)". Groups with another
    // parent don't count.
    const TCase cases[] = {
        {"no sibling", {}, 0, "New group"},
        {"one sibling", {{3, 0, "new GROUP"}}, 0, "New group (1)"},
        {"in order", {{3, 0, "New group"}, {4, 0, "New group (1)"}}, 0, "New group (2)"},
        {"the other order", {{3, 0, "New group (1)"}, {4, 0, "New group"}}, 0, "New group (1)"},
        {"another parent", {{3, 5, "New group"}}, 0, "New group"},
        {"under the parent", {{3, 5, "New group"}}, 5, "New group (1)"},
    };
    for (const TCase& c : cases) {
        // Groups 3 and 4 left by the case before would count as siblings, so they are removed
        // first. Friends and Work stay, but their parent is -1 and no case asks for that.
        for (int32_t i = 3; i < 5; ++i)
            m_kernel.GetContactGroupStore().Remove(i);
        for (const auto& [iNumber, iParent, sName] : c.groups) {
            auto* pGroup = new TContactGroup {iNumber, iParent, sName};
            m_kernel.GetContactGroupStore().Put(pGroup);
        }
        EXPECT_EQ(m_pane.MakeNewGroupName(c.iParent), c.sExpected) << c.pszName;
    }
}

// "Create New Group..." asks under the selected group (or the group of the
// selected row); "Rename Group..." opens the header's editor; the answer
// to an added group shows its failure, or selects the new header and opens
// its editor.
TEST_F(ChildDlgContactsCommandsTest, CreatingAGroupAndItsAnswer)
{
    // No group is selected here. The parent 1 comes from the group bob is in, and with nothing
    // selected the next request goes under 0.
    Select({Row("bob")});
    EXPECT_EQ(Run(33145), (std::vector<std::string> {"add group New group under 1 msg 6"}));
    Model().DeselectAll();
    EXPECT_EQ(Run(33147), (std::vector<std::string> {"add group New group under 0 msg 6"}));

    // Plays the server's answer and returns the message boxes it caused. The group data names 1
    // and 9, the parent and the number of the group stored further down.
    auto answer = [&](uint16_t uiQuery, uint16_t uiError, uint32_t uiResult) {
        auto pPayload = std::make_unique<TKernelMessagePayload>();
        pPayload->pMessage = std::make_unique<CVoipSignalingMessageV2>();
        pPayload->pMessage->Header.uiMessageType = 123;
        pPayload->pMessage->HasResultV1 = true;
        pPayload->pMessage->ResultV1.uiResultCode = static_cast<uint16_t>(uiResult);
        pPayload->pMessage->HasContactGroupV1 = true;
        pPayload->pMessage->ContactGroupV1.uiFirstNumber = 1;
        pPayload->pMessage->ContactGroupV1.uiSecondNumber = 9;
        m_boxLog.clear();
        // The answer is posted, not sent, so it is handled only in the PumpUntilIdle below. The
        // payload is moved into the message and may not be used afterwards.
        PostMessage(m_pane.m_hWnd, CChildDlgContacts::kGroupAnswer,
            MAKEWPARAM(uiError, uiQuery), 0, std::move(pPayload));
        PumpUntilIdle();
        return m_boxLog;
    };
    const std::string sOk = " | " + std::to_string(MB_OK);
    struct TCase
    {
        uint32_t uiResult;
        uint16_t uiError;
        std::string sBox;
    };
    // The error is looked at as well as the result: error 1 gives "Unable to add group" even with
    // result 1. Result 12 has no text, and no box appears for it.
    const TCase cases[] = {
        {4, 0, "Sorry, there was an error on the server, please try again later."},
        {7, 0, "You are not logged on, please (re)logon."},
        {35, 0, "Invalid group name specified"},
        {36, 0, "You have reached/exceeded the maximum number of groups."},
        {37, 0, "You have reached the maximum group depth.\r\nNo more subgroups can be added to this group."},
        {1, 1, "Unable to add group"},
        {12, 0, ""},
    };
    for (const TCase& c : cases) {
        // A new request for each case, since the answer to 77 settles the one before. The stray
        // answer 78 comes first and must leave the request open for the real one.
        Run(33147);
        EXPECT_TRUE(answer(78, c.uiError, c.uiResult).empty()) << "an answer to another request";
        const std::vector<std::string> expected =
            c.sBox.empty() ? std::vector<std::string> {} : std::vector<std::string> {"box " + GetProductName() + " | " + c.sBox + sOk};
        EXPECT_EQ(answer(77, c.uiError, c.uiResult), expected) << c.uiResult;
    }

    // The answer carries only numbers here, so the group itself must be in the store for the
    // header to get its name.
    m_kernel.GetContactGroupStore().Put(new TContactGroup {9, 1, "New group"});
    // Closed on purpose, so that the check for bOpen further down shows that the answer opened the
    // parent again.
    Model().CollapseItem(Model().FindGroup(1));
    Run(33145);
    EXPECT_TRUE(answer(77, 0, 1).empty());
    TItem* pNew = Model().FindGroup(9);
    ASSERT_NE(pNew, nullptr);
    EXPECT_EQ(Model().GetFirstSelected(), pNew);
    EXPECT_EQ(Model().GetSelectedCount(), 1);
    EXPECT_TRUE(Model().FindGroup(1)->bOpen);
    // The new header is selected and already being edited, with the stored name in the field, so
    // that the user can type over it.
    EXPECT_EQ(m_pane.GetList().GetEditItem(), pNew);
    EXPECT_EQ(m_pane.GetList().GroupNameEdit().GetWindowText(), "New group");
}

// What the list's editors and drops send: nothing for an unchanged name.
TEST_F(ChildDlgContactsCommandsTest, EditsAndDropsGoToTheKernel)
{
    // The messages are looked up by the list's own event numbers, so the test doesn't depend on
    // their values.
    const UINT uiEdited = CChildDlgContacts::kListMessages[CContactListCtrl::kContactEdited];
    const UINT uiRenamed = CChildDlgContacts::kListMessages[CContactListCtrl::kGroupRenamed];
    const UINT uiDropped = CChildDlgContacts::kListMessages[CContactListCtrl::kContactDropped];
    const UINT uiGroupDropped = CChildDlgContacts::kListMessages[CContactListCtrl::kGroupDropped];
    struct TCase
    {
        const char* pszName;
        UINT uiMsg;
        CContactListCtrl::TContactRef contact;
        int32_t iGroup;
        std::string sText;
        int32_t iTarget;
        std::string sExpected;
    };
    // Dropping bob on group 2 gives the mask 1 << 2 = 4, and on no group 1 << 0 = 1. Edited text
    // comes as lines for first, middle and last name, with the company as a fourth line for phone
    // contacts. A phone contact's user name is joined from the parts that are not empty, so "Pia",
    // "", "Meyer", "ACME" gives "Pia Meyer ACME", while an account keeps its own.
    const TCase cases[] = {
        {"group renamed", uiRenamed, {}, 1, "Pals", 0, "modify group 1 Pals under -1"},
        {"group name unchanged", uiRenamed, {}, 1, "Friends", 0, ""},
        {"only the letter case", uiRenamed, {}, 1, "friends", 0, "modify group 1 friends under -1"},
        {"unknown group", uiRenamed, {}, 40, "X", 0, ""},
        {"contact dropped on a group", uiDropped, {"bob", 1}, 0, "", 2, "group of bob 4"},
        {"contact dropped on no group", uiDropped, {"bob", 1}, 0, "", 0, "group of bob 1"},
        {"contact gone", uiDropped, {"zed", 1}, 0, "", 2, ""},
        {"group dropped on a group", uiGroupDropped, {}, 2, "", 1, "modify group 2 Work under 1"},
        {"account names edited", uiEdited, {"bob", 1}, 0, "Robert\r\nJ\r\nDoe", 0,
            "details bob -> bob | Robert | J | Doe | "},
        {"account names unchanged", uiEdited, {"bob", 1}, 0, "Bob\r\n\r\n", 0, ""},
        {"phone contact renamed", uiEdited, {"pia", 2}, 0, "Pia\r\n\r\nMeyer\r\nACME", 0,
            "details pia -> Pia Meyer ACME | Pia |  | Meyer | ACME"},
        {"phone contact emptied", uiEdited, {"pia", 2}, 0, "\r\n\r\n\r\n", 0, ""},
    };
    for (const TCase& c : cases) {
        m_kernelUi.log.clear();
        // The case is const and the messages carry plain addresses, so the values are copied into
        // locals. They live until SendMessage returns, which is long enough.
        int32_t iGroup = c.iGroup;
        int32_t iTarget = c.iTarget;
        std::string sText = c.sText;
        // The two pointers differ by message: a rename takes group and text, a group drop takes
        // group and target, a contact drop takes contact and target, and an edit takes contact and
        // text. A wrong pair would be read as the wrong type, with no help from the compiler.
        if (c.uiMsg == uiRenamed)
            m_pane.SendMessage(c.uiMsg, reinterpret_cast<WPARAM>(&iGroup), reinterpret_cast<LPARAM>(&sText));
        else if (c.uiMsg == uiGroupDropped)
            m_pane.SendMessage(c.uiMsg, reinterpret_cast<WPARAM>(&iGroup), reinterpret_cast<LPARAM>(&iTarget));
        else if (c.uiMsg == uiDropped)
            m_pane.SendMessage(c.uiMsg, reinterpret_cast<WPARAM>(&c.contact), reinterpret_cast<LPARAM>(&iTarget));
        else
            m_pane.SendMessage(c.uiMsg, reinterpret_cast<WPARAM>(&c.contact), reinterpret_cast<LPARAM>(&sText));
        const std::vector<std::string> expected =
            c.sExpected.empty() ? std::vector<std::string> {} : std::vector<std::string> {c.sExpected};
        // The kernel interface only records and the store keeps its old data, so each case starts
        // from the same names and groups.
        EXPECT_EQ(m_kernelUi.log, expected) << c.pszName;
    }
}

// Bob's popup and the one of empty space as a person sees them.
TEST_F(ChildDlgContactsCommandsTest, ThePopupsAsAPersonSeesThem)
{
    Select({Row("bob")});
    // The popup holds up SendMessage while it is open, so the message is sent from a function that
    // the grabbing helper runs.
    const QImage contact = GrabPoppedUpMenu([this] { m_pane.SendMessage(WM_CONTEXTMENU, 0, MAKELPARAM(40, 40)); });
    ASSERT_FALSE(contact.isNull());
    EXPECT_TRUE(MatchesGolden(contact, "contacts-popup-contact", {24, 300}));
    // With nothing selected the same message brings up the popup of empty space, although the
    // point is the same.
    Model().DeselectAll();
    const QImage empty = GrabPoppedUpMenu([this] { m_pane.SendMessage(WM_CONTEXTMENU, 0, MAKELPARAM(40, 40)); });
    ASSERT_FALSE(empty.isNull());
    EXPECT_TRUE(MatchesGolden(empty, "contacts-popup-empty-space", {24, 300}));
}

} // namespace
} // namespace Zeq::Ng
