/*
 * Checks how a skinned dialog places, anchors and paints its controls when the layout comes from a
 * skin XML file. The tests write pictures and a skin.xml into a temporary folder, load them
 * through the fixture into a dialog built from a small in-memory template, and compare the
 * resulting rectangles, visibility, drawing log or recorded calls with numbers worked out by hand.
 * Controls have to be registered with the dialog before the skin is loaded and placed, since the
 * layout refers to them by id. Painting goes to a fake device context that logs its calls, so
 * pictures without a window of their own can be checked too.
 */
#include "ui/skin/SkinDialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <QImage>
#include <QTest>
#include <QRegion>
#include <QWidget>

#include "framework/core/FormatText.h"
#include "platform/TestFolder.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/FakeDc.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Resources.h"
#include "platform/ui/SysColors.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/UiTest.h"
#include "resources/ClientResources.h"
#include "ui/controls/HtmlDraw.h"
#include "ui/skin/SkinControlKinds.h"
#include "ui/skin/SkinDocument.h"
#include "ui/skin/SkinSyntax.h"
#include "ui/skin/SkinnedPaneList.h"
#include "ui/skin/base/BitmapFunctions.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

constexpr UINT kSkinDialogLayoutTemplate = 7200;
constexpr UINT kPaneTemplate = 7201;

// The positions are all zero because the skin supplies the real ones. The ids matter: the
// fixture's Load binds 1001 to 1006 as b1 to b6, 1007 as the list and 1008 to 1010 as the three
// credit texts, so the order and numbering here must stay in step with it.
const TDialogItemTemplate kSkinDialogLayoutItems[] = {
    {"Button", "1", 1001, WS_CHILD | WS_VISIBLE, 0, 0, 0, 20, 10},
    {"Button", "2", 1002, WS_CHILD | WS_VISIBLE, 0, 0, 0, 20, 10},
    {"Button", "3", 1003, WS_CHILD | WS_VISIBLE, 0, 0, 0, 20, 10},
    {"Button", "4", 1004, WS_CHILD | WS_VISIBLE, 0, 0, 0, 20, 10},
    {"Button", "5", 1005, WS_CHILD | WS_VISIBLE, 0, 0, 0, 20, 10},
    {"Button", "6", 1006, WS_CHILD | WS_VISIBLE, 0, 0, 0, 20, 10},
    {"SysListView32", "", 1007, WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 0, 40, 40},
    {"Static", "credits", 1008, WS_CHILD | WS_VISIBLE, 0, 0, 0, 20, 10},
    {"Static", "freedays", 1009, WS_CHILD | WS_VISIBLE, 0, 0, 0, 20, 10},
    {"Static", "buy", 1010, WS_CHILD | WS_VISIBLE, 0, 0, 0, 20, 10},
};
const TDialogItemTemplate kPaneItems[] = {
    {"Button", "p", 2001, WS_CHILD | WS_VISIBLE, 0, 0, 0, 20, 10},
};
const TDialogTemplate kSkinDialogLayoutDialogs[] = {
    {kSkinDialogLayoutTemplate, WS_POPUP, 0, 0, 0, 200, 200, "Skinned", "", "MS Shell Dlg", 8, 0, kSkinDialogLayoutItems, std::size(kSkinDialogLayoutItems)},
    {kPaneTemplate, WS_CHILD, 0, 0, 0, 50, 50, "", "", "MS Shell Dlg", 8, 0, kPaneItems, std::size(kPaneItems)},
};
const TResourceTables kSkinDialogLayoutTables = {nullptr, 0, kSkinDialogLayoutDialogs, std::size(kSkinDialogLayoutDialogs), nullptr, 0};

// A credit-row text that says how wide its text was drawn.
class CMeasuredText : public CWnd, public ISkinTextExtent
{
public:
    // Set by a test before the skin is placed, because the centring of the credit row works from
    // this width and not from the width given in the layout.
    int m_iTextWidth = 0;
    RECT GetTextExtentRect() const override { return {0, 0, m_iTextWidth, 12}; }
};

// The list is returned without a window of its own; the dialog template already holds one as item
// 1007, the id the fixture passes when it registers the control.
CWnd* NewList(CWnd&, UINT)
{
    return new CListCtrl;
}

// The banner's view: records what it is told, deletes itself with its window.
class CRecordingBrowser : public CWnd, public ISkinBrowserView
{
public:
    // The log is static because each view deletes itself with its window, so it has to be readable
    // without a view. It therefore also survives from one test to the next and must be cleared
    // before use.
    static std::vector<std::string>& Log()
    {
        static std::vector<std::string> log;
        return log;
    }
    void Navigate(const std::string& sUrl) override { Log().push_back("navigate " + sUrl); }
    void OnExitSizeMove() override { Log().push_back("moved"); }

protected:
    void PostNcDestroy() override { delete this; }
};

// The template has no item for the banner, so unlike NewList this creates the child window as
// well. The rectangle is empty because placing sets it, and the view starts visible, so a hidden
// banner later on is the work of the placing. The view must come from the heap, as it ends with
// "delete this".
CWnd* NewBrowser(CWnd& dialog, UINT uiId)
{
    auto* pView = new CRecordingBrowser;
    pView->Create("Static", "", WS_CHILD | WS_VISIBLE, RECT {}, &dialog, uiId);
    return pView;
}

// Pictures written into the skin folder, in one colour each.
void WritePicture(const std::string& sPath, int iWidth, int iHeight, QColor colour)
{
    QImage image(iWidth, iHeight, QImage::Format_RGB32);
    image.fill(colour);
    // The format is chosen by a case-sensitive look at the extension: "back.bmp" is written as
    // BMP, while any other name, "Pic.PNG" included, is written as PNG.
    image.save(QString::fromStdString(sPath), sPath.ends_with(".bmp") ? "BMP" : "PNG");
}

class CLayoutDialog : public CSkinDialog
{
public:
    explicit CLayoutDialog(bool bMain)
        : CSkinDialog(kSkinDialogLayoutTemplate, bMain)
    {
    }
    // Opens the protected design rectangle to the tests. It is the client size the anchors measure
    // growth from.
    const RECT& Design() const { return m_rcDesign; }
};

class CPane : public CSkinDialog
{
public:
    explicit CPane(CWnd* pParent)
        : CSkinDialog(kPaneTemplate, false, pParent)
    {
    }
};

// Holds what the tests share: the replaced resource tables, the list factory, the skin folder and
// the credit texts. The texts are members and not locals, so they outlive the dialog of a test
// body whose windows they are attached to.
class SkinDialogLayoutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Resources::InstallClientResources();
        // Must follow InstallClientResources, so that the test's dialog templates are the ones in
        // force when a dialog is created.
        SetResourceTables(&kSkinDialogLayoutTables);
        SkinDocument::GetInstance().Load();
        // The previous factory is kept so that TearDown can put it back; the registration is
        // global and would otherwise reach into other tests.
        m_pfnList = RegisterSkinControlClass(kSkinKindList, &NewList);
        WritePicture(m_folder / "logo.png", 30, 20, Qt::red);
        WritePicture(m_folder / "offline.png", 100, 50, Qt::blue);
        WritePicture(m_folder / "back.bmp", 40, 30, Qt::green);
    }
    void TearDown() override
    {
        RegisterSkinControlClass(kSkinKindList, m_pfnList);
        // The opener goes before the message queue is pumped: a test may have installed a lambda
        // that captures its locals by reference, and those are gone by now.
        SetShellOpener(nullptr);
        PumpUntilIdle();
        Resources::InstallClientResources();
    }

    // Opens the dialog, registers the usual ids and loads the layout from
    // the skin folder.
    bool Load(CLayoutDialog& dialog, const std::string& sViewAttributes, const std::string& sElements)
    {
        // Registration happens on the first call for a dialog. A second call with the same dialog
        // just swaps the skin, which is how tests go from one skin to another. A test that creates
        // the dialog itself skips this whole block and must set the view id and register its
        // controls on its own.
        if (dialog.GetSafeHwnd() == kNoWindow) {
            if (!dialog.Create(kSkinDialogLayoutTemplate))
                return false;
            dialog.SetViewId("MainView");
            for (UINT i = 0; i < 6; ++i)
                dialog.CreateSkinControl(1, FormatText("b%u", i + 1), 1001 + i);
            dialog.CreateSkinControl(kSkinKindList, "list", 1007);
            // The template's static items are taken over by the measuring texts first, and those
            // objects are then registered under their skin ids: 1008 becomes "credits", 1009
            // "freedays" and 1010 "buycredit".
            for (UINT i = 0; i < 3; ++i)
                m_credits[i].SubclassWindow(dialog.GetDlgItem(1008 + i)->GetSafeHwnd());
            dialog.AttachSkinControl(20, "credits", &m_credits[0]);
            dialog.AttachSkinControl(20, "freedays", &m_credits[1]);
            dialog.AttachSkinControl(20, "buycredit", &m_credits[2]);
        }
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the skin is read from it. Truncating drops the layout of an earlier
        // call.
        std::ofstream(m_folder / "skin.xml", std::ios::binary | std::ios::trunc)
            << "<skin><view id=\"MainView\" " << sViewAttributes << ">" << sElements << "</view></skin>";
        // A refused skin ends here with false; the dialog is then neither shown nor placed again.
        if (!dialog.LoadSkinFromFolder(m_folder.Path()))
            return false;
        dialog.ShowWindow(SW_SHOW);
        dialog.PlaceSkinControls();
        PumpUntilIdle();
        return true;
    }
    // Gives the control's rectangle in the client coordinates of the dialog passed in, so a
    // control in a pane is measured from the pane's corner and not from the outer window's.
    static RECT Place(CSkinDialog& dialog, const char* pszId)
    {
        CWnd* pWnd = dialog.GetSkinControl(pszId);
        // An unknown id yields a rectangle that no test expects, so the comparison fails with a
        // readable value instead of a crash.
        if (pWnd == nullptr)
            return {-99, -99, -99, -99};
        RECT rect;
        pWnd->GetWindowRect(&rect);
        dialog.ScreenToClient(&rect);
        return rect;
    }
    static void Resize(CSkinDialog& dialog, int iWidth, int iHeight)
    {
        dialog.SetWindowPos(nullptr, 0, 0, iWidth, iHeight, SWP_NOMOVE | SWP_NOZORDER);
        PumpUntilIdle();
        // The layer reports the new size as WM_SIZE; anchoring follows it.
        dialog.RecalcLayout();
    }

    TSkinControlNew m_pfnList = nullptr;
    CTestFolder m_folder;
    CMeasuredText m_credits[3];
};

// The view most tests share. Its left and top do not enter the design rectangle, which starts at
// 0,0 and ends at 400,300.
constexpr const char* kView = R"(width="400" height="300" left="10" top="10")";

// The window grows from 400 x 300 to 501 x 320, that is by 101 and 20. The odd 101 shows the
// rounding: half of it counts as 50, and scaled values lose their fraction.
TEST_F(SkinDialogLayoutTest, AnchorsFollowTheGrowthOfTheWindow)
{
    CLayoutDialog dialog(false);
    ASSERT_TRUE(Load(dialog, kView,
        R"(<button id="b1" left="10" top="10" width="100" height="20" anchor="left,right"/>
           <button id="b2" left="300" top="10" width="50" height="20" anchor="right"/>
           <button id="b3" left="100" top="100" width="60" height="20" anchor="centerx,centery"/>
           <button id="b4" left="100" top="200" width="60" height="20" anchor="relativex bottom"/>
           <button id="b5" left="10" top="250" width="60" height="30" anchor="top bottom"/>
           <list id="list" left="0" top="40" width="200" height="50" anchor="relativex"/>)"));
    ASSERT_EQ(dialog.Design(), (RECT {0, 0, 400, 300}));
    auto* pList = static_cast<CListCtrl*>(dialog.GetSkinControl("list"));
    pList->InsertColumn(0, "a", LVCFMT_LEFT, 10);
    pList->InsertColumn(1, "b", LVCFMT_LEFT, 10);
    // The columns were added after Load had already placed the controls, so placing runs again to
    // share the list's client width between the two of them.
    dialog.PlaceSkinControls();
    RECT listClient;
    pList->GetClientRect(&listClient);
    EXPECT_EQ(pList->GetColumnWidth(0), listClient.Width() / 2);
    const int iDesignColumn = pList->GetColumnWidth(0);

    Resize(dialog, 501, 320);
    // The left edge stays at 10 and the right edge takes the whole growth: 110 + 101 = 211.
    EXPECT_EQ(Place(dialog, "b1"), (RECT {10, 10, 211, 30})) << "left and right stretch";
    EXPECT_EQ(Place(dialog, "b2"), (RECT {401, 10, 451, 30})) << "right alone moves";
    EXPECT_EQ(Place(dialog, "b3"), (RECT {150, 110, 210, 130})) << "grown by 101 and 20: 50 and 10";
    // 501 / 400 of 100 and 160; the bottom edge follows the bottom, and so
    // does the top without a top anchor.
    EXPECT_EQ(Place(dialog, "b4"), (RECT {125, 220, 200, 240}));
    EXPECT_EQ(Place(dialog, "b5"), (RECT {10, 250, 70, 300})) << "top and bottom stretch";
    // Both edges scale by 501 / 400: 0 stays 0 and 200 becomes 250.5, cut to 250. The height is
    // unchanged, as there is no vertical anchor.
    EXPECT_EQ(Place(dialog, "list"), (RECT {0, 40, 250, 90}));
    // The columns scale with the window by the same factor and are cut to whole pixels, so they
    // are compared with the design width and not with the list's new client width.
    EXPECT_EQ(pList->GetColumnWidth(0), static_cast<int>(iDesignColumn * (501.0 / 400.0)));
    EXPECT_EQ(pList->GetColumnWidth(1), static_cast<int>(iDesignColumn * (501.0 / 400.0)));

    // Back to the design size: everything where it stood.
    Resize(dialog, 400, 300);
    EXPECT_EQ(Place(dialog, "b1"), (RECT {10, 10, 110, 30}));
    EXPECT_EQ(Place(dialog, "b4"), (RECT {100, 200, 160, 220}));
}

// The letters stand for the edges, centre and size of the area left above the status bar, here 400
// x 300: L and T are 0, R and W are 400, B and H are 300, and C is half the width or half the
// height depending on the attribute it stands in.
TEST_F(SkinDialogLayoutTest, PlacingResolvesTheBasesAgainstTheClientLessTheStatusBar)
{
    CLayoutDialog dialog(true);
    ASSERT_TRUE(Load(dialog, kView,
        R"(<button id="b1" left="L+5" top="T+3" width="W-20" height="10"/>
           <button id="b2" left="R-50" top="B-30" width="40" height="H-100" border="yes"/>
           <button id="b3" left="C-10" top="C+0" width="20" height="12"/>
           <image id="logo" bitmap="logo.png" left="7" top="8"/>
           <image id="wide" bitmap="logo.png" left="7" top="8" width="60"/>)"));
    RECT bar;
    dialog.GetStatusBar().GetWindowRect(&bar);
    const int iBar = bar.Height();
    ASSERT_GT(iBar, 0);
    const RECT design = dialog.Design();
    EXPECT_EQ(design, (RECT {0, 0, 400, 300 + iBar})) << "the status bar adds to the height";
    // Taking the bar off again gives the height the letters resolve against. The expectations
    // below use it, so they do not depend on how high the bar is.
    const int iHeight = design.bottom - iBar;
    // W-20 gives a width of 380, so the right edge is 5 + 380 = 385.
    EXPECT_EQ(Place(dialog, "b1"), (RECT {5, 3, 385, 13}));
    // The top is 300 - 30 = 270 and the height 300 - 100 = 200, so the bottom is 470. The control
    // runs past the client area and is not clipped to it.
    EXPECT_EQ(Place(dialog, "b2"), (RECT {350, iHeight - 30, 390, iHeight - 30 + iHeight - 100}));
    EXPECT_EQ(Place(dialog, "b3"), (RECT {190, iHeight / 2, 210, iHeight / 2 + 12}));
    // An unapplied control hides; "border" gives the client edge.
    EXPECT_FALSE(dialog.GetSkinControl("b4")->IsWindowVisible());
    EXPECT_TRUE(dialog.GetSkinControl("b1")->IsWindowVisible());
    EXPECT_NE(dialog.GetSkinControl("b2")->GetExStyle() & WS_EX_CLIENTEDGE, 0u);
    EXPECT_EQ(dialog.GetSkinControl("b1")->GetExStyle() & WS_EX_CLIENTEDGE, 0u);

    // Images take the picture's size where the layout gives none.
    TSkinControl* pRecord = nullptr;
    ASSERT_TRUE(dialog.FindSkinControl("logo", pRecord));
    EXPECT_EQ(pRecord->rcDesign, (RECT {7, 8, 37, 28}));
    ASSERT_TRUE(dialog.FindSkinControl("wide", pRecord));
    // The two sizes are filled in separately: the width of 60 comes from the layout, while the
    // missing height still comes from the 30 x 20 picture.
    EXPECT_EQ(pRecord->rcDesign, (RECT {7, 8, 67, 28}));

    // The minimum tracking size is the view's plus the frame.
    MINMAXINFO info {};
    dialog.SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 400 + 2 * GetSystemMetrics(SM_CXSIZEFRAME));
    EXPECT_EQ(info.ptMinTrackSize.y, 300 + GetSystemMetrics(SM_CYSIZEFRAME));
}

// The dialog is set up by hand because the skin lies in a subfolder, whereas Load writes to the
// fixture's folder. Both the file "Pic.PNG" and the layout file "Skin.xml" are spelt in another
// case than elsewhere.
TEST_F(SkinDialogLayoutTest, PicturesAreReadFromInsideTheSkinFolderWithoutRegardToCase)
{
    CLayoutDialog dialog(false);
    ASSERT_TRUE(dialog.Create(kSkinDialogLayoutTemplate));
    dialog.SetViewId("MainView");
    // The skin in a subfolder; logo.png lies beside it.
    const std::string sSkin = m_folder / "skin";
    ASSERT_EQ(mkdir(sSkin.c_str(), 0700), 0);
    WritePicture(sSkin + "/Pic.PNG", 30, 20, Qt::red);
    std::ofstream(sSkin + "/Skin.xml") << R"(<skin><view id="MainView" width="400" height="300">
        <image id="named" bitmap="pic.png" left="1" top="2"/>
        <image id="outside" bitmap="../logo.png" left="1" top="2"/></view></skin>)";
    ASSERT_TRUE(dialog.LoadSkinFromFolder(sSkin));
    dialog.PlaceSkinControls();
    TSkinControl* pRecord = nullptr;
    ASSERT_TRUE(dialog.FindSkinControl("named", pRecord));
    EXPECT_EQ(pRecord->rcDesign, (RECT {1, 2, 31, 22}));
    ASSERT_TRUE(dialog.FindSkinControl("outside", pRecord));
    // The file behind "../logo.png" does exist, written by SetUp, so it is its place outside the
    // skin folder that counts. The sizes that nothing supplied enter the rectangle as -1: right is
    // 1 - 1 = 0 and bottom is 2 - 1 = 1.
    EXPECT_EQ(pRecord->rcDesign, (RECT {1, 2, 0, 1})) << "no picture, no size";
}

TEST_F(SkinDialogLayoutTest, ASkinWhosePicturesExceedThePixelBudgetIsRefused)
{
    // One picture of the whole budget fits; a button's picture more does not.
    static_assert(CSkinDialog::kMaxSkinPixels == 4096 * 4096);
    WritePicture(m_folder / "big.png", 4096, 4096, Qt::white);
    WritePicture(m_folder / "dot.png", 1, 1, Qt::black);
    const std::string sBig = R"(<image id="big" bitmap="big.png" left="0" top="0"/>)";
    CLayoutDialog dialog(false);
    // 4096 x 4096 pixels use up the budget exactly, so the limit itself is still allowed. The 1 x
    // 1 picture added in the next load takes the sum one pixel over, which also shows that images
    // and button pictures are counted together.
    ASSERT_TRUE(Load(dialog, kView, sBig));
    EXPECT_FALSE(Load(dialog, kView, sBig + R"(<button id="b1" normal="dot.png" left="1" top="1"/>)"));
    TSkinControl* pRecord = nullptr;
    // The record from the earlier, accepted skin is still found after the refusal; what changes is
    // its applied flag.
    ASSERT_TRUE(dialog.FindSkinControl("big", pRecord));
    EXPECT_FALSE(pRecord->bApplied) << "the refused skin leaves nothing applied";
    // A skin within the budget loads again.
    EXPECT_TRUE(Load(dialog, kView, R"(<button id="b1" normal="dot.png" left="1" top="1"/>)"));
}

TEST_F(SkinDialogLayoutTest, AWindowWithAMenuGrowsByTheMenuBar)
{
    CLayoutDialog dialog(false);
    // The dialog is created here and not in Load because the menu has to be attached before the
    // skin sets the window size.
    ASSERT_TRUE(dialog.Create(kSkinDialogLayoutTemplate));
    dialog.SetViewId("MainView");
    CMenu menu;
    ASSERT_TRUE(menu.CreateMenu());
    ASSERT_TRUE(menu.AppendMenu(MF_STRING, 1, "&File"));
    ASSERT_TRUE(dialog.SetMenu(&menu));
    ASSERT_TRUE(Load(dialog, kView, ""));
    RECT window;
    dialog.GetWindowRect(&window);
    EXPECT_EQ(window.Height(), 300 + GetSystemMetrics(SM_CYMENU));
    // The menu is declared after the dialog and so is destroyed first; it is detached while both
    // still exist.
    dialog.SetMenu(nullptr);
}

// A list of the call or history pane: counts the set-ups placing asks for.
class CPaneList : public CWnd, public ISkinnedPaneList
{
public:
    void ApplySkin(SkinDocument& skin) override
    {
        ++m_iSetUps;
        m_pSkin = &skin;
    }
    int m_iSetUps = 0;
    const SkinDocument* m_pSkin = nullptr;
};

TEST_F(SkinDialogLayoutTest, TheCallAndHistoryListsSetThemselvesUpFromTheSkin)
{
    // The lists are declared before the dialog and so are destroyed after it, since the dialog
    // holds pointers to them.
    CPaneList lists[2];
    CLayoutDialog dialog(false);
    ASSERT_TRUE(dialog.Create(kSkinDialogLayoutTemplate));
    dialog.SetViewId("MainView");
    ASSERT_TRUE(lists[0].SubclassWindow(dialog.GetDlgItem(1001)->GetSafeHwnd()));
    ASSERT_TRUE(lists[1].SubclassWindow(dialog.GetDlgItem(1002)->GetSafeHwnd()));
    ASSERT_NE(dialog.AttachSkinControl(kSkinKindCallList, "ActiveCallList", &lists[0]), nullptr);
    ASSERT_NE(dialog.AttachSkinControl(kSkinKindHistoryList, "CallList1", &lists[1]), nullptr);
    ASSERT_TRUE(Load(dialog, kView,
        R"(<list id="ActiveCallList" left="1" top="1" width="50" height="50"/>
           <list id="CallList1" left="1" top="60" width="50" height="50"/>)"));
    for (const CPaneList& list : lists) {
        // Load places the controls once, so a count of one shows that placing sets up each list a
        // single time.
        EXPECT_EQ(list.m_iSetUps, 1);
        EXPECT_EQ(list.m_pSkin, &SkinDocument::GetInstance());
        EXPECT_TRUE(list.IsWindowVisible());
    }
    // The id is asked for in lower case although it was registered as "CallList1": ids are found
    // without regard to case.
    EXPECT_EQ(Place(dialog, "calllist1"), (RECT {1, 60, 51, 110}));
}

// The pane is a dialog of its own, attached to the outer one under a view id. The nested view
// element places the pane, and the elements inside that view place the pane's own controls.
TEST_F(SkinDialogLayoutTest, APaneFillsItsParentWithTheWidthAndHeightWords)
{
    CLayoutDialog dialog(false);
    CPane pane(&dialog);
    ASSERT_TRUE(dialog.Create(kSkinDialogLayoutTemplate));
    ASSERT_TRUE(pane.Create(kPaneTemplate, &dialog));
    dialog.SetViewId("MainView");
    dialog.AttachView("Start", &pane);
    pane.CreateSkinControl(1, "p1", 2001);
    ASSERT_TRUE(Load(dialog, kView,
        R"(<view id="Start" left="0" top="20" width="W" height="H-20"><button id="p1" left="R-30" top="1" width="20" height="10"/></view>)"));
    EXPECT_EQ(pane.GetParent(), &dialog);
    // H-20 is 300 - 20 = 280, so from a top of 20 the pane reaches down to 300.
    EXPECT_EQ(Place(dialog, "start"), (RECT {0, 20, 400, 300}));
    // Inside the pane the letters refer to the pane's own size: R-30 is 400 - 30 = 370. The top is
    // 1 and not 21, because it is measured from the pane's corner.
    EXPECT_EQ(Place(pane, "p1"), (RECT {370, 1, 390, 11}));
}

TEST_F(SkinDialogLayoutTest, TheCreditRowCentresTheVisibleTexts)
{
    CLayoutDialog dialog(false);
    // The widths are set before Load, as placing already lays out the row.
    m_credits[0].m_iTextWidth = 40;
    m_credits[1].m_iTextWidth = 50;
    m_credits[2].m_iTextWidth = 60;
    // The id "x" belongs to no registered control; the skin still has to load with it. The top of
    // 500 lies below the 300 high window, which does not matter to the centring.
    const std::string sCredits = R"(<text id="credits" left="1" top="500" width="5" height="14"/>
        <text id="freedays" left="1" top="500" width="5" height="14"/><ctrl id="x"/>)";
    ASSERT_TRUE(Load(dialog, R"(width="435" height="300")",
        sCredits + R"(<text id="buycredit" left="2" top="500" width="5" height="14"/>)"));
    // The row keeps each control's top and bottom; the layout's left and
    // width are not used.
    const auto row = [&] {
        return FormatText("%d-%d %d-%d %d-%d", Place(dialog, "credits").left, Place(dialog, "credits").right,
            Place(dialog, "freedays").left, Place(dialog, "freedays").right, Place(dialog, "buycredit").left,
            Place(dialog, "buycredit").right);
    };
    // The gaps are 20 wide, so the row takes 40 + 20 + 50 + 20 + 60 = 190. Its start is (435 -
    // 190) / 2 = 122, cut from 122.5, and each text begins 20 after the one before it ends.
    EXPECT_EQ(row(), "122-162 182-232 252-312");
    Resize(dialog, 535, 300);
    EXPECT_EQ(row(), "172-212 232-282 302-362") << "centred again after a resize";

    // A hidden control is skipped: 40 + 20 + 60 in 535.
    m_credits[1].ShowWindow(SW_HIDE);
    dialog.LayoutCreditRow();
    // The hidden text gives up its gap as well: the row is 120 wide and starts at (535 - 120) / 2
    // = 207. The last text follows at 207 + 40 + 20 = 267.
    EXPECT_EQ(Place(dialog, "credits").left, 207);
    EXPECT_EQ(Place(dialog, "buycredit").left, 267);
}

TEST_F(SkinDialogLayoutTest, ASkinWithoutTheCreditControlsLeavesThemAlone)
{
    CLayoutDialog dialog(false);
    ASSERT_TRUE(dialog.Create(kSkinDialogLayoutTemplate));
    dialog.SetViewId("MainView");
    ASSERT_TRUE(m_credits[0].SubclassWindow(dialog.GetDlgItem(1008)->GetSafeHwnd()));
    dialog.AttachSkinControl(20, "credits", &m_credits[0]);
    // A position set by hand before loading. The layout names no credit control, so neither
    // placing nor the row layout may move this one.
    m_credits[0].MoveWindow(3, 4, 50, 14, false);
    std::ofstream(m_folder / "skin.xml") << R"(<skin><view id="MainView" width="435" height="300"/></skin>)";
    ASSERT_TRUE(dialog.LoadSkinFromFolder(m_folder.Path()));
    dialog.PlaceSkinControls();
    dialog.RecalcLayout();
    EXPECT_EQ(Place(dialog, "credits"), (RECT {3, 4, 53, 18}));
}

TEST_F(SkinDialogLayoutTest, TheOfflineFaceDrawsTheTextBelowAndThePictureAboveTheCentre)
{
    CLayoutDialog dialog(false);
    ASSERT_TRUE(Load(dialog, R"(width="400" height="300" bkColor="#102030")",
        R"(<offlineimage id="off" bitmap="offline.png" width="100" height="50"/>
           <button id="b1" left="1" top="1" width="10" height="10"/>
           <button id="b2" left="1" top="20" width="10" height="10"/>
           <button id="b3" left="1" top="40" width="10" height="10"/>)"));
    TSkinControl* pRecords[3] = {};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(dialog.FindSkinControl(FormatText("b%d", i + 1), pRecords[i]));
    // The flags are set straight in the dialog's records. b1 is to vanish offline and return
    // online, b2 is to vanish and stay hidden, and b3 carries no flag and is to stay visible
    // throughout.
    pRecords[0]->bShownOnlyOnline = true;
    pRecords[1]->bShownOnlyOnline = true;
    pRecords[1]->bKeptHidden = true;
    TSkinControl* pCredits = nullptr;
    ASSERT_TRUE(dialog.FindSkinControl("credits", pCredits));
    // The layout does not mention the credits, so the record has to be marked as applied by hand
    // and the text shown, for its hiding to be visible at all.
    pCredits->bApplied = true;
    pCredits->bShownOnlyOnline = true;
    m_credits[0].ShowWindow(SW_SHOW);
    dialog.SetOfflineText("Offline");

    dialog.GoOffline();
    EXPECT_FALSE(dialog.IsOnline());
    EXPECT_FALSE(dialog.GetSkinControl("b1")->IsWindowVisible());
    EXPECT_FALSE(dialog.GetSkinControl("b2")->IsWindowVisible());
    EXPECT_TRUE(dialog.GetSkinControl("b3")->IsWindowVisible());
    EXPECT_FALSE(m_credits[0].IsWindowVisible());
    // Going offline again does nothing: a control shown meanwhile stays.
    dialog.GetSkinControl("b1")->ShowWindow(SW_SHOW);
    dialog.GoOffline();
    EXPECT_TRUE(dialog.GetSkinControl("b1")->IsWindowVisible());
    dialog.GetSkinControl("b1")->ShowWindow(SW_HIDE);

    // Client 400 x 300 less 20 around: centre 200, 150. In the default GUI
    // font (11 high) the fake DC's text is 5 pixels a character: 35 wide.
    CFakeDc dc(16);
    dialog.Draw(dc);
    // The text starts at 20 + (360 - 35) / 2 = 182. The picture is centred on x = 200, from 150 to
    // 250, and ends at 125, above the centre line of 150. The log writes colours with blue first,
    // so bkColor #102030 reads #302010.
    const std::vector<std::string> expected = {
        "FillRect 0,0,400,300 #302010",
        "Text 182,160 #000000 Offline",
        "Bitmap 100x50 150,75,250,125 from 0,0,100,50",
    };
    std::vector<std::string> drawn;
    // Other calls may be logged as well; just the lines that put something on the surface are
    // compared, in the order they were drawn.
    for (const std::string& sLine : dc.Log())
        if (sLine.rfind("FillRect", 0) == 0 || sLine.rfind("Text", 0) == 0 || sLine.rfind("Bitmap", 0) == 0)
            drawn.push_back(sLine);
    EXPECT_EQ(drawn, expected);
    dialog.GoOnline();
    EXPECT_TRUE(dialog.GetSkinControl("b1")->IsWindowVisible());
    EXPECT_FALSE(dialog.GetSkinControl("b2")->IsWindowVisible()) << "kept hidden";
    EXPECT_FALSE(m_credits[0].IsWindowVisible()) << "the credit row shows itself when its texts come";
    dialog.GetSkinControl("b1")->ShowWindow(SW_HIDE);
    dialog.GoOnline();
    EXPECT_FALSE(dialog.GetSkinControl("b1")->IsWindowVisible()) << "online twice acts once";
}

TEST_F(SkinDialogLayoutTest, ImagesFollowTheirAnchorsWithoutCentreYOrRelativeOnes)
{
    CLayoutDialog dialog(false);
    ASSERT_TRUE(Load(dialog, kView,
        R"(<image id="lr" bitmap="logo.png" left="10" top="10" width="30" height="20" anchor="left,right"/>
           <image id="lc" bitmap="logo.png" left="10" top="40" width="30" height="20" anchor="left,centerx"/>
           <image id="r" bitmap="logo.png" left="10" top="70" width="30" height="20" anchor="right"/>
           <image id="c" bitmap="logo.png" left="10" top="100" width="30" height="20" anchor="centerx"/>
           <image id="tb" bitmap="logo.png" left="10" top="130" width="30" height="20" anchor="top,bottom"/>
           <image id="b" bitmap="logo.png" left="10" top="160" width="30" height="20" anchor="bottom"/>
           <image id="cy" bitmap="logo.png" left="10" top="190" width="30" height="20" anchor="centery relativex"/>)"));
    const RECT design = dialog.Design();
    Resize(dialog, 600, 500);
    RECT grown;
    dialog.GetClientRect(&grown);
    // The growth is measured from the client area, since Resize sets the outer size of the window
    // and a frame could take part of it.
    const int dx = grown.Width() - design.Width();
    const int dy = grown.Height() - design.Height();
    ASSERT_GT(dx, 100);
    ASSERT_GT(dy, 100);
    CFakeDc dc;
    // Pictures have no window that could be moved. Their current rectangle is worked out while
    // painting, so one draw has to come before the records are read.
    dialog.Draw(dc);
    const struct
    {
        const char* pszId;
        RECT expected;
    } kCases[] = {
        {"lr", {10, 10, 40 + dx, 30}},
        {"lc", {10, 40, 40 + dx / 2, 60}},
        {"r", {10 + dx, 70, 40 + dx, 90}},
        {"c", {10 + dx / 2, 100, 40 + dx / 2, 120}},
        {"tb", {10, 130, 40, 150 + dy}},
        {"b", {10, 160 + dy, 40, 180 + dy}},
        {"cy", {10, 190, 40, 210}},
    };
    for (const auto& c : kCases) {
        TSkinControl* pRecord = nullptr;
        ASSERT_TRUE(dialog.FindSkinControl(c.pszId, pRecord)) << c.pszId;
        EXPECT_EQ(pRecord->rcCurrent, c.expected) << c.pszId;
    }
}

TEST_F(SkinDialogLayoutTest, MaskModeShapesTheWindowUntilASkinWithoutIt)
{
    // A 40 x 30 picture whose left half is the mask colour.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::green);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 20; ++x)
            picture.setPixel(x, y, qRgb(255, 0, 255));
    picture.save(QString::fromStdString(m_folder / "shape.bmp"), "BMP");
    CLayoutDialog dialog(false);
    ASSERT_TRUE(Load(dialog, R"(bitmap="shape.bmp" bkmode="mask" maskcolor="#FF00FF")", ""));
    QWidget* pWidget = CWindowRecord::Find(dialog.GetSafeHwnd())->m_pWidget;
    EXPECT_EQ(pWidget->size(), QSize(40, 30)) << "sized to the picture";
    // The mask colour covers columns 0 to 19, so the visible region starts at x = 20 and is 20
    // wide and 30 high.
    EXPECT_EQ(pWidget->mask().boundingRect(), QRect(20, 0, 20, 30));
    EXPECT_EQ(dialog.GetStyle() & WS_CAPTION, 0u);

    // The same dialog gets the new skin, because the region belongs to the window and would stay
    // on it if loading did not take it off.
    ASSERT_TRUE(Load(dialog, R"(bitmap="shape.bmp" bkmode="stretch" width="100" height="60")", ""));
    EXPECT_TRUE(pWidget->mask().isEmpty()) << "the region is gone";
}

TEST_F(SkinDialogLayoutTest, ImageLinksShowTheHandAndOpenOnAClick)
{
    std::vector<std::string> opened;
    SetShellOpener([&](const std::string& sTarget, std::string&) {
        opened.push_back(sTarget);
        return true;
    });
    CLayoutDialog dialog(false);
    ASSERT_TRUE(Load(dialog, kView,
        R"(<image id="logo" bitmap="logo.png" left="50" top="60" hyperlink="https://Example.TEST/Offers"/>
           <image id="plain" bitmap="logo.png" left="150" top="60"/>)"));
    // The first paint puts the pictures where they stand.
    CFakeDc dc;
    dialog.Draw(dc);
    // One point in the linked picture, one in the picture without a link and one on the bare
    // background. A press and a release are sent for each, and just the first may open something.
    for (const POINT point : {POINT {55, 65}, POINT {155, 65}, POINT {5, 5}}) {
        dialog.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(point.x, point.y));
        dialog.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(point.x, point.y));
    }
    // The target arrives in lower case as a whole, the path as well as the host.
    EXPECT_EQ(opened, std::vector<std::string> {"https://example.test/offers"});

    QWidget* pWidget = CWindowRecord::Find(dialog.GetSafeHwnd())->m_pWidget;
    QTest::mouseMove(pWidget, QPoint(55, 65));
    PumpUntilIdle();
    EXPECT_EQ(pWidget->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(pWidget, QPoint(155, 65));
    PumpUntilIdle();
    EXPECT_NE(pWidget->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(SkinDialogLayoutTest, TheBannerIsPlacedHiddenAndAskedForTheBannerPage)
{
    const TSkinControlNew pfnBefore = RegisterSkinControlClass(kSkinKindBrowser, &NewBrowser);
    CRecordingBrowser::Log().clear();
    {
        CLayoutDialog dialog(false);
        ASSERT_TRUE(Load(dialog, kView, R"(<browser id="banner" left="C-160" top="B-62" width="320" height="60"/>)"));
        CWnd* pBanner = dialog.GetSkinControl("banner");
        ASSERT_NE(pBanner, nullptr);
        // C-160 is 200 - 160 = 40 and B-62 is 300 - 62 = 238; adding the size of 320 x 60 gives
        // 360 and 298.
        EXPECT_EQ(Place(dialog, "banner"), (RECT {40, 238, 360, 298}));
        EXPECT_FALSE(pBanner->IsWindowVisible()) << "shown once the page loaded";
        dialog.SendMessage(WM_EXITSIZEMOVE);
        // Comparing the whole log also shows that loading and placing navigate once and that the
        // end of a move is passed on to the view.
        EXPECT_EQ(CRecordingBrowser::Log(),
            (std::vector<std::string> {"navigate " + GetClientUrl()
                    + "/banner/banner.aspx?username=&language=&curcy=&balance=&condition=",
                "moved"}));
    }
    RegisterSkinControlClass(kSkinKindBrowser, pfnBefore);
}

TEST_F(SkinDialogLayoutTest, RepaintsDecodeEachPictureOnce)
{
    CLayoutDialog dialog(false);
    ASSERT_TRUE(Load(dialog, R"(width="400" height="300" bitmap="back.bmp" bkmode="tile")",
        R"(<image id="a" bitmap="logo.png" left="1" top="1"/><image id="b" bitmap="logo.png" left="100" top="1"/>
           <image id="c" bitmap="back.bmp" left="1" top="100"/>)"));
    const int iBefore = dialog.GetImageDecodeCount();
    for (int i = 0; i < 100; ++i) {
        CFakeDc dc;
        dialog.Draw(dc);
    }
    // logo.png and back.bmp, once each (the background is the dialog's own).
    EXPECT_LE(dialog.GetImageDecodeCount() - iBefore, 2);
    EXPECT_EQ(dialog.GetImageDecodeCount(), 2);
    // The tiled background: 400 x 300 in 40 x 30 tiles, then the .bmp
    // picture copied as a bitmap, the others drawn.
    CFakeDc dc;
    dialog.Draw(dc);
    int iBlits = 0;
    for (const std::string& sLine : dc.Log())
        iBlits += sLine.rfind("BitBlt", 0) == 0;
    // Ten columns of 40 and ten rows of 30 cover the 400 x 300 background in 100 copies; picture
    // "c" adds one more.
    EXPECT_EQ(iBlits, 100 + 1);
    const auto has = [&](const std::string& sLine) {
        return std::find(dc.Log().begin(), dc.Log().end(), sLine) != dc.Log().end();
    };
    // The last tile, which shows that the tiling reaches the lower right corner.
    EXPECT_TRUE(has("BitBlt 360,270,400,300 from 0,0 rop 00CC0020"));
    EXPECT_TRUE(has("BitBlt 1,100,41,130 from 0,0 rop 00CC0020"));
    EXPECT_TRUE(has("Bitmap 30x20 100,1,130,21 from 0,0,30,20"));
}

} // namespace
} // namespace Zeq::Ng
