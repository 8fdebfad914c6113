// The import dialog's run without widgets: the start table of the modes,
// the buttons, answers of cancelled searches, the list page's tick and
// click rules and the invitation text's rules.
#include <gtest/gtest.h>

#include "client/kernel/TranslatedStrings.h"
#include "ui/import/ImportRun.h"
#include "ui/import/testing/FakeImportHost.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {
namespace {

using EMode = EImportContactsMode;

// The key InsertFound stores the contact under is its user name, so two contacts made here with
// the same name collide. The number goes into the first number slot, and a contact may carry an
// address, a number or both.
TContact Found(const std::string& sUser, const std::string& sEmail, const std::string& sNumber = {})
{
    TContact contact;
    contact.userName = sUser;
    contact.email = sEmail;
    contact.numbers[0] = sNumber;
    return contact;
}

// Sets the text and the tick alone. The image stays FoundUser and sEntryKey stays empty, so what a
// tick does to such a row has to follow from its text, above all from the value between the angle
// brackets.
TImportRow Row(const std::string& sText, bool bTicked = false)
{
    TImportRow row;
    row.sText = sText;
    row.bTicked = bTicked;
    return row;
}

// Pins the numeric values together with their names. Mode numbers without a meaning (7, 14, -1)
// have to give "Undefined" just as 0 does. Timer 4 has a name but an interval of 0, so a name
// alone does not mean that a timer has a wait.
TEST(ImportRun, NamesOfModesAndTimers)
{
    const std::pair<int, const char*> modes[] = {{0, "Undefined"}, {1, "ImportMsnSemiAutomatic"},
        {2, "ImportMsnManual"}, {3, "TellAFriend"}, {4, "TellAFriendHidden"}, {5, "IncomingContacts"},
        {6, "EmailCall"}, {7, "Undefined"}, {8, "ImportSkypeTool"}, {9, "ImportMsnAutomatic"}, {10, "ImportOutlook"},
        {11, "VCardHidden"}, {12, "SmsContacts"}, {13, "DirectCallContacts"}, {14, "Undefined"}, {-1, "Undefined"}};
    for (const auto& [iMode, pszName] : modes)
        EXPECT_EQ(GetModeName(EMode(iMode)), pszName) << iMode;
    const std::tuple<uint32_t, const char*, uint32_t> timers[] = {{0, "UndefinedTimer", 0},
        {1, "AddContactTimer", 5000}, {2, "MailRequestTimer", 5000}, {3, "SearchContactTimer", 1000},
        {4, "SendMessagesTimer", 0}, {5, "UndefinedTimer", 0}};
    for (const auto& [uiId, pszName, uiMs] : timers) {
        EXPECT_EQ(GetTimerName(uiId), pszName) << uiId;
        EXPECT_EQ(GetTimerIntervalMs(EImportContactsTimer(uiId)), uiMs) << uiId;
    }
}

// Each case gets its own host and run, because a start while the dialog already shows behaves
// differently (see SecondStartWhileVisibleGoesToTheList). A mode that does not run must leave the
// buttons at their member defaults: Next and Back enabled, Back shown, no caption.
TEST(ImportRun, StartTableFromHiddenDialog)
{
    const std::string sProduct = GetProductName();
    struct TCase
    {
        int iMode;
        bool bActive;
        bool bVisible;
        CImportRun::TPages pages;
        bool bNext;
        bool bBack;
        bool bBackShown;
        std::string sCaption;
        int iCloses;
    };
    const std::string sMsn = "Msn messenger contacts import";
    // Three kinds of start that differ in small ways: 0, 7 and 14 are no modes and change nothing;
    // 4, 9 and 11 are hidden modes, not allowed here, and ask once for a close; the rest become
    // active. Of these, 1 and 5 stay invisible after the start, 1 without a page and 5 with its
    // list page already chosen.
    const TCase cases[] = {
        {0, false, false, {}, true, true, true, "", 0},
        {1, true, false, {}, true, false, true, sMsn, 0},
        {2, true, true, {false, true, false}, false, false, true, sMsn, 0},
        {3, true, true, {false, false, true}, true, true, false, "Tell-a-Friend", 0},
        {4, false, false, {}, true, true, true, "", 1},
        {5, true, false, {false, true, false}, true, true, false, "You have received contacts", 0},
        {6, true, true, {false, false, true}, true, true, false, "Tell-a-Friend", 0},
        {7, false, false, {}, true, true, true, "", 0},
        {8, true, true, {true, false, false}, true, false, true, "Skype contacts import", 0},
        {9, false, false, {}, true, true, true, "", 1},
        {10, true, true, {true, false, false}, true, false, true, "Outlook contacts import", 0},
        {11, false, false, {}, true, true, true, "", 1},
        {12, true, true, {false, true, false}, true, true, false, "Sms Contacts", 0},
        {13, true, true, {false, true, false}, true, true, false, "Phone-to-phone Phonebook", 0},
        {14, false, false, {}, true, true, true, "", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.iMode);
        CFakeRunHost host;
        CImportRun run(host);
        // With an address set, mode 4 still ends in a close, so it is the missing permission that
        // stops it and not an empty address.
        run.SetInviteAddress("ann@example.org");
        run.StartImport(EMode(c.iMode), {});
        EXPECT_EQ(run.IsActive(), c.bActive);
        EXPECT_EQ(run.IsVisible(), c.bVisible);
        EXPECT_EQ(run.GetPages().bInfo, c.pages.bInfo);
        EXPECT_EQ(run.GetPages().bList, c.pages.bList);
        EXPECT_EQ(run.GetPages().bMessage, c.pages.bMessage);
        EXPECT_EQ(run.IsNextEnabled(), c.bNext);
        EXPECT_EQ(run.IsBackEnabled(), c.bBack);
        EXPECT_EQ(run.IsBackShown(), c.bBackShown);
        EXPECT_EQ(run.GetCaption(), c.sCaption);
        EXPECT_EQ(host.iCloses, c.iCloses);
    }
}

// Both starts use one run on purpose: the two modes word the heading differently, and the
// invitation list must survive the second start.
TEST(ImportRun, TellAFriendHeadingsAndInvitationList)
{
    CFakeRunHost host;
    CImportRun run(host);
    run.SetInviteAddress("ann@example.org");
    run.StartImport(EMode::TellAFriend, {});
    EXPECT_EQ(run.GetMessagePage().sHeading,
        "The email address ann@example.org could not be found, because the owner is not using voip.");
    run.SetInviteAddress("bob@example.org");
    run.StartImport(EMode::EmailCall, {});
    EXPECT_EQ(run.GetMessagePage().sHeading, LoadTranslatedString(561));
    // Order matters in this comparison: the address of the first start stays in front and the
    // second is appended, so StartImport must not clear this list.
    EXPECT_EQ(run.GetList(CImportRun::kInvitations), (std::vector<std::string> {"ann@example.org", "bob@example.org"}));
}

// The counterpart of the start table's rows 4, 9 and 11: with permission the same modes become
// active, still without showing the dialog and without asking for a close.
TEST(ImportRun, HiddenModesRunOnlyWhenAllowed)
{
    for (EMode eMode : {EMode::TellAFriendHidden, EMode::ImportMsnAutomatic, EMode::VCardHidden}) {
        CFakeRunHost host;
        CImportRun run(host);
        run.SetHiddenModesAllowed(true);
        run.StartImport(eMode, {});
        EXPECT_TRUE(run.IsActive()) << int(eMode);
        EXPECT_FALSE(run.IsVisible());
        EXPECT_EQ(host.iCloses, 0);
    }
}

// For these two modes the first start stops at the information page and the second one, arriving
// while the dialog is visible, moves on to the list. A change to how StartImport treats a visible
// dialog shows up here.
TEST(ImportRun, SecondStartWhileVisibleGoesToTheList)
{
    for (EMode eMode : {EMode::ImportSkypeTool, EMode::ImportOutlook}) {
        CFakeRunHost host;
        CImportRun run(host);
        run.StartImport(eMode, {});
        ASSERT_TRUE(run.GetPages().bInfo);
        // OnNext merely names the reader to start; Next would also run it. Next has to be disabled
        // afterwards, so that a second press cannot start the reader again while it works.
        EXPECT_EQ(run.OnNext(),
            eMode == EMode::ImportSkypeTool ? EImportNext::StartSkypeImporter : EImportNext::StartOutlookImporter);
        EXPECT_FALSE(run.IsNextEnabled());
        // Put in before the second start so that the count of 0 below proves the table was
        // emptied, not that it was never filled.
        run.InsertFound(Found("ann", "ann@example.org"));
        run.StartImport(eMode, {});
        EXPECT_FALSE(run.GetPages().bInfo);
        EXPECT_TRUE(run.GetPages().bList);
        EXPECT_EQ(run.GetContactCount(), 0u) << "the found table starts empty";
    }
}

// Back depends on the page first and on the mode second. On the list page it closes; on the
// message page it returns to the list for the four import modes and stays where it is for the
// other two.
TEST(ImportRun, BackByPageAndMode)
{
    struct TCase
    {
        EMode eMode;
        bool bListAfter;
    };
    // On the message page.
    const TCase cases[] = {{EMode::ImportMsnSemiAutomatic, true}, {EMode::ImportMsnManual, true},
        {EMode::ImportSkypeTool, true}, {EMode::ImportOutlook, true}, {EMode::IncomingContacts, false},
        {EMode::TellAFriend, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(int(c.eMode));
        CFakeRunHost host;
        CImportRun run(host);
        run.StartImport(EMode::ImportMsnManual, {});
        // The list page: Back closes.
        run.OnBack();
        // This one close is the baseline: the count must still be 1 after Back on the message
        // page.
        EXPECT_EQ(host.iCloses, 1);
        // Reach the message page of the mode under test.
        run.StartImport(c.eMode, {});
        // Incoming contacts start active but invisible, so the dialog is shown by hand. Its list
        // page was already chosen by the start.
        if (c.eMode == EMode::IncomingContacts) {
            run.ShowDialog();
            ASSERT_TRUE(run.GetPages().bList);
        }
        // Goes straight to the message page, the place where an add run would end, so no add
        // requests are needed.
        run.ShowMessagePage();
        run.OnBack();
        EXPECT_EQ(run.GetPages().bList, c.bListAfter);
        EXPECT_EQ(run.GetPages().bMessage, !c.bListAfter);
        EXPECT_EQ(host.iCloses, 1) << "Back on the message page never closes";
        if (c.bListAfter) {
            EXPECT_TRUE(run.IsNextEnabled());
            EXPECT_FALSE(run.IsBackEnabled());
        }
    }
}

// Covers answers that arrive after the user has cancelled. The run recognises its answers by query
// id, so cancelling must make it forget the id as well as cancel the request in the kernel.
TEST(ImportRun, CancelDropsTheLateAnswerOfTheSearch)
{
    CFakeRunHost host;
    CImportRun run(host);
    run.StartImport(EMode::ImportMsnManual, {});
    run.SetSearchQuery(17);
    host.pending = {17};
    // The query id sits above the low 16 bits and the status below them: 17 shifted by 16 is
    // 1114112, which is id 17 with status 0.
    EXPECT_TRUE(run.TakesSearchResult(uint64_t(17) << 16));
    EXPECT_FALSE(run.TakesSearchResult(uint64_t(18) << 16)) << "another query's answer";
    run.InsertFound(Found("ann", "ann@example.org"));
    run.OnCancel();
    EXPECT_EQ(host.cancelled, (std::vector<uint16_t> {17}));
    // Same id, now with status 1 (no answer in time). It was the run's own query before the
    // cancel, and it must still be refused.
    EXPECT_FALSE(run.TakesSearchResult((uint64_t(17) << 16) | 1));
    EXPECT_EQ(run.GetContactCount(), 0u);
    EXPECT_FALSE(run.IsVisible());
}

TEST(ImportRun, AddAnswersByQueryExceptIncomingContacts)
{
    CFakeRunHost host;
    CImportRun run(host);
    run.StartImport(EMode::ImportOutlook, {});
    // The id 0 means that no request is pending. An answer carrying id 0 equals the stored value
    // and must be refused all the same, so a plain comparison of ids is not enough.
    EXPECT_FALSE(run.TakesAddResult(uint64_t(0) << 16)) << "nothing pending";
    run.SetAddQuery(5);
    EXPECT_TRUE(run.TakesAddResult(uint64_t(5) << 16));
    EXPECT_FALSE(run.TakesAddResult(uint64_t(6) << 16));
    run.StartImport(EMode::IncomingContacts, {});
    // In this mode the id is not compared: 6 was refused two lines earlier and is taken now,
    // although no add query 6 was ever set.
    EXPECT_TRUE(run.TakesAddResult(uint64_t(6) << 16));
}

// One tick rule, three outcomes. Ann's address belongs to a found contact and goes to the contacts
// to add; Bob Lee is found with a number and no address and becomes a phone entry; Cy matches no
// found contact and is invited. The phone entry keeps the whole row text, name included, while the
// other two lists take just the value between the brackets.
TEST(ImportRun, OutlookTicksFillTheLists)
{
    CFakeRunHost host;
    CImportRun run(host);
    run.StartImport(EMode::ImportOutlook, {});
    run.InsertFound(Found("ann", "ann@example.org"));
    run.InsertFound(Found("Bob Lee", "", "+3161234"));
    run.AddRow(Row("Ann <ann@example.org>"));
    run.AddRow(Row("Bob Lee<+3161234>"));
    run.AddRow(Row("Cy <cy@example.org>"));
    run.SetTick(0, true);
    run.SetTick(1, true);
    run.SetTick(2, true);
    EXPECT_EQ(run.GetList(CImportRun::kToAdd), (std::vector<std::string> {"ann@example.org"}));
    EXPECT_EQ(run.GetList(CImportRun::kPhoneEntries), (std::vector<std::string> {"Bob Lee<+3161234>"}));
    EXPECT_EQ(run.GetList(CImportRun::kInvitations), (std::vector<std::string> {"cy@example.org"}));
    run.SelectAll(false);
    EXPECT_TRUE(run.GetList(CImportRun::kToAdd).empty());
    EXPECT_TRUE(run.GetList(CImportRun::kPhoneEntries).empty());
    EXPECT_TRUE(run.GetList(CImportRun::kInvitations).empty());
    // While the list fills, ticks change nothing.
    run.SetFilling(true);
    run.SetTick(0, true);
    EXPECT_TRUE(run.GetList(CImportRun::kToAdd).empty());
}

// The rows show no presence tag, so the run has to look it up in the records. Ann's record without
// its SKYPEOUT tag reads "Ann<+31201234>", which is her row's text, and she goes to the contacts
// to add. Bob is tagged AWAY and is invited instead. Cy has a record but no row, so selecting all
// rows leaves him out.
TEST(ImportRun, SkypeTicksByPresenceTag)
{
    CFakeRunHost host;
    CImportRun run(host);
    run.StartImport(EMode::ImportSkypeTool, {});
    run.GetList(CImportRun::kSkypeRecords) = {"Ann<#SKYPEOUT#><+31201234>", "Bob<#AWAY#>", "Cy<#ONLINE#>"};
    run.AddRow(Row("Ann<+31201234>"));
    run.AddRow(Row("Bob"));
    run.SelectAll(true);
    EXPECT_EQ(run.GetList(CImportRun::kToAdd), (std::vector<std::string> {"Ann<+31201234>"}));
    EXPECT_EQ(run.GetList(CImportRun::kInvitations), (std::vector<std::string> {"Bob"}));
    run.SetTick(0, false);
    EXPECT_TRUE(run.GetList(CImportRun::kToAdd).empty());
}

// This picker holds one number at a time, so a new pick must clear the earlier row's tick and
// replace the listed number. The clicks at 60 and 100 land in the row and the one at 5 on the
// check box (left of 20); both ways pick alike.
TEST(ImportRun, DirectCallClicksLeaveOneTick)
{
    CFakeRunHost host;
    CImportRun run(host);
    run.StartImport(EMode::DirectCallContacts, {});
    run.AddRow(Row("Ann <+3120111>"));
    run.AddRow(Row("Bob <+3120222>"));
    run.AddRow(Row("Cy <+3120333>"));
    run.OnRowClick(0, 60);
    run.OnRowClick(2, 100);
    run.OnRowClick(1, 5); // the check box
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(run.GetRows()[i].bTicked, i == 1) << i;
    EXPECT_EQ(run.GetList(CImportRun::kDirectCallPicks), (std::vector<std::string> {"+3120222"}));
    // A list that turns its own boxes: unticking the ticked one keeps it.
    run.OnBoxToggled(1, false);
    // Row 1 is still the pick after the refused untick, so this call has to move the tick and the
    // number on to row 2.
    run.OnBoxToggled(2, true);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(run.GetRows()[i].bTicked, i == 2) << i;
    EXPECT_EQ(run.GetList(CImportRun::kDirectCallPicks), (std::vector<std::string> {"+3120333"}));
}

// The x position decides what a click means: 30 lies right of the check box but on the icon and
// opens the profile, while 60 turns the tick over. The row starts ticked through AddRow, without a
// SetTick, and its address must be in the list of contacts to add after the icon click.
TEST(ImportRun, InfoIconClickOpensTheProfileAndKeepsTheTick)
{
    CFakeRunHost host;
    CImportRun run(host);
    run.StartImport(EMode::ImportMsnManual, {});
    run.InsertFound(Found("ann", "ann@example.org"));
    run.AddRow(Row("Ann <ann@example.org>", true));
    run.OnRowClick(0, 30);
    EXPECT_EQ(host.shownProfiles, (std::vector<std::string> {"ann"}));
    EXPECT_TRUE(run.GetRows()[0].bTicked);
    EXPECT_EQ(run.GetList(CImportRun::kToAdd), (std::vector<std::string> {"ann@example.org"}));
    run.OnRowClick(0, 60);
    EXPECT_FALSE(run.GetRows()[0].bTicked);
    EXPECT_TRUE(run.GetList(CImportRun::kToAdd).empty());
}

TEST(ImportRun, InvitationTextTagsAndCounter)
{
    CFakeRunHost host;
    host.sTellAFriend = "[label] user [username] ([displayname]) at [website]";
    CImportRun run(host);
    run.StartImport(EMode::ImportOutlook, {"ann", "Ann Lee", "ann@example.org"});
    // A reference into the run, not a copy, so the later checks see what each new start and edit
    // did to the page.
    const auto& page = run.GetMessagePage();
    EXPECT_EQ(page.sText, GetProductName() + " user ann (Ann Lee) at " + GetWwwUrl());
    EXPECT_EQ(page.iLimit, 450);
    EXPECT_FALSE(page.bWritable);
    // Read-only: focusing keeps the text that is to be sent.
    host.sTellAFriend.clear();
    run.StartImport(EMode::ImportOutlook, {"ann", "Ann Lee", "ann@example.org"});
    const std::string sDefault = page.sText;
    // Handing in the unchanged text stands for the edit getting focus.
    run.OnMessageEdited(sDefault);
    EXPECT_EQ(page.sText, sDefault);
    // Once an incoming-contacts run made the edit writable the default
    // text goes on focus.
    run.StartImport(EMode::IncomingContacts, {});
    EXPECT_EQ(page.iLimit, 255);
    // The argument is the page's own text, so OnMessageEdited may receive a reference to the very
    // string it clears. It must not read the parameter after changing the member.
    run.OnMessageEdited(page.sText);
    EXPECT_EQ(page.sCounter, "0 of 255 characters used");
    run.SetInviteAddress("cy@example.org");
    run.StartImport(EMode::TellAFriend, {"ann", "Ann Lee", "ann@example.org"});
    run.OnMessageEdited(page.sText);
    EXPECT_EQ(page.sText, "");
    // The limit is back to 450 for this mode, while the edit stays writable from the
    // incoming-contacts run before it.
    EXPECT_EQ(page.sCounter, "0 of 450 characters used");
}

// A line break adds two characters and the result must stay below 450: 447 + 2 = 449 is accepted,
// 448 + 2 = 450 is not.
TEST(ImportRun, ReturnBreaksTheLineOnlyBelowTheLimit)
{
    CFakeRunHost host;
    CImportRun run(host);
    run.StartImport(EMode::IncomingContacts, {});
    // The start before this one leaves the edit writable; this one sets the limit of 450.
    run.StartImport(EMode::TellAFriend, {});
    struct TCase
    {
        int iLength;
        bool bInserted;
    };
    for (const TCase& c : {TCase {10, true}, TCase {447, true}, TCase {448, false}, TCase {449, false}}) {
        // Two-byte characters: the limit counts characters.
        std::string sText;
        // Each character takes two bytes, so 447 characters are 894 bytes. A limit that counted
        // bytes would refuse this case.
        for (int i = 0; i < c.iLength; ++i)
            sText += "\xC3\xA9";
        run.OnMessageEdited(sText);
        int iCaret = -1;
        EXPECT_EQ(run.OnMessageReturn(1, iCaret), c.bInserted) << c.iLength;
        if (c.bInserted) {
            // Four bytes are compared: the first character's two, then the break. The caret counts
            // characters, so it moves from 1 to 3.
            EXPECT_EQ(run.GetMessagePage().sText.substr(0, 4), "\xC3\xA9\r\n");
            EXPECT_EQ(iCaret, 3);
        } else {
            // A refused Return must leave the text as it was, since the key then belongs to the
            // dialog.
            EXPECT_EQ(run.GetMessagePage().sText, sText);
        }
    }
}

// One run passes through three modes, so each start also has to undo what the mode before it set,
// such as the information rows that the direct-call picker shows and the SMS picker hides.
TEST(ImportRun, ListPageByMode)
{
    CFakeRunHost host;
    CImportRun run(host);
    run.StartImport(EMode::DirectCallContacts, {});
    const auto& page = run.GetListPage();
    EXPECT_TRUE(page.bInfoRowsShown);
    EXPECT_FALSE(page.bSelectButtonsShown);
    EXPECT_EQ(page.texts.at(1401).sText, "Contacts you can use for Phone-to-phone.");
    run.StartImport(EMode::SmsContacts, {});
    EXPECT_FALSE(page.bInfoRowsShown);
    EXPECT_TRUE(page.bAddPhoneShown);
    EXPECT_EQ(page.sTitle, "<b>Select contacts you want send the sms to.</b>");
    EXPECT_EQ(page.icons.at(1392), 940u);
    run.StartImport(EMode::ImportOutlook, {});
    EXPECT_EQ(page.sTitle,
        "<b>" + GetProductName() + " receiving the following contacts from Outlook, you can add when import is ready.</b>");
    EXPECT_EQ(page.icons.at(1394), 841u);
    EXPECT_EQ(run.GetInfoPage().uiPicture, 995u);
}

// The button names what the next press does. The first press pauses and returns false; the second
// resumes and returns true, which tells the caller to continue the search. From then on the list
// counts as filling, so ticks change nothing, and both buttons are disabled.
TEST(ImportRun, PauseTogglesAndResumeStopsTheButtons)
{
    CFakeRunHost host;
    CImportRun run(host);
    run.StartImport(EMode::ImportMsnManual, {});
    EXPECT_FALSE(run.OnPause());
    EXPECT_EQ(run.GetListPage().sPauseText, "Resume...");
    EXPECT_TRUE(run.OnPause());
    EXPECT_EQ(run.GetListPage().sPauseText, "Pause...");
    EXPECT_TRUE(run.GetListPage().bFilling);
    EXPECT_FALSE(run.IsNextEnabled());
    EXPECT_FALSE(run.IsBackEnabled());
}

// A wParam of 0 begins with the count in lParam and 1 is a step. Five steps against a count of 2
// must stop at 2.
TEST(ImportRun, ReaderProgressStaysInRange)
{
    CFakeRunHost host;
    CImportRun run(host);
    run.StartImport(EMode::ImportOutlook, {});
    run.OnReaderProgress(0, 2);
    for (int i = 0; i < 5; ++i)
        run.OnReaderProgress(1, 0);
    EXPECT_TRUE(run.GetInfoPage().bProgressShown);
    EXPECT_EQ(run.GetInfoPage().iProgress, 2);
    // The count must be limited before it is narrowed: the low 32 bits of this value are zero, so
    // a cast to int first would give a range of 0 instead of 65535.
    run.OnReaderProgress(0, int64_t(1) << 40);
    EXPECT_EQ(run.GetInfoPage().iProgressRange, 65535);
}

} // namespace
} // namespace Zeq::Ng
