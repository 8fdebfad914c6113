/*
 * Checks how a dialog binds its controls to skin records, fills those records from an XML layout
 * and releases them again. The fixture opens a main dialog and a child pane from small dialog
 * templates and swaps counting control makers into the shared class table. Tests register
 * controls, apply a layout through the main dialog and compare the resulting records, often as one
 * formatted line. Ids match in any letter case, because records keep them in lower case. The
 * loader tests feed the same path from an archive, a folder and the built-in resource. The class
 * table and the skin archive folder are shared state, so the fixture puts both back after a test.
 */
#include "ui/skin/SkinDialog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "desktop/translation/Translator.h"
#include "framework/core/FormatText.h"
#include "platform/TestFolder.h"
#include "platform/ui/Resources.h"
#include "platform/ui/SysColors.h"
#include "platform/ui/testing/UiTest.h"
#include "resources/ClientResources.h"
#include "ui/skin/SkinButton2.h"
#include "ui/skin/SkinControlKinds.h"
#include "ui/skin/SkinDocument.h"
#include "ui/skin/SkinHyperlink.h"
#include "ui/skin/base/BitmapFunctions.h"
#include "ui/skin/base/XmlDocument.h"
#include "ui/skin/tools/SkinZipWriter.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// These ids tie the dialogs to their templates: a number given to CTestSkinDialog has to appear in
// kSkinDialogDialogs, or Open has no template to build from.
constexpr UINT kMainTemplate = 7100;
constexpr UINT kSkinDialogPaneTemplate = 7101;

// The control ids are what the tests pass to CreateSkinControl, and the window class has to suit
// the kind bound to it: 1002 is a trackbar because kind 14 is a slider, 1003 a check box for kind
// 25. The texts of 1005 and 1006 also serve the translation test.
const TDialogItemTemplate kMainItems[] = {
    {"Button", "OK", 1001, WS_CHILD | WS_VISIBLE, 0, 4, 4, 40, 14},
    {"msctls_trackbar32", "", 1002, WS_CHILD | WS_VISIBLE, 0, 4, 20, 40, 14},
    {"Button", "Remember", 1003, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 0, 4, 36, 60, 10},
    {"Edit", "", 1004, WS_CHILD | WS_VISIBLE, 0, 4, 50, 60, 12},
    {"Button", "Pane only", 1005, WS_CHILD | WS_VISIBLE, 0, 4, 64, 40, 14},
    {"Button", "B", 1006, WS_CHILD | WS_VISIBLE, 0, 50, 4, 40, 14},
    {"Static", "", 1007, WS_CHILD | WS_VISIBLE, 0, 50, 20, 40, 14},
};
// Item 2003 is registered as "ok", the same id the main dialog uses for 1001. That lets a test see
// that the main view's OK element does not touch the pane's record of that name.
const TDialogItemTemplate kSkinDialogPaneItems[] = {
    {"Button", "Pane", 2001, WS_CHILD | WS_VISIBLE, 0, 4, 4, 40, 14},
    {"Button", "Pane 2", 2002, WS_CHILD | WS_VISIBLE, 0, 4, 20, 40, 14},
    {"Button", "OK", 2003, WS_CHILD | WS_VISIBLE, 0, 4, 36, 40, 14},
};
// The pane template has WS_CHILD, so it needs a parent window: the main dialog must be open before
// the pane is. The main template is a popup and opens without a parent.
const TDialogTemplate kSkinDialogDialogs[] = {
    {kMainTemplate, WS_POPUP | WS_CAPTION, 0, 0, 0, 200, 160, "Skinned", "", "MS Shell Dlg", 8, 0, kMainItems,
        std::size(kMainItems)},
    {kSkinDialogPaneTemplate, WS_CHILD | WS_VISIBLE, 0, 0, 0, 150, 100, "", "", "MS Shell Dlg", 8, 0, kSkinDialogPaneItems,
        std::size(kSkinDialogPaneItems)},
};
// The tables carry dialogs and nothing else; the other two lists are null with a count of zero.
const TResourceTables kSkinDialogTables = {nullptr, 0, kSkinDialogDialogs, std::size(kSkinDialogDialogs), nullptr, 0};

// Objects of the stand-in classes alive now, and how many were deleted.
int g_iLive = 0;
// Counts deletions separately from g_iLive. SetUp sets both to zero, so the numbers a test reads
// cover its own objects.
int g_iDeleted = 0;

// Construction and destruction move the counters, so an object that leaks shows as a live count
// too high and one deleted twice as a live count too low. The destructor overrides a virtual one,
// so deletion through a CWnd pointer is counted too.
class CCounted : public CWnd
{
public:
    CCounted() { ++g_iLive; }
    ~CCounted() override
    {
        --g_iLive;
        ++g_iDeleted;
    }
};

// Stands in for a control class another issue builds: binds like any.
CWnd* NewCounted(CWnd&, UINT)
{
    // The object comes back without a window and the arguments are unused; registration ties it to
    // the template control with the given id.
    return new CCounted;
}

// Stands in for the wide edit: its own child window with the given id.
CWnd* NewOwnWindow(CWnd& dialog, UINT uiId)
{
    auto* pControl = new CCounted;
    // The child window is made here with the caller's id, so no template item is needed. That is
    // why the tests can use 3001, an id that appears in no template.
    pControl->Create("Edit", "", WS_CHILD | WS_VISIBLE, RECT {0, 0, 50, 20}, &dialog, uiId);
    return pControl;
}

// The banner's view deletes itself with its window.
class CSelfDeleting : public CCounted
{
protected:
    // Runs after the window is gone, as the object's last call. The object must therefore come
    // from new, and nothing else may delete it once its window exists, or g_iDeleted would count
    // it twice.
    void PostNcDestroy() override { delete this; }
};

// The view starts hidden with an empty rectangle: the style lacks WS_VISIBLE and RECT {} is all
// zeros. Its place and size come from the layout, as the banner's height of 60 in the record
// shows.
CWnd* SkinDialogNewBrowser(CWnd& dialog, UINT uiId)
{
    auto* pView = new CSelfDeleting;
    pView->Create("Static", "", WS_CHILD, RECT {}, &dialog, uiId);
    return pView;
}

CWnd* NewNothing(CWnd&, UINT)
{
    // Plays a class that fails to build its control, so the dialog has to cope with null from a
    // maker.
    return nullptr;
}

// Opens a path to the members the tests must read: the view's placement, the image table and the
// source of the last skin. It adds no state and overrides nothing, so the behaviour under test
// stays that of CSkinDialog.
class CTestSkinDialog : public CSkinDialog
{
public:
    CTestSkinDialog(UINT uiTemplate, bool bMain, CWnd* pParent = nullptr)
        : CSkinDialog(uiTemplate, bMain, pParent)
    {
    }
    // Creates the window at once and returns, without a modal loop, so a test can work on the
    // dialog straight away. The result must be checked before controls are bound, since binding
    // looks for child windows.
    bool Open() { return Create(m_uiTemplateId, m_pParentWnd); }

    std::string View() const
    {
        // Each place is printed as base:offset, the base being the code of the letter in the
        // layout. The tests compare the whole string, so a change of format here means changing
        // them too.
        return FormatText("view %d:%d %d:%d %d:%d %d:%d bk=%06x mask=%06x image=%s mode=%u caption=%d",
            m_iViewLeftBase, m_iViewLeft, m_iViewTopBase, m_iViewTop, m_iViewWidthBase, m_iViewWidth,
            m_iViewHeightBase, m_iViewHeight, m_bkColor, m_viewMaskColor, m_sViewBkImage.c_str(), m_uiViewBkMode,
            m_bViewCaption);
    }
    std::vector<std::string> Ids()
    {
        std::vector<std::string> ids;
        // The ids come in the order ForEachSkinControl visits the records. The expected lists in
        // the tests are sorted by id, so they check that order as well as the contents.
        ForEachSkinControl([&](TSkinControl& record) { ids.push_back(record.sId); });
        return ids;
    }
    bool HasImage(const std::string& sId)
    {
        TSkinRow* pRow = nullptr;
        // Get reports success as 1, and the row itself is not needed, so pRow is just a place for
        // it to write to.
        return m_images.Get(sId, pRow) == 1;
    }
    int32_t Source() const { return m_iSkinSource; }
    const std::string& SourcePath() const { return m_sSkinSourcePath; }
};

// One record as a line: kind, id, applied; bases:values; anchors; colours
// with their given flags; fonts; caption place; text; images and flags.
std::string Dump(const TSkinControl& r)
{
    // A COLORREF keeps blue in the high byte, so "#FF0000" in a layout prints as 0000ff and
    // "1,2,3" as 030201. The number after a slash tells whether the layout gave that colour; 0
    // marks a default or a value taken over from another colour.
    return FormatText("%d %s applied=%d L%d:%d T%d:%d W%d:%d H%d:%d anchor=%03x c1=%06x/%d c2=%06x/%d c3=%06x/%d "
                      "hover=%06x/%d bk1=%06x bk2=%06x sel=%06x/%06x fs=%d/%d fn='%s' tl=%d m=%d,%d text='%s' "
                      "img=%s,%s orient=%d item=%d caption=%d border=%d fix=%d hand=%d link=%s",
        r.iKind, r.sId.c_str(), r.bApplied, r.iLeftBase, r.iLeft, r.iTopBase, r.iTop, r.iWidthBase, r.iWidth,
        r.iHeightBase, r.iHeight, r.uiAnchor, r.textColor1, r.bColor1Given, r.textColor2, r.bColor2Given,
        r.textColor3, r.bColor3Given, r.hoverTextColor, r.bHoverColorGiven, r.bkColor1, r.bkColor2,
        r.selectedTextColor, r.selectedBkColor, r.iFontSize, r.iFontSizePressed, r.sFontName.c_str(),
        r.iTextLocation, r.iHorizontalMargin, r.iVerticalMargin, r.sText.c_str(), r.sNormalImage.c_str(),
        r.sPressedImage.c_str(), r.iOrientation, r.iItemHeight, r.bCaption, r.bBorder, r.bFixText, r.bHandCursor,
        r.sHyperlink.c_str());
}

// The layout most tests apply: a main view, its pane "Pane" and another
// pane "Other".
constexpr const char* kLayout = R"(<?xml version="1.0"?>
<Skin version="3">
  <!-- A comment between elements changes nothing. -->
  <View id="MainView" left="C-200" top="20" width="435" height="560" bkColor="16,32,48" bitmap="Main.BMP"
        bkmode="Mask" caption="Yes">
    <Button id="OK" left="C-75" right="C+75" top="B-40" bottom="B-10" anchor="Left|Right,bottom"
            textcolor="#FF0000" color3="1,2,3" textcolorhover="#GG0000" fontsize="9" fzp="-11" FontName="DejaVu Sans"
            text="Call Now" tl="TC" normal="Ok.PNG" pressed="ok_down.png" cursor="HAND" fixtext="on" htm="4" vtm="-2"/>
    <Slider id="Volume" left="w-30" top="5" width="20" height="h-40" orientation="BT" bkColor1="0,128,255"
            anchor="right,top,bottom"/>
    <check ID="Remember" text="Keep Me" bkColor="#00ff00" border="TRUE" caption="no"/>
    <Button id="Name" left="1" top="1"/>
    <List id="ActiveCallList" itemheight="18" caption="true" selectedbkcolor="#010203"/>
    <List id="contacts" type="ContactList" left="0"/>
    <Button id="a"/>
    <Glow id="b" left="33"/>
    <Slider id="s"/>
    <Glow id="remember" left="44"/>
    <text id="Credits" left="12"/>
    <Image id="Logo" bitmap="logo.png" left="5" top="6" hyperlink="HTTP://Example.TEST/a"/>
    <Image id="#deco" bitmap="deco.png"/>
    <OfflineImage id="Offline" bitmap="off.png" width="100" height="50"/>
    <Browser id="Banner" left="0" top="B-60" width="320" height="60"/>
    <View id="Pane" left="0" top="100" width="W" height="H-100" bkColor="#FFFFFF">
      <Button id="PaneButton" left="1" top="2" width="3" height="4"/>
      <Button id="PaneOnly" left="3"/>
      <Image id="PaneLogo" bitmap="p.png" left="7"/>
    </View>
    <View id="Other">
      <Button id="PaneButton2" left="5"/>
      <Image id="OtherImage" bitmap="o.png"/>
    </View>
  </View>
</Skin>)";

// Holds one main dialog and one pane for each test. The order matters: makers are registered
// first, the counters are cleared, and then the main window opens before its child.
class SkinDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Resources::InstallClientResources();
        SetResourceTables(&kSkinDialogTables);
        SkinDocument::GetInstance().Load();
        // Registering returns the maker that was there before. It is kept so that TearDown can put
        // it back; otherwise tests in the same process would go on building counted objects.
        m_pfnEdit = RegisterSkinControlClass(2, &NewCounted);
        m_pfnCallList = RegisterSkinControlClass(kSkinKindCallList, &NewCounted);
        m_pfnEditW = RegisterSkinControlClass(kSkinKindEditW, &NewOwnWindow);
        m_pfnBrowser = RegisterSkinControlClass(kSkinKindBrowser, &SkinDialogNewBrowser);
        g_iLive = 0;
        g_iDeleted = 0;
        ASSERT_TRUE(m_main.Open());
        // The view id picks which View element of a layout belongs to this dialog. The pane gets
        // its own id later, through AttachView.
        m_main.SetViewId("MainView");
        ASSERT_TRUE(m_pane.Open());
    }
    void TearDown() override
    {
        RegisterSkinControlClass(2, m_pfnEdit);
        RegisterSkinControlClass(kSkinKindCallList, m_pfnCallList);
        RegisterSkinControlClass(kSkinKindEditW, m_pfnEditW);
        RegisterSkinControlClass(kSkinKindBrowser, m_pfnBrowser);
        // The pane goes first because it is a child of the main window. The queue is then emptied,
        // so that messages still waiting for these windows are not left to the next test.
        m_pane.DestroyWindow();
        m_main.DestroyWindow();
        PumpUntilIdle();
        Resources::InstallClientResources();
        // Loading a skin from an archive changes this process-wide folder, so the value kept from
        // before SetUp is written back.
        SkinArchiveFolder() = m_sSavedFolder;
    }

    // The controls most tests register, the pane attached as "Pane".
    void RegisterAll()
    {
        // The ASSERT macros leave a function by a plain return, so this helper has to stay void.
        // Registering comes before Apply because an element such as Button fills a record that
        // exists and does not create one.
        ASSERT_NE(m_main.CreateSkinControl(1, "OK", 1001), nullptr);
        ASSERT_NE(m_main.CreateSkinControl(14, "Volume", 1002), nullptr);
        ASSERT_NE(m_main.CreateSkinControl(25, "Remember", 1003), nullptr);
        ASSERT_NE(m_main.CreateSkinControl(2, "Name", 1004), nullptr);
        ASSERT_NE(m_main.CreateSkinControl(1, "PaneOnly", 1005), nullptr);
        ASSERT_NE(m_main.CreateSkinControl(1, "b", 1006), nullptr);
        ASSERT_NE(m_main.AttachSkinControl(7, "ActiveCallList", &m_callList), nullptr);
        ASSERT_NE(m_main.AttachSkinControl(6, "contacts", &m_contactList), nullptr);
        ASSERT_NE(m_main.AttachSkinControl(20, "credits", &m_credits), nullptr);
        // Attaching makes the pane part of the main dialog's skin: from here on, a single
        // ApplySkin on the main dialog also fills the pane's records.
        ASSERT_NE(m_main.AttachView("Pane", &m_pane), nullptr);
        ASSERT_NE(m_pane.CreateSkinControl(1, "PaneButton", 2001), nullptr);
        ASSERT_NE(m_pane.CreateSkinControl(1, "PaneButton2", 2002), nullptr);
        // The same id as the main dialog's button is accepted, because each dialog keeps its own
        // table of ids.
        ASSERT_NE(m_pane.CreateSkinControl(1, "ok", 2003), nullptr);
    }

    bool Apply(const std::string& sLayout)
    {
        // The parsed document lives just for this call, so the records must hold their own values
        // afterwards. A text that does not parse gives false before the dialog is touched.
        CXmlDocument document;
        return document.LoadXml(sLayout) && m_main.ApplySkin(document);
    }

    std::string DumpOf(CSkinDialog& dialog, const std::string& sId)
    {
        TSkinControl* pRecord = nullptr;
        return dialog.FindSkinControl(sId, pRecord) ? Dump(*pRecord) : "<none>";
    }

    TSkinControlNew m_pfnEdit = nullptr;
    TSkinControlNew m_pfnCallList = nullptr;
    TSkinControlNew m_pfnEditW = nullptr;
    TSkinControlNew m_pfnBrowser = nullptr;
    // The initialiser runs when the fixture is constructed, before SetUp loads a skin and may
    // change the folder.
    std::string m_sSavedFolder = SkinArchiveFolder();
    // These windowless objects belong to the test, not to the dialog. They are declared before the
    // dialogs, so they are destroyed after them and the attached pointers stay valid for as long
    // as a dialog can use them.
    CWnd m_callList;
    CWnd m_contactList;
    CWnd m_credits;
    CTestSkinDialog m_main {kMainTemplate, true};
    // Declared after its parent, so it is destroyed before it.
    CTestSkinDialog m_pane {kSkinDialogPaneTemplate, false, &m_main};
};

// Hand-written from the layout above. Defaults: colours of the fixed system
// table (window text 000000, window ffffff, highlight text ffffff,
// highlight d77800).
TEST_F(SkinDialogTest, ApplySkinFillsTheRecordsOfTheView)
{
    RegisterAll();
    ASSERT_TRUE(Apply(kLayout));
    // The system colours are formatted as Dump prints them, so the expected strings do not depend
    // on the colour values in force.
    const std::string sHighlight = FormatText("%06x/%06x", GetSysColor(COLOR_HIGHLIGHTTEXT), GetSysColor(COLOR_HIGHLIGHT));
    const std::string sWindow = FormatText("%06x", GetSysColor(COLOR_WINDOW));
    const std::string sText = FormatText("%06x", GetSysColor(COLOR_WINDOWTEXT));
    // The place of "ok" comes from opposite edges: left C-75 and right C+75 give base 5, offset
    // -75 and width 75 - (-75) = 150; top B-40 and bottom B-10 give base 4, offset -40 and height
    // 30. The anchor bits are left 1, right 2, top 4 and bottom 8, so "Left|Right,bottom" makes 1
    // + 2 + 8 = 00b and the slider's right,top,bottom makes 00e.
    const struct
    {
        const char* pszId;
        // For "ok", the second colour is not given and follows the first, while the hover colour
        // "#GG0000" does not parse and stays at the default. Font size 9 is stored as -9, and -11
        // is kept as it stands. On "remember", bkColor sets both background colours; on the
        // slider, bkColor1 sets just the first.
        std::string sExpected;
    } cases[] = {
        {"ok",
            FormatText("1 ok applied=1 L5:-75 T4:-40 W0:150 H0:30 anchor=00b c1=0000ff/1 c2=0000ff/0 c3=030201/1 "
                 "hover=%s/0 bk1=%s bk2=%s sel=%s fs=-9/-11 fn='dejavu sans' tl=3 m=4,-2 text='Call Now' "
                 "img=ok.png,ok_down.png orient=0 item=-1 caption=0 border=0 fix=1 hand=1 link=",
                sText.c_str(), sWindow.c_str(), sWindow.c_str(), sHighlight.c_str())},
        {"volume",
            FormatText("14 volume applied=1 L6:-30 T0:5 W0:20 H7:-40 anchor=00e c1=%s/0 c2=%s/0 c3=%s/0 hover=%s/0 "
                 "bk1=ff8000 bk2=%s sel=%s fs=-1/-1 fn='' tl=0 m=0,0 text='' img=, orient=4 item=-1 caption=0 "
                 "border=0 fix=0 hand=0 link=",
                sText.c_str(), sText.c_str(), sText.c_str(), sText.c_str(), sWindow.c_str(), sHighlight.c_str())},
        // The second element of its id, an unknown one after a slider, is
        // no check box: the first one's values stay.
        {"remember",
            FormatText("25 remember applied=1 L0:-1 T0:-1 W0:-1 H0:-1 anchor=000 c1=%s/0 c2=%s/0 c3=%s/0 hover=%s/0 "
                 "bk1=00ff00 bk2=00ff00 sel=%s fs=-1/-1 fn='' tl=0 m=0,0 text='Keep Me' img=, orient=0 item=-1 "
                 "caption=0 border=1 fix=0 hand=0 link=",
                sText.c_str(), sText.c_str(), sText.c_str(), sText.c_str(), sHighlight.c_str())},
        // A `Button` element for an edit field changes nothing.
        {"name",
            FormatText("2 name applied=0 L0:-1 T0:-1 W0:-1 H0:-1 anchor=000 c1=%s/0 c2=%s/0 c3=%s/0 hover=%s/0 "
                 "bk1=%s bk2=%s sel=%s fs=-1/-1 fn='' tl=0 m=0,0 text='' img=, orient=0 item=-1 caption=0 "
                 "border=0 fix=0 hand=0 link=",
                sText.c_str(), sText.c_str(), sText.c_str(), sText.c_str(), sWindow.c_str(), sWindow.c_str(),
                sHighlight.c_str())},
        {"activecalllist",
            FormatText("7 activecalllist applied=1 L0:-1 T0:-1 W0:-1 H0:-1 anchor=000 c1=%s/0 c2=%s/0 c3=%s/0 hover=%s/0 "
                 "bk1=%s bk2=%s sel=%06x/030201 fs=-1/-1 fn='' tl=0 m=0,0 text='' img=, orient=0 item=18 "
                 "caption=1 border=0 fix=0 hand=0 link=",
                sText.c_str(), sText.c_str(), sText.c_str(), sText.c_str(), sWindow.c_str(), sWindow.c_str(),
                GetSysColor(COLOR_HIGHLIGHTTEXT))},
        {"logo",
            FormatText("10 logo applied=1 L0:5 T0:6 W0:-1 H0:-1 anchor=000 c1=%s/0 c2=%s/0 c3=%s/0 hover=%s/0 "
                 "bk1=%s bk2=%s sel=%s fs=-1/-1 fn='' tl=0 m=0,0 text='' img=logo.png, orient=0 item=-1 caption=0 "
                 "border=0 fix=0 hand=0 link=http://example.test/a",
                sText.c_str(), sText.c_str(), sText.c_str(), sText.c_str(), sWindow.c_str(), sWindow.c_str(),
                sHighlight.c_str())},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DumpOf(m_main, c.pszId), c.sExpected) << c.pszId;

    // Short checks of the other records.
    TSkinControl* pRecord = nullptr;
    // The lookup is in upper case and the layout says "contacts", so this also checks that case
    // does not matter. The element is a List, and its type attribute makes it fit the kind-6
    // record.
    ASSERT_TRUE(m_main.FindSkinControl("CONTACTS", pRecord));
    EXPECT_EQ(pRecord->iKind, kSkinKindContactList);
    EXPECT_TRUE(pRecord->bApplied);
    ASSERT_TRUE(m_main.FindSkinControl("b", pRecord));
    EXPECT_TRUE(pRecord->bApplied) << "an unknown element takes the kind before it";
    // The Button "a" before it is registered nowhere, yet it still sets the kind that the Glow
    // element takes. The record "b" is a button, so the kinds agree and left becomes 33.
    EXPECT_EQ(pRecord->iLeft, 33);
    ASSERT_TRUE(m_main.FindSkinControl("credits", pRecord));
    EXPECT_EQ(pRecord->iLeft, 12);
    // No test code registered this id: the layout's own element made the record.
    ASSERT_TRUE(m_main.FindSkinControl("offline", pRecord));
    EXPECT_EQ(pRecord->iKind, kSkinKindOfflineImage);
    EXPECT_EQ(pRecord->iWidth, 100);
    EXPECT_EQ(pRecord->sNormalImage, "off.png");
    ASSERT_TRUE(m_main.FindSkinControl("pane", pRecord));
    EXPECT_EQ(pRecord->iKind, kSkinKindView);

    // C-200 becomes base 5 with offset -200, and plain numbers have base 0. The colour 16,32,48 is
    // 10,20,30 in hex and prints as 302010 with blue first; the mask colour follows it because
    // none is given.
    EXPECT_EQ(m_main.View(), "view 5:-200 0:20 0:435 0:560 bk=302010 mask=302010 image=main.bmp mode=4 caption=1");
    // The pane's place comes from its View element inside the main view: width "W" is base 6 with
    // offset 0, and "H-100" is base 7 with offset -100.
    EXPECT_EQ(m_pane.View(), "view 0:0 0:100 6:0 7:-100 bk=ffffff mask=ffffff image= mode=0 caption=0");
}

// A link takes the colours its element gives.
TEST_F(SkinDialogTest, HyperlinksTakeTheGivenColours)
{
    // Kind 11 is bound to the static control 1007. The cast below proves that the record holds a
    // real hyperlink class, whose current colour can be asked for.
    TSkinControl* pRecord = m_main.CreateSkinControl(11, "link", 1007);
    ASSERT_NE(pRecord, nullptr);
    auto* pLink = dynamic_cast<CSkinHyperlink*>(pRecord->pControl);
    ASSERT_NE(pLink, nullptr);
    ASSERT_TRUE(Apply(R"(<Skin><View id="MainView" width="200" height="100">
      <Hyperlink id="link" left="1" top="2" width="90" height="16" textcolor="#FFFFFF" textcolorhover="#FFE9A8"
                 color2="#D8CCF5"/>
    </View></Skin>)"));
    // Applying a layout fills the records; this step carries them over to the windows. The link
    // also needs its size of 90 by 16 for the mouse point used next.
    m_main.PlaceSkinControls();
    EXPECT_EQ(pLink->GetCurrentColor(), RGB(0xFF, 0xFF, 0xFF));
    // The point (2, 2) is in the link's own coordinates and inside its area, so the link turns to
    // its hover colour. The layout gives color2 a third value, so a mix-up of the colours would
    // show.
    pLink->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
    EXPECT_EQ(pLink->GetCurrentColor(), RGB(0xFF, 0xE9, 0xA8));
}

TEST_F(SkinDialogTest, ElementsApplyByDepthAndParserRecordsByParentView)
{
    RegisterAll();
    ASSERT_TRUE(Apply(kLayout));
    // Tells apart a record that exists from one the layout has filled: a registered id without a
    // matching element gives false here, just as an unknown id does.
    const auto applied = [](CSkinDialog& dialog, const char* pszId) {
        TSkinControl* pRecord = nullptr;
        return dialog.FindSkinControl(pszId, pRecord) && pRecord->bApplied;
    };
    // Main-view elements never reach a pane, pane elements never the main
    // window; a pane element under another pane's view applies.
    EXPECT_TRUE(applied(m_main, "ok"));
    // The pane does have a record "ok", so false here means that the main view's element left it
    // alone, not that the id is unknown.
    EXPECT_FALSE(applied(m_pane, "ok"));
    EXPECT_FALSE(applied(m_main, "paneonly"));
    EXPECT_TRUE(applied(m_pane, "panebutton"));
    // Its element stands under the view "Other", not "Pane". Both views lie one level down, and
    // for registered controls the level decides.
    EXPECT_TRUE(applied(m_pane, "panebutton2"));
    EXPECT_EQ(m_pane.GetDepth(), 1);
    EXPECT_EQ(m_pane.GetViewId(), "pane");

    // Images, browsers and offline images only under their parent view's
    // id; "#" ids make none.
    EXPECT_EQ(m_main.Ids(), (std::vector<std::string> {"activecalllist", "b", "banner",
                                "contacts", "credits", "logo", "name", "offline", "ok", "pane", "paneonly",
                                "remember", "volume"}));
    // "OtherImage" is absent: unlike a button, an Image makes a record just where its parent
    // view's id is the dialog's own. "panelogo" passes that test.
    EXPECT_EQ(m_pane.Ids(), (std::vector<std::string> {"ok", "panebutton", "panebutton2", "panelogo"}));
    EXPECT_TRUE(m_main.HasImage("logo"));
    EXPECT_TRUE(m_pane.HasImage("panelogo"));
    EXPECT_FALSE(m_main.HasImage("#deco"));
    TSkinControl* pBanner = nullptr;
    ASSERT_TRUE(m_main.FindSkinControl("banner", pBanner));
    EXPECT_EQ(pBanner->iKind, kSkinKindBrowser);
    ASSERT_NE(pBanner->pControl, nullptr);
    EXPECT_EQ(pBanner->pControl->GetDlgCtrlID(), kSkinBrowserPaneId);
    EXPECT_EQ(pBanner->pControl->GetParent(), &m_main);
    EXPECT_EQ(pBanner->iHeight, 60);

    // A second load makes no new Image record but applies it again.
    TSkinControl* pLogo = nullptr;
    ASSERT_TRUE(m_main.FindSkinControl("logo", pLogo));
    std::string sSecond = kLayout;
    // The search text is 16 characters long, hence the count, and in this layout it matches the
    // Logo element first. A change to that element in kLayout has to be repeated here.
    sSecond.replace(sSecond.find(R"(left="5" top="6")"), 16, R"(left="50" top="6")");
    ASSERT_TRUE(Apply(sSecond));
    TSkinControl* pAgain = nullptr;
    ASSERT_TRUE(m_main.FindSkinControl("logo", pAgain));
    // The same address shows that the record was reused. Code holding a record pointer can
    // therefore keep it across a second load of the layout.
    EXPECT_EQ(pAgain, pLogo);
    EXPECT_EQ(pAgain->iLeft, 50);
    EXPECT_TRUE(pAgain->bApplied);
    EXPECT_EQ(m_main.Ids().size(), 13u);
    EXPECT_EQ(g_iLive, 2) << "the edit and the browser, no second browser";
}

TEST_F(SkinDialogTest, ABrowserThatCannotBeMadeIsDropped)
{
    // TearDown restores the maker saved in SetUp, so this second replacement needs no undoing of
    // its own.
    RegisterSkinControlClass(kSkinKindBrowser, &NewNothing);
    ASSERT_TRUE(Apply(kLayout));
    TSkinControl* pRecord = nullptr;
    EXPECT_FALSE(m_main.FindSkinControl("banner", pRecord));
    // One failed browser does not stop the layout: the other elements still get their records.
    EXPECT_TRUE(m_main.FindSkinControl("logo", pRecord));
}

TEST_F(SkinDialogTest, ElementsOfTheNextElementsKindAndTheListIds)
{
    CWnd history;
    // One window object is attached under two ids of different kinds. That is allowed, since
    // uniqueness is asked of the id and not of the control.
    ASSERT_NE(m_main.AttachSkinControl(8, "CallList1", &history), nullptr);
    ASSERT_NE(m_main.AttachSkinControl(7, "ActiveCallList", &history), nullptr);
    ASSERT_NE(m_main.CreateSkinControl(1, "OK", 1001), nullptr);
    // "ActiveCallList" in any case is a kind-7 list; a `Button` element's
    // kind carries to the unknown element after it.
    ASSERT_TRUE(Apply(R"(<skin><view id="MainView"><list id="ACTIVECALLLIST" left="1"/><List id="calllist1" left="2"/>
        <button id="x"/><unknown id="ok" left="3"/></view></skin>)"));
    // Gives -100 when the id is unknown or its record was not filled. An unset left is -1, so the
    // two cases cannot be confused.
    const auto left = [this](const char* pszId) {
        TSkinControl* pRecord = nullptr;
        return m_main.FindSkinControl(pszId, pRecord) && pRecord->bApplied ? pRecord->iLeft : -100;
    };
    EXPECT_EQ(left("activecalllist"), 1);
    EXPECT_EQ(left("calllist1"), 2);
    EXPECT_EQ(left("ok"), 3);
}

// The kind table, from the element table: which kinds registration makes,
// which it takes from the owner, and whose control the record deletes.
TEST(SkinKindRuleTest, KindsZeroToTwentySeven)
{
    // Kinds:                  0123456789012345678901234567
    const std::string kCreate = "0111111110010111111100010111";
    const std::string kAttach = "1000001110000000000011001000";
    const std::string kDelete = "0111111110110111111100010111";
    // Each string has one digit per kind, the position being the kind number. Kinds 6, 7 and 8 can
    // be both created and attached. Kind 10 can be neither, yet its record deletes its control,
    // because image records are made from the layout. A new kind needs a digit in all three
    // strings.
    for (int32_t iKind = 0; iKind < kSkinKindCount; ++iKind) {
        const TSkinKindRule rule = GetSkinKindRule(iKind);
        EXPECT_EQ(rule.bCreate, kCreate[iKind] == '1') << iKind;
        EXPECT_EQ(rule.bAttach, kAttach[iKind] == '1') << iKind;
        EXPECT_EQ(rule.bRecordDeletes, kDelete[iKind] == '1') << iKind;
    }
    // The values just outside the range on both sides must give a rule that permits nothing, not a
    // read beyond the table.
    for (int32_t iKind : {-1, 28}) {
        EXPECT_FALSE(GetSkinKindRule(iKind).bCreate);
        EXPECT_FALSE(GetSkinKindRule(iKind).bAttach);
    }
}

TEST_F(SkinDialogTest, Registration)
{
    // An id registered twice gives null; the first stays.
    TSkinControl* pFirst = m_main.CreateSkinControl(1, "Dial", 1001);
    ASSERT_NE(pFirst, nullptr);
    EXPECT_EQ(pFirst->sId, "dial");
    EXPECT_EQ(pFirst->iKind, 1);
    EXPECT_EQ(static_cast<CSkinButton2*>(pFirst->pControl)->GetSkinId(), "dial");
    // The kind, the control and the operation differ in these calls, and still they fail: the id
    // alone decides, compared without case.
    EXPECT_EQ(m_main.CreateSkinControl(14, "DIAL", 1002), nullptr);
    EXPECT_EQ(m_main.AttachSkinControl(0, "dial", &m_credits), nullptr);
    EXPECT_EQ(m_main.AttachView("Dial", &m_pane), nullptr);
    TSkinControl spare;
    EXPECT_EQ(m_main.AttachRecord("dial", &spare), nullptr);
    EXPECT_EQ(m_main.GetSkinControl("DiAl"), pFirst->pControl);

    // A missing template control gives null and leaves nothing behind.
    EXPECT_EQ(m_main.CreateSkinControl(2, "ghost", 4242), nullptr);
    EXPECT_EQ(m_main.GetSkinControl("ghost"), nullptr);
    // Whichever comes first, making the object or looking for window 4242, no counted object may
    // be left alive afterwards.
    EXPECT_EQ(g_iLive, 0);

    // Kinds the operation does not make or take give null.
    for (int32_t iKind : {-1, 0, 9, 10, 12, 20, 22, 24, 28})
        EXPECT_EQ(m_main.CreateSkinControl(iKind, FormatText("create%d", iKind), 1004), nullptr) << iKind;
    for (int32_t iKind : {-1, 1, 2, 5, 9, 10, 12, 22, 25, 26})
        EXPECT_EQ(m_main.AttachSkinControl(iKind, FormatText("attach%d", iKind), &m_credits), nullptr) << iKind;
    // A kind without a registered class makes nothing.
    EXPECT_EQ(m_main.CreateSkinControl(8, "calllist1", 1004), nullptr);

    // A "List" with the call list's id is made by kind 7's class.
    TSkinControl* pCalls = m_main.CreateSkinControl(5, "ActiveCallList", 1004);
    ASSERT_NE(pCalls, nullptr);
    EXPECT_EQ(pCalls->iKind, kSkinKindCallList);

    // Kinds 26 and 27 make their own window with the id.
    TSkinControl* pWide = m_main.CreateSkinControl(kSkinKindEditW, "sms.tb_text", 3001);
    ASSERT_NE(pWide, nullptr);
    EXPECT_EQ(pWide->pControl->GetDlgCtrlID(), 3001u);
    EXPECT_EQ(pWide->pControl->GetParent(), &m_main);
    EXPECT_EQ(m_main.GetDlgItem(3001), pWide->pControl);

    // AttachRecord sets kind 0, the id and no control.
    TSkinControl record;
    // The kind and the control are filled with other values first, so the checks below prove that
    // attaching overwrites them.
    record.iKind = 5;
    record.pControl = &m_credits;
    ASSERT_EQ(m_main.AttachRecord("TaskBarWnd", &record), &record);
    EXPECT_EQ(record.iKind, 0);
    EXPECT_EQ(record.sId, "taskbarwnd");
    EXPECT_EQ(record.pControl, nullptr);

    // Ids are table keys of at most 100 characters.
    EXPECT_NE(m_main.AttachSkinControl(20, std::string(100, 'x'), &m_credits), nullptr);
    EXPECT_EQ(m_main.AttachSkinControl(20, std::string(101, 'x'), &m_credits), nullptr);
}

TEST_F(SkinDialogTest, DestructionDeletesWhatTheDialogMadeAndKeepsTheOwnersObjects)
{
    // Both are declared outside the inner block, so they outlive the dialog and can be examined
    // after its destructor has run. That is also the rule for any owner that attaches an object or
    // a record.
    TSkinControl kept;
    CCounted attached;
    {
        CTestSkinDialog dialog(kMainTemplate, false);
        ASSERT_TRUE(dialog.Open());
        ASSERT_NE(dialog.CreateSkinControl(2, "edit", 1004), nullptr);
        ASSERT_NE(dialog.CreateSkinControl(5, "activecalllist", 1007), nullptr);
        ASSERT_NE(dialog.CreateSkinControl(kSkinKindEditW, "wide", 3001), nullptr);
        ASSERT_NE(dialog.CreateSkinControl(1, "button", 1001), nullptr);
        ASSERT_NE(dialog.AttachSkinControl(20, "credits", &attached), nullptr);
        ASSERT_NE(dialog.AttachSkinControl(0, "TaskBarWnd", &attached), nullptr);
        ASSERT_NE(dialog.AttachRecord("TaskBarWnd.Call", &kept), nullptr);
        dialog.SetViewId("MainView");
        CXmlDocument document;
        ASSERT_TRUE(document.LoadXml(R"(<skin><view id="MainView"><Image id="pic" bitmap="x.png"/>
            <Browser id="banner"/><ctrl id="TaskBarWnd.Call" left="4"/></view></skin>)"));
        ASSERT_TRUE(dialog.ApplySkin(document));
        // The edit, the call list and the wide edit make three; the banner and the attached object
        // bring it to five. The button is of another class and is not counted.
        EXPECT_EQ(g_iLive, 5) << "three stand-ins, the browser and the attached one";
    }
    EXPECT_EQ(g_iLive, 1) << "the attached object stays";
    // Four of the five objects are gone, the browser among them, which deletes itself with its
    // window. A count of five would mean that the owner's object had been deleted too.
    EXPECT_EQ(g_iDeleted, 4);
    // The owner's record is whole.
    EXPECT_EQ(kept.sId, "taskbarwnd.call");
    EXPECT_EQ(kept.iLeft, 4);
}

TEST_F(SkinDialogTest, InitialisationTranslatesTheTexts)
{
    GetTranslator().AddPair("Pane only", "Nur der Bereich");
    CTestSkinDialog dialog(kMainTemplate, false);
    const bool bOpen = dialog.Open();
    // The translator is shared, so the pair is removed before the first assertion. Otherwise a
    // failed assertion would leave it in place for the tests that follow.
    GetTranslator().Clear();
    ASSERT_TRUE(bOpen);
    EXPECT_EQ(dialog.GetDlgItemText(1005), "Nur der Bereich");
    // A text without a pair keeps its wording.
    EXPECT_EQ(dialog.GetDlgItemText(1006), "B");
}

TEST_F(SkinDialogTest, DeeplyNestedViewsParseInOnePass)
{
    // Scanning each attribute's whole path made this take hours; only the
    // elements at the view's own depth apply.
    RegisterAll();
    // The depth is large enough that work growing with the square of the nesting would be noticed:
    // 100000 levels would mean some ten thousand million steps instead of a few hundred thousand.
    constexpr int kDepth = 100000;
    std::string sLayout = R"(<skin><view id="MainView"><button id="OK" left="3"/>)";
    for (int i = 0; i < kDepth; ++i)
        sLayout += R"(<view id="x">)";
    sLayout += R"(<button id="b" left="4"/>)";
    for (int i = 0; i < kDepth; ++i)
        sLayout += "</view>";
    sLayout += R"(<button id="PaneOnly" left="5"/></view></skin>)";
    ASSERT_TRUE(Apply(sLayout));
    TSkinControl* pRecord = nullptr;
    ASSERT_TRUE(m_main.FindSkinControl("ok", pRecord));
    EXPECT_EQ(pRecord->iLeft, 3);
    ASSERT_TRUE(m_main.FindSkinControl("b", pRecord));
    // The element lies 100000 views below the main view. Its id and kind match a registered
    // button, so the depth alone keeps it from applying.
    EXPECT_FALSE(pRecord->bApplied);
    ASSERT_TRUE(m_main.FindSkinControl("paneonly", pRecord));
    EXPECT_EQ(pRecord->iLeft, 5) << "the depth is right again after the nested views close";
}

// Loaders: the layout is found in an archive folder, in a folder or in the
// built-in resource; each refreshes the skin document.
class SkinDialogLoaderTest : public SkinDialogTest
{
protected:
    static std::string Layout(int iVersion)
    {
        // The same number goes into the version and into the button's left. One value thus shows
        // whether the document and the records were both taken from the new layout.
        return FormatText(R"(<skin version="%d"><view id="MainView"><button id="OK" left="%d"/></view></skin>)",
            iVersion, iVersion);
    }
    int AppliedLeft()
    {
        TSkinControl* pRecord = nullptr;
        // The value -100 means not found or not applied, and differs from the unset -1.
        return m_main.FindSkinControl("ok", pRecord) && pRecord->bApplied ? pRecord->iLeft : -100;
    }
    void SetUp() override
    {
        SkinDialogTest::SetUp();
        ASSERT_NE(m_main.CreateSkinControl(1, "OK", 1001), nullptr);
        // The record belongs to the test and is filled by the built-in skin, which has an element
        // for this id.
        ASSERT_NE(m_main.AttachRecord("TaskBarWnd", &m_taskbar), nullptr);
    }
    CTestFolder m_folder;
    TSkinControl m_taskbar;
};

TEST_F(SkinDialogLoaderTest, EachSourceAppliesAndRefreshesTheDocument)
{
    std::string sError;
    // The item name is in mixed case and inside a folder, so the search has to ignore case and to
    // report the folder "skin/". The second item is no picture, and loading succeeds regardless.
    ASSERT_TRUE(WriteSkinZip(m_folder / "red.skin",
        {{"skin/Skin.XML", Layout(7)}, {"skin/a.png", "not a picture"}}, sError)) << sError;
    ASSERT_TRUE(m_main.LoadSkinFromZip(m_folder / "red.skin"));
    EXPECT_EQ(AppliedLeft(), 7);
    EXPECT_EQ(SkinArchiveFolder(), "skin/");
    EXPECT_EQ(SkinDocument::GetInstance().GetVersion(), 7);
    EXPECT_EQ(m_main.Source(), CSkinDialog::SkinSourceZip);
    EXPECT_EQ(m_main.SourcePath(), m_folder / "red.skin");

    {
        // The inner block closes the stream, which writes the text to disk before the loader opens
        // the file.
        std::ofstream file(m_folder / "skin.xml", std::ios::binary);
        file << Layout(8);
    }
    ASSERT_TRUE(m_main.LoadSkinFromFolder(m_folder.Path()));
    EXPECT_EQ(AppliedLeft(), 8);
    EXPECT_EQ(SkinDocument::GetInstance().GetVersion(), 8);
    EXPECT_EQ(SkinDocument::GetInstance().GetSkinFolder(), m_folder.Path());
    EXPECT_EQ(m_main.Source(), CSkinDialog::SkinSourceFolder);

    ASSERT_TRUE(m_main.LoadSkinFromResource(kBuiltInSkinResource));
    EXPECT_EQ(SkinDocument::GetInstance().GetVersion(), 1);
    EXPECT_EQ(m_main.Source(), CSkinDialog::SkinSourceResource);
    // The small layouts used above have no such element, so these values can come just from the
    // built-in skin.
    EXPECT_TRUE(m_taskbar.bApplied);
    EXPECT_EQ(m_taskbar.iWidth, 200);
    EXPECT_EQ(m_taskbar.sNormalImage, "taskbarwnd.bmp");
}

TEST_F(SkinDialogLoaderTest, AMissingOrBrokenLayoutFailsWithTheRecordsReset)
{
    std::string sError;
    ASSERT_TRUE(WriteSkinZip(m_folder / "none.skin", {{"skin/a.png", "x"}}, sError)) << sError;
    ASSERT_TRUE(WriteSkinZip(m_folder / "ok.skin", {{"skin.xml", Layout(9)}}, sError)) << sError;
    // A second folder keeps the broken layout apart from the archives in m_folder.
    const CTestFolder broken;
    {
        std::ofstream file(broken / "skin.xml", std::ios::binary);
        file << "<skin><view id=\"MainView\">";
    }
    // The cases differ in where they stop: an archive without a layout, no archive at all, no
    // folder, a layout whose elements are never closed, and a resource id that yields no skin.
    const std::function<bool()> failures[] = {
        [&] { return m_main.LoadSkinFromZip(m_folder / "none.skin"); },
        [&] { return m_main.LoadSkinFromZip(m_folder / "missing.skin"); },
        [&] { return m_main.LoadSkinFromFolder(m_folder / "nowhere"); },
        [&] { return m_main.LoadSkinFromFolder(broken.Path()); },
        [&] { return m_main.LoadSkinFromResource(1); },
    };
    for (size_t i = 0; i < std::size(failures); ++i) {
        // A good skin is loaded before each failure, so that left is 9. Without it, the -1 checked
        // below could be left over from the case before.
        ASSERT_TRUE(m_main.LoadSkinFromZip(m_folder / "ok.skin"));
        ASSERT_EQ(AppliedLeft(), 9);
        EXPECT_FALSE(failures[i]()) << i;
        TSkinControl* pRecord = nullptr;
        ASSERT_TRUE(m_main.FindSkinControl("ok", pRecord));
        EXPECT_FALSE(pRecord->bApplied) << i;
        EXPECT_EQ(pRecord->iLeft, -1) << i;
    }
}

} // namespace
} // namespace Zeq::Ng
