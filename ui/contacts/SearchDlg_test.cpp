/*
 * Drives the contact search dialog through its real widgets, with a fake kernel and a recording
 * owner in place of the program's. A test types and clicks, sends the kernel's answers to the
 * window as messages, and then compares what the dialog shows with what the kernel, the owner and
 * the message-box log recorded. The dialog, kernel and owner are static and live for the whole
 * suite. SetUp resets them, so each test's first sent search has query id 1. Steps end by pumping
 * the event queue, because the expectations read state that handlers change.
 */
#include "ui/contacts/SearchDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>

#include "client/kernel/TranslatedStrings.h"
#include "platform/ui/Resources.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/LoggedMessageBoxes.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"
#include "ui/contacts/SearchTesting.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;
using Users = std::vector<CVoipSignalingMessageV2::IEUserInfoV2>;

// One dialog for the suite, as the main window keeps one: Show resets it
// for each test (filling its country list takes long under the sanitizers).
class SearchDlgTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Resource tables are in place while the dialog is first built and shown, then taken out
        // below; SetUp installs them again for each test.
        Resources::InstallClientResources();
        s_pKernel = new CFakeSearchKernel;
        s_pOwner = new CRecordingSearchOwner;
        // The dialog works on these two objects by reference, so they are created before it and
        // deleted after it.
        s_pDialog = new CSearchDlg(*s_pKernel, *s_pOwner, nullptr);
        s_pDialog->Show("");
        SetResourceTables(nullptr);
    }
    static void TearDownTestSuite()
    {
        // Reverse order of creation: the dialog goes while its kernel and owner still exist. The
        // pump afterwards handles what the deletion left in the queue.
        delete s_pDialog;
        delete s_pOwner;
        delete s_pKernel;
        PumpUntilIdle();
    }
    // Resets the kernel and owner by assigning fresh values to the same objects. Replacing the
    // objects would leave the dialog and the fixture's references pointing at deleted ones.
    void SetUp() override
    {
        Resources::InstallClientResources();
        *s_pKernel = CFakeSearchKernel();
        *s_pOwner = CRecordingSearchOwner();
        SetMessageBoxes(&m_boxes);
        m_dialog.Show("");
        PumpUntilIdle();
    }
    void TearDown() override
    {
        // Closing cancels a search a test left running, so its query does not reach into the next
        // test.
        m_dialog.CloseIfVisible();
        // m_boxes belongs to this fixture object and is destroyed with it, so it must be taken out
        // before the next test.
        SetMessageBoxes(nullptr);
        SetResourceTables(nullptr);
        PumpUntilIdle();
    }

    void Type(UINT uiId, const std::string& sText)
    {
        m_dialog.SetDlgItemText(uiId, sText);
        PumpUntilIdle();
    }
    // Sends a mouse press and release to the widget instead of calling the handler, so the
    // button's own reaction is tested too.
    void Click(UINT uiId)
    {
        QTest::mouseClick(WidgetOf(*m_dialog.GetDlgItem(uiId)), Qt::LeftButton);
        PumpUntilIdle();
    }
    // The kernel's answer to the search of that id; kind 1 is the time-out.
    void Answer(uint16_t uiId, std::unique_ptr<TKernelMessagePayload> pAnswer, WPARAM uiKind = 0)
    {
        // Packs wParam as the kernel does, with the query id in the high word. Id 2 with kind 1
        // gives 0x20001.
        SendNotifyMessage(m_dialog.GetSafeHwnd(), CSearchDlg::kAnswerMsg, (WPARAM(uiId) << 16) | uiKind, 0,
            std::move(pAnswer));
        PumpUntilIdle();
    }
    bool Shown(UINT uiId) { return m_dialog.GetDlgItem(uiId)->IsWindowVisible(); }
    bool Enabled(UINT uiId) { return m_dialog.GetDlgItem(uiId)->IsWindowEnabled(); }
    std::string Count() { return m_dialog.GetResults().GetDlgItemText(CSearchResultsDlg::kCountId); }

    static CFakeSearchKernel* s_pKernel;
    static CRecordingSearchOwner* s_pOwner;
    static CSearchDlg* s_pDialog;
    // Must stay declared before m_boxes, which is constructed with it. An entry reads "box", the
    // title, the text and the flags as a decimal number, separated by bars.
    std::vector<std::string> m_log;
    CLoggedMessageBoxes m_boxes {m_log, "box"};
    // Bound anew for each test's fixture object; the suite set-up has filled the static pointers
    // by then.
    CFakeSearchKernel& m_kernel = *s_pKernel;
    CRecordingSearchOwner& m_owner = *s_pOwner;
    CRecordingContactsImport m_import;
    CSearchDlg& m_dialog = *s_pDialog;
};

CFakeSearchKernel* SearchDlgTest::s_pKernel = nullptr;
CRecordingSearchOwner* SearchDlgTest::s_pOwner = nullptr;
CSearchDlg* SearchDlgTest::s_pDialog = nullptr;

// Follows one search from typing to the limit: users arriving keep it running, and only the limit
// answer ends it.
TEST_F(SearchDlgTest, ThreeUsersThenTheResultLimit)
{
    EXPECT_TRUE(m_dialog.IsCollapsed());
    Type(CSearchDlg::kNameId, "bo");
    Click(CSearchDlg::kSearchButton);
    // An assertion and not an expectation, since the next line indexes the first element.
    ASSERT_EQ(m_kernel.searches.size(), 1u);
    EXPECT_EQ(m_kernel.searches[0].sText1, "bo");
    EXPECT_TRUE(m_dialog.IsSearching());
    EXPECT_TRUE(Shown(CSearchDlg::kStopButton));
    EXPECT_FALSE(Shown(CSearchDlg::kSearchButton));
    EXPECT_FALSE(Enabled(CSearchDlg::kNameId));
    EXPECT_TRUE(Shown(CSearchDlg::kSearchingId));

    Answer(1, SearchAnswer(1, 0, Users {FoundUser("bob"), FoundUser("bobby"), FoundUser("boris")}));
    EXPECT_FALSE(m_dialog.IsCollapsed());
    EXPECT_EQ(m_dialog.GetResults().GetCount(), 3);
    EXPECT_EQ(Count(), "3 users found");
    EXPECT_TRUE(m_dialog.IsSearching()) << "more answers may follow";

    // The second argument 1 marks the limit; with 0 there, the same empty answer is the ordinary
    // end of a search. The rows stay, a warning appears and the dialog cancels the query.
    Answer(1, SearchAnswer(1, 1, {}));
    EXPECT_EQ(m_dialog.GetResults().GetCount(), 3);
    ASSERT_EQ(m_log.size(), 1u);
    EXPECT_EQ(m_log[0], "box ZeriDarevo | " + LoadTranslatedString(290) + " | " + std::to_string(MB_OK | MB_ICONWARNING));
    EXPECT_FALSE(m_dialog.IsSearching());
    EXPECT_FALSE(Shown(CSearchDlg::kSearchingId));
    EXPECT_EQ(m_kernel.cancelled, std::vector<uint16_t> {1});
}

// Runs one search per table row and checks how an ordinary end looks: the list, a text in its
// place, or an invitation with the dialog still collapsed.
TEST_F(SearchDlgTest, TheEndOfASearchThatFoundNothingOrSome)
{
    struct TCase
    {
        const char* pszWhat;
        const char* pszName;
        // 0 leaves the country list as Show set it.
        uint16_t uiCountry;
        // Above 0, two users are sent before the end; at 0, only the end.
        int iUsers;
        // The text shown instead of the list; empty when the list shows.
        std::string sText;
        const char* pszImport;
        bool bCollapsed;
    };
    const TCase cases[] = {
        {"users found", "bo", 0, 2, "", "", false},
        {"an unknown name", "zed", 0, 0, FormatTranslatedString(448, "zed"), "", false},
        {"markup in the name shows as typed", "<b>x", 0, 0, FormatTranslatedString(448, "&lt;b&gt;x"), "", false},
        {"nobody of a country", "", 31, 0, LoadTranslatedString(464), "", false},
        {"an unknown e-mail address is invited", "ann@example.org", 0, 0, "", "3 ann@example.org", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        // SetUp runs once for the whole test, so each case resets the dialog and the recorded
        // imports itself.
        m_dialog.Show("");
        m_import.starts.clear();
        Type(CSearchDlg::kNameId, c.pszName);
        if (c.uiCountry != 0) {
            auto& country = static_cast<CCountryComboBox&>(*m_dialog.GetDlgItem(CSearchDlg::kCountryId));
            country.SelectCountry(static_cast<CVoipCommonTypes::ECountry>(c.uiCountry));
        }
        Click(CSearchDlg::kSearchButton);
        // The kernel is not reset between cases and its ids run on, so the answer must use the id
        // just given out.
        const uint16_t uiId = m_kernel.uiLastId;
        if (c.iUsers > 0)
            Answer(uiId, SearchAnswer(1, 0, Users {FoundUser("bob"), FoundUser("bobby")}));
        Answer(uiId, SearchAnswer(1, 0, {}));
        EXPECT_EQ(m_dialog.GetResults().GetMessageHtml(), c.sText);
        EXPECT_EQ(m_dialog.GetResults().GetList().IsWindowVisible(), c.iUsers > 0);
        EXPECT_EQ(m_import.starts, c.pszImport[0] == '\0' ? std::vector<std::string>() : std::vector<std::string> {c.pszImport});
        EXPECT_EQ(m_dialog.IsCollapsed(), c.bCollapsed);
        EXPECT_FALSE(m_dialog.IsSearching());
    }
    // Checked once for all cases: none of these endings opens a message box.
    EXPECT_TRUE(m_log.empty());
}

TEST_F(SearchDlgTest, WhatIsNotSentAndWhatFails)
{
    // Nothing typed or chosen: the help text, and nothing goes out.
    Click(CSearchDlg::kSearchButton);
    EXPECT_EQ(m_dialog.GetResults().GetMessageHtml(), LoadTranslatedString(458));
    EXPECT_TRUE(m_kernel.searches.empty());

    // Three failures in a row with the same name: not logged on, refused by the kernel, then sent
    // but answered with an error. The first two use up no query id, so the third search is query
    // 1.
    m_kernel.bLoggedOn = false;
    Type(CSearchDlg::kNameId, "bob");
    Click(CSearchDlg::kSearchButton);
    m_kernel.bLoggedOn = true;
    m_kernel.bRefuse = true;
    Click(CSearchDlg::kSearchButton);
    m_kernel.bRefuse = false;
    Click(CSearchDlg::kSearchButton);
    // A first argument of 4, where the other tests pass 1, must end the search with text 450.
    Answer(1, SearchAnswer(4, 0, {}));
    EXPECT_EQ(m_log, (std::vector<std::string> {"box ZeriDarevo | The client is not logged on | 0",
                         "box ZeriDarevo | Failed to start search | 0",
                         "box ZeriDarevo | " + LoadTranslatedString(450) + " | 0"}));
    EXPECT_TRUE(m_dialog.IsCollapsed());
    EXPECT_FALSE(m_dialog.IsSearching());
    EXPECT_TRUE(Shown(CSearchDlg::kSearchButton));
}

TEST_F(SearchDlgTest, ATimeOutKeepsTheRowsAndStaleAnswersChangeNothing)
{
    Type(CSearchDlg::kNameId, "bo");
    Click(CSearchDlg::kSearchButton);
    // Stopping cancels query 1 and brings the search button back, so the next click starts query
    // 2.
    Click(CSearchDlg::kStopButton);
    EXPECT_EQ(m_kernel.cancelled, std::vector<uint16_t> {1});
    Click(CSearchDlg::kSearchButton);
    ASSERT_EQ(m_kernel.uiLastId, 2);

    // The stopped search's users and end, and another window's answer.
    Answer(1, SearchAnswer(1, 0, Users {FoundUser("old"), FoundUser("older")}));
    Answer(1, SearchAnswer(1, 0, {}));
    // Kind 1 would be a time-out for the running search, so this shows that the id is compared
    // before the kind is acted on.
    Answer(7, SearchAnswer(1, 0, {}), 1);
    EXPECT_EQ(m_dialog.GetResults().GetCount(), 0);
    EXPECT_TRUE(m_dialog.IsSearching());
    EXPECT_TRUE(Shown(CSearchDlg::kSearchingId));

    Answer(2, SearchAnswer(1, 0, Users {FoundUser("bob"), FoundUser("bobby")}));
    // A time-out carries no payload, so the dialog must not touch the pointer for kind 1. The two
    // rows stay and text 657 is shown.
    Answer(2, nullptr, 1);
    EXPECT_EQ(m_dialog.GetResults().GetCount(), 2);
    EXPECT_EQ(m_log, (std::vector<std::string> {"box ZeriDarevo | " + LoadTranslatedString(657) + " | 0"}));
    EXPECT_FALSE(m_dialog.IsSearching());
}

TEST_F(SearchDlgTest, GenderAndAgeWaitForAnotherCriterion)
{
    // Unchecked casts from the plain window type; both items must really be combo boxes.
    auto& gender = static_cast<CComboBox&>(*m_dialog.GetDlgItem(CSearchDlg::kGenderId));
    auto& age = static_cast<CComboBox&>(*m_dialog.GetDlgItem(CSearchDlg::kAgeId));
    EXPECT_FALSE(Enabled(CSearchDlg::kGenderId));
    EXPECT_FALSE(Enabled(CSearchDlg::kAgeId));
    Type(CSearchDlg::kCityId, "x");
    EXPECT_TRUE(Enabled(CSearchDlg::kGenderId));
    EXPECT_TRUE(Enabled(CSearchDlg::kAgeId));
    // Gender item 1 is read back as 2, so that criterion is not the item's index, while age item 6
    // is read back as 6.
    gender.SetCurSel(1);
    age.SetCurSel(6);
    EXPECT_EQ(m_dialog.ReadCriteria().uiGender, 2u);
    EXPECT_EQ(m_dialog.ReadCriteria().uiAgeRange, 6u);
    // Emptying the only other criterion disables both lists and also puts them back to item 0, so
    // no earlier choice lingers in a disabled list.
    Type(CSearchDlg::kCityId, "");
    EXPECT_FALSE(Enabled(CSearchDlg::kGenderId));
    EXPECT_EQ(gender.GetCurSel(), 0);
    EXPECT_EQ(age.GetCurSel(), 0);
}

// Five users more than the list holds arrive in one answer. AddUser drops them, and the ordinary
// end then gives the same warning as the limit answer.
TEST_F(SearchDlgTest, MoreUsersThanTheListHolds)
{
    Type(CSearchDlg::kNameId, "a");
    Click(CSearchDlg::kSearchButton);
    Users users;
    for (int i = 0; i < CSearchResultsDlg::kMaxRows + 5; ++i)
        users.push_back(FoundUser("user" + std::to_string(i)));
    Answer(1, SearchAnswer(1, 0, users));
    EXPECT_EQ(m_dialog.GetResults().GetCount(), CSearchResultsDlg::kMaxRows);
    Answer(1, SearchAnswer(1, 0, {}));
    EXPECT_EQ(m_log, (std::vector<std::string> {
                         "box ZeriDarevo | " + LoadTranslatedString(290) + " | " + std::to_string(MB_OK | MB_ICONWARNING)}));
}

TEST_F(SearchDlgTest, ShowResetsAndClosingCancels)
{
    Type(CSearchDlg::kNameId, "bo");
    Click(CSearchDlg::kSearchButton);
    Answer(1, SearchAnswer(1, 0, Users {FoundUser("bob"), FoundUser("bobby")}));
    // Returns true only when there was a visible dialog to close; the second call below finds
    // none. Closing also cancels the running query and closes the profile.
    EXPECT_TRUE(m_dialog.CloseIfVisible());
    EXPECT_FALSE(m_dialog.IsWindowVisible());
    EXPECT_EQ(m_kernel.cancelled, std::vector<uint16_t> {1});
    EXPECT_EQ(m_owner.calls, std::vector<std::string> {"close profile"});
    EXPECT_FALSE(m_dialog.CloseIfVisible());

    m_dialog.Show("carol");
    EXPECT_TRUE(m_dialog.IsWindowVisible());
    EXPECT_EQ(m_dialog.ReadCriteria().sName, "carol");
    EXPECT_EQ(m_dialog.GetResults().GetCount(), 0);
    EXPECT_TRUE(m_dialog.IsCollapsed());
    EXPECT_TRUE(Shown(CSearchDlg::kSearchButton));
}

// Escape on a result row closes the search window as anywhere else in it.
TEST_F(SearchDlgTest, EscapeOnAResultRowCloses)
{
    Type(CSearchDlg::kNameId, "bo");
    Click(CSearchDlg::kSearchButton);
    Answer(1, SearchAnswer(1, 0, Users {FoundUser("bob"), FoundUser("bobby")}));
    // The key goes to the list inside the results pane. The pane's OnCancel passes it on to its
    // parent, so the search window closes and not just the pane.
    QWidget* pList = WidgetOf(m_dialog.GetResults().GetList());
    pList->setFocus();
    QTest::keyClick(pList, Qt::Key_Escape);
    PumpUntilIdle();
    EXPECT_FALSE(m_dialog.IsWindowVisible());
    EXPECT_EQ(m_kernel.cancelled, std::vector<uint16_t> {1});
}

// Compares grabs of the dialog with stored images in three states: the filled-in form, a list of
// three rows, and the text for nothing found.
TEST_F(SearchDlgTest, LooksAsAPersonSeesIt)
{
    m_dialog.Show("bo");
    // Shown, the dialog is the active window, as on a desktop; the offscreen
    // platform leaves a dialog hidden and shown again inactive.
    QApplication::setActiveWindow(WidgetOf(m_dialog));
    ASSERT_TRUE(QTest::qWaitForWindowActive(WidgetOf(m_dialog)));
    PumpUntilIdle();
    EXPECT_TRUE(MatchesGolden(WidgetOf(m_dialog)->grab().toImage(), "search_form", {8, 80}));

    Click(CSearchDlg::kSearchButton);
    auto anna = FoundUser("anna");
    anna.aTexts[1] = "Utrecht";
    Answer(1, SearchAnswer(1, 0, Users {FoundUser("bob", "Bob B."), anna, FoundUser("riva123", "Echo")}));
    Answer(1, SearchAnswer(1, 0, {}));
    EXPECT_TRUE(MatchesGolden(WidgetOf(m_dialog)->grab().toImage(), "search_three_rows", {8, 120}));

    m_dialog.Show("zed");
    Click(CSearchDlg::kSearchButton);
    // Show resets the dialog but not the kernel, so this test's second search is query 2.
    Answer(2, SearchAnswer(1, 0, {}));
    EXPECT_TRUE(MatchesGolden(WidgetOf(m_dialog)->grab().toImage(), "search_nothing_found", {8, 120}));
}

} // namespace
} // namespace Zeq::Ng
