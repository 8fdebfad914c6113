// The import history in the registry: its date, its two-day reset, the
// known non-users, and the Messenger offer value.
#include <gtest/gtest.h>

#include "ui/import/ImportRun.h"
#include "ui/import/testing/FakeImportHost.h"
#include "util/Registry.h"
#include "util/RegistryTesting.h"

namespace Zeq::Ng {
namespace {

using EMode = EImportContactsMode;

// Noon leaves twelve hours on either side, so the calendar day stays clear of midnight. struct tm
// counts years from 1900 and months from 0, hence the two subtractions.
std::time_t LocalNoon(int iYear, int iMonth, int iDay)
{
    struct tm noon {};
    noon.tm_year = iYear - 1900;
    noon.tm_mon = iMonth - 1;
    noon.tm_mday = iDay;
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    return mktime(&noon);
}

// Fixes today at 16 December 2026. The path is asked for after StartImport, because it depends on
// the mode.
class ImportHistory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        run.SetClock([] { return LocalNoon(2026, 12, 16); });
        run.StartImport(EMode::ImportMsnManual, {});
        sPath = run.GetHistoryPath();
    }
    void Write(const std::string& sName, const std::string& sValue)
    {
        ASSERT_TRUE(RegWriteString(registry.CurrentUser(), sPath, sName, sValue));
    }
    // The default \"(none)\" tells a value that is missing from one that is stored but empty.
    std::string Read(const std::string& sName)
    {
        return RegReadString(registry.CurrentUser(), sPath, sName, "(none)");
    }

    CTestRegistry registry;
    CFakeRunHost host;
    CImportRun run {host};
    std::string sPath;
};

// Each case stores a date and slots, loads them in a fresh run, and checks the list, the date left
// behind and whether the slots survived. A date that is too old or no number never causes a reset.
TEST_F(ImportHistory, DateAndLoading)
{
    struct TCase
    {
        const char* pszName;
        const char* pszDate; // nullptr: none
        std::vector<std::pair<std::string, std::string>> storedSlots;
        std::vector<std::string> loaded;
        const char* pszDateAfter;
        bool bSlotsKept;
    };
    const TCase cases[] = {
        {"no date", nullptr, {}, {}, "20261216", true},
        {"yesterday", "20261215", {{"NonVoipList_0", "a@x.org"}, {"NonVoipList_1", "b@x.org"}},
            {"a@x.org", "b@x.org"}, "20261215", true},
        {"three days ago", "20261213", {{"NonVoipList_0", "a@x.org"}}, {}, "20261216", false},
        // Two whole days since its midnight are enough.
        {"two days ago", "20261214", {{"NonVoipList_0", "a@x.org"}}, {}, "20261216", false},
        {"slot 0 empty", "20261216", {{"NonVoipList_0", ""}, {"NonVoipList_1", "b@x.org"}}, {}, "20261216", true},
        {"removed address", "20261216", {{"NonVoipList_0", "<empty>"}, {"NonVoipList_1", "b@x.org"}},
            {"<empty>", "b@x.org"}, "20261216", true},
        {"old date", "20051231", {{"NonVoipList_0", "a@x.org"}}, {"a@x.org"}, "20051231", true},
        {"not a number", "soon", {{"NonVoipList_0", "a@x.org"}}, {"a@x.org"}, "soon", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        // The cases share one registry, so each has to begin without the key.
        RegDeleteKeyRecursive(registry.CurrentUser(), sPath);
        if (c.pszDate != nullptr)
            Write("InsertDate", c.pszDate);
        for (const auto& [sName, sValue] : c.storedSlots)
            Write(sName, sValue);
        // A run of its own for each case, so the list starts empty and holds nothing from the case
        // before.
        CFakeRunHost fake;
        CImportRun history(fake);
        history.SetClock([] { return LocalNoon(2026, 12, 16); });
        history.StartImport(EMode::ImportMsnManual, {});
        history.LoadImportHistory();
        EXPECT_EQ(history.GetList(CImportRun::kKnownNonUsers), c.loaded);
        // A slot marked \"<empty>\" counts like any other: in the case of the removed address the
        // count is 2.
        EXPECT_EQ(history.GetHistoryCount(), c.loaded.size());
        EXPECT_EQ(Read("InsertDate"), c.pszDateAfter);
        // The case without slots has no last element to look at, and back() on an empty vector is
        // undefined.
        if (!c.storedSlots.empty()) {
            EXPECT_EQ(Read(c.storedSlots.back().first) != "(none)", c.bSlotsKept);
        }
    }
}

TEST_F(ImportHistory, RecordAndForgetAddresses)
{
    Write("InsertDate", "20261216");
    Write("NonVoipList_0", "a@x.org");
    run.LoadImportHistory();
    run.RecordNonVoipAddress(3, "b@x.org");
    run.RecordNonVoipAddress(3, "a@x.org");
    run.RecordNonVoipAddress(2, "c@x.org");
    EXPECT_EQ(Read("NonVoipList_1"), "b@x.org");
    EXPECT_EQ(Read("NonVoipList_2"), "(none)");
    run.ForgetNonVoipAddress(3, "a@x.org");
    EXPECT_EQ(Read("NonVoipList_0"), "<empty>");
    // The slots behind a forgotten address do not move up.
    EXPECT_EQ(Read("NonVoipList_1"), "b@x.org");
    // The other source keeps its own history.
    run.StartImport(EMode::ImportOutlook, {});
    EXPECT_NE(run.GetHistoryPath(), sPath);
    // 16 is the length of the expected ending, 15 letters and the backslash.
    EXPECT_EQ(run.GetHistoryPath().substr(run.GetHistoryPath().size() - 16), "\\OutlookContacts");
}

TEST_F(ImportHistory, LoadingStopsAtTheCap)
{
    Write("InsertDate", "20261216");
    // Runs up to and including the cap, so one slot more is stored than may be loaded. Without the
    // limit the list would be longer by one.
    for (size_t i = 0; i <= CImportRun::kMaxHistoryEntries; ++i)
        Write("NonVoipList_" + std::to_string(i), "a" + std::to_string(i) + "@x.org");
    run.LoadImportHistory();
    EXPECT_EQ(run.GetList(CImportRun::kKnownNonUsers).size(), CImportRun::kMaxHistoryEntries);
}

// A stored 1 means that the offer was made before: the run closes with no search. With 0 the
// dialog shows and one search goes out.
TEST_F(ImportHistory, SemiAutomaticOfferIsMadeOnce)
{
    TImportRecord ann;
    ann.sFullName = "Ann";
    ann.sEmail = "ann@example.org";
    struct TCase
    {
        int iStored;
        bool bShown;
    };
    for (const TCase& c : {TCase {1, false}, TCase {0, true}}) {
        SCOPED_TRACE(c.iStored);
        // Written anew for each case, since a run that makes the offer sets the value itself. The
        // ending \"_me\" must match the user name given to StartImport.
        AppRegWriteDword("Contacts", "DoNotImportMsnContactsAgain_me", uint32_t(c.iStored));
        CFakeRunHost fake;
        CImportRun offer(fake);
        offer.StartImport(EMode::ImportMsnSemiAutomatic, {"me", "", ""});
        offer.AddImportedRecords({ann});
        EXPECT_EQ(offer.IsVisible(), c.bShown);
        EXPECT_EQ(fake.iCloses, c.bShown ? 0 : 1);
        EXPECT_EQ(fake.searches.size(), c.bShown ? 1u : 0u);
        // Both cases end with 1, once because it was there and once because the offer set it. The
        // default -1 would show a missing value.
        EXPECT_EQ(AppRegGetInt("Contacts", "DoNotImportMsnContactsAgain_me", -1), 1);
    }
}

// Records that arrive while the user is not logged on close the dialog, and a Messenger run takes
// one off its counter.
TEST_F(ImportHistory, NotLoggedOnLowersTheCounterOnlyInMessengerRuns)
{
    struct TCase
    {
        EMode eMode;
        uint32_t uiBefore;
        int iAfter;
    };
    // 3 becomes 2, while 0 stays 0 and does not go below it. The Outlook run closes as well but
    // leaves the counter at 3.
    const TCase cases[] = {{EMode::ImportMsnManual, 3, 2}, {EMode::ImportMsnManual, 0, 0}, {EMode::ImportOutlook, 3, 3}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(GetModeName(c.eMode));
        AppRegWriteDword("Contacts", "MsnMessengerCounter_me", c.uiBefore);
        CFakeRunHost fake;
        fake.bLoggedOn = false;
        CImportRun aborted(fake);
        aborted.StartImport(c.eMode, {"me", "", ""});
        TImportRecord ann;
        ann.sFullName = "Ann";
        ann.sEmail = "ann@example.org";
        aborted.AddImportedRecords({ann});
        EXPECT_EQ(fake.iCloses, 1);
        EXPECT_EQ(AppRegGetInt("Contacts", "MsnMessengerCounter_me", -1), c.iAfter);
    }
}

} // namespace
} // namespace Zeq::Ng
