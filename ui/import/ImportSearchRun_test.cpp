// The search run: records to search entries and phone rows, one search in
// flight, retries, repeated answers, known non-users, and the run's end.
#include <gtest/gtest.h>

#include "client/kernel/TranslatedStrings.h"
#include "ui/import/ImportRun.h"
#include "ui/import/testing/FakeImportHost.h"
#include "ui/import/testing/ImportAnswers.h"
#include "util/LabelSettings.h"
#include "util/Registry.h"
#include "util/RegistryTesting.h"

namespace Zeq::Ng {
namespace {

using namespace ImportAnswers;
using EMode = EImportContactsMode;

TImportRecord SearchPerson(const std::string& sFirst, const std::string& sLast, const std::string& sEmail,
    std::vector<TImportNumber> ImportSearchRunNumbers = {})
{
    TImportRecord record;
    record.sFirstName = sFirst;
    record.sLastName = sLast;
    record.sEmail = sEmail;
    record.numbers = std::move(ImportSearchRunNumbers);
    return record;
}

TImportRecord Messenger(const std::string& sName, const std::string& sEmail)
{
    TImportRecord record;
    record.sFullName = sName;
    record.sEmail = sEmail;
    return record;
}

class ImportSearchRun : public ::testing::Test
{
protected:
    void Start(EMode eMode)
    {
        run.SetHiddenModesAllowed(true);
        run.StartImport(eMode, {"me", "Me", "me@example.org"});
    }
    std::vector<std::string> Searched() const
    {
        std::vector<std::string> addresses;
        for (const auto& search : host.searches)
            addresses.push_back(search.sText1);
        return addresses;
    }
    std::vector<std::string> RowTexts() const
    {
        std::vector<std::string> texts;
        for (const TImportRow& row : run.GetRows())
            texts.push_back(row.sText);
        return texts;
    }
    // Answers the search in flight.
    void Answer(const CVoipSignalingMessageV2& answer, uint16_t uiStatus = 0)
    {
        // The id is read at the time of the call, so this always answers the latest search. Tests
        // of late or repeated answers keep an older id and call OnSearchResult themselves.
        const uint16_t uiQuery = run.GetSearchQuery();
        run.OnSearchResult(WParam(uiQuery, uiStatus), &answer);
    }

    // The order of these members matters: run holds on to host, so host has to be built before it
    // and destroyed after it.
    CTestRegistry registry;
    CFakeRunHost host;
    CImportRun run {host};
};

TEST_F(ImportSearchRun, RecordWithAddressAndTwoNumbersGivesThreeEntries)
{
    Start(EMode::ImportOutlook);
    run.AddImportedRecords({SearchPerson("Ann", "Lee", "a@x.org",
        {{"+4930111", EImportNumberTag::Home1}, {"+4930222", EImportNumberTag::Mobile1}})});
    // The address entry comes first, then one entry per number. The second number cannot be listed
    // under "Ann Lee" again and becomes "Ann Lee1", and its search entry must carry that same
    // name.
    EXPECT_EQ(run.GetSearchList(),
        (std::vector<std::string> {"Ann Lee<a@x.org>", "Ann Lee<+4930111>", "Ann Lee1<+4930222>"}));
    ASSERT_EQ(run.GetRows().size(), 2u);
    for (const TImportRow& row : run.GetRows()) {
        EXPECT_TRUE(row.bTicked) << row.sText;
        EXPECT_EQ(row.eImage, EImportImage::PhoneEntry) << row.sText;
    }
    EXPECT_EQ(run.GetList(CImportRun::kPhoneEntries),
        (std::vector<std::string> {"Ann Lee<+4930111>", "Ann Lee1<+4930222>"}));
    // Only the address is searched; ImportSearchRunNumbers are passed over.
    EXPECT_EQ(Searched(), (std::vector<std::string> {"a@x.org"}));
    const CVoipSignalingMessageV2::IESearchInfoV3& search = host.searches.at(0);
    EXPECT_EQ(search.iValue, 4);
    EXPECT_EQ(search.uiValue1, 0);
    EXPECT_EQ(search.sText2, "");
    EXPECT_EQ(search.sText3, "");
    EXPECT_EQ(search.uiValue2, 0);
    EXPECT_EQ(search.uiByte, 0);
    EXPECT_EQ(search.iValue1, 0);
    EXPECT_EQ(search.iValue2, -1);
    EXPECT_TRUE(search.bFlag);
}

// Each number becomes a contact of its own, with number and type in slot 0. The second contact
// must therefore have the office type there and not the type of the mobile number before it.
TEST_F(ImportSearchRun, EachNumberKeepsItsOwnType)
{
    // The reader's table gives the assistant's number the office tag; it
    // comes after the mobile number in the record.
    Start(EMode::ImportOutlook);
    run.AddImportedRecords({SearchPerson("Bo", "", "",
        {{"+4917011", EImportNumberTag::Mobile1}, {"+4930999", EImportNumberTag::Office3}})});
    ASSERT_EQ(run.GetContactCount(), 2u);
    EXPECT_EQ(run.GetContactAt(0)->numbers[0], "+4917011");
    EXPECT_EQ(run.GetContactAt(0)->numberTypes[0], TContact::kTypeMobile);
    EXPECT_EQ(run.GetContactAt(1)->numbers[0], "+4930999");
    EXPECT_EQ(run.GetContactAt(1)->numberTypes[0], TContact::kTypeOffice);
}

// Walks four addresses through the ways a search can end: Ann fails three times, Bob is found and
// answered twice, Cy gets no answer, and Di gets a final refusal that ends the run.
TEST_F(ImportSearchRun, OneSearchInFlightWithRetriesAndRepeatedAnswers)
{
    Start(EMode::ImportMsnManual);
    run.AddImportedRecords({Messenger("Ann", "ann@example.org"), Messenger("Bob", "bob@example.org"),
        Messenger("Cy", "cy@example.org"), Messenger("Di", "di@example.org")});
    ASSERT_EQ(Searched(), (std::vector<std::string> {"ann@example.org"}));

    // A temporary failure: the same address again after 1000 ms, at most twice.
    Answer(Result(5));
    host.Advance(run, 999);
    EXPECT_EQ(host.searches.size(), 1u);
    host.Advance(run, 1);
    EXPECT_EQ(Searched(), (std::vector<std::string> {"ann@example.org", "ann@example.org"}));
    Answer(Result(29));
    host.Advance(run, 1000);
    EXPECT_EQ(host.searches.size(), 3u);
    Answer(Result(4));
    // The third failure moves on at once.
    EXPECT_EQ(Searched().back(), "bob@example.org");
    EXPECT_TRUE(host.timers.empty());

    // One query answered twice: the user is listed once, then the next address.
    const uint16_t uiBob = run.GetSearchQuery();
    const CVoipSignalingMessageV2 bob = Users({"bob"});
    run.OnSearchResult(WParam(uiBob), &bob);
    // The first found answer lists the user but does not advance; only the repeat of the same
    // query moves on to Cy.
    EXPECT_EQ(Searched().back(), "bob@example.org");
    run.OnSearchResult(WParam(uiBob), &bob);
    EXPECT_EQ(Searched().back(), "cy@example.org");
    EXPECT_EQ(RowTexts(), (std::vector<std::string> {"Bob <bob@example.org>"}));
    EXPECT_EQ(run.GetList(CImportRun::kToAdd), (std::vector<std::string> {"bob@example.org"}));

    // A late answer of Bob's search changes nothing.
    run.OnSearchResult(WParam(uiBob), &bob);
    // Five searches are three for Ann and one each for Bob and Cy. A sixth would mean that the
    // late answer had moved the run on.
    EXPECT_EQ(host.searches.size(), 5u);

    // No answer in time: cancelled, the next address.
    const uint16_t uiCy = run.GetSearchQuery();
    run.OnSearchResult(WParam(uiCy, 1), nullptr);
    EXPECT_NE(std::find(host.cancelled.begin(), host.cancelled.end(), uiCy), host.cancelled.end());
    EXPECT_EQ(Searched().back(), "di@example.org");

    // Every earlier search was cancelled before the next went out.
    EXPECT_EQ(host.InFlight(), 1u);
    // Result 2 is neither found nor a temporary failure, so the run moves on without a retry. Di
    // was the last entry, which makes this the end of the search: the title is set, the progress
    // bar goes, and the dialog stays open.
    Answer(Result(2));
    EXPECT_EQ(run.GetListPage().sTitle,
        "<b>" + GetProductName() + " received the following contacts from MSN-Messenger, you can add these contacts now.</b>");
    EXPECT_TRUE(run.IsNextEnabled());
    EXPECT_FALSE(run.GetListPage().bProgressShown);
    EXPECT_EQ(host.iCloses, 0);
}

TEST_F(ImportSearchRun, KnownNonUsersAndOtherEntriesAreNotSearched)
{
    const std::string sPath = "SOFTWARE\\" + GetCompanyName() + "\\" + GetProductName() + "\\Contacts\\MsnContacts";
    // The history must be in the registry before the records arrive, because the run loads it just
    // before its first search.
    ASSERT_TRUE(RegWriteString(registry.CurrentUser(), sPath, "InsertDate", "20261216"));
    ASSERT_TRUE(RegWriteString(registry.CurrentUser(), sPath, "NonVoipList_0", "bob@example.org"));
    // The clock is set to the same day as the stored InsertDate, so the result does not depend on
    // the day the test runs. tm_mon counts from 0, so 11 is December, and tm_isdst of -1 leaves
    // daylight saving for mktime to work out.
    run.SetClock([] {
        struct tm noon {};
        noon.tm_year = 2026 - 1900;
        noon.tm_mon = 11;
        noon.tm_mday = 16;
        noon.tm_hour = 12;
        noon.tm_isdst = -1;
        return mktime(&noon);
    });
    Start(EMode::ImportMsnManual);
    run.AddImportedRecords({Messenger("Bob", "bob@example.org"), Messenger("No address", "not an address"),
        Messenger("Cy", "cy@example.org")});
    // Bob is passed over as a known non-user and the second record for its invalid address, so the
    // first request is already the one for Cy.
    EXPECT_EQ(Searched(), (std::vector<std::string> {"cy@example.org"}));
}

// An empty set of records ends quietly in each of these modes, without a search, a row or a close.
// Being logged off is checked only once there are records, so the last part of the test passes one
// in.
TEST_F(ImportSearchRun, EndsOfRunsWithoutRecordsAndWhenLoggedOff)
{
    struct TCase
    {
        EMode eMode;
        int iCloses;
        bool bListPage;
    };
    const TCase cases[] = {
        {EMode::ImportMsnManual, 0, true},
        {EMode::ImportMsnSemiAutomatic, 0, true},
        {EMode::ImportOutlook, 0, true},
        {EMode::ImportMsnAutomatic, 0, false},
        {EMode::VCardHidden, 0, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(GetModeName(c.eMode));
        // Each case gets its own host and run, so closes and searches counted in one mode cannot
        // carry over into the next.
        CFakeRunHost fake;
        CImportRun empty(fake);
        empty.SetHiddenModesAllowed(true);
        // Each its own account: the offer values of one do not close another.
        empty.StartImport(c.eMode, {std::string("user") + GetModeName(c.eMode).data(), "", ""});
        // The vCard mode takes its input through AddSearchNames alone; AddImportedRecords does
        // nothing in that mode and would leave the case untested.
        if (c.eMode == EMode::VCardHidden)
            empty.AddSearchNames({});
        else
            empty.AddImportedRecords({});
        EXPECT_EQ(fake.iCloses, c.iCloses);
        EXPECT_TRUE(fake.searches.empty());
        EXPECT_TRUE(empty.GetRows().empty());
        EXPECT_EQ(empty.GetPages().bList, c.bListPage);
    }
    // Logged off: the message and a close, and the Messenger counter one lower.
    AppRegWriteDword("Contacts", "MsnMessengerCounter_me", 2);
    host.bLoggedOn = false;
    Start(EMode::ImportMsnManual);
    run.AddImportedRecords({Messenger("Ann", "ann@example.org")});
    EXPECT_EQ(host.messages, (std::vector<std::string> {LoadTranslatedString(558)}));
    EXPECT_EQ(host.iCloses, 1);
    // The default of -1 tells a missing value apart from a count: the expected 1 can only come
    // from the stored 2 being lowered once.
    EXPECT_EQ(AppRegGetInt("Contacts", "MsnMessengerCounter_me", -1), 1);
}

TEST_F(ImportSearchRun, AutomaticRunWithoutConsentSearchesNothing)
{
    run.StartImport(EMode::ImportMsnAutomatic, {"me", "", ""});
    run.AddImportedRecords({Messenger("Ann", "ann@example.org")});
    EXPECT_TRUE(host.searches.empty());
    EXPECT_TRUE(host.adds.empty());
    // Checks only that a close was asked for, not how often.
    EXPECT_GE(host.iCloses, 1);
}

// "Ann" and the empty name are passed over without a request. A found user is added at once, and
// the next address is searched only after the add has been answered. With the last name done, the
// run closes the dialog.
TEST_F(ImportSearchRun, VCardNamesSearchOnlyAddresses)
{
    Start(EMode::VCardHidden);
    run.AddSearchNames({"Ann", "ann@example.org", "", "bob@example.org"});
    EXPECT_EQ(Searched(), (std::vector<std::string> {"ann@example.org"}));
    Answer(Users({"ann"}));
    ASSERT_EQ(host.adds.size(), 1u);
    EXPECT_EQ(host.adds[0].userName, "ann");
    EXPECT_EQ(host.timers.count(EImportContactsTimer::AddContactTimer), 1u);
    const CVoipSignalingMessageV2 added = Result(1);
    // The add has a query id of its own, so its answer takes the host's last query and not
    // GetSearchQuery.
    run.OnAddContactResult(WParam(host.uiLastQuery), &added);
    EXPECT_EQ(Searched().back(), "bob@example.org");
    Answer(Result(3));
    EXPECT_EQ(host.iCloses, 1);
}

// A hidden run has no list page and so no Pause: a resume cannot start a
// search beside the add in flight.
TEST_F(ImportSearchRun, AHiddenRunIsNotPausedOrResumed)
{
    Start(EMode::VCardHidden);
    run.AddSearchNames({"ann@example.org", "bob@example.org"});
    Answer(Users({"ann"}));
    ASSERT_EQ(host.InFlight(), 1u);
    // Two rounds stand for a press of Pause and a press to resume. If the hidden run accepted
    // them, SearchNext would send Bob's search while Ann's add is still open.
    for (int i = 0; i < 2; ++i) {
        if (run.OnPause())
            run.SearchNext();
    }
    EXPECT_EQ(host.InFlight(), 1u);
    EXPECT_FALSE(run.GetListPage().bPaused);

    // A found answer after a busy one: the retry it armed does not search
    // beside the add.
    CFakeRunHost other;
    CImportRun retried(other);
    retried.SetHiddenModesAllowed(true);
    retried.StartImport(EMode::VCardHidden, {"me", "Me", "me@example.org"});
    retried.AddSearchNames({"ann@example.org", "bob@example.org"});
    const uint16_t uiQuery = retried.GetSearchQuery();
    const CVoipSignalingMessageV2 busy = Result(4);
    const CVoipSignalingMessageV2 found = Users({"ann"});
    // Both answers carry the same query id: the busy one arms the retry timer, and the found one
    // then cancels the search and sends the add.
    retried.OnSearchResult(WParam(uiQuery), &busy);
    retried.OnSearchResult(WParam(uiQuery), &found);
    ASSERT_EQ(other.adds.size(), 1u);
    // After 1000 ms the retry would be due. The one request still in flight has to be the add.
    other.Advance(retried, 1000);
    EXPECT_EQ(other.InFlight(), 1u);
}

} // namespace
} // namespace Zeq::Ng
