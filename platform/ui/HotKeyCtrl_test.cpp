/*
 * Drives the hot-key field in a real window with simulated key clicks, then reads the outcome back
 * both through the control's getters and from the line edit the user sees. The fixture puts the
 * field in a parent window with an edit after it, which serves as the place Tab should lead to.
 * The cases cover the naming of codes, the recording of combinations, and the keys that must
 * leave, clear or pass over the stored one.
 */
#include "platform/ui/HotKeyCtrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "platform/ui/Controls.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"

namespace Zeq::Platform {
namespace {

class HotKeyCtrlTest : public ::testing::Test
{
protected:
    // The window must be exposed and the field focused before a test starts, because the Tab check
    // depends on where the focus is. The fatal asserts stop the setup at the first window that
    // fails.
    void SetUp() override
    {
        ASSERT_TRUE(m_parent.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, RECT {20, 20, 320, 120}, nullptr, 0));
        ASSERT_TRUE(m_field.Create("msctls_hotkey32", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT {10, 10, 210, 32},
            &m_parent, 1237));
        ASSERT_TRUE(
            m_next.Create("Edit", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT {10, 40, 210, 62}, &m_parent, 1238));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(m_parent)));
        m_field.SetFocus();
        PumpUntilIdle();
    }
    void TearDown() override
    {
        m_parent.DestroyWindow();
        // Handles events the teardown left queued before the next test builds its windows.
        PumpUntilIdle();
    }
    // Finds the editor's inner line afresh on each call; the result may be null, so the
    // combination test asserts it before use.
    QLineEdit* Line() const { return WidgetOf(m_field)->findChild<QLineEdit*>(); }

    CWnd m_parent;
    CHotKeyCtrl m_field;
    CEdit m_next;
};

// Takes both ends of each range named by rule, such as 0x70 and 0x87 for F1 to F24, with 0x88 just
// past it. 0x141 is 'A' + 0x100, so it would wrongly read "A" if the code were cut to eight bits.
TEST_F(HotKeyCtrlTest, KeyNamesComeFromTheTable)
{
    const struct
    {
        UINT uiKey;
        const char* pszName;
    } cases[] = {
        {'A', "A"}, {'Z', "Z"}, {'0', "0"}, {'9', "9"}, {0x60, "Num 0"}, {0x69, "Num 9"}, {0x70, "F1"},
        {0x7B, "F12"}, {0x87, "F24"}, {0x08, "Backspace"}, {0x09, "Tab"}, {0x0D, "Enter"}, {0x13, "Pause"},
        {0x1B, "Esc"}, {0x20, "Space"}, {0x21, "Page Up"}, {0x22, "Page Down"}, {0x23, "End"}, {0x24, "Home"},
        {0x25, "Left"}, {0x26, "Up"}, {0x27, "Right"}, {0x28, "Down"}, {0x2C, "Print Screen"}, {0x2D, "Insert"},
        {0x2E, "Delete"}, {0x6A, "Num *"}, {0x6B, "Num +"}, {0x6D, "Num -"}, {0x6E, "Num ."}, {0x6F, "Num /"},
        {0xBA, ";"}, {0xBB, "="}, {0xBC, ","}, {0xBD, "-"}, {0xBE, "."}, {0xBF, "/"}, {0xC0, "`"}, {0xDB, "["},
        {0xDC, "\\"}, {0xDD, "]"}, {0xDE, "'"},
        // Keys without a name: modifiers, gaps and codes past the table.
        {0x00, ""}, {0x10, ""}, {0x11, ""}, {0x12, ""}, {0x5B, ""}, {0x6C, ""}, {0x88, ""}, {0xFF, ""},
        {0x141, ""},
    };
    // The code is printed in decimal on failure: 0x6C shows as 108.
    for (const auto& c : cases)
        EXPECT_EQ(CHotKeyCtrl::GetKeyName(c.uiKey), c.pszName) << c.uiKey;
}

// Each press replaces the combination: one combination only, named by our
// table whatever Qt would call it.
TEST_F(HotKeyCtrlTest, APressedCombinationReplacesTheLastOne)
{
    // The cases share one field and run in order, each expecting a different result from the one
    // before, so a press that recorded nothing would fail on the leftover combination. Key_Plus
    // with the keypad flag must give 0x6B, not the main key's 0xBB.
    const struct
    {
        const char* pszCase;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        uint16_t uiKey;
        uint16_t uiModifiers;
        const char* pszName;
    } cases[] = {
        {"ctrl shift letter", Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier, 'D', HOTKEYF_CONTROL | HOTKEYF_SHIFT,
            "Ctrl + Shift + D"},
        {"function key alone", Qt::Key_F12, Qt::NoModifier, 0x7B, 0, "F12"},
        {"all three", Qt::Key_PageUp, Qt::AltModifier | Qt::ControlModifier | Qt::ShiftModifier, 0x21,
            HOTKEYF_CONTROL | HOTKEYF_SHIFT | HOTKEYF_ALT, "Ctrl + Shift + Alt + Page Up"},
        {"shifted digit is its key", Qt::Key_Exclam, Qt::ShiftModifier | Qt::ControlModifier, '1',
            HOTKEYF_CONTROL | HOTKEYF_SHIFT, "Ctrl + Shift + 1"},
        {"keypad digit", Qt::Key_5, Qt::KeypadModifier | Qt::AltModifier, 0x65, HOTKEYF_ALT, "Alt + Num 5"},
        {"keypad operator", Qt::Key_Plus, Qt::KeypadModifier, 0x6B, 0, "Num +"},
        {"punctuation", Qt::Key_BracketLeft, Qt::ControlModifier, 0xDB, HOTKEYF_CONTROL, "Ctrl + ["},
        {"windows key is not taken", Qt::Key_K, Qt::MetaModifier | Qt::ControlModifier, 'K', HOTKEYF_CONTROL,
            "Ctrl + K"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        // Sends a press and a release, so both of the field's key handlers run.
        QTest::keyClick(WidgetOf(m_field), c.key, c.modifiers);
        PumpUntilIdle();
        uint16_t uiKey = 0;
        uint16_t uiModifiers = 0;
        m_field.GetHotKey(uiKey, uiModifiers);
        EXPECT_EQ(uiKey, c.uiKey);
        EXPECT_EQ(uiModifiers, c.uiModifiers);
        EXPECT_EQ(m_field.GetHotKeyName(), c.pszName);
        ASSERT_NE(Line(), nullptr);
        EXPECT_EQ(Line()->text().toStdString(), c.pszName);
    }
}

// A modifier alone and a key without a name leave the combination; Backspace
// or Delete alone clears it; Tab moves on without recording.
TEST_F(HotKeyCtrlTest, KeysThatRecordNothing)
{
    // Cases that expect Ctrl + Alt + H check that nothing changed; zeros and an empty text mean
    // the field was cleared.
    const struct
    {
        const char* pszCase;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        uint16_t uiKey;
        uint16_t uiModifiers;
        const char* pszShown;
    } cases[] = {
        {"modifier alone", Qt::Key_Control, Qt::ControlModifier, 'H', HOTKEYF_CONTROL | HOTKEYF_ALT, "Ctrl + Alt + H"},
        {"key without a name", Qt::Key_VolumeUp, Qt::ControlModifier, 'H', HOTKEYF_CONTROL | HOTKEYF_ALT,
            "Ctrl + Alt + H"},
        {"backspace clears", Qt::Key_Backspace, Qt::NoModifier, 0, 0, ""},
        {"delete clears", Qt::Key_Delete, Qt::NoModifier, 0, 0, ""},
        {"ctrl delete is a combination", Qt::Key_Delete, Qt::ControlModifier, 0x2E, HOTKEYF_CONTROL,
            "Ctrl + Delete"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        // Set again for every case, since the clearing ones empty the field and the last one
        // replaces the combination.
        m_field.SetHotKey('H', HOTKEYF_CONTROL | HOTKEYF_ALT);
        QTest::keyClick(WidgetOf(m_field), c.key, c.modifiers);
        PumpUntilIdle();
        uint16_t uiKey = 0;
        uint16_t uiModifiers = 0;
        m_field.GetHotKey(uiKey, uiModifiers);
        EXPECT_EQ(uiKey, c.uiKey);
        EXPECT_EQ(uiModifiers, c.uiModifiers);
        EXPECT_EQ(Line()->text().toStdString(), c.pszShown);
    }
    // A clear field shows our hint, not Qt's recording prompt.
    m_field.SetHotKey(0, HOTKEYF_CONTROL);
    EXPECT_EQ(Line()->placeholderText().toStdString(), "None");
    // The Ctrl bit passed with code 0 must be dropped, otherwise a bare "Ctrl + " could appear.
    EXPECT_EQ(m_field.GetHotKeyName(), "");

    m_field.SetHotKey('H', HOTKEYF_CONTROL);
    // Had Tab been recorded, the name would now be "Tab" instead of the combination set just
    // before.
    QTest::keyClick(WidgetOf(m_field), Qt::Key_Tab);
    PumpUntilIdle();
    EXPECT_EQ(m_field.GetHotKeyName(), "Ctrl + H");
    ASSERT_NE(CWnd::GetFocus(), nullptr);
    // Compares window handles, so it does not matter which CWnd object GetFocus returns.
    EXPECT_EQ(CWnd::GetFocus()->m_hWnd, m_next.m_hWnd);
}

} // namespace
} // namespace Zeq::Platform
