/*
 * Moves a wizard through a table whose rows are addressed by index and hold the steps to other
 * rows relative to their own. The order of rows is therefore part of the logic: adding or removing
 * one means correcting each step that crosses it. Start() builds the table; afterwards Next(),
 * Previous(), Skip() and Poll() take a step from m_shown, a copy of the current row, and
 * GoToEntry() makes the new row current, has its page prepared and then displayed. m_bLogonMode
 * remembers whether the user logs on or signs up.
 */
#include "ui/dialogs/GettingStartedFlow.h"

#include "client/kernel/TranslatedStrings.h"
#include "ui/panes/ChildDialog.h"

namespace Zeq::Ng {

namespace {

constexpr uint32_t IDS_INTRODUCTION = 831;
constexpr uint32_t IDS_LOGON_TITLE = 871;
constexpr uint32_t IDS_CREATE_TITLE = 857;
constexpr uint32_t IDS_SUGGESTIONS_TITLE = 858;
constexpr uint32_t IDS_BUSY_TITLE = 859;
constexpr uint32_t IDS_BANDWIDTH_TITLE = 860;
constexpr uint32_t IDS_TESTING_TITLE = 863;
constexpr uint32_t IDS_TESTED_TITLE = 864;
constexpr uint32_t IDS_AUDIO_TITLE = 865;
constexpr uint32_t IDS_TEST_CALL_TITLE = 866;
constexpr uint32_t IDS_FINISHED_TITLE = 1069;
constexpr uint32_t IDS_NEXT = 844;
constexpr uint32_t IDS_FINISH = 843;
constexpr uint32_t IDS_START = 867;
constexpr uint32_t IDS_REGISTER = 869;
constexpr uint32_t IDS_LOGON = 872;

constexpr int kAudioPages = 5;

TWizardEntry Entry(std::string sTitle, EWizardPage ePage, bool bPrevious, bool bNext, bool bSkip)
{
    TWizardEntry entry;
    entry.sTitle = std::move(sTitle);
    entry.sNextText = LoadTranslatedString(IDS_NEXT);
    entry.ePage = ePage;
    entry.bPrevious = bPrevious;
    entry.bNext = bNext;
    entry.bSkip = bSkip;
    return entry;
}

TWizardEntry Steps(TWizardEntry entry, int32_t iNext, int32_t iSkip, int32_t iPrevious)
{
    entry.iNextStep = iNext;
    entry.iSkipStep = iSkip;
    entry.iPreviousStep = iPrevious;
    return entry;
}

// A row for a running task offers only Abort, and Poll() picks one of the three steps once the
// page reports how the task ended.
TWizardEntry Polled(std::string sTitle, EWizardPage ePage, int32_t iDone, int32_t iFailed, int32_t iDiverted)
{
    TWizardEntry entry = Entry(std::move(sTitle), ePage, false, false, false);
    entry.bAbort = true;
    entry.iDoneStep = iDone;
    entry.iFailedStep = iFailed;
    entry.iDivertedStep = iDiverted;
    return entry;
}

TWizardEntry WithNextText(TWizardEntry entry, uint32_t uiText)
{
    entry.sNextText = LoadTranslatedString(uiText);
    return entry;
}

} // namespace

// iNewUserStep is added to the next step when the user signs up: 0 + 1 gives the log-on row and 0
// + 1 + 1 the create-account row. With a fresh account it is 0 and the next step is 5, so either
// choice leads to the bandwidth row.
TWizardEntry BuildIntroductionEntry(bool bLoggedOn, bool bNewAccount)
{
    // Logged on with an account made in this run: nothing to log on to,
    // Next goes to the bandwidth step. Logged on with an older one: Skip
    // does.
    const bool bFresh = bLoggedOn && bNewAccount;
    const bool bSkip = bLoggedOn && !bNewAccount;
    TWizardEntry entry = Steps(Entry(LoadTranslatedString(IDS_INTRODUCTION), EWizardPage::Introduction, false, true,
                                   bSkip),
        bFresh ? 5 : 1, bSkip ? 5 : 0, -1);
    entry.iNewUserStep = bFresh ? 0 : 1;
    return entry;
}

// The rows are numbered 0 to 14 in this order. Busy is row 4: done goes to 5, failed by -4 back to
// the Introduction and diverted by -1 to Suggestions. The log-on row 1 reaches Busy by 3 and the
// create-account row 2 by 2, which passes over Suggestions.
TWizardTable BuildWizardTable(bool bLoggedOn, bool bNewAccount)
{
    const auto audio = [](int iPage) { return FormatTranslatedString(IDS_AUDIO_TITLE, 3, iPage, kAudioPages); };
    using P = EWizardPage;
    return {
        BuildIntroductionEntry(bLoggedOn, bNewAccount),
        WithNextText(Steps(Entry(FormatTranslatedString(IDS_LOGON_TITLE, 1), P::Logon, true, false, true), 3, 4, -1),
            IDS_LOGON),
        WithNextText(
            Steps(Entry(FormatTranslatedString(IDS_CREATE_TITLE, 1), P::CreateAccount, true, false, true), 2, 3, -2),
            IDS_REGISTER),
        Steps(Entry(FormatTranslatedString(IDS_SUGGESTIONS_TITLE, 1), P::Suggestions, true, true, false), 1, 0, -1),
        Polled(FormatTranslatedString(IDS_BUSY_TITLE, 1), P::Busy, 1, -4, -1),
        WithNextText(
            Steps(Entry(FormatTranslatedString(IDS_BANDWIDTH_TITLE, 2), P::Bandwidth, true, true, true), 1, 3, -5),
            IDS_START),
        Polled(FormatTranslatedString(IDS_TESTING_TITLE, 2), P::Bandwidth, 1, 1, 0),
        Steps(Entry(FormatTranslatedString(IDS_TESTED_TITLE, 2), P::Bandwidth, true, true, false), 1, 0, -2),
        Steps(Entry(audio(1), P::AudioWelcome, true, true, true), 1, 5, -3),
        Steps(Entry(audio(2), P::Speaker, true, true, false), 1, 0, -1),
        Steps(Entry(audio(3), P::Microphone, true, true, false), 1, 0, -1),
        Steps(Entry(audio(4), P::Verify, true, true, false), 1, 0, -1),
        Steps(Entry(audio(5), P::AudioFinish, true, true, false), 1, 0, -1),
        Steps(Entry(FormatTranslatedString(IDS_TEST_CALL_TITLE, 4), P::TestCall, true, true, true), 1, 1, -5),
        WithNextText(Entry(FormatTranslatedString(IDS_FINISHED_TITLE, 6), P::Finished, false, true, false), IDS_FINISH),
    };
}

CGettingStartedFlow::CGettingStartedFlow(IGettingStartedPages& pages)
    : m_pages(pages)
{
}

CChildDialog& CGettingStartedFlow::CurrentPage()
{
    return m_pages.Page(m_shown.ePage);
}

void CGettingStartedFlow::Start()
{
    m_table = BuildWizardTable(m_pages.IsLoggedOn(), m_pages.IsNewAccountRegistered());
    m_iCurrent = 0;
    m_shown = m_table[0];
    // Nothing shows yet: the first display hides the Introduction itself.
    const int iFirst = m_iCurrent;
    m_iCurrent = -1;
    GoToEntry(iFirst);
}

// An index outside the table is ignored. At the start iOld is -1, so the move does not count as
// forward and the page passes as its own origin.
void CGettingStartedFlow::GoToEntry(int iIndex)
{
    if (iIndex < 0 || static_cast<size_t>(iIndex) >= m_table.size())
        return;
    const int iOld = m_iCurrent;
    const EWizardPage eOld = m_shown.ePage;
    m_iCurrent = iIndex;
    m_shown = m_table[static_cast<size_t>(iIndex)];
    const bool bForward = iOld >= 0 && iIndex > iOld;
    const EWizardPage eFrom = iOld >= 0 ? eOld : m_shown.ePage;
    // Changes only the copy in m_shown; the table row keeps Next off and the fields are checked
    // again at the next visit.
    if (m_shown.ePage == EWizardPage::Logon && m_pages.HasLogonCredentials())
        m_shown.bNext = true;
    if (m_shown.ePage == EWizardPage::Bandwidth && !m_bIntroductionRebuilt && m_pages.IsLoggedOn()
        && m_pages.IsNewAccountRegistered()) {
        // Signed up and logged on: going back finds no account step.
        m_bIntroductionRebuilt = true;
        m_table[0] = BuildIntroductionEntry(true, true);
        m_pages.HideIntroductionChoice();
    }
    m_pages.PreparePage(m_shown.ePage, eFrom, bForward, m_bLogonMode);
    m_pages.Display(m_shown, eOld);
}

void CGettingStartedFlow::Next()
{
    if (!CurrentPage().CanLeavePage(CChildDialog::kForward))
        return;
    const EWizardPage eLeft = m_shown.ePage;
    if (eLeft == EWizardPage::Introduction) {
        m_bLogonMode = m_pages.IsExistingUserChosen();
        if (m_pages.IsLoggedOn() && m_pages.IsNewAccountRegistered())
            m_bLogonMode = false;
    } else if (eLeft == EWizardPage::Finished) {
        m_pages.End(Platform::IDCANCEL);
        return;
    }
    GoBy(m_shown.iNextStep + (m_bLogonMode ? 0 : m_shown.iNewUserStep));
    // The bandwidth test starts only from its own "Start >".
    if (!(m_shown.ePage == EWizardPage::Bandwidth && eLeft == EWizardPage::Introduction))
        CurrentPage().OnPageActivated();
}

// The old page can refuse, and otherwise hears of the move before the new page is activated. A
// return to the bandwidth row from the tested row (7 - 2 = 5) or the audio welcome (8 - 3 = 5)
// skips activation, so the test waits for its button again.
void CGettingStartedFlow::Previous()
{
    if (!CurrentPage().CanLeavePage(CChildDialog::kBackward))
        return;
    const EWizardPage eLeft = m_shown.ePage;
    CurrentPage().OnPageBack();
    GoBy(m_shown.iPreviousStep);
    const bool bBandwidthAgain = m_shown.ePage == EWizardPage::Bandwidth
        && (eLeft == EWizardPage::AudioWelcome || eLeft == EWizardPage::Bandwidth);
    if (!bBandwidthAgain)
        CurrentPage().OnPageActivated();
}

void CGettingStartedFlow::Skip()
{
    GoBy(m_shown.iSkipStep);
}

// Moves nothing itself: the page is only told to stop, and a later Poll() takes the step that fits
// how it ended.
void CGettingStartedFlow::Abort()
{
    CurrentPage().OnPageAbort();
}

// The page's own result comes first; only a busy page with none yet is judged by the main window's
// last connection event.
void CGettingStartedFlow::Poll()
{
    CChildDialog& page = CurrentPage();
    const bool bBusyPage = m_shown.ePage == EWizardPage::Busy;
    if (page.IsPageSucceeded()) {
        if (bBusyPage)
            m_bLogonMode = true;
        GoBy(m_shown.iDoneStep);
    } else if (page.IsPageFailed()) {
        GoBy(m_shown.iFailedStep);
    } else if (page.IsPageDiverted()) {
        if (bBusyPage)
            m_pages.MakeSuggestions();
        GoBy(m_shown.iDivertedStep);
    } else if (bBusyPage) {
        const int iEvent = m_pages.GetLastConnectionEvent();
        if (iEvent == kLogonFailedEvent) {
            // Moving first stops the poll timer in Display(), so that no tick finds the same event
            // again while the message box is open.
            GoBy(m_shown.iFailedStep);
            m_pages.ShowLogonFailure();
        } else if (iEvent == kLoggedOnEvent) {
            m_bLogonMode = true;
            GoBy(m_shown.iDoneStep);
        }
    }
}

// A page that has succeeded or failed may be closed even if it still reports busy.
bool CGettingStartedFlow::MayClose()
{
    CChildDialog& page = CurrentPage();
    return page.IsPageSucceeded() || !page.IsPageBusy() || page.IsPageFailed();
}

// False means the page was told to stop and may still be running; the caller has to ask MayClose()
// again later.
bool CGettingStartedFlow::RequestClose()
{
    if (MayClose())
        return true;
    CurrentPage().OnPageAbort();
    return false;
}

} // namespace Zeq::Ng
