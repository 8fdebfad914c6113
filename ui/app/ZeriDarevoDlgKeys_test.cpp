// The main window's global hot keys: the profile's table and defaults,
// their registration, the selection taken as a number, and each key's
// action.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

#include "client/calls/Call.h"
#include "platform/TickSource.h"
#include "platform/ui/DesktopDialogs.h"
#include "platform/ui/session/GlobalHotkeys.h"
#include "platform/ui/session/testing/ServerProcess.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "ui/app/CallControlTesting.h"
#include "ui/app/ZeriDarevoDlgTesting.h"

namespace Zeq::Ng {
namespace {

// Registrations in the log: "register 0 0 123", "unregister 2".
class CRecordingHotkeys : public IGlobalHotkeys
{
public:
    // Keeps a reference to the caller's log. The fake call kernel and factory get the same one, so
    // a test reads everything from a single list.
    explicit CRecordingHotkeys(std::vector<std::string>& log)
        : m_log(log)
    {
    }
    bool RegisterHotKey(HWND, int iId, UINT uiModifiers, UINT uiVirtualKey) override
    {
        // The order is id, modifiers, key: "register 2 6 72" is id 2 with Control+Shift (2 + 4)
        // and H (72).
        m_log.push_back("register " + std::to_string(iId) + " " + std::to_string(uiModifiers) + " "
            + std::to_string(uiVirtualKey));
        // Reports success each time, as if no other program held the combination.
        return true;
    }
    bool UnregisterHotKey(HWND, int iId) override
    {
        m_log.push_back("unregister " + std::to_string(iId));
        return true;
    }

private:
    std::vector<std::string>& m_log;
};

// Holds the selection and the clipboard apart, so a test can leave the first empty and check that
// the second is read instead.
class CFakeClipboard : public IClipboard
{
public:
    std::string GetText(bool bSelection) override { return bSelection ? sSelection : sClipboard; }
    void SetText(std::string_view sText, bool bSelection) override
    {
        (bSelection ? sSelection : sClipboard) = std::string(sText);
    }
    std::string sSelection;
    std::string sClipboard;
};

class HotkeysTest : public KernelEventsTest
{
protected:
    void SetUp() override
    {
        // Both fakes go in before the base SetUp provides the window, because a window registers
        // its hot keys as soon as it is created.
        SetGlobalHotkeys(&hotkeys);
        SetClipboard(&clipboard);
        KernelEventsTest::SetUp();
        pWindow->UseCallSeams(kernel, factory);
        pWindow->GoOnline();
        // Drops what starting and going online logged, so that the tests count only what they
        // cause themselves.
        log.clear();
    }
    void TearDown() override
    {
        // The window goes first, while the recording fake is still in place, because it
        // unregisters its hot keys on the way out.
        KernelEventsTest::TearDown();
        SetClipboard(nullptr);
        SetGlobalHotkeys(nullptr);
    }
    void Hotkey(WPARAM wId) { pWindow->SendMessage(WM_HOTKEY, wId, 0); }
    std::vector<std::string> Registrations() const
    {
        std::vector<std::string> lines;
        std::copy_if(log.begin(), log.end(), std::back_inserter(lines),
            [](const std::string& s) { return s.rfind("register", 0) == 0; });
        return lines;
    }
    size_t CountLog(const std::string& sPrefix)
    {
        return size_t(std::count_if(
            log.begin(), log.end(), [&](const std::string& sLine) { return sLine.rfind(sPrefix, 0) == 0; }));
    }

    CRecordingHotkeys hotkeys {log};
    CFakeClipboard clipboard;
    // Declared before useClock, so it is built earlier and destroyed later than the scope object
    // that refers to it.
    CTestTickSource clock {100000};
    CScopedTickSource useClock {clock};
    CFakeCallKernel kernel {log};
    CFakeCallFactory factory {log};
};

// The profile's defaults: F12 alone switched on, Control+Shift with D, H,
// A and O switched off, the master switch on.
TEST_F(HotkeysTest, TheProfilesDefaults)
{
    const CZeriDarevoDlg::THotkeyTable table = CZeriDarevoDlg::ReadHotkeys(profile);
    EXPECT_TRUE(table.bEnabled);
    // Each entry is switch, key, modifiers. 123 is F12, 68, 72, 65 and 79 are the letters D, H, A
    // and O, and 6 is Control (2) plus Shift (4). The position is the hot key's id.
    const std::vector<std::tuple<bool, UINT, UINT>> expected = {
        {true, 123, 0}, {false, 68, 6}, {false, 72, 6}, {false, 65, 6}, {false, 79, 6}};
    std::vector<std::tuple<bool, UINT, UINT>> keys;
    for (const auto& key : table.keys)
        keys.emplace_back(key.bEnabled, key.uiKey, key.uiModifiers);
    EXPECT_EQ(keys, expected);
}

// The window registers what the profile switches on when it starts and
// again after a change; with the master switch off nothing stays.
TEST_F(HotkeysTest, RegistrationFollowsTheProfile)
{
    const struct
    {
        const char* pszName;
        std::vector<std::pair<std::string, std::string>> values;
        // The expected lines in order of id. In "no key" the first hot key is still switched on,
        // but its key code 0 keeps it out; in "master off" two keys are on and the master switch
        // alone stops them.
        std::vector<std::string> registered;
    } cases[] = {
        {"defaults", {}, {"register 0 0 123"}},
        {"hang-up on", {{"HangupKey", "1"}}, {"register 0 0 123", "register 2 6 72"}},
        {"other key", {{"HangupKey", "1"}, {"HangupVKCode", "75"}, {"HangupModifiers", "1"}},
            {"register 0 0 123", "register 2 1 75"}},
        {"no key", {{"ClipboardVKCode", "0"}}, {}},
        {"master off", {{"DialKey", "1"}, {"Enabled", "0"}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Each case starts from an empty profile, so whatever it doesn't name falls back to the
        // defaults; that is why F12 shows up in the hang-up cases.
        profile.values.clear();
        for (const auto& [sName, sValue] : c.values)
            profile.values["Hotkeys\\" + sName] = sValue;
        log.clear();
        pWindow->RegisterHotkeys();
        EXPECT_EQ(Registrations(), c.registered);
        // Expected in every case, even with the master switch off, since RegisterHotkeys
        // unregisters an id before it looks at the switches.
        EXPECT_EQ(CountLog("unregister"), 5u) << "each id, before it registers anew";
    }
}

TEST_F(HotkeysTest, TheWindowRegistersAtStartAndUnregistersWhenItGoes)
{
    // The assignment destroys the fixture's window, which logs its own unregistering. The log is
    // therefore cleared before Create, so that only the new window's lines count.
    pWindow = std::make_unique<CTimerLoggingWindow>(links, profile, log);
    log.clear();
    ASSERT_TRUE(pWindow->Create(CZeriDarevoDlg::kTemplateId, nullptr));
    EXPECT_EQ(Registrations(), std::vector<std::string> {"register 0 0 123"});
    log.clear();
    pWindow.reset();
    // Five, although only id 0 was registered: UnregisterHotkeys goes through all ids without
    // asking which are in use.
    EXPECT_EQ(CountLog("unregister"), 5u);
}

// The selection's first line within 128 characters, cut at CR, then at
// LF; blanks go.
TEST_F(HotkeysTest, TheSelectionGivesItsFirstLineAsANumber)
{
    // Longer than the limit, so the cut at 128 comes before its line end is ever seen. In the case
    // of 100 twos the limit leaves the LF and 27 threes, and the LF cut then removes those.
    const std::string sLong(150, '1');
    const struct
    {
        std::string sText;
        std::string sNumber;
    } cases[] = {
        {"+31 20 1234567", "+31201234567"},
        {"+31201234567\r\nsecond line", "+31201234567"},
        {"0612\nsecond\r", "0612"},
        {std::string(100, '2') + "\n" + std::string(99, '3'), std::string(100, '2')},
        {sLong + "\r\n", std::string(128, '1')},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CZeriDarevoDlg::CutSelectedNumber(c.sText), c.sNumber) << c.sText;
}

// Hot key 0 puts the selected number into the dial field and brings the
// window up; the call starts only once the user confirms it. Without a
// selection the clipboard is read.
TEST_F(HotkeysTest, TheSelectionsNumberIsDialledOnlyWhenConfirmed)
{
    clipboard.sSelection = "+31 20 1234567";
    links.iMessageBoxAnswer = IDNO;
    Hotkey(0);
    EXPECT_EQ(pWindow->GetDialNumber(), "+31201234567");
    EXPECT_EQ(CountLog("MessageBox"), 1u);
    // Still empty after the refusal: the number reached the dial field, but no call was made with
    // it.
    EXPECT_EQ(factory.last.sDestination, "");
    // An empty selection sends the handler to the clipboard. Its number replaces the refused one
    // in the field before the question is asked again.
    clipboard.sSelection.clear();
    clipboard.sClipboard = "0201234567";
    links.iMessageBoxAnswer = IDYES;
    Hotkey(0);
    EXPECT_EQ(pWindow->GetDialNumber(), "0201234567");
    EXPECT_EQ(factory.last.sDestination, "0201234567");
}

TEST_F(HotkeysTest, HangUpAnswerAndOffHookKeys)
{
    // The call is put into the fake kernel before the message announces it by its id, 4.
    kernel.calls[4] = TFakeCall {.bConnected = true};
    SendNotifyMessage(pWindow->GetSafeHwnd(), CZeriDarevoDlg::kCallMsg, CCall::msgAddCallToUI, 4, nullptr);
    Hotkey(2);
    // The reason text is kHangupReason, and the 1 after it is the second argument OnHotKey gives
    // to EndSelectedCalls.
    EXPECT_EQ(CountLog("end 4 Hangup Hotkey pressed 1 8000"), 1u);
    kernel.calls[5] = TFakeCall {.iRingingDirection = 1, .iType = 3, .iDirection = 1};
    SendNotifyMessage(pWindow->GetSafeHwnd(), CZeriDarevoDlg::kCallMsg, CCall::msgAddCallToUI, 5, nullptr);
    // The handler has to find the ringing call by itself, as the hot key carries no call id.
    Hotkey(3);
    EXPECT_EQ(CountLog("answer 5"), 1u);
    pWindow->SetDialNumber("0612");
    // Unlike hot key 0 this one shows no question, so no message box answer is set up for it.
    Hotkey(1);
    EXPECT_EQ(factory.last.sDestination, "0612");
}

} // namespace
} // namespace Zeq::Ng

namespace Zeq::Ng {
namespace {

// Adds typing to the hot key fixture. QTest sends keys to a widget as a keyboard would, while
// tests that build a MSG by hand call TranslateShortcutKey directly to see whether a key is taken.
class KeysTest : public HotkeysTest
{
protected:
    void TearDown() override
    {
        // A click with modifiers leaves them held for the application;
        // later windows would see Shift down.
        QTest::keyRelease(Window(), Qt::Key_Shift, Qt::NoModifier);
        ASSERT_EQ(QGuiApplication::keyboardModifiers(), Qt::NoModifier);
        HotkeysTest::TearDown();
    }
    QWidget* Window() { return WidgetOf(*pWindow); }
    QWidget* DialEdit()
    {
        // If the field is an editable combo box, the keys belong to its inner line edit. Typing
        // there also checks that IsDialFieldWindow climbs from the child to the field.
        QWidget* pField = WidgetOf(*pWindow->GetDlgItem(1096));
        auto* pCombo = qobject_cast<QComboBox*>(pField);
        return pCombo != nullptr && pCombo->lineEdit() != nullptr ? pCombo->lineEdit() : pField;
    }
};

// What a key typed in the window does to the dial field.
TEST_F(KeysTest, DialKeysGoToTheDialField)
{
    struct Case
    {
        const char* pszName;
        // Gets the widget to type into. The '#' case sends the character itself with Shift held,
        // because the code goes by the typed character and not by the key 3.
        std::function<void(QWidget*)> type;
        std::string sBefore;
        std::string sAfter;
    };
    const Case cases[] = {
        {"digit", [](QWidget* p) { QTest::keyClick(p, Qt::Key_3); }, "06", "063"},
        {"Shift+3 as '#'", [](QWidget* p) { QTest::keyClick(p, '#', Qt::ShiftModifier); }, "06", "06#"},
        {"keypad 3", [](QWidget* p) { QTest::keyClick(p, Qt::Key_3, Qt::KeypadModifier); }, "", "3"},
        {"keypad '*'", [](QWidget* p) { QTest::keyClick(p, Qt::Key_Asterisk, Qt::KeypadModifier); }, "1", "1*"},
        {"letter", [](QWidget* p) { QTest::keyClick(p, Qt::Key_A); }, "1", "1"},
        {"backspace", [](QWidget* p) { QTest::keyClick(p, Qt::Key_Backspace); }, "123", "12"},
        {"backspace on empty", [](QWidget* p) { QTest::keyClick(p, Qt::Key_Backspace); }, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        pWindow->SetDialNumber(c.sBefore);
        // Typed into the main window, which is neither the dial field nor a typing control, so the
        // shortcut code must do the editing. The letter changes nothing because IsDialCharacter
        // refuses it.
        c.type(Window());
        EXPECT_EQ(pWindow->GetDialNumber(), c.sAfter);
    }
}

// The dial field and other typing controls keep their keys: nothing is
// typed twice or into the wrong field.
TEST_F(KeysTest, TypingControlsKeepTheirKeys)
{
    pWindow->SetDialNumber("");
    // The edit inserts these by itself. If the shortcut code took them too, each would appear
    // twice.
    QTest::keyClicks(DialEdit(), "12#");
    EXPECT_EQ(pWindow->GetDialNumber(), "12#");
    CWnd edit;
    // The class name "Edit" is what IsTypingWindow recognises, so "55" stays in this control and
    // the dial field keeps "12#".
    ASSERT_TRUE(edit.Create("Edit", "", WS_CHILD | WS_VISIBLE, RECT {0, 0, 80, 20}, pWindow.get(), 4711));
    QTest::keyClicks(WidgetOf(edit), "55");
    EXPECT_EQ(edit.GetWindowText(), "55");
    EXPECT_EQ(pWindow->GetDialNumber(), "12#");
    CWnd excluded;
    ASSERT_TRUE(excluded.Create("Button", "", WS_CHILD | WS_VISIBLE, RECT {0, 30, 80, 50}, pWindow.get(), 4712));
    // A button is no typing control, so its '7' goes to the dial field at first. Once the button
    // is excluded, the same message is left alone and the field stays at "12#7" instead of growing
    // to "12#77".
    MSG key {excluded.GetSafeHwnd(), WM_CHAR, '7', 0};
    EXPECT_TRUE(pWindow->TranslateShortcutKey(&key));
    pWindow->AddKeyExclusion(excluded.GetSafeHwnd());
    EXPECT_FALSE(pWindow->TranslateShortcutKey(&key));
    EXPECT_EQ(pWindow->GetDialNumber(), "12#7");
    edit.DestroyWindow();
    excluded.DestroyWindow();
}

// Enter calls the dial field's number; Escape ends the call only while the
// end-call button is enabled, and both are taken either way.
TEST_F(KeysTest, EnterCallsAndEscapeEndsOnlyWhileEnabled)
{
    // No call exists yet, so the end-call button is disabled and Escape must end nothing.
    QTest::keyClick(Window(), Qt::Key_Escape);
    EXPECT_EQ(CountLog("end "), 0u);
    pWindow->SetDialNumber("0612");
    QTest::keyClick(Window(), Qt::Key_Return);
    EXPECT_EQ(factory.last.sDestination, "0612");
    kernel.calls[10] = TFakeCall {.bConnected = true};
    SendNotifyMessage(pWindow->GetSafeHwnd(), CZeriDarevoDlg::kCallMsg, CCall::msgAddCallToUI, 10, nullptr);
    pWindow->UpdateCallButtons();
    // Checked first because Escape does nothing while the button is disabled; a failure here
    // points to the button and not to the key.
    ASSERT_TRUE(pWindow->GetDlgItem(1030)->IsWindowEnabled());
    QTest::keyClick(Window(), Qt::Key_Escape);
    // The reason names the button, not the hot key: Escape sends the button's command, so it ends
    // a call the way a click does.
    EXPECT_EQ(CountLog("end 10 Onhook button pressed"), 1u);
}

// Insert and Delete act on the contact list only while it shows: Insert
// opens the add-contact dialog (refused while logged off), Delete asks
// about the selected group.
TEST_F(KeysTest, InsertAndDeleteActOnTheShownContactList)
{
    MSG insert {pWindow->GetSafeHwnd(), WM_KEYDOWN, VK_INSERT, 0};
    MSG del {pWindow->GetSafeHwnd(), WM_KEYDOWN, VK_DELETE, 0};
    // 1052 is a pane other than the contact list, so both keys are left for others; with 1051, the
    // contact list, the same two messages are taken.
    pWindow->ShowPane(1052);
    EXPECT_FALSE(pWindow->TranslateShortcutKey(&insert));
    EXPECT_FALSE(pWindow->TranslateShortcutKey(&del));
    EXPECT_EQ(CountLog("MessageBox"), 0u);
    pWindow->ShowPane(1051);
    EXPECT_TRUE(pWindow->TranslateShortcutKey(&insert));
    EXPECT_EQ(CountLog("MessageBox 0 ZeriDarevo: The client is not logged on"), 1u);
    EXPECT_TRUE(pWindow->TranslateShortcutKey(&del)) << "taken, with nothing selected to delete";
}

// The dial pad's keys: onto the dial field, and into a connected call.
TEST_F(KeysTest, TheDialPadsKeysGoOntoTheDialFieldAndIntoTheCall)
{
    pWindow->ShowPane(1052);
    CSkinDialog* pPad = pWindow->GetPane(CZeriDarevoDlg::kNumpadPaneIndex);
    ASSERT_NE(pPad, nullptr);
    // ASSERT_NE leaves only the lambda, not the test. The pump afterwards lets whatever the click
    // has queued finish before the field and the log are checked.
    const auto click = [&](UINT uiKey) {
        CWnd* pKey = pPad->GetDlgItem(uiKey);
        ASSERT_NE(pKey, nullptr) << uiKey;
        QTest::mouseClick(WidgetOf(*pKey), Qt::LeftButton);
        PumpUntilIdle();
    };
    pWindow->SetDialNumber("06");
    click(1008);
    EXPECT_EQ(pWindow->GetDialNumber(), "065");
    // No call is connected yet, so the key changes the field alone.
    EXPECT_EQ(CountLog("dtmf "), 0u);
    // Placed in the fake kernel without a message to the window; the next key must find the
    // connected call there and send its tone, as well as extend the field.
    kernel.calls[10] = TFakeCall {.bConnected = true};
    click(1013);
    EXPECT_EQ(pWindow->GetDialNumber(), "065*");
    EXPECT_EQ(CountLog("dtmf 10 *"), 1u);
}

TEST_F(KeysTest, ControlTabChangesThePane)
{
    pWindow->ShowPane(1052);
    QTest::keyClick(Window(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(pWindow->GetCurrentPane(), 1053u);
    // Qt reports Shift+Tab as Key_Backtab, so this also checks that it arrives as Tab with Shift
    // held. Two steps lead from 1053 over 1052 to 1051.
    QTest::keyClick(Window(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(Window(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(pWindow->GetCurrentPane(), 1051u);
}

// Keys the command service forwards: '*' into an empty field starts an
// international number, else it is itself.
TEST_F(KeysTest, RemoteKeys)
{
    // Delete works like Backspace here, and on an empty field both change nothing. The left arrow
    // is not a key the handler knows, so the field keeps its "1".
    const struct
    {
        WPARAM wKey;
        std::string sBefore;
        std::string sAfter;
    } cases[] = {
        {0x2A, "", "+"}, {0x2A, "1", "1*"}, {'5', "+3", "+35"}, {VK_BACK, "+35", "+3"}, {VK_DELETE, "", ""},
        {'b', "", "b"}, {VK_LEFT, "1", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wKey);
        pWindow->SetDialNumber(c.sBefore);
        // SendMessage returns after the handler has run, so the field can be read straight away.
        pWindow->SendMessage(CZeriDarevoDlg::kRemoteKeyMsg, c.wKey, 0);
        EXPECT_EQ(pWindow->GetDialNumber(), c.sAfter);
    }
}

} // namespace
} // namespace Zeq::Ng

namespace Zeq::Ng {
namespace {

// The keys pressed on a private X server reach the window through its X
// grabs: F12 takes the selection's number, Ctrl+Shift+H hangs up.
class XHotkeysTest : public KernelEventsTest
{
protected:
    void SetUp() override
    {
        // The skip returns before the base SetUp, so there is no window and pHotkeys stays null.
        if (TestDisplay().empty() || FindProgram("xdotool").empty())
            GTEST_SKIP() << "Xvfb or xdotool is missing";
        pHotkeys = CreateXGlobalHotkeys(TestDisplay());
        SetGlobalHotkeys(pHotkeys.get());
        SetClipboard(&clipboard);
        // The hang-up key is off by default. It has to be switched on before the base SetUp,
        // because the window reads the profile when it registers.
        profile.values["Hotkeys\\HangupKey"] = "1";
        KernelEventsTest::SetUp();
        pWindow->UseCallSeams(kernel, factory);
        pWindow->GoOnline();
        log.clear();
    }
    void TearDown() override
    {
        // TearDown runs even after a skip in SetUp; a null pHotkeys shows that nothing was set up
        // and nothing needs undoing.
        if (pHotkeys == nullptr)
            return;
        KernelEventsTest::TearDown();
        SetClipboard(nullptr);
        // Withdrawn after the window has unregistered and before the fixture's members go, so the
        // global pointer never outlives the object in pHotkeys.
        SetGlobalHotkeys(nullptr);
    }
    static bool Xdotool(const std::string& sKeys)
    {
        // True means that xdotool ran and ended with 0, not that the window has already seen the
        // key.
        return RunProgram({"xdotool", "key", sKeys}, {{"DISPLAY", TestDisplay()}}) == 0;
    }
    size_t CountLog(const std::string& sPrefix)
    {
        return size_t(std::count_if(
            log.begin(), log.end(), [&](const std::string& sLine) { return sLine.rfind(sPrefix, 0) == 0; }));
    }

    std::unique_ptr<IGlobalHotkeys> pHotkeys;
    CFakeClipboard clipboard;
    CTestTickSource clock {100000};
    CScopedTickSource useClock {clock};
    CFakeCallKernel kernel {log};
    CFakeCallFactory factory {log};
};

TEST_F(XHotkeysTest, F12TakesTheSelectionAndControlShiftHHangsUp)
{
    clipboard.sSelection = "+31 20 1234567";
    links.iMessageBoxAnswer = IDNO;
    ASSERT_TRUE(Xdotool("F12"));
    // The key press travels through the X server and arrives later, so the test pumps messages
    // until the box is logged instead of checking at once.
    ASSERT_TRUE(PumpUntil([&] { return CountLog("MessageBox") == 1; }));
    EXPECT_EQ(pWindow->GetDialNumber(), "+31201234567");

    kernel.calls[4] = TFakeCall {.bConnected = true};
    SendNotifyMessage(pWindow->GetSafeHwnd(), CZeriDarevoDlg::kCallMsg, CCall::msgAddCallToUI, 4, nullptr);
    ASSERT_TRUE(Xdotool("ctrl+shift+h"));
    // Checks the whole way from key press to ended call: the grab must deliver id 2, the index of
    // the hang-up key in the table.
    EXPECT_TRUE(PumpUntil([&] { return CountLog("end 4 Hangup Hotkey pressed 1 8000") == 1; }));
}

} // namespace
} // namespace Zeq::Ng
