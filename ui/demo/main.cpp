// ui_demo --list | --templates | --scene NAME --out FILE
// Shows one scene, lets it run for its moment, then grabs the whole screen
// (positions, shapes and stacking as a window system shows them) into a PNG.
// Meant for Xvfb (scripts/screenshots.sh); exits non-zero when the scene is
// unknown, the grab cannot be written or a dialog template the scene names
// is not on screen. --templates lists the program's dialog templates with
// the scenes that show them and fails when one has none.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QCursor>
#include <QColor>
#include <QImage>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/PaintDc.h"
#include "platform/ui/Resources.h"
#include "platform/ui/TrayIcon.h"
#include "platform/ui/UiLoop.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/Wnd.h"
#include "desktop/MainWindowTesting.h"
#include "desktop/shell/SplashController.h"
#include "desktop/shell/SuspendRequestDlg.h"
#include "desktop/shell/TaskbarWnd.h"
#include "desktop/shell/TranslateDlg.h"
#include "desktop/MainWindowTesting.h"
#include "desktop/shell/TrayIconPosition.h"
#include "resources/ClientResources.h"
#include "ui/controls/BalloonHelp.h"
#include "ui/controls/CaptchaCtrl.h"
#include "ui/controls/CustomStatusBarCtrl.h"
#include "ui/controls/GraphCtrl.h"
#include "ui/controls/HyperlinkButton.h"
#include "ui/controls/InfoWnd.h"
#include "ui/controls/KCBusyProgressCtrl.h"
#include "ui/controls/LedCtrl.h"
#include "ui/controls/MessageViewer.h"
#include "ui/controls/MyButton.h"
#include "ui/controls/MyEditCtrl.h"
#include "ui/controls/MyHyperLink.h"
#include "ui/controls/MyProgressCtrl.h"
#include "ui/controls/MySliderCtrl.h"
#include "ui/controls/MyStatic.h"
#include "ui/controls/Nudger.h"
#include "ui/controls/SpeedMeterCtrl.h"
#include "ui/controls/XHTMLStatic.h"
#include "ui/import/dialog/ImportContactsDlg.h"
#include "ui/import/testing/FakeImportHost.h"
#include "ui/import/testing/ImportAnswers.h"
#include "client/stores/historylist/HistoryListCtrl.h"
#include "countries/widgets/CountryCombo.h"
#include "ui/skin/SkinButton2.h"
#include "ui/skin/SkinCheck.h"
#include "ui/skin/SkinCombo.h"
#include "ui/skin/SkinEdit.h"
#include "ui/skin/SkinEditW.h"
#include "ui/skin/SkinDocument.h"
#include "ui/skin/SkinProgressCtrl.h"
#include "ui/skin/SelectSkinDlg.h"
#include "ui/skin/SkinSliderCtrl.h"
#include "ui/skin/base/BitmapFunctions.h"
#include "ui/panes/ActiveCallRowsTesting.h"
#include "ui/panes/ChildBusyDlg.h"
#include "ui/panes/ChildDlgActiveCalls.h"
#include "ui/panes/ChildDlgLogon.h"
#include "ui/panes/DashboardTesting.h"
#include "ui/app/AppOptions.h"
#include "ui/app/CallControlTesting.h"
#include "ui/app/MainWindowLinksTesting.h"
#include "ui/app/MainWindowTray.h"
#include "ui/app/SessionKernelTesting.h"
#include "ui/app/AccountRequests.h"
#include "client/kernel/MoneyAmount.h"
#include "platform/instance/Broadcast.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/contacts/ChildDlgContacts.h"
#include "ui/contacts/ContactListCtrl.h"
#include "ui/contacts/AddContactPageP2P.h"
#include "ui/contacts/AddContactPagePSTN.h"
#include "ui/contacts/AddContactV4Dlg.h"
#include "ui/contacts/SearchDlg.h"
#include "ui/contacts/SearchTesting.h"
#include "ui/contacts/ModifyContactDlg.h"
#include "ui/contacts/SendContactsDlg.h"
#include "ui/contacts/SupportChatDlg.h"
#include "ui/dialogs/AudioWizard.h"
#include "platform/audio/AudioBackend.h"
#include "testing/audio/MemoryAudioBackend.h"
#include "ui/contacts/DisplayPictureDlg.h"
#include "ui/contacts/SpeedDialDlg.h"
#include "client/kernel/KernelTesting.h"
#include "client/kernel/PhoneInfoList.h"
#include "client/kernel/TranslatedStrings.h"
#include "client/stores/ContactGroupStore.h"
#include "client/stores/ContactStore.h"
#include "ui/panes/ChatHistory.h"
#include "ui/panes/ChatDlg.h"
#include "ui/panes/ChatHistoryFrame.h"
#include "ui/panes/ChildDlgHistory.h"
#include "ui/panes/ChildDlgSms.h"
#include "ui/panes/VerifyWizardDlg.h"
#include "client/kernel/verification/VerificationTasks.h"
#include "framework/core/FrameworkLock.h"
#include "protocol/service/PendingRequests.h"
#include "protocol/service/VerificationAnswerTesting.h"
#include "protocol/service/VerificationServerV2Message.h"
#include "ui/panes/HistoryRowsTesting.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "ui/panes/KernelUi.h"
#include "client/kernel/AccountStore.h"
#include "platform/TestFolder.h"
#include "client/kernel/CommandLine.h"
#include "client/kernel/KernelNotifications.h"
#include "client/stores/ContactMessage.h"
#include "testing/service/BandwidthTestServer.h"
#include "ui/dialogs/AboutDlg.h"
#include "ui/dialogs/BandwidthTestParentDlg.h"
#include "ui/dialogs/GettingStarted.h"
#include "util/BandwidthTestServer.h"
#include "util/LabelSettings.h"
#include "ui/dialogs/AccountStore.h"
#include "ui/dialogs/BusyDlg.h"
#include "ui/dialogs/ChangePasswordDlg.h"
#include "ui/dialogs/RelogonDlg.h"
#include "ui/dialogs/EditProfileDlg.h"
#include "ui/dialogs/DirectCallNumberDlg.h"
#include "ui/dialogs/LogonDlgV2.h"
#include "ui/dialogs/LogonKernel.h"
#include "ui/dialogs/LiveUpdateTesting.h"
#include "ui/dialogs/OptionsSheetV2.h"
#include "client/calls/Call.h"
#include "ui/dialogs/TestCallDlg.h"
#include "ui/contacts/ApproveContactInDlg.h"
#include "ui/contacts/ApproveContactOutDlg.h"
#include "ui/contacts/ProfileDlg.h"
#include "ui/contacts/SelectNumber.h"
#include "ui/contacts/SmsVcardDlg.h"
#include "ui/controls/DlgSimpleMessageBox.h"
#include "ui/dialogs/DialogAddPhonenumber.h"
#include "ui/dialogs/SetHotkey.h"
#include "util/dialogs/ProblemReportDlg.h"
#include "util/dialogs/SessionTestDlg.h"
#include "util/dialogs/TestVersionDlg.h"

namespace {

using namespace Zeq::Platform;

// What main needs of a scene. A scene sets its windows up from its constructor, partly through
// timers that run once the loop does, and holds them until main drops it after the loop.
// GrabAfterMs is read once, right after construction, so it must be settled by then; Failed is
// asked only after the picture was saved, so it can judge what happened in between.
class CScene
{
public:
    // main holds the scene through a pointer to this base, so a virtual destructor is needed for
    // the windows of the derived scene to go.
    virtual ~CScene() = default;
    // Milliseconds from the start to the grab.
    virtual int GrabAfterMs() const = 0;
    // Whether the scene could not show what it is about.
    virtual bool Failed() const { return false; }
};

// A chat-like window in the middle of its shake, over a red outline of
// where it stood.
class CNudgerScene : public CScene
{
public:
    // Sets the outline, then the window over it, then starts the shake as the last step, so that
    // the time until the grab counts from a complete window.
    CNudgerScene()
    {
        m_outline.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        // Two pixels more than the window on each side: the window spans 440 to 840 and 250 to
        // 500, the outline 438 to 842 and 248 to 502. It is a plain Qt widget of its own and stays
        // put while the window jumps.
        m_outline.setGeometry(438, 248, 404, 254);
        m_outline.setStyleSheet("background: #c00000");
        m_outline.show();
        m_window.CreateEx(
            0, "ZdDemoWindow", "Chat", WS_CAPTION | WS_VISIBLE, RECT {440, 250, 840, 500}, nullptr, 0);
        m_text.Create("Static", "The window shakes: 25 jumps of up to 7 pixels, then back.",
            WS_CHILD | WS_VISIBLE, RECT {12, 12, 388, 40}, &m_window, 1);
        m_nudger = std::make_unique<Zeq::Ng::CNudger>(&m_window);
        m_nudger->Shake(7);
    }
    // The moment must fall within the shake. After its last jump the window stands at its old
    // place again and the picture would show no displacement.
    int GrabAfterMs() const override { return 320; }

private:
    QWidget m_outline;
    CWnd m_window;
    CWnd m_text;
    // Declared after m_window, so it is destroyed first; it was given that window's address.
    std::unique_ptr<Zeq::Ng::CNudger> m_nudger;
};

// A painted pop-up cut to an ellipse joined with a tab below it, beside a
// rectangular one for comparison: what lies outside the region shows the
// desktop.
class CShapedPanel : public CWnd
{
public:
    // The label is kept as the bare pointer, so the text must outlive the panel. The scenes here
    // pass string literals.
    CShapedPanel(COLORREF colour, const char* pszLabel)
        : m_colour(colour)
        , m_pszLabel(pszLabel)
    {
    }

protected:
    // Fills the client area, draws a white ellipse outline in the upper part and centres the label
    // in the lowest 50 pixels. In the 360 by 300 panel the ellipse spans 20,20 to 340,240 and the
    // label 250 to 300, where the shaped window's tab lies, so the label remains visible after the
    // cut.
    void OnPaint()
    {
        CPaintDC dc(this);
        RECT client;
        GetClientRect(&client);
        dc.FillSolidRect(client, m_colour);
        CPen pen(PS_SOLID, 3, RGB(255, 255, 255));
        dc.SelectObject(&pen);
        // Without the empty brush Ellipse would fill its inside and cover the panel's colour.
        dc.SelectStockObject(NULL_BRUSH);
        dc.Ellipse({20, 20, client.right - 20, client.bottom - 60});
        // Text would otherwise be drawn on boxes of the background colour.
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(255, 255, 255));
        RECT text {0, client.bottom - 50, client.right, client.bottom};
        dc.DrawText(m_pszLabel, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    DECLARE_MESSAGE_MAP()

private:
    COLORREF m_colour;
    const char* m_pszLabel;
};

// OnPaint is no override of a virtual method; this entry is what ties WM_PAINT to it.
BEGIN_MESSAGE_MAP(CShapedPanel, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

class CShapedWindowScene : public CScene
{
public:
    CShapedWindowScene()
        : m_shaped(RGB(30, 110, 190), "SetWindowRgn: ellipse + tab")
        , m_plain(RGB(190, 90, 30), "no region")
    {
        // Both panels are 360 by 300, so the picture compares the same drawing with and without a
        // region.
        m_shaped.CreateEx(0, "ZdDemoShaped", "", WS_POPUP | WS_VISIBLE, RECT {200, 200, 560, 500}, nullptr, 0);
        CRgn ellipse;
        // Region coordinates count from the window's own corner, not from the screen. The ellipse
        // ends at y = 240 and the tab spans 200 to 300, so the two overlap by 40 rows and join
        // into one shape.
        ellipse.CreateEllipticRgn(0, 0, 360, 240);
        CRgn tab;
        tab.CreateRectRgn(110, 200, 250, 300);
        ellipse.CombineRgn(&ellipse, &tab, RGN_OR);
        // Detach takes the handle out of the CRgn. The window keeps using the region after this
        // call, while the local object would delete it at the end of the constructor.
        m_shaped.SetWindowRgn(ellipse.Detach(), true);
        m_plain.CreateEx(0, "ZdDemoShaped", "", WS_POPUP | WS_VISIBLE, RECT {700, 200, 1060, 500}, nullptr, 0);
    }
    int GrabAfterMs() const override { return 300; }

private:
    CShapedPanel m_shaped;
    CShapedPanel m_plain;
};

// A dialog from a template with the standard and common controls, filled
// as a program would fill them.
const TDialogItemTemplate kControlItems[] = {
    {"Static", "Name:", 0xFFFF, WS_CHILD | WS_VISIBLE, 0, 7, 9, 40, 8},
    {"Edit", "Anna Example", 101, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 50, 7, 120, 12},
    {"Button", "Remember me", 102, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 0, 7, 25, 80, 10},
    {"Button", "Online", 103, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, 0, 95, 25, 50, 10},
    {"Button", "Away", 104, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, 0, 150, 25, 50, 10},
    {"ComboBox", "", 105, WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 0, 7, 40, 100, 60},
    {"SysDateTimePick32", "", 106, WS_CHILD | WS_VISIBLE, 0, 115, 40, 70, 13},
    {"SysListView32", "", 107, WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 7, 58, 250, 70},
    {"msctls_trackbar32", "", 108, WS_CHILD | WS_VISIBLE, 0, 7, 132, 120, 15},
    {"msctls_progress32", "", 109, WS_CHILD | WS_VISIBLE, 0, 135, 134, 122, 10},
    {"SysTabControl32", "", 110, WS_CHILD | WS_VISIBLE, 0, 190, 7, 100, 14},
    {"Button", "OK", 1, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 0, 150, 152, 50, 14},
    {"Button", "Cancel", 2, WS_CHILD | WS_VISIBLE, 0, 207, 152, 50, 14},
};
// The id 700 must agree with the one CControlsDialog passes to its base and the one the scene
// creates. std::size keeps the item count in step with the list above.
const TDialogTemplate kControlDialogs[] = {{700, WS_POPUP | WS_CAPTION, 0, 0, 0, 300, 172, "Controls", "",
    "MS Shell Dlg", 8, 0, kControlItems, std::size(kControlItems)}};
// Holds dialogs alone; the other two tables are empty with a count of 0.
const TResourceTables kControlTables = {nullptr, 0, kControlDialogs, 1, nullptr, 0};

// Binds the template's controls to members and fills them when the dialog is initialised. The
// check box and the radio button are set by id and need no member.
class CControlsDialog : public CDialog
{
public:
    CControlsDialog()
        : CDialog(700)
    {
    }
    bool OnInitDialog() override
    {
        // Comes first, so that the base has done its own set-up before the controls are touched.
        CDialog::OnInitDialog();
        CheckDlgButton(*this, 102, BST_CHECKED);
        // The radio buttons 103 and 104 form a pair; only Online is set.
        CheckDlgButton(*this, 103, BST_CHECKED);
        DDX_Exchange();
        return true;
    }

private:
    // Binds five controls and then fills them. It cannot run earlier than OnInitDialog, because
    // the ids are looked up among the dialog's child windows and those come from the template.
    void DDX_Exchange()
    {
        // false is the direction from the program to the dialog; nothing is read back from the
        // controls.
        CDataExchange exchange(this, false);
        DDX_Control(&exchange, 105, m_combo);
        DDX_Control(&exchange, 107, m_list);
        DDX_Control(&exchange, 108, m_slider);
        DDX_Control(&exchange, 109, m_progress);
        DDX_Control(&exchange, 110, m_tabs);
        for (const char* pszCountry : {"Norway", "Austria", "Chile"})
            m_combo.AddString(pszCountry);
        // The combo box has no sorting style, so entries keep the order in which they were added:
        // Norway is 0, Austria 1, Chile 2. This picks Austria.
        m_combo.SetCurSel(1);
        // Both columns come before the rows, as the status is written into column 1 of each row.
        m_list.InsertColumn(0, "Contact", LVCFMT_LEFT, 180);
        m_list.InsertColumn(1, "Status", LVCFMT_LEFT, 180);
        const char* const rows[][2] = {{"Anna", "Online"}, {"Bert", "Away"}, {"Chiara", "Offline"}};
        // Column 0 arrives with the inserted row, column 1 is a second call on that same row. The
        // bound 3 is the number of entries in rows; change both together.
        for (int i = 0; i < 3; ++i) {
            m_list.InsertItem(i, rows[i][0]);
            m_list.SetItemText(i, 1, rows[i][1]);
        }
        // Row 1 is Bert. The first flag is the state, the second the mask that limits the change
        // to that one state bit.
        m_list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
        // The range comes before the position, so that 7 is taken on the scale of 0 to 10.
        m_slider.SetRange(0, 10);
        m_slider.SetPos(7);
        m_progress.SetRange32(0, 100);
        m_progress.SetPos(60);
        m_tabs.InsertItem(0, "General");
        m_tabs.InsertItem(1, "Audio");
    }

    CComboBox m_combo;
    CListCtrl m_list;
    CSliderCtrl m_slider;
    CProgressCtrl m_progress;
    CTabCtrl m_tabs;
};

// Swaps the resource tables of the process for one small table while it shows its dialog.
class CControlsScene : public CScene
{
public:
    CControlsScene()
    {
        // Must come before Create: the template 700 is in this table, and main had installed the
        // client's tables before it made the scene.
        SetResourceTables(&kControlTables);
        m_dialog.Create(700);
        m_dialog.ShowWindow(SW_SHOW);
    }
    // Leaves no tables installed, rather than the client's. That does for a run that shows one
    // scene; code that shows a second one in the same process would have to install the client's
    // tables again.
    ~CControlsScene() override { SetResourceTables(nullptr); }
    int GrabAfterMs() const override { return 300; }

private:
    CControlsDialog m_dialog;
};

// An input hint unrolled under an edit of a dialog, and the message viewer
// beside the dialog.
class CPopupsScene : public CScene
{
public:
    // Builds the dialog window and its edit first, because the hint is created on the window and
    // shown for the edit.
    CPopupsScene()
    {
        m_window.CreateEx(0, "ZdDemoWindow", "Add contact", WS_CAPTION | WS_VISIBLE, RECT {200, 200, 560, 420},
            nullptr, 0);
        m_edit.Create("Edit", "+49 12x", WS_CHILD | WS_VISIBLE, RECT {20, 20, 260, 44}, &m_window, 1001);
        m_hint.Create(&m_window);
        m_hint.SetCloseAlways(true);
        // The text goes in as an argument of "%s", so a percent sign in it would not be read as a
        // format.
        m_hint.ShowFormatted(&m_edit, 0, "%s",
            "The phone number is not in the correct format.\r\nPlease use an international format.\r\n\r\n"
            "Example:+49 123-456789");
        m_viewer.ShowMessage("Message", "A message of the call history, shown whole in the viewer: it wraps "
                                        "inside the pop-up and keeps its close box in the corner.");
        // Starts 80 pixels to the right of the dialog, which ends at x = 560, so neither covers
        // the other.
        m_viewer.MoveWindow(640, 200, 320, 170);
    }
    int GrabAfterMs() const override { return 500; }

private:
    CWnd m_window;
    CWnd m_edit;
    Zeq::Ng::CInfoWnd m_hint;
    Zeq::Ng::CMessageViewer m_viewer;
};

// The built-in skin through the skin document's queries alone: the main
// view's stretched background, its header image and its pane rectangles
// with their colours; beside it the splash cut to its key colour and the
// taskbar pop-up's picture with its three buttons.
constexpr COLORREF kSkinKey = RGB(255, 0, 255);

// Looks up the file name in the entry's "bitmap" attribute and loads that picture. The caller owns
// the handle and frees it with DeleteObject. An entry without the attribute gives null, as the
// loading is then skipped.
HBITMAP SkinPicture(const std::string& sPath, const std::string& sId)
{
    std::string sName;
    HBITMAP hBitmap = nullptr;
    Zeq::Ng::SkinDocument& skin = Zeq::Ng::SkinDocument::GetInstance();
    if (skin.GetAttribute(sPath, sId, "bitmap", sName))
        skin.LoadSkinImage(sName, &hBitmap);
    return hBitmap;
}

// Turns the skin's left, top, width and height into a rectangle with right and bottom edges: 10,
// 20, 100 and 30 become 10,20 to 110,50. The results of GetInt are not looked at; each number
// starts at 0, which is what remains of an attribute that sets nothing.
RECT SkinRect(const std::string& sPath, const std::string& sId)
{
    const Zeq::Ng::SkinDocument& skin = Zeq::Ng::SkinDocument::GetInstance();
    int x = 0, y = 0, cx = 0, cy = 0;
    skin.GetInt(sPath, sId, "left", x);
    skin.GetInt(sPath, sId, "top", y);
    skin.GetInt(sPath, sId, "width", cx);
    skin.GetInt(sPath, sId, "height", cy);
    return {x, y, x + cx, y + cy};
}

// A window whose look is a function given to the constructor. The function runs at each paint, on
// the paint DC and with the client rectangle, so it must stay callable as long as the window
// lives.
class CSkinPicture : public CWnd
{
public:
    using TPainter = std::function<void(CDC&, const RECT&)>;
    explicit CSkinPicture(TPainter painter)
        : m_painter(std::move(painter))
    {
    }

protected:
    void OnPaint()
    {
        CPaintDC dc(this);
        RECT client;
        GetClientRect(&client);
        m_painter(dc, client);
    }
    DECLARE_MESSAGE_MAP()

private:
    TPainter m_painter;
};

// Ties WM_PAINT to OnPaint, which is no virtual override.
BEGIN_MESSAGE_MAP(CSkinPicture, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

class CBuiltinSkinScene : public CScene
{
public:
    // The three painters capture the scene and read its picture handles when they paint, not here.
    // They can therefore be set up before the pictures are loaded, but the loading has to come
    // before the windows are shown.
    CBuiltinSkinScene()
        : m_main([this](CDC& dc, const RECT& client) { PaintMain(dc, client); })
        , m_splash([this](CDC& dc, const RECT&) { Zeq::Ng::DrawBitmapHandleStretched(&dc, m_hSplash, 0, 0, 420, 300); })
        , m_taskbar([this](CDC& dc, const RECT&) { PaintTaskbar(dc); })
    {
        Zeq::Resources::InstallClientResources();
        Zeq::Ng::SkinDocument& skin = Zeq::Ng::SkinDocument::GetInstance();
        skin.Load();
        // The paths and ids name entries of the skin document; PaintMain and PaintTaskbar ask for
        // the rectangles of the same entries.
        m_hMain = SkinPicture("skin/view", "MainView");
        m_hHeader = SkinPicture("skin/view/image", "#header");
        m_hTaskbar = SkinPicture("skin/view/ctrl", "TaskBarWnd");
        // This order is also the order from left to right in PaintTaskbar.
        for (const char* pszButton : {"TaskBarWnd.Answer", "TaskBarWnd.Hangup", "TaskBarWnd.Call"})
            m_buttons.push_back(SkinPicture("skin/view/ctrl", pszButton));
        // The splash is loaded by its file name, without an entry that names it.
        skin.LoadSkinImage("Splash.bmp", &m_hSplash);

        const RECT view = SkinRect("skin/view", "MainView");
        m_main.CreateEx(0, "ZdDemoWindow", "Built-in skin", WS_CAPTION | WS_VISIBLE,
            RECT {60, 40, 60 + view.Width(), 40 + view.Height()}, nullptr, 0);
        // 420 by 300, the size its painter stretches the picture to; change both together.
        m_splash.CreateEx(0, "ZdDemoWindow", "", WS_POPUP | WS_VISIBLE, RECT {580, 60, 1000, 360}, nullptr, 0);
        // The pixels of the key colour are left out of the region, so the desktop shows through
        // there. The region is made from the picture itself, not from the stretched drawing.
        m_splash.SetWindowRgn(Zeq::Ng::CreateRegionFromBitmap(m_hSplash, kSkinKey, 0), true);
        const RECT taskbar = SkinRect("skin/view/ctrl", "TaskBarWnd");
        m_taskbar.CreateEx(0, "ZdDemoWindow", "", WS_POPUP | WS_VISIBLE,
            RECT {690, 420, 690 + taskbar.Width(), 420 + taskbar.Height()}, nullptr, 0);
    }
    // The scene owns the handles that SkinPicture and LoadSkinImage gave it. The painters borrow
    // them, so no paint may follow this.
    ~CBuiltinSkinScene() override
    {
        for (HBITMAP hBitmap : {m_hMain, m_hHeader, m_hTaskbar, m_hSplash})
            DeleteObject(hBitmap);
        for (HBITMAP hBitmap : m_buttons)
            DeleteObject(hBitmap);
    }
    int GrabAfterMs() const override { return 400; }

private:
    // Paints from back to front: the background colour, the stretched picture, the header, and
    // then outline, swatch and name of each pane. The skin is asked anew at each paint, nothing
    // but the pictures is kept.
    void PaintMain(CDC& dc, const RECT& client)
    {
        const Zeq::Ng::SkinDocument& skin = Zeq::Ng::SkinDocument::GetInstance();
        COLORREF background = 0;
        skin.GetColor("skin/view", "MainView", "bkColor", background);
        // The colour lies beneath the picture and is what shows wherever the picture does not
        // paint.
        dc.FillSolidRect(client, background);
        Zeq::Ng::DrawBitmapHandleStretched(&dc, m_hMain, 0, 0, client.right, client.bottom);
        const RECT header = SkinRect("skin/view/image", "#header");
        Zeq::Ng::DrawBitmapHandleStretched(&dc, m_hHeader, header.left, header.top, header.Width(), header.Height());

        // The panes share one place; each draws its outline a pixel further
        // in, with a swatch and its name below the other's.
        dc.SetBkMode(TRANSPARENT);
        std::vector<std::string> panes;
        // Fetches the ids of the main view's panes; their order decides the rows below.
        skin.GetChildIds("skin/view", "MainView", "view", panes);
        int iRow = 0;
        for (const std::string& sPane : panes) {
            RECT pane = SkinRect("skin/view/view", sPane);
            COLORREF colour = 0;
            skin.GetColor("skin/view/view", sPane, "bkColor", colour);
            // Only the first pane fills the shared place. A fill by a later one would wipe out the
            // outlines and swatches drawn before it.
            if (iRow == 0)
                dc.FillSolidRect(pane, colour);
            CPen pen(PS_SOLID, 1, RGB(40, 70, 110));
            // The pen is local to this round of the loop, so the old one is kept and selected
            // again below, before the pen goes.
            CPen* pOld = dc.SelectObject(&pen);
            dc.SelectStockObject(NULL_BRUSH);
            // Row 0 draws on the pane's edge, row 2 two pixels further in, so outlines of panes
            // with equal rectangles stay apart.
            dc.Rectangle({pane.left + iRow, pane.top + iRow, pane.right - iRow, pane.bottom - iRow});
            // Swatches are 24 wide and 20 high at a step of 28, which leaves gaps of 8. For row 2
            // the top is pane.top + 16 + 56.
            const RECT swatch {pane.left + 16, pane.top + 16 + iRow * 28, pane.left + 40, pane.top + 36 + iRow * 28};
            dc.FillSolidRect(swatch, colour);
            dc.Rectangle(swatch);
            dc.SelectObject(pOld);
            // The label takes the swatch's top and bottom, so that the vertical centring lines the
            // name up with it.
            RECT label {swatch.right + 10, swatch.top, pane.right - 10, swatch.bottom};
            dc.SetTextColor(RGB(30, 40, 50));
            dc.DrawText(sPane, &label, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
            ++iRow;
        }
    }

    // Draws the picture and the text straight into the window, but the buttons through a memory
    // DC: the strip under them is copied out, the buttons are drawn over the copy, and the strip
    // is copied back.
    void PaintTaskbar(CDC& dc)
    {
        const RECT taskbar = SkinRect("skin/view/ctrl", "TaskBarWnd");
        Zeq::Ng::DrawBitmapHandleStretched(&dc, m_hTaskbar, 0, 0, taskbar.Width(), taskbar.Height());
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(30, 40, 50));
        // Leaves 12 pixels at either side and ends at y = 90, above the strip of buttons that
        // starts at 104.
        RECT text {12, 14, taskbar.Width() - 12, 90};
        // No single-line flag here, so the line break in the text starts a second line.
        dc.DrawText("Incoming call\nAnna Example", &text, DT_LEFT | DT_WORDBREAK);
        // Key-colour blits need a surface that can be read back: a memory DC.
        CDC memory;
        memory.CreateCompatibleDC(&dc);
        CBitmap strip;
        // Compatible with the window's DC, not with the memory DC. A fresh memory DC holds a
        // monochrome bitmap, and on Windows a bitmap made to match that would lose the colours.
        strip.CreateCompatibleBitmap(&dc, taskbar.Width(), 30);
        CBitmap* pOld = memory.SelectObject(&strip);
        // Brings the picture's own pixels into the strip first, so that they are what shows around
        // the buttons where the key colour is left out.
        memory.BitBlt(0, 0, taskbar.Width(), 30, &dc, 0, 104, SRCCOPY);
        // The buttons start at 30, 85 and 140. They are drawn at y = 0 of the strip, which is y =
        // 104 of the window.
        int x = 30;
        for (HBITMAP hButton : m_buttons) {
            Zeq::Ng::DrawTransparentBitmapHandle(&memory, hButton, kSkinKey, x, 0);
            x += 55;
        }
        dc.BitBlt(0, 104, taskbar.Width(), 30, &memory, 0, 0, SRCCOPY);
        // A bitmap should not be deleted while it is selected into a DC, so the old one goes back
        // in before strip and memory leave the scope.
        memory.SelectObject(pOld);
    }

    CSkinPicture m_main;
    CSkinPicture m_splash;
    CSkinPicture m_taskbar;
    // Null until the constructor's body has loaded the pictures; the destructor frees them.
    HBITMAP m_hMain = nullptr;
    HBITMAP m_hHeader = nullptr;
    HBITMAP m_hTaskbar = nullptr;
    HBITMAP m_hSplash = nullptr;
    std::vector<HBITMAP> m_buttons;
};

// The six connection-quality levels side by side above a status bar whose
// first part holds the indicator, and a link on the window.
class CStatusBarScene : public CScene
{
public:
    // Shows each quality level once, each in a control of its own, and then sets up the status bar
    // with its own indicator.
    CStatusBarScene()
    {
        m_window.CreateEx(0, "ZdDemoWindow", "Connection quality", WS_CAPTION | WS_VISIBLE,
            RECT {200, 200, 760, 400}, nullptr, 0);
        for (int i = 0; i < Zeq::Ng::CQualityCtrl::kLevels; ++i) {
            // A step of 88 for controls 80 wide leaves gaps of 8. With six levels the last one
            // spans 460 to 540 and fits the window's width of 560.
            const int32_t x = 20 + i * 88;
            m_levels[i].Create("QualityCtrl", RECT {x, 20, x + 80, 52}, &m_window, 100 + static_cast<UINT>(i));
            m_levels[i].SetQuality(i);
        }
        // A static control reports mouse clicks only with SS_NOTIFY, which a link needs.
        m_link.Create("Static", "More about the quality of your connection", WS_CHILD | WS_VISIBLE | SS_NOTIFY,
            RECT {20, 80, 400, 100}, &m_window, 200);
        m_bar.Create("msctls_statusbar32", "", WS_CHILD | WS_VISIBLE, RECT {0, 178, 560, 200}, &m_window, 9);
        // Right edges of the parts, not widths: 0 to 120, 120 to 360, and -1 lets the last part
        // reach the end of the bar.
        const int edges[] = {120, 360, -1};
        m_bar.SetParts(3, edges);
        // Texts go into parts 1 and 2; part 0 stays empty for the indicator.
        m_bar.SetText("Online", 1);
        m_bar.SetText("Balance: 4.20", 2);
        // Comes after SetParts, because the indicator is laid into the first part and that part
        // has its width only then.
        m_bar.PositionQuality();
        m_bar.GetQualityCtrl()->SetQuality(4);
    }
    int GrabAfterMs() const override { return 300; }

private:
    CWnd m_window;
    Zeq::Ng::CQualityCtrl m_levels[Zeq::Ng::CQualityCtrl::kLevels];
    Zeq::Ng::CHyperlinkButton m_link;
    Zeq::Ng::CCustomStatusBarCtrl m_bar;
};

// A wizard page: a tab control whose page shows a soft gradient, and the
// owner-drawn controls over it, printed through to the page.
class CGradientTabs : public CWnd
{
protected:
    // Fills bands 4 pixels high whose blue falls by one from band to band: 250 at the top, 249 at
    // y = 4, 186 at y = 256, the last band of the 260 pixels used here. The value would go below 0
    // past y = 1000, so this suits small pages only.
    void OnPaint()
    {
        CPaintDC dc(this);
        RECT client;
        GetClientRect(&client);
        for (int y = 0; y < client.bottom; y += 4)
            dc.FillSolidRect(0, y, client.right, 4, RGB(230, 236, 250 - y / 4));
    }
    DECLARE_MESSAGE_MAP()
};

// Ties WM_PAINT to the gradient's OnPaint.
BEGIN_MESSAGE_MAP(CGradientTabs, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

class CWizardWindow : public CWnd, public Zeq::Ng::ITabHost
{
public:
    // Public, because the scene creates it as a child of this window. GetTabControl gives out its
    // address, so it lives and goes with the window.
    CGradientTabs m_tabs;
    CWnd* GetTabControl() override { return &m_tabs; }
};

// Lays a page over the tab control at the same place and puts the controls on the page, as a
// wizard does.
class COwnerDrawnScene : public CScene
{
public:
    // Parents come before children: the window, the tab control and the page, then the controls.
    // The controls are children of the page, not of the tab control, though it is the tab
    // control's gradient that should appear behind them.
    COwnerDrawnScene()
    {
        m_window.CreateEx(0, "ZdDemoWindow", "Getting started", WS_CAPTION | WS_VISIBLE, RECT {200, 200, 720, 460},
            nullptr, 0);
        m_window.m_tabs.Create("ZdDemoTabs", "", WS_CHILD | WS_VISIBLE, RECT {0, 0, 520, 260}, &m_window, 1);
        // Same rectangle as the tab control, so positions on the page and on the gradient agree.
        m_page.Create("ZdDemoPage", "", WS_CHILD | WS_VISIBLE, RECT {0, 0, 520, 260}, &m_window, 2);
        m_check.Create(RECT {20, 20, 300, 40}, &m_page, 1048, WS_CHILD | WS_VISIBLE);
        m_check.SetWindowText("Log this user on automatically");
        m_check.SetCheck(true);
        m_radio1.Create(RECT {20, 50, 300, 70}, &m_page, 1695, WS_CHILD | WS_VISIBLE);
        m_radio1.SetWindowText("I have a headset");
        // Of the two radio buttons only the first is set, giving one of each state in the picture.
        m_radio1.SetCheck(true);
        m_radio2.Create(RECT {20, 75, 300, 95}, &m_page, 1696, WS_CHILD | WS_VISIBLE);
        m_radio2.SetWindowText("I use loudspeakers");
        m_slider.Create(RECT {20, 105, 420, 135}, &m_page, 1618, WS_CHILD | WS_VISIBLE);
        m_edit.Create(RECT {20, 145, 140, 165}, &m_page, 1680, WS_CHILD | WS_VISIBLE);
        m_edit.SetText("Upload: 512 kbit/s, download: 8 Mbit/s");
        m_static.Create("Static", "Speak now: the bar shows your level", WS_CHILD | WS_VISIBLE,
            RECT {20, 175, 400, 195}, &m_page, 1090);
        m_static.SetTextColor(RGB(0, 90, 170));
        m_static.SetBold(true);
        m_progress.Create("msctls_progress32", "", WS_CHILD | WS_VISIBLE, RECT {20, 205, 222, 221}, &m_page, 1091);
        m_progress.SetRange(0, 100, 70);
        m_progress.SetPos(90);
        // The link binds to a static as a template's would.
        CStatic label;
        label.Create("Static", "", WS_CHILD | WS_VISIBLE, RECT {240, 205, 480, 221}, &m_page, 1092);
        // UnsubclassWindow takes the handle away from label and returns it, and the link binds to
        // it. If label still held the window, its destructor at the end of the constructor could
        // take the window with it.
        m_link.SubclassWindow(label.UnsubclassWindow());
        m_link.SetText("More about headsets...");
    }
    int GrabAfterMs() const override { return 300; }

private:
    CWizardWindow m_window;
    CWnd m_page;
    Zeq::Ng::CMyCheckBox m_check;
    Zeq::Ng::CMyRadioButton m_radio1;
    Zeq::Ng::CMyRadioButton m_radio2;
    Zeq::Ng::CMySliderCtrl m_slider;
    Zeq::Ng::CMyEditCtrl m_edit;
    Zeq::Ng::CMyStatic m_static;
    Zeq::Ng::CMyProgressCtrl m_progress;
    Zeq::Ng::CMyHyperLink m_link;
};

// The skinned controls on a pane of the skin's colour: the pop-up's three
// image buttons (the middle one checked, drawn pressed), captioned buttons,
// a check box and radio button, level meters in the four directions and
// two sliders.
class CSkinnedControlsScene : public CScene
{
public:
    // Creates the pane on the window and then the controls on the pane, row by row. The controls
    // that take a background colour get the pane's, since they paint their own background and
    // would stand out otherwise.
    CSkinnedControlsScene()
    {
        Zeq::Ng::SkinDocument& skin = Zeq::Ng::SkinDocument::GetInstance();
        skin.Load();
        m_window.CreateEx(0, "ZdDemoWindow", "Skinned controls", WS_CAPTION | WS_VISIBLE,
            RECT {200, 200, 720, 460}, nullptr, 0);
        m_pane.Create("ZdDemoPane", "", WS_CHILD | WS_VISIBLE, RECT {0, 0, 520, 260}, &m_window, 1);
        const char* pictures[] = {"answer.bmp", "hangup.bmp", "call.bmp"};
        for (int i = 0; i < 3; ++i) {
            // Three buttons 30 wide at 20, 60 and 100, with the ids 1001 to 1003.
            const int32_t x = 20 + i * 40;
            m_buttons[i].Create("Button", "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, RECT {x, 20, x + 30, 50}, &m_pane,
                1001 + static_cast<UINT>(i));
            // Null for each round; a picture that cannot be loaded leaves its button without one
            // and the others unaffected.
            HBITMAP hBitmap = nullptr;
            if (skin.LoadSkinImage(pictures[i], &hBitmap)) {
                m_buttons[i].SetBitmap(hBitmap);
                // The loop owns the handle it loaded and frees it in the same round; none is kept
                // in the scene.
                DeleteObject(hBitmap);
            }
        }
        m_buttons[1].SetChecked(true);
        const COLORREF white = RGB(255, 255, 255);
        const COLORREF yellow = RGB(255, 230, 120);
        for (int i = 0; i < 2; ++i) {
            // Two buttons 100 wide at 160 and 270, right of the picture buttons, which end at 130.
            const int32_t x = 160 + i * 110;
            m_captioned[i].Create("Button", i == 0 ? "Call" : "Hang up", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW,
                RECT {x, 20, x + 100, 50}, &m_pane, 1010 + static_cast<UINT>(i));
            m_captioned[i].SetTextLocation(i == 0 ? 1 : 6);
            m_captioned[i].SetTextMargins(6, 0);
            // One colour for each of three button states; the last two share yellow, so a change
            // of state shows in the text.
            m_captioned[i].SetTextColors(&white, &yellow, &yellow);
            m_captioned[i].SetFontName("Tahoma");
        }
        m_check.Create("Button", "Log on automatically", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX,
            RECT {20, 70, 220, 90}, &m_pane, 1020);
        m_check.SetBkColor(kPane);
        m_check.SetCheck(1);
        m_radio.Create("Button", "Use the headset", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON,
            RECT {240, 70, 440, 90}, &m_pane, 1021);
        m_radio.SetBkColor(kPane);
        m_radio.SetCheck(1);
        const COLORREF green = RGB(0, 190, 0), red = RGB(220, 0, 0), orange = RGB(255, 165, 0);
        // The first two meters are wide, 200 by 14, the last two tall, 14 by 130.
        const RECT places[] = {{20, 110, 220, 124}, {20, 134, 220, 148}, {240, 110, 254, 240}, {270, 110, 284, 240}};
        for (int i = 0; i < 4; ++i) {
            m_meters[i].Create(Zeq::Ng::CSkinProgressCtrl::kClassName, "", WS_CHILD | WS_VISIBLE, places[i], &m_pane,
                1030 + static_cast<UINT>(i));
            m_meters[i].SetBkColor(white);
            // Orientations run from 1 to 4 and have to suit the shapes in places: 1 and 2 go to
            // the wide meters, 3 and 4 to the tall ones.
            m_meters[i].SetOrientation(i + 1);
            // Meters 0 and 2 get two colours, 1 and 3 get three, so both forms of SetColors appear
            // in a wide and in a tall meter.
            if (i % 2 == 0)
                m_meters[i].SetColors(&green, &red);
            else
                m_meters[i].SetColors(&green, &orange, &red);
            m_meters[i].SetRange(-70, 0, -20);
            // The range runs from -70 to 0 with -20 as its third value. Three meters stand at -5,
            // above that value, and the last at -30, below it.
            m_meters[i].SetPos(i == 3 ? -30 : -5);
        }
        m_slider.Create("msctls_trackbar32", "", WS_CHILD | WS_VISIBLE, RECT {20, 170, 220, 200}, &m_pane, 1040);
        m_slider.SetBkColor(kPane);
        m_slider.SetPos(60);
        m_vertical.Create("msctls_trackbar32", "", WS_CHILD | WS_VISIBLE, RECT {310, 110, 340, 240}, &m_pane, 1041);
        m_vertical.SetBkColor(kPane);
        // The tall slider, 30 by 130, takes the same orientation number as the last tall meter.
        m_vertical.SetOrientation(4);
        m_vertical.SetPos(30);
    }
    int GrabAfterMs() const override { return 300; }

private:
    // Shared by the pane's own painting and the SetBkColor calls above. One constant keeps the
    // controls from showing as boxes on the pane.
    static constexpr COLORREF kPane = RGB(58, 110, 165);

    // A child window that paints nothing but the colour the controls are told to stand on.
    class CPane : public CWnd
    {
    protected:
        void OnPaint()
        {
            CPaintDC dc(this);
            RECT client;
            GetClientRect(&client);
            dc.FillSolidRect(client, kPane);
        }
        DECLARE_MESSAGE_MAP()
    };

    CWnd m_window;
    CPane m_pane;
    Zeq::Ng::CSkinButton2 m_buttons[3];
    Zeq::Ng::CSkinButton2 m_captioned[2];
    Zeq::Ng::CSkinCheck m_check;
    Zeq::Ng::CSkinRadio m_radio;
    Zeq::Ng::CSkinProgressCtrl m_meters[4];
    Zeq::Ng::CSkinSliderCtrl m_slider;
    Zeq::Ng::CSkinSliderCtrl m_vertical;
};

// The map's functions must be defined outside the class, hence the qualified name of a nested
// private class.
BEGIN_MESSAGE_MAP(CSkinnedControlsScene::CPane, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

// The start-up splash: its shape, the version line and a progress step.
class CSplashScene : public CScene
{
public:
    // Text, picture, progress bar and step are set before Show, so the window has its content from
    // its first appearance.
    CSplashScene()
    {
        m_splash.AddText(10, 10, "1.0.0 demo build");
        m_splash.ShowResource(812, -1, false);
        // The bar's place is given in the splash's own coordinates, together with its starting
        // value 0.
        m_splash.ShowProgress(98, 230, 292, 10, 0);
        m_splash.Step("Loading the skin");
        m_splash.Show();
    }
    int GrabAfterMs() const override { return 400; }

private:
    Zeq::Ng::CSplashController m_splash;
};

// The service's charge of every number: 0.02 EUR a minute, told at once.
class CDemoChargeRequests : public Zeq::Ng::IAccountRequests
{
public:
    // Gives the caller an id and posts a ready-made answer that carries the same id. Posting
    // matters: the caller learns the id through uiQueryId when this returns, and the message is
    // handled after that, so the caller can match the two. An answer sent at once would arrive
    // before the caller knew its own request.
    bool RequestCharge(HWND hWnd, UINT uiMsg, uint16_t& uiQueryId, const Zeq::Ng::TDirectCallRequest&) override
    {
        // Counts before it assigns, so the first id is 1 and 0 is not given out at the start.
        uiQueryId = ++m_uiLastId;
        auto pAnswer = std::make_unique<Zeq::Ng::TKernelMessagePayload>();
        pAnswer->pMessage = std::make_unique<CVoipSignalingMessageV2>();
        pAnswer->pMessage->Header.uiMessageType = 134;
        // Each part of a message has a Has flag next to it. A part that is filled without its flag
        // counts as absent, so the two are set together here and below for the charge.
        pAnswer->pMessage->HasResultV1 = true;
        pAnswer->pMessage->ResultV1.uiResultCode = 1;
        pAnswer->pMessage->HasChargeInfoV2 = true;
        pAnswer->pMessage->ChargeInfoV2.uiSecond = 20000;
        // The id travels in the upper 16 bits of wParam: id 1 becomes 0x10000. The payload is
        // moved, so ownership goes with the message.
        Zeq::Platform::PostMessage(hWnd, uiMsg, WPARAM(uiQueryId) << 16, 0, std::move(pAnswer));
        return true;
    }
    // Requests other than the charge are refused; the scene needs the charge alone.
    bool SendRequest(HWND, UINT, uint16_t&, CVoipSignalingMessageV2&, int32_t) override { return false; }
    void CancelRequest(uint16_t) override { }
    bool CreateGuid(std::string&) override { return false; }
    void OpenUrl(const std::string&) override { }

private:
    uint16_t m_uiLastId = 0;
};

// The program's main window on the built-in skin, started on links that
// only record: online on the dial pad, in its offline face, or logged on by
// the kernel's log-on answer for "alice" with her caller id.
class CMainWindowScene : public CScene
{
public:
    // Names the faces the constructor can put on. kOffline has no branch there: it is the window
    // just as it comes up after creation.
    enum EFace
    {
        kDialPad,
        kOffline,
        kLoggedOn,
        kIncomingCall,
        kExitConfirm,
        kSmsPane,
        kStatusMenu,
        kHistoryPane,
        kStartPane,
        kLanguageMenu,
        kTrayMenu,
        kLogonPane,
        kViewMenu,
        kUrlConfirm,
        kDirectCallPane,
        kStartingPane
    };

    // Creates the window once and then runs the one branch for the chosen face. The branches drive
    // it from outside, with the messages, fakes and stored values that a running client would give
    // it. Faces that open a menu or a question leave that to a posted message or a timer, since
    // both stay open and would hold up the constructor.
    explicit CMainWindowScene(EFace face)
        : m_links(m_log)
        , m_calls(m_callLog)
        , m_callFactory(m_callLog)
        , m_window(m_links, m_profile)
    {
        // Set before the window is created, so that it starts up under these switches.
        Zeq::Ng::SetCommandLine({"-donotlogon", "-noversioncheck"});
        Zeq::Resources::InstallClientResources();
        Zeq::Ng::SkinDocument::GetInstance().Load();
        if (!m_window.Create(Zeq::Ng::CZeriDarevoDlg::kTemplateId, nullptr)) {
            // Without a window there is nothing to drive, so the branches and the timer are
            // skipped and main reports the failure.
            m_bFailed = true;
            return;
        }
        // SWP_NOSIZE makes the two zeros meaningless: the window moves and keeps the size its
        // template gave it.
        m_window.SetWindowPos(nullptr, 60, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        if (face == kDialPad) {
            m_window.GoOnline();
            m_window.ShowPane(1052);
        } else if (face == kLoggedOn) {
            // The log-on alone; the pane that appears is the one the window picks after it.
            LogOn();
        } else if (face == kIncomingCall) {
            LogOn();
            // Bob calls: the active calls show and the call's pop-up rings.
            m_window.UseCallSeams(m_calls, m_callFactory);
            // Makes GrabAfterMs answer 1500 instead of 500.
            m_bPopup = true;
            // 5 is the call's id. The fake kernel is filled before the messages go out, because
            // they carry nothing but this id and the window has to ask for the rest.
            m_calls.calls[5] = Zeq::Ng::TFakeCall {.iRingingDirection = 1, .iType = 3, .iDirection = 1};
            m_calls.calls[5].sName = "Bob";
            // The order matters: the call is added to the window's list first and presented as
            // ringing second.
            for (const uint32_t uiCode : {Zeq::Ng::CCall::msgAddCallToUI, Zeq::Ng::CCall::msgPresentInboundCall})
                Zeq::Platform::SendNotifyMessage(
                    m_window.GetSafeHwnd(), Zeq::Ng::CZeriDarevoDlg::kCallMsg, uiCode, 5);
        } else if (face == kExitConfirm) {
            // The menu's Exit: the question stays open while the screen is
            // grabbed; the end of the demo cancels it.
            LogOn();
            // Posted rather than sent: a sent command would come back only when the question is
            // closed, and main could not start the grab's timer while the constructor waits.
            m_window.PostMessage(WM_COMMAND, Zeq::Ng::CZeriDarevoDlg::kExitCommand);
        } else if (face == kUrlConfirm) {
            // A callto: link opened while the client runs: the later start
            // handed the number over, and the question waits with the
            // charge the service told; the end of the demo closes it.
            LogOn();
            // The fake session and the charge requests are in place before the link is posted, so
            // the handling of the link meets them.
            m_window.UseSessionKernel(m_sessionKernel);
            m_sessionKernel.eState = Zeq::Ng::CFakeSessionKernel::EState::LoggedOn;
            m_links.bDesktopBoxes = true;
            Zeq::Ng::SetAccountCurrencyCode("EUR");
            m_window.UseAccountRequests(std::make_unique<CDemoChargeRequests>());
            // The same registered message that a second start of the program uses to hand over its
            // link. Its text has two lines, the word "call" and then the link.
            Zeq::Platform::PostMessage(m_window.GetSafeHwnd(), Zeq::Ng::CZeriDarevoDlg::GetProtocolMessage(), 0, 0,
                std::make_unique<Zeq::Platform::TBroadcastValue>("call\ncallto://+31201234567"));
        } else if (face == kSmsPane) {
            // An SMS to two recipients, written and ready to send.
            LogOn();
            m_window.ShowPane(1054);
            Zeq::Ng::CChildDlgSms& pane = m_window.GetSmsPane();
            // Puts the pane itself into the connected state; the pane is told by message, as the
            // window would tell it.
            pane.SendMessage(Zeq::Ng::CChildDlgSms::kConnectionStateMsg, 7, 0);
            // Two recipients parted by a comma, one as a name with its number in angle brackets,
            // one as a bare number.
            pane.SetRecipientText("Ann <+31612345678>, 0687654321");
            // One character more than the 160 that fit a single SMS in the GSM alphabet, so the
            // text needs a second part.
            pane.SetText(std::u16string(161, u'a'));
        } else if (face == kStatusMenu) {
            // Away while logged on: the status-bar menu opens over the
            // status bar with its items greyed and marked.
            LogOn();
            // The menu asks the session for its state, so the fake must stand at logged on before
            // the status change arrives.
            m_window.UseSessionKernel(m_sessionKernel);
            m_sessionKernel.eState = Zeq::Ng::CFakeSessionKernel::EState::LoggedOn;
            Zeq::Platform::SendNotifyMessage(
                m_window.GetSafeHwnd(), Zeq::Ng::CZeriDarevoDlg::kKernelMsg, Zeq::Ng::msgSTATUS_CHANGE, 4);
            // Opened from a timer, when the loop runs. The menu stays open, and the grab 500 ms
            // after the start falls into that time.
            QTimer::singleShot(200, [this] {
                RECT bar {};
                m_window.GetStatusBar().GetWindowRect(&bar);
                // The pointer goes to the middle of the bar's height, 60 pixels from its left
                // edge, before the menu opens there.
                QCursor::setPos(bar.left + 60, (bar.top + bar.bottom) / 2);
                m_window.GetTray().ShowStatusMenu();
            });
        } else if (face == kLanguageMenu) {
            // The "Select Language" menu of "Tools" open below that menu.
            LogOn();
            QTimer::singleShot(200, [this] {
                RECT window {};
                m_window.GetWindowRect(&window);
                // Menus are reached by position: the entry at 3 is "Tools", and within it the one
                // at 2 is the language list. Either may be missing, and then nothing opens.
                if (CMenu* pTools = m_window.GetMenuBar().GetSubMenu(3); pTools != nullptr)
                    if (CMenu* pLanguages = pTools->GetSubMenu(2); pLanguages != nullptr)
                        pLanguages->TrackPopupMenu(TPM_RETURNCMD | TPM_NONOTIFY, window.left + 120, window.top + 60,
                            &m_window);
            });
        } else if (face == kViewMenu) {
            // Logged on: the "View" menu open below the menu bar, its
            // switch of the most-used group checked.
            LogOn();
            m_window.UseSessionKernel(m_sessionKernel);
            m_sessionKernel.eState = Zeq::Ng::CFakeSessionKernel::EState::LoggedOn;
            // As with the other menus, a timer lets the constructor finish before the menu takes
            // over.
            QTimer::singleShot(200, [this] {
                RECT window {};
                m_window.GetWindowRect(&window);
                // TPM_RETURNCMD gives a choice back as the return value instead of sending a
                // command. The value is ignored, so nothing would be carried out.
                if (CMenu* pView = m_window.GetMenuBar().GetSubMenu(2); pView != nullptr)
                    pView->TrackPopupMenu(TPM_RETURNCMD | TPM_NONOTIFY, window.left + 90, window.top + 60, &m_window);
            });
        } else if (face == kTrayMenu) {
            // Two calls: the tray icon's menu, opened by a right click on
            // the icon, ends either or both.
            LogOn();
            m_window.UseCallSeams(m_calls, m_callFactory);
            // The notification area takes the icon in first.
            m_bPopup = true;
            // The ids 5 and 6 are both keys of the fake kernel's calls and the lParam of the
            // messages. Each call is stored before the window hears of it.
            for (const auto& [iId, pszName] : {std::pair {5, "Bob"}, {6, "Carol"}}) {
                m_calls.calls[iId] = Zeq::Ng::TFakeCall {.bConnected = true};
                m_calls.calls[iId].sName = pszName;
                Zeq::Platform::SendNotifyMessage(
                    m_window.GetSafeHwnd(), Zeq::Ng::CZeriDarevoDlg::kCallMsg, Zeq::Ng::CCall::msgAddCallToUI, iId);
            }
            // 800 ms leave the notification area time to take the icon in and still lie well
            // before the grab at 1500.
            QTimer::singleShot(800, [this] {
                RECT icon {};
                // Without a place from the notification area a square of 24 pixels stands in,
                // whose centre is 1212,788, so the menu opens near the lower edge in any case.
                if (!Zeq::Platform::GetTrayIcons().GetIconRect(
                        m_window.GetSafeHwnd(), Zeq::Ng::CMainWindowTray::kIconId, &icon))
                    icon = RECT {1200, 776, 1224, 800};
                QCursor::setPos((icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2);
                // Passes the message of a right click straight to the tray code; no mouse event is
                // made.
                m_window.GetTray().OnNotify(WM_RBUTTONUP);
            });
        } else if (face == kHistoryPane) {
            // Six entries of every kind, the failed SMS selected.
            LogOn();
            // The fixture returns the ids of the entries it stored. Each is announced to the
            // window, which then takes it from the store.
            for (uint32_t uiId : Zeq::Ng::Testing::AddMixedHistory(m_window.GetHistoryStore()))
                m_window.RefreshHistoryEntry(uiId);
            m_window.ShowPane(1055);
            Zeq::Ng::CHistoryListCtrl& list = m_window.GetHistoryPane().GetList();
            // Position 1 is the failed SMS. The list is asked for it after the pane is shown and
            // the entries are in.
            list.SelectItem(list.GetItem(1), true, true);
        } else if (face == kLogonPane || face == kStartingPane) {
            // Logged off, two remembered users: the log-on pane over the
            // window with the first of them, or the progress pane that
            // takes over once the kernel connects.
            m_profile.values["Usernames\\Count"] = "2";
            m_profile.values["Usernames\\Name00"] = "alice";
            m_profile.values["Usernames\\Name01"] = "bob";
            m_window.ShowLogonPane({});
            // The progress pane is reached through the log-on pane: state 2 sent to it makes it
            // give way. The pane may be missing, hence the check.
            if (face == kStartingPane && m_window.GetLogonPane() != nullptr)
                m_window.GetLogonPane()->SendMessage(Zeq::Ng::CChildDlgLogon::kStateMsg, 2, 0);
        } else if (face == kDirectCallPane) {
            LogOn();
            m_window.ShowPane(1053);
        } else if (face == kStartPane) {
            // Logged on with 12.50 EUR and five free days left.
            m_links.kernelUi.sLoggedOnUser = "alice";
            LogOn();
            auto pBalance = std::make_unique<Zeq::Ng::TKernelMessagePayload>();
            pBalance->pMessage = std::make_unique<CVoipSignalingMessageV2>();
            // Two parts go into one message, the balance and the free days, and each has its own
            // Has flag to set.
            pBalance->pMessage->HasBalanceV4 = true;
            pBalance->pMessage->BalanceV4.iAmount = -1250000;
            pBalance->pMessage->BalanceV4.sCurrency = "EUR";
            pBalance->pMessage->HasFreeDaysExpirationInfoV1 = true;
            pBalance->pMessage->FreeDaysExpirationInfoV1.uiValue = 5;
            Zeq::Platform::SendNotifyMessage(m_window.GetSafeHwnd(), Zeq::Ng::CZeriDarevoDlg::kKernelMsg,
                Zeq::Ng::msgBALANCE, 0, std::move(pBalance));
            m_window.ShowPane(1050);
        }
        // The credit row once its texts were drawn, as the main window's
        // timer lays it out.
        QTimer::singleShot(200, [this] { m_window.LayoutCreditRow(); });
    }
    // The incoming call's pop-up has slid in by then.
    int GrabAfterMs() const override { return m_bPopup ? 1500 : 500; }
    // True only if the window could not be created; what a branch does later is not judged.
    bool Failed() const override { return m_bFailed; }

private:
    // Logs "alice" on without a server: her contact is turned into the message a log-on answer
    // holds, and the window gets it as a kernel message. The branches that call this go on to show
    // panes at once, so they count on the answer having been handled when it returns.
    void LogOn()
    {
        Zeq::Ng::TContact own;
        own.userName = "alice";
        // Numbers and types are parallel lists of five: the first number has type 1, the second
        // type 3, the rest are empty with type 0.
        own.numbers = {"31201234567", "31611111111", "", "", ""};
        own.numberTypes = {1, 3, 0, 0, 0};
        auto pAnswer = std::make_unique<Zeq::Ng::TKernelMessagePayload>();
        pAnswer->pMessage = std::make_unique<CVoipSignalingMessageV2>();
        Zeq::Ng::ContactToUserInfo(own, pAnswer->pMessage.get(), nullptr);
        // Marks the user information as present for the reader of the message.
        pAnswer->pMessage->HasUserInfoV2 = true;
        // Equal to the second number above, and set before the message, whose handling may ask for
        // the caller id.
        m_links.kernelUi.sCallerId = "31611111111";
        Zeq::Platform::SendNotifyMessage(m_window.GetSafeHwnd(), Zeq::Ng::CZeriDarevoDlg::kKernelMsg,
            Zeq::Ng::msgLOGGED_ON, 0, std::move(pAnswer));
    }

    // Written by the recording links and the fake session. Both hold it by reference, so it comes
    // before them.
    std::vector<std::string> m_log;
    Zeq::Ng::CMemoryProfile m_profile;
    Zeq::Ng::CRecordingMainWindowLinks m_links;
    std::vector<std::string> m_callLog;
    Zeq::Ng::CFakeCallKernel m_calls;
    Zeq::Ng::CFakeCallFactory m_callFactory;
    Zeq::Ng::CFakeSessionKernel m_sessionKernel {m_log};
    // Declared after the fakes it works with. It is thus built when they exist and destroyed
    // before them, so it never holds a reference to one that is gone.
    Zeq::Ng::CZeriDarevoDlg m_window;
    bool m_bFailed = false;
    bool m_bPopup = false;
};

// Eight language files in a data folder of the scene's own, there before
// the main window lists them.
class CLanguageFiles
{
public:
    CLanguageFiles()
    {
        // Points the XDG folders into a temporary folder, so the next call finds a language folder
        // there and not the user's.
        m_folder.UseForXdgFolders();
        const std::string sFolder = Zeq::Ng::CZeriDarevoDlg::FindLanguageFolder();
        int iFile = 0;
        // Writes 0.lang to 7.lang, each with the language's name and two version lines. Each
        // stream is a temporary that closes the file at the end of its statement, so the files are
        // complete when the window reads them.
        for (const char* pszName :
            {"Dansk", "Deutsch", "Español", "Français", "Italiano", "Nederlands", "Polski", "Svenska"})
            std::ofstream(sFolder + "/" + std::to_string(iFile++) + ".lang")
                << "FILEVERSION=1\nLANGUAGE=" << pszName << "\nLANGVERSION=1\n";
    }

private:
    CTestFolder m_folder;
};

// Wraps the main window scene to have the language files in place beforehand, and passes its time
// and its failure on.
class CLanguageMenuScene : public CScene
{
public:
    int GrabAfterMs() const override { return m_window.GrabAfterMs(); }
    bool Failed() const override { return m_window.Failed(); }

private:
    // Must stay above m_window: members are built in this order, and a window built first would
    // find no language files. The folder is also removed after the window has gone.
    CLanguageFiles m_files;
    CMainWindowScene m_window {CMainWindowScene::kLanguageMenu};
};

// The verify-number wizard: the service has listed no verified number, so
// Next leads on with the SMS choice taken. On its first page, or on the
// second of a choice (the SMS, the call or a code the user has; every
// request succeeds), or at the end after the code 1234 was taken.
class CVerifyWizardScene : public CScene,
                           private Session::Outbound::ConnectionServer::IKernelPort,
                           private Kernel::IWindowNotifier,
                           private Zeq::Ng::TimersV2::Timers
{
public:
    // No control id but a mark for staying on the first page; the three below are ids of its radio
    // buttons.
    static constexpr UINT kMethodPage = 0;
    static constexpr UINT kBySms = 1764;
    static constexpr UINT kByCall = 1765;
    static constexpr UINT kHaveCode = 1767;
    static constexpr UINT kCodeEdit = 1770;

    // Registers this object as the way to the service, starts the wizard from a timer and, for a
    // choice, begins to look for it. The wizard holds its caller until it closes, so running it
    // here would keep main from ever setting the grab's timer.
    explicit CVerifyWizardScene(UINT uiChoice = kMethodPage, bool bToTheEnd = false)
    {
        Zeq::Ng::Task::Verification::SetRequestPort(&m_pending, this);
        QTimer::singleShot(0, [this] {
            // Lives on the timer callback's stack for as long as the wizard runs; Choose reaches
            // it through GetRunning.
            Zeq::Ng::CVerifyWizardDlg wizard;
            Zeq::Ng::RunVerifyNumberWizard(
                "alice", 146, "+31612345678", CVoipCommonTypes::Netherlands, wizard, *this);
        });
        // The wizard does not exist yet at this point, so this first call merely sets up the next
        // try 50 ms later.
        if (uiChoice != kMethodPage)
            Choose(uiChoice, bToTheEnd);
    }
    // The port was given the address of m_pending and of this object, so it must be cleared before
    // they go.
    ~CVerifyWizardScene() override { Zeq::Ng::Task::Verification::SetRequestPort(nullptr, nullptr); }
    int GrabAfterMs() const override { return 2000; }
    // If the wizard never asked, or the answer was not delivered, Next could not have come on and
    // the picture would show the wrong thing.
    bool Failed() const override { return !m_bAnswered; }

private:
    // The user's choice on the first page and Next, once Next is there;
    // then the code and Next.
    static void Choose(UINT uiChoice, bool bToTheEnd)
    {
        Zeq::Ng::CVerifyWizardDlg* pWizard = Zeq::Ng::CVerifyWizardDlg::GetRunning();
        // Next is missing while no wizard runs and disabled until the service has answered; both
        // mean trying again later.
        const CWnd* pNext = pWizard != nullptr ? pWizard->GetDlgItem(ID_WIZNEXT) : nullptr;
        if (pNext == nullptr || !pNext->IsWindowEnabled()) {
            // Copies both values, as the parameters are gone when the timer fires. The function is
            // static, so the retry holds no pointer to the scene.
            QTimer::singleShot(50, [uiChoice, bToTheEnd] { Choose(uiChoice, bToTheEnd); });
            return;
        }
        Zeq::Ng::CVerifyWizardPageDlg& method = pWizard->GetPageDlg(106);
        // Sets all three buttons, one on and two off: setting one by id does not clear the others.
        for (UINT uiButton : {kBySms, kByCall, kHaveCode})
            CheckDlgButton(method, uiButton, uiButton == uiChoice ? BST_CHECKED : BST_UNCHECKED);
        const WPARAM next = MAKEWPARAM(ID_WIZNEXT, BN_CLICKED);
        // The command a click on Next would send. It is sent, not posted, so the wizard has moved
        // on when the next lines run.
        pWizard->SendMessage(WM_COMMAND, next, 0);
        if (bToTheEnd) {
            // 1141 is the page for the code, the one kHaveCode leads to. A run to the end is
            // therefore meant for that choice.
            pWizard->GetPageDlg(1141).SetDlgItemText(kCodeEdit, "1234");
            pWizard->SendMessage(WM_COMMAND, next, 0);
        }
    }

    // The service's answer: no number verified yet.
    bool SendServerMessage(CVoipSignalingMessageV2& message) override
    {
        // Copied now, because the message belongs to the sender and may be gone when the answer is
        // made.
        const int32_t iQueryId = message.QueryIdV1.iQueryId;
        // Answers 50 ms later, so the sender has returned and noted its request before the answer
        // with its id arrives.
        QTimer::singleShot(50, [this, iQueryId] {
            CVerificationServerV2Message payload;
            payload.m_cResult.SetPresent(true);
            payload.m_cResult.Success.Set(true);
            CVoipSignalingMessageV2 answer = Zeq::Ng::Testing::MakeVerificationAnswer(iQueryId, payload);
            // Held while the answer is delivered and the flag is set; it ends with the callback.
            Zeq::Ng::Synchronization::CFrameworkLock lock;
            m_pending.DeliverVerificationAnswer(answer);
            m_bAnswered = true;
        });
        // Tells the sender that the request went out, although it went nowhere.
        return true;
    }
    // A clock that stands still: no request grows old while the scene is up.
    uint64_t GetTickCountMs() override { return 1000; }
    uint32_t GetSessionId() override { return 1; }
    std::string GetCallerIdForCalls() override { return {}; }
    void GetOwnVersion(uint32_t& uiMajor, uint32_t& uiMinor, uint32_t& uiBuild) override
    {
        uiMajor = 3;
        uiMinor = 1;
        uiBuild = 0;
    }
    bool IsWindow(uint32_t) override { return false; }
    bool IsWindowVisible(uint32_t) override { return false; }
    // There is no window to notify through this port, so IsWindow, IsWindowVisible and this one
    // decline.
    bool SendNotify(uint32_t, uint32_t, uint32_t, std::unique_ptr<CVoipSignalingMessageV2>) override { return false; }
    // The first page counts nothing down.
    void SetTimer(uint32_t, bool, Zeq::Ng::TimersV2::ITimers&, uintptr_t, Zeq::Ng::TimersV2::TimerHandle& handle) override
    {
        // Hands out a handle other than 0 although no timer was started, so the caller takes it
        // for a running one. Reset and kill do nothing to match.
        handle = 1;
    }
    void SetTimer(uint32_t, Zeq::Ng::TimersV2::ITimers&, uintptr_t, Zeq::Ng::TimersV2::TimerHandle& handle) override
    {
        handle = 1;
    }
    void ResetTimer(Zeq::Ng::TimersV2::TimerHandle, uint32_t) override { }
    void ResetTimer(Zeq::Ng::TimersV2::TimerHandle) override { }
    void KillTimer(Zeq::Ng::TimersV2::TimerHandle) override { }

    // Built before the constructor's body registers it, and given this object to send through. It
    // matches the answers of SendServerMessage to the open requests by their ids.
    Kernel::CPendingRequests m_pending {*this};
    bool m_bAnswered = false;
};

// The question while a call is in progress.
class COneCall : public Zeq::Ng::IKernelAccess
{
public:
    // A single id is enough to count as a call in progress. GetCall knows no details and says so
    // with false.
    std::vector<uint32_t> GetActiveCallIds() override { return {1}; }
    bool GetCall(int32_t, std::string&) override { return false; }
};

// Shows the dialog that asks before the computer is suspended, with one call as the reason.
class CSuspendScene : public CScene
{
public:
    CSuspendScene()
        : m_dialog(m_calls, nullptr)
    {
        m_dialog.Create(Zeq::Ng::CSuspendRequestDlg::kTemplateId);
        m_dialog.ShowWindow(SW_SHOW);
    }
    int GrabAfterMs() const override { return 400; }

private:
    // Comes before the dialog, which is built with a reference to it.
    COneCall m_calls;
    Zeq::Ng::CSuspendRequestDlg m_dialog;
};

// Three pop-ups stacked at the bottom right of the work area in the
// built-in skin: an incoming call with answer and hang-up buttons, a
// contact that came online and a missed call to call back.
class CTaskbarPopupsScene : public CScene
{
public:
    // Loads the pictures, sets the common background and then opens the pop-ups one after another;
    // they stack in that order.
    CTaskbarPopupsScene()
    {
        using Zeq::Ng::CTaskbarWnd;
        using Zeq::Ng::TTaskbarButton;
        Zeq::Ng::SkinDocument& skin = Zeq::Ng::SkinDocument::GetInstance();
        skin.Load();
        m_hBackground = SkinPicture("skin/view/ctrl", "TaskBarWnd");
        m_hAnswer = SkinPicture("skin/view/ctrl", "TaskBarWnd.Answer");
        m_hHangup = SkinPicture("skin/view/ctrl", "TaskBarWnd.Hangup");
        m_hCall = SkinPicture("skin/view/ctrl", "TaskBarWnd.Call");
        COLORREF colour = 0;
        skin.GetColor("skin/view/ctrl", "TaskBarWnd", "bkColor", colour);
        // Set for the class, not for one pop-up, and therefore before the first is shown. The
        // destructor has to take it back.
        CTaskbarWnd::SetBackground({m_hBackground, colour});

        // The array holds two buttons and the call below says 2; the count is passed separately
        // and must match.
        const TTaskbarButton call[2] = {{0, "A", 1, "", m_hAnswer}, {1, "H", 1, "", m_hHangup}};
        // kNoWindow as the receiver: a click would reach nobody, the pop-ups are for the picture
        // alone.
        m_popups.push_back(CTaskbarWnd::ShowButtonPopup(kNoWindow, WM_APP + 8, 2, call,
            Zeq::Ng::FormatPopupText("%s is calling you.", "Anna Example"), true));
        const TTaskbarButton online {2, "C", 0, "bob", m_hCall};
        m_popups.push_back(CTaskbarWnd::ShowButtonPopup(kNoWindow, WM_APP + 8, 1, &online,
            Zeq::Ng::FormatPopupText("%s\r\nis online", "Bob Example"), true));
        const TTaskbarButton back {3, "C", 0, "+31201234567", m_hCall};
        // A finished sentence, so it does not go through FormatPopupText as the two texts with a
        // name do.
        m_popups.push_back(CTaskbarWnd::ShowButtonPopup(kNoWindow, WM_APP + 8, 1, &back,
            "You missed a call from +31 20 123 4567.", false));
    }
    // The order matters: close the pop-ups, take back the background, then free the pictures. The
    // pop-ups and the background use the handles until then.
    ~CTaskbarPopupsScene() override
    {
        for (Zeq::Ng::CTaskbarWnd* pPopup : m_popups) {
            // A pop-up that was not shown is kept as null and skipped here.
            if (pPopup != nullptr)
                pPopup->Close();
        }
        Zeq::Ng::CTaskbarWnd::SetBackground({});
        for (HBITMAP hBitmap : {m_hBackground, m_hAnswer, m_hHangup, m_hCall})
            DeleteObject(hBitmap);
    }
    int GrabAfterMs() const override { return 1500; }

private:
    std::vector<Zeq::Ng::CTaskbarWnd*> m_popups;
    HBITMAP m_hBackground = nullptr;
    HBITMAP m_hAnswer = nullptr;
    HBITMAP m_hHangup = nullptr;
    HBITMAP m_hCall = nullptr;
};

// The four lamp styles with captions, and busy bars: one running block,
// one growing run, and a bar in progress mode.
class CLampsScene : public CScene
{
public:
    // Four lamps, one of each style, and below them three bars of the same class in different
    // modes. The bars are started last, when they are set up.
    CLampsScene()
    {
        m_window.CreateEx(0, "ZdDemoWindow", "Lamps", WS_CAPTION | WS_VISIBLE, RECT {440, 280, 840, 520}, nullptr, 0);
        // captions and colours are read with the lamp's index, as is the style, so position i in
        // each describes the same lamp.
        const char* captions[] = {"Online", "Busy", "Ring", "Link"};
        const COLORREF colours[] = {RGB(0, 190, 0), RGB(220, 0, 0), RGB(255, 170, 0), RGB(0, 120, 230)};
        for (int i = 0; i < 4; ++i) {
            // The lamps start at 20, 115, 210 and 305 and are 60 wide; the last ends at 365 in a
            // window of 400.
            const int x = 20 + i * 95;
            m_lamps[i].Create("Static", "", WS_CHILD | WS_VISIBLE, RECT {x, 15, x + 60, 90}, &m_window,
                static_cast<UINT>(10 + i));
            m_lamps[i].SetStyle(i);
            m_lamps[i].SetColor(colours[i]);
            m_lamps[i].SetText(captions[i]);
        }
        // The three bars have the same width and lie 30 pixels apart, so that their modes can be
        // compared.
        m_bounce.Create(WS_CHILD | WS_VISIBLE, RECT {20, 110, 380, 126}, &m_window, 20);
        m_bounce.SetStepCount(20);
        // With 40 ms a step, up to 17 steps fit into the 700 ms before the grab, which takes the
        // running block well away from its start.
        m_bounce.SetInterval(40);
        m_smooth.Create(WS_CHILD | WS_VISIBLE, RECT {20, 140, 380, 156}, &m_window, 21);
        m_smooth.SetBusyType(Zeq::Ng::CKCBusyProgressCtrl::BusyForward);
        m_smooth.SetBusyFill(Zeq::Ng::CKCBusyProgressCtrl::FillSmooth);
        m_smooth.SetInterval(40);
        m_progress.Create(WS_CHILD | WS_VISIBLE, RECT {20, 170, 380, 186}, &m_window, 22);
        m_progress.SetMode(Zeq::Ng::CKCBusyProgressCtrl::ModeProgress);
        // Progress mode shows this position by itself; the bar is neither started here nor stopped
        // in the destructor.
        m_progress.SetPosition(65);
        m_bounce.Start();
        m_smooth.Start();
    }
    ~CLampsScene() override
    {
        // Ends the two running animations before the controls and their window are taken down.
        m_bounce.Stop();
        m_smooth.Stop();
    }
    int GrabAfterMs() const override { return 700; }

private:
    CWnd m_window;
    Zeq::Ng::CLedCtrl m_lamps[4];
    Zeq::Ng::CKCBusyProgressCtrl m_bounce;
    Zeq::Ng::CKCBusyProgressCtrl m_smooth;
    Zeq::Ng::CKCBusyProgressCtrl m_progress;
};

// A graph of joined points, the speed meter at 150 of 300 and a captcha.
class CDashboardScene : public CScene
{
public:
    // Fills three independent controls on one window: graph at the left, meter at the right,
    // captcha below.
    CDashboardScene()
    {
        m_window.CreateEx(
            0, "ZdDemoWindow", "Dashboard", WS_CAPTION | WS_VISIBLE, RECT {340, 200, 940, 560}, nullptr, 0);
        m_graph.Create(Zeq::Ng::CGraphCtrl::kClassName, "", WS_CHILD | WS_VISIBLE, RECT {15, 15, 345, 245},
            &m_window, 1281);
        // Both ranges are fixed before the points come, and the curve stays within them: its
        // largest value is 8000 at x = 0, inside 10000.
        m_graph.SetXRange(0, 1000);
        m_graph.SetYRange(-10000, 10000);
        m_graph.SetYGridStep(1000);
        m_graph.SetXGridStep(100);
        m_graph.SetPointRadius(0);
        m_graph.SetConnectPoints(true);
        // 51 points from 0 to 1000 in steps of 20, a cosine that dies away. The division by 250.0
        // and 40.0 keeps the arithmetic in floating point; whole numbers would turn the curve into
        // steps.
        for (int x = 0; x <= 1000; x += 20)
            m_graph.AddPoint(x, 8000 * std::exp(-x / 250.0) * std::cos(x / 40.0), false);
        // One repaint after the last point.
        m_graph.Invalidate();

        m_meter.Create(Zeq::Ng::CSpeedMeterCtrl::kClassName, "", WS_CHILD | WS_VISIBLE, RECT {365, 15, 585, 235},
            &m_window, 1618);
        m_meter.SetImage(1071, "PNG");
        m_meter.SetRange(0, 300);
        m_meter.SetAnimation(20, 250);
        m_meter.SetTextArea(0.384341, 0.7544448, 0.62, 0.86, false);
        m_meter.SetNeedle(0.6, 0);
        // Half of the range of 0 to 300. The text is set separately and does not follow the value,
        // so the two are to be changed together.
        m_meter.SetValue(150);
        m_meter.SetText("150 ms");

        m_captcha.Create(Zeq::Ng::CCaptchaCtrl::kClassName, "", WS_CHILD | WS_VISIBLE, RECT {15, 265, 235, 325},
            &m_window, 1698);
        m_captcha.SetLength(6);
    }
    int GrabAfterMs() const override { return 700; }

private:
    CWnd m_window;
    Zeq::Ng::CGraphCtrl m_graph;
    Zeq::Ng::CSpeedMeterCtrl m_meter;
    Zeq::Ng::CCaptchaCtrl m_captcha;
};

// The skin selection dialog with a skin file chosen.
class CSelectSkinScene : public CScene
{
public:
    CSelectSkinScene()
        : m_dialog(&m_owner)
    {
        // Path and source are set before Create, so that the dialog finds them when it fills its
        // controls.
        m_dialog.m_sSkinPath = "/home/anna/skins/night.skin";
        m_dialog.m_iSkinSource = Zeq::Ng::SkinSourceZipFile;
        m_dialog.Create(Zeq::Ng::CSelectSkinDlg::IDD);
        m_dialog.ShowWindow(SW_SHOW);
    }
    int GrabAfterMs() const override { return 400; }

private:
    // The dialog is built with this owner's address, so the owner comes first and goes last.
    Zeq::Ng::CRecordingMainWindow m_owner;
    Zeq::Ng::CSelectSkinDlg m_dialog;
};

// The about box: the splash picture's shape with the demo's version on it.
// A dialog of the program shown as it opens, modeless, at its own place.
template<class TDialog>
class CPlainDialogScene : public CScene
{
public:
    // The template id and the delay are for the scene; what follows them is passed on unchanged to
    // the dialog's constructor. One class thus serves dialogs with different constructors.
    template<class... TArgs>
    explicit CPlainDialogScene(Zeq::Platform::UINT uiTemplate, int iGrabAfterMs, TArgs&&... args)
        : m_dialog(std::forward<TArgs>(args)...)
        , m_iGrabAfterMs(iGrabAfterMs)
    {
        // The result is kept for Failed and not acted on here, as main reports it after the grab.
        m_bFailed = !m_dialog.Create(uiTemplate);
        m_dialog.ShowWindow(SW_SHOW);
    }
    // Takes the window down while the dialog object is still whole, before its destructor runs.
    ~CPlainDialogScene() override { m_dialog.DestroyWindow(); }
    int GrabAfterMs() const override { return m_iGrabAfterMs; }
    bool Failed() const override { return m_bFailed; }

    TDialog m_dialog;

private:
    int m_iGrabAfterMs;
    bool m_bFailed = false;
};

// The number picker of a contact with three numbers, open as the contact's
// card is sent by SMS; the end of the demo cancels it.
class CSelectNumberScene : public CScene
{
public:
    CSelectNumberScene()
    {
        // Choose returns only when the picker is closed, so a timer calls it when the loop runs.
        // Called directly it would keep the constructor from ending.
        QTimer::singleShot(0, [this] {
            // Three numbers, so that there is something to choose between; the answer is not used.
            m_dialog.Choose("Which number shall the card go to?", {"+31201234567", "+31612345678", "+3110987654"});
        });
    }
    int GrabAfterMs() const override { return 400; }

private:
    Zeq::Ng::CSelectNumber m_dialog {nullptr};
};

// Needs nothing set beforehand: the about dialog brings its own contents.
class CAboutScene : public CScene
{
public:
    CAboutScene()
    {
        m_dialog.Create(Zeq::Ng::CAboutDlg::IDD);
        m_dialog.ShowWindow(SW_SHOW);
    }
    int GrabAfterMs() const override { return 400; }

private:
    Zeq::Ng::CAboutDlg m_dialog;
};

// The busy window while an account is registered: its text, the running
// animation and the Abort button of a listener.
class CBusyScene : public CScene
{
public:
    CBusyScene()
    {
        // Never visible; it exists to be the window that an abort would be reported to.
        m_listener.CreateEx(0, "ZdDemoWindow", "", 0, RECT {0, 0, 10, 10}, nullptr, 0);
        // Set before Create, so the dialog knows of the listener when it builds itself and can
        // offer the Abort button.
        m_dialog.SetAbortNotification(m_listener.m_hWnd, WM_APP + 1);
        m_dialog.Create(Zeq::Ng::CBusyDlg::IDD);
        // Comes after Create, since the text control does not exist before.
        m_dialog.SetDlgItemText(Zeq::Ng::CBusyDlg::kTextId, "Registering...");
        m_dialog.ShowWindow(SW_SHOW);
    }
    // Long enough for the animation to have moved on from its first picture.
    int GrabAfterMs() const override { return 650; }

private:
    CWnd m_listener;
    Zeq::Ng::CBusyDlg m_dialog;
};

// The UI kit's HTML static: bold, italic, underlined and coloured runs, a
// link, and a user name from outside shown literally.
class CHtmlStaticScene : public CScene
{
public:
    CHtmlStaticScene()
    {
        m_window.CreateEx(
            0, "ZdDemoWindow", "HTML static", WS_CAPTION | WS_VISIBLE, RECT {440, 250, 840, 420}, nullptr, 0);
        // Creates a bare window of the class "Static" and binds the HTML control to it, as happens
        // with a control of a dialog template.
        m_static.SubclassWindow(
            CWindowRecord::Create(0, "Static", "", WS_CHILD | WS_VISIBLE, {12, 12, 388, 150}, m_window.m_hWnd, 1));
        // Only the name goes through Escape. Its angle brackets would be read as a tag otherwise,
        // while the tags around it are meant as markup and must stay as they are.
        m_static.SetWindowText("<b>" + Zeq::Ng::CHtmlDraw::Escape("<alice> & bob") + "</b> wants to add you.<br>"
            "<i>italic</i>, <u>underlined</u>, <font color=\"#C00000\">red</font><br>"
            "Forwarded calls are charged at <a href=\"https://example.org/rates\">normal rates</a>.");
    }
    int GrabAfterMs() const override { return 300; }

private:
    CWnd m_window;
    Zeq::Ng::CXHTMLStatic m_static;
};

// The profile dialog of an online contact with six rows.
class CProfileScene : public CScene
{
public:
    // Fills a contact field by field and hands it to the dialog. Fields left empty here have no
    // row, which is how the dialog comes to show six.
    CProfileScene()
    {
        Zeq::Ng::TContact bob;
        bob.kind = Zeq::Ng::TContact::kAccount;
        bob.userName = "bob77";
        bob.firstName = "Bob";
        bob.lastName = "Jones";
        bob.status = 3;
        bob.reachFlag1 = true;
        bob.birthDate = {1980, 6, 16};
        bob.sex = 1;
        bob.company = "Acme";
        bob.city = "Utrecht";
        bob.country = 528;
        // Number and type share the index 0; the type tells the dialog how to label the number.
        bob.numbers[0] = "0612345678";
        bob.numberTypes[0] = Zeq::Ng::TContact::kTypeMobile;
        // The window comes first, ShowContact then writes into its controls.
        m_dialog.Create(nullptr);
        m_dialog.ShowContact(nullptr, &bob, false);
    }
    int GrabAfterMs() const override { return 400; }

private:
    Zeq::Ng::CProfileDlg m_dialog {nullptr};
};

// An incoming contact request on the left, an outgoing one on the right.
class CContactRequestScene : public CScene
{
public:
    CContactRequestScene()
    {
        Zeq::Ng::TContact carol;
        carol.kind = Zeq::Ng::TContact::kAccount;
        carol.userName = "carol";
        carol.displayName = "Carol";
        carol.approvalText = "Hi, we met at the conference.";
        // Each dialog is told its contact before Create, so that its texts are complete when it
        // appears.
        m_incoming.SetContact(carol);
        m_incoming.Create(Zeq::Ng::CApproveContactInDlg::IDD);
        // Both dialogs get the same height on the screen and x = 120 and x = 680, so they stand
        // side by side. SWP_NOSIZE keeps their own sizes.
        m_incoming.SetWindowPos(nullptr, 120, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        m_incoming.ShowWindow(SW_SHOW);
        m_outgoing.SetContact("Dave", "dave");
        m_outgoing.Create(Zeq::Ng::CApproveContactOutDlg::IDD);
        m_outgoing.SetWindowPos(nullptr, 680, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        m_outgoing.ShowWindow(SW_SHOW);
    }
    int GrabAfterMs() const override { return 400; }

private:
    // Two nulls in place of parent and partner: no button of this dialog is pressed in the scene.
    Zeq::Ng::CApproveContactInDlg m_incoming {nullptr, nullptr};
    Zeq::Ng::CApproveContactOutDlg m_outgoing;
};

// The change-password dialog with the three fields typed in, and the
// dialog that asks a phone-to-phone call for the user's own number.
class CChangePasswordScene : public CScene
{
public:
    CChangePasswordScene()
    {
        m_dialog.Create(Zeq::Ng::CChangePasswordDlg::IDD);
        // The same text in each of the three fields; they can be filled only after Create.
        for (const UINT uiId : {1254u, 1255u, 1256u})
            m_dialog.SetDlgItemText(uiId, "secret");
        m_dialog.ShowWindow(SW_SHOW);
    }
    int GrabAfterMs() const override { return 400; }

private:
    Zeq::Ng::CChangePasswordDlg m_dialog {nullptr};
};

// The reconnect count-down a minute and five seconds before the seventh
// attempt; its buttons go nowhere.
class CRelogonScene : public CScene, private Zeq::Ng::IRelogonKernel
{
public:
    CRelogonScene()
    {
        // 65000 milliseconds are the minute and five seconds, 7 is the attempt. Set before Create,
        // so the countdown starts from there.
        m_dialog.SetNextAttempt(65000, 7);
        m_dialog.Create(Zeq::Ng::CRelogonDlg::IDD);
        m_dialog.ShowWindow(SW_SHOW);
    }
    int GrabAfterMs() const override { return 400; }

private:
    // The scene is the dialog's kernel itself. Should the countdown or a button ask for something,
    // nothing happens.
    void Reconnect() override {}
    void Logoff(int32_t, const std::string&) override {}

    Zeq::Ng::CRelogonDlg m_dialog {*this, nullptr};
};

// Asks for the user's own number with one already typed in. The number goes in after Create, when
// the field exists.
class CDirectCallNumberScene : public CScene
{
public:
    CDirectCallNumberScene()
    {
        m_dialog.Create(Zeq::Ng::CDirectCallNumberDlg::IDD);
        m_dialog.SetDlgItemText(Zeq::Ng::CDirectCallNumberDlg::kNumberId, "+31 20 555 0100");
        m_dialog.ShowWindow(SW_SHOW);
    }
    int GrabAfterMs() const override { return 400; }

private:
    Zeq::Ng::CDirectCallNumberDlg m_dialog {nullptr};
};

// The own profile editor with a VoIP-in number, a verified and an
// unverified number, and the add button below "No CallerID".
class CEditProfileScene : public CScene
{
public:
    CEditProfileScene()
    {
        Zeq::Ng::CPhoneInfoList& list = Zeq::Ng::CPhoneInfoList::GetInstance();
        // The list is one for the whole process and may hold earlier entries, so it is emptied
        // before the scene's rows go in.
        list.elements.clear();
        // Takes number, type, verified and kind. The four calls below make the four rows: the
        // VoIP-in number with kind 2, a verified one, an unverified one, and the "No CallerID"
        // entry with kind 3.
        const auto add = [&list](const char* pszNumber, int32_t iType, int32_t iVerified, int32_t iKind) {
            Zeq::Ng::CPhoneInfoList::TPhoneInfo info(pszNumber);
            info.iValue1 = iType;
            info.iValue2 = iVerified;
            info.iKind = iKind;
            // Written straight into the list, past any lookup of numbers.
            list.elements.push_back(info);
        };
        add("+31205550100", 0, 0, 2);
        add("+31612345678", 3, 1, 1);
        add("+4930123456789", 1, 0, 1);
        add("No CallerID", 0, 0, 3);
        // The members are the dialog's data; Create then carries them into the controls, so they
        // must be set by now.
        m_dialog.m_sUserName = "anna";
        m_dialog.m_sFirstName = "Anna";
        m_dialog.m_sLastName = "Example";
        m_dialog.m_sEmail = "anna@example.org";
        m_dialog.m_sCity = "Amsterdam";
        m_dialog.m_eCountry = Zeq::Ng::CVoipCommonTypes::Netherlands;
        m_dialog.m_iGender = 2;
        m_dialog.m_birthDate = {1985, 4, 12};
        // The verified number of the list, and the one the host below reports too. The three
        // places must agree for the row to show as the chosen caller id.
        m_dialog.m_sCallerId = "+31612345678";
        m_dialog.Create(Zeq::Ng::CEditProfileDlg::IDD);
        m_dialog.ShowWindow(SW_SHOW);
    }
    int GrabAfterMs() const override { return 600; }

private:
    // Answers what the dialog asks while it opens: logged on, own caller ids allowed. The
    // remaining methods do nothing or refuse.
    class CDemoHost final : public Zeq::Ng::IEditProfileHost
    {
    public:
        bool IsLoggedOn() override { return true; }
        bool GetAllowCustomCallerId() override { return true; }
        bool StartGetVerifiedNumbers(
            const std::string&, Zeq::Ng::Task::Verification::IGetVerifiedNumbers*, Zeq::Ng::ICancelable*&) override
        {
            // Refusing to start the query means that no answer will replace the rows the scene has
            // put into the list.
            return false;
        }
        bool RunVerifyNumberWizard(const std::string&, const std::string&) override { return false; }
        bool ChooseDisplayPicture(const std::string&, std::string&) override { return false; }
        std::string GetOwnPictureFolder(const std::string&) override { return {}; }
        std::string GetMyDisplayPicture() override { return {}; }
        void SetMyDisplayPicture(const std::string&) override { }
        void SendDisplayPictureChecksum(int32_t) override { }
        std::string GetCallerIdForCalls() override { return "+31612345678"; }
        void SetCallerId(const std::string&, bool) override { }
        void OpenVoipInInformation() override { }
    };
    // Declared before the dialog, which holds a reference to it.
    CDemoHost m_host;
    Zeq::Ng::CEditProfileDlg m_dialog {nullptr, m_host};
};

// The options dialog on one of its pages, its page list on the left; the
// sound devices are a microphone and speakers in memory.
class COptionsScene : public CScene
{
public:
    // Adds the devices, sets the pages' data and then creates the sheet. iEntry is an entry of the
    // sheet's page list, not a template id.
    explicit COptionsScene(int iEntry)
    {
        using Zeq::Platform::Audio::EDataFlow;
        // A device needs an id and a name; both are the same here.
        m_backend.AddDevice(EDataFlow::Render, "Speakers", "Speakers");
        m_backend.AddDevice(EDataFlow::Capture, "Microphone", "Microphone");
        Zeq::Ng::COptionsPageSoundDevices& devices = m_sheet.m_pageSoundDevices;
        // The names must be those of the devices added above, or the page would have chosen
        // devices that are not in its lists. Input and output have a second pair of fields; the
        // ring sound has one.
        devices.m_sInput = devices.m_sInputSP = "Microphone";
        devices.m_sOutput = devices.m_sOutputSP = devices.m_sRing = "Speakers";
        m_sheet.m_pMainWindow = &m_owner;
        // Read when the sheet is created, hence set before.
        m_sheet.m_iStartPage = iEntry;
        m_sheet.Create(Zeq::Ng::COptionsSheetV2::IDD);
        m_sheet.ShowWindow(SW_SHOW);
    }
    int GrabAfterMs() const override { return 400; }

private:
    Zeq::Testing::Audio::CMemoryAudioBackend m_backend;
    // Makes the backend above the one the program uses while this member lives. It stands between
    // the backend and the sheet, so the sheet is gone before the real devices return and the
    // backend outlives both.
    Zeq::Platform::Audio::CScopedAudioBackend m_scope {m_backend};
    Zeq::Ng::CRecordingMainWindow m_owner;
    Zeq::Ng::COptionsSheetV2 m_sheet;
};

// The options dialog on its Connection page, logged on over UDP behind a
// cone NAT.
class COptionsConnectionScene : public CScene, private Zeq::Ng::IConnectionPageKernel
{
public:
    COptionsConnectionScene()
    {
        m_sheet.m_pMainWindow = &m_owner;
        m_sheet.m_iStartPage = Zeq::Ng::COptionsSheetV2::kConnectionEntry;
        // Gives the page this scene as its source before Create, because the page asks for the
        // connection when it opens.
        m_sheet.m_pageConnection.SetKernel(this);
        m_sheet.m_pageConnection.m_iUsePort = 1;
        m_sheet.Create(Zeq::Ng::COptionsSheetV2::IDD);
        m_sheet.ShowWindow(SW_SHOW);
    }
    int GrabAfterMs() const override { return 400; }

private:
    void RegisterStateListener(bool, Zeq::Platform::HWND, Zeq::Platform::UINT) override { }
    bool IsLoggedOn() override { return true; }
    // Reports no proxy and the loopback address. Method 0 and NAT type 2 are what makes the page
    // say UDP and cone NAT.
    void GetNatInfo(uint32_t& uiMethod, std::string& sAddress, bool& bViaProxy, std::string& sProxy,
        uint32_t& uiNatType) override
    {
        uiMethod = 0;
        sAddress = "127.0.0.1";
        bViaProxy = false;
        sProxy.clear();
        uiNatType = 2;
    }
    bool IsVtpDroppedWhileConnecting() override { return false; }

    Zeq::Ng::CRecordingMainWindow m_owner;
    Zeq::Ng::COptionsSheetV2 m_sheet;
};

// The options dialog on its Hotkeys page with the window's default keys.
class COptionsHotKeysScene : public CScene
{
public:
    COptionsHotKeysScene()
    {
        Zeq::Ng::COptionsPageHotKeys& page = m_sheet.m_pageHotKeys;
        // A default-built table holds the default keys, so the scene follows a change of them by
        // itself.
        const Zeq::Ng::THotkeyTable defaults;
        for (size_t i = 0; i < defaults.keys.size(); ++i) {
            // The page keeps three parallel arrays where the table has one record for each key;
            // index i is the same hotkey in both. The casts narrow key and modifiers to 16 bits.
            page.m_aiEnabled[i] = defaults.keys[i].bEnabled ? 1 : 0;
            page.m_auiVirtualKeys[i] = static_cast<uint16_t>(defaults.keys[i].uiKey);
            page.m_auiModifiers[i] = static_cast<uint16_t>(defaults.keys[i].uiModifiers);
        }
        m_sheet.m_pMainWindow = &m_owner;
        m_sheet.Create(Zeq::Ng::COptionsSheetV2::IDD);
        CListCtrl& list = m_sheet.GetPageList();
        // Finds the entry by its item data, which is the page's address, so the scene does not
        // depend on the page's position. The list exists after Create only.
        for (int i = 0; i < list.GetItemCount(); ++i) {
            if (list.GetItemData(i) == reinterpret_cast<DWORD_PTR>(&page))
                m_sheet.SelectPage(i);
        }
        m_sheet.ShowWindow(SW_SHOW);
    }
    int GrabAfterMs() const override { return 400; }

private:
    Zeq::Ng::CRecordingMainWindow m_owner;
    Zeq::Ng::COptionsSheetV2 m_sheet;
};

// The stand-alone bandwidth test after a run against a bandwidth-test server
// in this process, over TCP: both bars full and four of five stars.
class CBandwidthScene : public CScene
{
public:
    // Starts server and socket engine, points the test at them and presses the start button. The
    // run itself happens later, in main's loop, before the grab.
    CBandwidthScene()
    {
        Zeq::Testing::CBandwidthTestServer::TSettings settings;
        settings.sAddress = "127.0.0.1";
        // Every speed is above these.
        settings.iQUpload = -1;
        settings.iQDownload = -1;
        std::string sError;
        // The engine is started only if the server is. A failure does not end the constructor;
        // m_bStarted carries it to Failed.
        m_bStarted = m_server.Start(settings, sError)
            && m_engine.Start(nullptr, nullptr, ::CZeqAsyncSocket::kDefaultKeepAliveMs, 2, -1, false);
        if (!m_bStarted)
            std::fprintf(stderr, "bandwidth scene: %s\n", sError.c_str());
        // The port is known only once the server runs, so this must follow Start, and the dialog
        // must not start its test before it.
        Zeq::Ng::SetBandwidthTestServer("127.0.0.1", m_server.GetPort());
        // Engine and links go to the page before the window is made; neither belongs to the page.
        m_dialog.GetPage().SetSocketEngine(&m_engine);
        m_dialog.GetPage().SetLinks(&m_links);
        m_dialog.SetTitle(Zeq::Ng::LoadTranslatedString(845));
        m_dialog.Create(Zeq::Ng::CBandwidthTestParentDlg::IDD);
        m_dialog.ShowWindow(SW_SHOW);
        // Sent as the button would send it, and last, when everything the run uses is there.
        m_dialog.SendMessage(WM_COMMAND, Zeq::Ng::CBandwidthTestParentDlg::kStartButton);
    }
    ~CBandwidthScene() override
    {
        // Takes things down from the user to the used: stop the test, wait for it, then the
        // dialog, the engine and the server.
        m_dialog.GetPage().OnPageAbort();
        // The abort needs events to be carried through, and main's loop has ended by now. Up to
        // 200 rounds of at most 10 ms each limit the wait to about two seconds.
        for (int i = 0; i < 200 && m_dialog.GetPage().IsPageBusy(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        m_dialog.DestroyWindow();
        m_engine.Shutdown();
        m_server.Stop();
    }
    int GrabAfterMs() const override { return 1500; }
    // The rating exists only after a finished run, so this also catches a test that was still
    // running at the grab.
    bool Failed() const override { return !m_bStarted || m_dialog.GetPage().GetShownRating() != 4; }

private:
    // TCP: the page adds its fourth star without the WAN test.
    class CTcpLinks : public Zeq::Ng::CBandwidthTestDlg::CKernelLinks
    {
    public:
        // Everything else comes from the base class; only the method is fixed, as it decides about
        // the fourth star.
        uint32_t GetConnectionMethod() override { return 1; }
    };

    Zeq::Testing::CBandwidthTestServer m_server;
    ::CZeqAsyncSocket m_engine;
    CTcpLinks m_links;
    // Failed is const and has to call GetPage, which is not.
    mutable Zeq::Ng::CBandwidthTestParentDlg m_dialog;
    bool m_bStarted = false;
};

// The live update after installing from a web host in this process: two
// files swapped in, the countdown to the restart running.
class CLiveUpdateScene : public CScene
{
public:
    // Plays the whole update in the constructor: it lays out an installed file and a site with
    // newer ones, signs the manifest, opens the dialog and serves its requests until none is left.
    // When main starts its timer, the countdown is already running.
    CLiveUpdateScene()
    {
        // The installed language file, older than the 2 the site offers. The temporary stream
        // closes the file at the end of the statement.
        std::ofstream(m_folder / "en.lang") << "1";
        // The names in the reply, under the directory "update", are the paths the site's files are
        // stored under below.
        m_site.sVersionReply = "DIRECTORY=update\r\nen.lang=2\r\nZeriDarevoUpdate.bin=1.0.0.0\r\n";
        const std::string sTexts = "2\n" + std::string(3000, 't');
        const std::string sProgram(300 * 1024, 'P');
        m_site.files["/update/en.lang"] = sTexts;
        m_site.files["/update/ZeriDarevoUpdate.bin"] = sProgram;
        std::string sPrivate;
        std::string sPublic;
        // A new pair for each run. The public half is what the dialog checks against, the private
        // half signs the manifest below and is then forgotten.
        Zeq::Ng::MakeUpdateSigningKeys(sPrivate, sPublic);
        Zeq::Ng::SetUpdateSigningKey(sPublic);
        // Size and hash are taken from the very strings the site serves. A change to either file
        // has to pass through here, or its check would not match.
        Zeq::Ng::FormatUpdateManifest({{"en.lang", sTexts.size(), Zeq::Ng::HashUpdateBytes(sTexts)},
                                          {"ZeriDarevoUpdate.bin", sProgram.size(), Zeq::Ng::HashUpdateBytes(sProgram)}},
            sPrivate, m_site.files["/update/liveupdate.manifest"]);
        // Set before the dialog is created, so that its first request already goes to the site.
        m_dialog.SetLinks(&m_site);
        m_dialog.Create(Zeq::Ng::CDlgLiveUpdateV2::IDD);
        m_dialog.ShowWindow(SW_SHOW);
        // Serves what the opening of the dialog asked for. An answer can lead to another request,
        // hence a loop over pending ones and not a fixed number.
        while (m_site.HasPending())
            m_site.ServeOne();
        // The button starts the download, whose requests the second loop serves in the same way.
        m_dialog.SendMessage(WM_COMMAND, Zeq::Ng::CDlgLiveUpdateV2::kUpdateNowButton);
        while (m_site.HasPending())
            m_site.ServeOne();
    }
    ~CLiveUpdateScene() override
    {
        m_dialog.DestroyWindow();
        // The signing key is set for the whole process, so the scene's own does not stay behind.
        Zeq::Ng::SetUpdateSigningKey("");
    }
    int GrabAfterMs() const override { return 400; }
    // The countdown must be at its full value: it has begun, and the grab after 400 ms comes
    // before its first second is over. An update that did not get that far shows another value.
    bool Failed() const override { return m_dialog.GetCountdown() != Zeq::Ng::CDlgLiveUpdateV2::kCountdownSeconds; }

private:
    // Lets queued events run while the site serves, in five rounds of at most 10 ms. The site gets
    // it as a function, hence static.
    static void Pump()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    Zeq::Platform::CTestFolder m_folder;
    // Works on the folder above and is used by the dialog below, which fixes the order of the
    // three members.
    Zeq::Ng::CFakeUpdateSite m_site {m_folder.Path(), Pump};
    Zeq::Ng::CDlgLiveUpdateV2 m_dialog;
};

// The audio set-up wizard on in-memory devices, on its speaker page (the
// stored speakers are gone, so the headset is chosen) or its verify page.
class CAudioWizardScene : public CScene
{
public:
    // iPage counts the wizard's pages from 0: welcome, speaker, microphone, verify, finish. With
    // bNoAudio the first page is a different one, which its scene shows.
    explicit CAudioWizardScene(int iPage, bool bNoAudio = false)
        : m_iPage(iPage)
    {
        using Zeq::Platform::Audio::EDataFlow;
        // Each name serves as id and as name of the device. Outputs and inputs are added
        // separately, so the headset appears once in each.
        for (const char* pszName : {"Speakers", "USB Headset"})
            m_backend.AddDevice(EDataFlow::Render, pszName, pszName);
        for (const char* pszName : {"Microphone", "USB Headset Microphone"})
            m_backend.AddDevice(EDataFlow::Capture, pszName, pszName);
        // "Old Speakers" is not among the devices added, which is the case the speaker page is to
        // show. Microphone and ring device are there.
        m_wizard.SetSettings("Microphone", "Old Speakers", "Speakers", 10, bNoAudio);
        m_wizard.Create(Zeq::Ng::CAudioWizard::IDD);
        m_wizard.ShowWindow(SW_SHOW);
        // The page is chosen when the wizard's window exists.
        m_wizard.ShowPage(iPage);
    }
    ~CAudioWizardScene() override { m_wizard.DestroyWindow(); }
    int GrabAfterMs() const override { return 400; }
    // Compares with the page asked for, as the wizard may not have gone there.
    bool Failed() const override { return m_wizard.GetCurrentPage() != m_iPage; }

private:
    Zeq::Testing::Audio::CMemoryAudioBackend m_backend;
    Zeq::Platform::Audio::CScopedAudioBackend m_scope {m_backend};
    Zeq::Ng::CAudioWizard m_wizard;
    int m_iPage;
};

// The first-run wizard's test-call page with its echo call connected: the
// call's messages come as the call would send them.
class CTestCallScene : public CScene
{
public:
    // Brings the page up in a window of its own, starts the call through the page's method and
    // then plays the call's part by sending its messages.
    CTestCallScene()
    {
        m_host.CreateEx(0, "ZdDemoWindow", "Test call", WS_CAPTION | WS_VISIBLE, RECT {200, 200, 680, 530}, nullptr, 0);
        m_page.SetMainWindow(&m_mainWindow);
        m_page.SetLinks(&m_links);
        m_page.Create(Zeq::Ng::CTestCallDlg::IDD, &m_host);
        m_page.ShowWindow(SW_SHOW);
        // The method toggles; no call runs yet, so this starts one. It gets its id 1 from
        // CEchoLinks.
        m_page.StartOrStopTestCall();
        // The last argument is the call id and must be the 1 that StartEchoCall gave out.
        // Connecting has to come before connected.
        for (uint32_t uiCode : {Zeq::Ng::CCall::msgConnecting, Zeq::Ng::CCall::msgConnected})
            m_page.SendMessage(Zeq::Ng::CTestCallDlg::kCallMsg, uiCode, 1);
    }
    ~CTestCallScene() override { m_page.DestroyWindow(); }
    int GrabAfterMs() const override { return 400; }
    bool Failed() const override { return !m_page.IsConnected(); }

private:
    // A logged-on kernel whose echo call starts as call 1.
    class CEchoLinks : public Zeq::Ng::ITestCallLinks
    {
    public:
        bool IsLoggedOn() override { return true; }
        bool IsCallActive(int32_t) override { return false; }
        void EndCall(int32_t, const std::string&, uint32_t, uint32_t) override { }
        void DeleteCall(int32_t) override { }
        bool CheckCallStateAndDirection(int32_t, int32_t&) override { return false; }
        bool GetCallTransportId(int32_t, int32_t&) override { return false; }
        bool IsCallRinging(int32_t, int32_t&) override { return false; }
        std::string GetCallerIdForCalls() override { return {}; }
        // Sets the id and reports success without any call; the error text is left alone.
        bool StartEchoCall(const Zeq::Ng::TEchoCall&, int32_t& iCallId, std::string&) override
        {
            iCallId = 1;
            return true;
        }
        bool RaisePriority(std::string&) override { return true; }
        void RestorePriority() override { }
    };

    CWnd m_host;
    Zeq::Ng::CRecordingMainWindow m_mainWindow;
    CEchoLinks m_links;
    // Declared last: it is built with the host's address and given the links and the main window,
    // so it has to go before them.
    Zeq::Ng::CTestCallDlg m_page {&m_host};
};

// The first-run wizard on an entry of its table (0 the Introduction), over
// a main window that is not logged on, with in-memory audio devices; its profile lives in a folder of
// its own.
class CFirstRunScene : public CScene
{
public:
    // Redirects the folders and the devices, then builds account store and wizard in the body.
    // They are held by pointer for that reason: as plain members they would be built before the
    // folders were redirected.
    explicit CFirstRunScene(int iEntry)
        : m_iEntry(iEntry)
    {
        using Zeq::Platform::Audio::EDataFlow;
        m_folder.UseForXdgFolders();
        for (const char* pszName : {"Speakers", "USB Headset"})
            m_backend.AddDevice(EDataFlow::Render, pszName, pszName);
        for (const char* pszName : {"Microphone", "USB Headset Microphone"})
            m_backend.AddDevice(EDataFlow::Capture, pszName, pszName);
        // Uses the vault for its secrets and belongs to the scene; the wizard gets a reference.
        m_pAccount = std::make_unique<Zeq::Ng::AccountStore>(m_vault);
        m_pWizard = std::make_unique<Zeq::Ng::CGettingStarted>(nullptr, m_host, *m_pAccount);
        m_pWizard->SetTaskbar(true);
        m_pWizard->Create(Zeq::Ng::CGettingStarted::IDD);
        m_pWizard->ShowWindow(SW_SHOW);
        // The name "alice" was taken: five names made from it.
        Zeq::Ng::CLogonDlgV2Suggestions& suggestions = m_pWizard->GetSuggestionsPage();
        suggestions.m_sBaseName = "alice";
        // A fixed seed, so the suggested names are the same in each run and the pictures can be
        // compared.
        suggestions.Seed(7);
        suggestions.MakeSuggestions();
        // Entry 0 is where the wizard opens, so no step is needed for it. The names above are made
        // for every entry but seen on the suggestions page only.
        if (iEntry != 0)
            m_pWizard->GetFlow().GoToEntry(iEntry);
    }
    ~CFirstRunScene() override { m_pWizard->DestroyWindow(); }
    int GrabAfterMs() const override { return 400; }
    // The flow may not stay on the entry asked for; then the picture is not the one wanted.
    bool Failed() const override { return m_pWizard->GetCurrentEntry() != m_iEntry; }

private:
    // Plays both the wizard's host and the sign-up's host, and hands itself out as the second. It
    // reports nobody logged on and no account registered, and ignores orders to log on or to
    // store.
    class CHost : public Zeq::Ng::IGettingStartedHost, public Zeq::Ng::ISignUpHost
    {
    public:
        bool IsLoggedOn() override { return false; }
        bool IsNewAccountRegistered() override { return false; }
        // Names of devices that the scene adds; ring and speaker are the same one.
        void GetDevices(std::string& sMicrophone, std::string& sSpeaker, std::string& sRing) override
        {
            sMicrophone = "Microphone";
            sSpeaker = sRing = "Speakers";
        }
        void UseDevices(const std::string&, const std::string&, const std::string&) override { }
        // No engine, so pages that would open connections have nothing to open them with.
        CZeqAsyncSocket* GetSocketEngine() override { return nullptr; }
        Zeq::Ng::ISignUpHost& GetSignUpHost() override { return *this; }
        Zeq::Ng::IMainWindow* GetMainWindow() override { return &m_window; }
        int GetLastConnectionEvent() override { return 4; }
        Zeq::Ng::TWizardLogonFailure GetLogonFailure() override { return {}; }
        void SetLastConnectionEvent(int) override { }
        void SetLogonRequested() override { }
        void StoreAccount(const std::string&, const std::string&, bool) override { }
        void Logon() override { }
        void Logoff(int32_t, const std::string&) override { }
        void RegisterAccount(HWND, UINT, const Zeq::Ng::TRegistrationData&) override { }
        void OnAccountRegistered() override { }

    private:
        Zeq::Ng::CRecordingMainWindow m_window;
    };

    CTestFolder m_folder;
    Zeq::Testing::Audio::CMemoryAudioBackend m_backend;
    Zeq::Platform::Audio::CScopedAudioBackend m_scope {m_backend};
    Zeq::Ng::CKeyFileVault m_vault;
    std::unique_ptr<Zeq::Ng::AccountStore> m_pAccount;
    CHost m_host;
    // Last of the pointers' order: it uses account and host and is destroyed before both.
    std::unique_ptr<Zeq::Ng::CGettingStarted> m_pWizard;
    int m_iEntry;
};

// The log-on dialog over a stored account, on the "Existing user" page or
// on the "New user" page; its profile lives in a folder of its own.
class CLogonScene : public CScene
{
public:
    // Stores an account first and then opens the dialog over it, so that the dialog has a user to
    // offer. iPage is one of the dialog's own page constants.
    explicit CLogonScene(int iPage)
    {
        // Before the account store is built, so that reading and writing go to the scene's folder
        // and not to the user's profile.
        m_folder.UseForXdgFolders();
        m_pAccount = std::make_unique<Zeq::Ng::AccountStore>(m_vault);
        m_pAccount->SetPassword("anna", "secret", true);
        m_pDialog = std::make_unique<Zeq::Ng::CLogonDlgV2>(*m_pAccount, Zeq::Ng::GetLogonKernel());
        // Called before Create here: it sets the page the dialog will open on.
        m_pDialog->ShowPage(iPage);
        m_pDialog->Create(Zeq::Ng::CLogonDlgV2::IDD);
        m_pDialog->ShowWindow(SW_SHOW);
    }
    int GrabAfterMs() const override { return 400; }

private:
    CTestFolder m_folder;
    Zeq::Ng::CKeyFileVault m_vault;
    std::unique_ptr<Zeq::Ng::AccountStore> m_pAccount;
    std::unique_ptr<Zeq::Ng::CLogonDlgV2> m_pDialog;
};

// The first-run wizard's sign-up page at work: its one line over the
// wizard's own background, which shows through the page.
class CSignUpBusyScene : public CScene
{
public:
    // The panel serves as the wizard here, without a region, since only its colour and ellipse are
    // wanted behind the page.
    CSignUpBusyScene()
        : m_wizard(RGB(30, 110, 190), "first-run wizard")
        , m_page(&m_wizard)
    {
        m_wizard.CreateEx(0, "ZdDemoShaped", "", WS_POPUP | WS_VISIBLE, RECT {400, 200, 811, 518}, nullptr, 0);
        m_page.Create(Zeq::Ng::CChildBusyDlg::IDD, &m_wizard);
        // The text is put in when the page's window exists.
        m_page.SetBusyText(Zeq::Ng::LoadTranslatedString(158));
        m_page.ShowWindow(SW_SHOW);
    }
    int GrabAfterMs() const override { return 300; }

private:
    CShapedPanel m_wizard;
    Zeq::Ng::CChildBusyDlg m_page;
};

// The new-version balloon pointing at the program's icon in a notification
// area: scripts/screenshots.sh starts trayer beside this scene. Fails when
// no notification area appears or it does not tell where the icon is.
class CTrayBalloonScene : public CScene
{
public:
    // Draws an icon, then leaves the rest to Step, called every 100 ms. The notification area is
    // another program that may start later than this one, so its presence cannot be counted on
    // here.
    CTrayBalloonScene()
    {
        m_owner.CreateEx(0, "ZdDemoWindow", "", WS_POPUP, RECT {0, 0, 10, 10}, nullptr, 0);
        // A blue disc with a white ring.
        std::vector<uint32_t> bgra(kIconSize * kIconSize, 0);
        for (int y = 0; y < kIconSize; ++y) {
            for (int x = 0; x < kIconSize; ++x) {
                // Twice the distance from the icon's centre, which lies between two pixels;
                // doubling keeps it whole. The values run from -21 to 21 in steps of 2.
                const int iDx = 2 * x + 1 - kIconSize;
                const int iDy = 2 * y + 1 - kIconSize;
                const int iDistance = iDx * iDx + iDy * iDy;
                // In doubled units: white below a square of 160, about 6.3 pixels from the centre,
                // blue from there to 10 pixels, and untouched zeros, which are transparent,
                // outside. Pixel 11,11 gives 2 and is white, pixel 1,11 gives 362 and is blue,
                // pixel 0,0 gives 882 and stays transparent.
                if (iDistance < (kIconSize - 2) * (kIconSize - 2))
                    bgra[static_cast<size_t>(y * kIconSize + x)] = iDistance < 160 ? 0xFFFFFFFFu : 0xFF2060C0u;
            }
        }
        // The pixels are read here from the local vector; the scene owns the icon and destroys it
        // at the end.
        m_hIcon = CreateIconFromBgra(kIconSize, kIconSize, bgra.data(), POINT {}, false);
        m_timer.setInterval(100);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Step(); });
        m_timer.start();
    }
    ~CTrayBalloonScene() override
    {
        // The icon leaves the notification area before its picture is destroyed.
        RemoveTrayIcon(m_owner.m_hWnd, kIconId);
        DestroyIcon(m_hIcon);
    }
    // The longest wait of the scenes here, because the notification area has to appear, take the
    // icon and tell its place before the balloon can open.
    int GrabAfterMs() const override { return 3500; }
    bool Failed() const override { return m_hBalloon == kNoWindow; }

private:
    static constexpr int kIconSize = 22;
    static constexpr UINT kIconId = 100;

    // One step for each tick. First it tries to add the icon until that works, then it asks for
    // the icon's place until there is one. With the place it stops the timer and opens the
    // balloon, so the balloon is tried once.
    void Step()
    {
        if (!m_bIconShown) {
            // The short circuit keeps the icon from being added before there is a notification
            // area. The flag stays false after a failure and the next tick tries again.
            m_bIconShown = GetTrayIcons().IsAvailable() && AddTrayIcon(m_owner.m_hWnd, kIconId, m_hIcon, "ZeriDarevo");
            return;
        }
        RECT icon;
        // The icon can be accepted some time before it is laid out; until then the timer goes on.
        if (!GetTrayIcons().GetIconRect(m_owner.m_hWnd, kIconId, &icon))
            return;
        m_timer.stop();
        std::fprintf(stderr, "ui_demo: the tray icon lies at %d,%d %dx%d\n", icon.left, icon.top, icon.Width(),
            icon.Height());
        Zeq::Ng::CTrayIconPosition position;
        position.SetIcon(m_owner.m_hWnd, kIconId);
        POINT at {};
        // The timer is already stopped, so another result than 1 ends the attempts, and Failed
        // then reports that there is no balloon.
        if (position.GetPosition(at) != 1)
            return;
        m_hBalloon = Zeq::Ng::CBalloonHelp::LaunchBalloon("New version available",
            "A new version of ZeriDarevo is available.<br>Click here to install it now, or see "
            "<a href=\"http://localhost/changelog\">what is new</a>.",
            at, 0,
            Zeq::Ng::CBalloonHelp::kCloseOnLButtonUp | Zeq::Ng::CBalloonHelp::kCloseOnRButtonUp
                | Zeq::Ng::CBalloonHelp::kShowTopMost,
            &m_owner, {}, 86400000, WM_APP + 1);
    }

    CWnd m_owner;
    HICON m_hIcon = nullptr;
    QTimer m_timer;
    bool m_bIconShown = false;
    // Stays at kNoWindow until the balloon is open, which is the sign Failed goes by.
    HWND m_hBalloon = kNoWindow;
};

// The translation editor at work: the program's texts with a few
// translations, one row being edited.
class CTranslationEditorScene : public CScene
{
public:
    // Opens the editor, types language and revision, and writes translations into the second
    // column of the rows it finds.
    CTranslationEditorScene()
        : m_editor(m_mainWindow)
    {
        // The method toggles; the editor is closed at this point, so the call opens it and its
        // controls exist from here on.
        m_editor.ShowOrClose();
        m_editor.SetDlgItemText(Zeq::Ng::CTranslateDlg::kLanguageNameId, "Deutsch");
        m_editor.SetDlgItemText(Zeq::Ng::CTranslateDlg::kRevisionId, "4");
        auto* pList = static_cast<CListCtrl*>(m_editor.GetDlgItem(Zeq::Ng::CTranslateDlg::kListId));
        const std::pair<const char*, const char*> translations[] = {
            {"Always", "Immer"}, {"Available languages:", "Verfügbare Sprachen:"}, {"Never", "Nie"},
            {"Original text", "Originaltext"}, {"Language editor", "Spracheditor"}};
        int iEdited = -1;
        // Goes through the rows and compares the original texts, as the row of a text depends on
        // the program's list. A text that is not in the list is passed over.
        for (int i = 0; i < pList->GetItemCount(); ++i) {
            for (const auto& [pszOriginal, pszTranslation] : translations) {
                if (pList->GetItemText(i, 0) == pszOriginal)
                    pList->SetItemText(i, 1, pszTranslation);
            }
            // "Never" is among the translations too, so the row that gets selected has both
            // columns filled.
            if (pList->GetItemText(i, 0) == "Never")
                iEdited = i;
        }
        // State and mask are the same pair: the row becomes selected and focused, and no other
        // state bit is touched.
        pList->SetItemState(iEdited, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        pList->EnsureVisible(iEdited, false);
        m_editor.MoveWindow(140, 60, 1000, 680);
    }
    int GrabAfterMs() const override { return 800; }

private:
    Zeq::Ng::CRecordingMainWindow m_mainWindow;
    Zeq::Ng::CTranslateDlg m_editor;
};

// A profile that forgets: the demo writes nothing of the user's.
class CDemoProfile : public Zeq::Ng::IProfileStore
{
public:
    // Reads with a default return it, reads with a result parameter and HasProfileValue say that
    // there is nothing, and writes report success and drop the value. Code that uses the store
    // thus runs as with an empty profile and sees no error.
    int GetProfileInt(const std::string&, const std::string&, int iDefault) override { return iDefault; }
    std::string GetProfileString(const std::string&, const std::string&, const std::string& sDefault) override
    {
        return sDefault;
    }
    bool WriteProfileInt(const std::string&, const std::string&, int) override { return true; }
    bool WriteProfileString(const std::string&, const std::string&, const std::string&) override { return true; }
    bool ReadProfileInt(const std::string&, const std::string&, int&) override { return false; }
    bool ReadProfileString(const std::string&, const std::string&, std::string&) override { return false; }
    bool HasProfileValue(const std::string&, const std::string&) override { return false; }
    bool DeleteProfileValue(const std::string&, const std::string&) override { return true; }
};

// The number field with a German number typed, the history button beside
// it, and the flag button's country list dropped open below.
class CCountryComboScene : public CScene
{
public:
    // Fills the number field and its history, sets the country, and then opens the country list by
    // hand at the place where a click on the flag would drop it.
    CCountryComboScene()
        : m_combo(m_profile)
    {
        m_window.CreateEx(0, "ZdDemoWindow", "Call", WS_CAPTION | WS_VISIBLE, RECT {300, 200, 640, 300}, nullptr, 0);
        m_combo.Create(Zeq::Ng::CCountryCombo::kClassName, "", WS_CHILD | WS_VISIBLE, RECT {20, 30, 300, 54},
            &m_window, 1698);
        // The profile holds nothing, so the history begins empty and the three numbers below are
        // its whole content.
        m_combo.LoadHistory("CallHistory\\demo", "Call_");
        for (const char* pszNumber : {"+4930111222", "+33123456789", "+12025550123"})
            m_combo.AddToHistory(pszNumber);
        // The same country number goes to the field and to the list further down, so that flag and
        // selected row agree.
        m_combo.SetCountry(static_cast<Zeq::Ng::CVoipCommonTypes::ECountry>(276));
        // Typed after the country is set, so the field ends up with this text.
        m_combo.GetEdit()->SetWindowText("+49 30 1234567");
        Zeq::Ng::CCountryListBox* pList = m_combo.GetCountryList();
        RECT flag;
        m_combo.GetFlagButton()->GetWindowRect(&flag);
        // Takes the flag's place in screen coordinates and puts the list's upper left corner at
        // the flag's lower left one.
        pList->MoveWindow(flag.left, flag.bottom, 231, 216);
        pList->SelectCountry(static_cast<Zeq::Ng::CVoipCommonTypes::ECountry>(276));
        pList->ShowWindow(SW_SHOW);
    }
    int GrabAfterMs() const override { return 400; }

private:
    // Declared first, since the combo box keeps using it from its construction on.
    CDemoProfile m_profile;
    CWnd m_window;
    Zeq::Ng::CCountryHistoryCombo m_combo;
};

// The history pane's list: calls, messages and SMS with their icons, one
// item selected, a link in an SMS line.
class CHistoryListScene : public CScene
{
public:
    // Fills the list from a small table and then selects its second row. The rows differ in icon
    // and in how many lines they use, which shows the different heights and layouts.
    CHistoryListScene()
    {
        m_window.CreateEx(0, "ZdDemoWindow", "History", WS_CAPTION | WS_VISIBLE, RECT {300, 150, 640, 560}, nullptr, 0);
        m_list.Create(RECT {0, 0, 340, 410}, &m_window, 1200);
        const struct
        {
            int iIcon;
            const char* pszTitle;
            const char* pszSubtitle;
            const char* pszLine3;
            const char* pszLine4;
        } items[] = {
            {0, "Anna Berg", "Today 09:12", "Incoming call, 4:31", ""},
            {1, "+49 30 1234567", "Today 08:55", "Outgoing call, 0:47", "<b>0.02 EUR</b>"},
            {6, "Carlos Diaz", "Yesterday 21:40", "Missed call", ""},
            {16, "+33 1 23 45 67 89", "Yesterday 18:02", "SMS: <i>See you at eight</i>",
                "<a href=\"https://example.invalid/sms\">Delivered</a>"},
            {12, "Dana Evans", "Monday 14:20", "Offline message: call me back", ""},
            {21, "Voice mail", "Monday 11:03", "New message, 0:42", ""},
        };
        // The index is the item's id. An item is added empty and gets icon, title and lines one by
        // one.
        for (size_t i = 0; i < std::size(items); ++i) {
            auto* pItem = m_list.AddItem(static_cast<uint32_t>(i));
            m_list.SetItemIcon(pItem, items[i].iIcon);
            m_list.SetItemTitle(pItem, items[i].pszTitle);
            // The third argument falls from 100 to 95 down the table, as the entries get older.
            m_list.SetItemSubtitle(pItem, items[i].pszSubtitle, static_cast<int64_t>(100 - i));
            m_list.SetItemLine3(pItem, items[i].pszLine3);
            m_list.SetItemLine4(pItem, items[i].pszLine4);
        }
        // Position 1 is looked up in the list, not in the table. Selection and focus are separate
        // states, so both are set.
        m_list.SelectItem(m_list.GetItem(1), true, true);
        m_list.SetFocusItem(m_list.GetItem(1), true);
    }
    int GrabAfterMs() const override { return 400; }

private:
    CWnd m_window;
    Zeq::Ng::CHistoryListCtrl m_list;
};

// The chat history viewer over two conversations with a contact, the first
// striped light blue, markup in a line shown as it was typed. The files go
// into a folder of the scene's own.
class CChatHistoryViewerScene : public CScene
{
public:
    // Writes two conversations through the history class, as a chat would, and then opens the
    // viewer on the files.
    CChatHistoryViewerScene()
    {
        // Before the first write, so that nothing goes into the user's own history.
        m_folder.UseForXdgFolders();
        // Registered for the whole process and owned by the scene; the destructor takes it back
        // before m_account goes.
        Zeq::Ng::SetAccountStore(&m_account);
        Zeq::Ng::CChatHistory history;
        // Keeping must be on, as the lines have to reach the files for the viewer to find them.
        history.SetKeepHistory(true);
        // One id for each conversation, -1 while it has none. The lines of a conversation point to
        // the same variable, so what the first line puts there is used by the next.
        int32_t iFirst = -1;
        int32_t iSecond = -1;
        // 2024-03-05 14:07:09 UTC.
        constexpr time_t kMoment = 1709647629;
        const struct
        {
            // Seconds after kMoment. The second conversation begins 3600 seconds later, an hour
            // after the first.
            int iSeconds;
            int32_t* piId;
            bool bMine;
            const char* pszText;
        } lines[] = {
            {0, &iFirst, true, "Are we still on for <b>eight</b> tonight?"},
            {42, &iFirst, false, "Yes! Table for two & a bottle of wine."},
            {95, &iFirst, true, "Great, see you there."},
            {3600, &iSecond, false, "Running 10 minutes late, sorry."},
            {3630, &iSecond, true, "No problem \xE2\x80\x94 I'll order starters \xF0\x9F\x98\x80"},
        };
        for (const auto& line : lines) {
            // Sender and receiver names change places with the direction, while the user names
            // stay in the order own, peer.
            history.AppendMessageAt(kMoment + line.iSeconds, *line.piId, "me", "anna*berg", line.bMine ? "Me" : "Anna Berg",
                line.bMine ? "Anna Berg" : "Me", line.pszText);
        }
        // If the frame cannot be made the rest is skipped; it is then not visible and Failed says
        // so.
        if (m_frame.CreateFrame()) {
            m_frame.ShowHistory("anna*berg");
            m_frame.MoveWindow(260, 150, 750, 500);
        }
    }
    ~CChatHistoryViewerScene() override { Zeq::Ng::SetAccountStore(nullptr); }
    int GrabAfterMs() const override { return 400; }
    bool Failed() const override { return !m_frame.IsWindowVisible(); }

private:
    class CAccount : public Zeq::Ng::IAccountStore
    {
    public:
        // The own name, the same "me" that the lines were stored under; the viewer has to look
        // under that name to find them.
        std::string GetUserName() const override { return "me"; }
        std::string GetPassword() const override { return ""; }
    };
    CTestFolder m_folder;
    CAccount m_account;
    Zeq::Ng::CChatHistoryFrame m_frame;
};

// A chat window with both parties' lines under their headers, a link and a
// line that could not be sent; the peer is writing.
class CChatWindowScene : public CScene, private Zeq::Ng::IChatWindowHost, private Zeq::Ng::IChatSessionLink
{
public:
    // Runs a short conversation through the dialog's events and its send button. The scene is host
    // and session in one, and m_bConnected decides whether a sent line gets through.
    CChatWindowScene()
        : m_dialog(*this, "anna*berg", false)
    {
        m_folder.UseForXdgFolders();
        // Without a window there is nothing to write into, and Failed reports it by the missing
        // visibility.
        if (!m_dialog.CreateAndShow())
            return;
        m_dialog.MoveWindow(300, 150, 610, 425);
        m_bConnected = true;
        // The flag is set before the event, as the dialog may ask the session while it handles it.
        m_dialog.OnSessionEvent(Zeq::Ng::cseConnected, 1, nullptr);
        Receive("Are we still on for eight? The menu is at www.example.invalid/menu");
        Type("Yes! Table for two.");
        // From here SendSessionMessage and StartChatSession refuse, so the next line cannot be
        // sent and is marked so.
        m_bConnected = false;
        Type("Bring the tickets");
        // The note that the peer is writing comes last; a chat line after it would take it away.
        CVoipSignalingMessageV2 writing;
        writing.HasChatInfoV1 = true;
        writing.ChatInfoV1.uiValue = 1;
        writing.ChatInfoV1.bFlag = true;
        m_dialog.OnSessionEvent(Zeq::Ng::cseChatData, 1, &writing);
    }
    int GrabAfterMs() const override { return 400; }
    bool Failed() const override { return !m_dialog.IsWindowVisible(); }

private:
    // Packs the text as the service does and gives it to the dialog for session 1, the id from the
    // connect event.
    void Receive(const std::string& sText)
    {
        CVoipSignalingMessageV2 message;
        message.HasChatTextV1 = true;
        message.ChatTextV1.sChatText = sText;
        m_dialog.OnSessionEvent(Zeq::Ng::cseChatData, 1, &message);
    }
    void Type(const std::string& sText)
    {
        // Puts the text into the input field and presses Send, so the line takes the way of one
        // typed by the user.
        m_dialog.GetDlgItem(Zeq::Ng::IDC_CHAT_INPUT)->SetWindowText(sText);
        m_dialog.SendMessage(WM_COMMAND, Zeq::Ng::IDC_CHAT_SEND);
    }
    IChatSessionLink& GetChatSessionLink(bool) override { return *this; }
    Zeq::Ng::CChatHistory& GetChatHistory() override { return m_history; }
    std::string GetOwnUserName() override { return "me"; }
    std::string GetOwnDisplayName() override { return "Me"; }
    // Names the peer for any session id, with the same user name the dialog was built for.
    bool GetSessionPeer(int32_t, std::string& sUserName, std::string& sDisplayName) override
    {
        sUserName = "anna*berg";
        sDisplayName = "Anna Berg";
        return true;
    }
    void StartCall(const std::string&) override { }
    void PlayNewLineSound() override { }
    void RegisterStateListener(bool, Zeq::Platform::HWND, Zeq::Platform::UINT) override { }
    void OnChatWindowClosed(Zeq::Ng::CChatDlg&) override { }
    // Session 1 while connected, otherwise -1 for none.
    int32_t StartChatSession(const std::string&) override { return m_bConnected ? 1 : -1; }
    bool SendSessionMessage(int32_t, CVoipSignalingMessageV2&) override { return m_bConnected; }
    void EndSession(int32_t, uint32_t) override { }

    CTestFolder m_folder;
    Zeq::Ng::CChatHistory m_history;
    bool m_bConnected = false;
    // Last, so it is built when history and flag exist and destroyed before them; as its host the
    // scene hands both out through its methods.
    Zeq::Ng::CChatDlg m_dialog;
};

// The skinned input fields: an edit box in skin colours, one not editable,
// the SMS text box, a box-painted combo box with a red frame and a date
// field.
class CSkinnedInputsScene : public CScene
{
public:
    CSkinnedInputsScene()
    {
        m_window.CreateEx(0, "ZdDemoWindow", "Inputs", WS_CAPTION | WS_VISIBLE, RECT {300, 200, 700, 470}, nullptr, 0);
        // Made as a dialog template makes them, then bound.
        const auto make = [this](const char* pszClass, const char* pszText, DWORD dwStyle, RECT rect, UINT uiId) {
            // Made by a local object that gives the handle up again, so the window stays when
            // maker goes out of scope. The caller binds its own class to the handle.
            CWnd maker;
            maker.CreateEx(WS_EX_CLIENTEDGE, pszClass, pszText, WS_CHILD | WS_VISIBLE | WS_BORDER | dwStyle, rect,
                &m_window, uiId);
            return maker.UnsubclassWindow();
        };
        // Binding comes before the colours, which need the window of the control.
        m_edit.SubclassWindow(make("Edit", "+49 30 1234567", 0, RECT {20, 20, 380, 44}, 1001));
        m_edit.SetBkColor(RGB(255, 250, 220));
        m_edit.SetTextColor(RGB(0, 60, 140));
        m_fixed.SubclassWindow(make("Edit", "Caller id: +49 30 7654321", 0, RECT {20, 54, 380, 78}, 1002));
        m_fixed.SetEditable(false);
        // The rectangle of a combo box includes its open list, as on Windows. That is why it
        // reaches down to 250 although the date field starts at 122.
        m_combo.SubclassWindow(make("ComboBox", "", CBS_DROPDOWN, RECT {20, 88, 380, 250}, 1003));
        m_combo.SetBorderColor(RGB(200, 0, 0));
        m_combo.SetBkColor(RGB(240, 248, 255));
        m_combo.AddString("+4930111222");
        m_combo.SetCurSel(0);
        m_date.SubclassWindow(make("SysDateTimePick32", "", 0, RECT {20, 122, 200, 146}, 1004));
        // Made once the window exists, because it takes its parent in the constructor; hence the
        // pointer.
        m_pSms = std::make_unique<Zeq::Ng::CSkinEditW>(&m_window);
        m_pSms->MoveWindow(20, 156, 360, 90);
        // In the GSM alphabet the euro sign and each brace take two characters, so this text
        // counts longer than it looks.
        m_pSms->SetTextW(u"See you at eight \u20AC 12 {bring the tickets}");
    }
    int GrabAfterMs() const override { return 400; }

private:
    CWnd m_window;
    Zeq::Ng::CSkinEdit m_edit;
    Zeq::Ng::CSkinEdit m_fixed;
    Zeq::Ng::CSkinCombo m_combo;
    Zeq::Ng::CSkinDateTimePicker m_date;
    std::unique_ptr<Zeq::Ng::CSkinEditW> m_pSms;
};

// The contact list: 40 contacts in four groups with presence, marks and
// right texts, one panel open with its numbers, the most-used group and the
// search box.
class CContactListScene : public CScene
{
public:
    // Sets up the list with its pictures, fills the model with generated contacts and refreshes
    // the control once at the end. The rules with % spread types, states and marks so that many
    // combinations are seen.
    CContactListScene()
    {
        m_window.CreateEx(0, "ZdDemoWindow", "Contacts", WS_CAPTION | WS_VISIBLE, RECT {300, 100, 640, 700}, nullptr, 0);
        m_list.Create(RECT {0, 0, 340, 600}, &m_window, 1407);
        m_list.ShowSearchBox(true);
        // The pane's strip: the chat mark and the speed-dial bolt.
        std::vector<uint8_t> bytes;
        Zeq::Ng::LoadResourceBytes(203, Zeq::Ng::TResourceId {2, ""}, bytes);
        CBitmap strip;
        strip.Attach(Zeq::Ng::LoadBitmapFromMemory(bytes.data(), bytes.size()));
        m_images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 16, 16);
        // Cuts the strip into pictures of 16 by 16 and leaves out the pixels of the key colour.
        m_images.Add(&strip, RGB(255, 0, 255));
        // The list gets the address, so the image list must live as long as the list; it is
        // declared before it.
        m_list.SetImageList(&m_images);
        Zeq::Ng::CContactListModel& model = m_list.Model();
        const char* const groups[] = {"Friends", "Family", "Work", "Sports club"};
        for (int i = 0; i < 4; ++i)
            model.AddGroup({-1, i + 1, groups[i], i != 3});
        const char* const first[] = {"Anna", "Bert", "Carla", "Dieter", "Eva", "Frank", "Greta", "Hans", "Ines", "Jonas"};
        const char* const last[] = {"Berg", "Klein", "Ortiz", "Lang"};
        const int statuses[] = {3, 4, 1, 5, 6, 8, 1, 101, 3, 1};
        for (int i = 0; i < 40; ++i) {
            // Ten first names times four last names give 40 different names: 0 is Anna Berg, 9
            // Jonas Berg, 10 Anna Klein, 39 Jonas Lang.
            const std::string sName = std::string(first[i % 10]) + " " + last[i / 10];
            // Type 2 for i = 3, 10, 17 and so on, type 3 for 5, 16 and 27, otherwise 1. The first
            // test wins where both hold: 38 gives 3 for % 7 and 5 for % 11 and becomes type 2.
            const int32_t iType = i % 7 == 3 ? 2 : i % 11 == 5 ? 3 : 1;
            auto* pItem = model.AddContact({sName, iType, sName, "", "", "", ""});
            // Group numbers start at 1, as given to AddGroup above, so i = 0 goes to group 1 and i
            // = 3 to group 4.
            model.MoveToGroup(pItem, 1 + i % 4);
            model.SetStatus(pItem, statuses[i % 10]);
            model.SetContactFlags(pItem, i % 2 == 0, false, false);
            model.SetChatMark(pItem, i % 2 == 0);
            // The three conditions differ in step, so contacts have no number, one or two, and a
            // few a text at the right.
            if (i % 3 == 0)
                model.SetNumber(pItem, 0, "0171 55501" + std::to_string(i), 3);
            if (i % 4 == 1)
                model.SetNumber(pItem, 1, "030 5550" + std::to_string(i), 1);
            if (i % 9 == 2)
                model.SetRightText(pItem, std::to_string(i));
        }
        // Called for its effect; the entry added next belongs to that group.
        model.GetMostUsedGroup();
        auto* pUsed = model.AddMostUsed("+49 30 1234567", 0);
        model.UpdateMostUsed({pUsed, "+49 30 1234567", 0, 1700000000, 7, 1700003600, 2, "", 0});
        // After the last contact is in and before one is looked up and opened.
        model.Sort(1);
        // Contact 0, whose type is 1 by the rule above. It already has a number in slot 0, and the
        // one added in slot 2 gives its open panel a second.
        auto* pOpen = model.FindContact("Anna Berg", 1);
        model.SetNumber(pOpen, 2, "040 555123", 2);
        model.SelectItem(pOpen, true);
        model.SetFocusItem(pOpen);
        model.ExpandItem(pOpen, false, true);
        // The changes went into the model directly, so the control has to be told once to show
        // them.
        m_list.Refresh();
    }
    int GrabAfterMs() const override { return 400; }

private:
    CWnd m_window;
    CImageList m_images;
    Zeq::Ng::CContactListCtrl m_list;
};

// The contacts pane after a log-on: the kernel's contact and group stores
// (a fixture) shown in three groups, one closed, with presence, marks and
// the search box.
class CContactsPaneScene : public CScene
{
public:
    // Fills the kernel's stores first and then tells the pane, group by group and contact by
    // contact, to take them in, as happens after a log-on.
    CContactsPaneScene()
    {
        const char* const groups[] = {"Friends", "Family", "Work"};
        for (int i = 0; i < 3; ++i) {
            // Handed to the store as a raw pointer with Put and not deleted here. The same goes
            // for the contacts below.
            auto* pGroup = new Zeq::Ng::TContactGroup;
            pGroup->number = i + 1;
            pGroup->parentNumber = -1;
            pGroup->name = groups[i];
            m_kernel.GetContactGroupStore().Put(pGroup);
        }
        const char* const names[] = {"Anna", "Bert", "Carla", "Dieter", "Eva", "Frank", "Greta", "Hans", "Ines", "Jonas",
            "Karl", "Lena"};
        const int statuses[] = {3, 4, 1, 5, 6, 3, 1, 101, 3, 8, 1, 4};
        for (int i = 0; i < 24; ++i) {
            auto* pContact = new Zeq::Ng::TContact;
            // The number makes the user names distinct, as the twelve names are used twice: Anna.0
            // and Anna.12.
            pContact->userName = std::string(names[i % 12]) + "." + std::to_string(i);
            // Every sixth contact, 5, 11, 17 and 23, is a phone contact, the others are accounts.
            pContact->kind = i % 6 == 5 ? Zeq::Ng::TContact::kPhone : Zeq::Ng::TContact::kAccount;
            // The bit's position is the group's number, and these run from 1 to 3: i = 0 sets bit
            // 1, which is the value 2 and stands for group 1. Bit 0 is not used here.
            pContact->groupMask = 1ULL << (1 + i % 3);
            pContact->firstName = names[i % 12];
            pContact->lastName = i < 12 ? "Berg" : "Ortiz";
            pContact->status = statuses[i % 12];
            pContact->reachFlag3 = pContact->kind == Zeq::Ng::TContact::kAccount && i % 2 == 0;
            if (i % 4 == 1)
                pContact->numbers[0] = "0171 5550" + std::to_string(i);
            m_kernel.GetContactStore().Put(pContact);
            // Name and kind together identify a contact; they are kept for the refresh below.
            m_contacts.emplace_back(pContact->userName, pContact->kind);
        }
        m_window.CreateEx(0, "ZdDemoWindow", "Contacts", WS_CAPTION | WS_VISIBLE, RECT {300, 100, 640, 600}, nullptr, 0);
        m_pane.Create(Zeq::Ng::CChildDlgContacts::kTemplateId, &m_window);
        m_pane.MoveWindow(RECT {0, 0, 340, 500});
        m_pane.GetList().MoveWindow(RECT {0, 0, 340, 500});
        m_pane.ShowWindow(SW_SHOW);
        // Comes before the refreshes, so the contacts are shown as for a logged-on user.
        m_pane.SetLoggedOnMode(true);
        // Groups go before contacts, which need a group to be listed under.
        for (int iGroup = 1; iGroup <= 3; ++iGroup)
            m_pane.RefreshGroup(iGroup);
        for (const auto& [sUser, uiKind] : m_contacts)
            m_pane.RefreshContact(sUser, uiKind, "");
        auto& model = m_pane.GetList().Model();
        // Opens groups 1 and 2 and leaves 3 closed, so both forms are in the picture.
        model.ExpandItem(model.FindGroup(1), true, false);
        model.ExpandItem(model.FindGroup(2), true, false);
        // Once at the end, when the pane knows the presence and the name of each contact.
        m_pane.SortContacts();
    }
    int GrabAfterMs() const override { return 400; }

private:
    // The fake services write into it by reference, so it stands before the kernel.
    std::vector<std::string> m_calls;
    Zeq::Ng::CKernel m_kernel {
        std::make_unique<Zeq::Ng::CFakeKernelServices>(Zeq::Ng::CFakeKernelServices::TScript {}, m_calls)};
    // Sits between the kernel it reads and the pane that uses it; the order of the members follows
    // these references.
    Zeq::Ng::CKernelUi m_kernelUi {m_kernel};
    std::vector<std::pair<std::string, uint32_t>> m_contacts;
    CWnd m_window;
    Zeq::Ng::CChildDlgContacts m_pane {m_kernelUi, nullptr, &m_window};
};

// The speed-dial dialog for an account contact whose number is 7.
class CSpeedDialScene : public CScene
{
public:
    CSpeedDialScene()
    {
        // Number and contact are set before Create, which shows them.
        m_dialog.m_sNumber = "7";
        m_dialog.SetContact("bob", "Bob Smith", Zeq::Ng::TContact::kAccount);
        m_dialog.Create(Zeq::Ng::CSpeedDialDlg::IDD);
        m_dialog.ShowWindow(SW_SHOW);
    }
    int GrabAfterMs() const override { return 400; }

private:
    Zeq::Ng::CSpeedDialDlg m_dialog {nullptr};
};

// The display picture chooser with four pictures, the stored one selected.
class CDisplayPicturesScene : public CScene
{
public:
    CDisplayPicturesScene()
    {
        // Client resources and folders are needed before the first import, which stores a picture
        // under the scene's folder.
        m_folder.UseForXdgFolders();
        Zeq::Resources::InstallClientResources();
        const struct
        {
            const char* pszName;
            QColor colour;
        } pictures[] = {{"beach", QColor(40, 140, 220)}, {"garden", QColor(60, 170, 80)}, {"sunset", QColor(240, 120, 40)}};
        // Each picture is a plain colour written to a PNG and then imported, the way a file chosen
        // by the user gets in.
        for (const auto& picture : pictures) {
            QImage image(160, 120, QImage::Format_RGB32);
            image.fill(picture.colour);
            const std::string sPath = m_folder.Path() + "/" + picture.pszName + ".png";
            image.save(QString::fromStdString(sPath), "PNG");
            Zeq::Ng::CDisplayPictureDlg::ImportPicture(sPath, picture.pszName);
        }
        m_pDialog = std::make_unique<Zeq::Ng::CDisplayPictureDlg>("alice", nullptr);
        // Has to be one of the names imported above; it decides which picture is selected when the
        // dialog opens.
        m_pDialog->m_sPictureName = "garden";
        m_pDialog->Create(Zeq::Ng::CDisplayPictureDlg::IDD);
        m_pDialog->ShowWindow(SW_SHOW);
    }
    int GrabAfterMs() const override { return 400; }

private:
    CTestFolder m_folder;
    // Built after the import, so that the pictures are there when it looks for them.
    std::unique_ptr<Zeq::Ng::CDisplayPictureDlg> m_pDialog;
};

// The active-calls pane during four calls: a connected one whose levels
// the meters show, one held, a click-to-call whose status carries an
// account link and whose rate has two sides, and a failed one whose status
// and start time are wider than their lines.
class CActiveCallsPaneScene : public CScene
{
public:
    // Describes four calls to a fake kernel, lays the pane out for the window and then gives it
    // the ids. The pane takes the texts of a row from the kernel by id.
    CActiveCallsPaneScene()
    {
        using TCall = Zeq::Ng::CFakeRowKernel::TCall;
        m_kernel.calls[1] = TCall {.sStatus = "Connected", .sStartTime = "Today, 17-12-2026 21:46:00",
            .sRate = "0.02 EUR/min", .sNumber = "+31201234567", .sName = "Anna Berg", .bConnectedOrHeld = true};
        // An id far from the others: ids name calls and are not positions in the list.
        m_kernel.calls[66] = TCall {.sStatus = "On hold", .sDuration = "00:12:40", .sStartTime = "15-12 17:08",
            .sRate = "0.05 EUR/min", .sNumber = "+4930111222", .sName = "Bert Klein", .bHeld = true,
            .bConnectedOrHeld = true};
        m_kernel.calls[3] = TCall {.iKind = 3,
            .sStatus = "Call ended: not enough credit <a href=https://www.example.test/account>Buy credit</a>",
            .iEndCause = 5, .sASide = "+31201234567", .sBSide = "+33123456789",
            .sRate = "A-side 0.02 EUR/min B-side 0.05 EUR/min"};
        // Texts wider than their lines: they wrap onto the row's spare lines.
        m_kernel.calls[7] = TCall {.sStatus = "The call failed due to sound device problems on this computer",
            .sDuration = "00:00:04", .sStartTime = "Today, 17-12-2026 21:52:10", .sRate = "This call is FREE!",
            .sNumber = "+351912345678", .sName = "Carla Mendes"};
        // Names the call whose sound levels the meters show; it must be one of the calls above.
        m_kernel.iConnectedCall = 1;
        m_kernel.levels = {0.0F, -18.0F, 0.0F, -9.0F};
        m_window.CreateEx(0, "ZdDemoWindow", "Calls", WS_CAPTION | WS_VISIBLE, RECT {300, 60, 720, 520}, nullptr, 0);
        m_pane.Create(Zeq::Ng::CChildDlgActiveCalls::kTemplateId, &m_window);
        // The list ends at y = 380, and meters and slider lie below it, within the pane's height
        // of 460.
        m_pane.MoveWindow(RECT {0, 0, 420, 460});
        m_pane.GetList().MoveWindow(RECT {0, 0, 420, 380});
        m_pane.GetMicMeter()->MoveWindow(RECT {10, 398, 210, 410});
        m_pane.GetSpeakerMeter()->MoveWindow(RECT {10, 422, 210, 434});
        m_pane.GetVolumeSlider()->MoveWindow(RECT {230, 396, 410, 436});
        // Range before position, so 70 is taken as a share of 100.
        m_pane.GetVolumeSlider()->SetRange(0, 100);
        m_pane.GetVolumeSlider()->SetPos(70);
        m_pane.ShowWindow(SW_SHOW);
        // Last, when the kernel can answer for each id. The order given is the order of the rows:
        // 1, 66, 3, 7.
        m_pane.SetCalls({1, 66, 3, 7});
    }
    int GrabAfterMs() const override { return 600; }

private:
    Zeq::Ng::CFakeRowKernel m_kernel;
    CWnd m_window;
    Zeq::Ng::CChildDlgActiveCalls m_pane {m_kernel, &m_window};
};

// The call dashboard during a call: its simple view, or the expert view
// with the gauges, the fields and the echo canceller's filter.
class CCallDashboardScene : public CScene
{
public:
    // Fills the fake kernel with the figures of a call and opens the dashboard, which then reads
    // them. The simple view is what Open gives.
    explicit CCallDashboardScene(bool bExpert)
    {
        m_kernel.iConnected = 1;
        m_kernel.statistics.iPlayoutFill = 140;
        m_kernel.statistics.iJitterDelay = 18;
        m_kernel.statistics.iJitterDelaySecond = 26;
        m_kernel.statistics.iReceivedRate = 34;
        m_kernel.statistics.dLossPercent = 1.25;
        m_kernel.statistics.iPacketsLost = 42;
        m_kernel.statistics.iRebufferEvents = 2;
        m_kernel.statistics.dEffectiveSampleRate = 7999.84;
        // 512 values of a cosine that dies away, 0.15 at the start and close to 0 at the end. It
        // has the look of an echo path. The divisors are floating point, as whole ones would cut
        // the curve into steps.
        for (int i = 0; i < 512; ++i)
            m_kernel.filter.push_back(float(0.15 * std::exp(-i / 60.0) * std::cos(i / 6.0)));
        m_parent.CreateEx(0, "ZdDemoWindow", "", 0, RECT {0, 0, 10, 10}, nullptr, 0);
        m_dashboard.Open();
        // The expert view is reached by its command, as from the dashboard's own button, so the
        // dashboard has to be open already.
        if (bExpert)
            m_dashboard.SendMessage(WM_COMMAND, Zeq::Ng::CDashboard::kExpertCommand, 0);
        m_dashboard.SetWindowPos(nullptr, 200, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    int GrabAfterMs() const override { return 1500; }

private:
    // The dashboard reads from it while it is open, so it is declared first.
    Zeq::Ng::CFakeDashboardKernel m_kernel;
    CWnd m_parent;
    Zeq::Ng::CDashboard m_dashboard {m_kernel, &m_parent};
};

// The user search after "bo" found three users, the results list sorted
// by user name; the service's answers come from a stand-in kernel.
class CSearchScene : public CScene
{
public:
    CSearchScene()
    {
        m_dialog.Show("bo");
        // Sends the search off before any answer is made, since the answer has to carry the id the
        // kernel gave to this request.
        m_dialog.SendMessage(WM_COMMAND, Zeq::Ng::CSearchDlg::kSearchButton, 0);
        auto anna = Zeq::Ng::FoundUser("anna", "Anna");
        anna.aTexts[1] = "Utrecht";
        anna.iValue = Zeq::Ng::CVoipCommonTypes::Netherlands;
        // The users are passed unsorted, bob before anna, so the sorted list in the picture is the
        // dialog's own work.
        Answer(Zeq::Ng::SearchAnswer(1, 0, {Zeq::Ng::FoundUser("bob", "Bob B."), anna, Zeq::Ng::FoundUser("boris")}));
        // A second answer without users follows under the same id.
        Answer(Zeq::Ng::SearchAnswer(1, 0, {}));
        // Row 1 of the sorted list anna, bob, boris, that is bob.
        m_dialog.GetResults().GetList().SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    }
    int GrabAfterMs() const override { return 400; }

private:
    void Answer(std::unique_ptr<Zeq::Ng::TKernelMessagePayload> pAnswer)
    {
        // The id of the latest request goes into the upper half of wParam, which is how the dialog
        // knows the answer as its own.
        SendNotifyMessage(m_dialog.GetSafeHwnd(), Zeq::Ng::CSearchDlg::kAnswerMsg,
            WPARAM(m_kernel.uiLastId) << 16, 0, std::move(pAnswer));
    }

    Zeq::Ng::CFakeSearchKernel m_kernel;
    Zeq::Ng::CRecordingSearchOwner m_owner;
    Zeq::Ng::CSearchDlg m_dialog {m_kernel, m_owner, nullptr};
};

// The add-contact dialog: a phone contact with a name and two numbers
// typed (a third row opened), or, with "-search", the account page after a
// search for "bo" found three users.
class CAddContactScene : public CScene
{
public:
    explicit CAddContactScene(bool bSearch)
    {
        // The number has brackets, a hyphen and blanks, as a user might have copied it.
        m_dialog.ShowDialog("+49 (30) 123-45 6", "John", 1);
        Zeq::Ng::CAddContactPagePSTN& page = m_dialog.GetPhonePage();
        page.SetDlgItemText(Zeq::Ng::CAddContactPagePSTN::kLastNameId, "Smith");
        page.SetDlgItemText(Zeq::Ng::CAddContactPagePSTN::kCityId, "Berlin");
        // The second of the number fields. A number typed there makes the dialog open the third
        // row.
        page.SetDlgItemText(Zeq::Ng::CAddContactPagePSTN::kNumberIds[1], "+49 171 5550100");
        // The phone contact is complete here. The search goes on from the same dialog, which keeps
        // what was typed on the first page.
        if (!bSearch)
            return;
        // The radio button changes the page; the account page is filled after that.
        m_dialog.SendMessage(WM_COMMAND, Zeq::Ng::CAddContactV4Dlg::kAccountRadio, 0);
        Zeq::Ng::CAddContactPageP2P& account = m_dialog.GetAccountPage();
        account.SetDlgItemText(Zeq::Ng::CAddContactPageP2P::kSearchTextId, "bo");
        // The button belongs to the page, but the answers below go to the dialog around it.
        account.SendMessage(WM_COMMAND, Zeq::Ng::CAddContactPageP2P::kSearchButton, 0);
        auto anna = Zeq::Ng::FoundUser("anna", "Anna");
        anna.aTexts[1] = "Utrecht";
        anna.iValue = Zeq::Ng::CVoipCommonTypes::Netherlands;
        Answer(Zeq::Ng::SearchAnswer(1, 0, {Zeq::Ng::FoundUser("bob", "Bob B."), anna, Zeq::Ng::FoundUser("boris")}));
        Answer(Zeq::Ng::SearchAnswer(1, 0, {}));
    }
    int GrabAfterMs() const override { return 400; }

private:
    void Answer(std::unique_ptr<Zeq::Ng::TKernelMessagePayload> pAnswer)
    {
        // As in the user search: the request's id in the upper half of wParam, the payload moved
        // along.
        SendNotifyMessage(m_dialog.GetSafeHwnd(), Zeq::Ng::CAddContactV4Dlg::kSearchAnswerMsg,
            WPARAM(m_kernel.uiLastId) << 16, 0, std::move(pAnswer));
    }

    Zeq::Ng::CFakeSearchKernel m_kernel;
    Zeq::Ng::CRecordingAddContactOwner m_owner;
    Zeq::Ng::CAddContactV4Dlg m_dialog {m_kernel, m_owner, nullptr};
};

// The support chat's lookup of a user the service says is away.
class CSupportChatScene : public CScene
{
public:
    // Prepares the answer in advance and delivers it from a timer, since the id it must name is
    // not known before the dialog has sent its lookup.
    CSupportChatScene()
    {
        m_dialog.Create(Zeq::Ng::CSupportChatDlg::IDD, nullptr);
        m_dialog.SetDlgItemText(Zeq::Ng::CSupportChatDlg::kNameId, "bobby");
        m_dialog.ShowWindow(SW_SHOW);
        auto pAnswer = Zeq::Ng::SearchAnswer(1, 0, {Zeq::Ng::FoundUser("bobby")});
        // 4 is the status shown as away.
        pAnswer->pMessage->UserInfoV2.eStatus = static_cast<CVoipSignalingMessageV2::EUserStatus>(4);
        pAnswer->pMessage->HasWindowMsgV1 = true;
        m_pAnswer = std::move(pAnswer);
        // The lookup goes out on the dialog's next tick; its answer follows.
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // The answer is matched by a text, not by a number in wParam: the id of the pending
            // lookup is read now and written into the message.
            m_pAnswer->pMessage->WindowMsgV1.sText = m_dialog.GetLookup().GetPendingId();
            SendNotifyMessage(m_dialog.GetSafeHwnd(), Zeq::Ng::CSupportChatDlg::kAnswerMsg, 0, 0, std::move(m_pAnswer));
        });
        // Later than the dialog's tick that sends the lookup and well before the grab at 600.
        m_timer.start(250);
    }
    int GrabAfterMs() const override { return 600; }

private:
    Zeq::Ng::CFakeSearchKernel m_kernel;
    Zeq::Ng::CSupportChatDlg m_dialog {m_kernel, nullptr};
    // Filled in the constructor and moved away when the timer fires. The timer is a single shot,
    // so it is not used after that.
    std::unique_ptr<Zeq::Ng::TKernelMessagePayload> m_pAnswer;
    QTimer m_timer;
};

// A contact of the scenes below.
Zeq::Ng::TContact DemoContact(const std::string& sUser, uint32_t uiKind, const std::string& sFirst,
    const std::string& sLast)
{
    Zeq::Ng::TContact contact;
    // Puts the fields into their starting state before the few given ones are set, so callers need
    // to set only what differs.
    contact.Reset();
    contact.kind = uiKind;
    contact.userName = sUser;
    contact.firstName = sFirst;
    contact.lastName = sLast;
    return contact;
}

// The modify-contact dialog with a phone contact: names, address, country
// and five typed numbers.
class CModifyContactScene : public CScene, private Zeq::Ng::IModifyContactOwner
{
public:
    // Builds the contact completely and hands it to the dialog in one call.
    CModifyContactScene()
    {
        Zeq::Ng::TContact contact = DemoContact("Anna Berg", Zeq::Ng::TContact::kPhone, "Anna", "Berg");
        contact.company = "Berg & Co";
        contact.email = "anna@example.org";
        contact.street = "Hauptstr. 5";
        contact.city = "Berlin";
        contact.zipCode = "10115";
        contact.country = static_cast<int32_t>(Zeq::Ng::CVoipCommonTypes::ECountry::Germany);
        // Types and numbers go by position: five slots each, of which the first three are in use.
        contact.numberTypes = {1, 3, 2, 0, 0};
        contact.numbers = {"+49301234567", "+491701234567", "+49307654321", "", ""};
        m_dialog.ShowContact(contact, false);
    }
    int GrabAfterMs() const override { return 400; }

private:
    Zeq::Ng::CVoipCommonTypes::ECountry GetHomeCountry() override
    {
        // The same country as the contact's own.
        return Zeq::Ng::CVoipCommonTypes::ECountry::Germany;
    }
    // Finds no other contact, so a check of the name would meet no duplicate.
    bool FindContact(const std::string&, uint32_t, Zeq::Ng::TContact&) override { return false; }
    void UpdateContactDetails(const std::string&, const Zeq::Ng::TContact&) override { }
    void SendClientStats(const CVoipSignalingMessageV2::IEAutoModifyContactStatsV1&) override { }

    Zeq::Ng::CModifyContactDlg m_dialog {*this, nullptr};
};

// The send-contacts window for bob with two contacts chosen.
class CSendContactsScene : public CScene, private Zeq::Ng::ISendContactsKernel
{
public:
    CSendContactsScene()
    {
        using Zeq::Ng::TContact;
        // GetContacts returns this list, so it must be filled before Show asks for it. bob, who is
        // to receive the contacts, is among them.
        m_contacts = {DemoContact("anna", TContact::kAccount, "Anna", "Berg"),
            DemoContact("bob", TContact::kAccount, "Bob", "Smith"), DemoContact("carol", TContact::kAccount, "", ""),
            DemoContact("Pia Kurz", TContact::kPhone, "Pia", "Kurz"),
            DemoContact("dave", TContact::kAccount, "Dave", "Stone")};
        // carol has neither first nor last name; the display name is what there is to show for
        // her.
        m_contacts[2].displayName = "Caro";
        m_dialog.Show("bob");
        Zeq::Platform::CListBox& all = m_dialog.GetAllList();
        // Chooses by the text of the entries, as the dialog decides which contacts it lists and in
        // what order. Each entry is set or cleared, so nothing chosen before remains.
        for (int i = 0; i < all.GetCount(); ++i) {
            std::string sText;
            all.GetText(i, sText);
            all.SetSel(i, sText.starts_with("Anna") || sText.starts_with("Pia"));
        }
        // Moves the two selected entries over to the chosen ones.
        m_dialog.SendMessage(WM_COMMAND, Zeq::Ng::CSendContactsDlg::kAddButton, 0);
    }
    int GrabAfterMs() const override { return 400; }

private:
    bool IsLoggedOn() override { return true; }
    // Returns a copy, so the dialog may change its own list freely.
    std::vector<Zeq::Ng::TContact> GetContacts() override { return m_contacts; }
    bool FindContact(const std::string&, uint32_t, Zeq::Ng::TContact&) override { return false; }
    bool ContactExists(const std::string&, uint32_t&) override { return false; }
    int32_t StartSession(const std::string&, HWND, UINT) override { return -1; }
    bool SendSessionMessage(int32_t, CVoipSignalingMessageV2&) override { return false; }
    void EndSession(int32_t, uint32_t) override { }
    void GetSessionEndInfo(int32_t, uint32_t&, uint32_t&) override { }

    // Declared before the dialog, which asks for the contacts through this object.
    std::vector<Zeq::Ng::TContact> m_contacts;
    Zeq::Ng::CSendContactsDlg m_dialog {*this, nullptr};
};

// The contacts import dialog on a scripted kernel: the address book's two
// records matched (one user found, one number listed) or its first page
// before the reading, the SMS picker with two mobile numbers, the
// direct-call pane's phone book of two contacts' home, office and mobile
// numbers, the invitation to tell a friend, or two contacts another user
// sent.
class CImportScene : public CScene, private Zeq::Ng::IImportDialogOwner
{
public:
    // Brings the dialog into the state of the given mode without an address book or a service.
    // Each branch starts the run and feeds it by hand; the last two lines show the result for all
    // of them. bStartOnly stops before any data is fed in.
    explicit CImportScene(Zeq::Ng::EImportContactsMode eMode, bool bStartOnly = false)
    {
        using namespace Zeq::Ng;
        if (bStartOnly) {
            // Matters for the invitation, but is set for each scene that shows the first page
            // only.
            m_dialog.GetRun().SetInviteAddress("carol@example.org");
            m_dialog.StartImport(eMode);
        } else if (eMode == EImportContactsMode::IncomingContacts) {
            m_dialog.StartImport(eMode);
            // The contacts arrive one at a time, as another user's client would send them, and the
            // sender is named after them.
            for (const char* pszUser : {"anna", "bert"}) {
                TContact contact;
                contact.kind = TContact::kAccount;
                contact.userName = pszUser;
                m_dialog.GetRun().InsertContact(contact, true);
            }
            TContact sender;
            sender.userName = "sam";
            sender.displayName = "Sam Berg";
            m_dialog.GetRun().SetIncomingSender(sender);
            m_dialog.ShowDialog();
        } else if (eMode == EImportContactsMode::SmsContacts) {
            m_dialog.StartImport(EImportContactsMode::SmsContacts);
            // Each call adds one person with one number, without a search at the service.
            m_dialog.GetRun().FillSmsNumbers("Ann Lee", "+31 6 1234 5678", false);
            m_dialog.GetRun().FillSmsNumbers("Bob Day", "+31 6 8765 4321", false);
        } else if (eMode == EImportContactsMode::DirectCallContacts) {
            TContact ann;
            ann.kind = TContact::kPhone;
            ann.userName = "Ann Lee";
            ann.firstName = "Ann";
            ann.lastName = "Lee";
            ann.numberTypes = {1, 3, 0, 0, 0};
            ann.numbers = {"+31 20 555 0100", "+31 6 1234 5678", "", "", ""};
            TContact bob;
            bob.kind = TContact::kPhone;
            bob.userName = "Bob Day";
            bob.firstName = "Bob";
            bob.lastName = "Day";
            bob.numberTypes = {2, 0, 0, 0, 0};
            bob.numbers = {"+49 30 555 0199", "", "", "", ""};
            // The run takes the phone book from the kernel's stored contacts, so they must be
            // there before it is filled.
            m_kernel.stored = {ann, bob};
            m_dialog.StartImport(EImportContactsMode::DirectCallContacts);
            m_dialog.GetRun().FillDirectCallNumbers();
        } else {
            m_dialog.StartImport(EImportContactsMode::ImportOutlook);
            TImportRecord ann;
            ann.sFirstName = "Ann";
            ann.sLastName = "Lee";
            ann.sEmail = "ann@example.org";
            TImportRecord bob;
            bob.sFirstName = "Bob";
            bob.sLastName = "Day";
            bob.sEmail = "bob@example.org";
            bob.numbers = {{"+31205550100", EImportNumberTag::Home1}};
            CImportRun& run = m_dialog.GetRun();
            // From here the run searches for the records one query after another, each started
            // when the last was answered.
            run.AddImportedRecords({ann, bob});
            const CVoipSignalingMessageV2 found = ImportAnswers::Users({"ann"});
            const CVoipSignalingMessageV2 none = ImportAnswers::Result(1);
            // uiLastQuery is read anew for each answer: handling one answer can send the next
            // query, which has another id.
            run.OnSearchResult(ImportAnswers::WParam(m_kernel.uiLastQuery), &found);
            // The remaining queries find nobody, so bob, who has a number as well, is listed with
            // that and not as a user.
            for (int i = 0; i < 3; ++i)
                run.OnSearchResult(ImportAnswers::WParam(m_kernel.uiLastQuery), &none);
        }
        // Shows what the run holds by now, so it follows the branches.
        m_dialog.ShowRun();
        m_dialog.SetWindowPos(nullptr, 200, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    int GrabAfterMs() const override { return 400; }

private:
    void CloseContactProfile() override {}
    void ShowContactProfile(const Zeq::Ng::TContact&) override {}
    void StartSkypeImporter() override {}
    void CancelSkypeImporter() override {}
    void StartOutlookImporter(HWND) override {}
    bool GetTellAFriendText(std::string&) override { return false; }
    void BringToFront() override {}
    void OnContactAdded() override {}
    void ShowAddPhoneContact() override {}
    void ShowAddContactResult(WPARAM, const CVoipSignalingMessageV2*) override {}
    // The name and address that the texts to others are signed with.
    Zeq::Ng::TImportOwner GetImportOwner() override { return {"alice", "Alice Smith", "alice@example.org"}; }

    Zeq::Ng::CFakeRunHost m_kernel;
    Zeq::Ng::CImportContactsDlg m_dialog {m_kernel, *this, nullptr};
};

// One line of the scene table. make is a function and not a scene, so listing the names or the
// templates opens no window. templates is a promise that main checks after the grab.
struct TSceneEntry
{
    const char* pszName;
    // The program's dialog templates on screen at the grab.
    std::vector<UINT> templates;
    std::function<std::unique_ptr<CScene>()> make;
};

// Built at the first call and then the same for --list, --templates and --scene. A new scene needs
// an entry here with its dialog templates; without them --templates reports those dialogs as shown
// by none. Entries may share a scene class and even a face, as main-window and pane-dialpad do.
const std::vector<TSceneEntry>& Scenes()
{
    static const std::vector<TSceneEntry> scenes = {
        {"nudger", {}, [] { return std::make_unique<CNudgerScene>(); }},
        {"search", {213, 768}, [] { return std::make_unique<CSearchScene>(); }},
        {"add-contact", {953, 955}, [] { return std::make_unique<CAddContactScene>(false); }},
        {"add-contact-search", {953, 956, 768}, [] { return std::make_unique<CAddContactScene>(true); }},
        {"support-chat", {1076}, [] { return std::make_unique<CSupportChatScene>(); }},
        {"modify-contact", {717}, [] { return std::make_unique<CModifyContactScene>(); }},
        {"send-contacts", {774}, [] { return std::make_unique<CSendContactsScene>(); }},
        {"shaped-window", {}, [] { return std::make_unique<CShapedWindowScene>(); }},
        {"controls", {}, [] { return std::make_unique<CControlsScene>(); }},
        {"popups", {}, [] { return std::make_unique<CPopupsScene>(); }},
        {"splash", {}, [] { return std::make_unique<CSplashScene>(); }},
        {"suspend", {881}, [] { return std::make_unique<CSuspendScene>(); }},
        {"taskbar-popups", {}, [] { return std::make_unique<CTaskbarPopupsScene>(); }},
        {"tray-balloon", {}, [] { return std::make_unique<CTrayBalloonScene>(); }},
        {"translation-editor", {747}, [] { return std::make_unique<CTranslationEditorScene>(); }},
        {"main-window", {137, 163}, [] { return std::make_unique<CMainWindowScene>(CMainWindowScene::kDialPad); }},
        {"main-offline", {137}, [] { return std::make_unique<CMainWindowScene>(CMainWindowScene::kOffline); }},
        {"app-logged-on", {137, 723}, [] { return std::make_unique<CMainWindowScene>(CMainWindowScene::kLoggedOn); }},
        {"app-incoming-call", {137, 724}, [] { return std::make_unique<CMainWindowScene>(CMainWindowScene::kIncomingCall); }},
        {"app-exit-confirm", {137, 723}, [] { return std::make_unique<CMainWindowScene>(CMainWindowScene::kExitConfirm); }},
        {"app-url-confirm", {137, 723}, [] { return std::make_unique<CMainWindowScene>(CMainWindowScene::kUrlConfirm); }},
        {"app-status-menu", {137, 723}, [] { return std::make_unique<CMainWindowScene>(CMainWindowScene::kStatusMenu); }},
        {"app-language-menu", {137, 723}, [] { return std::make_unique<CLanguageMenuScene>(); }},
        {"app-view-menu", {137, 723}, [] { return std::make_unique<CMainWindowScene>(CMainWindowScene::kViewMenu); }},
        {"app-tray-menu", {137, 724}, [] { return std::make_unique<CMainWindowScene>(CMainWindowScene::kTrayMenu); }},
        {"pane-dialpad", {137, 163}, [] { return std::make_unique<CMainWindowScene>(CMainWindowScene::kDialPad); }},
        {"pane-sms", {137, 854}, [] { return std::make_unique<CMainWindowScene>(CMainWindowScene::kSmsPane); }},
        {"verify-wizard", {106}, [] { return std::make_unique<CVerifyWizardScene>(); }},
        {"pane-history", {137, 165}, [] { return std::make_unique<CMainWindowScene>(CMainWindowScene::kHistoryPane); }},
        {"pane-start", {137, 723}, [] { return std::make_unique<CMainWindowScene>(CMainWindowScene::kStartPane); }},
        {"pane-logon", {137, 1129}, [] { return std::make_unique<CMainWindowScene>(CMainWindowScene::kLogonPane); }},
        {"builtin-skin", {}, [] { return std::make_unique<CBuiltinSkinScene>(); }},
        {"status-bar", {}, [] { return std::make_unique<CStatusBarScene>(); }},
        {"owner-drawn", {}, [] { return std::make_unique<COwnerDrawnScene>(); }},
        {"skinned-controls", {}, [] { return std::make_unique<CSkinnedControlsScene>(); }},
        {"lamps", {}, [] { return std::make_unique<CLampsScene>(); }},
        {"dashboard", {}, [] { return std::make_unique<CDashboardScene>(); }},
        {"select-skin", {139}, [] { return std::make_unique<CSelectSkinScene>(); }},
        {"about", {189}, [] { return std::make_unique<CAboutScene>(); }},
        {"simple-message-box", {1112},
            [] {
                // Template and delay are taken by the scene, title and text go on to the dialog's
                // constructor.
                return std::make_unique<CPlainDialogScene<Zeq::Ng::CDlgSimpleMessageBox>>(
                    Zeq::Ng::CDlgSimpleMessageBox::IDD, 400, "Attention", "The number could not be added to your profile.");
            }},
        {"set-hotkey", {223},
            [] {
                // The nullptr is the dialog's own argument, passed through after template and
                // delay.
                return std::make_unique<CPlainDialogScene<Zeq::Ng::CSetHotkey>>(Zeq::Ng::CSetHotkey::IDD, 400, nullptr);
            }},
        {"sms-vcard", {1017},
            [] {
                return std::make_unique<CPlainDialogScene<Zeq::Ng::CSmsVcardDlg>>(Zeq::Ng::CSmsVcardDlg::IDD, 400, nullptr);
            }},
        {"select-number", {1079}, [] { return std::make_unique<CSelectNumberScene>(); }},
        {"add-phone-number", {1143},
            [] {
                return std::make_unique<CPlainDialogScene<Zeq::Ng::CDialogAddPhonenumber>>(
                    Zeq::Ng::CDialogAddPhonenumber::IDD, 400);
            }},
        {"problem-report", {751},
            [] {
                return std::make_unique<CPlainDialogScene<Zeq::Ng::CProblemReportDlg>>(
                    Zeq::Ng::CProblemReportDlg::kTemplateId, 400);
            }},
        {"test-version-notice", {837},
            [] {
                // It shows itself two seconds after it opened.
                return std::make_unique<CPlainDialogScene<Zeq::Ng::CTestVersionDlg>>(
                    Zeq::Ng::CTestVersionDlg::kTemplateId, 2600);
            }},
        {"session-test", {898},
            [] {
                return std::make_unique<CPlainDialogScene<Zeq::Ng::CSessionTestDlg>>(
                    Zeq::Ng::CSessionTestDlg::kTemplateId, 400);
            }},
        {"busy", {175}, [] { return std::make_unique<CBusyScene>(); }},
        {"html-static", {}, [] { return std::make_unique<CHtmlStaticScene>(); }},
        {"change-password", {725}, [] { return std::make_unique<CChangePasswordScene>(); }},
        {"relogon", {809}, [] { return std::make_unique<CRelogonScene>(); }},
        {"edit-profile", {219}, [] { return std::make_unique<CEditProfileScene>(); }},
        {"direct-call-number", {857}, [] { return std::make_unique<CDirectCallNumberScene>(); }},
        {"import", {782, 783}, [] { return std::make_unique<CImportScene>(Zeq::Ng::EImportContactsMode::ImportOutlook); }},
        {"import-picker", {782, 783}, [] { return std::make_unique<CImportScene>(Zeq::Ng::EImportContactsMode::SmsContacts); }},
        {"import-phonebook", {782, 783},
            [] { return std::make_unique<CImportScene>(Zeq::Ng::EImportContactsMode::DirectCallContacts); }},
        {"options", {215, 192}, [] { return std::make_unique<COptionsScene>(Zeq::Ng::COptionsSheetV2::kGeneralEntry); }},
        {"options-connection", {215, 198}, [] { return std::make_unique<COptionsConnectionScene>(); }},
        {"options-hotkeys", {215, 197}, [] { return std::make_unique<COptionsHotKeysScene>(); }},
        {"bandwidth", {1036, 1018}, [] { return std::make_unique<CBandwidthScene>(); }},
        {"live-update", {1120}, [] { return std::make_unique<CLiveUpdateScene>(); }},
        {"audio-wizard", {1027, 1023}, [] { return std::make_unique<CAudioWizardScene>(1); }},
        {"audio-wizard-no-audio", {1027, 1077}, [] { return std::make_unique<CAudioWizardScene>(0, true); }},
        {"audio-wizard-verify", {1027, 1025}, [] { return std::make_unique<CAudioWizardScene>(3); }},
        {"test-call", {1053}, [] { return std::make_unique<CTestCallScene>(); }},
        {"first-run", {1038, 1066}, [] { return std::make_unique<CFirstRunScene>(0); }},
        {"profile", {766}, [] { return std::make_unique<CProfileScene>(); }},
        {"contact-request", {209, 831}, [] { return std::make_unique<CContactRequestScene>(); }},
        {"logon", {722, 720}, [] { return std::make_unique<CLogonScene>(Zeq::Ng::CLogonDlgV2::kExistingPage); }},
        {"logon-pages", {722, 721}, [] { return std::make_unique<CLogonScene>(Zeq::Ng::CLogonDlgV2::kNewPage); }},
        {"signup-busy", {1067}, [] { return std::make_unique<CSignUpBusyScene>(); }},
        {"country-combo", {}, [] { return std::make_unique<CCountryComboScene>(); }},
        {"history-list", {}, [] { return std::make_unique<CHistoryListScene>(); }},
        {"skinned-inputs", {}, [] { return std::make_unique<CSkinnedInputsScene>(); }},
        {"contact-list", {}, [] { return std::make_unique<CContactListScene>(); }},
        {"contacts-pane", {164}, [] { return std::make_unique<CContactsPaneScene>(); }},
        {"speed-dial", {830}, [] { return std::make_unique<CSpeedDialScene>(); }},
        {"display-pictures", {887}, [] { return std::make_unique<CDisplayPicturesScene>(); }},
        {"chat-history-viewer", {}, [] { return std::make_unique<CChatHistoryViewerScene>(); }},
        {"chat-window", {795}, [] { return std::make_unique<CChatWindowScene>(); }},
        {"pane-active-calls", {724}, [] { return std::make_unique<CActiveCallsPaneScene>(); }},
        {"call-dashboard", {1055, 1058}, [] { return std::make_unique<CCallDashboardScene>(true); }},
        {"pane-direct-call", {137, 853},
            [] { return std::make_unique<CMainWindowScene>(CMainWindowScene::kDirectCallPane); }},
        {"pane-starting", {137, 1135}, [] { return std::make_unique<CMainWindowScene>(CMainWindowScene::kStartingPane); }},
        {"verify-wizard-sms", {1139}, [] { return std::make_unique<CVerifyWizardScene>(CVerifyWizardScene::kBySms); }},
        {"verify-wizard-call", {1140}, [] { return std::make_unique<CVerifyWizardScene>(CVerifyWizardScene::kByCall); }},
        {"verify-wizard-code", {1141}, [] { return std::make_unique<CVerifyWizardScene>(CVerifyWizardScene::kHaveCode); }},
        {"verify-wizard-done", {1142},
            [] { return std::make_unique<CVerifyWizardScene>(CVerifyWizardScene::kHaveCode, true); }},
        {"options-privacy", {215, 193},
            [] { return std::make_unique<COptionsScene>(Zeq::Ng::COptionsSheetV2::kPrivacyEntry); }},
        {"options-notifications", {215, 194},
            [] { return std::make_unique<COptionsScene>(Zeq::Ng::COptionsSheetV2::kNotificationsEntry); }},
        {"options-sound-devices", {215, 196},
            [] { return std::make_unique<COptionsScene>(Zeq::Ng::COptionsSheetV2::kSoundDevicesEntry); }},
        {"options-advanced", {215, 199},
            [] { return std::make_unique<COptionsScene>(Zeq::Ng::COptionsSheetV2::kAdvancedEntry); }},
        {"options-call-settings", {215, 778},
            [] { return std::make_unique<COptionsScene>(Zeq::Ng::COptionsSheetV2::kCallSettingsEntry); }},
        {"audio-wizard-welcome", {1027, 1022}, [] { return std::make_unique<CAudioWizardScene>(0); }},
        {"audio-wizard-microphone", {1027, 1024}, [] { return std::make_unique<CAudioWizardScene>(2); }},
        {"audio-wizard-finish", {1027, 1026}, [] { return std::make_unique<CAudioWizardScene>(4); }},
        {"first-run-suggestions", {1038, 852}, [] { return std::make_unique<CFirstRunScene>(3); }},
        {"first-run-finished", {1038, 1068}, [] { return std::make_unique<CFirstRunScene>(14); }},
        {"call-dashboard-simple", {1055, 1054}, [] { return std::make_unique<CCallDashboardScene>(false); }},
        {"import-info", {782, 801},
            [] { return std::make_unique<CImportScene>(Zeq::Ng::EImportContactsMode::ImportOutlook, true); }},
        {"import-invite", {782, 785},
            [] { return std::make_unique<CImportScene>(Zeq::Ng::EImportContactsMode::TellAFriend, true); }},
        {"import-received", {782, 783},
            [] { return std::make_unique<CImportScene>(Zeq::Ng::EImportContactsMode::IncomingContacts); }},
    };
    return scenes;
}

// Templates of the program that it never shows, so no scene can.
const std::map<UINT, const char*>& NeverShown()
{
    // The text is the reason, printed by ListTemplates. An entry here excuses a template from
    // having a scene, so it is for dialogs the program itself does not open.
    static const std::map<UINT, const char*> templates = {
        {200, "the options sheet holds the voicemail page without listing it"},
        {775, "nothing opens this list of received contacts; the import dialog shows them"},
        {798, "the hidden owner of every top-level window"},
        {859, "the options sheet holds the caller-id page without listing it"},
    };
    return templates;
}

// Every dialog template of the program's resources with the scenes that
// show it; false when a template has none.
bool ListTemplates()
{
    // Needed here, because --templates is handled before main installs the resources for a scene.
    Zeq::Resources::InstallClientResources();
    const TResourceTables* pTables = GetResourceTables();
    if (pTables == nullptr)
        return false;
    std::map<UINT, std::string> lines;
    // Naming a key of the map is enough to create its empty line, so templates that no scene
    // mentions are listed too.
    for (size_t i = 0; i < pTables->uiDialogs; ++i)
        lines[pTables->pDialogs[i].uiId];
    // Appends the names of the scenes, each after a blank. A number that is in no resource table
    // gets a line of its own as well.
    for (const TSceneEntry& entry : Scenes())
        for (UINT uiTemplate : entry.templates)
            lines[uiTemplate] += std::string(" ") + entry.pszName;
    bool bAllShown = true;
    for (auto& [uiTemplate, sLine] : lines) {
        const auto never = NeverShown().find(uiTemplate);
        if (never != NeverShown().end())
            sLine += std::string(" (never shown: ") + never->second + ")";
        // Still empty means neither a scene nor a reason. Such a line makes the whole run fail,
        // but the listing goes on to the end.
        if (sLine.empty()) {
            sLine = " NO SCENE";
            bAllShown = false;
        }
        // The map is ordered, so the lines come by rising template number.
        std::printf("%u%s\n", uiTemplate, sLine.c_str());
    }
    return bAllShown;
}

// The templates of the dialogs on screen.
std::set<UINT> ShownTemplates()
{
    std::set<UINT> shown;
    // Goes over child widgets as well as windows, so a page inside a dialog counts, not just the
    // dialog around it.
    for (QWidget* pWidget : QApplication::allWidgets()) {
        // Widgets that Qt or a scene made without a window record give null and are skipped, as
        // are windows that are no dialogs.
        const CWindowRecord* pRecord = CWindowRecord::FromWidget(pWidget);
        const auto* pDialog = pRecord != nullptr ? dynamic_cast<const CDialog*>(pRecord->m_pWnd) : nullptr;
        // isVisible is false for a widget in a hidden parent too, so pages of a closed dialog do
        // not count. What another window covers still counts as shown.
        if (pDialog != nullptr && pWidget->isVisible())
            shown.insert(pDialog->m_uiTemplateId);
    }
    return shown;
}

int Usage()
{
    std::fprintf(stderr, "usage: ui_demo --list | --templates | --scene NAME --out FILE\n");
    // 2 stands for a wrong call, 1 for a scene or a listing that failed.
    return 2;
}

} // namespace

// Reads the arguments, answers the two listings without opening a display, and otherwise builds
// one scene, runs the loop until its moment, grabs the screen and returns whether picture and
// templates came out as promised.
int main(int argc, char** argv)
{
    std::string sScene;
    std::string sOut;
    bool bList = false;
    bool bTemplates = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--list") == 0)
            bList = true;
        else if (std::strcmp(argv[i], "--templates") == 0)
            bTemplates = true;
        else if (std::strcmp(argv[i], "--scene") == 0 && i + 1 < argc)
            sScene = argv[++i];
        else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc)
            sOut = argv[++i];
        else
            return Usage();
    }
    // Answered before QApplication exists, so the lists can be had where there is no display.
    if (bList) {
        for (const TSceneEntry& entry : Scenes())
            std::printf("%s\n", entry.pszName);
        return 0;
    }
    if (bTemplates)
        return ListTemplates() ? 0 : 1;
    // Both are needed: a scene without a file has nowhere to go.
    if (sScene.empty() || sOut.empty())
        return Usage();
    const TSceneEntry* pEntry = nullptr;
    for (const TSceneEntry& entry : Scenes()) {
        // Compares whole names; pEntry points into the static table and stays valid.
        if (sScene == entry.pszName)
            pEntry = &entry;
    }
    if (pEntry == nullptr) {
        std::fprintf(stderr, "ui_demo: no scene \"%s\"\n", sScene.c_str());
        return 2;
    }

    // Must exist before the first widget. It is declared before the scene and so outlives it, as
    // the scene's windows need it while they are destroyed.
    QApplication app(argc, argv);
    // Set before any window is made, so that pictures from different machines can be compared.
    ApplyFixedLook();
    // Timers and messages of the windows run through this loop, so it is attached before the scene
    // is built.
    if (!AttachUiLoop())
        return 1;
    // The program's own resources, as at the client's start.
    Zeq::Resources::InstallClientResources();
    // Runs the scene's whole constructor. The wait for the grab starts after it, so the time a
    // scene takes to build does not count.
    const std::unique_ptr<CScene> pScene = pEntry->make();
    // Starts as failure and turns to 0 only after a saved picture, so a loop that ends before the
    // grab also gives 1.
    int iResult = 1;
    // Captures the locals by reference; it fires within RunUiLoop, while they exist.
    QTimer::singleShot(pScene->GrabAfterMs(), [&] {
        QScreen* pScreen = QGuiApplication::primaryScreen();
        // Window 0 means the whole screen, so several windows, their stacking and the desktop
        // between them are in the picture. Without a screen the pixmap is null and the next test
        // reports it.
        const QPixmap grab = pScreen != nullptr ? pScreen->grabWindow(0) : QPixmap();
        if (grab.isNull() || !grab.save(QString::fromStdString(sOut), "PNG"))
            std::fprintf(stderr, "ui_demo: cannot grab the screen into %s\n", sOut.c_str());
        else if (pScene->Failed())
            std::fprintf(stderr, "ui_demo: the scene \"%s\" could not show itself\n", sScene.c_str());
        else
            iResult = 0;
        // Looked at in the same callback as the grab, so it describes the windows as they were in
        // the picture. It runs after a failure as well, to name the missing dialogs.
        const std::set<UINT> shown = ShownTemplates();
        for (UINT uiTemplate : pEntry->templates) {
            if (shown.count(uiTemplate) == 0) {
                std::fprintf(stderr, "ui_demo: the scene \"%s\" does not show template %u\n", sScene.c_str(), uiTemplate);
                iResult = 1;
            }
        }
        // Ends the loop only; the exit code of the program is iResult.
        QCoreApplication::exit(0);
    });
    RunUiLoop();
    // The scene is destroyed on the way out, before the application object.
    return iResult;
}
