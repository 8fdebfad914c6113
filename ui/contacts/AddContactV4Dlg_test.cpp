/*
 * Drives the add-contact dialog through typed text and mouse clicks and checks what it sends,
 * shows and reports. One dialog, a fake kernel and a recording owner live as statics for the whole
 * suite; a test opens the dialog, acts on it, and reads sent contacts and searches from the
 * kernel, finished adds from the owner and message boxes from a log. Kernel answers are played in
 * as window messages carrying a query id, normally the one the dialog reports. SetUp puts the
 * shared fakes back to their starting state and TearDown closes the dialog, so tests do not depend
 * on their order.
 */
#include "ui/contacts/AddContactV4Dlg.h"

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
#include "ui/contacts/AddContactPageP2P.h"
#include "ui/contacts/AddContactPagePSTN.h"
#include "ui/contacts/SearchTesting.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;
using Users = std::vector<CVoipSignalingMessageV2::IEUserInfoV2>;
using Page = CAddContactPagePSTN;

// A window that keeps the messages it gets and whether a payload came.
class CRecordingTarget : public CWnd
{
public:
    // Notes only that a payload was there, which is all the forwarding test asks about.
    struct TMessage
    {
        UINT uiMsg;
        bool bPayload;
    };
    std::vector<TMessage> messages;

protected:
    LRESULT WindowProc(UINT uiMsg, WPARAM wParam, LPARAM lParam) override
    {
        // Creating and sizing the window brings system messages below WM_APP. Recording those too
        // would break the check that exactly one message was forwarded.
        if (uiMsg >= WM_APP)
            messages.push_back({uiMsg, GetPayload() != nullptr});
        return CWnd::WindowProc(uiMsg, wParam, lParam);
    }
};

// One dialog for the suite, as the main window keeps one: ShowDialog resets
// it (filling its country list is slow under the sanitizers).
class AddContactDlgTest : public ::testing::Test
{
protected:
    // The kernel and owner come first because the dialog is constructed with references to them.
    // Opening and closing the dialog once here does its first-time work before a test runs. The
    // resource tables are taken back at the end since SetUp installs them again for each test.
    static void SetUpTestSuite()
    {
        Resources::InstallClientResources();
        s_pKernel = new CFakeSearchKernel;
        s_pOwner = new CRecordingAddContactOwner;
        s_pDialog = new CAddContactV4Dlg(*s_pKernel, *s_pOwner, nullptr);
        s_pDialog->ShowDialog("", "", 1);
        s_pDialog->CloseIfVisible();
        SetResourceTables(nullptr);
    }
    static void TearDownTestSuite()
    {
        // The dialog goes first, while the kernel and owner it was given by reference still exist.
        // The closing pump handles events the deletions leave in the queue.
        delete s_pDialog;
        delete s_pOwner;
        delete s_pKernel;
        PumpUntilIdle();
    }
    void SetUp() override
    {
        // The kernel is assigned a new value instead of being replaced, so its address stays the
        // same and the dialog's reference stays valid. This drops stored contacts, recorded
        // requests and a changed bLoggedOn from the test before.
        Resources::InstallClientResources();
        *s_pKernel = CFakeSearchKernel();
        s_pOwner->calls.clear();
        s_pOwner->results.clear();
        s_pOwner->context = IAddContactOwner::EContext::None;
        // m_boxes belongs to this one test, so boxes land in its own m_log.
        SetMessageBoxes(&m_boxes);
    }
    void TearDown() override
    {
        // Closing comes before the hooks are removed, so the dialog still has its resources and a
        // box raised while closing would go to the log.
        m_dialog.CloseIfVisible();
        // A test's target window is a local that is gone by now; without this the dialog would
        // carry its stale handle into the next test.
        m_dialog.SetResultTarget(kNoWindow, 0);
        // m_boxes is destroyed with the fixture object right after this, so the global pointer to
        // it must be withdrawn first.
        SetMessageBoxes(nullptr);
        SetResourceTables(nullptr);
        PumpUntilIdle();
    }

    // uiMask holds groups as bits, so 1u << 3 is the value 8. It comes back from GetGroupMask and
    // travels in the contact's groupMask.
    void Open(const std::string& sNumber = "", const std::string& sName = "", uint64_t uiMask = 1)
    {
        m_dialog.ShowDialog(sNumber, sName, uiMask);
        PumpUntilIdle();
    }
    Page& Phone() { return m_dialog.GetPhonePage(); }
    CAddContactPageP2P& Account() { return m_dialog.GetAccountPage(); }
    // Pumping after the change lets the page react, for example by opening a row or enabling a
    // button, before the caller checks anything.
    void Type(CDialog& page, UINT uiId, const std::string& sText)
    {
        page.SetDlgItemText(uiId, sText);
        PumpUntilIdle();
    }
    // Sends a mouse click to the Qt widget behind the control instead of calling a handler, so the
    // button's own wiring is tested too.
    void Click(CWnd& page, UINT uiId)
    {
        QTest::mouseClick(WidgetOf(*page.GetDlgItem(uiId)), Qt::LeftButton);
        PumpUntilIdle();
    }
    bool Shown(CWnd& page, UINT uiId) { return page.GetDlgItem(uiId)->IsWindowVisible(); }
    bool Enabled(CWnd& page, UINT uiId) { return page.GetDlgItem(uiId)->IsWindowEnabled(); }
    // Index 0 is the top row, so {true, true, false, false, false} means that rows 1 and 2 are
    // open.
    std::vector<bool> RowsShown()
    {
        std::vector<bool> shown;
        for (int i = 0; i < Page::kRows; ++i)
            shown.push_back(Phone().IsRowShown(i));
        return shown;
    }
    // The query id goes into the upper 16 bits of wParam and the code into the lower 16, so id 5
    // with code 1 becomes 0x50001. The id is widened to WPARAM before the shift. Code 0 comes with
    // a payload; the failure test sends code 1 without one.
    void SearchAnswer(uint16_t uiId, std::unique_ptr<TKernelMessagePayload> pAnswer, WPARAM uiCode = 0)
    {
        SendNotifyMessage(m_dialog.GetSafeHwnd(), CAddContactV4Dlg::kSearchAnswerMsg, (WPARAM(uiId) << 16) | uiCode, 0,
            std::move(pAnswer));
        PumpUntilIdle();
    }
    // Uses the same packing as SearchAnswer but the add's own message. The payload builder is
    // called with its namespace because the fixture's member of the same name would otherwise hide
    // it.
    void AddAnswer(uint16_t uiId, uint16_t uiResult, WPARAM uiCode = 0)
    {
        SendNotifyMessage(m_dialog.GetSafeHwnd(), CAddContactV4Dlg::kAddAnswerMsg, (WPARAM(uiId) << 16) | uiCode, 0,
            Zeq::Ng::SearchAnswer(uiResult, 0, {}));
        PumpUntilIdle();
    }
    // The radio click comes first because the search field and button sit on the account page,
    // while the dialog opens on the phone page.
    void Search(const std::string& sText)
    {
        Click(m_dialog, CAddContactV4Dlg::kAccountRadio);
        Type(Account(), CAddContactPageP2P::kSearchTextId, sText);
        Click(Account(), CAddContactPageP2P::kSearchButton);
    }
    // A phone contact with a name and the numbers typed row by row.
    void FillPhone(const std::string& sFirst, const std::vector<std::string>& numbers)
    {
        Type(Phone(), Page::kFirstNameId, sFirst);
        // An empty entry keeps the rows below it hidden, yet the loop still writes into them; the
        // test with text in a hidden row relies on this. There are five rows, so more than five
        // entries would run past kNumberIds.
        for (size_t i = 0; i < numbers.size(); ++i)
            Type(Phone(), Page::kNumberIds[i], numbers[i]);
    }

    // Created in SetUpTestSuite and deleted in TearDownTestSuite; the test objects in between only
    // borrow them.
    static CFakeSearchKernel* s_pKernel;
    static CRecordingAddContactOwner* s_pOwner;
    static CAddContactV4Dlg* s_pDialog;
    // Must stay declared above m_boxes, which is initialised with it, because members are built in
    // the order of declaration.
    std::vector<std::string> m_log;
    CLoggedMessageBoxes m_boxes {m_log, "box"};
    // The reference can be bound here because GoogleTest runs SetUpTestSuite before it constructs
    // the first fixture object.
    CFakeSearchKernel& m_kernel = *s_pKernel;
    CRecordingAddContactOwner& m_owner = *s_pOwner;
    // Records invitations that get started; the test of the empty last answer reads them from
    // starts.
    CRecordingContactsImport m_import;
    CAddContactV4Dlg& m_dialog = *s_pDialog;
};

CFakeSearchKernel* AddContactDlgTest::s_pKernel = nullptr;
CRecordingAddContactOwner* AddContactDlgTest::s_pOwner = nullptr;
CAddContactV4Dlg* AddContactDlgTest::s_pDialog = nullptr;

TEST(AddContactPrefill, NumberKeepsOnlyDigitsAndPlus)
{
    // Characters are dropped one by one with no grasp of the number's structure. A plus survives
    // in the middle, as in "0049 30+1", and the 7 of "ext. 7" ends up attached to the number.
    const std::pair<const char*, const char*> cases[] = {
        {"+49 (30) 123-45 6", "+4930123456"},
        {"", ""},
        {"call me", ""},
        {"0049 30+1", "004930+1"},
        {"tel:+1-555-0100 ext. 7", "+155501007"},
    };
    for (const auto& [pszIn, pszOut] : cases)
        EXPECT_EQ(Page::CleanPrefillNumber(pszIn), pszOut) << pszIn;
}

TEST_F(AddContactDlgTest, PrefillFillsBothPagesWithDefaultTypesAndOneRow)
{
    Open("+49 (30) 123-45 6", "John", 1u << 3);
    EXPECT_EQ(m_dialog.GetMode(), 0);
    EXPECT_TRUE(Phone().IsWindowVisible());
    EXPECT_FALSE(Account().IsWindowVisible());
    EXPECT_EQ(Phone().GetDlgItemText(Page::kNumberIds[0]), "+4930123456");
    EXPECT_EQ(Phone().GetDlgItemText(Page::kFirstNameId), "John");
    // The one name argument serves as first name on the phone page and as search text on the
    // account page.
    EXPECT_EQ(Account().GetDlgItemText(CAddContactPageP2P::kSearchTextId), "John");
    int iStart = -1;
    int iEnd = -1;
    // Start 0 and end 4 span all of "John", so typing would replace it.
    Account().GetSearchEdit().GetSel(iStart, iEnd);
    EXPECT_EQ(iStart, 0);
    EXPECT_EQ(iEnd, 4) << "the search text is selected";
    std::vector<int> types;
    for (UINT uiId : Page::kTypeIds)
        types.push_back(static_cast<CComboBox*>(Phone().GetDlgItem(uiId))->GetCurSel());
    // These are positions in the type list, which differ from the type values a contact carries:
    // the add test picks position 1 and finds 2 in the contact.
    EXPECT_EQ(types, (std::vector<int> {2, 0, 1, 4, 3})) << "mobile, home, office, fax, voip";
    // A name and a number: the row below opens and "Add Contact" is on.
    EXPECT_EQ(RowsShown(), (std::vector<bool> {true, true, false, false, false}));
    EXPECT_TRUE(Enabled(Phone(), Page::kAddButton));
    EXPECT_FALSE(Shown(Phone(), Page::kClearButton));
    EXPECT_EQ(Phone().GetGroupMask(), 1u << 3);

    // Opens again without closing first, so the reset has to come from ShowDialog itself. The
    // earlier name and number must be gone, which also closes row 2 and turns the button off.
    Open("", "");
    EXPECT_EQ(Phone().GetDlgItemText(Page::kFirstNameId), "");
    EXPECT_EQ(RowsShown(), (std::vector<bool> {true, false, false, false, false}));
    EXPECT_FALSE(Enabled(Phone(), Page::kAddButton));
}

TEST_F(AddContactDlgTest, FieldsTakeTheirLimits)
{
    Open();
    // The first and last number fields stand for the ones between them.
    const std::pair<UINT, int> limits[] = {{Page::kFirstNameId, 39}, {Page::kMiddleNameId, 19},
        {Page::kLastNameId, 39}, {Page::kCompanyId, 39}, {Page::kEmailId, 79}, {Page::kAddressId, 39},
        {Page::kZipCodeId, 14}, {Page::kCityId, 39}, {Page::kStateId, 39}, {Page::kNumberIds[0], 39},
        {Page::kNumberIds[4], 39}};
    for (const auto& [uiId, iLimit] : limits)
        EXPECT_EQ(static_cast<CEdit*>(Phone().GetDlgItem(uiId))->GetLimitText(), iLimit) << uiId;
    EXPECT_EQ(Account().GetSearchEdit().GetLimitText(), 255);
}

// Each opening's context decides whether accounts may be searched and
// which explanation the phone page shows.
TEST_F(AddContactDlgTest, ContextFlagsDecideTheAccountRadioAndTheExplanation)
{
    using EContext = IAddContactOwner::EContext;
    // uiText is the id of the translated explanation and also names the case in a failure trace.
    const struct
    {
        EContext context;
        bool bAccountRadio;
        uint32_t uiText;
    } cases[] = {
        {EContext::SmsContactsList, false, 943},
        {EContext::SmsRecipient, false, 733},
        {EContext::CallParty, false, 495},
        {EContext::None, true, 751},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uiText);
        // Has to be set before opening, since ShowDialog reads the context and puts it back to
        // None. That is why the loop sets it again for each case.
        m_owner.context = c.context;
        Open("+4930123456");
        EXPECT_EQ(Enabled(m_dialog, CAddContactV4Dlg::kAccountRadio), c.bAccountRadio);
        EXPECT_TRUE(Enabled(m_dialog, CAddContactV4Dlg::kPhoneRadio));
        EXPECT_EQ(Phone().GetDlgItemText(Page::kExplanationId), LoadTranslatedString(c.uiText));
        EXPECT_EQ(m_owner.context, EContext::None) << "the flag is used once";
        m_dialog.CloseIfVisible();
    }
    // The context is None again at this point, so this is the plain opening with account search
    // allowed.
    Open();
    EXPECT_EQ(m_dialog.GetDlgItemText(CAddContactV4Dlg::kAccountRadio), "Add a ZeriDarevo user");
    EXPECT_EQ(Account().GetDlgItemText(CAddContactPageP2P::kExplanationId), LoadTranslatedString(467));
}

TEST_F(AddContactDlgTest, RowsOpenOneAfterTheOtherAndAddNeedsANameAndTheFirstNumber)
{
    Open();
    Type(Phone(), Page::kFirstNameId, "John");
    EXPECT_FALSE(Enabled(Phone(), Page::kAddButton)) << "no number yet";
    // A single digit is enough to turn the button on, because enabling asks only whether there is
    // text. Validity is judged on the click.
    Type(Phone(), Page::kNumberIds[0], "4");
    EXPECT_TRUE(Enabled(Phone(), Page::kAddButton));
    EXPECT_EQ(RowsShown(), (std::vector<bool> {true, true, false, false, false}));
    // The rule works in both directions: emptying the field turns the button off and closes row 2.
    Type(Phone(), Page::kNumberIds[0], "");
    EXPECT_FALSE(Enabled(Phone(), Page::kAddButton));
    EXPECT_EQ(RowsShown(), (std::vector<bool> {true, false, false, false, false}));

    // The empty first name wipes the "John" typed above, leaving numbers without any name. Four
    // filled rows open the fifth.
    FillPhone("", {"+4930123456", "+4930123457", "+4930123458", "+4930123459"});
    EXPECT_FALSE(Enabled(Phone(), Page::kAddButton)) << "a number alone is not enough";
    EXPECT_EQ(RowsShown(), (std::vector<bool> {true, true, true, true, true}));
    Type(Phone(), Page::kCompanyId, "ACME");
    EXPECT_TRUE(Enabled(Phone(), Page::kAddButton)) << "the company is a name";
    // Emptying row 2 folds rows 3 to 5 away; their text stays.
    Type(Phone(), Page::kNumberIds[1], "");
    // A row shows only while all rows above it have text. Row 2 stays because row 1 is filled; row
    // 3 goes because row 2 is empty.
    EXPECT_EQ(RowsShown(), (std::vector<bool> {true, true, false, false, false}));
    EXPECT_EQ(Phone().GetDlgItemText(Page::kNumberIds[2]), "+4930123458");
}

TEST_F(AddContactDlgTest, AddSendsThePhoneContactOfTheShownRows)
{
    Open("", "", 1u << 2);
    // The name parts are typed out of order on purpose: the sent name must follow first, middle,
    // last and not the order of typing.
    Type(Phone(), Page::kLastNameId, "Smith");
    Type(Phone(), Page::kMiddleNameId, "Q");
    Type(Phone(), Page::kEmailId, "john@example.org");
    Type(Phone(), Page::kCityId, "Berlin");
    // The empty second number keeps row 3 hidden, so its text, which is no valid number, must
    // neither block the add nor be sent.
    FillPhone("John", {"+4930123456", "", "garbage in a hidden row"});
    static_cast<CComboBox*>(Phone().GetDlgItem(Page::kTypeIds[0]))->SetCurSel(1);
    ASSERT_FALSE(Phone().IsRowShown(2));
    Click(Phone(), Page::kAddButton);
    // GoogleTest evaluates the streamed part only when the check fails, so front() is not called
    // on an empty log.
    EXPECT_TRUE(m_log.empty()) << m_log.front();
    ASSERT_EQ(m_kernel.added.size(), 1u);
    const TContact& sent = m_kernel.added[0];
    EXPECT_EQ(sent.kind, TContact::kPhone);
    EXPECT_EQ(sent.userName, "John Q Smith");
    EXPECT_EQ(sent.displayName, "John Q Smith");
    EXPECT_EQ(sent.email, "john@example.org");
    EXPECT_EQ(sent.city, "Berlin");
    // The mask given on opening, 4, reaches the contact unchanged.
    EXPECT_EQ(sent.groupMask, 1u << 2);
    EXPECT_EQ(sent.numbers, (std::array<std::string, 5> {"+4930123456", "", "", "", ""}))
        << "the hidden row is neither checked nor sent";
    // Only the row with a number carries a type. Row 2 is visible but empty, and like the hidden
    // rows it sends 0.
    EXPECT_EQ(sent.numberTypes, (std::array<int32_t, 5> {2, 0, 0, 0, 0}));
    EXPECT_FALSE(Enabled(m_dialog, CAddContactV4Dlg::kPhoneRadio)) << "while the add runs";
    EXPECT_TRUE(Shown(Phone(), Page::kClearButton));
    EXPECT_FALSE(Shown(Phone(), Page::kAddButton));

    // The answer closes the dialog and goes to the main window.
    AddAnswer(m_dialog.GetAddQueryId(), 1);
    EXPECT_FALSE(m_dialog.IsWindowVisible());
    // The text starts with the query id and ends with the add's result. The id can be written as 1
    // because SetUp gives the test a new kernel.
    EXPECT_EQ(m_owner.results, (std::vector<std::string> {"1 0 1"}));
    EXPECT_TRUE(Enabled(m_dialog, CAddContactV4Dlg::kPhoneRadio));

    // Opened again, "Add Contact" is back in its place.
    Open("+4930123456", "Jane");
    EXPECT_TRUE(Shown(Phone(), Page::kAddButton));
    EXPECT_TRUE(Enabled(Phone(), Page::kAddButton));
    EXPECT_FALSE(Shown(Phone(), Page::kClearButton));
}

TEST_F(AddContactDlgTest, ClearFieldsEmptiesTheRecordButKeepsCountryAndGroup)
{
    Open("+4930123456", "John", 4);
    // Remembered instead of written as a number, since the starting country is whatever opening
    // the dialog selected.
    const int iCountry = static_cast<CComboBox*>(Phone().GetDlgItem(Page::kCountryId))->GetCurSel();
    // The add has to be sent first, because sending is what puts the clear button in the place of
    // the add button.
    Click(Phone(), Page::kAddButton);
    ASSERT_TRUE(Shown(Phone(), Page::kClearButton));
    Click(Phone(), Page::kClearButton);
    EXPECT_EQ(Phone().GetDlgItemText(Page::kFirstNameId), "");
    EXPECT_EQ(Phone().GetDlgItemText(Page::kNumberIds[0]), "");
    EXPECT_FALSE(Shown(Phone(), Page::kClearButton));
    EXPECT_FALSE(Enabled(Phone(), Page::kAddButton));
    EXPECT_EQ(static_cast<CComboBox*>(Phone().GetDlgItem(Page::kCountryId))->GetCurSel(), iCountry);
    EXPECT_EQ(Phone().GetGroupMask(), 4u);
}

// Only the first invalid number is reported, at its row; nothing is sent
// until every shown number is valid.
TEST_F(AddContactDlgTest, OnlyTheFirstInvalidNumberIsReported)
{
    Open();
    // Rows 2 and 3 are both invalid and both shown, as a row opens on any text above it. The check
    // must therefore stop at row 2.
    FillPhone("John", {"+4930123456", "12ab", "x"});
    Click(Phone(), Page::kAddButton);
    EXPECT_TRUE(m_kernel.added.empty());
    EXPECT_EQ(Phone().GetInfo().GetText(), LoadTranslatedString(756));
    EXPECT_EQ(m_dialog.GetRefusedField(), Page::kNumberIds[1]);

    // Correcting row 2 lets the check go on to row 3, which shows that a click checks the rows
    // again from the current text.
    Type(Phone(), Page::kNumberIds[1], "+4930123457");
    Click(Phone(), Page::kAddButton);
    EXPECT_TRUE(m_kernel.added.empty());
    EXPECT_EQ(m_dialog.GetRefusedField(), Page::kNumberIds[2]) << "now the third";

    Type(Phone(), Page::kNumberIds[2], "+4930123458");
    Click(Phone(), Page::kAddButton);
    EXPECT_EQ(m_kernel.added.size(), 1u);
}

// Text from outside that no field could hold: a clear message at the field,
// nothing sent.
TEST_F(AddContactDlgTest, OutsideTextBeyondTheFieldsIsRefused)
{
    Open();
    // Starts from what the page itself would send, then sets name and number in the record
    // directly, so the fields' length limits play no part.
    TContact base = Phone().BuildContact();
    base.firstName = "John";
    base.numbers[0] = "+4930123456";
    const struct
    {
        const char* pszCase;
        // Each case spoils one thing in a copy of the valid contact; uiField is the field that
        // must take the blame.
        std::function<void(TContact&)> change;
        UINT uiField;
    } cases[] = {
        {"300 characters of name", [](TContact& c) { c.firstName = std::string(300, 'J'); }, Page::kFirstNameId},
        {"a control character", [](TContact& c) { c.lastName = "Sm\x01th"; }, Page::kLastNameId},
        {"a line break in the city", [](TContact& c) { c.city = "Ber\r\nlin"; }, Page::kCityId},
        {"200 digits", [](TContact& c) { c.numbers[0] = "+" + std::string(200, '4'); }, Page::kNumberIds[0]},
        {"a control character in a number", [](TContact& c) { c.numbers[0] = "+4930\t123"; }, Page::kNumberIds[0]},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        // A new copy for each case, so the damage of one does not leak into the next.
        TContact contact = base;
        c.change(contact);
        EXPECT_FALSE(m_dialog.AddPhoneContact(contact));
        EXPECT_TRUE(m_kernel.added.empty());
        EXPECT_FALSE(Phone().GetInfo().GetText().empty());
        EXPECT_EQ(m_dialog.GetRefusedField(), c.uiField);
    }
    // The unspoiled contact is accepted, which shows that each refusal above came from its one
    // change.
    EXPECT_TRUE(m_dialog.AddPhoneContact(base));
}

TEST_F(AddContactDlgTest, ASecondPhoneContactOfTheSameNameGetsItsOwnKey)
{
    TContact stored;
    stored.kind = TContact::kPhone;
    stored.userName = "John Smith";
    // The kernel's stored contacts are found by user name, so this entry makes the key "John
    // Smith" taken.
    m_kernel.stored["John Smith"] = stored;
    Open();
    Type(Phone(), Page::kLastNameId, "Smith");
    FillPhone("John", {"+4930123456"});
    Click(Phone(), Page::kAddButton);
    ASSERT_EQ(m_kernel.added.size(), 1u);
    EXPECT_EQ(m_kernel.added[0].userName, "John Smith (2)");

    // With the plain name and "(2)" both taken, the next free suffix is 3.
    m_kernel.stored["John Smith (2)"] = stored;
    // The first add has not been answered yet. Clearing the fields is enough to make the form
    // ready for another one.
    Click(Phone(), Page::kClearButton);
    Type(Phone(), Page::kLastNameId, "Smith");
    FillPhone("John", {"+4930123457"});
    Click(Phone(), Page::kAddButton);
    ASSERT_EQ(m_kernel.added.size(), 2u);
    EXPECT_EQ(m_kernel.added[1].userName, "John Smith (3)");
}

TEST_F(AddContactDlgTest, NotLoggedOnSendsNothing)
{
    Open("+4930123456", "John");
    // Logged off only after opening, so the state has to be looked at when something is about to
    // be sent.
    m_kernel.bLoggedOn = false;
    Click(Phone(), Page::kAddButton);
    Search("bob");
    EXPECT_TRUE(m_kernel.added.empty());
    EXPECT_TRUE(m_kernel.searches.empty());
    // A log entry joins the prefix given to m_boxes, the title, the text and the flags with " | ".
    // Two equal entries are expected, one from the add and one from the search.
    const std::string sBox = "box ZeriDarevo | " + LoadTranslatedString(211) + " | " + std::to_string(MB_OK);
    EXPECT_EQ(m_log, (std::vector<std::string> {sBox, sBox}));
}

TEST_F(AddContactDlgTest, SearchResultsArriveInPiecesAndShowAfterTheLast)
{
    Open();
    Search("bo");
    ASSERT_EQ(m_kernel.searches.size(), 1u);
    EXPECT_EQ(m_kernel.searches[0].sText1, "bo");
    EXPECT_EQ(m_kernel.searches[0].iValue2, -1);
    EXPECT_EQ(m_dialog.GetMode(), 1);
    EXPECT_TRUE(m_dialog.IsSearching());
    EXPECT_TRUE(Shown(Account(), CAddContactPageP2P::kStopButton));
    EXPECT_FALSE(Enabled(m_dialog, CAddContactV4Dlg::kPhoneRadio));
    // Kept now because the dialog's own search id goes back to 0 when a search has ended.
    const uint16_t uiId = m_dialog.GetSearchQueryId();

    SearchAnswer(uiId + 5, Zeq::Ng::SearchAnswer(1, 0, Users {FoundUser("mallory")}));
    EXPECT_EQ(m_dialog.GetResults().GetCount(), 0) << "another query's answer";
    SearchAnswer(uiId, Zeq::Ng::SearchAnswer(1, 0, Users {FoundUser("bob"), FoundUser("boris")}));
    SearchAnswer(uiId, Zeq::Ng::SearchAnswer(1, 0, Users {FoundUser("bobby")}));
    // Pieces are added to the list and do not replace it: two users and then one make three.
    EXPECT_EQ(m_dialog.GetResults().GetCount(), 3);
    EXPECT_FALSE(m_dialog.HasResultsArea()) << "the list area opens after the last answer";
    // Taken before the last answer, as the baseline that shows the results area makes the dialog
    // taller.
    const int iHeightBefore = m_dialog.WantedClientHeight();

    // An answer without users marks the end of the search; one with users never ends it.
    SearchAnswer(uiId, Zeq::Ng::SearchAnswer(1, 0, {}));
    EXPECT_FALSE(m_dialog.IsSearching());
    EXPECT_TRUE(m_dialog.HasResultsArea());
    EXPECT_GT(m_dialog.WantedClientHeight(), iHeightBefore);
    EXPECT_TRUE(m_dialog.GetResults().IsWindowVisible());
    // The dialog also cancels the query at the kernel once the search is complete.
    EXPECT_EQ(m_kernel.cancelled, std::vector<uint16_t> {uiId});
    EXPECT_TRUE(Shown(Account(), CAddContactPageP2P::kSearchButton));
    EXPECT_TRUE(Enabled(m_dialog, CAddContactV4Dlg::kPhoneRadio));
    EXPECT_TRUE(m_log.empty());
}

TEST_F(AddContactDlgTest, TheLastAnswerWithoutUsersExplainsItself)
{
    // An empty expectation means that this reaction must not happen. Reason 1 brings the warning
    // box. With reason 0, a plain text gets a "not found" page, in which < and > are escaped
    // because it is HTML, and a mail address starts an invitation.
    const struct
    {
        const char* pszText;
        uint32_t uiReason;
        std::string sBox;
        std::string sHtml;
        std::string sInvitation;
    } cases[] = {
        {"bo", 1, "box ZeriDarevo | " + LoadTranslatedString(290) + " | " + std::to_string(MB_OK | MB_ICONWARNING),
            "", ""},
        {"nobody", 0, "", FormatTranslatedString(448, "nobody"), ""},
        {"a<b>", 0, "", FormatTranslatedString(448, "a&lt;b&gt;"), ""},
        {"friend@example.org", 0, "", "", "3 friend@example.org"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszText);
        // The log and the import recorder live as long as the test, so they are emptied for each
        // case.
        m_log.clear();
        m_import.starts.clear();
        Open();
        Search(c.pszText);
        // The very first answer is already the empty one, so the search ends with no users at all.
        SearchAnswer(m_dialog.GetSearchQueryId(), Zeq::Ng::SearchAnswer(1, c.uiReason, {}));
        EXPECT_EQ(m_log, c.sBox.empty() ? std::vector<std::string> {} : std::vector<std::string> {c.sBox});
        EXPECT_EQ(m_dialog.GetResults().GetMessageHtml(), c.sHtml);
        EXPECT_EQ(m_import.starts,
            c.sInvitation.empty() ? std::vector<std::string> {} : std::vector<std::string> {c.sInvitation});
        EXPECT_FALSE(m_dialog.IsSearching());
        m_dialog.CloseIfVisible();
    }
}

TEST_F(AddContactDlgTest, AFailedSearchSaysSoAndTheDialogStaysUsable)
{
    Open();
    Search("bob");
    // A code of 1 and no payload stand for a request that failed, unlike an empty answer, which is
    // a normal end.
    SearchAnswer(m_dialog.GetSearchQueryId(), nullptr, 1);
    EXPECT_EQ(m_log, (std::vector<std::string> {"box ZeriDarevo | " + LoadTranslatedString(450) + " | "
                          + std::to_string(MB_OK)}));
    EXPECT_FALSE(m_dialog.IsSearching());
    EXPECT_EQ(m_dialog.GetSearchQueryId(), 0);
    EXPECT_TRUE(Shown(Account(), CAddContactPageP2P::kSearchButton));
    EXPECT_TRUE(Enabled(Account(), CAddContactPageP2P::kSearchButton));
    EXPECT_TRUE(Enabled(m_dialog, CAddContactV4Dlg::kPhoneRadio));

    m_log.clear();
    // "bob" is still in the field, so the search can be repeated without typing.
    Click(Account(), CAddContactPageP2P::kSearchButton);
    Click(Account(), CAddContactPageP2P::kStopButton);
    EXPECT_TRUE(m_log.empty()) << "stopping is not a failure";
    EXPECT_FALSE(m_dialog.IsSearching());
    // One search that failed and one that was stopped; both had reached the kernel.
    EXPECT_EQ(m_kernel.searches.size(), 2u);
}

// The watchdog ends only the search; an add sent meanwhile keeps its own
// query and completes when answered.
TEST_F(AddContactDlgTest, TheSearchWatchdogLeavesAnAddAlone)
{
    // Time moves only when the test advances this clock. It has to be in place before the search
    // starts, so that the watchdog counts from it.
    CTestTickSource clock(1000);
    CScopedTickSource useClock(clock);
    Open();
    Search("bob");
    const uint16_t uiSearch = m_dialog.GetSearchQueryId();
    // The phone radio is disabled during a search, so the add cannot be clicked together here and
    // is handed to the dialog directly.
    TContact contact = Phone().BuildContact();
    contact.firstName = contact.userName = "John";
    contact.numbers[0] = "+4930123456";
    ASSERT_TRUE(m_dialog.AddPhoneContact(contact));
    const uint16_t uiAdd = m_dialog.GetAddQueryId();
    ASSERT_NE(uiAdd, uiSearch);

    // Checks the limit to the millisecond: one short of it the search still runs, and the next
    // tick ends it.
    AdvanceAndPump(clock, CAddContactV4Dlg::kWatchdogMs - 1);
    EXPECT_TRUE(m_dialog.IsSearching());
    AdvanceAndPump(clock, 1);
    EXPECT_FALSE(m_dialog.IsSearching());
    EXPECT_EQ(m_log, (std::vector<std::string> {"box ZeriDarevo | " + LoadTranslatedString(450) + " | "
                          + std::to_string(MB_OK)}));
    // Only the search's id may appear here; the add's id would mean that its request was cancelled
    // along with it.
    EXPECT_EQ(m_kernel.cancelled, std::vector<uint16_t> {uiSearch});
    EXPECT_TRUE(m_kernel.IsRequestPending(uiAdd));
    EXPECT_TRUE(Shown(Account(), CAddContactPageP2P::kSearchButton)) << "usable again";

    SearchAnswer(uiSearch, Zeq::Ng::SearchAnswer(1, 0, Users {FoundUser("late")}));
    EXPECT_EQ(m_dialog.GetResults().GetCount(), 0) << "after the watchdog the search's answers are dropped";
    // The add is reported with its own id and result 2 although the search has already been given
    // up.
    AddAnswer(uiAdd, 2);
    EXPECT_EQ(m_owner.results, (std::vector<std::string> {std::to_string(uiAdd) + " 0 2"}));
}

TEST_F(AddContactDlgTest, ClosingCancelsBothRequestsAndLateAnswersAreIgnored)
{
    Open("+4930123456", "John");
    // The add is left unanswered and a search started after it, so two requests are open when the
    // dialog closes.
    Click(Phone(), Page::kAddButton);
    const uint16_t uiAdd = m_dialog.GetAddQueryId();
    Search("bob");
    const uint16_t uiSearch = m_dialog.GetSearchQueryId();
    EXPECT_TRUE(m_dialog.CloseIfVisible());
    EXPECT_FALSE(m_dialog.IsWindowVisible());
    EXPECT_EQ(m_dialog.GetMode(), 0);
    EXPECT_FALSE(m_dialog.IsSearching());
    // Nothing may stay pending at the kernel, or its answer would come to a dialog that is already
    // closed.
    EXPECT_TRUE(m_kernel.pending.empty());
    EXPECT_EQ(m_owner.calls, (std::vector<std::string> {"close profile"}));

    // Both ids were valid until the close. Their answers must not fill the list, reach the owner
    // or raise a box.
    SearchAnswer(uiSearch, Zeq::Ng::SearchAnswer(1, 0, Users {FoundUser("bob")}));
    AddAnswer(uiAdd, 1);
    EXPECT_EQ(m_dialog.GetResults().GetCount(), 0);
    EXPECT_TRUE(m_owner.results.empty());
    EXPECT_TRUE(m_log.empty());
}

// From the SMS contexts the answer goes on to the registered window.
TEST_F(AddContactDlgTest, TheSmsContextsForwardTheAnswer)
{
    CRecordingTarget target;
    ASSERT_TRUE(target.CreateEx(0, "ZdTestWindow", "", 0, RECT {0, 0, 10, 10}, nullptr, 0));
    // The message number is chosen by whoever registers, and the answer must arrive under exactly
    // that number.
    m_dialog.SetResultTarget(target.GetSafeHwnd(), WM_APP + 2);
    m_owner.context = IAddContactOwner::EContext::SmsRecipient;
    Open("+4930123456", "John");
    Click(Phone(), Page::kAddButton);
    AddAnswer(m_dialog.GetAddQueryId(), 1);
    EXPECT_TRUE(m_owner.results.empty());
    ASSERT_EQ(target.messages.size(), 1u);
    EXPECT_EQ(target.messages[0].uiMsg, WM_APP + 2);
    EXPECT_TRUE(target.messages[0].bPayload);

    // Without that context the main window shows it, target or not.
    Open("+4930123456", "John");
    Click(Phone(), Page::kAddButton);
    AddAnswer(m_dialog.GetAddQueryId(), 1);
    EXPECT_EQ(m_owner.results.size(), 1u);
    // Still the one message of the first add, as the context was used up by the first opening.
    EXPECT_EQ(target.messages.size(), 1u);
}

TEST_F(AddContactDlgTest, LooksAsAPersonSeesIt)
{
    // No focus frame: the image does not depend on which window is active.
    auto grab = [&] {
        // Lets pending layout and text changes finish, so the image shows the settled dialog.
        PumpUntilIdle();
        if (QWidget* pFocus = QApplication::focusWidget())
            pFocus->clearFocus();
        return WidgetOf(m_dialog)->grab().toImage();
    };
    Open("+49 (30) 123-45 6", "John");
    Type(Phone(), Page::kLastNameId, "Smith");
    EXPECT_TRUE(MatchesGolden(grab(), "add_contact_two_rows", {8, 120}));

    // Four numbers open all five rows. The pictures build on one another in a single dialog, so
    // the order of these steps matters.
    FillPhone("John", {"+4930123456", "+4917155501", "+4930555", "+4940777"});
    EXPECT_TRUE(MatchesGolden(grab(), "add_contact_five_rows", {8, 120}));

    Search("bo");
    auto anna = FoundUser("anna", "Anna");
    anna.aTexts[1] = "Utrecht";
    SearchAnswer(m_dialog.GetSearchQueryId(),
        Zeq::Ng::SearchAnswer(1, 0, Users {FoundUser("bob", "Bob B."), anna, FoundUser("boris")}));
    // The list area appears only after this empty answer, so the picture cannot be taken before
    // it.
    SearchAnswer(m_dialog.GetSearchQueryId(), Zeq::Ng::SearchAnswer(1, 0, {}));
    EXPECT_TRUE(MatchesGolden(grab(), "add_contact_results", {8, 120}));

    // Searches again without reopening, so the "not found" page has to take the place of the
    // earlier results.
    Type(Account(), CAddContactPageP2P::kSearchTextId, "zed");
    Click(Account(), CAddContactPageP2P::kSearchButton);
    SearchAnswer(m_dialog.GetSearchQueryId(), Zeq::Ng::SearchAnswer(1, 0, {}));
    EXPECT_TRUE(MatchesGolden(grab(), "add_contact_not_found", {8, 120}));
}

} // namespace
} // namespace Zeq::Ng
