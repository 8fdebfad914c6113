/*
 * Checks hint texts on real edit and combo controls by reading the placeholder of the Qt widget
 * behind them, and menu edits by counting items and reading ids back. The long hints sit right at
 * the 254-unit limit, with a two-unit character on either side of it.
 */
#include "ui/app/base/ControlTexts.h"

#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "platform/ui/testing/WidgetOf.h"

namespace Zeq::Ng {
namespace {

using namespace Platform;

TEST(ControlTexts, CueBannersStartWithASpaceAndFitTheirRoom)
{
    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, "ZdTestWindow", "Search", 0, RECT {0, 0, 300, 100}, nullptr, 0));
    CEdit edit;
    ASSERT_TRUE(edit.Create("Edit", "", WS_CHILD | WS_VISIBLE, RECT {0, 0, 200, 20}, &window, 1));
    CComboBox combo;
    ASSERT_TRUE(combo.Create("ComboBox", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, RECT {0, 30, 200, 200}, &window, 2));
    // Reads the hint as UTF-16, the unit in which the limit is counted.
    const auto Banner = [&] { return static_cast<QLineEdit*>(WidgetOf(edit))->placeholderText().toStdU16String(); };

    SetEditCueBanner(edit, "Search contacts");
    EXPECT_EQ(Banner(), u" Search contacts");
    SetEditCueBannerFromResource(combo, "Type a number");
    EXPECT_EQ(static_cast<QComboBox*>(WidgetOf(combo))->lineEdit()->placeholderText().toStdString(), " Type a number");

    // 254 units with the space; a character of two units is not cut in two.
    SetEditCueBanner(edit, std::string(300, 'x'));
    EXPECT_EQ(Banner(), u" " + std::u16string(253, u'x'));
    // The space and 252 letters make 253 units; the four-byte character would bring them to 255,
    // so the cut falls before it. The "yy" is dropped too, although one more letter would have
    // fitted.
    SetEditCueBanner(edit, std::string(252, 'x') + "\xF0\x9F\x93\x9E" + "yy");
    EXPECT_EQ(Banner(), u" " + std::u16string(252, u'x'));
    // One letter fewer: 1 + 251 + 2 is exactly 254, so the character stays and only "yy" is lost.
    SetEditCueBanner(edit, std::string(251, 'x') + "\xF0\x9F\x93\x9E" + "yy");
    EXPECT_EQ(Banner(), u" " + std::u16string(251, u'x') + u"\U0001F4DE");
    window.DestroyWindow();
}

TEST(ControlTexts, MenuItemsAreRemovedByTextAndCopiedById)
{
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, 10, "Call");
    menu.AppendMenu(MF_STRING, 11, "Send SMS");
    menu.AppendMenu(MF_STRING, 12, "send sms");
    // Items 11 and 12 both match without regard to case; 11 comes first and is the one removed.
    EXPECT_TRUE(RemoveMenuItemByText(menu, "SEND sms"));
    ASSERT_EQ(menu.GetMenuItemCount(), 2);
    EXPECT_EQ(menu.GetMenuItemID(1), 12u) << "only the first match goes";
    EXPECT_FALSE(RemoveMenuItemByText(menu, "Chat"));
    EXPECT_EQ(menu.GetMenuItemCount(), 2);

    CMenu target;
    ASSERT_TRUE(target.CreatePopupMenu());
    CopyMenuItem(target, menu, 10);
    // The menu has no command 99, so this call must append nothing, not even an empty item.
    CopyMenuItem(target, menu, 99);
    ASSERT_EQ(target.GetMenuItemCount(), 1);
    EXPECT_EQ(target.GetMenuItemID(0), 10u);
    std::string sText;
    target.GetMenuString(0, sText, MF_BYPOSITION);
    EXPECT_EQ(sText, "Call");
}

} // namespace
} // namespace Zeq::Ng
