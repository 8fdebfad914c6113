/*
 * Drives the button model without a window. One test walks a single button through press, hover
 * and read-only changes, so its steps rely on the state left by those before; the other checks the
 * rectangle arithmetic, the notification word and the kept text.
 */
#include "client/stores/controls/HistoryBtnModel.h"

#include <gtest/gtest.h>

namespace Zeq::Ng {
namespace {

TEST(HistoryBtnModelTest, DropsTheListOnlyForAPressReleasedOverTheButton)
{
    CHistoryBtnModel button;
    // Starts true so that the check below proves OnLButtonUp clears it even without a press.
    bool bDrop = true;
    EXPECT_FALSE(button.OnLButtonUp(bDrop)); // never pressed
    EXPECT_FALSE(bDrop);

    EXPECT_TRUE(button.OnMouseMove(true));
    EXPECT_FALSE(button.OnMouseMove(true));
    EXPECT_TRUE(button.DrawsHover());
    EXPECT_TRUE(button.OnLButtonDown());
    EXPECT_FALSE(button.OnLButtonDown());
    EXPECT_TRUE(button.OnLButtonUp(bDrop));
    EXPECT_TRUE(bDrop);

    button.OnLButtonDown();
    button.OnMouseLeave();
    button.OnLButtonUp(bDrop);
    EXPECT_FALSE(bDrop); // released elsewhere

    EXPECT_TRUE(button.SetReadOnly(true));
    EXPECT_FALSE(button.SetReadOnly(true));
    // Hover and press are still tracked while read-only; only the drop and the drawing are held
    // back.
    button.OnMouseMove(true);
    button.OnLButtonDown();
    button.OnLButtonUp(bDrop);
    EXPECT_FALSE(bDrop);
    EXPECT_FALSE(button.DrawsHover());
    EXPECT_FALSE(button.DrawsArrow());
}

TEST(HistoryBtnModelTest, PlacesTheArrowAndTheListAndKeepsTheChoice)
{
    EXPECT_EQ(CHistoryBtnModel::GetArrowRect({0, 0, 20, 16}), (TListRect {7, 0, 20, 16}));
    EXPECT_EQ(CHistoryBtnModel::GetListRect({500, 300, 520, 316}), (TListRect {375, 316, 520, 466}));
    // 1003 is 0x03EB in the low word; the notification 0x0100 fills the high word.
    EXPECT_EQ(CHistoryBtnModel::GetCommandWParam(1003), 0x010003EBu);

    CHistoryBtnModel button;
    EXPECT_FALSE(button.OnListChoice(-1, "ignored"));
    EXPECT_EQ(button.GetText(), "");
    EXPECT_TRUE(button.OnListChoice(2, "+4930123"));
    EXPECT_EQ(button.GetText(), "+4930123");
}

} // namespace
} // namespace Zeq::Ng
