/*
 * Tests dialogs against a small resource table, with real Qt widgets driven by simulated mouse and
 * keyboard input. The fixture installs the table before each test and removes it afterwards, and
 * CRecordingDialog logs the commands its controls send. The tests cover command codes, data
 * exchange, sibling order, modal results, the lock check and control colours. Modal tests queue
 * their ending before DoModal, since that call does not return until the dialog ends.
 */
#include "platform/ui/Dialog.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QPixmap>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "platform/ui/Controls.h"
#include "platform/ui/Dc.h"
#include "platform/ui/ModalLockCheck.h"
#include "platform/ui/Resources.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/UiTest.h"

namespace Zeq::Platform {
namespace {

constexpr DWORD kTab = WS_TABSTOP;
// The tests use these ids as literals, and the order of the entries is itself tested. Item 16
// differs from 15 in lacking SS_NOTIFY, so its clicks must stay silent.
const TDialogItemTemplate kItems[] = {
    {"Button", "Push", 10, BS_PUSHBUTTON | kTab | WS_CHILD | WS_VISIBLE, 0, 4, 4, 40, 14},
    {"Button", "Check", 11, BS_AUTOCHECKBOX | kTab | WS_CHILD | WS_VISIBLE, 0, 4, 20, 60, 10},
    {"Edit", "", 12, kTab | WS_CHILD | WS_VISIBLE, 0, 4, 34, 80, 12},
    {"ComboBox", "", 13, CBS_DROPDOWNLIST | CBS_SORT | kTab | WS_CHILD | WS_VISIBLE, 0, 4, 50, 80, 60},
    {"ListBox", "", 14, LBS_NOTIFY | kTab | WS_CHILD | WS_VISIBLE, 0, 90, 4, 60, 60},
    {"Static", "Link", 15, SS_NOTIFY | WS_CHILD | WS_VISIBLE, 0, 90, 70, 40, 10},
    {"Static", "Plain", 16, WS_CHILD | WS_VISIBLE, 0, 90, 82, 40, 10},
    {"Button", "OK", IDOK, BS_DEFPUSHBUTTON | kTab | WS_CHILD | WS_VISIBLE, 0, 4, 80, 40, 14},
};
// Without WS_VISIBLE, Create leaves the window hidden until a test shows it.
const TDialogTemplate kDialogs[] = {
    {500, WS_POPUP | WS_CAPTION, 0, 0, 0, 160, 100, "Controls", "", "MS Shell Dlg", 8, 0, kItems, std::size(kItems)}};
const TStringResource kStrings[] = {{7, "seven"}};
const TResourceTables kDialogTables = {kStrings, 1, kDialogs, 1, nullptr, 0};

// Records every command its controls send, with the text and number of
// its data exchange.
class CRecordingDialog : public CDialog
{
public:
    // The id serves DoModal; Create is given its own.
    CRecordingDialog()
        : CDialog(500)
    {
    }
    std::vector<std::pair<UINT, UINT>> m_commands; // id, code
    std::string m_sName = "first";
    int m_iCheck = BST_CHECKED;
    CComboBox m_combo;
    CListBox m_list;

protected:
    bool OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        // Logged before the base class acts, so commands are recorded whether or not they are
        // handled.
        m_commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
        return CDialog::OnCommand(wParam, lParam);
    }
    void DoDataExchange(CDataExchange* pDX) override
    {
        // The first load, from OnInitDialog, also binds m_combo and m_list; they have no window
        // before that.
        DDX_Text(pDX, 12, m_sName);
        DDX_Check(pDX, 11, m_iCheck);
        DDX_Control(pDX, 13, m_combo);
        DDX_Control(pDX, 14, m_list);
    }
};

class DialogTest : public ::testing::Test
{
protected:
    void SetUp() override { SetResourceTables(&kDialogTables); }
    void TearDown() override
    {
        // The tables go first, then pending events are run so that they do not spill into the next
        // test.
        SetResourceTables(nullptr);
        PumpUntilIdle();
    }
};

// The id must be one of the template's, as nothing is checked for null on the way.
QWidget* ItemWidget(const CWnd& dialog, UINT uiId)
{
    return CWindowRecord::Find(dialog.GetDlgItem(uiId)->m_hWnd)->m_pWidget;
}

TEST_F(DialogTest, UserActionsOnEachControlGiveTheirCommandCodes)
{
    CRecordingDialog dialog;
    ASSERT_TRUE(dialog.Create(500));
    dialog.ShowWindow(SW_SHOW);
    // The simulated input below needs a window that is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(CWindowRecord::Find(dialog.m_hWnd)->m_pWidget));
    // Data exchange filled the controls (EN_CHANGE for the edit's text).
    EXPECT_EQ(dialog.GetDlgItemText(12), "first");
    EXPECT_EQ(IsDlgButtonChecked(dialog, 11), BST_CHECKED);
    // Added out of order on purpose: CBS_SORT makes the list Apple, fig, pear.
    dialog.m_combo.AddString("pear");
    dialog.m_combo.AddString("Apple");
    dialog.m_combo.AddString("fig");
    dialog.m_list.AddString("one");
    dialog.m_list.AddString("two");
    dialog.m_list.SetCurSel(0);
    dialog.m_combo.SetCurSel(0);
    // Filling the controls sent commands too; only the user's actions are to be compared.
    dialog.m_commands.clear();

    QTest::mouseClick(ItemWidget(dialog, 10), Qt::LeftButton);
    QTest::mouseClick(ItemWidget(dialog, 11), Qt::LeftButton);
    // Two characters, hence two EN_CHANGE entries in the expected list.
    QTest::keyClicks(ItemWidget(dialog, 12), "ab");
    auto* pCombo = static_cast<QComboBox*>(ItemWidget(dialog, 13));
    // The template's height is the drop-down list's; the box keeps its own.
    EXPECT_EQ(pCombo->height(), pCombo->sizeHint().height());
    // The template's 60 units would be 97 pixels: the bottom, 110 * 13 / 8 = 178, less the top, 50
    // * 13 / 8 = 81.
    EXPECT_LT(pCombo->height(), 97);
    pCombo->setFocus();
    // Moves the selection from Apple to fig, index 1, which is checked further down.
    QTest::keyClick(pCombo, Qt::Key_Down);
    auto* pList = static_cast<QListWidget*>(ItemWidget(dialog, 14));
    const QRect second = pList->visualItemRect(pList->item(1));
    // Item views take mouse input on their viewport, and the item's rectangle is in its
    // coordinates.
    QTest::mouseClick(pList->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    QTest::mouseDClick(pList->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    QTest::mouseClick(ItemWidget(dialog, 15), Qt::LeftButton);
    QTest::mouseClick(ItemWidget(dialog, 16), Qt::LeftButton);
    PumpUntilIdle();
    const std::vector<std::pair<UINT, UINT>> expected {{10, BN_CLICKED}, {11, BN_CLICKED}, {12, EN_CHANGE},
        {12, EN_CHANGE}, {13, CBN_SELCHANGE}, {14, LBN_SELCHANGE}, {14, LBN_DBLCLK}, {15, STN_CLICKED}};
    // A double click selects again on its first press: selection changes
    // may repeat, so compare without the repeats.
    std::vector<std::pair<UINT, UINT>> seen;
    // Equal neighbours are merged, except EN_CHANGE, where both entries have to be counted.
    for (const auto& command : dialog.m_commands) {
        if (seen.empty() || seen.back() != command || command.second == EN_CHANGE)
            seen.push_back(command);
    }
    EXPECT_EQ(seen, expected);

    // Sorted insertion, the choice made and the data exchanged back.
    std::string sText;
    dialog.m_combo.GetLBText(0, sText);
    EXPECT_EQ(sText, "Apple");
    EXPECT_EQ(dialog.m_combo.GetCurSel(), 1);
    EXPECT_EQ(dialog.m_list.GetCurSel(), 1);
    // The search ignores case, and -1 starts it before the first item.
    EXPECT_EQ(dialog.m_combo.FindStringExact(-1, "FIG"), 1);
    // Only indexes 0 to 2 exist.
    EXPECT_EQ(dialog.m_combo.SetCurSel(7), CB_ERR);
    ASSERT_TRUE(dialog.UpdateData(true));
    // The typed letters follow the initial text, and the one click has cleared the check box.
    EXPECT_EQ(dialog.m_sName, "firstab");
    EXPECT_EQ(dialog.m_iCheck, BST_UNCHECKED);
    dialog.DestroyWindow();
}

TEST_F(DialogTest, ChildrenAreWalkedInTheTemplatesOrder)
{
    CRecordingDialog dialog;
    ASSERT_TRUE(dialog.Create(500, nullptr));
    std::vector<UINT> forward;
    for (CWnd* pChild = dialog.GetWindow(GW_CHILD); pChild != nullptr; pChild = pChild->GetWindow(GW_HWNDNEXT))
        forward.push_back(pChild->GetDlgCtrlID());
    std::vector<UINT> expected;
    for (const TDialogItemTemplate& item : kItems)
        expected.push_back(item.uiId);
    EXPECT_EQ(forward, expected);
    std::vector<UINT> backward;
    // Jumps from the first child to the last sibling and walks back, so both directions must agree
    // on the order.
    for (CWnd* pChild = dialog.GetWindow(GW_CHILD)->GetWindow(GW_HWNDLAST); pChild != nullptr;
         pChild = pChild->GetWindow(GW_HWNDPREV))
        backward.push_back(pChild->GetDlgCtrlID());
    EXPECT_EQ(backward, std::vector<UINT>(expected.rbegin(), expected.rend()));
}

TEST_F(DialogTest, ModalEndsWithTheCodeOfEndDialogAndClosingIsCancel)
{
    CRecordingDialog dialog;
    // The timer cannot fire until an event loop runs, so EndDialog is called from inside DoModal.
    QTimer::singleShot(0, [&] { dialog.EndDialog(42); });
    EXPECT_EQ(dialog.DoModal(), 42);
    CRecordingDialog closed;
    // WM_CLOSE becomes the IDCANCEL command, and OnCancel ends the run with that code.
    QTimer::singleShot(0, [&] { closed.SendMessage(WM_CLOSE); });
    EXPECT_EQ(closed.DoModal(), IDCANCEL);
    // No template has this id, so the run fails before any loop starts.
    CDialog missing(501);
    EXPECT_EQ(missing.DoModal(), -1);
    EXPECT_EQ(FindResourceString(7), "seven");
    // A missing string gives an empty one, while a missing menu gives null.
    EXPECT_EQ(FindResourceString(8), "");
    EXPECT_EQ(FindMenuTemplate(1), nullptr);
}

#ifndef NDEBUG
TEST_F(DialogTest, AModalRunUnderTheInstalledLockStops)
{
    // Static, so the lambda needs no capture and can be passed as a plain function.
    static bool s_bHeld = false;
    SetModalLockCheck([] { return s_bHeld; });
    CRecordingDialog dialog;
    QTimer::singleShot(0, [&] { dialog.EndDialog(7); });
    EXPECT_EQ(dialog.DoModal(), 7) << "not held: runs";
    s_bHeld = true;
    CDialog held(500);
    // The statement runs in a child process, where the assertion stops it; this process never
    // enters the modal run.
    EXPECT_DEATH(held.DoModal(), "framework lock");
    s_bHeld = false;
    // The check is global and would otherwise stay installed for later tests.
    SetModalLockCheck(nullptr);
}
#endif

// Answers statics with white text on a dark red brush, leaves the rest.
class CColouringParent : public CWnd
{
public:
    CColouringParent()
        : m_brush(RGB(150, 0, 0))
    {
    }
    // The control kinds that asked for colours, in order, including those answered with null.
    std::vector<UINT> m_asked;

protected:
    // Null leaves the control its usual colours. The brush is a member because it has to outlast
    // this call.
    HBRUSH OnCtlColor(CDC* pDC, CWnd*, UINT uiCtlColor)
    {
        m_asked.push_back(uiCtlColor);
        if (uiCtlColor != CTLCOLOR_STATIC)
            return nullptr;
        pDC->SetTextColor(RGB(255, 255, 255));
        return static_cast<HBRUSH>(m_brush.m_hObject);
    }
    DECLARE_MESSAGE_MAP()

private:
    CBrush m_brush;
};

BEGIN_MESSAGE_MAP(CColouringParent, CWnd)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

TEST_F(DialogTest, CtlColorAnswersShowInTheControlsPixels)
{
    CColouringParent parent;
    ASSERT_TRUE(parent.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, RECT {10, 10, 210, 110}, nullptr, 0));
    CStatic label;
    ASSERT_TRUE(label.Create("Static", "Warning", WS_CHILD | WS_VISIBLE, RECT {10, 10, 110, 40}, &parent, 5));
    CEdit edit;
    ASSERT_TRUE(edit.Create("Edit", "x", WS_CHILD | WS_VISIBLE, RECT {10, 50, 110, 70}, &parent, 6));
    QWidget* pLabel = CWindowRecord::Find(label.m_hWnd)->m_pWidget;
    const QImage image = pLabel->grab().toImage();
    // The label is 100 by 30 pixels; this point near its lower right corner is clear of the text
    // and shows the brush alone.
    EXPECT_EQ(image.pixelColor(95, 25), QColor(150, 0, 0));
    int iWhite = 0;
    for (int y = 0; y < image.height(); ++y) {
        // The brush has a green part of 0, so a high green value can only come from the text.
        for (int x = 0; x < image.width(); ++x)
            iWhite += image.pixelColor(x, y).green() > 200 ? 1 : 0;
    }
    EXPECT_GT(iWhite, 10) << "the text in white (the background has no green)";
    QWidget* pEdit = CWindowRecord::Find(edit.m_hWnd)->m_pWidget;
    const QPalette before = pEdit->palette();
    // Grabbing paints the edit, which makes it ask its parent for colours.
    pEdit->grab();
    EXPECT_NE(std::find(parent.m_asked.begin(), parent.m_asked.end(), CTLCOLOR_EDIT), parent.m_asked.end());
    EXPECT_EQ(pEdit->palette(), before) << "no brush answered: the style's colours";
    parent.DestroyWindow();
}

} // namespace
} // namespace Zeq::Platform
