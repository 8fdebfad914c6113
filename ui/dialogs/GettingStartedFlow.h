#pragma once
// The first-run wizard's flow: a table of page entries whose relative steps
// and button flags encode the whole way through the wizard (log on or sign
// up, bandwidth, audio, test call, finished), including the skips that
// depend on whether the user is logged on already. Entries name a page by
// its kind; several entries may show one page. The flow moves between
// entries and tells its pages through IGettingStartedPages, which the
// wizard implements over its real pages and tests over fakes. UI thread.
#include <array>
#include <cstdint>
#include <string>

namespace Zeq::Ng {

class CChildDialog;

enum class EWizardPage {
    Introduction,
    Logon,
    CreateAccount,
    Suggestions,
    Busy,
    Bandwidth,
    AudioWelcome,
    Speaker,
    Microphone,
    Verify,
    AudioFinish,
    TestCall,
    Finished,
};

struct TWizardEntry
{
    std::string sTitle;
    std::string sNextText;
    EWizardPage ePage = EWizardPage::Introduction;
    bool bPrevious = false;
    bool bNext = false;
    bool bSkip = false;
    bool bAbort = false;
    int32_t iPreviousStep = -1;
    int32_t iNextStep = 1;
    int32_t iSkipStep = 0;
    int32_t iDoneStep = 0;
    int32_t iFailedStep = 0;
    int32_t iDivertedStep = 0;
    // Added to iNextStep while the user signs up rather than logs on.
    int32_t iNewUserStep = 0;

    // The page reports its task's end, polled by the wizard.
    bool IsPolled() const { return iDoneStep != 0 || iFailedStep != 0 || iDivertedStep != 0; }
};

inline constexpr size_t kWizardEntryCount = 15;
using TWizardTable = std::array<TWizardEntry, kWizardEntryCount>;

// The table as the wizard builds it; bLoggedOn and bNewAccount change the
// Introduction's entry.
TWizardTable BuildWizardTable(bool bLoggedOn, bool bNewAccount);
TWizardEntry BuildIntroductionEntry(bool bLoggedOn, bool bNewAccount);

// What the flow asks of the wizard and its pages.
class IGettingStartedPages
{
public:
    virtual ~IGettingStartedPages() = default;
    virtual bool IsLoggedOn() = 0;
    // An account was registered during this run of the program.
    virtual bool IsNewAccountRegistered() = 0;
    virtual CChildDialog& Page(EWizardPage ePage) = 0;
    // The Introduction's choice.
    virtual bool IsExistingUserChosen() = 0;
    // The log-on page's user name and password are both filled.
    virtual bool HasLogonCredentials() = 0;
    // Before a page shows: the values it takes from the pages before it
    // and from the wizard. bForward: reached from an earlier entry.
    virtual void PreparePage(EWizardPage ePage, EWizardPage eFrom, bool bForward, bool bLogonMode) = 0;
    virtual void HideIntroductionChoice() = 0;
    // The busy page's refused name becomes the suggestions page's base.
    virtual void MakeSuggestions() = 0;
    // The main window's last recorded kernel event (2 logged on, 18 failed).
    virtual int GetLastConnectionEvent() = 0;
    virtual void ShowLogonFailure() = 0;
    // Hides the old page and shows the entry: its page, buttons and title;
    // the poll timer runs when the entry is polled.
    virtual void Display(const TWizardEntry& entry, EWizardPage eOld) = 0;
    virtual void End(int iResult) = 0;
};

class CGettingStartedFlow
{
public:
    static constexpr int kLoggedOnEvent = 2;
    static constexpr int kLogonFailedEvent = 18;

    explicit CGettingStartedFlow(IGettingStartedPages& pages);

    // Builds the table and shows entry 0.
    void Start();
    // An index outside the table does nothing.
    void GoToEntry(int iIndex);
    void Next();
    void Previous();
    void Skip();
    void Abort();
    // The poll of a running page (every 250 ms while the entry is polled).
    void Poll();
    // True when the wizard may end now; otherwise the page was aborted and
    // PollClose answers once it may.
    bool RequestClose();
    bool MayClose();

    int GetCurrentIndex() const { return m_iCurrent; }
    bool IsLogonMode() const { return m_bLogonMode; }
    const TWizardTable& GetTable() const { return m_table; }
    // The entry as shown now (with this display's changes).
    const TWizardEntry& GetShownEntry() const { return m_shown; }

private:
    CChildDialog& CurrentPage();
    void GoBy(int32_t iStep) { GoToEntry(m_iCurrent + iStep); }

    IGettingStartedPages& m_pages;
    TWizardTable m_table;
    TWizardEntry m_shown;
    int m_iCurrent = -1;
    bool m_bLogonMode = false;
    bool m_bIntroductionRebuilt = false;
};

} // namespace Zeq::Ng
