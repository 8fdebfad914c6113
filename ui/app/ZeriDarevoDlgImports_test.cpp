// The web configuration's changes in the main window: the contacts-import
// offers with their menu items and questions, the import commands and the
// readers' answers, and the tell-a-friend check after log-on.
#include <gtest/gtest.h>

#include <set>

#include "client/kernel/Kernel.h"
#include "client/stores/ContactMessage.h"
#include "client/stores/ContactStore.h"
#include "framework/core/FrameworkLock.h"
#include "platform/ui/testing/UiTest.h"
#include "ui/app/ContactImportDialogs.h"
#include "ui/app/ContactImports.h"
#include "ui/app/ZeriDarevoDlgTesting.h"
#include "ui/import/testing/ImportAnswers.h"

namespace Zeq::Ng {
namespace {

// Readers and dialogs that write what they are asked into the log.
class CRecordingImports : public IContactImports
{
public:
    // Keeps a reference, so the log has to outlive this object.
    explicit CRecordingImports(std::vector<std::string>& log)
        : m_log(log)
    {
    }
    void StartMsnReader(HWND) override { m_log.push_back("msn reader"); }
    bool IsSkypeInstalled() override { return bSkypeInstalled; }
    bool IsSkypeInstalledForOtherUser() override { return bSkypeOtherUser; }
    void RunSkypeStep() override { m_log.push_back("skype step"); }
    void GetOutlookError(std::string& sText, std::string& sCaption) override
    {
        sText = "Address book locked";
        sCaption = "Address book";
    }
    std::string GetOutlookText() override { return "from the address book"; }
    // One set answers all three questions, so a source placed in it counts as shown, visible and
    // busy at once.
    bool IsDialogShown(EImportSource eSource) override { return shown.count(eSource) != 0; }
    bool IsDialogWindowVisible(EImportSource eSource) override { return shown.count(eSource) != 0; }
    bool IsDialogBusy(EImportSource eSource) override { return shown.count(eSource) != 0; }
    void StartImport(EImportSource eSource, EImportContactsMode eMode, HWND) override
    {
        // Source and mode are logged as enumerator numbers, as in "import 1 mode 8"; renumbering
        // either enumeration changes the expected texts.
        m_log.push_back("import " + std::to_string(int(eSource)) + " mode " + std::to_string(int(eMode)));
    }
    void ShowDialog(EImportSource eSource) override { m_log.push_back("show " + std::to_string(int(eSource))); }
    CWnd* ShowFailedRead(EImportSource eSource) override
    {
        m_log.push_back("failed read " + std::to_string(int(eSource)));
        // An address of its own, so a test can tell whether a message was put over the dialog or
        // over the main window.
        return &failedDialog;
    }
    void TakeContacts(EImportSource eSource, TPayloadPtr pContacts, const std::string& sText) override
    {
        // Reads "take 2 data from the address book" with a payload and a text, or "take 0 none"
        // with neither.
        m_log.push_back("take " + std::to_string(int(eSource)) + (pContacts != nullptr ? " data" : " none")
            + (sText.empty() ? "" : " " + sText));
    }
    void SetTellAFriendUser(const std::string& sUserName) override { m_log.push_back("friend " + sUserName); }

    bool bSkypeInstalled = false;
    bool bSkypeOtherUser = false;
    std::set<EImportSource> shown;
    CWnd failedDialog;

private:
    std::vector<std::string>& m_log;
};

// Empty on purpose: the tests only ask whether a payload was handed on.
struct TContactsPayload : TPayload
{
};

class ImportsTest : public KernelEventsTest
{
protected:
    void SetUp() override
    {
        KernelEventsTest::SetUp();
        auto pImports = std::make_unique<CRecordingImports>(log);
        // The window owns the object; this pointer ends when a test passes other imports to
        // UseContactImports or the window goes.
        imports = pImports.get();
        pWindow->UseContactImports(std::move(pImports));
        // A fixed day, 15 December 2026, keeps the offer rules independent of the day of the run.
        // tm_year counts from 1900 and tm_mon from 0, so 11 is December.
        pWindow->UseToday([] {
            std::tm day {};
            day.tm_year = 2026 - 1900;
            day.tm_mon = 11;
            day.tm_mday = 15;
            return day;
        });
    }
    // SendMessage returns after the handler has run, so a test can look at the log and the menu
    // straight away.
    void ConfigChanged() { pWindow->SendMessage(CZeriDarevoDlg::kWebConfigChangedMsg, 0, 0); }
    // The commands of the menu bar's "Contacts" popup after its separator.
    std::vector<UINT> ImportItems()
    {
        CMenu* pContacts = pWindow->GetMenuBar().GetSubMenu(1);
        std::vector<UINT> items;
        bool bAfterSeparator = false;
        for (int i = 0; i < pContacts->GetMenuItemCount(); ++i) {
            if (pContacts->GetMenuState(UINT(i), MF_BYPOSITION) & MF_SEPARATOR)
                bAfterSeparator = true;
            else if (bAfterSeparator)
                items.push_back(pContacts->GetMenuItemID(i));
        }
        return items;
    }
    // Stands in for a reader. The payload is what the handler fetches with GetPayload, and the log
    // is complete when the call returns.
    void Answer(UINT uiMsg, WPARAM wParam, bool bData)
    {
        SendNotifyMessage(pWindow->GetSafeHwnd(), uiMsg, wParam, 0,
            bData ? std::make_unique<TContactsPayload>() : nullptr);
    }
    // The window sees a change made here at the next ConfigChanged or reader answer.
    IKernelUi::TImportOffers& Offers() { return links.kernelUi.importOffers; }

    CRecordingImports* imports = nullptr;
};

TEST_F(ImportsTest, FirstSourceDelayCountsConfigurationsAndItsItemStaysHidden)
{
    // The values are mode, delay, time-out and interval: mode 2, a delay of 3 configurations, no
    // time-out, interval 1.
    Offers().msn = {2, 3, 0, 1};
    std::vector<size_t> readers;
    for (int i = 0; i < 4; ++i) {
        ConfigChanged();
        // A running total, as the log is not cleared between the rounds: 0, 0, 1, 1 means one
        // reader start, in the third round.
        readers.push_back(size_t(std::count(log.begin(), log.end(), "msn reader")));
    }
    // The third offers; then interval 1 waits for the next day.
    EXPECT_EQ(readers, (std::vector<size_t> {0, 0, 1, 1}));
    // Four changes came, but the counter stands at the delay of 3.
    EXPECT_EQ(profile.values["Contacts\\MsnMessengerCounter_alice"], "3");
    EXPECT_EQ(ImportItems(), std::vector<UINT> {});

    // A time-out waits for timer 15 once; its tick offers by the rules.
    log.clear();
    // Mode 3, no delay, a time-out of 5 seconds, interval 9.
    Offers().msn = {3, 0, 5, 9};
    ConfigChanged();
    EXPECT_EQ(std::count(log.begin(), log.end(), "timer 15 5000"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "msn reader"), 0);
    // The tick is delivered by hand, so the test does not wait five seconds.
    pWindow->OnTimer(CZeriDarevoDlg::kMsnOfferTimer);
    EXPECT_EQ(std::count(log.begin(), log.end(), "kill 15"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "msn reader"), 1);
    // The next change waits again.
    ConfigChanged();
    // A second start of the timer shows that the tick's flag was cleared by the check that
    // followed it.
    EXPECT_EQ(std::count(log.begin(), log.end(), "timer 15 5000"), 2);
}

TEST_F(ImportsTest, SecondAndThirdSourcesAskOnceAndShowTheirItems)
{
    struct TCase
    {
        int iSkypeMode;
        int iOutlookMode;
        bool bSkypeInstalled;
        int iAnswer;
        std::vector<std::string> expected;
        const char* pszSkypeDoNotAsk;
        const char* pszOutlookDoNotAsk;
        std::vector<UINT> items;
    };
    // The questions come by themselves: no key typed for the window answers
    // them (Yes/No, information icon, no focus).
    const std::string sAskSkype
        = "MessageBox 32836 ZeriDarevo: Do you want to inform your skype contacts about this program?";
    // 32836 is MB_YESNO (4) plus MB_ICONINFORMATION (64) plus MB_NOFOCUS (32768).
    const std::string sAskOutlook
        = "MessageBox 32836 ZeriDarevo: Do you want to inform your outlook contacts about this program?";
    // An empty string stands for no stored value, as after No. In the row with modes 2 and 1 Skype
    // is missing: there is no question and 1 is stored, yet 32955 shows, because the item depends
    // on the mode alone.
    const TCase cases[] = {
        // Mode 1 with no time-out: the item, and never a question.
        {1, 0, true, IDYES, {}, "1", "1", {32955}},
        {2, 2, true, IDYES, {sAskSkype, "import 1 mode 8", sAskOutlook, "import 2 mode 10"}, "1", "1", {32955, 32959}},
        {2, 2, true, IDNO, {sAskSkype, sAskOutlook}, "", "", {32955, 32959}},
        // Without the second program no question about it.
        {2, 1, false, IDYES, {}, "1", "1", {32955, 32959}},
        {0, 2, false, IDYES, {sAskOutlook, "import 2 mode 10"}, "1", "1", {32959}},
    };
    for (const TCase& c : cases) {
        // Stored answers go between the cases, but the menu carries over. That is why the last
        // case, with Skype mode 0, also proves that 32955 is taken out again.
        profile.values.clear();
        Offers().skype = {c.iSkypeMode, 0, 0, 0};
        Offers().outlook = {c.iOutlookMode, 0, 0, 0};
        imports->bSkypeInstalled = c.bSkypeInstalled;
        links.iMessageBoxAnswer = c.iAnswer;
        log.clear();
        ConfigChanged();
        std::vector<std::string> seen;
        // Other lines, such as those of timers, are not part of this comparison.
        for (const std::string& sLine : log)
            if (sLine.rfind("MessageBox", 0) == 0 || sLine.rfind("import", 0) == 0)
                seen.push_back(sLine);
        EXPECT_EQ(seen, c.expected) << c.iSkypeMode << c.iOutlookMode << c.iAnswer;
        // Indexing the map gives an empty string for a value that was never written, which matches
        // the expected "".
        EXPECT_EQ(profile.values["Contacts\\DoNotAskSkypeContactsAgain_alice"], c.pszSkypeDoNotAsk);
        EXPECT_EQ(profile.values["Contacts\\DoNotAskOutlookContactsAgain_alice"], c.pszOutlookDoNotAsk);
        EXPECT_EQ(ImportItems(), c.items);
    }
    // A stored "do not ask" holds the question back.
    log.clear();
    // Outlook is still in mode 2 from the last case, so only the stored 1 prevents its question.
    ConfigChanged();
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& s) { return s.rfind("MessageBox", 0) == 0; }),
        0);
}

TEST_F(ImportsTest, FiredOfferTimersOfTheSecondAndThirdSourceEndTheirChecks)
{
    // Mode 1 with time-outs of 2 and 3 seconds: the timers start although this mode never asks.
    Offers().skype = {1, 0, 2, 0};
    Offers().outlook = {1, 0, 3, 0};
    ConfigChanged();
    EXPECT_NE(std::find(log.begin(), log.end(), "timer 17 2000"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "timer 18 3000"), log.end());
    pWindow->OnTimer(CZeriDarevoDlg::kSkypeOfferTimer);
    pWindow->OnTimer(CZeriDarevoDlg::kOutlookOfferTimer);
    EXPECT_EQ(ImportItems(), (std::vector<UINT> {32955, 32959}));
    // Later changes no longer run them, even when the items should go.
    log.clear();
    // Mode 0 would delete both items if the checks still ran, so the unchanged menu proves that
    // they do not.
    Offers().skype = {0, 0, 0, 0};
    Offers().outlook = {0, 0, 0, 0};
    ConfigChanged();
    EXPECT_EQ(ImportItems(), (std::vector<UINT> {32955, 32959}));
    // The single line left is the online contacts timer being stopped.
    EXPECT_EQ(log, (std::vector<std::string> {"kill 40"}));
}

TEST_F(ImportsTest, ConfigurationRestoresTheVerificationItemAndTheOnlineContactsTimer)
{
    CMenu* pHelp = pWindow->GetMenuBar().GetSubMenu(4);
    // The item has to be missing at first, or the test would not show that the configuration
    // brings it back.
    ASSERT_EQ(pHelp->GetMenuState(CZeriDarevoDlg::kVerificationCodeCommand, MF_BYCOMMAND), UINT(-1));
    links.kernelUi.iOnlineContactsMs = 60000;
    ConfigChanged();
    // Sent twice to show that the item is added once while the timer is started each time.
    ConfigChanged();
    // Position 0 follows from the count in EnsureVerificationMenuItem: none of the items that go
    // before it is in this popup.
    EXPECT_EQ(pHelp->GetMenuItemID(0), CZeriDarevoDlg::kVerificationCodeCommand);
    std::string sText;
    pHelp->GetMenuString(CZeriDarevoDlg::kVerificationCodeCommand, sText, MF_BYCOMMAND);
    EXPECT_EQ(sText, "Received Verification Code...");
    int iCount = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (int i = 0; i < pHelp->GetMenuItemCount(); ++i)
        iCount += pHelp->GetMenuItemID(i) == CZeriDarevoDlg::kVerificationCodeCommand;
    EXPECT_EQ(iCount, 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "timer 40 60000"), 2);
}

// The program's imports: "Import from Outlook..." opens the import dialog
// on its information page.
TEST_F(ImportsTest, OutlookCommandOpensTheImportDialog)
{
    std::unique_ptr<IContactImports> pDialogs = MakeContactImportDialogs(*pWindow);
    // Taken before the pointer is moved; it stays valid until the window is given other imports.
    IContactImports& dialogs = *pDialogs;
    pWindow->UseContactImports(std::move(pDialogs));
    EXPECT_FALSE(dialogs.IsDialogWindowVisible(EImportSource::Outlook));
    pWindow->SendMessage(WM_COMMAND, MAKEWPARAM(CZeriDarevoDlg::kImportOutlookCommand, 0), 0);
    PumpUntilIdle();
    EXPECT_TRUE(dialogs.IsDialogWindowVisible(EImportSource::Outlook));
    // The information page: neither list nor message shows yet.
    EXPECT_FALSE(dialogs.IsDialogShown(EImportSource::Outlook));
    EXPECT_FALSE(dialogs.IsDialogWindowVisible(EImportSource::Skype));
    // The dialogs go while the main window still stands, and the pump then handles the messages
    // they leave behind.
    pWindow->UseContactImports(MakeMissingContactImports());
    PumpUntilIdle();
}

// A contact list another user sends shows for approval only when it holds
// someone who is not a contact yet; while it shows, no other list is taken.
TEST_F(ImportsTest, ReceivedContactListsShowWhenTheyHoldNewContacts)
{
    {
        // Held for the access to the contact store only; the block ends it before any dialog runs
        // messages.
        Synchronization::CFrameworkLock lock;
        auto* pBob = new TContact;
        pBob->kind = TContact::kAccount;
        pBob->userName = "bob";
        ASSERT_TRUE(GetKernel().GetContactStore().Put(pBob));
    }
    struct TCase
    {
        std::vector<std::string> names;
        bool bShown;
    };
    // bob is a contact already, so a list of bob alone and an empty list stay hidden; dave is new,
    // so the third list shows.
    const TCase cases[] = {{{"bob"}, false}, {{}, false}, {{"bob", "dave"}, true}};
    for (const TCase& c : cases) {
        // New dialogs for each case, so a list left open by one cannot refuse the next.
        std::unique_ptr<IContactImports> pDialogs = MakeContactImportDialogs(*pWindow);
        // The second interface of the same object, fetched before the window takes ownership.
        auto* pReceived = dynamic_cast<IReceivedContacts*>(pDialogs.get());
        ASSERT_NE(pReceived, nullptr);
        pWindow->UseContactImports(std::move(pDialogs));
        ASSERT_TRUE(pReceived->CanTakeContactList());
        pReceived->TakeContactList(ImportAnswers::Users(c.names), "bob");
        PumpUntilIdle();
        // A list that shows makes CanTakeContactList false, hence the negation.
        EXPECT_EQ(pReceived->CanTakeContactList(), !c.bShown) << c.names.size();
    }
    pWindow->UseContactImports(MakeMissingContactImports());
    PumpUntilIdle();
    Synchronization::CFrameworkLock lock;
    // The kernel's store is not part of this fixture, so bob is removed before other tests see it.
    GetKernel().GetContactStore().RemoveAll();
}

TEST_F(ImportsTest, CommandsOfMissingReadersShowTheirBoxes)
{
    // The program's readers: nothing of the other programs is installed.
    pWindow->UseContactImports(MakeMissingContactImports());
    struct TCase
    {
        UINT uiCommand;
        std::vector<std::string> arguments;
        std::string sBox;
    };
    // 64 is MB_ICONINFORMATION with a plain OK button.
    const TCase cases[] = {
        {32951, {}, "MessageBox 64 ZeriDarevo: Windows messenger (not msn messenger) is not installed properly."},
        {32955, {}, "MessageBox 64 ZeriDarevo: Skype is not installed on this machine."},
        {32959, {},
            "MessageBox 64 ZeriDarevo: Outlook is currently not running, please first start outlook before use this "
            "option."},
    };
    for (const TCase& c : cases) {
        log.clear();
        pWindow->SendMessage(WM_COMMAND, MAKEWPARAM(c.uiCommand, 0), 0);
        // A reader's answer can arrive after the command has returned, so the log is compared only
        // once the messages are handled.
        PumpUntilIdle();
        EXPECT_EQ(log, (std::vector<std::string> {c.sBox})) << c.uiCommand;
    }
    // The first source's offer reaches the same reader and shows nothing.
    log.clear();
    // No delay and no time-out, so the reader starts at once. The earlier command's flag was
    // cleared by its "not usable" answer, so this answer counts as an offer's and no box appears.
    Offers().msn = {2, 0, 0, 0};
    ConfigChanged();
    PumpUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string> {"kill 40"}));
}

TEST_F(ImportsTest, SecondSourceCommandByInstallation)
{
    struct TCase
    {
        bool bInstalled;
        bool bOtherUser;
        bool bShown;
        std::vector<std::string> expected;
    };
    // With the dialog already shown the command logs nothing: it only marks the import as started.
    const TCase cases[] = {
        {true, false, false, {"import 1 mode 8"}},
        {true, false, true, {}},
        {false, true, false, {"MessageBox 64 ZeriDarevo: Skype is installed on this machine, but not available for current user."}},
    };
    for (const TCase& c : cases) {
        imports->bSkypeInstalled = c.bInstalled;
        imports->bSkypeOtherUser = c.bOtherUser;
        imports->shown.clear();
        if (c.bShown)
            imports->shown.insert(EImportSource::Skype);
        log.clear();
        pWindow->SendMessage(WM_COMMAND, MAKEWPARAM(32955, 0), 0);
        EXPECT_EQ(log, c.expected);
    }
}

TEST_F(ImportsTest, ReaderAnswersByCode)
{
    // A uiCommand of 0 sends no command, so the answer arrives as if from an offer.
    struct TCase
    {
        const char* pszName;
        UINT uiCommand;
        UINT uiAnswer;
        WPARAM wCode;
        std::vector<std::string> expected;
    };
    // The flags decide which lines appear. After the Skype command the import line comes from the
    // command and the answer adds only "take 1 data"; for Outlook without a command the answer
    // handler adds the import line itself. The Messenger code 9 is neither a read nor "not
    // usable", so it asks with OK and Cancel, 1 plus 64 being 65.
    const TCase cases[] = {
        {"msn read by hand", 32951, kMsnImportMsg, 1, {"msn reader", "import 0 mode 2", "take 0 data"}},
        {"msn not running, OK again", 32951, kMsnImportMsg, 9,
            {"msn reader",
                "MessageBox 65 ZeriDarevo: Msn messenger is currently not running.\r\nPlease Start\\Login Msn messenger "
                "and then press OK.\r\nOr press Cancel to abort.",
                "msn reader"}},
        {"msn offer not usable", 0, kMsnImportMsg, 4, {}},
        {"msn offer read in mode 3", 0, kMsnImportMsg, 1, {"import 0 mode 9", "take 0 data"}},
        {"skype read after the command", 32955, kSkypeImportMsg, 1, {"import 1 mode 8", "take 1 data"}},
        {"skype not running", 0, kSkypeImportMsg, 3,
            {"timer 16 100", "show 1",
                "MessageBox 64 ZeriDarevo: Skype is currently not running.\r\nPlease start Skype before using this "
                "option."}},
        {"skype waiting", 0, kSkypeImportMsg, 12, {"timer 16 100"}},
        {"skype error", 0, kSkypeImportMsg, 7,
            {"timer 16 100", "show 1",
                "MessageBox 64 ZeriDarevo: Error 7: Could not connect with Skype.\r\nPlease (re)start Skype before "
                "using this option."}},
        {"outlook read without the command", 0, kOutlookImportMsg, 1,
            {"import 2 mode 10", "take 2 data from the address book"}},
        // A failed read brings the dialog back ready to try again, its
        // message over it.
        {"outlook error with text", 0, kOutlookImportMsg, 2,
            {"failed read 2", "MessageBox 64 Address book: Address book locked"}},
        {"outlook read nothing", 0, kOutlookImportMsg, 3,
            {"failed read 2",
                "MessageBox 64 ZeriDarevo: Outlook is currently not running, please first start outlook before use "
                "this option."}},
    };
    imports->bSkypeInstalled = true;
    Offers().msn = {3, 0, 0, 0};
    for (const TCase& c : cases) {
        // Each case in a fresh window: the started flags last as long as it.
        TearDown();
        SetUp();
        // SetUp has made a new recording object, so what was set on the old one must be set again.
        imports->bSkypeInstalled = true;
        Offers().msn = {3, 0, 0, 0};
        if (c.uiCommand != 0)
            pWindow->SendMessage(WM_COMMAND, MAKEWPARAM(c.uiCommand, 0), 0);
        // Cleared so that an owner left by the command's own box cannot pass for the answer's.
        links.pLastMessageBoxOwner = nullptr;
        Answer(c.uiAnswer, c.wCode, true);
        EXPECT_EQ(log, c.expected) << c.pszName;
        // Code 1 is a read and shows no box; the other Outlook answers must put theirs over the
        // dialog that ShowFailedRead returned.
        if (c.uiAnswer == kOutlookImportMsg && c.wCode != 1) {
            EXPECT_EQ(links.pLastMessageBoxOwner, &imports->failedDialog) << c.pszName;
        }
    }
}

TEST_F(ImportsTest, DeclinedFirstSourceAndCancelEndTheAnswers)
{
    // With this value stored the contacts are dropped, although mode 3 would otherwise import
    // them.
    profile.values["Contacts\\DoNotImportMsnContactsAgain_alice"] = "1";
    Offers().msn = {3, 0, 0, 0};
    Answer(kMsnImportMsg, 1, true);
    EXPECT_EQ(log, std::vector<std::string> {});
    links.iMessageBoxAnswer = IDCANCEL;
    pWindow->SendMessage(WM_COMMAND, MAKEWPARAM(32951, 0), 0);
    // The command has set the started flag, so this answer opens the box, and Cancel clears the
    // flag.
    Answer(kMsnImportMsg, 9, false);
    log.clear();
    // The flag went with Cancel: a late answer is an offer's.
    Answer(kMsnImportMsg, 9, false);
    EXPECT_EQ(log, std::vector<std::string> {});
}

TEST_F(ImportsTest, TellAFriendAfterLogOnAddsTheRecommendingUser)
{
    // The empty name comes first, so its case cannot profit from an import started for bob.
    for (const char* pszFriend : {"", "bob"}) {
        profile.values["TellAFriend\\Username"] = pszFriend;
        log.clear();
        TContact own;
        own.userName = "alice";
        auto pAnswer = std::make_unique<CVoipSignalingMessageV2>();
        // Fills the log-on answer with the user's own data; the flag after it marks that part as
        // present.
        ContactToUserInfo(own, pAnswer.get(), nullptr);
        pAnswer->HasUserInfoV2 = true;
        Send(msgLOGGED_ON, 0, std::move(pAnswer));
        // Searched for rather than compared as a whole, since a log-on may write other lines too.
        // Source 3 in mode 4 is the hidden tell-a-friend import.
        const bool bAsked = std::find(log.begin(), log.end(), "import 3 mode 4") != log.end();
        EXPECT_EQ(bAsked, *pszFriend != '\0');
        EXPECT_EQ(std::find(log.begin(), log.end(), "friend bob") != log.end(), *pszFriend != '\0');
    }
}

} // namespace
} // namespace Zeq::Ng
