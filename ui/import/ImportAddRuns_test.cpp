// The add runs: one add in flight, one person's numbers as one phone
// contact, unticked rows left out, the add timer, Skype and received
// contacts.
#include <gtest/gtest.h>

#include "client/kernel/TranslatedStrings.h"
#include "ui/import/ImportRun.h"
#include "ui/import/testing/FakeImportHost.h"
#include "ui/import/testing/ImportAnswers.h"
#include "util/RegistryTesting.h"

namespace Zeq::Ng {
namespace {

using namespace ImportAnswers;
using EMode = EImportContactsMode;

// Only the fields given are filled: sFullName stays empty, and a person made without numbers or
// address carries just a first name.
TImportRecord Person(const std::string& sFirst, const std::string& sEmail, std::vector<TImportNumber> numbers = {})
{
    TImportRecord record;
    record.sFirstName = sFirst;
    record.sEmail = sEmail;
    record.numbers = std::move(numbers);
    return record;
}

// Drives a real CImportRun against a fake host that keeps what it was asked to do in plain fields.
// A test starts a mode, feeds records, and then plays the server itself through AnswerSearch and
// AnswerAdd.
class ImportAddRuns : public ::testing::Test
{
protected:
    void Start(EMode eMode)
    {
        run.SetHiddenModesAllowed(true);
        run.StartImport(eMode, {"me", "Me", "me@example.org"});
    }
    // The query id is read at the moment of the call, so several calls in a row each answer the
    // search that is open then, not the one that was open when the test began.
    void AnswerSearch(const CVoipSignalingMessageV2& answer)
    {
        run.OnSearchResult(WParam(run.GetSearchQuery()), &answer);
    }
    // The host is told first and the run second, because OnAddContactResult may send the next add
    // from inside the call and so change uiLastQuery.
    void AnswerAdd(uint16_t uiResult)
    {
        const CVoipSignalingMessageV2 answer = Result(uiResult);
        host.Answered(host.uiLastQuery);
        run.OnAddContactResult(WParam(host.uiLastQuery), &answer);
    }
    // ADD_FAILURE does not stop the test. A text that is not found is reported and the caller goes
    // on with row 0, so a failure further down may only be a result of this one.
    size_t RowOf(const std::string& sText) const
    {
        for (size_t i = 0; i < run.GetRows().size(); ++i) {
            if (run.GetRows()[i].sText == sText)
                return i;
        }
        ADD_FAILURE() << sText;
        return 0;
    }

    // Members are built from top to bottom and destroyed in reverse: the test registry is in place
    // before the run exists, and the host outlives the run that refers to it.
    CTestRegistry registry;
    CFakeRunHost host;
    CImportRun run {host};
};

// Follows one run from ticking to closing. Each number is a row of its own, yet the rows that came
// from one record leave as one contact.
TEST_F(ImportAddRuns, OnePersonsNumbersGoAsOnePhoneContact)
{
    Start(EMode::ImportOutlook);
    // Two records of the same name: their numbers stay two contacts.
    run.AddImportedRecords({Person("Ann", "",
                                {{"+4930111", EImportNumberTag::Home1}, {"+4930222", EImportNumberTag::Office1},
                                    {"+4917333", EImportNumberTag::Mobile1}}),
        Person("Ann", "", {{"+4940444", EImportNumberTag::Home1}}),
        Person("Bo", "", {{"+4950555", EImportNumberTag::Home1}, {"+4950666", EImportNumberTag::Mobile1}})});
    // No record has an e-mail address, so there is nothing to search for and the rows are there at
    // once.
    ASSERT_TRUE(host.searches.empty());
    // One row for each number: 3 for the first Ann, 1 for the second, 2 for Bo.
    ASSERT_EQ(run.GetRows().size(), 6u);
    // Bo's mobile number unticked: neither added nor gathered.
    run.SetTick(RowOf("Bo1<+4950666>"), false);
    EXPECT_EQ(run.Next(), EImportNext::AddRun);

    // Three people are waiting, but just the first is sent. The others go out one by one, each
    // after an answer or a timeout.
    ASSERT_EQ(host.adds.size(), 1u);
    EXPECT_EQ(host.InFlight(), 1u);
    EXPECT_EQ(host.busyTexts, (std::vector<std::string> {LoadTranslatedString(555)}));
    const TContact& ann = host.adds[0];
    EXPECT_EQ(ann.userName, "Ann");
    EXPECT_EQ(ann.kind, TContact::kPhone);
    // A contact has five number places. They fill from the front in the order of the record, the
    // rest stay empty, and numberTypes runs parallel by index.
    EXPECT_EQ(ann.numbers, (std::array<std::string, 5> {"+4930111", "+4930222", "+4917333", "", ""}));
    EXPECT_EQ(ann.numberTypes[0], TContact::kTypeHome);
    EXPECT_EQ(ann.numberTypes[1], TContact::kTypeOffice);
    EXPECT_EQ(ann.numberTypes[2], TContact::kTypeMobile);

    AnswerAdd(1);
    ASSERT_EQ(host.adds.size(), 2u);
    // Rows of one name are told apart by a counter: the first record's numbers used up Ann, Ann1
    // and Ann2, so the second record's contact is called Ann3.
    EXPECT_EQ(host.adds[1].userName, "Ann3");
    EXPECT_EQ(host.adds[1].numbers[0], "+4940444");
    EXPECT_EQ(host.adds[1].numbers[1], "");

    // The add timer: no answer in 5000 ms cancels the add and goes on.
    const uint16_t uiSilent = host.uiLastQuery;
    // One millisecond short of the limit nothing may happen; the single millisecond after it makes
    // exactly 5000 and moves the run on.
    host.Advance(run, 4999);
    EXPECT_EQ(host.adds.size(), 2u);
    host.Advance(run, 1);
    EXPECT_EQ(host.cancelled.back(), uiSilent);
    ASSERT_EQ(host.adds.size(), 3u);
    EXPECT_EQ(host.adds[2].userName, "Bo");
    // Just the home number is there. Had the unticked row been gathered, +4950666 would stand in
    // the second place.
    EXPECT_EQ(host.adds[2].numbers, (std::array<std::string, 5> {"+4950555", "", "", "", ""}));
    // The late answer of the cancelled add is not taken.
    const CVoipSignalingMessageV2 late = Result(1);
    // If this answer counted, it would be taken as the one for Bo, whose add is still in flight,
    // and the run would end too early.
    run.OnAddContactResult(WParam(uiSilent), &late);
    EXPECT_EQ(host.adds.size(), 3u);

    // Bo was the last one waiting, so his answer finishes the run: the busy state ends once and
    // the dialog closes once.
    AnswerAdd(2);
    EXPECT_EQ(host.adds.size(), 3u);
    EXPECT_EQ(host.iBusyEnds, 1);
    EXPECT_EQ(host.iCloses, 1);
}

// A person already in the contact list is not added again, though its row
// was ticked by hand.
TEST_F(ImportAddRuns, ATickedKnownContactIsNotSentAgain)
{
    Start(EMode::ImportOutlook);
    host.known = {"Bo"};
    run.AddImportedRecords({Person("Ann", "", {{"+4930111", EImportNumberTag::Home1}}),
        Person("Bo", "", {{"+4950555", EImportNumberTag::Home1}})});
    ASSERT_EQ(run.GetRows().size(), 2u);
    // Ticks both rows, whatever state they came in with, so that the check has to happen when the
    // adds are sent and cannot rest on the tick.
    for (size_t i = 0; i < run.GetRows().size(); ++i)
        run.SetTick(i, true);
    EXPECT_EQ(run.Next(), EImportNext::AddRun);
    ASSERT_EQ(host.adds.size(), 1u);
    EXPECT_EQ(host.adds[0].userName, "Ann");
    AnswerAdd(1);
    // Bo is passed over without a request, so Ann's answer is already the last and closes the
    // dialog.
    EXPECT_EQ(host.adds.size(), 1u);
    EXPECT_EQ(host.iCloses, 1);
}

// Searches for three addresses, then adds what was found. One refusal stops everything, unlike the
// automatic mode, which goes on after it.
TEST_F(ImportAddRuns, FoundUsersAreAddedAndARefusalEndsTheRun)
{
    Start(EMode::ImportMsnManual);
    host.known = {"cy"};
    TImportRecord ann;
    ann.sFullName = "Ann";
    ann.sEmail = "ann@example.org";
    // Copied from ann and then given its own name and address, so the three records differ in
    // nothing else.
    TImportRecord bob = ann;
    bob.sFullName = "Bob";
    bob.sEmail = "bob@example.org";
    TImportRecord cy = ann;
    cy.sFullName = "Cy";
    cy.sEmail = "cy@example.org";
    run.AddImportedRecords({ann, bob, cy});
    // Each address takes two answers: Users names the account found, and Result(1) ends that
    // search, after which the next address has its turn.
    AnswerSearch(Users({"ann"}));
    AnswerSearch(Result(1));
    AnswerSearch(Users({"bob"}));
    AnswerSearch(Result(1));
    AnswerSearch(Users({"cy"}));
    AnswerSearch(Result(1));
    ASSERT_EQ(run.GetRows().size(), 3u);
    // A user already a contact: unticked, image 1.
    EXPECT_EQ(run.GetRows()[RowOf("Cy <cy@example.org>")].eImage, EImportImage::KnownContact);
    EXPECT_FALSE(run.GetRows()[RowOf("Cy <cy@example.org>")].bTicked);

    run.Next();
    ASSERT_EQ(host.adds.size(), 1u);
    // The account name from the search is sent, not the name \"Ann\" of the record, while the
    // e-mail address comes from the record.
    EXPECT_EQ(host.adds[0].userName, "ann");
    EXPECT_EQ(host.adds[0].email, "ann@example.org");
    AnswerAdd(8);
    // bob was found as well and has not been sent yet; after result 8 he no longer is.
    EXPECT_EQ(host.adds.size(), 1u) << "a refused add ends the run";
    EXPECT_EQ(host.iCloses, 1);
}

TEST_F(ImportAddRuns, SecondNextDuringARunCloses)
{
    Start(EMode::ImportOutlook);
    run.AddImportedRecords({Person("Ann", "", {{"+4930111", EImportNumberTag::Home1}}),
        Person("Bo", "", {{"+4930222", EImportNumberTag::Home1}})});
    run.Next();
    ASSERT_EQ(host.adds.size(), 1u);
    // Ann's add is still unanswered here. Starting again neither repeats her add nor brings Bo
    // forward, it closes the dialog.
    run.StartAddRun();
    EXPECT_EQ(host.iCloses, 1);
    EXPECT_EQ(host.adds.size(), 1u);
}

// Next need not wait for the search: the open query is cancelled, its timer goes, and what is
// ready for adding is sent.
TEST_F(ImportAddRuns, NextDuringTheSearchEndsIt)
{
    Start(EMode::ImportOutlook);
    // Ann has only an address, so she depends on the search. Bob has a number too, which can be
    // added without any search result.
    run.AddImportedRecords({Person("Ann", "ann@example.org"),
        Person("Bob", "bob@example.org", {{"+4930111", EImportNumberTag::Home1}})});
    ASSERT_EQ(host.searches.size(), 1u);
    const uint16_t uiSearch = run.GetSearchQuery();
    AnswerSearch(Result(5));
    run.Next();
    // Even after an answer with result 5 the same query is the one Next cancels, and it is
    // cancelled once.
    EXPECT_EQ(host.cancelled, (std::vector<uint16_t> {uiSearch}));
    EXPECT_TRUE(host.timers.count(EImportContactsTimer::SearchContactTimer) == 0);
    ASSERT_EQ(host.adds.size(), 1u);
    EXPECT_EQ(host.adds[0].numbers[0], "+4930111");
    EXPECT_EQ(host.InFlight(), 1u);
    // Bob's address is not searched any more after Next; the count stays at the one search made
    // for Ann.
    EXPECT_EQ(host.searches.size(), 1u);
}

TEST_F(ImportAddRuns, SkypeFriendsWithSkypeOutOnly)
{
    Start(EMode::ImportSkypeTool);
    host.known = {"Cy"};
    // Four entries give two rows: Bob lacks the SKYPEOUT mark and the second Ann repeats the first
    // exactly. Cy gets a row although he is known, and is left out later, when the adds are sent.
    run.AddSkypeContacts({"Ann <+4930111><#SKYPEOUT#>", "Bob <bob.live><#ONLINE#>", "Cy <+4930333><#SKYPEOUT#>",
        "Ann <+4930111><#SKYPEOUT#>"});
    ASSERT_EQ(run.GetRows().size(), 2u);
    EXPECT_EQ(run.GetRows()[0].sText, "Ann <+4930111>");
    EXPECT_EQ(run.GetRows()[0].eImage, EImportImage::SkypeOut);
    EXPECT_TRUE(run.IsNextEnabled());
    run.Next();
    ASSERT_EQ(host.adds.size(), 1u);
    EXPECT_EQ(host.adds[0].userName, "Ann");
    EXPECT_EQ(host.adds[0].numbers[0], "+4930111");
    // Skype gives no home, office or mobile tag, so the type stays 0.
    EXPECT_EQ(host.adds[0].numberTypes[0], 0);
    // Cy is a contact already: not sent; the run ends with Ann's answer.
    AnswerAdd(1);
    EXPECT_EQ(host.adds.size(), 1u);
    EXPECT_EQ(host.iBusyEnds, 1);
    EXPECT_EQ(host.iCloses, 1);
}

// The list is sorted by name without regard to case, then by the number a
// name starts with; rows alike keep the order they came in.
TEST_F(ImportAddRuns, SkypeRowsSortByNameThenLeadingNumber)
{
    Start(EMode::ImportSkypeTool);
    run.AddSkypeContacts({"b <+491><#SKYPEOUT#>", "Ann <+4930><#SKYPEOUT#>", "10 x <+495><#SKYPEOUT#>",
        "B <+492><#SKYPEOUT#>", "9 y <+496><#SKYPEOUT#>", "ANN <+4930><#SKYPEOUT#>", "9 X <+497><#SKYPEOUT#>"});
    std::vector<std::string> texts;
    for (const TImportRow& row : run.GetRows())
        texts.push_back(row.sText);
    // Names beginning with a letter come before those beginning with a number, and 9 comes before
    // 10 because the value counts, not the first digit. \"9 X\" passes \"9 y\" although it came
    // later, as x is before y in either case. \"Ann\" and \"ANN\" are both kept, so letter case
    // does matter for duplicates.
    EXPECT_EQ(texts, (std::vector<std::string> {"Ann <+4930>", "ANN <+4930>", "b <+491>", "B <+492>", "9 X <+497>",
                         "9 y <+496>", "10 x <+495>"}));
}

// Contacts sent by another user take two steps: phone contacts are added on the first Next,
// accounts on the second, together with a message to them.
TEST_F(ImportAddRuns, ReceivedContacts)
{
    Start(EMode::IncomingContacts);
    host.known = {"old"};
    TContact old;
    old.kind = TContact::kAccount;
    old.userName = "old";
    TContact fresh = old;
    fresh.userName = "fresh";
    TContact phone;
    phone.kind = TContact::kPhone;
    phone.userName = "Pizza";
    phone.numbers[0] = "+4930111";
    run.InsertContact(old, true);
    run.InsertContact(fresh, true);
    run.InsertContact(phone, true);
    TContact sender;
    sender.userName = "sam";
    sender.displayName = "Sam";
    run.SetIncomingSender(sender);
    // The title is built from both names of the sender, the display name first and the user name
    // in brackets.
    EXPECT_EQ(run.GetListPage().sTitle, FormatTranslatedString(551, "Sam (sam)"));
    ASSERT_EQ(run.GetRows().size(), 3u);
    // The rows stand in the order they were inserted. By key order Pizza would come first, since a
    // capital sorts before small letters.
    EXPECT_EQ(run.GetRows()[0].eImage, EImportImage::KnownContact);
    EXPECT_FALSE(run.GetRows()[0].bTicked);
    EXPECT_EQ(run.GetRows()[1].eImage, EImportImage::FoundUser);
    EXPECT_EQ(run.GetRows()[2].eImage, EImportImage::PhoneEntry);

    // The phone contact goes at once, the unticked one is dropped.
    run.Next();
    ASSERT_EQ(host.adds.size(), 1u);
    EXPECT_EQ(host.adds[0].userName, "Pizza");
    EXPECT_TRUE(run.GetPages().bMessage);
    // The 1 is the number of accounts left to write to: fresh alone, as old is unticked and Pizza
    // is already sent.
    EXPECT_EQ(run.GetMessagePage().sHeading, FormatTranslatedString(577, 1));
    run.SetMessageText("Hi, it is me");
    run.Next();
    ASSERT_EQ(host.adds.size(), 2u);
    EXPECT_EQ(host.adds[1].userName, "fresh");
    // The text typed on the message page travels inside the add itself, as its approval text.
    EXPECT_EQ(host.adds[1].approvalText, "Hi, it is me");
    // The dialog closes although neither add has been answered. The answers therefore arrive after
    // the close and are handled below.
    EXPECT_EQ(host.iCloses, 1);

    // Every answer is taken in this mode, whatever its query id.
    struct TCase
    {
        uint16_t uiStatus;
        uint16_t uiResult;
        std::string sMessage;
    };
    // The first case has status 1 and no answer at all, so the text must come from the status
    // alone. Result 1 is the one case without a message. Results 6 and 9 share text 559, which
    // shows the number.
    const TCase cases[] = {{1, 0, LoadTranslatedString(574)}, {0, 1, ""}, {0, 2, LoadTranslatedString(572)},
        {0, 3, LoadTranslatedString(573)}, {0, 4, LoadTranslatedString(557)},
        {0, 6, FormatTranslatedString(559, 6)}, {0, 7, LoadTranslatedString(558)},
        {0, 8, LoadTranslatedString(571)}, {0, 9, FormatTranslatedString(559, 9)}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.uiResult);
        // Emptied for each case, so that a message left from the case before cannot satisfy the
        // check.
        host.messages.clear();
        const CVoipSignalingMessageV2 answer = Result(c.uiResult);
        run.OnAddContactResult(WParam(999, c.uiStatus), c.uiStatus == 1 ? nullptr : &answer);
        EXPECT_EQ(host.messages, c.sMessage.empty() ? std::vector<std::string>() : std::vector<std::string> {c.sMessage});
    }
    // Nine answers were handled but the list was refreshed once, so a refresh does not follow
    // every answer.
    EXPECT_EQ(host.iAddedRefreshes, 1);
}

TEST_F(ImportAddRuns, ElevenRowsOfOneNameKeepTen)
{
    Start(EMode::ImportOutlook);
    std::vector<TImportRecord> records;
    // Starting at 10 keeps the numbers equally long and all different, +4930110 to +4930120, so
    // the eleventh record is lost to the limit on one name and not as a duplicate.
    for (int i = 0; i < 11; ++i)
        records.push_back(Person("Ann", "", {{"+49301" + std::to_string(10 + i), EImportNumberTag::Home1}}));
    run.AddImportedRecords(records);
    EXPECT_EQ(run.GetContactCount(), CImportRun::kMaxSameName);
    EXPECT_EQ(run.GetRows().size(), CImportRun::kMaxSameName);
}

// The table keeps names the contact store can keep; a longer one (an
// address book's long name) is refused and the caller's contact unchanged.
TEST_F(ImportAddRuns, NamesLongerThanTheStoreKeepsAreRefused)
{
    Start(EMode::IncomingContacts);
    TContact fits;
    fits.kind = TContact::kPhone;
    // Exactly as long as allowed. The pair with the longer name, one byte more, checks both sides
    // of the limit.
    fits.userName = std::string(CContactStore::kMaxNameBytes, 'a');
    TContact longer = fits;
    longer.userName += 'a';
    EXPECT_TRUE(run.InsertContact(fits, true));
    // Taken: the next name would be one byte too long.
    TContact again = fits;
    EXPECT_FALSE(run.InsertContact(again, true));
    // A second contact of the same name would need a counter behind it. The refusal must not leave
    // such a changed name in the caller's contact.
    EXPECT_EQ(again.userName, fits.userName);
    EXPECT_FALSE(run.InsertContact(longer, true));
    EXPECT_EQ(longer.userName.size(), CContactStore::kMaxNameBytes + 1);
    EXPECT_EQ(run.GetContactCount(), 1u);
    EXPECT_EQ(run.GetRows().size(), 1u);
}

// Key order is the store's: bytes, letter case kept, so "Ann" and "ann"
// are two rows and the capital comes first.
TEST_F(ImportAddRuns, FoundRowsKeepTheStoresKeyOrder)
{
    Start(EMode::IncomingContacts);
    // Inserted out of order on purpose, so that the sorted result cannot come from the order of
    // insertion.
    for (const char* pszName : {"bob", "ann", "Ann", "ann1"}) {
        TContact contact;
        contact.kind = TContact::kPhone;
        contact.userName = pszName;
        ASSERT_TRUE(run.InsertContact(contact, false)) << pszName;
    }
    std::vector<std::string> names;
    for (size_t i = 0; i < run.GetContactCount(); ++i)
        names.push_back(run.GetContactAt(i)->userName);
    EXPECT_EQ(names, (std::vector<std::string> {"Ann", "ann", "ann1", "bob"}));
    // Four contacts fill positions 0 to 3; the first position past the end gives nullptr and is no
    // error.
    EXPECT_EQ(run.GetContactAt(4), nullptr);
    // Positions follow a change of the rows, not the last one read.
    ASSERT_EQ(run.GetContactAt(1)->userName, "ann");
    // Position 1 was read just before. With \"ann\" gone the later names move up by one, so the
    // same position must now give \"ann1\".
    ASSERT_TRUE(run.RemoveContact("ann"));
    EXPECT_EQ(run.GetContactAt(1)->userName, "ann1");
    TContact first;
    first.kind = TContact::kPhone;
    first.userName = "Abe";
    ASSERT_TRUE(run.InsertContact(first, false));
    // \"Abe\" sorts before \"Ann\" and pushes it from 0 to 1. Position 1 is read before 0, so
    // stepping backwards is covered too.
    EXPECT_EQ(run.GetContactAt(1)->userName, "Ann");
    EXPECT_EQ(run.GetContactAt(0)->userName, "Abe");
}

// The same searches as in the manual mode, but the end of the last one starts the adds by itself:
// no Next, no visible dialog, no busy text.
TEST_F(ImportAddRuns, AutomaticRunAddsFoundUsersWithoutAsking)
{
    Start(EMode::ImportMsnAutomatic);
    TImportRecord ann;
    ann.sFullName = "Ann";
    ann.sEmail = "ann@example.org";
    TImportRecord bob = ann;
    bob.sFullName = "Bob";
    bob.sEmail = "bob@example.org";
    run.AddImportedRecords({ann, bob});
    AnswerSearch(Users({"ann"}));
    AnswerSearch(Result(1));
    AnswerSearch(Users({"bob"}));
    AnswerSearch(Result(1));
    EXPECT_FALSE(run.IsVisible());
    ASSERT_EQ(host.adds.size(), 1u);
    EXPECT_TRUE(host.busyTexts.empty());
    // Whatever the answer, the next.
    AnswerAdd(4);
    ASSERT_EQ(host.adds.size(), 2u);
    EXPECT_EQ(host.adds[1].userName, "bob");
    // bob is never answered, so the timer has to end the run; he was the last, and the dialog
    // closes.
    host.Advance(run, 5000);
    EXPECT_EQ(host.iCloses, 1);
}

} // namespace
} // namespace Zeq::Ng
