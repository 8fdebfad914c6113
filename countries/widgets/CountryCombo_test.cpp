/*
 * Drives the country combo and its history variant through their widgets: text is typed and keys
 * are pressed with QTest, then the flag, the field's text and the stored profile are compared. The
 * fixture installs the resources and a parent window first, and each test creates its own combo
 * under that parent. The history tests pass a profile held in memory to the combo, which lets one
 * test load in a second combo what the first one stored.
 */
#include "countries/widgets/CountryCombo.h"

#include <gtest/gtest.h>

#include <map>

#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;
using ECountry = CVoipCommonTypes::ECountry;

constexpr ECountry C(int iCountry)
{
    return static_cast<ECountry>(iCountry);
}

// The profile in memory.
class CMemoryProfile : public IProfileStore
{
public:
    // Numbers are kept as text, so one map serves both kinds of value; std::stoi throws if a test
    // stores text here that is not a number.
    int GetProfileInt(const std::string& sSection, const std::string& sName, int iDefault) override
    {
        const auto it = m_values.find(sSection + "\\" + sName);
        return it != m_values.end() ? std::stoi(it->second) : iDefault;
    }
    std::string GetProfileString(
        const std::string& sSection, const std::string& sName, const std::string& sDefault) override
    {
        const auto it = m_values.find(sSection + "\\" + sName);
        return it != m_values.end() ? it->second : sDefault;
    }
    bool WriteProfileInt(const std::string& sSection, const std::string& sName, int iValue) override
    {
        m_values[sSection + "\\" + sName] = std::to_string(iValue);
        return true;
    }
    bool WriteProfileString(const std::string& sSection, const std::string& sName, const std::string& sText) override
    {
        m_values[sSection + "\\" + sName] = sText;
        return true;
    }
    // These four answer false and leave the output argument and the map untouched; stored values
    // are reached through the Get and Write methods.
    bool ReadProfileInt(const std::string&, const std::string&, int&) override { return false; }
    bool ReadProfileString(const std::string&, const std::string&, std::string&) override { return false; }
    bool HasProfileValue(const std::string&, const std::string&) override { return false; }
    bool DeleteProfileValue(const std::string&, const std::string&) override { return false; }
    // Public so that tests can seed it and compare it; the key is section, backslash, name.
    std::map<std::string, std::string> m_values;
};

class CountryComboTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Resources::InstallClientResources();
        ASSERT_TRUE(m_parent.CreateEx(0, "ZdTestPane", "", WS_VISIBLE, RECT {100, 100, 400, 200}, nullptr, 0));
    }
    // A test's combos are locals of its body and are gone before their parent is destroyed here.
    void TearDown() override
    {
        m_parent.DestroyWindow();
        PumpUntilIdle();
    }
    bool Make(CCountryCombo& combo)
    {
        // The window is 220 wide (230 - 10); the hit test positions further down depend on it.
        return combo.Create(CCountryCombo::kClassName, "", WS_CHILD | WS_VISIBLE, RECT {10, 10, 230, 34}, &m_parent, 1698);
    }
    // Types the text into the field as the user would.
    static void Type(CCountryCombo& combo, const std::string& sText)
    {
        auto* pEdit = qobject_cast<QLineEdit*>(WidgetOf(*combo.GetEdit()));
        ASSERT_NE(pEdit, nullptr);
        // Cleared first because keyClicks adds to the text. The characters arrive one by one, so
        // the combo also sees each shorter prefix on the way.
        pEdit->clear();
        QTest::keyClicks(pEdit, QString::fromStdString(sText));
    }
    CWnd m_parent;
};

struct TTypedCase
{
    // The country whose dialling rules apply to numbers typed without "+": with 276, "0049 30" is
    // read as international.
    int iUserCountry;
    const char* pszTyped;
    int iFlag; // -1: the default country
};

TEST_F(CountryComboTest, TheFlagFollowsTheTypedNumbersPrefix)
{
    // 752 is not the expected flag of a row below, so a fallback to the default cannot pass for a
    // match.
    const ECountry kDefault = C(752);
    // "+1" and "+7" are shared codes and leave the default flag until more digits decide:
    // "+1202555" gives 840, "+1604555" gives 124 and "+7701" gives 398. Leading blanks do not
    // matter.
    const TTypedCase cases[] = {
        {276, "+49 30 1234", 276},
        {276, "+33 1 23", 250},
        {276, "+1", -1},
        {276, "+1202555", 840},
        {276, "+1604555", 124},
        {276, "+7", -1},
        {276, "+7701", 398},
        {276, "030 1234", -1},
        {276, "", -1},
        {276, "  +44 20", 826},
        // The user's own access prefix marks a number as international.
        {276, "0049 30", 276},
        {840, "011 49 30", -1},
        {643, "810 49 30", 392},
    };
    CCountryCombo combo;
    ASSERT_TRUE(Make(combo));
    combo.SetCountry(kDefault);
    for (const TTypedCase& c : cases) {
        SCOPED_TRACE(c.pszTyped);
        // One combo serves all rows, so the user's country is set anew before the row's text is
        // typed.
        combo.SetUserCountry(C(c.iUserCountry));
        Type(combo, c.pszTyped);
        EXPECT_EQ(combo.GetFlagButton()->GetCountry(), c.iFlag < 0 ? kDefault : C(c.iFlag));
    }
}

// 840 and 124 share the code 1, so the text "+1" alone cannot tell them apart. The pick also
// becomes the default country, and the default is what an undecided prefix shows.
TEST_F(CountryComboTest, APickedCountryWritesItsCodeAndStaysTheFlagForASharedCode)
{
    CCountryCombo combo;
    ASSERT_TRUE(Make(combo));
    combo.SetCountry(C(276));
    EXPECT_EQ(combo.GetEdit()->GetWindowText(), "+49");

    for (const int iPicked : {840, 124}) {
        SCOPED_TRACE(iPicked);
        CCountryListBox* pList = combo.GetCountryList();
        ASSERT_NE(pList, nullptr);
        // This moves the list's selection; the pick itself is the Return key on the shown list.
        ASSERT_GE(pList->SelectCountry(C(iPicked)), 0);
        auto* pListWidget = qobject_cast<QListWidget*>(WidgetOf(*pList));
        pList->ShowWindow(SW_SHOW);
        QTest::keyClick(pListWidget, Qt::Key_Return);
        EXPECT_EQ(combo.GetEdit()->GetWindowText(), "+1");
        EXPECT_EQ(combo.GetFlagButton()->GetCountry(), C(iPicked));
        EXPECT_EQ(combo.GetDefaultCountry(), C(iPicked));
        int iStart = 0;
        int iEnd = 0;
        combo.GetEdit()->GetSel(iStart, iEnd);
        // Start and end are both 2: the caret stands behind "+1" with nothing selected, so further
        // typing continues the number.
        EXPECT_EQ(iStart, 2);
        EXPECT_EQ(iEnd, 2);
    }

    // A country without a dialling plan writes "+" alone.
    combo.SetCountry(CVoipCommonTypes::NoCountry);
    EXPECT_EQ(combo.GetEdit()->GetWindowText(), "+");
    EXPECT_EQ(combo.GetFlagButton()->GetCountry(), CVoipCommonTypes::NoCountry);
}

TEST_F(CountryComboTest, TheNumberComesBackInInternationalForm)
{
    CCountryCombo combo;
    ASSERT_TRUE(Make(combo));
    combo.SetCountry(C(276));
    // The leading 0 is dropped and the code of country 276 put in front: "030123456" becomes
    // "+4930123456".
    Type(combo, "030123456");
    EXPECT_EQ(combo.GetNumber(), "+4930123456");
    // A number that cannot be converted comes back as typed.
    combo.GetEdit()->SetWindowText("00\u20134");
    // The character between the digits is an en dash, not a hyphen.
    EXPECT_EQ(combo.GetNumber(), "00\u20134");
}

TEST_F(CountryComboTest, TheHistoryKeepsTenNumbersTopFirstAcrossARestart)
{
    CMemoryProfile profile;
    {
        // The inner scope ends this combo before the second one loads, so the profile alone
        // carries the numbers over.
        CCountryHistoryCombo combo(profile);
        ASSERT_TRUE(Make(combo));
        // Before a load nothing is written.
        combo.AddToHistory("+4930111");
        combo.SaveHistory();
        EXPECT_TRUE(profile.m_values.empty());
        combo.ClearHistory();

        combo.LoadHistory("CallHistory\\alice", "Call_");
        combo.AddToHistory("");
        // An empty number is not stored, and the load itself has written nothing either.
        EXPECT_TRUE(profile.m_values.empty());
        // Eleven numbers, "+4930100" to "+4930110", for ten places: the oldest, "+4930100", falls
        // out.
        for (int i = 0; i < 11; ++i)
            combo.AddToHistory("+4930" + std::to_string(100 + i));
        combo.AddToHistory("12345");
        combo.AddToHistory("123"); // replaces 12345
        // This also takes the place of one longer number that begins with it. Without that, the
        // next addition would push out "+4930103" as well and the tenth entry would be "+4930104".
        combo.AddToHistory("+49301");
        combo.AddToHistory("+4930123456"); // keeps +49301
        CComboList* pList = combo.GetHistoryButton()->GetList();
        ASSERT_EQ(pList->GetCount(), 10);
        std::string sTop;
        pList->GetText(0, sTop);
        EXPECT_EQ(sTop, "+4930123456");
        combo.DestroyWindow();
    }
    // The number of entries is stored under "Count", and each entry under the given prefix with a
    // two-digit index, 00 being the top of the list.
    EXPECT_EQ(profile.m_values["CallHistory\\alice\\Count"], "10");
    EXPECT_EQ(profile.m_values["CallHistory\\alice\\Call_00"], "+4930123456");
    EXPECT_EQ(profile.m_values["CallHistory\\alice\\Call_01"], "+49301");
    EXPECT_EQ(profile.m_values["CallHistory\\alice\\Call_02"], "123");
    EXPECT_EQ(profile.m_values["CallHistory\\alice\\Call_09"], "+4930103");

    CCountryHistoryCombo restarted(profile);
    ASSERT_TRUE(Make(restarted));
    restarted.LoadHistory("CallHistory\\alice", "Call_");
    CComboList* pList = restarted.GetHistoryButton()->GetList();
    ASSERT_EQ(pList->GetCount(), 10);
    std::string sEntry;
    // "+49301" begins "+4930123456" and still comes back.
    pList->GetText(1, sEntry);
    EXPECT_EQ(sEntry, "+49301");
    pList->GetText(9, sEntry);
    EXPECT_EQ(sEntry, "+4930103");

    // Picking an entry puts it into the field; the flag follows.
    pList->SetCurSel(2);
    pList->ShowWindow(SW_SHOW);
    QTest::keyClick(qobject_cast<QListWidget*>(WidgetOf(*pList)), Qt::Key_Return);
    EXPECT_EQ(restarted.GetEdit()->GetWindowText(), "123");
    // Picking "123" has not reordered the list: row 0 is still the newest number.
    pList->SetCurSel(0);
    pList->ShowWindow(SW_SHOW);
    QTest::keyClick(qobject_cast<QListWidget*>(WidgetOf(*pList)), Qt::Key_Return);
    EXPECT_EQ(restarted.GetEdit()->GetWindowText(), "+4930123456");
    EXPECT_EQ(restarted.GetFlagButton()->GetCountry(), C(276));

    // The history area is the last 40 columns of the 220 wide window: 180 to 219 belong to it, 179
    // does not.
    EXPECT_TRUE(restarted.HitTestHistoryArea(POINT {219, 5}));
    EXPECT_TRUE(restarted.HitTestHistoryArea(POINT {180, 5}));
    EXPECT_FALSE(restarted.HitTestHistoryArea(POINT {179, 5}));
}

TEST_F(CountryComboTest, AStoredCountBeyondTenReadsEveryNumberUpToTheFirstMissingOne)
{
    // "12" matches the numbers stored below. The second count still fits a 32-bit int but is far
    // above them, so the load has to end at the first index without a number, here 12.
    for (const char* pszCount : {"12", "2000000000"}) {
        SCOPED_TRACE(pszCount);
        CMemoryProfile profile;
        profile.m_values["Dial\\Count"] = pszCount;
        // The names run from N00 to N11, with a zero in front of indexes below ten.
        for (int i = 0; i < 12; ++i)
            profile.m_values["Dial\\N" + std::string(i < 10 ? "0" : "") + std::to_string(i)] = "+4930" + std::to_string(i);
        CCountryHistoryCombo combo(profile);
        ASSERT_TRUE(Make(combo));
        combo.LoadHistory("Dial", "N");
        CComboList* pList = combo.GetHistoryButton()->GetList();
        ASSERT_EQ(pList->GetCount(), 12);
        std::string sLast;
        pList->GetText(11, sLast);
        EXPECT_EQ(sLast, "+493011");
        // The next addition cuts the list to ten.
        combo.AddToHistory("+4989");
        // Twelve loaded and one added make thirteen, cut to ten. The profile shows the new count
        // at once, without a call of SaveHistory.
        EXPECT_EQ(pList->GetCount(), 10);
        EXPECT_EQ(profile.m_values["Dial\\Count"], "10");
    }
}

TEST_F(CountryComboTest, TheFieldShowsFlagNumberAndHistoryButton)
{
    CMemoryProfile profile;
    CCountryHistoryCombo combo(profile);
    ASSERT_TRUE(Make(combo));
    // The default differs from the typed number's country, so the picture also shows whether the
    // flag followed the text.
    combo.SetCountry(C(752));
    Type(combo, "+49 30 1234");
    QWidget* pWidget = WidgetOf(combo);
    // The picture is taken after the parent is exposed, when the layout is in place.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(m_parent)));
    EXPECT_TRUE(MatchesGolden(pWidget->grab().toImage(), "country-history-combo", {24, 30}));
}

} // namespace
} // namespace Zeq::Ng
