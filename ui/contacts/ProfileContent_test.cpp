// What the profile shows: the presence table, ages on a fixed date, the
// location, the link schemes, the rows of a contact and the layout that
// closes the gaps of hidden rows.
#include "ui/contacts/ProfileContent.h"

#include <gtest/gtest.h>

#include "client/kernel/TranslatedStrings.h"

namespace Zeq::Ng {
namespace {

class ProfileContentTest : public ::testing::Test
{
protected:
    // The expected texts below are English literals, so the English table has to be installed
    // before any content is made.
    void SetUp() override { InstallStringTable(GetEnglishStringTable()); }

    // Converts calendar numbers to the offsets std::tm uses: Date(2026, 6, 15) gives tm_year 126,
    // tm_mon 5 and tm_mday 15. The other fields stay zero and nothing normalises the date, so the
    // weekday and day of the year must not be read from it.
    static std::tm Date(int iYear, int iMonth, int iDay)
    {
        std::tm date {};
        date.tm_year = iYear - 1900;
        date.tm_mon = iMonth - 1;
        date.tm_mday = iDay;
        return date;
    }
    // The baseline of the tests: status 3 with one reach flag set, which the presence table below
    // expects as Online. Tests change only the fields they are about.
    static TContact Account(const std::string& sUserName)
    {
        TContact contact;
        contact.kind = TContact::kAccount;
        contact.userName = sUserName;
        contact.status = 3;
        contact.reachFlag1 = true;
        return contact;
    }
};

TEST_F(ProfileContentTest, PresenceByStatusAndReachFlags)
{
    struct TCase
    {
        int32_t iStatus;
        bool bFlagged;
        const char* pszText;
        int iIcon;
    };
    // The flag decides only for 3, 4, 5, 6 and 8: without it they all fall back to Offline with
    // icon 1, as with {4, false}. 2 and 7 are Offline even when flagged, 100 and 101 are Unknown,
    // and the remaining values, negative ones included, get the "not in your contactlist" text.
    // The last two groups share icon 7, so only the text tells them apart.
    const TCase cases[] = {
        {2, true, "Offline", 1},
        {7, true, "Offline", 1},
        {3, true, "Online", 2},
        {8, true, "Online", 2},
        {3, false, "Offline", 1},
        {8, false, "Offline", 1},
        {4, true, "Away", 4},
        {4, false, "Offline", 1},
        {5, true, "Not available", 5},
        {5, false, "Offline", 1},
        {6, true, "Busy", 6},
        {6, false, "Offline", 1},
        {100, true, "Unknown", 7},
        {101, false, "Unknown", 7},
        {0, true, "This contact is not in your contactlist.", 7},
        {1, false, "This contact is not in your contactlist.", 7},
        {9, true, "This contact is not in your contactlist.", 7},
        {-1, true, "This contact is not in your contactlist.", 7},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.iStatus) + (c.bFlagged ? " flagged" : ""));
        EXPECT_EQ(ProfilePresenceOf(c.iStatus, c.bFlagged), (TProfilePresence {c.pszText, c.iIcon}));
    }
}

TEST_F(ProfileContentTest, AgeCountsOnlyBirthdaysReached)
{
    struct TCase
    {
        TBirthDate birth;
        std::tm today;
        int iAge;
    };
    // The difference of the years, less one while the birthday is still ahead: 2026 - 1980 is 46,
    // but 16 June is after 15 June, so 45. Someone born on 29 February turns a year older on 1
    // March in a common year, since 28 is still below 29.
    const TCase cases[] = {
        {{1980, 6, 15}, Date(2026, 6, 15), 46}, // today
        {{1980, 6, 16}, Date(2026, 6, 15), 45}, // later this month
        {{1980, 6, 14}, Date(2026, 6, 15), 46}, // yesterday
        {{1980, 7, 1}, Date(2026, 6, 15), 45}, // a later month
        {{1980, 5, 31}, Date(2026, 6, 15), 46},
        {{1980, 2, 29}, Date(2026, 2, 28), 45}, // no 29 February this year
        {{1980, 2, 29}, Date(2026, 3, 1), 46},
        {{1980, 2, 29}, Date(2028, 2, 29), 48},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.birth.year) + "-" + std::to_string(c.birth.month) + "-"
            + std::to_string(c.birth.day) + " on " + std::to_string(c.today.tm_mon + 1) + "-"
            + std::to_string(c.today.tm_mday));
        EXPECT_EQ(AgeOn(c.birth, c.today), c.iAge);
    }
}

TEST_F(ProfileContentTest, LocationJoinsWhatIsKnown)
{
    struct TCase
    {
        const char* pszCity;
        const char* pszProvince;
        int32_t iCountry;
        const char* pszText;
    };
    // Empty parts leave no stray comma, and equal parts are not merged: city and province
    // "Utrecht" both appear. Countries 0 and 0xFFFF add nothing, whereas 60000, which has no name,
    // still adds "Unknown".
    const TCase cases[] = {
        {"", "", 528, "Netherlands"},
        {"Utrecht", "", 528, "Utrecht, Netherlands"},
        {"Utrecht", "Utrecht", 528, "Utrecht, Utrecht, Netherlands"},
        {"", "Bavaria", 0, "Bavaria"},
        {"Paris", "", 0xFFFF, "Paris"},
        {"", "", 0xFFFF, ""},
        {"", "", 0, ""},
        {"", "", 60000, "Unknown"},
    };
    for (const TCase& c : cases) {
        TContact contact = Account("bob");
        contact.city = c.pszCity;
        contact.province = c.pszProvince;
        contact.country = c.iCountry;
        EXPECT_EQ(LocationText(contact), c.pszText) << c.pszCity << "|" << c.pszProvince << "|" << c.iCountry;
    }
}

TEST_F(ProfileContentTest, OnlyWebAddressesBecomeLinks)
{
    struct TCase
    {
        const char* pszUrl;
        bool bLink;
    };
    const TCase cases[] = {
        {"http://example.com/bob", true},
        {"HTTPS://example.com", true},
        {"https://", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"foo", false},
        {"mailto:bob@example.com", false},
        {"http://example.com/a b", false},
        {"-http://x", false},
        {"", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(IsWebLink(c.pszUrl), c.bLink) << c.pszUrl;
}

TEST_F(ProfileContentTest, RowsOfAContact)
{
    // Born on 16 June and shown on 15 June, so the age row below has to say 45 and not 46.
    TContact contact = Account("bob77");
    contact.firstName = "Bob";
    contact.lastName = "Jones";
    contact.birthDate = {1980, 6, 16};
    contact.sex = 1;
    contact.company = "Acme";
    contact.language = 0x6161; // "aa", Afar
    contact.city = "Utrecht";
    contact.country = 528;
    contact.voipInNumber = "31201234567";
    // Only slots 1 and 3 are filled. Each number keeps the row of its own slot, so row 0 stays
    // hidden instead of taking over the first number found.
    contact.numbers[1] = "0612345678";
    contact.numberTypes[1] = TContact::kTypeMobile;
    contact.numbers[3] = "020555";
    // Type 9 stands for a type without a label of its own; its row falls back to "Phone:".
    contact.numberTypes[3] = 9;
    contact.homePage = "javascript:alert(1)";
    const TProfileContent content = MakeProfileContent(contact, Date(2026, 6, 15));
    EXPECT_EQ(content.sCaption, "Profile for Bob Jones (bob77)");
    EXPECT_EQ(content.sTitle, " Bob Jones");
    EXPECT_EQ(content.sUserNameLine, "bob77");
    EXPECT_EQ(content.presence, (TProfilePresence {"(Online)", 2}));
    using E = TProfileContent;
    EXPECT_EQ(content.rows[E::kAge].sValue, "45");
    EXPECT_TRUE(content.rows[E::kBirthDate].bShown);
    EXPECT_EQ(content.rows[E::kGender].sValue, "Male");
    EXPECT_EQ(content.rows[E::kLanguage].sValue, "Afar");
    EXPECT_EQ(content.rows[E::kLocation].sValue, "Utrecht, Netherlands");
    // The plus sign is for display only. The stored digits are kept separately in sVoipNumber,
    // because that is what a call uses.
    EXPECT_EQ(content.rows[E::kVoip].sValue, "+31201234567");
    EXPECT_EQ(content.sVoipNumber, "31201234567");
    EXPECT_FALSE(content.rows[E::kNumber0].bShown);
    EXPECT_EQ(content.rows[E::kNumber0 + 1].sLabel, "Mobile:");
    EXPECT_EQ(content.rows[E::kNumber0 + 1].sValue, "0612345678");
    EXPECT_EQ(content.rows[E::kNumber0 + 3].sLabel, "Phone:");
    // Another user's homepage of another scheme is shown, but as text.
    EXPECT_EQ(content.rows[E::kHomepage].sValue, "javascript:alert(1)");
    EXPECT_EQ(content.sHomepageUrl, "");

    // A request hides the numbers, not the VoIP number.
    contact.status = TContact::kStatusAsksForApproval;
    // Nothing but the status differs from the first content, so the changes checked here come from
    // the status alone. The reach flag is still set, yet the presence is no longer Online.
    const TProfileContent request = MakeProfileContent(contact, Date(2026, 6, 15));
    EXPECT_FALSE(request.rows[E::kNumber0 + 1].bShown);
    EXPECT_TRUE(request.rows[E::kVoip].bShown);
    EXPECT_EQ(request.presence, (TProfilePresence {"(Unknown)", 7}));
}

TEST_F(ProfileContentTest, NamesOfTitleAndCaption)
{
    struct TCase
    {
        const char* pszFirst;
        const char* pszCompany;
        const char* pszDisplay;
        const char* pszUserName;
        const char* pszCaption;
        const char* pszTitle;
        const char* pszUserLine;
    };
    // The display name counts only when a company is set: "Bobby" is ignored in the first case and
    // used in the second. A name that equals the user name in any letter case gives way to it, and
    // the separate user name line then stays empty so the name is not shown twice. RIVA123 keeps
    // its line because its title is a fixed text.
    const TCase cases[] = {
        {"", "", "Bobby", "bob", "Profile for bob", " bob", ""},
        {"", "Acme", "Bobby", "bob", "Profile for Bobby (bob)", " Bobby", "bob"},
        {"", "Acme", "BOB", "bob", "Profile for bob", " bob", ""},
        {"Bob", "", "", "bob", "Profile for bob", " bob", ""},
        {"Rob", "", "", "bob", "Profile for Rob (bob)", " Rob", "bob"},
        {"", "", "", "RIVA123", "Profile for RIVA123", " Make a free test call", "RIVA123"},
    };
    for (const TCase& c : cases) {
        TContact contact = Account(c.pszUserName);
        contact.firstName = c.pszFirst;
        contact.company = c.pszCompany;
        contact.displayName = c.pszDisplay;
        const TProfileContent content = MakeProfileContent(contact, Date(2026, 1, 1));
        EXPECT_EQ(content.sCaption, c.pszCaption);
        EXPECT_EQ(content.sTitle, c.pszTitle);
        EXPECT_EQ(content.sUserNameLine, c.pszUserLine);
    }
    TContact phone;
    phone.kind = TContact::kPhone;
    phone.userName = "Mum";
    const TProfileContent content = MakeProfileContent(phone, Date(2026, 1, 1));
    EXPECT_EQ(content.sUserNameLine, "This is a VoipOut contact");
    EXPECT_EQ(content.presence, (TProfilePresence {"", 0}));

    // The echo test contact: only the web site.
    TContact echo = Account("riva123");
    // The company would normally show a row; setting it proves that the test contact hides rows
    // even when they have values. The lower-case name also shows that it is recognised in any
    // letter case.
    echo.company = "Acme";
    const TProfileContent test = MakeProfileContent(echo, Date(2026, 1, 1));
    EXPECT_EQ(test.presence, (TProfilePresence {"(Test call)", 0}));
    for (int i = 0; i < TProfileContent::kRowCount; ++i)
        EXPECT_EQ(test.rows[i].bShown, i == TProfileContent::kHomepage) << i;
}

TEST_F(ProfileContentTest, HiddenRowsCloseTheGap)
{
    // Top separator, three rows, another separator and a row.
    const std::vector<TProfileLayoutItem> items = {
        {80, 6, true}, {90, 15, false}, {110, 15, true}, {130, 15, false}, {150, 6, false}, {160, 15, true}};
    // y starts at 86, the separator's bottom, and a gap makes it 91 for the third item. That one
    // ends at 106, so the last item goes to 111 and ends at 126; one more gap gives the 131 used
    // below. Hidden items report their template tops 90, 130 and 150 and take no space.
    const TProfileLayout layout = LayoutProfile(86, items, false, 23);
    EXPECT_EQ(layout.tops, (std::vector<int> {80, 90, 91, 130, 150, 111}));
    EXPECT_EQ(layout.iClientHeight, 131 + 10);

    // The button starts where the client area would otherwise end, at 141. Its height of 23, a gap
    // of 5 and the margin of 10 bring the client height to 179.
    const TProfileLayout withButton = LayoutProfile(86, items, true, 23);
    EXPECT_EQ(withButton.iButtonTop, 131 + 10);
    EXPECT_EQ(withButton.iClientHeight, 141 + 23 + 5 + 10);

    // Nothing but the name: the top separator hides and y stays at its bottom.
    std::vector<TProfileLayoutItem> none = items;
    for (TProfileLayoutItem& item : none)
        item.bShown = false;
    // 86 + 10: with the first item hidden, not even its gap of 5 is added.
    EXPECT_EQ(LayoutProfile(86, none, false, 23).iClientHeight, 96);
}

} // namespace
} // namespace Zeq::Ng
