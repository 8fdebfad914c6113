/*
 * Checks the wizard's entry table field by field, then drives the flow over fake pages that never
 * get a window. The page hooks and the wizard calls that matter for order write to one shared log,
 * so a test can compare the exact sequence of notifications. Tests set the fakes' public flags
 * first, run one step, and then read the log, the current index and the entry last displayed.
 * Expected positions follow from the table's relative steps, so changing one step usually moves
 * several tests.
 */
#include "ui/dialogs/GettingStartedFlow.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/panes/ChildDialog.h"

namespace Zeq::Ng {
namespace {

using TLog = std::vector<std::string>;
using P = EWizardPage;

// Indexed by the value of EWizardPage, so the names must stay in the enum's order. The fakes use
// the same index to name their pages.
constexpr const char* kPageNames[] = {"Introduction", "Logon", "CreateAccount", "Suggestions", "Busy", "Bandwidth",
    "AudioWelcome", "Speaker", "Microphone", "Verify", "AudioFinish", "TestCall", "Finished"};

// A page kind added after Finished needs its own name first, as the index is not checked.
std::string NameOf(P ePage)
{
    return kPageNames[static_cast<int>(ePage)];
}

// The entry table, written from the wizard's description.
TEST(GettingStartedTable, HoldsTheFifteenEntries)
{
    // The numeric columns stand in the order in which the comparison below lists the entry's
    // steps.
    struct TRow
    {
        const char* pszTitle;
        P ePage;
        bool bPrevious, bNext, bSkip, bAbort;
        int iPrevious, iNext, iSkip, iDone, iFailed, iDiverted, iNewUser;
        const char* pszNext;
    };
    // Steps count from the row's own index. Row 1 (Logon) goes on by 3 to row 4 (Busy) and skips
    // by 4 to row 5. Busy goes to 4 + 1 = 5 when done, to 4 - 4 = 0 on failure and to 4 - 1 = 3
    // when diverted. Inserting a row therefore means adjusting every step that crosses it.
    const TRow rows[] = {
        {"Introduction", P::Introduction, false, true, false, false, -1, 1, 0, 0, 0, 0, 1, "Next >"},
        {"1. Logon to your account", P::Logon, true, false, true, false, -1, 3, 4, 0, 0, 0, 0, "Logon >"},
        {"1. Create an account", P::CreateAccount, true, false, true, false, -2, 2, 3, 0, 0, 0, 0, "Register >"},
        {"1. Create an account (suggestions)", P::Suggestions, true, true, false, false, -1, 1, 0, 0, 0, 0, 0,
            "Next >"},
        {"1. Busy, Please wait...", P::Busy, false, false, false, true, -1, 1, 0, 1, -4, -1, 0, "Next >"},
        {"2. Test your bandwidth", P::Bandwidth, true, true, true, false, -5, 1, 3, 0, 0, 0, 0, "Start >"},
        {"2. Testing your bandwidth", P::Bandwidth, false, false, false, true, -1, 1, 0, 1, 1, 0, 0, "Next >"},
        {"2. Tested your bandwidth", P::Bandwidth, true, true, false, false, -2, 1, 0, 0, 0, 0, 0, "Next >"},
        {"3. Configure your audio devices (1/5)", P::AudioWelcome, true, true, true, false, -3, 1, 5, 0, 0, 0, 0,
            "Next >"},
        {"3. Configure your audio devices (2/5)", P::Speaker, true, true, false, false, -1, 1, 0, 0, 0, 0, 0, "Next >"},
        {"3. Configure your audio devices (3/5)", P::Microphone, true, true, false, false, -1, 1, 0, 0, 0, 0, 0,
            "Next >"},
        {"3. Configure your audio devices (4/5)", P::Verify, true, true, false, false, -1, 1, 0, 0, 0, 0, 0, "Next >"},
        {"3. Configure your audio devices (5/5)", P::AudioFinish, true, true, false, false, -1, 1, 0, 0, 0, 0, 0,
            "Next >"},
        {"4. Make a testcall", P::TestCall, true, true, true, false, -5, 1, 1, 0, 0, 0, 0, "Next >"},
        {"6. Finished", P::Finished, false, true, false, false, -1, 1, 0, 0, 0, 0, 0, "Finish"},
    };
    // Neither logged on nor newly registered: the plain form of entry 0, which the first row
    // describes.
    const TWizardTable table = BuildWizardTable(false, false);
    // Must stop the test on a mismatch, because the loop indexes rows by the table's size.
    ASSERT_EQ(std::size(rows), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        const TRow& r = rows[i];
        const TWizardEntry& e = table[i];
        SCOPED_TRACE("entry " + std::to_string(i));
        EXPECT_EQ(e.sTitle, r.pszTitle);
        EXPECT_EQ(e.ePage, r.ePage);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((std::array {e.bPrevious, e.bNext, e.bSkip, e.bAbort}),
            (std::array {r.bPrevious, r.bNext, r.bSkip, r.bAbort}));
        EXPECT_EQ((std::array {e.iPreviousStep, e.iNextStep, e.iSkipStep, e.iDoneStep, e.iFailedStep,
                      e.iDivertedStep, e.iNewUserStep}),
            (std::array {r.iPrevious, r.iNext, r.iSkip, r.iDone, r.iFailed, r.iDiverted, r.iNewUser}));
        EXPECT_EQ(e.sNextText, r.pszNext);
    }
}

// Entry 0 by the log-on state: skip and steps.
TEST(GettingStartedTable, TheIntroductionDependsOnTheLogOn)
{
    struct TCase
    {
        bool bLoggedOn, bNewAccount, bSkip;
        int iNext, iSkip, iNewUser;
    };
    // A new user's Next adds both steps: 0 + 1 + 1 = 2, the account form. Logged on already, the
    // entry offers a skip by 5 to the bandwidth step. With a new account as well, Next itself goes
    // 5 and the new-user step must be 0, or the flow would land on 6. A new account without a
    // log-on changes nothing.
    const TCase cases[] = {
        {false, false, false, 1, 0, 1},
        {false, true, false, 1, 0, 1},
        {true, false, true, 1, 5, 1},
        {true, true, false, 5, 0, 0},
    };
    for (const TCase& c : cases) {
        const TWizardEntry e = BuildWizardTable(c.bLoggedOn, c.bNewAccount)[0];
        SCOPED_TRACE(std::to_string(c.bLoggedOn) + std::to_string(c.bNewAccount));
        EXPECT_TRUE(e.bNext);
        EXPECT_FALSE(e.bPrevious);
        EXPECT_EQ(e.bSkip, c.bSkip);
        EXPECT_EQ((std::array {e.iNextStep, e.iSkipStep, e.iNewUserStep}), (std::array {c.iNext, c.iSkip, c.iNewUser}));
    }
}

// A page without a window: the notifications go to the log, the state queries answer from the
// public flags and are not logged.
class CFakePage : public CChildDialog
{
public:
    CFakePage()
        : CChildDialog(0, nullptr)
    {
    }
    void OnPageActivated() override { Log("enter"); }
    // With bStopsOnAbort cleared the page stays busy after the abort, like a task that needs time
    // to stop; the test then ends it by clearing bBusy.
    void OnPageAbort() override
    {
        Log("abort");
        if (bStopsOnAbort)
            bBusy = false;
    }
    void OnPageBack() override { Log("back"); }
    // Logged even when the page refuses, so a refused step still leaves one line.
    bool CanLeavePage(int iDirection) override
    {
        Log(iDirection == kForward ? "leave forward" : "leave back");
        return bLeave;
    }
    bool IsPageSucceeded() override { return bDone; }
    bool IsPageFailed() override { return bFailed; }
    bool IsPageDiverted() override { return bDiverted; }
    bool IsPageBusy() override { return bBusy; }

    // Must be set before the first hook runs, as Log uses it unchecked; the constructor of
    // CFakePages does so.
    TLog* pLog = nullptr;
    std::string sName;
    // The defaults describe a page at rest that may be left, so a test sets only what differs.
    bool bLeave = true;
    bool bDone = false;
    bool bFailed = false;
    bool bDiverted = false;
    bool bBusy = false;
    bool bStopsOnAbort = true;

private:
    void Log(const std::string& sWhat) { pLog->push_back(sWhat + " " + sName); }
};

// Stands in for the wizard. The flags are what the flow asks for; the log is what it told the
// wizard and its pages.
class CFakePages : public IGettingStartedPages
{
public:
    CFakePages()
    {
        for (size_t i = 0; i < m_pages.size(); ++i) {
            // The pages keep the address of this object's log, so a copy of the fakes would still
            // write to the original's.
            m_pages[i].pLog = &log;
            m_pages[i].sName = kPageNames[i];
        }
    }
    bool IsLoggedOn() override { return bLoggedOn; }
    bool IsNewAccountRegistered() override { return bNewAccount; }
    CChildDialog& Page(P ePage) override { return Fake(ePage); }
    bool IsExistingUserChosen() override { return bExistingUser; }
    bool HasLogonCredentials() override { return bCredentials; }
    void PreparePage(P ePage, P eFrom, bool bForward, bool) override
    {
        // Records the direction only when it is forward; the log-on mode is left out, and tests
        // read it from the flow.
        log.push_back("prepare " + NameOf(ePage) + " from " + NameOf(eFrom) + (bForward ? " forward" : ""));
    }
    void HideIntroductionChoice() override { log.push_back("hide choice"); }
    void MakeSuggestions() override { log.push_back("suggestions"); }
    int GetLastConnectionEvent() override { return iLastEvent; }
    void ShowLogonFailure() override { log.push_back("failure box"); }
    // Keeps a copy instead of a log line, so the expected logs hold notifications only. The copy
    // carries this display's changes, such as a hidden Next.
    void Display(const TWizardEntry& entry, P) override { shown = entry; }
    void End(int iResult) override { log.push_back("end " + std::to_string(iResult)); }

    CFakePage& Fake(P ePage) { return m_pages[static_cast<size_t>(ePage)]; }

    TLog log;
    TWizardEntry shown;
    bool bLoggedOn = false;
    bool bNewAccount = false;
    bool bExistingUser = false;
    bool bCredentials = false;
    // Neither the logged-on event (2) nor the failed one (18), so a poll finds no answer until a
    // test changes it.
    int iLastEvent = 4;

private:
    // One fake for each page kind; the size must follow EWizardPage, since Fake indexes by the
    // kind.
    std::array<CFakePage, 13> m_pages;
};

// Each test gets a fresh flow over fresh fakes, but must call Start itself before it steps.
class GettingStartedFlowTest : public ::testing::Test
{
protected:
    // What the flow did since the mark: notifications and the entry now.
    TLog Since(size_t uiMark) const { return TLog(m_pages.log.begin() + static_cast<long>(uiMark), m_pages.log.end()); }
    // Runs one step; the notifications it gave, without the prepares.
    TLog Step(void (CGettingStartedFlow::*pAction)())
    {
        // Taken before the action, so notifications from an earlier GoToEntry or Start stay out of
        // the result.
        const size_t uiMark = m_pages.log.size();
        (m_flow.*pAction)();
        TLog result;
        // Searching backwards from position 0 matches only at the start, which makes this a prefix
        // test. A test that needs a prepare line looks in the whole log instead.
        for (const std::string& s : Since(uiMark))
            if (s.rfind("prepare ", 0) != 0)
                result.push_back(s);
        return result;
    }

    // Declared before the flow, which holds a reference to it.
    CFakePages m_pages;
    CGettingStartedFlow m_flow {m_pages};
    // These let a test write Step(Next) instead of naming the member function each time.
    static constexpr auto Next = &CGettingStartedFlow::Next;
    static constexpr auto Previous = &CGettingStartedFlow::Previous;
    static constexpr auto Skip = &CGettingStartedFlow::Skip;
    static constexpr auto Poll = &CGettingStartedFlow::Poll;
};

// An existing user logs on, tests the bandwidth, sets up the audio, makes
// the test call and finishes.
TEST_F(GettingStartedFlowTest, AnExistingUserGoesThroughEveryStep)
{
    m_flow.Start();
    EXPECT_EQ(m_flow.GetCurrentIndex(), 0);
    EXPECT_FALSE(m_pages.shown.bSkip);
    m_pages.bExistingUser = true;
    // 0 + 1 = 1: an existing user's step leaves out the new-user addition.
    EXPECT_EQ(Step(Next), (TLog {"leave forward Introduction", "enter Logon"}));
    EXPECT_EQ(m_flow.GetCurrentIndex(), 1);
    // Next ("Logon >") only once name and password are filled.
    EXPECT_FALSE(m_pages.shown.bNext);
    m_pages.bCredentials = true;
    // Shows the same entry again, because whether Next is offered is worked out when an entry is
    // displayed.
    m_flow.GoToEntry(1);
    EXPECT_TRUE(m_pages.shown.bNext);
    EXPECT_EQ(m_pages.shown.sNextText, "Logon >");
    EXPECT_EQ(Step(Next), (TLog {"leave forward Logon", "enter Busy"}));
    EXPECT_EQ(m_flow.GetCurrentIndex(), 4);
    EXPECT_TRUE(m_pages.shown.IsPolled());
    // Nothing yet: the busy page stays.
    EXPECT_EQ(Step(Poll), TLog {});
    EXPECT_EQ(m_flow.GetCurrentIndex(), 4);
    // The busy page itself reports nothing here; the kernel's event alone moves the flow on, to 4
    // + 1 = 5.
    m_pages.iLastEvent = CGettingStartedFlow::kLoggedOnEvent;
    m_pages.bLoggedOn = true;
    Step(Poll);
    EXPECT_EQ(m_flow.GetCurrentIndex(), 5);
    EXPECT_TRUE(m_flow.IsLogonMode());
    // Entries 5, 6 and 7 share the bandwidth page, so the page left and the page entered have the
    // same name. Entering entry 6 is what starts the test.
    EXPECT_EQ(Step(Next), (TLog {"leave forward Bandwidth", "enter Bandwidth"}));
    EXPECT_EQ(m_flow.GetCurrentIndex(), 6);
    // A failed test still shows its result.
    m_pages.Fake(P::Bandwidth).bFailed = true;
    // Entry 6 has the same step, 1, for done and for failed, so both end at 7.
    Step(Poll);
    EXPECT_EQ(m_flow.GetCurrentIndex(), 7);
    const P audio[] = {P::AudioWelcome, P::Speaker, P::Microphone, P::Verify, P::AudioFinish, P::TestCall,
        P::Finished};
    // Entries 8 to 14 follow one another by steps of 1, from the result at 7 to the last page.
    for (P ePage : audio) {
        const int iBefore = m_flow.GetCurrentIndex();
        // Read before the step, as the shown entry changes with it.
        const std::string sLeft = NameOf(m_flow.GetShownEntry().ePage);
        EXPECT_EQ(Step(Next), (TLog {"leave forward " + sLeft, "enter " + NameOf(ePage)}));
        EXPECT_EQ(m_flow.GetCurrentIndex(), iBefore + 1);
    }
    // The audio step's devices go to the main window on the way to the
    // test call.
    EXPECT_NE(std::find(m_pages.log.begin(), m_pages.log.end(), "prepare TestCall from AudioFinish forward"),
        m_pages.log.end());
    EXPECT_EQ(m_pages.shown.sNextText, "Finish");
    // The last entry's step would lead to 15, outside the table; the flow ends the wizard with
    // result 2 instead.
    EXPECT_EQ(Step(Next), (TLog {"leave forward Finished", "end 2"}));
}

// A new user signs up; a taken name leads to the suggestions and back.
TEST_F(GettingStartedFlowTest, ANewUserSignsUpThroughTheSuggestions)
{
    m_flow.Start();
    // The fake's default is a new user: 0 + 1 + 1 = 2.
    EXPECT_EQ(Step(Next), (TLog {"leave forward Introduction", "enter CreateAccount"}));
    EXPECT_EQ(m_flow.GetCurrentIndex(), 2);
    EXPECT_EQ(m_pages.shown.sNextText, "Register >");
    EXPECT_FALSE(m_flow.IsLogonMode());
    EXPECT_EQ(Step(Next), (TLog {"leave forward CreateAccount", "enter Busy"}));
    EXPECT_EQ(m_flow.GetCurrentIndex(), 4);
    m_pages.Fake(P::Busy).bDiverted = true;
    // 4 - 1 = 3. The suggestions are made, but the page gets no enter notification when a
    // diversion leads to it.
    EXPECT_EQ(Step(Poll), (TLog {"suggestions"}));
    EXPECT_EQ(m_flow.GetCurrentIndex(), 3);
    // Cleared before the busy page shows again, or the next poll would divert once more.
    m_pages.Fake(P::Busy).bDiverted = false;
    EXPECT_EQ(Step(Next), (TLog {"leave forward Suggestions", "enter Busy"}));
    EXPECT_EQ(m_flow.GetCurrentIndex(), 4);
    m_pages.Fake(P::Busy).bDone = true;
    Step(Poll);
    EXPECT_EQ(m_flow.GetCurrentIndex(), 5);
    // Log-on mode is set although the user came by signing up.
    EXPECT_TRUE(m_flow.IsLogonMode());
}

// A refused or failed log-on goes back to the Introduction; the failure the
// main window kept shows once the wizard is there.
TEST_F(GettingStartedFlowTest, AFailureReturnsToTheIntroduction)
{
    struct TCase
    {
        bool bFailed;
        int iEvent;
        TLog expected;
    };
    // Both cases go back by 4 to entry 0. A failure the page itself reports gives no further box,
    // while one known only from the kernel's event does.
    const TCase cases[] = {
        {true, 4, {}},
        {false, CGettingStartedFlow::kLogonFailedEvent, {"failure box"}},
    };
    for (const TCase& c : cases) {
        // Starts the same flow again, so each case begins at entry 0 with a new table.
        m_flow.Start();
        m_pages.bExistingUser = true;
        Step(Next);
        // The credentials are not filled, which hides the button but does not stop Next itself
        // from reaching the busy entry.
        Step(Next);
        ASSERT_EQ(m_flow.GetCurrentIndex(), 4);
        m_pages.Fake(P::Busy).bFailed = c.bFailed;
        m_pages.iLastEvent = c.iEvent;
        EXPECT_EQ(Step(Poll), c.expected);
        EXPECT_EQ(m_flow.GetCurrentIndex(), 0);
        // Both answers are reset, so that the next case fails only for its own reason.
        m_pages.Fake(P::Busy).bFailed = false;
        m_pages.iLastEvent = 4;
    }
}

// Signed up and logged on: entry 0 is rebuilt once the bandwidth step
// shows, so going back finds no account step.
TEST_F(GettingStartedFlowTest, LoggedOnWithANewAccountRebuildsTheIntroduction)
{
    m_flow.Start();
    Step(Next);
    Step(Next);
    ASSERT_EQ(m_flow.GetCurrentIndex(), 4);
    // Both flags must be set before the poll: the rebuilt form of entry 0 needs a log-on and a new
    // account together.
    m_pages.bNewAccount = true;
    m_pages.bLoggedOn = true;
    m_pages.Fake(P::Busy).bDone = true;
    // No enter line for the bandwidth page: its start entry shows without a notification, as that
    // would start a test.
    EXPECT_EQ(Step(Poll), (TLog {"hide choice"}));
    EXPECT_EQ(m_flow.GetCurrentIndex(), 5);
    // Read from the table rather than the shown copy, because the change must last for later
    // visits.
    EXPECT_EQ(m_flow.GetTable()[0].iNextStep, 5);
    EXPECT_EQ(m_flow.GetTable()[0].iNewUserStep, 0);
    EXPECT_EQ(Step(Previous), (TLog {"leave back Bandwidth", "back Bandwidth", "enter Introduction"}));
    EXPECT_EQ(m_flow.GetCurrentIndex(), 0);
    // Next leads to the bandwidth step without starting a test; the choice
    // is hidden only once.
    m_pages.bExistingUser = true;
    // 0 + 5 + 0 = 5. An existing user is chosen, as hiding the choice would do in the real page.
    EXPECT_EQ(Step(Next), (TLog {"leave forward Introduction"}));
    EXPECT_EQ(m_flow.GetCurrentIndex(), 5);
    EXPECT_FALSE(m_flow.IsLogonMode());
}

// "< Previous" into the bandwidth step shows its start page without a test.
TEST_F(GettingStartedFlowTest, PreviousIntoTheBandwidthStepStartsNoTest)
{
    m_flow.Start();
    struct TCase
    {
        int iFrom;
        TLog expected;
    };
    // From 8 by -3 and from 7 by -2 the flow lands on 5, where no enter may appear. From 13 by -5
    // and from 9 by -1 it lands on 8, which is entered as usual.
    const TCase cases[] = {
        {8, {"leave back AudioWelcome", "back AudioWelcome"}},
        {7, {"leave back Bandwidth", "back Bandwidth"}},
        {13, {"leave back TestCall", "back TestCall", "enter AudioWelcome"}},
        {9, {"leave back Speaker", "back Speaker", "enter AudioWelcome"}},
    };
    for (const TCase& c : cases) {
        m_flow.GoToEntry(c.iFrom);
        EXPECT_EQ(Step(Previous), c.expected) << c.iFrom;
    }
    m_flow.GoToEntry(8);
    Step(Previous);
    EXPECT_EQ(m_flow.GetCurrentIndex(), 5);
}

// Skip moves without page notifications.
TEST_F(GettingStartedFlowTest, SkipRules)
{
    struct TCase
    {
        bool bLoggedOn;
        int iFrom;
        int iTo;
    };
    // The targets are sums with the table: 1 + 4 and 2 + 3 both reach 5, then 5 + 3 = 8, 8 + 5 =
    // 13 and 13 + 1 = 14. Without a log-on entry 0 has a skip step of 0 and stays.
    const TCase cases[] = {
        {true, 0, 5},
        {false, 0, 0},
        {false, 1, 5},
        {false, 2, 5},
        {false, 5, 8},
        {false, 8, 13},
        {false, 13, 14},
    };
    for (const TCase& c : cases) {
        // Set before Start, which builds entry 0 from it.
        m_pages.bLoggedOn = c.bLoggedOn;
        m_flow.Start();
        m_flow.GoToEntry(c.iFrom);
        EXPECT_EQ(Step(Skip), TLog {}) << c.iFrom;
        EXPECT_EQ(m_flow.GetCurrentIndex(), c.iTo) << c.iFrom;
    }
}

// A page that refuses to be left keeps the wizard where it is; an index
// outside the table does nothing.
TEST_F(GettingStartedFlowTest, ARefusingPageAndABadIndexKeepTheEntry)
{
    m_flow.Start();
    m_flow.GoToEntry(2);
    m_pages.Fake(P::CreateAccount).bLeave = false;
    // The page is asked once and nothing follows: no back, no enter and no change of entry.
    EXPECT_EQ(Step(Next), (TLog {"leave forward CreateAccount"}));
    EXPECT_EQ(Step(Previous), (TLog {"leave back CreateAccount"}));
    EXPECT_EQ(m_flow.GetCurrentIndex(), 2);
    // One before the table, the first index past its fifteen entries, and one far outside.
    for (int iIndex : {-1, 15, 99}) {
        m_flow.GoToEntry(iIndex);
        EXPECT_EQ(m_flow.GetCurrentIndex(), 2);
    }
}

// Closing during a bandwidth run aborts it and waits until it stopped.
TEST_F(GettingStartedFlowTest, ClosingWaitsForARunningPage)
{
    m_flow.Start();
    m_flow.GoToEntry(6);
    CFakePage& page = m_pages.Fake(P::Bandwidth);
    page.bBusy = true;
    // Keeps the page busy after the abort, so that the waiting can be seen.
    page.bStopsOnAbort = false;
    const size_t uiMark = m_pages.log.size();
    EXPECT_FALSE(m_flow.RequestClose());
    EXPECT_EQ(Since(uiMark), (TLog {"abort Bandwidth"}));
    // Still false, since the answer depends on the page having stopped and not on the abort having
    // been sent.
    EXPECT_FALSE(m_flow.MayClose());
    page.bBusy = false;
    EXPECT_TRUE(m_flow.MayClose());
    // A page at rest closes at once, without an abort.
    m_flow.GoToEntry(7);
    // Entry 7 shows the same bandwidth page, now no longer busy.
    const size_t uiRest = m_pages.log.size();
    EXPECT_TRUE(m_flow.RequestClose());
    EXPECT_EQ(Since(uiRest), TLog {});
}

} // namespace
} // namespace Zeq::Ng
