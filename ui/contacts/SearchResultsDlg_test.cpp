/*
 * Drives the results dialog through its window, as a user would, and checks what it shows and what
 * it asks of its owner. The fixture creates the dialog on a fake kernel and a recording owner and
 * adds three users out of order; tests then click headers, select rows, and send menu or button
 * messages. Results are read back from the list texts, the header images and the owner's call log.
 * Input helpers pump the event loop before returning, so checks see a settled dialog. Row texts
 * are tested separately, without a window.
 */
#include "ui/contacts/SearchResultsDlg.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTest>

#include "countries/Country.h"
#include "platform/ui/HeaderImages.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Resources.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"
#include "ui/contacts/SearchTesting.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// Records the menu's items and chooses the one asked for.
class CMenuChoice : public IPopupMenuRunner
{
public:
    // Registration follows the object's lifetime: the destructor clears the runner, so no pointer
    // to a test's local object outlives the test.
    CMenuChoice() { SetPopupMenuRunner(this); }
    ~CMenuChoice() override { SetPopupMenuRunner(nullptr); }
    UINT Run(const CMenu& menu, POINT, CWnd*) override
    {
        // Each run replaces the ids of the one before. If no menu is run, the old ids stay, so a
        // check for "no menu" needs a fresh object.
        ids.clear();
        for (const CMenu::TItem& item : menu.Items())
            ids.push_back(item.uiId);
        uiDefault = menu.GetDefaultItem();
        return uiChoice;
    }
    std::vector<UINT> ids;
    UINT uiDefault = 0;
    UINT uiChoice = 0;
};

// The kind matters beyond the row itself: the fake kernel's FindContact compares it, so a stored
// user is found only when the kinds agree.
TContact User(const std::string& sUserName, const std::string& sCity)
{
    TContact contact;
    contact.kind = TContact::kAccount;
    contact.userName = sUserName;
    contact.city = sCity;
    return contact;
}

class SearchResultsDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The resource tables go in first, because Create builds the window from the template with
        // this number.
        Resources::InstallClientResources();
        ASSERT_TRUE(m_results.Create(CSearchResultsDlg::IDD, nullptr));
        m_results.MoveWindow(0, 0, 500, 280);
        m_results.ShowResults(true);
        m_results.ShowWindow(SW_SHOW);
        // The names arrive unsorted, and the cities sort differently from the names: by name the
        // cities read Cork, Athens, Bonn. A sort by the wrong column therefore shows in the tests.
        for (const auto& [sName, sCity] : {std::pair {"carol", "Bonn"}, {"alice", "Cork"}, {"bob", "Athens"}})
            m_results.AddUser(std::make_unique<TContact>(User(sName, sCity)));
        PumpUntilIdle();
    }
    void TearDown() override
    {
        // The window goes while the resource tables are still installed; the last pump handles
        // what its destruction left queued, while m_results itself still exists.
        m_results.DestroyWindow();
        SetResourceTables(nullptr);
        PumpUntilIdle();
    }

    std::vector<std::string> Column(int iColumn)
    {
        std::vector<std::string> texts;
        for (int i = 0; i < m_results.GetList().GetItemCount(); ++i)
            texts.push_back(m_results.GetList().GetItemText(i, iColumn));
        return texts;
    }
    // Sends a real mouse click to the header's viewport, 20 pixels in from the column's left edge,
    // which keeps it off the border where a drag would resize. A failed assertion leaves this
    // helper, not the calling test.
    void ClickHeader(int iColumn)
    {
        auto* pHeader = qobject_cast<QHeaderView*>(WidgetOf(*m_results.GetList().GetHeaderCtrl()));
        ASSERT_NE(pHeader, nullptr);
        const QPoint at(pHeader->sectionViewportPosition(iColumn) + 20, pHeader->height() / 2);
        QTest::mouseClick(pHeader->viewport(), Qt::LeftButton, {}, at);
        PumpUntilIdle();
    }
    // The image beside each column's title.
    std::vector<int> Arrows()
    {
        CWnd* pHeader = m_results.GetList().GetHeaderCtrl();
        std::vector<int> images;
        for (int i = 0; i < CSearchResultsDlg::kColumnCount; ++i)
            images.push_back(GetHeaderItemImage(*pHeader, i));
        // As the tests expect them, 0 marks the column sorted ascending, 1 the one sorted
        // descending and -1 a column without an arrow.
        return images;
    }
    // Sets the state of this one row. A test that selects several rows in turn deselects the
    // others first, because the dialog acts on exactly one selected row.
    void Select(int iRow)
    {
        m_results.GetList().SetItemState(iRow, LVIS_SELECTED, LVIS_SELECTED);
        PumpUntilIdle();
    }
    void OpenMenu()
    {
        m_results.SendMessage(WM_CONTEXTMENU, m_results.GetList().GetSafeHwnd(), MAKELPARAM(40, 40));
        PumpUntilIdle();
    }

    // m_results keeps references to the two members above it, so it must be declared after them:
    // it is then built last and destroyed first.
    CFakeSearchKernel m_kernel;
    CRecordingSearchOwner m_owner;
    CSearchResultsDlg m_results {m_kernel, m_owner};
};

// One user is counted in the singular.
TEST_F(SearchResultsDlgTest, TheCountReadsInTheSingularForOneUser)
{
    // SetUp has already added three users; they must go for the count to reach one.
    m_results.ClearList();
    m_results.AddUser(std::make_unique<TContact>(User("alice", "Cork")));
    PumpUntilIdle();
    EXPECT_EQ(m_results.GetDlgItemText(CSearchResultsDlg::kCountId), "1 user found");
}

TEST_F(SearchResultsDlgTest, RowsArriveInNameOrderAndHeaderClicksSort)
{
    EXPECT_EQ(Column(0), (std::vector<std::string> {"alice", "bob", "carol"}));
    EXPECT_EQ(m_results.GetDlgItemText(CSearchResultsDlg::kCountId), "3 users found");
    // Sorted by user name ascending already: the first click turns it round.
    ClickHeader(0);
    EXPECT_EQ(Column(0), (std::vector<std::string> {"carol", "bob", "alice"}));
    EXPECT_EQ(Arrows(), (std::vector<int> {1, -1, -1, -1, -1}));
    ClickHeader(0);
    EXPECT_EQ(Column(0), (std::vector<std::string> {"alice", "bob", "carol"}));
    EXPECT_EQ(Arrows(), (std::vector<int> {0, -1, -1, -1, -1}));
    // A newly chosen column starts ascending, and the arrow moves to it from column 0.
    ClickHeader(3);
    EXPECT_EQ(Column(3), (std::vector<std::string> {"Athens", "Bonn", "Cork"}));
    EXPECT_EQ(Arrows(), (std::vector<int> {-1, -1, -1, 0, -1}));
    // A new row still goes by its user name; each row keeps its record.
    m_results.AddUser(std::make_unique<TContact>(User("aaron", "Zug")));
    // By city, Zug would come last; row 0 shows that the new row was placed by user name although
    // the list is sorted by city. The loop then checks that the records moved with their rows.
    EXPECT_EQ(m_results.GetList().GetItemText(0, 0), "aaron");
    for (int i = 0; i < m_results.GetCount(); ++i)
        EXPECT_EQ(m_results.GetRowContact(i)->city, m_results.GetList().GetItemText(i, 3));
}

TEST_F(SearchResultsDlgTest, TheMenuOffersProfileAddAndCallForOneRow)
{
    CMenuChoice menu;
    OpenMenu();
    EXPECT_TRUE(menu.ids.empty()) << "no row selected";
    // Row 1 is bob, as the rows stand in the order alice, bob, carol.
    Select(1);
    const std::pair<UINT, const char*> choices[] = {{CSearchResultsDlg::kViewProfileCommand, "profile bob offer-add Athens"},
        {CSearchResultsDlg::kAddCommand, "add bob"}, {CSearchResultsDlg::kCallCommand, "call bob"}};
    for (const auto& [uiChoice, pszCall] : choices) {
        // Without this the log would still hold the call of the previous choice, and the
        // comparison with a single entry would fail.
        m_owner.calls.clear();
        menu.uiChoice = uiChoice;
        OpenMenu();
        EXPECT_EQ(menu.ids, (std::vector<UINT> {32924, 32814, 32815}));
        EXPECT_EQ(menu.uiDefault, 32924u);
        EXPECT_EQ(m_owner.calls, std::vector<std::string> {pszCall});
    }
    EXPECT_TRUE(m_results.GetDlgItem(CSearchResultsDlg::kViewProfileButton)->IsWindowEnabled());
}

// The city tells which record was shown: the stored contact for bob, the owner's own profile for
// "me", which is the fake kernel's account name, and the row's own record for carol. Only the last
// comes with the offer to add.
TEST_F(SearchResultsDlgTest, WhichProfileARowShows)
{
    TContact stored = User("bob", "Stored");
    m_kernel.stored["bob"] = stored;
    m_owner.own = User("me", "Home");
    m_results.AddUser(std::make_unique<TContact>(User("me", "Row")));
    struct TCase
    {
        const char* pszUser;
        const char* pszShown;
    };
    const TCase cases[] = {
        {"bob", "profile bob Stored"},
        {"me", "profile me Home"},
        {"carol", "profile carol offer-add Bonn"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszUser);
        m_owner.calls.clear();
        const std::vector<std::string> names = Column(0);
        // The row is looked up by name because "me" was added after the others; the order is now
        // alice, bob, carol, me, so bob is row 1 and "me" row 3.
        const int iRow = int(std::find(names.begin(), names.end(), c.pszUser) - names.begin());
        for (int i = 0; i < m_results.GetCount(); ++i)
            m_results.GetList().SetItemState(i, 0, LVIS_SELECTED);
        Select(iRow);
        m_results.SendMessage(WM_COMMAND, CSearchResultsDlg::kViewProfileButton, 0);
        EXPECT_EQ(m_owner.calls, std::vector<std::string> {c.pszShown});
    }
}

TEST(SearchResultsRowTest, ColumnTexts)
{
    struct TCase
    {
        const char* pszWhat;
        TContact contact;
        std::array<std::string, CSearchResultsDlg::kColumnCount> texts;
    };
    TContact named = User("ann", "Cork");
    // A display name is set as well, so the expected "Ann Lee (Acme)" shows that the other names
    // take precedence over it.
    named.displayName = "Annie";
    named.firstName = "Ann";
    named.lastName = "Lee";
    named.company = "Acme";
    named.country = CVoipCommonTypes::Netherlands;
    named.language = 0x6E6C;
    TContact plain = User("bob", "");
    plain.displayName = "Bobby";
    plain.language = 0x7A7A;
    // A copy of the full record with another user name: the empty columns can then come only from
    // that name, not from missing data.
    TContact echo = named;
    echo.userName = "RIVA123";
    const TCase cases[] = {
        {"names go as first, last and company", named,
            {"ann", "Ann Lee (Acme)", GetCountryName(CVoipCommonTypes::Netherlands, ""), "Cork", "Dutch"}},
        {"no names: the display name; an unknown language stays empty", plain, {"bob", "Bobby", "", "", ""}},
        {"the echo test shows its user name only", echo, {"RIVA123", "", "", "", ""}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        EXPECT_EQ(CSearchResultsDlg::RowTexts(c.contact), c.texts);
    }
}

} // namespace
} // namespace Zeq::Ng
