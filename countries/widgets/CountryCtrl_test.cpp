/*
 * Checks the filling, lookup, freeing and drawing of country entries. The fill tests use real
 * boxes and the built-in flag strip; the drawing test hands a self-made item to DrawItem on a
 * recording DC and searches its log. After each test the fixture compares the number of live items
 * with the number at its start, so items left behind by a destroyed box show up there.
 */
#include "countries/widgets/CountryComboBox.h"
#include "countries/widgets/CountryListBox.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QTest>

#include "platform/ui/FakeDc.h"
#include "platform/ui/SysColors.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"
#include "resources/ClientResources.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;
using ECountry = CVoipCommonTypes::ECountry;

// CBS_SORT is what brings the empty entry to the top. CBS_HASSTRINGS makes the owner-drawn box
// keep the texts itself, which leaves the item data free for the item pointers.
constexpr DWORD kComboStyle
    = WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_SORT | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS;

class CountryCtrlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Resources::InstallClientResources();
        // The counter is shared by the whole process, so the tests compare with this value and not
        // with zero.
        m_iItemsBefore = CCountryCtrl::GetLiveItemCount();
        ASSERT_TRUE(m_parent.CreateEx(0, "ZdTestPane", "", WS_VISIBLE, RECT {100, 100, 400, 300}, nullptr, 0));
    }
    void TearDown() override
    {
        m_parent.DestroyWindow();
        PumpUntilIdle();
        // By now the test's local boxes and the parent window are gone, and their items must be
        // gone with them.
        EXPECT_EQ(CCountryCtrl::GetLiveItemCount(), m_iItemsBefore);
    }
    CWnd m_parent;
    int m_iItemsBefore = 0;
};

TEST_F(CountryCtrlTest, TheDialogsComboStartsEmptyListsEveryCountryWithACodeAndFillsOnce)
{
    CCountryComboBox combo;
    ASSERT_TRUE(combo.Create("ComboBox", "", kComboStyle, RECT {10, 10, 210, 200}, &m_parent, 5));
    // Never loaded: the fill succeeds all the same, because it reads the strip from the resources.
    CGdiImage unused;
    ASSERT_TRUE(combo.FillCountries(unused, kFlagWidth, kFlagHeight, true, false, ""));
    // 247 countries with a calling code and the empty first entry.
    EXPECT_EQ(combo.GetCount(), 248);
    // Other sizes and another first entry make no difference once the box is filled: the answer is
    // true and the count stays.
    EXPECT_TRUE(combo.FillCountries(unused, 8, 8, false, true, "again"));
    EXPECT_EQ(combo.GetCount(), 248);

    // The empty entry sorts first and stands for no country.
    EXPECT_EQ(combo.SelectCountry(CVoipCommonTypes::NoCountry), 0);
    EXPECT_EQ(combo.GetSelectedCountry(), CVoipCommonTypes::NoCountry);
    // Must be above 0, as row 0 is the empty entry.
    const int iGermany = combo.SelectCountry(static_cast<ECountry>(276));
    ASSERT_GT(iGermany, 0);
    std::string sText;
    combo.GetLBText(iGermany, sText);
    EXPECT_EQ(sText, "Germany");
    EXPECT_EQ(combo.GetSelectedCountry(), 276);
    // Countries without a calling code get no entry.
    for (const int iCountry : {531, 534, 535, 736})
        EXPECT_EQ(combo.SelectCountry(static_cast<ECountry>(iCountry)), -1) << iCountry;
    // The failed selections above have left Germany selected.
    EXPECT_EQ(combo.GetSelectedCountry(), 276);
    // One item per entry, the empty first one included.
    EXPECT_EQ(CCountryCtrl::GetLiveItemCount() - m_iItemsBefore, 248);
}

TEST_F(CountryCtrlTest, TheButtonsListHasNoEmptyEntryAndDrawsFlagNameAndCode)
{
    CCountryListBox list;
    ASSERT_TRUE(list.CreateEx(0, "LISTBOX", "",
        WS_POPUP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_SORT | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS,
        RECT {300, 300, 500, 420}, &m_parent, 0));
    // With nullptr there is no first entry, hence 247 and not 248, and nothing stands for
    // NoCountry.
    ASSERT_TRUE(list.FillCountries(kFlagWidth, kFlagHeight, false, true, nullptr));
    EXPECT_EQ(list.GetCount(), 247);
    // Selects some row, to show that the failed selection below does not move it.
    list.SetCurSel(3);
    EXPECT_EQ(list.SelectCountry(CVoipCommonTypes::NoCountry), -1);
    EXPECT_EQ(list.GetCurSel(), 3);
    const int iAustria = list.SelectCountry(static_cast<ECountry>(40));
    ASSERT_GE(iAustria, 0);
    EXPECT_EQ(list.GetSelectedCountry(), 40);

    list.ShowWindow(SW_SHOW);
    QWidget* pWidget = CWindowRecord::Find(list.m_hWnd)->m_pWidget;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pWidget));
    EXPECT_TRUE(MatchesGolden(pWidget->grab().toImage(), "country-list-box", {24, 40}));
    // Destroyed by hand, so that the freeing is checked on this box before the fixture's teardown.
    list.DestroyWindow();
    EXPECT_EQ(CCountryCtrl::GetLiveItemCount(), m_iItemsBefore);
}

TEST_F(CountryCtrlTest, DestroyingAFilledPrefixBoxFreesEveryItem)
{
    CCountryComboBox combo;
    ASSERT_TRUE(combo.Create("ComboBox", "", kComboStyle, RECT {10, 10, 210, 200}, &m_parent, 5));
    CGdiImage strip;
    ASSERT_TRUE(strip.LoadFromResource(kFlagStripId, kFlagStripType));
    CCountryPrefixCtrl prefixes;
    // The filling object is separate from the combo. The combo still frees the items when its
    // window goes, since it finds them through its own entries.
    ASSERT_TRUE(prefixes.Fill(&combo, nullptr, strip, kFlagWidth, kFlagHeight, true, true, nullptr));
    // Every country, also those without a calling code.
    EXPECT_GT(combo.GetCount(), 247);
    EXPECT_GE(CCountryCtrl::FindCountry(combo, static_cast<ECountry>(531)), 0);
    EXPECT_GT(CCountryCtrl::GetLiveItemCount(), m_iItemsBefore);
    combo.DestroyWindow();
    EXPECT_EQ(CCountryCtrl::GetLiveItemCount(), m_iItemsBefore);

    CCountryPrefixCtrl empty;
    // Without a box the fill fails before it looks at the strip, so an empty image will do.
    EXPECT_FALSE(empty.Fill(nullptr, nullptr, CGdiImage(), kFlagWidth, kFlagHeight, true, true, nullptr));
}

// Where an entry's parts land, on the recording DC (characters are half the
// font height wide).
struct TDrawCase
{
    bool bFlagRight;
    bool bShowCode;
    // The flag's size and its left, top, right and bottom as the log prints them.
    const char* pszFlagLine;
    const char* pszNameAt;
    // The code's text, not its place: the place is worked out from the text's width. It is nullptr
    // when no code is drawn.
    const char* pszCodeAt;
};

// The layout settings are private and FillFrom is protected, so a derived class has to set them by
// way of a fill.
class CDrawProbe : public CCountryCtrl
{
public:
    // Sets the drawing flags through a fill of an empty strip grid.
    void Configure(bool bFlagRight, bool bShowCode, CListItems& box)
    {
        CGdiImage strip;
        // 432 x 297 pixels make 27 x 27 cells of 16 x 11, enough for the letter indexes 0 to 25; a
        // pixel has 4 bytes.
        const std::vector<uint8_t> pixels(432 * 297 * 4, 0);
        const HBITMAP hBitmap = CreateBitmapFromBgra(432, 297, pixels.data());
        strip.LoadFromBitmap(hBitmap);
        DeleteObject(hBitmap);
        FillFrom(box, strip, kFlagWidth, kFlagHeight, bFlagRight, bShowCode, nullptr, false);
    }
};

TEST_F(CountryCtrlTest, TheFlagTheNameAndTheCodeTakeTheirPlaces)
{
    // The row is 200 wide and loses 3 at each side. With the flag on the left it takes 3 to 19,
    // the name starts at 22 and the code ends at 192.
    const TDrawCase cases[] = {
        {true, false, "Bitmap 16x11 181,4,197,15", "Text 3,", nullptr},
        {false, true, "Bitmap 16x11 3,4,19,15", "Text 22,", "+49"},
    };
    for (const TDrawCase& c : cases) {
        SCOPED_TRACE(c.pszFlagLine);
        CListBox box;
        ASSERT_TRUE(box.Create("ListBox", "", WS_CHILD | LBS_HASSTRINGS, RECT {0, 0, 200, 100}, &m_parent, 9));
        CDrawProbe probe;
        probe.Configure(c.bFlagRight, c.bShowCode, box);
        // The entries were needed just to set the probe's layout. A plain CListBox does not free
        // country items, so this is done here.
        CCountryCtrl::FreeItems(box);

        CFakeDcBackend backend;
        CDC dc(backend);
        // Lives on the stack and deletes its flag at the end of the round, which keeps the live
        // item count even.
        CCountryCtrl::TItem item;
        const std::vector<uint8_t> flag(16 * 11 * 4, 0x80);
        item.hFlag = CreateBitmapFromBgra(16, 11, flag.data());
        item.sName = "Germany";
        item.country = static_cast<ECountry>(276);
        item.sCallingCode = "49";
        DRAWITEMSTRUCT draw;
        draw.itemID = 0;
        draw.hDC = &dc;
        draw.rcItem = {0, 0, 200, 20};
        probe.DrawItem(&item, &draw);

        std::string sLog;
        for (const std::string& sLine : backend.Log())
            sLog += sLine + "\n";
        EXPECT_NE(sLog.find(c.pszFlagLine), std::string::npos) << sLog;
        EXPECT_NE(sLog.find(c.pszNameAt), std::string::npos) << sLog;
        if (c.pszCodeAt != nullptr) {
            const int iCodeWidth = dc.GetTextExtent(c.pszCodeAt).cx;
            // 192 is the right edge 197 less 5; the code starts its own width to the left of that.
            const std::string sCode = "Text " + std::to_string(192 - iCodeWidth) + ",";
            EXPECT_NE(sLog.find(sCode), std::string::npos) << sLog;
            EXPECT_NE(sLog.find("#C0C0C0 on #FFFFFF +49"), std::string::npos) << sLog;
        }
        // A name too long for the room ends before the code.
        if (c.pszCodeAt != nullptr) {
            item.sName = "French Southern Territories and more";
            const size_t uiBefore = backend.Log().size();
            probe.DrawItem(&item, &draw);
            const int iCodeLeft = 192 - dc.GetTextExtent(c.pszCodeAt).cx;
            std::string sDrawn;
            // Looks at the lines logged since the second drawing began and takes the one starting
            // at the name's column. The drawn text follows the last "#FFFFFF ", which is 8
            // characters long.
            for (size_t i = uiBefore; i < backend.Log().size(); ++i)
                if (backend.Log()[i].starts_with("Text 22,"))
                    sDrawn = backend.Log()[i].substr(backend.Log()[i].rfind("#FFFFFF ") + 8);
            ASSERT_FALSE(sDrawn.empty());
            // The shortened name has to end before the code's first column, not merely touch it.
            EXPECT_LT(22 + dc.GetTextExtent(sDrawn).cx, iCodeLeft) << sDrawn;
            item.sName = "Germany";
        }
        // The empty selection field of a combo draws nothing at all.
        const size_t uiLines = backend.Log().size();
        // DrawItem turns this back into -1 and returns before it touches the DC.
        draw.itemID = static_cast<UINT>(-1);
        probe.DrawItem(&item, &draw);
        EXPECT_EQ(backend.Log().size(), uiLines);
        box.DestroyWindow();
    }
}

} // namespace
} // namespace Zeq::Ng
