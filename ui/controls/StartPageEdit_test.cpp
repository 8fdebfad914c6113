// The start page's edit and check box while they are not editable.
#include "ui/controls/StartPageEdit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include "platform/ui/SysColors.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/UiTest.h"
#include "ui/controls/StartPageCheckbox.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// Gives each test a visible top-level pane, which the controls need as a parent to be shown and
// take focus.
class StartPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_pane.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, RECT {0, 0, 300, 120}, nullptr, 0));
    }
    void TearDown() override
    {
        m_pane.DestroyWindow();
        PumpUntilIdle();
    }
    // Creates a plain window of the given class, attaches the control under test to it as a dialog
    // would, and returns the Qt widget behind it, so that tests can send real input.
    template<class TWidget> TWidget* Bind(CWnd& control, const char* pszClass, const char* pszText, DWORD dwStyle)
    {
        const HWND hWnd = CWindowRecord::Create(
            0, pszClass, pszText, WS_CHILD | WS_VISIBLE | dwStyle, RECT {10, 10, 210, 40}, m_pane.m_hWnd, 5);
        EXPECT_TRUE(control.SubclassWindow(hWnd));
        auto* pWidget = qobject_cast<TWidget*>(CWindowRecord::Find(hWnd)->m_pWidget);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(pWidget->window()));
        return pWidget;
    }

    CWnd m_pane;
};

TEST_F(StartPageTest, EditNotEditableSwallowsKeysClicksAndPastesAndShowsGrey)
{
    CStartPageEdit edit;
    auto* pLine = Bind<QLineEdit>(edit, "Edit", "fixed", 0);
    ASSERT_NE(pLine, nullptr);
    edit.SetEditable(false);
    QApplication::clipboard()->setText("pasted");
    // The middle button pastes the selection and not the clipboard, so both are filled; a paste by
    // either way would show in the text.
    QApplication::clipboard()->setText("pasted", QClipboard::Selection);
    pLine->setFocus();
    QTest::keyClicks(pLine, "abc");
    QTest::keyClick(pLine, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(pLine, Qt::Key_Backspace);
    QTest::mouseClick(pLine, Qt::MiddleButton, {}, QPoint(20, 10));
    QTest::mouseClick(pLine, Qt::RightButton, {}, QPoint(20, 10));
    PumpUntilIdle();
    // An open popup here would be the context menu of the right click.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(edit.GetWindowText(), "fixed");

    const QImage image = pLine->grab().toImage();
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // Six pixels from the right edge at half height lies beyond the short text, so the pixel is
    // pure background.
    EXPECT_EQ(image.pixelColor(image.width() - 6, image.height() / 2),
        QColor(GetRValue(face), GetGValue(face), GetBValue(face)));
    const COLORREF grey = GetSysColor(COLOR_GRAYTEXT);
    // The text colour is read from the palette, since smoothed glyph pixels would be a blend of
    // two colours.
    EXPECT_EQ(pLine->palette().color(QPalette::Text), QColor(GetRValue(grey), GetGValue(grey), GetBValue(grey)));

    // Editable again, the same keys type.
    edit.SetEditable(true);
    // Puts the caret behind "fixed" without selecting, so the keys append and do not replace.
    pLine->end(false);
    QTest::keyClicks(pLine, "abc");
    EXPECT_EQ(edit.GetWindowText(), "fixedabc");
}

TEST_F(StartPageTest, CheckboxNotEditableSwallowsClicksAndKeys)
{
    CStartPageCheckbox check;
    // BS_AUTOCHECKBOX flips its own check on a click, so GetCheck shows directly whether the click
    // got through.
    auto* pBox = Bind<QCheckBox>(check, "Button", "", BS_AUTOCHECKBOX);
    ASSERT_NE(pBox, nullptr);
    check.SetEditable(false);
    QTest::mouseClick(pBox, Qt::LeftButton, {}, QPoint(8, 8));
    pBox->setFocus();
    QTest::keyClick(pBox, Qt::Key_Space);
    EXPECT_EQ(check.GetCheck(), BST_UNCHECKED);
    check.SetEditable(true);
    QTest::mouseClick(pBox, Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_EQ(check.GetCheck(), BST_CHECKED);
}

} // namespace
} // namespace Zeq::Ng
