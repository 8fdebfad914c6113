// ui_demo --list | --scene NAME --out FILE
// Shows one scene, lets it run for its moment, then grabs the whole screen
// (positions, shapes and stacking as a window system shows them) into a PNG.
// Meant for Xvfb (scripts/screenshots.sh); exits non-zero when the scene is
// unknown or the grab cannot be written.
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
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
#include "platform/ui/UiLoop.h"
#include "platform/ui/Wnd.h"
#include "ui/controls/InfoWnd.h"
#include "ui/controls/MessageViewer.h"
#include "ui/controls/Nudger.h"

namespace {

using namespace Zeq::Platform;

class CScene
{
public:
    virtual ~CScene() = default;
    // Milliseconds from the start to the grab.
    virtual int GrabAfterMs() const = 0;
};

// A chat-like window in the middle of its shake, over a red outline of
// where it stood.
class CNudgerScene : public CScene
{
public:
    CNudgerScene()
    {
        m_outline.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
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
    int GrabAfterMs() const override { return 320; }

private:
    QWidget m_outline;
    CWnd m_window;
    CWnd m_text;
    std::unique_ptr<Zeq::Ng::CNudger> m_nudger;
};

// A painted pop-up cut to an ellipse joined with a tab below it, beside a
// rectangular one for comparison: what lies outside the region shows the
// desktop.
class CShapedPanel : public CWnd
{
public:
    CShapedPanel(COLORREF colour, const char* pszLabel)
        : m_colour(colour)
        , m_pszLabel(pszLabel)
    {
    }

protected:
    void OnPaint()
    {
        CPaintDC dc(this);
        RECT client;
        GetClientRect(&client);
        dc.FillSolidRect(client, m_colour);
        CPen pen(PS_SOLID, 3, RGB(255, 255, 255));
        dc.SelectObject(&pen);
        dc.SelectStockObject(NULL_BRUSH);
        dc.Ellipse({20, 20, client.right - 20, client.bottom - 60});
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
        m_shaped.CreateEx(0, "ZdDemoShaped", "", WS_POPUP | WS_VISIBLE, RECT {200, 200, 560, 500}, nullptr, 0);
        CRgn ellipse;
        ellipse.CreateEllipticRgn(0, 0, 360, 240);
        CRgn tab;
        tab.CreateRectRgn(110, 200, 250, 300);
        ellipse.CombineRgn(&ellipse, &tab, RGN_OR);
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
const TDialogTemplate kControlDialogs[] = {{700, WS_POPUP | WS_CAPTION, 0, 0, 0, 300, 172, "Controls", "",
    "MS Shell Dlg", 8, 0, kControlItems, std::size(kControlItems)}};
const TResourceTables kControlTables = {nullptr, 0, kControlDialogs, 1, nullptr, 0};

class CControlsDialog : public CDialog
{
public:
    CControlsDialog()
        : CDialog(700)
    {
    }
    bool OnInitDialog() override
    {
        CDialog::OnInitDialog();
        CheckDlgButton(*this, 102, BST_CHECKED);
        CheckDlgButton(*this, 103, BST_CHECKED);
        DDX_Exchange();
        return true;
    }

private:
    void DDX_Exchange()
    {
        CDataExchange exchange(this, false);
        DDX_Control(&exchange, 105, m_combo);
        DDX_Control(&exchange, 107, m_list);
        DDX_Control(&exchange, 108, m_slider);
        DDX_Control(&exchange, 109, m_progress);
        DDX_Control(&exchange, 110, m_tabs);
        for (const char* pszCountry : {"Norway", "Austria", "Chile"})
            m_combo.AddString(pszCountry);
        m_combo.SetCurSel(1);
        m_list.InsertColumn(0, "Contact", LVCFMT_LEFT, 180);
        m_list.InsertColumn(1, "Status", LVCFMT_LEFT, 180);
        const char* const rows[][2] = {{"Anna", "Online"}, {"Bert", "Away"}, {"Chiara", "Offline"}};
        for (int i = 0; i < 3; ++i) {
            m_list.InsertItem(i, rows[i][0]);
            m_list.SetItemText(i, 1, rows[i][1]);
        }
        m_list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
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

class CControlsScene : public CScene
{
public:
    CControlsScene()
    {
        SetResourceTables(&kControlTables);
        m_dialog.Create(700);
        m_dialog.ShowWindow(SW_SHOW);
    }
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
    CPopupsScene()
    {
        m_window.CreateEx(0, "ZdDemoWindow", "Add contact", WS_CAPTION | WS_VISIBLE, RECT {200, 200, 560, 420},
            nullptr, 0);
        m_edit.Create("Edit", "+49 12x", WS_CHILD | WS_VISIBLE, RECT {20, 20, 260, 44}, &m_window, 1001);
        m_hint.Create(&m_window);
        m_hint.SetCloseAlways(true);
        m_hint.ShowFormatted(&m_edit, 0, "%s",
            "The phone number is not in the correct format.\r\nPlease use an international format.\r\n\r\n"
            "Example:+49 123-456789");
        m_viewer.ShowMessage("Message", "A message of the call history, shown whole in the viewer: it wraps "
                                        "inside the pop-up and keeps its close box in the corner.");
        m_viewer.MoveWindow(640, 200, 320, 170);
    }
    int GrabAfterMs() const override { return 500; }

private:
    CWnd m_window;
    CWnd m_edit;
    Zeq::Ng::CInfoWnd m_hint;
    Zeq::Ng::CMessageViewer m_viewer;
};

struct TSceneEntry
{
    const char* pszName;
    std::function<std::unique_ptr<CScene>()> make;
};

const std::vector<TSceneEntry>& Scenes()
{
    static const std::vector<TSceneEntry> scenes = {
        {"nudger", [] { return std::make_unique<CNudgerScene>(); }},
        {"shaped-window", [] { return std::make_unique<CShapedWindowScene>(); }},
        {"controls", [] { return std::make_unique<CControlsScene>(); }},
        {"popups", [] { return std::make_unique<CPopupsScene>(); }},
    };
    return scenes;
}

int Usage()
{
    std::fprintf(stderr, "usage: ui_demo --list | --scene NAME --out FILE\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string sScene;
    std::string sOut;
    bool bList = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--list") == 0)
            bList = true;
        else if (std::strcmp(argv[i], "--scene") == 0 && i + 1 < argc)
            sScene = argv[++i];
        else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc)
            sOut = argv[++i];
        else
            return Usage();
    }
    if (bList) {
        for (const TSceneEntry& entry : Scenes())
            std::printf("%s\n", entry.pszName);
        return 0;
    }
    if (sScene.empty() || sOut.empty())
        return Usage();
    const TSceneEntry* pEntry = nullptr;
    for (const TSceneEntry& entry : Scenes()) {
        if (sScene == entry.pszName)
            pEntry = &entry;
    }
    if (pEntry == nullptr) {
        std::fprintf(stderr, "ui_demo: no scene \"%s\"\n", sScene.c_str());
        return 2;
    }

    QApplication app(argc, argv);
    ApplyFixedLook();
    if (!AttachUiLoop())
        return 1;
    const std::unique_ptr<CScene> pScene = pEntry->make();
    int iResult = 1;
    QTimer::singleShot(pScene->GrabAfterMs(), [&] {
        QScreen* pScreen = QGuiApplication::primaryScreen();
        const QPixmap grab = pScreen != nullptr ? pScreen->grabWindow(0) : QPixmap();
        if (grab.isNull() || !grab.save(QString::fromStdString(sOut), "PNG"))
            std::fprintf(stderr, "ui_demo: cannot grab the screen into %s\n", sOut.c_str());
        else
            iResult = 0;
        QCoreApplication::exit(0);
    });
    RunUiLoop();
    return iResult;
}
