/*
 * Tests two dialog bases with templates held in memory. The overlapped dialog is judged by the
 * ordered list of calls it makes on a recording main window when it is shown and hidden. The
 * caption dialog is judged by how its band grows the window, shifts the controls, paints, asks for
 * drags and leaves room for translated texts. The fixture installs the templates and the English
 * strings first, since creating the dialogs and loading their captions depend on them.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include "client/kernel/TranslatedStrings.h"
#include "desktop/MainWindowTesting.h"
#include "desktop/translation/Translator.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FakeDc.h"
#include "platform/ui/Resources.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "ui/controls/CaptionDialog.h"
#include "ui/controls/OverlappedDlg.h"
#include "util/RegistryTesting.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

constexpr UINT kCaptionTemplate = 900;
constexpr UINT kOverlappedTemplate = 901;

const TDialogItemTemplate kCaptionItems[] = {
    {"Static", "Contacts", 1001, WS_VISIBLE, 0, 7, 7, 100, 10},
    {"Button", "Close", IDOK, WS_VISIBLE | BS_DEFPUSHBUTTON, 0, 143, 40, 50, 14},
};
// The first template's last number must match the entries in kCaptionItems, just as the count in
// kTables must match the entries here.
const TDialogTemplate kDialogs[] = {
    {kCaptionTemplate, WS_POPUP | WS_CAPTION, 0, 0, 0, 200, 60, "Contacts", nullptr, "MS Shell Dlg", 8, 0,
        kCaptionItems, 2},
    {kOverlappedTemplate, WS_POPUP, 0, 0, 0, 200, 100, "", nullptr, "MS Shell Dlg", 8, 0, nullptr, 0},
};
const TResourceTables kTables = {nullptr, 0, kDialogs, 2, nullptr, 0};

class DialogBasesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetResourceTables(&kTables);
        InstallStringTable(GetEnglishStringTable());
    }
    void TearDown() override
    {
        // Pending messages are handled while the templates are still installed.
        PumpUntilIdle();
        SetResourceTables(nullptr);
    }
};

class CTestOverlapped : public COverlappedDlg
{
public:
    explicit CTestOverlapped(IMainWindow& mainWindow)
        : COverlappedDlg(mainWindow, kOverlappedTemplate, nullptr)
    {
    }
    void Draw(CDC& dc) override
    {
        RECT client;
        GetClientRect(&client);
        dc.FillSolidRect(client, RGB(0, 128, 0));
    }
};

TEST_F(DialogBasesTest, AnOverlappedDialogShrinksTheMainWindowToItsOwnSizeAndShowsItself)
{
    CRecordingMainWindow mainWindow;
    CTestOverlapped dialog(mainWindow);
    ASSERT_TRUE(dialog.Create(kOverlappedTemplate, nullptr));
    // This size, not the template's, is what the main window must receive as its client area
    // below.
    dialog.MoveWindow(40, 40, 300, 200);
    dialog.ShowOverlapped();
    EXPECT_EQ(mainWindow.calls,
        (std::vector<std::string> {"SetResizable(false)", "ShowMenuBar(false)", "ShowMainView(false)", "HideBanner",
            "ShowPane(0)", "SetClientAreaSize(300, 200)"}));
    EXPECT_TRUE(dialog.IsWindowVisible());
    // The window system activates windows asynchronously, so the focus can be checked only after
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(WidgetOf(dialog)));
    EXPECT_EQ(CWnd::GetFocus(), &dialog);
}

TEST_F(DialogBasesTest, HidingGivesTheMainWindowItsStoredSizeOrElseItsDesignSize)
{
    struct TCase
    {
        bool bWidth, bHeight;
        const char* pszSize;
    };
    // The stored size counts only when both values exist: a width of 640 alone gives 435 by 560,
    // not 640 by 560.
    const TCase cases[] = {
        {true, true, "SetClientAreaSize(640, 480)"},
        {true, false, "SetClientAreaSize(435, 560)"},
        {false, true, "SetClientAreaSize(435, 560)"},
        {false, false, "SetClientAreaSize(435, 560)"},
    };
    for (const TCase& c : cases) {
        // A new registry for each case keeps the values written for one case from reaching the
        // next.
        CTestRegistry registry;
        if (c.bWidth) {
            ASSERT_TRUE(AppRegWriteDword("WindowPositions", "MainWindowWidth", 640));
        }
        if (c.bHeight) {
            ASSERT_TRUE(AppRegWriteDword("WindowPositions", "MainWindowHeight", 480));
        }
        CRecordingMainWindow mainWindow;
        CTestOverlapped dialog(mainWindow);
        ASSERT_TRUE(dialog.Create(kOverlappedTemplate, nullptr));
        dialog.ShowOverlapped();
        // Drops the calls made by showing, so that the comparison covers hiding alone.
        mainWindow.calls.clear();
        dialog.HideOverlapped();
        EXPECT_FALSE(dialog.IsWindowVisible());
        EXPECT_EQ(mainWindow.calls,
            (std::vector<std::string> {"SetResizable(true)", "ShowMenuBar(true)", "ShowMainView(true)", c.pszSize}))
            << c.bWidth << c.bHeight;
    }
}

// Notes the drag requests the band posts.
class CTestCaptionDialog : public CCaptionDialog
{
public:
    CTestCaptionDialog()
        : CCaptionDialog(kCaptionTemplate, nullptr)
    {
    }
    std::vector<std::pair<WPARAM, LPARAM>> m_drags;

protected:
    // Records the request and returns without calling Default(), so the press gets no further
    // processing and no real drag begins.
    LRESULT OnNcLButtonDown(WPARAM wParam, LPARAM lParam)
    {
        m_drags.emplace_back(wParam, lParam);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestCaptionDialog, CCaptionDialog)
ON_MESSAGE(WM_NCLBUTTONDOWN, OnNcLButtonDown)
END_MESSAGE_MAP()

RECT ChildRect(const CWnd& dialog, UINT uiId)
{
    // Converts to the dialog's client coordinates, so a result does not depend on where the dialog
    // stands on the screen.
    RECT rect;
    dialog.GetDlgItem(uiId)->GetWindowRect(&rect);
    dialog.ScreenToClient(&rect);
    return rect;
}

TEST_F(DialogBasesTest, TheCaptionBandMakesTheDialogTallerAndMovesEveryControlDownOnce)
{
    CTestCaptionDialog dialog;
    ASSERT_TRUE(dialog.Create(kCaptionTemplate, nullptr));
    // Everything is measured before the band exists, as the base for the 54-pixel shift checked
    // below.
    RECT window;
    dialog.GetWindowRect(&window);
    const RECT label = ChildRect(dialog, 1001);
    const RECT button = ChildRect(dialog, IDOK);

    // Setting a first text is enough to bring in the band. A control spanning 20 to 40 vertically
    // would then span 74 to 94, its height unchanged.
    dialog.SetCaptionText(LoadTranslatedString(492));
    EXPECT_TRUE(dialog.IsCaptionShown());
    EXPECT_EQ(dialog.GetCaptionText(), "You have received contacts");
    RECT grown;
    dialog.GetWindowRect(&grown);
    EXPECT_EQ(grown.Height(), window.Height() + 54);
    EXPECT_EQ(grown.Width(), window.Width());
    EXPECT_EQ(ChildRect(dialog, 1001), (RECT {label.left, label.top + 54, label.right, label.bottom + 54}));
    EXPECT_EQ(ChildRect(dialog, IDOK), (RECT {button.left, button.top + 54, button.right, button.bottom + 54}));

    // A second band changes nothing; a new text is only stored.
    dialog.EnableCaption(30);
    dialog.SetCaptionText("%s and %d more", "Anna", 2);
    RECT again;
    dialog.GetWindowRect(&again);
    EXPECT_EQ(again.Height(), grown.Height());
    // Still 54 and not the 30 passed to EnableCaption above, because the first band's height
    // stands.
    EXPECT_EQ(dialog.GetCaptionHeight(), 54);
    EXPECT_EQ(ChildRect(dialog, 1001).top, label.top + 54);
    EXPECT_EQ(dialog.GetCaptionText(), "Anna and 2 more");
}

TEST_F(DialogBasesTest, TheBandIsPaintedWhileErasingWithABoldTitleCentredAtTheLeft)
{
    CTestCaptionDialog dialog;
    ASSERT_TRUE(dialog.Create(kCaptionTemplate, nullptr));
    dialog.SetCaptionText(LoadTranslatedString(492));
    RECT client;
    dialog.GetClientRect(&client);

    CFakeDc dc;
    // The message carries the DC as an integer in wParam. The cast to CDC* comes first so that the
    // integer holds the address of the base object, which a handler reading it as a CDC* needs.
    // The result 1 reports the background as erased.
    EXPECT_EQ(dialog.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(static_cast<CDC*>(&dc))), 1);
    char szBand[64];
    // The client size is known only once the template has been laid out, so the expected log lines
    // are built from it.
    std::snprintf(szBand, sizeof szBand, "FillRect 0,0,%d,54 #FFFFFF", client.right);
    char szBody[64];
    std::snprintf(szBody, sizeof szBody, "FillRect 0,54,%d,%d #EFEFEF", client.right, client.bottom);
    // The fake font is 16 pixels high: 54 / 2 - 16 / 2; the DC's own font
    // comes back at the end.
    EXPECT_EQ(dc.Log(), (std::vector<std::string> {szBand, szBody, "Font Lucida Sans -16",
                            "Text 10,19 #000000 You have received contacts", "Font DejaVu Sans -11"}));

    dialog.ShowWindow(SW_SHOW);
    // The log above covers only the erase drawing; the picture covers the rendered widget with its
    // controls.
    EXPECT_TRUE(MatchesGolden(WidgetOf(dialog)->grab().toImage(), "caption_dialog", {8, 40}));
}

TEST_F(DialogBasesTest, APressInTheBandAsksTheWindowSystemToDragTheDialog)
{
    CTestCaptionDialog dialog;
    ASSERT_TRUE(dialog.Create(kCaptionTemplate, nullptr));
    dialog.ShowWindow(SW_SHOW);
    // Without the band nothing is dragged.
    WidgetOf(dialog)->grab();
    // The same point is clicked again once the band exists, so the band alone accounts for the
    // different outcome.
    QTest::mouseClick(WidgetOf(dialog), Qt::LeftButton, {}, QPoint(250, 20));
    PumpUntilIdle();
    EXPECT_TRUE(dialog.m_drags.empty());

    dialog.SetCaptionText(LoadTranslatedString(492));
    WidgetOf(dialog)->grab();
    QTest::mouseClick(WidgetOf(dialog), Qt::LeftButton, {}, QPoint(250, 20));
    // At y 60 this press lies below the 54-pixel band, so only the press at y 20 may be recorded.
    QTest::mouseClick(WidgetOf(dialog), Qt::LeftButton, {}, QPoint(250, 60));
    // The requests are posted, so they reach m_drags only when the queue is pumped.
    PumpUntilIdle();
    EXPECT_EQ(dialog.m_drags, (std::vector<std::pair<WPARAM, LPARAM>> {{HTCAPTION, MAKELPARAM(250, 20)}}));
}

TEST_F(DialogBasesTest, ACaptionDialogTranslatesItsControlsWhenItOpens)
{
    // The translator is shared by the whole program, so its state is copied here and put back at
    // the end for later tests.
    CTranslator saved;
    saved = GetTranslator();
    // The pair must be in place before Create, because the texts are translated while the dialog
    // opens.
    GetTranslator().AddPair("Close", "Sluiten");
    {
        // The inner scope ends the dialog before the translator is restored.
        CTestCaptionDialog dialog;
        ASSERT_TRUE(dialog.Create(kCaptionTemplate, nullptr));
        EXPECT_EQ(dialog.GetDlgItemText(IDOK), "Sluiten");
        // No pair was added for this text, so it stays as the template has it.
        EXPECT_EQ(dialog.GetDlgItemText(1001), "Contacts");
    }
    GetTranslator() = saved;
}

} // namespace
} // namespace Zeq::Ng
