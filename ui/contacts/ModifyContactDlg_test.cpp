/*
 * Tests the dialog through its real window, with an owner that records requests and statistics
 * instead of passing them on. The title and statistics functions are static and tested from tables
 * without a window. The other tests share one dialog: they show a contact, type into controls,
 * send button commands, then look at the controls and at what the owner recorded. Because the
 * dialog outlives a test, SetUp empties the owner and TearDown closes a dialog left open.
 */
#include "ui/contacts/ModifyContactDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include "client/kernel/TranslatedStrings.h"
#include "platform/ui/Resources.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"
#include "ui/contacts/ApproveContactInDlg.h"
#include "util/RegistryKey.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;
using Dlg = CModifyContactDlg;
using CMessage = CVoipSignalingMessageV2;

// Answers lookups from a list the test fills and keeps what the dialog sends, in order of arrival.
// An update isn't written into stored, so a test can save the same contact several times from the
// same start.
class CRecordingModifyOwner : public IModifyContactOwner
{
public:
    struct TUpdate
    {
        std::string sPreviousName;
        TContact contact;
    };
    std::vector<TContact> stored;
    std::vector<TUpdate> updates;
    std::vector<CMessage::IEAutoModifyContactStatsV1> stats;

    CVoipCommonTypes::ECountry GetHomeCountry() override { return static_cast<CVoipCommonTypes::ECountry>(276); }
    bool FindContact(const std::string& sUserName, uint32_t uiKind, TContact& contact) override
    {
        // Name and kind must both match, so an account of the same name doesn't block a phone
        // contact's key.
        for (const TContact& c : stored) {
            if (c.userName == sUserName && c.kind == uiKind) {
                contact = c;
                return true;
            }
        }
        return false;
    }
    void UpdateContactDetails(const std::string& sPreviousName, const TContact& contact) override
    {
        updates.push_back({sPreviousName, contact});
    }
    void SendClientStats(const CMessage::IEAutoModifyContactStatsV1& value) override { stats.push_back(value); }
};

// A phone contact with one number. Its user name is built from the names, just as the dialog
// builds a key on save, so saving it unchanged must keep the key.
TContact PhoneContact(const std::string& sFirst, const std::string& sLast, const std::string& sNumber)
{
    TContact contact;
    contact.Reset();
    contact.kind = TContact::kPhone;
    contact.firstName = sFirst;
    contact.lastName = sLast;
    contact.userName = contact.GetFullName();
    // Each slot has a different type, so a value landing in the wrong row would show.
    contact.numberTypes = {3, 1, 2, 4, 5};
    contact.numbers[0] = sNumber;
    contact.country = 276;
    return contact;
}

// An account contact with three published numbers and one the user added. The display name equals
// the user name except for case, which the title test relies on.
TContact AccountContact()
{
    TContact contact;
    contact.Reset();
    contact.kind = TContact::kAccount;
    contact.userName = "bob";
    contact.displayName = "Bob";
    // The 9 lies outside the types 0 to 5 and checks what label such a number gets.
    contact.numberTypes = {1, 3, 9, 0, 0};
    contact.numbers = {"+4930111", "+49170222", "+4940333", "", ""};
    contact.phoneNrInfoTypes = {2, 0, 0, 0, 0};
    contact.phoneNrInfoNumbers = {"+4989444", "", "", "", ""};
    return contact;
}

// One dialog for the suite, as the main window keeps one (filling its
// country list is slow under the sanitizers); every test shows a contact.
class ModifyContactDlgTest : public ::testing::Test
{
protected:
    // The resources come first because the dialog's constructor creates its window at once. They
    // are taken away again here, and SetUp installs them for each test.
    static void SetUpTestSuite()
    {
        Resources::InstallClientResources();
        s_pOwner = new CRecordingModifyOwner;
        s_pDialog = new Dlg(*s_pOwner, nullptr);
        SetResourceTables(nullptr);
    }
    // The dialog goes first, since it holds a reference to the owner.
    static void TearDownTestSuite()
    {
        delete s_pDialog;
        delete s_pOwner;
        PumpUntilIdle();
    }
    // The owner is overwritten in place rather than replaced, because the dialog keeps its
    // reference to this very object.
    void SetUp() override
    {
        Resources::InstallClientResources();
        *s_pOwner = CRecordingModifyOwner();
    }
    void TearDown() override
    {
        // Cancel undoes the layout and hides the window, so the next test starts from a closed
        // dialog. Statistics this may send are dropped by the next SetUp.
        if (m_dialog.IsWindowVisible())
            m_dialog.SendMessage(WM_COMMAND, IDCANCEL, 0);
        SetResourceTables(nullptr);
        PumpUntilIdle();
    }
    void Show(const TContact& contact, bool bAutomatic = false, const std::string& sKey = {})
    {
        m_dialog.ShowContact(contact, bAutomatic, sKey);
        PumpUntilIdle();
    }
    // Setting the text raises the change notification, so EvaluateOk runs as it does when a user
    // types. The address fields and the e-mail have no such handler.
    void Type(UINT uiId, const std::string& sText)
    {
        m_dialog.SetDlgItemText(uiId, sText);
        PumpUntilIdle();
    }
    std::string Text(UINT uiId) { return m_dialog.GetDlgItemText(uiId); }
    bool Shown(UINT uiId) { return m_dialog.GetDlgItem(uiId)->IsWindowVisible(); }
    bool OkEnabled() { return m_dialog.GetDlgItem(IDOK)->IsWindowEnabled(); }
    // Sends the command directly and so reaches OnOK even when the button is disabled.
    void Press(UINT uiId)
    {
        m_dialog.SendMessage(WM_COMMAND, uiId, 0);
        PumpUntilIdle();
    }
    // Client coordinates, so places can be compared even if the window itself has moved.
    RECT Place(UINT uiId)
    {
        RECT rect {};
        m_dialog.GetDlgItem(uiId)->GetWindowRect(&rect);
        m_dialog.ScreenToClient(&rect);
        return rect;
    }

    static CRecordingModifyOwner* s_pOwner;
    static Dlg* s_pDialog;
    // Bound when a test object is constructed, which googletest does after SetUpTestSuite, so both
    // pointers are set by then.
    CRecordingModifyOwner& m_owner = *s_pOwner;
    Dlg& m_dialog = *s_pDialog;
};

CRecordingModifyOwner* ModifyContactDlgTest::s_pOwner = nullptr;
Dlg* ModifyContactDlgTest::s_pDialog = nullptr;

// The title has 11 characters with its leading space, so 17 are needed to show it whole. At 100
// pixels, 10 - 6 = 4 characters stay: the space and "Ann". For "Ännä" the need is 10 and the room
// 8, which keeps 2.
TEST(ModifyContactTitle, ShortensWhenTheTitleAndSixCharactersDoNotFit)
{
    struct Case
    {
        const char* pszTitle;
        int iWidth;
        int iCharWidth;
        const char* pszShown;
    };
    const Case cases[] = {
        {" Anna Smith", 170, 10, " Anna Smith"}, // 17 characters' room: whole
        {" Anna Smith", 169, 10, " Anna Smit..."}, // 16: keep 10
        {" Anna Smith", 100, 10, " Ann..."},
        {" Anna Smith", 50, 10, "..."}, // less than the reserve
        {"Ännä", 8, 0, "Än..."}, // a width of 0 counts as 1; characters, not bytes
    };
    for (const Case& c : cases)
        EXPECT_EQ(Dlg::ShortenTitle(c.pszTitle, c.iWidth, c.iCharWidth), c.pszShown) << c.iWidth;
}

// Outcome (32-bit), then do-not-ask, e-mail changed, numbers added, other
// changed, one byte each, as element 259 carries them.
TEST(ModifyContactStats, RecordBytesFollowWhatChanged)
{
    // The contacts below are copies with a single change, so a flag set by the wrong comparison
    // would show up.
    const TContact before = PhoneContact("Anna", "Smith", "+4930123");
    TContact mail = before;
    mail.email = "anna@example.org";
    TContact more = before;
    // Filled in the list that account contacts use, which shows that both lists enter the count.
    more.phoneNrInfoNumbers[2] = "+4930999";
    TContact renamed = before;
    renamed.userName = "Anna Smith (2)";
    TContact moved = before;
    moved.country = 40;
    struct Case
    {
        const char* pszName;
        uint32_t uiOutcome;
        bool bDontAsk;
        // A reference, so the contacts above have to outlive the table.
        const TContact& after;
        std::vector<uint8_t> value;
    };
    // The first row passes a contact with a changed e-mail and still expects that byte to be 0,
    // because a dismissed dialog reports no changes.
    const Case cases[] = {
        {"dismissed", Dlg::kDismissed, true, mail, {0, 0, 0, 1, 1, 0, 0, 0}},
        {"saved unchanged", Dlg::kSaved, false, before, {0, 0, 0, 2, 0, 0, 0, 0}},
        {"e-mail", Dlg::kSaved, false, mail, {0, 0, 0, 2, 0, 1, 0, 0}},
        {"number added", Dlg::kSaved, true, more, {0, 0, 0, 2, 1, 0, 1, 0}},
        {"user name", Dlg::kSaved, false, renamed, {0, 0, 0, 2, 0, 0, 0, 1}},
        {"country", Dlg::kSaved, false, moved, {0, 0, 0, 2, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        CMessage message;
        message.HasAutoModifyContactStatsV1 = true;
        message.AutoModifyContactStatsV1 = Dlg::MakeStats(c.uiOutcome, c.bDontAsk, before, c.after);
        ASSERT_TRUE(message.Encode()) << c.pszName;
        const uint8_t* pData = message.GetEncodedData();
        const std::vector<uint8_t> bytes(pData, pData + message.GetEncodedLength());
        // The element's head: 0x0103 is 259, and the length 8 covers four bytes of outcome and
        // four flags.
        std::vector<uint8_t> element {0x01, 0x03, 0x00, 0x08};
        element.insert(element.end(), c.value.begin(), c.value.end());
        // Searches the whole message, so the test doesn't depend on where the element is placed in
        // it.
        EXPECT_NE(std::search(bytes.begin(), bytes.end(), element.begin(), element.end()), bytes.end()) << c.pszName;
    }
}

// Runs the cases one after the other in the same dialog, so a value left over from the previous
// contact would also be noticed.
TEST_F(ModifyContactDlgTest, PhoneContactShowsItsNamesAndTheTitleWhenItHasNone)
{
    struct Case
    {
        TContact contact;
        const char* pszFirst;
        const char* pszLast;
        const char* pszTitle;
    };
    TContact lastOnly = PhoneContact("", "Smith", "+4930123");
    TContact none = PhoneContact("", "", "+4930123");
    // With names and company empty, the user name becomes the title and is offered as first name.
    none.userName = "Office line";
    TContact display = none;
    display.displayName = "Front desk";
    const Case cases[] = {
        {PhoneContact("Anna", "Smith", "+4930123"), "Anna", "Smith", " Anna Smith"},
        {lastOnly, "", "Smith", " Smith"},
        {none, "Office line", "", " Office line"},
        // Without name parts the description is the user name already.
        {display, "Office line", "", " Office line"},
    };
    for (const Case& c : cases) {
        Show(c.contact);
        EXPECT_TRUE(m_dialog.IsPhoneLayout());
        EXPECT_EQ(Text(Dlg::kFirstNameId), c.pszFirst) << c.pszTitle;
        EXPECT_EQ(Text(Dlg::kLastNameId), c.pszLast) << c.pszTitle;
        EXPECT_EQ(m_dialog.GetTitleText(), c.pszTitle);
        EXPECT_EQ(Text(Dlg::kNumberIds[0]), "+4930123");
        EXPECT_FALSE(Shown(Dlg::kSuppliedGroupId));
        EXPECT_FALSE(Shown(Dlg::kDontAskId)) << "opened normally";
        EXPECT_TRUE(Shown(Dlg::kCityId));
        // Holds even for the contacts without names, because the title put into the first name
        // satisfies EvaluateOk.
        EXPECT_TRUE(OkEnabled());
        Press(IDCANCEL);
    }
    EXPECT_TRUE(m_owner.updates.empty());
    EXPECT_TRUE(m_owner.stats.empty()) << "opened normally, Cancel sends no statistics";
}

// The key follows the new name; the request still names the old key, and a
// key another phone contact holds gets a number as in the add dialog.
TEST_F(ModifyContactDlgTest, RenamedPhoneContactGetsANewKeyAndTheRequestNamesTheOld)
{
    // The first entry is the contact being edited, the second holds the key that one of the
    // renames runs into.
    m_owner.stored = {PhoneContact("Anna", "Smith", "+4930123"), PhoneContact("Anna", "Jones", "+4930555")};
    struct Case
    {
        const char* pszLast;
        const char* pszKey;
    };
    // "Miller" is free, "Jones" is taken by the second contact and gets a number, "Smith" is the
    // contact's own key and must come back without one.
    const Case cases[] = {{"Miller", "Anna Miller"}, {"Jones", "Anna Jones (2)"}, {"Smith", "Anna Smith"}};
    for (const Case& c : cases) {
        m_owner.updates.clear();
        // The owner doesn't apply updates, so each round starts again from "Anna Smith".
        Show(m_owner.stored[0]);
        Type(Dlg::kLastNameId, c.pszLast);
        // Blanks at both ends must go and those between the digits must stay.
        Type(Dlg::kNumberIds[1], "  +49 40 777  ");
        Press(IDOK);
        ASSERT_EQ(m_owner.updates.size(), 1u) << c.pszLast;
        EXPECT_EQ(m_owner.updates[0].sPreviousName, "Anna Smith");
        const TContact& sent = m_owner.updates[0].contact;
        EXPECT_EQ(sent.userName, c.pszKey);
        EXPECT_EQ(sent.lastName, c.pszLast);
        EXPECT_EQ(sent.numbers[1], "+49 40 777") << "saved trimmed";
        EXPECT_EQ(sent.numberTypes[0], 3);
        EXPECT_FALSE(m_dialog.IsWindowVisible());
    }
}

TEST_F(ModifyContactDlgTest, AccountContactKeepsOnlyTheUsersOwnNumbers)
{
    const TContact bob = AccountContact();
    Show(bob);
    EXPECT_TRUE(m_dialog.IsAccountLayout());
    EXPECT_TRUE(Shown(Dlg::kSuppliedGroupId));
    for (UINT uiId : Dlg::kNameFieldIds)
        EXPECT_FALSE(Shown(uiId)) << uiId;
    // The types are 1, 3, 9, 0 and 0: the unknown 9 gets the same label as "no type".
    const std::vector<std::string> labels {"Home:", "Mobile:", "Phone:", "Phone:", "Phone:"};
    for (int i = 0; i < Dlg::kRows; ++i) {
        EXPECT_EQ(Text(Dlg::kSuppliedLabelIds[i]), labels[i]);
        EXPECT_EQ(Text(Dlg::kSuppliedIds[i]), bob.numbers[i]);
    }
    EXPECT_EQ(Text(Dlg::kNumberIds[0]), "+4989444");
    EXPECT_EQ(m_dialog.GetTitleText(), " bob") << "the display name differs from the user name only in case";
    EXPECT_TRUE(OkEnabled());
    Type(Dlg::kNumberIds[1], "+4930666");
    // Selects by index, and the index is the stored type, so 3 must arrive in phoneNrInfoTypes.
    m_dialog.GetDlgItem(Dlg::kTypeIds[1])->SendMessage(CB_SETCURSEL, 3, 0);
    Press(IDOK);
    ASSERT_EQ(m_owner.updates.size(), 1u);
    const TContact& sent = m_owner.updates[0].contact;
    EXPECT_EQ(m_owner.updates[0].sPreviousName, "bob");
    EXPECT_EQ(sent.userName, "bob");
    EXPECT_EQ(sent.phoneNrInfoNumbers[1], "+4930666");
    EXPECT_EQ(sent.phoneNrInfoTypes[1], 3);
    EXPECT_EQ(sent.phoneNrInfoTypes[0], 2);
    EXPECT_EQ(sent.numbers, bob.numbers) << "the user's published numbers stay";
}

// Goes from a missing name over a missing number to invalid numbers. The first two disable OK, the
// last is noticed when OK is pressed.
TEST_F(ModifyContactDlgTest, OkNeedsANameAndANumberAndValidNumbers)
{
    Show(PhoneContact("Anna", "Smith", "+4930123"));
    Type(Dlg::kFirstNameId, "");
    // The company is empty as well, so now no name is left and the hint must appear.
    Type(Dlg::kLastNameId, "");
    EXPECT_FALSE(OkEnabled());
    EXPECT_EQ(m_dialog.GetInfo().GetText(), LoadTranslatedString(769));
    for (UINT uiId : Dlg::kAsteriskIds)
        EXPECT_TRUE(Shown(uiId));
    // A company alone is enough as a name.
    Type(Dlg::kCompanyId, "ACME");
    EXPECT_TRUE(OkEnabled());
    EXPECT_FALSE(Shown(Dlg::kAsteriskIds[0]));
    // Blanks don't count as a number, although the field isn't empty.
    Type(Dlg::kNumberIds[0], "   ");
    EXPECT_FALSE(OkEnabled()) << "no number left";

    // The first invalid number stops the save, later valid ones or not.
    Type(Dlg::kNumberIds[0], "+4930123");
    // Rows 2 and 4 are invalid and row 3 is valid. The check stops at row 2, so nothing may be
    // sent and row 3 must keep its text.
    Type(Dlg::kNumberIds[2], "12ab");
    Type(Dlg::kNumberIds[3], "+4930777");
    Type(Dlg::kNumberIds[4], "x");
    Press(IDOK);
    EXPECT_TRUE(m_owner.updates.empty());
    EXPECT_TRUE(m_dialog.IsWindowVisible());
    EXPECT_EQ(m_dialog.GetInfo().GetText(), LoadTranslatedString(756));
    EXPECT_EQ(Text(Dlg::kNumberIds[3]), "+4930777");
}

// First a dismissal, then a save, both opened as automatic suggestions.
TEST_F(ModifyContactDlgTest, AutomaticOpeningReportsItsOutcomeAndRemembersDontAsk)
{
    Show(PhoneContact("Anna", "Smith", "+4930123"), true, "Suggestions");
    EXPECT_TRUE(Shown(Dlg::kDontAskId));
    Press(IDCANCEL);
    ASSERT_EQ(m_owner.stats.size(), 1u);
    EXPECT_EQ(m_owner.stats[0].uiValue, Dlg::kDismissed);
    // Nothing was ticked, and a dismissal reports no comparisons.
    EXPECT_EQ(m_owner.stats[0].aFlags, (std::array<bool, 4> {false, false, false, false}));

    // The key name stays from the last caller that gave one.
    Show(PhoneContact("Anna", "Smith", "+4930123"), true);
    // Ticked after Show, because ShowContact resets the choice.
    CheckDlgButton(m_dialog, Dlg::kDontAskId, BST_CHECKED);
    Type(Dlg::kEmailId, "anna@example.org");
    Press(IDOK);
    ASSERT_EQ(m_owner.stats.size(), 2u);
    EXPECT_EQ(m_owner.stats[1].uiValue, Dlg::kSaved);
    // The don't-ask choice and the new e-mail are reported; the count of numbers and the names
    // didn't change.
    EXPECT_EQ(m_owner.stats[1].aFlags, (std::array<bool, 4> {true, true, false, false}));
    CRegistryKey app;
    CRegistryKey settings;
    ASSERT_TRUE(app.OpenAppSubKey("Suggestions") && settings.OpenSubKey(app, Dlg::kSettingsSubKey));
    uint32_t uiValue = 0;
    // The value carries the contact's user name, which stayed the same because only the e-mail was
    // edited.
    EXPECT_TRUE(settings.GetDword("Anna Smith", uiValue));
    EXPECT_EQ(uiValue, 1u);
}

// Phone, account, phone again: every control comes back to its place, so
// opening the dialog many times never moves anything.
TEST_F(ModifyContactDlgTest, LayoutsComeBackToTheSamePlaces)
{
    Show(PhoneContact("Anna", "Smith", "+4930123"));
    // The places of the first opening serve as the reference for the end of the test.
    const RECT ok = Place(IDOK);
    const RECT own = Place(Dlg::kOwnGroupId);
    RECT window {};
    m_dialog.GetWindowRect(&window);
    // Shown while the phone contact is still open, so ShowContact itself has to undo the first
    // layout.
    Show(AccountContact());
    // The account layout lifts the supplied group to where the first name stands.
    EXPECT_EQ(Place(Dlg::kSuppliedGroupId).top, Place(Dlg::kFirstNameId).top);
    Press(IDCANCEL);
    // Opened again after Cancel: the layout must be undone once on closing, not a second time
    // here.
    Show(AccountContact());
    Show(PhoneContact("Anna", "Smith", "+4930123"));
    EXPECT_EQ(Place(IDOK).top, ok.top);
    EXPECT_EQ(Place(Dlg::kOwnGroupId).top, own.top);
    RECT again {};
    m_dialog.GetWindowRect(&again);
    // Compares the height, which is what the layouts change.
    EXPECT_EQ(again.bottom - again.top, window.bottom - window.top);
}

// Opened as a suggestion on purpose: Cancel would send statistics here, so the empty list shows
// that log-off takes its own way out.
TEST_F(ModifyContactDlgTest, LogOffHidesTheDialogAndSendsNothing)
{
    Show(PhoneContact("Anna", "Smith", "+4930123"), true);
    // Sent, not posted, so this takes the path through WindowProc.
    m_dialog.SendMessage(GetLoggedOffMessage(), 0, 0);
    PumpUntilIdle();
    EXPECT_FALSE(m_dialog.IsWindowVisible());
    EXPECT_FALSE(m_dialog.IsPhoneLayout());
    EXPECT_TRUE(m_owner.stats.empty());
    EXPECT_TRUE(m_owner.updates.empty());
}

// Compares a picture of each layout with a stored one, with enough fields filled to make misplaced
// texts visible.
TEST_F(ModifyContactDlgTest, LooksAsAPersonSeesIt)
{
    TContact anna = PhoneContact("Anna", "Smith", "+4930123");
    anna.company = "ACME";
    anna.email = "anna@example.org";
    anna.city = "Berlin";
    anna.numbers[1] = "+49170555";
    // Whether the field that took the focus draws it depends on the window an
    // earlier test left active: the pictures are taken without a focused field.
    const auto showUnfocused = [this](const TContact& contact) {
        Show(contact);
        // Asked after Show, because ShowContact gives the focus to an empty number field when the
        // e-mail is filled.
        if (QWidget* pFocus = QApplication::focusWidget())
            pFocus->clearFocus();
        PumpUntilIdle();
    };
    showUnfocused(anna);
    EXPECT_TRUE(MatchesGolden(WidgetOf(m_dialog)->grab().toImage(), "modify-contact-phone", {8, 200}));
    Press(IDCANCEL);
    showUnfocused(AccountContact());
    EXPECT_TRUE(MatchesGolden(WidgetOf(m_dialog)->grab().toImage(), "modify-contact-account", {8, 200}));
}

} // namespace
} // namespace Zeq::Ng
