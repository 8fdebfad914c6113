/*
 * Covers the simple message box in three situations: created without a modal loop to check its
 * layout and texts, run modally to check its contents and return codes, and run with no dialog
 * template to be found. The fixture installs the client resources before each test and takes them
 * away afterwards. The modal tests queue a scripted user action first, then call DoModal, so the
 * action runs from inside the modal loop.
 */
#include "ui/controls/DlgSimpleMessageBox.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "platform/ui/Resources.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/UiTest.h"
#include "resources/ClientResources.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

class DlgSimpleMessageBoxTest : public ::testing::Test
{
protected:
    void SetUp() override { Resources::InstallClientResources(); }
    void TearDown() override
    {
        // The tables go first, then pending events are run, so that nothing one test has queued
        // reaches the next.
        SetResourceTables(nullptr);
        PumpUntilIdle();
    }
};

QWidget* WidgetOf(const CWnd* pWnd)
{
    // The record is used without a check, so the window must exist when this is called.
    return CWindowRecord::Find(pWnd->m_hWnd)->m_pWidget;
}

RECT ClientPlace(const CWnd& dialog, const CWnd* pItem)
{
    RECT rect;
    pItem->GetWindowRect(&rect);
    dialog.ScreenToClient(&rect);
    return rect;
}

TEST_F(DlgSimpleMessageBoxTest, TheTemplateIsLaidOutInDialogUnits)
{
    CDlgSimpleMessageBox box("Caption", "Text");
    ASSERT_TRUE(box.Create(CDlgSimpleMessageBox::IDD));
    RECT client;
    box.GetClientRect(&client);
    EXPECT_EQ(client, (RECT {0, 0, 456, 159}));
    ASSERT_NE(box.GetDlgItem(IDOK), nullptr);
    EXPECT_EQ(ClientPlace(box, box.GetDlgItem(IDOK)), (RECT {189, 123, 189 + 75, 123 + 24}));
    ASSERT_NE(box.GetDlgItem(1288), nullptr);
    EXPECT_EQ(ClientPlace(box, box.GetDlgItem(1288)), (RECT {10, 11, 10 + 435, 11 + 99}));
    EXPECT_EQ(box.GetWindowText(), "Caption");
    EXPECT_EQ(box.GetDlgItemText(1288), "Text");
    box.DestroyWindow();
}

// Runs the box modally while a scripted user acts once it shows.
INT_PTR RunWith(CDlgSimpleMessageBox& box, const std::function<void(CDlgSimpleMessageBox&)>& act)
{
    std::string sSeenCaption;
    std::string sSeenText;
    // A zero timer fires only when an event loop runs, here the one inside DoModal, so act finds
    // the box already created. The captured references stay valid because DoModal blocks this
    // function.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(&box)));
        act(box);
    });
    return box.DoModal();
}

TEST_F(DlgSimpleMessageBoxTest, ShowsTheCallersCaptionAndTextAndCloseOrEnterEndItWithOk)
{
    CDlgSimpleMessageBox byClose("Invalid phone number", "Enter the number with its country code.");
    std::string sCaption;
    std::string sText;
    EXPECT_EQ(RunWith(byClose,
                  [&](CDlgSimpleMessageBox& box) {
                      // The texts are copied out while the box is open, since its window is gone
                      // once DoModal returns.
                      sCaption = box.GetWindowText();
                      sText = box.GetDlgItemText(1288);
                      QTest::mouseClick(WidgetOf(box.GetDlgItem(IDOK)), Qt::LeftButton);
                  }),
        IDOK);
    EXPECT_EQ(sCaption, "Invalid phone number");
    EXPECT_EQ(sText, "Enter the number with its country code.");
    EXPECT_EQ(byClose.m_hWnd, kNoWindow);

    CDlgSimpleMessageBox byEnter("A", "B");
    EXPECT_EQ(RunWith(byEnter, [](CDlgSimpleMessageBox& box) { QTest::keyClick(WidgetOf(&box), Qt::Key_Return); }),
        IDOK);
    CDlgSimpleMessageBox byEscape("A", "B");
    EXPECT_EQ(RunWith(byEscape, [](CDlgSimpleMessageBox& box) { QTest::keyClick(WidgetOf(&box), Qt::Key_Escape); }),
        IDCANCEL);
}

TEST_F(DlgSimpleMessageBoxTest, AMissingTemplateGivesMinusOne)
{
    SetResourceTables(nullptr);
    CDlgSimpleMessageBox box("A", "B");
    EXPECT_EQ(box.DoModal(), -1);
    EXPECT_EQ(FindResourceString(1), "");
}

} // namespace
} // namespace Zeq::Ng
