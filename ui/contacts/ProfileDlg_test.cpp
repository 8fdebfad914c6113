// The profile dialog offscreen: shown rows move up and the dialog shrinks to
// them, its links call or open web addresses only, "Add contact" asks the
// owner, and how it looks.
#include "ui/contacts/ProfileDlg.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "client/kernel/TranslatedStrings.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// Writes every request into one list with a prefix for its kind, so a single comparison checks the
// kind, the argument, the order and that nothing else was asked.
class CRecordingOwner : public IProfileOwner
{
public:
    void CallNumberFromProfile(const std::string& sNumber) override { calls.push_back("call " + sNumber); }
    void AskAddContact(const TContact& contact) override { calls.push_back("add " + contact.userName); }
    void RequestDisplayPicture(const std::string& sUserName) override { calls.push_back("picture " + sUserName); }
    std::vector<std::string> calls;
};

class ProfileDlgTest : public ::testing::Test
{
protected:
    // The string table and the resources come before Create, because OnInitDialog already
    // translates the window and loads the presence strip. The date is fixed at 15 June 2026 so
    // ages do not change with the calendar, and the opener only records, so no browser starts.
    void SetUp() override
    {
        InstallStringTable(GetEnglishStringTable());
        Resources::InstallClientResources();
        m_dialog.SetToday([] {
            std::tm today {};
            today.tm_year = 126;
            today.tm_mon = 5;
            today.tm_mday = 15;
            return today;
        });
        m_dialog.SetOpener([this](const std::string& sUrl) {
            m_opened.push_back(sUrl);
            return true;
        });
        ASSERT_TRUE(m_dialog.Create(nullptr));
    }
    // The window goes while the resource tables are still installed; pumping then lets pending
    // events finish before the next test.
    void TearDown() override
    {
        m_dialog.DestroyWindow();
        SetResourceTables(nullptr);
        PumpUntilIdle();
    }

    // Fills six rows: birth date, age, gender, company, location and the first number. Language,
    // VoIP and homepage stay empty, so there are gaps to close in the middle and at the end.
    static TContact Bob()
    {
        TContact contact;
        contact.kind = TContact::kAccount;
        contact.userName = "bob77";
        contact.firstName = "Bob";
        contact.lastName = "Jones";
        contact.status = 3;
        contact.reachFlag1 = true;
        contact.birthDate = {1980, 6, 16};
        contact.sex = 1;
        contact.company = "Acme";
        contact.city = "Utrecht";
        contact.country = 528;
        contact.numbers[0] = "0612345678";
        contact.numberTypes[0] = TContact::kTypeMobile;
        return contact;
    }
    // The value controls shown, in the order of the rows.
    std::vector<UINT> ShownValues() const
    {
        std::vector<UINT> shown;
        for (const auto& row : CProfileDlg::kRows)
            if (m_dialog.GetDlgItem(row.uiValue)->IsWindowVisible())
                shown.push_back(row.uiValue);
        return shown;
    }
    RECT ClientRectOf(UINT uiId) const
    {
        RECT rect;
        m_dialog.GetDlgItem(uiId)->GetWindowRect(&rect);
        m_dialog.ScreenToClient(&rect);
        return rect;
    }
    int ClientHeight() const
    {
        RECT client;
        m_dialog.GetClientRect(&client);
        return static_cast<int>(client.bottom);
    }
    // Sends a real mouse click to the control, then pumps so that the messages it causes have
    // reached the dialog before the test checks anything.
    void Click(UINT uiId)
    {
        QTest::mouseClick(WidgetOf(*m_dialog.GetDlgItem(uiId)), Qt::LeftButton, {}, QPoint(3, 5));
        PumpUntilIdle();
    }

    // Declared before the dialog, which keeps a pointer to it and is therefore destroyed first.
    CRecordingOwner m_owner;
    CProfileDlg m_dialog {&m_owner};
    std::vector<std::string> m_opened;
};

TEST_F(ProfileDlgTest, ShownRowsMoveUpAndTheDialogShrinksToThem)
{
    TContact bob = Bob();
    m_dialog.ShowContact(nullptr, &bob, false);
    PumpUntilIdle();
    ASSERT_TRUE(m_dialog.IsWindowVisible());
    EXPECT_EQ(m_dialog.GetWindowText(), "Profile for Bob Jones (bob77)");
    EXPECT_EQ(ShownValues(), (std::vector<UINT> {1311, 1312, 1313, 1574, 1315, 1335}));
    EXPECT_EQ(m_dialog.GetDlgItemText(1330), "Mobile:");
    // Bob's birthday is 16 June, one day after the fixed date, so 45 and not 46.
    EXPECT_EQ(m_dialog.GetDlgItemText(1312), "45");
    EXPECT_FALSE(m_dialog.GetDlgItem(CProfileDlg::kAddContactButton)->IsWindowVisible());
    // Location follows company with one gap and a separator between them.
    const RECT company = ClientRectOf(1574);
    const RECT separator = ClientRectOf(1319);
    const RECT location = ClientRectOf(1315);
    EXPECT_EQ(separator.top, company.bottom + 5);
    EXPECT_EQ(location.top, separator.bottom + 5);
    // The first number comes straight after the lower separator: no VoIP row.
    EXPECT_EQ(ClientRectOf(1335).top, ClientRectOf(1320).bottom + 5);
    const int iFull = ClientHeight();
    // The last row is followed by a gap of 5 and the margin of 10.
    EXPECT_EQ(iFull, ClientRectOf(1335).bottom + 5 + 10);

    // Only gender and company: the dialog is smaller, "Add contact" offered.
    TContact few;
    few.kind = TContact::kAccount;
    few.userName = "carol";
    few.sex = 2;
    few.company = "Acme";
    few.status = 2;
    // The same dialog is used again, so this also checks that rows shown for Bob disappear and
    // that the layout starts from the template, not from where Bob's rows were left.
    m_dialog.ShowContact(nullptr, &few, true);
    PumpUntilIdle();
    EXPECT_EQ(ShownValues(), (std::vector<UINT> {1313, 1574}));
    // Birth date and age are hidden, so gender moves up to one gap below the top separator.
    EXPECT_EQ(ClientRectOf(1313).top, ClientRectOf(1318).bottom + 5);
    EXPECT_FALSE(m_dialog.GetDlgItem(1319)->IsWindowVisible());
    CWnd* pAdd = m_dialog.GetDlgItem(CProfileDlg::kAddContactButton);
    ASSERT_TRUE(pAdd->IsWindowVisible());
    EXPECT_TRUE(pAdd->IsWindowEnabled());
    const RECT add = ClientRectOf(CProfileDlg::kAddContactButton);
    EXPECT_EQ(add.top, ClientRectOf(1574).bottom + 5 + 10);
    // The gap and the margin come twice with the button: once between the last row and the button,
    // and once below it.
    EXPECT_EQ(ClientHeight(), add.bottom + 5 + 10);
    EXPECT_LT(ClientHeight(), iFull);
    // Each show asks for the picture exactly once.
    EXPECT_EQ(m_owner.calls, (std::vector<std::string> {"picture bob77", "picture carol"}));

    // The add button asks the owner and hides the dialog.
    m_owner.calls.clear();
    Click(CProfileDlg::kAddContactButton);
    EXPECT_EQ(m_owner.calls, std::vector<std::string> {"add carol"});
    // The window is hidden, not destroyed: it can still be queried here and shown again.
    EXPECT_FALSE(m_dialog.IsWindowVisible());
}

TEST_F(ProfileDlgTest, LinksCallNumbersAndOpenOnlyWebAddresses)
{
    struct TCase
    {
        const char* pszHomepage;
        bool bOpens;
    };
    const TCase cases[] = {
        {"http://example.com/bob", true},
        {"https://example.com/bob", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"foo", false},
    };
    // All cases share one dialog, and the plain texts come after the links, so an address left
    // over from an earlier contact would show up as an unexpected opening.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszHomepage);
        TContact bob = Bob();
        bob.homePage = c.pszHomepage;
        m_dialog.ShowContact(nullptr, &bob, false);
        PumpUntilIdle();
        ASSERT_TRUE(m_dialog.GetDlgItem(CProfileDlg::kHomepageId)->IsWindowVisible());
        EXPECT_EQ(m_dialog.GetDlgItemText(CProfileDlg::kHomepageId), c.pszHomepage);
        m_opened.clear();
        Click(CProfileDlg::kHomepageId);
        EXPECT_EQ(m_opened, c.bOpens ? std::vector<std::string> {c.pszHomepage} : std::vector<std::string> {});
    }
    TContact bob = Bob();
    bob.voipInNumber = "31201234567";
    m_dialog.ShowContact(nullptr, &bob, false);
    PumpUntilIdle();
    // Showing Bob has already recorded a picture request; only the clicks are to be compared.
    m_owner.calls.clear();
    Click(CProfileDlg::kFirstNumberId);
    Click(CProfileDlg::kVoipId);
    // The VoIP number arrives without the plus sign of its row, while the other number arrives
    // exactly as displayed.
    EXPECT_EQ(m_owner.calls, (std::vector<std::string> {"call 0612345678", "call 31201234567"}));
}

TEST_F(ProfileDlgTest, LooksAsAPersonSeesIt)
{
    TContact bob = Bob();
    m_dialog.ShowContact(nullptr, &bob, false);
    PumpUntilIdle();
    // Compares the drawn dialog with a stored image. The fixed date and the English table keep its
    // texts the same from run to run.
    EXPECT_TRUE(MatchesGolden(WidgetOf(m_dialog)->grab().toImage(), "profile_online_six_rows", {8, 120}));

    // Only gender and location have values, so the two rows sit in different groups with the
    // middle separator between them, and the add button shows as well.
    TContact carol;
    carol.kind = TContact::kAccount;
    carol.userName = "carol";
    carol.status = 2;
    carol.sex = 2;
    carol.city = "Paris";
    m_dialog.ShowContact(nullptr, &carol, true);
    PumpUntilIdle();
    EXPECT_TRUE(MatchesGolden(WidgetOf(m_dialog)->grab().toImage(), "profile_two_rows", {8, 120}));
}

} // namespace
} // namespace Zeq::Ng
