// The import dialog's windows over the run: the pages of modes 2, 3, 10
// and 12 as drawn, the user's ticks and clicks in the check-box list, the
// invitation edit's rules, the buttons, and kernel answers routed to the
// window by query id.
#include "ui/import/dialog/ImportContactsDlg.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTreeWidget>

#include <set>

#include "client/kernel/KernelNotifications.h"
#include "platform/ui/ListCheckBoxes.h"
#include "platform/ui/Resources.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/LoggedMessageBoxes.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"
#include "ui/import/ImportKernelHost.h"
#include "ui/import/OutlookContactsImporter.h"
#include "ui/import/testing/FakeImportHost.h"
#include "ui/import/testing/ImportAnswers.h"
#include "util/RegistryTesting.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;
using namespace ImportAnswers;
using EMode = EImportContactsMode;

class CRecordingOwner : public IImportDialogOwner
{
public:
    void CloseContactProfile() override {}
    void ShowContactProfile(const TContact& contact) override { profiles.push_back(contact.userName); }
    void StartSkypeImporter() override { ++iSkypeStarts; }
    void CancelSkypeImporter() override {}
    void StartOutlookImporter(HWND hProgressPage) override { hProgress = hProgressPage; }
    bool GetTellAFriendText(std::string&) override { return false; }
    void BringToFront() override {}
    void OnContactAdded() override {}
    void ShowAddPhoneContact() override {}
    void ShowAddContactResult(WPARAM wParam, const CVoipSignalingMessageV2* pAnswer) override
    {
        addResults.push_back(std::to_string(wParam) + (pAnswer != nullptr ? " answer" : " none"));
    }
    TImportOwner GetImportOwner() override { return {"me", "Me Myself", "me@example.org"}; }

    std::vector<std::string> profiles;
    std::vector<std::string> addResults;
    int iSkypeStarts = 0;
    HWND hProgress = kNoWindow;
};

TImportRecord Person(const std::string& sFirst, const std::string& sEmail, std::vector<TImportNumber> numbers = {})
{
    TImportRecord record;
    record.sFirstName = sFirst;
    record.sLastName = "Lee";
    record.sEmail = sEmail;
    record.numbers = std::move(numbers);
    return record;
}

class ImportContactsDlgTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        Resources::InstallClientResources();
        SetMessageBoxes(&m_boxes);
    }
    CImportContactsDlg& Dlg() { return *m_pDialog; }
    void TearDown() override
    {
        m_pDialog.reset();
        SetMessageBoxes(nullptr);
        SetResourceTables(nullptr);
        PumpUntilIdle();
    }
    QTreeWidget* Tree() { return static_cast<QTreeWidget*>(WidgetOf(Dlg().GetListPage().GetList())); }
    // A click x pixels into a row of the list.
    void ClickRow(int iRow, int iX)
    {
        const QRect row = Tree()->visualItemRect(Tree()->topLevelItem(iRow));
        QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(row.left() + iX, row.center().y()));
        PumpUntilIdle();
    }
    std::vector<bool> ShownTicks()
    {
        std::vector<bool> ticks;
        CListCtrl& list = Dlg().GetListPage().GetList();
        for (int i = 0; i < list.GetItemCount(); ++i)
            ticks.push_back(ListView_GetCheckState(list, i));
        return ticks;
    }
    void AnswerSearch(const CVoipSignalingMessageV2& answer, uint16_t uiQuery)
    {
        auto pPayload = std::make_unique<TKernelMessagePayload>();
        pPayload->pMessage = std::make_unique<CVoipSignalingMessageV2>(answer);
        SendNotifyMessage(Dlg().GetSafeHwnd(), CKernelImportHost::kSearchResultMsg, WParam(uiQuery), 0,
            std::move(pPayload));
        PumpUntilIdle();
    }
    // Mode 2 with two Messenger contacts, the first found as user ann.
    void FindMessengerAnn()
    {
        TImportRecord ann;
        ann.sFullName = "Ann Lee";
        ann.sEmail = "ann@example.org";
        TImportRecord bob = ann;
        bob.sFullName = "Bob Day";
        bob.sEmail = "bob@example.org";
        Dlg().GetRun().AddImportedRecords({ann, bob});
        Dlg().ShowRun();
        AnswerSearch(Users({"ann"}), m_host.uiLastQuery);
        AnswerSearch(Result(1), m_host.uiLastQuery);
        AnswerSearch(Result(1), m_host.uiLastQuery);
    }
    // Mode 10 with two records, the first found as user ann.
    void StartOutlookWithAnnFound()
    {
        Dlg().StartImport(EMode::ImportOutlook);
        Dlg().GetRun().AddImportedRecords(
            {Person("Ann", "ann@example.org"), Person("Bob", "bob@example.org", {{"+3120555", EImportNumberTag::Home1}})});
        Dlg().ShowRun();
        AnswerSearch(Users({"ann"}), m_host.uiLastQuery);
        AnswerSearch(Result(1), m_host.uiLastQuery);
        AnswerSearch(Result(1), m_host.uiLastQuery);
        AnswerSearch(Result(1), m_host.uiLastQuery);
    }

    CTestRegistry m_registry;
    std::vector<std::string> m_boxLog;
    CLoggedMessageBoxes m_boxes {m_boxLog, "box"};
    CFakeRunHost m_host;
    CRecordingOwner m_owner;
    std::unique_ptr<CImportContactsDlg> m_pDialog = std::make_unique<CImportContactsDlg>(m_host, m_owner, nullptr);
};

// Each mode's first page as the user sees it, and the list and message
// pages the runs lead to.
TEST_F(ImportContactsDlgTest, PagesOfTheModesAsDrawn)
{
    struct TCase
    {
        EMode eMode;
        const char* pszGolden;
        std::function<void(ImportContactsDlgTest&)> fill;
    };
    const TCase cases[] = {
        {EMode::ImportMsnManual, "import_mode2_list", [](ImportContactsDlgTest& test) { test.FindMessengerAnn(); }},
        {EMode::ImportMsnManual, "import_mode2_message",
            [](ImportContactsDlgTest& test) {
                test.FindMessengerAnn();
                test.Dlg().GetRun().ShowMessagePage();
                test.Dlg().ShowRun();
            }},
        {EMode::TellAFriend, "import_mode3_message", [](ImportContactsDlgTest&) {}},
        {EMode::ImportOutlook, "import_mode10_info", [](ImportContactsDlgTest&) {}},
        {EMode::ImportOutlook, "import_mode10_list", [](ImportContactsDlgTest& test) { test.StartOutlookWithAnnFound(); }},
        {EMode::SmsContacts, "import_mode12_list",
            [](ImportContactsDlgTest& test) {
                test.Dlg().GetRun().FillSmsNumbers("Ann Lee", "+31612345678", false);
                test.Dlg().GetRun().FillSmsNumbers("Bob Day", "+31687654321", false);
                test.Dlg().ShowRun();
            }},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.pszGolden);
        // One dialog per purpose, as the owners keep them.
        m_pDialog = std::make_unique<CImportContactsDlg>(m_host, m_owner, nullptr);
        Dlg().GetRun().SetInviteAddress("carol@example.org");
        Dlg().StartImport(test.eMode);
        test.fill(*this);
        PumpUntilIdle();
        ASSERT_TRUE(Dlg().IsWindowVisible());
        EXPECT_TRUE(MatchesGolden(WidgetOf(Dlg())->grab().toImage(), test.pszGolden, {24, 40}));
        Dlg().SendMessage(WM_CLOSE);
        PumpUntilIdle();
        EXPECT_FALSE(Dlg().IsWindowVisible());
    }
}

// The received contacts' heading (who sent them, then what to do, which
// wraps) shows every line whole, above the list.
TEST_F(ImportContactsDlgTest, TheReceivedContactsHeadingShowsEveryLineAboveTheList)
{
    Dlg().StartImport(EMode::IncomingContacts);
    TContact fresh;
    fresh.kind = TContact::kAccount;
    fresh.userName = "fresh";
    Dlg().GetRun().InsertContact(fresh, true);
    TContact sender;
    sender.userName = "sam";
    sender.displayName = "Sam Berg";
    Dlg().GetRun().SetIncomingSender(sender);
    Dlg().ShowDialog();
    Dlg().ShowRun();
    PumpUntilIdle();
    CImportContactsListDlg& page = Dlg().GetListPage();
    ASSERT_TRUE(page.IsWindowVisible());
    auto* pHeading = dynamic_cast<CXHTMLStatic*>(page.GetDlgItem(CImportContactsListDlg::kTitleId));
    ASSERT_NE(pHeading, nullptr);
    // A paint lays the lines out.
    WidgetOf(*pHeading)->grab();
    RECT client {};
    pHeading->GetClientRect(&client);
    const std::vector<CHtmlDraw::TPart>& parts = pHeading->GetHtml().GetParts();
    ASSERT_FALSE(parts.empty());
    // A line the heading cuts is drawn only down to its bottom.
    const int32_t iLineHeight = parts.front().rcPart.Height();
    std::string sShown;
    std::set<int32_t> lineTops;
    for (const CHtmlDraw::TPart& part : parts) {
        if (part.strText.empty())
            continue;
        EXPECT_TRUE(part.bVisible && part.rcPart.top + iLineHeight <= client.bottom)
            << "\"" << part.strText << "\" from " << part.rcPart.top << ", lines of " << iLineHeight
            << ", the heading ends at " << client.bottom;
        sShown += part.strText + " ";
        lineTops.insert(part.rcPart.top);
    }
    EXPECT_EQ(lineTops.size(), 3u) << sShown;
    EXPECT_NE(sShown.find("Sam Berg (sam)"), std::string::npos) << sShown;
    EXPECT_NE(sShown.find("press 'Next'."), std::string::npos) << sShown;

    RECT heading {};
    RECT list {};
    pHeading->GetWindowRect(&heading);
    page.GetList().GetWindowRect(&list);
    EXPECT_LE(heading.bottom, list.top);
}

// Ticking a found user's row puts the address on the to-add list and
// unticking takes it off; a row that matched nobody goes to the
// invitations; the box shown follows the run.
TEST_F(ImportContactsDlgTest, TicksInTheListFollowTheRowsRules)
{
    StartOutlookWithAnnFound();
    ASSERT_TRUE(Dlg().GetListPage().IsWindowVisible());
    const TImportRows& rows = Dlg().GetRun().GetRows();
    // The user found, and the number of the one not found.
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(Tree()->topLevelItemCount(), 2);
    int iAnn = -1;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].sText.find("ann@example.org") != std::string::npos)
            iAnn = int(i);
    }
    ASSERT_GE(iAnn, 0);
    const bool bWasTicked = rows[size_t(iAnn)].bTicked;
    if (bWasTicked)
        ClickRow(iAnn, 8);
    EXPECT_TRUE(Dlg().GetRun().GetList(CImportRun::kToAdd).empty());
    ClickRow(iAnn, 8);
    EXPECT_TRUE(Dlg().GetRun().GetRows()[size_t(iAnn)].bTicked);
    EXPECT_EQ(Dlg().GetRun().GetList(CImportRun::kToAdd), (std::vector<std::string> {"ann@example.org"}));
    // Right of the info icon the whole row turns the tick over.
    ClickRow(iAnn, 120);
    EXPECT_FALSE(Dlg().GetRun().GetRows()[size_t(iAnn)].bTicked);
    EXPECT_TRUE(Dlg().GetRun().GetList(CImportRun::kToAdd).empty());
    std::vector<bool> expected;
    for (const TImportRow& row : Dlg().GetRun().GetRows())
        expected.push_back(row.bTicked);
    EXPECT_EQ(ShownTicks(), expected);
    // The info icon opens the profile and keeps the tick.
    ClickRow(iAnn, 30);
    EXPECT_EQ(m_owner.profiles, (std::vector<std::string> {"ann"}));
    EXPECT_EQ(ShownTicks(), expected);
}

// Phone-to-phone takes one number: clicks on rows and on boxes leave one
// row ticked, in the list and in the picks.
TEST_F(ImportContactsDlgTest, DirectCallClicksLeaveOneTickShown)
{
    Dlg().StartImport(EMode::DirectCallContacts);
    CImportRun& run = Dlg().GetRun();
    for (const char* pszRow : {"Ann <+3120111>", "Bob <+3120222>", "Cy <+3120333>"})
        run.AddRow({pszRow, EImportImage::PhoneEntry, false, {}});
    Dlg().ShowRun();
    PumpUntilIdle();
    ClickRow(0, 120);
    ClickRow(2, 8);
    EXPECT_EQ(ShownTicks(), (std::vector<bool> {false, false, true}));
    ClickRow(2, 8);
    EXPECT_EQ(ShownTicks(), (std::vector<bool> {false, false, true}));
    ClickRow(1, 120);
    EXPECT_EQ(ShownTicks(), (std::vector<bool> {false, true, false}));
    EXPECT_EQ(run.GetList(CImportRun::kDirectCallPicks), (std::vector<std::string> {"+3120222"}));
}

// The list shows the run's rows, ticks and pictures after rows went from
// its start, middle or end, came in between, or changed in place.
TEST_F(ImportContactsDlgTest, TheListFollowsRowsThatGoComeAndChange)
{
    Dlg().StartImport(EMode::ImportOutlook);
    CImportRun& run = Dlg().GetRun();
    run.SetFilling(true);
    const auto row = [](const char* pszText, bool bTicked, EImportImage eImage = EImportImage::FoundUser) {
        return TImportRow {pszText, eImage, bTicked, {}};
    };
    const std::vector<std::vector<TImportRow>> steps = {
        {row("a", true), row("b", false), row("c", true), row("d", false), row("e", true)},
        {row("b", false), row("c", true), row("d", false), row("e", true)},
        {row("b", false), row("d", false), row("e", true)},
        {row("b", false), row("d", false)},
        {row("b", false), row("x", true), row("y", false), row("d", false)},
        {row("b", false), row("x", false), row("y", false, EImportImage::KnownContact), row("d", false)},
        {row("b", false), row("b", false), row("d", false)},
        {row("q", true)},
        {},
        {row("r", false), row("s", true)},
    };
    for (size_t uiStep = 0; uiStep < steps.size(); ++uiStep) {
        run.ClearRows();
        for (const TImportRow& each : steps[uiStep])
            run.AddRow(each);
        Dlg().ShowRun();
        PumpUntilIdle();
        CListCtrl& list = Dlg().GetListPage().GetList();
        ASSERT_EQ(list.GetItemCount(), int(steps[uiStep].size())) << uiStep;
        for (size_t i = 0; i < steps[uiStep].size(); ++i) {
            LVITEM item;
            item.mask = LVIF_TEXT | LVIF_IMAGE;
            item.iItem = int(i);
            list.GetItem(&item);
            EXPECT_EQ(item.sText, steps[uiStep][i].sText) << uiStep << " row " << i;
            EXPECT_EQ(item.iImage, int(steps[uiStep][i].eImage)) << uiStep << " row " << i;
            EXPECT_EQ(bool(ListView_GetCheckState(list, int(i))), steps[uiStep][i].bTicked) << uiStep << " row " << i;
        }
    }
}

// An add run takes rows from anywhere in the list (found contacts in key
// order); the list loses just those rows. Known contacts are taken without
// an add, so the run goes through in one step.
TEST_F(ImportContactsDlgTest, TheListLosesTheRowsAnAddRunTakes)
{
    Dlg().StartImport(EMode::ImportOutlook);
    CImportRun& run = Dlg().GetRun();
    for (const char* pszUser : {"ann", "bob", "cy"}) {
        TContact user;
        user.userName = pszUser;
        user.email = std::string(pszUser) + "@example.org";
        run.InsertFound(user);
        m_host.known.insert(pszUser);
    }
    for (const char* pszRow : {"Zed <zed@example.org>", "Bob <bob@example.org>", "Dan <dan@example.org>",
             "Ann <ann@example.org>", "Cy <cy@example.org>"})
        run.AddRow({pszRow, EImportImage::FoundUser, true, {}});
    Dlg().ShowRun();
    run.StartAddRun();
    Dlg().ShowRun();
    CListCtrl& list = Dlg().GetListPage().GetList();
    std::vector<std::string> shown;
    for (int i = 0; i < list.GetItemCount(); ++i)
        shown.push_back(list.GetItemText(i, 0));
    EXPECT_EQ(shown, (std::vector<std::string> {"Zed <zed@example.org>", "Dan <dan@example.org>"}));
    EXPECT_EQ(ShownTicks(), (std::vector<bool> {true, true}));
}

// The received contacts' note: focusing the default text empties it, the
// counter counts against 255, Return breaks the line only while it fits.
TEST_F(ImportContactsDlgTest, InvitationEditEmptiesCountsAndBreaksLines)
{
    Dlg().StartImport(EMode::IncomingContacts);
    Dlg().ShowDialog();
    Dlg().GetRun().ShowMessagePage();
    Dlg().ShowRun();
    PumpUntilIdle();
    auto* pEdit = static_cast<CEdit*>(Dlg().GetMessagePage().GetDlgItem(CImportContactsMessageDlg::kEditId));
    ASSERT_NE(pEdit, nullptr);
    EXPECT_FALSE(pEdit->GetWindowText().empty());
    WidgetOf(Dlg())->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(WidgetOf(Dlg())));
    pEdit->SetFocus();
    PumpUntilIdle();
    EXPECT_EQ(pEdit->GetWindowText(), "");
    EXPECT_EQ(Dlg().GetMessagePage().GetDlgItemText(CImportContactsMessageDlg::kCounterId),
        "0 of 255 characters used");

    pEdit->SetWindowText("Hi");
    pEdit->SetSel(2, 2);
    QTest::keyClick(WidgetOf(*pEdit), Qt::Key_Return);
    QTest::keyClicks(WidgetOf(*pEdit), "there");
    PumpUntilIdle();
    EXPECT_EQ(Dlg().GetMessagePage().GetText(), "Hi\r\nthere");
    EXPECT_EQ(Dlg().GetRun().GetMessagePage().sText, "Hi\r\nthere");
    EXPECT_EQ(Dlg().GetMessagePage().GetDlgItemText(CImportContactsMessageDlg::kCounterId),
        "9 of 255 characters used");

    pEdit->SetWindowText(std::string(253, 'x'));
    pEdit->SetSel(10, 10);
    QTest::keyClick(WidgetOf(*pEdit), Qt::Key_Return);
    PumpUntilIdle();
    EXPECT_EQ(Dlg().GetRun().GetMessagePage().sText, std::string(253, 'x'));
}

// "< Back" and "Next >" by page: Tell-a-Friend shows no Back, and Next
// with the box unticked closes without a mail; the list page's Back closes.
TEST_F(ImportContactsDlgTest, ButtonsByPageAndMode)
{
    Dlg().GetRun().SetInviteAddress("carol@example.org");
    Dlg().StartImport(EMode::TellAFriend);
    PumpUntilIdle();
    ASSERT_TRUE(Dlg().IsWindowVisible());
    EXPECT_FALSE(Dlg().GetDlgItem(CImportContactsDlg::kBackId)->IsWindowVisible());
    EXPECT_EQ(Dlg().GetWindowText(), "Tell-a-Friend");
    Dlg().SendMessage(WM_COMMAND, CImportContactsDlg::kNextId);
    PumpUntilIdle();
    EXPECT_FALSE(Dlg().IsWindowVisible());
    EXPECT_TRUE(m_host.mails.empty());

    Dlg().StartImport(EMode::SmsContacts);
    PumpUntilIdle();
    ASSERT_TRUE(Dlg().GetListPage().IsWindowVisible());
    Dlg().GetRun().OnBack();
    Dlg().ShowRun();
    PumpUntilIdle();
    EXPECT_FALSE(Dlg().IsWindowVisible());

    // The information page's Next starts the address book's reader, which
    // reports its progress to that page.
    Dlg().StartImport(EMode::ImportOutlook);
    PumpUntilIdle();
    EXPECT_EQ(Dlg().GetInfoPage().GetDlgItemText(CImportContactsInfoDlg::kTextId),
        "After you click 'Next', the contacts of your desktop's address book are read.");
    Dlg().SendMessage(WM_COMMAND, CImportContactsDlg::kNextId);
    EXPECT_EQ(m_owner.hProgress, Dlg().GetInfoPage().GetSafeHwnd());
    EXPECT_FALSE(Dlg().GetDlgItem(CImportContactsDlg::kNextId)->IsWindowEnabled());
    CWnd* pWait = Dlg().GetInfoPage().GetDlgItem(CImportContactsInfoDlg::kWaitId);
    ASSERT_NE(pWait, nullptr);
    Dlg().GetInfoPage().SendMessage(
        COutlookContactsImporter::kProgressMsg, COutlookContactsImporter::kProgressBegin, 3);
    EXPECT_TRUE(pWait->IsWindowVisible());
    // The reader read nothing to take: no more waiting, and Next tries again.
    Dlg().ShowFailedRead();
    PumpUntilIdle();
    EXPECT_TRUE(Dlg().IsWindowVisible());
    EXPECT_TRUE(Dlg().GetInfoPage().IsWindowVisible());
    EXPECT_FALSE(pWait->IsWindowVisible());
    EXPECT_TRUE(Dlg().GetDlgItem(CImportContactsDlg::kNextId)->IsWindowEnabled());
    Dlg().SendMessage(WM_COMMAND, CImportContactsDlg::kNextId);
    EXPECT_FALSE(Dlg().GetDlgItem(CImportContactsDlg::kNextId)->IsWindowEnabled());
}

// The add-contact dialog's answer reaches the SMS picker: while it shows,
// the contact's mobile number joins the list ticked, and every answer goes
// on to the owner for its box.
TEST_F(ImportContactsDlgTest, AContactAddedWhileTheSmsPickerShowsJoinsItsList)
{
    TContact ann;
    ann.kind = TContact::kPhone;
    ann.userName = "Ann Lee";
    ann.numberTypes[0] = TContact::kTypeMobile;
    ann.numbers[0] = "+31612345678";
    m_host.stored = {ann};
    const auto answerAdd = [&](const std::string& sName, const std::string& sMobile, uint16_t uiStatus) {
        auto pPayload = std::make_unique<TKernelMessagePayload>();
        pPayload->pMessage = std::make_unique<CVoipSignalingMessageV2>(Result(1));
        pPayload->pMessage->HasUserInfoV2 = true;
        pPayload->pMessage->UserInfoV2.sUsername = sName;
        pPayload->pMessage->UserInfoV2.aPhoneNumbers[1] = {CVoipSignalingMessageV2::pntMobile, sMobile};
        SendNotifyMessage(
            Dlg().GetSafeHwnd(), CImportContactsDlg::kAddedContactMsg, WParam(4, uiStatus), 0, std::move(pPayload));
        PumpUntilIdle();
    };
    Dlg().StartImport(EMode::SmsContacts);
    Dlg().GetRun().FillSmsNumbers("", "", true);
    Dlg().ShowRun();
    PumpUntilIdle();
    ASSERT_TRUE(Dlg().GetListPage().IsWindowVisible());
    EXPECT_EQ(ShownTicks(), (std::vector<bool> {false}));

    answerAdd("Bob Day", "+31 6 8765 4321", 0);
    ASSERT_EQ(Tree()->topLevelItemCount(), 2);
    EXPECT_EQ(Tree()->topLevelItem(1)->text(0).toStdString(), "Bob Day <+31687654321>");
    EXPECT_EQ(ShownTicks(), (std::vector<bool> {false, true}));
    EXPECT_EQ(Dlg().GetRun().GetList(CImportRun::kSmsPicks), (std::vector<std::string> {"Bob Day <+31687654321>"}));
    // No answer in time: nothing joins.
    answerAdd("Cy", "+31611111111", 1);
    EXPECT_EQ(Tree()->topLevelItemCount(), 2);

    // Once the picker is closed nothing joins; the owner still shows the
    // answer.
    Dlg().SendMessage(WM_CLOSE);
    PumpUntilIdle();
    ASSERT_FALSE(Dlg().IsWindowVisible());
    const size_t uiRows = Dlg().GetRun().GetRows().size();
    answerAdd("Dee", "+31622222222", 0);
    EXPECT_EQ(Dlg().GetRun().GetRows().size(), uiRows);
    SendNotifyMessage(Dlg().GetSafeHwnd(), CImportContactsDlg::kAddedContactMsg, WParam(4, 1), 0, nullptr);
    PumpUntilIdle();
    const std::string sAnswered = std::to_string(WParam(4, 0));
    const std::string sLate = std::to_string(WParam(4, 1));
    EXPECT_EQ(m_owner.addResults,
        (std::vector<std::string> {sAnswered + " answer", sLate + " answer", sAnswered + " answer", sLate + " none"}));
}

// Answers reach the run through the window by query id: after Cancel the
// late answer of the cancelled search lists nobody.
TEST_F(ImportContactsDlgTest, CancelDropsTheLateSearchAnswer)
{
    Dlg().StartImport(EMode::ImportOutlook);
    Dlg().GetRun().AddImportedRecords({Person("Ann", "ann@example.org")});
    Dlg().ShowRun();
    const uint16_t uiQuery = m_host.uiLastQuery;
    ASSERT_NE(uiQuery, 0);
    Dlg().SendMessage(WM_COMMAND, IDCANCEL);
    PumpUntilIdle();
    EXPECT_EQ(m_host.cancelled, (std::vector<uint16_t> {uiQuery}));
    AnswerSearch(Users({"ann"}), uiQuery);
    EXPECT_EQ(Dlg().GetRun().GetContactCount(), 0u);
    EXPECT_FALSE(Dlg().IsWindowVisible());
}

} // namespace
} // namespace Zeq::Ng
