// The input controls a skin names: the skinned dialog makes each kind's
// class and hands it the skin's font and colours.
#include "ui/skin/SkinDialog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include <QAbstractScrollArea>
#include <QImage>
#include <QTest>
#include <QWidget>

#include "platform/TestFolder.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Resources.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"
#include "ui/skin/SkinCombo.h"
#include "ui/skin/SkinControlKinds.h"
#include "ui/skin/SkinDocument.h"
#include "ui/skin/SkinEdit.h"
#include "ui/skin/SkinEditW.h"
#include "ui/skin/SkinListCtrl.h"
#include "ui/skin/SkinSyntax.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// Builds one dialog with seven input controls, writes a skin for them into the test folder and
// checks their classes, places and colours. The inputs table drives two loops: the first creates
// the controls and composes the skin's XML, the second finds them again by id and compares place
// and pixels. Both loops step through the same tops, so a changed height or gap has to be changed
// in both. The fixture sets the dialog template up before the test and installs the client's
// resources again after it.
constexpr UINT kTemplate = 7300;

// Ids 1101 to 1106 have a template control to bind to. 1107 is missing here, so the EditBoxW
// record needs a window made for it.
const TDialogItemTemplate kItems[] = {
    {"Edit", "", 1101, WS_CHILD | WS_VISIBLE | WS_BORDER, WS_EX_CLIENTEDGE, 0, 0, 20, 10},
    {"ComboBox", "", 1102, WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, 0, 0, 0, 20, 60},
    {"SysListView32", "", 1103, WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 0, 40, 40},
    {"ComboBox", "", 1104, WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, 0, 0, 0, 20, 60},
    {"SysDateTimePick32", "", 1105, WS_CHILD | WS_VISIBLE, 0, 0, 0, 20, 10},
    {"ComboBox", "", 1106, WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, 0, 0, 0,
        20, 60},
};
const TDialogTemplate kDialogs[] = {
    {kTemplate, WS_POPUP, 0, 0, 0, 300, 300, "Inputs", "", "MS Shell Dlg", 8, 0, kItems, std::size(kItems)},
};
const TResourceTables kTables = {nullptr, 0, kDialogs, std::size(kDialogs), nullptr, 0};

constexpr COLORREF kBackground = RGB(250, 240, 200);
constexpr COLORREF kFrame = RGB(200, 0, 0);

// A COLORREF holds red in its lowest byte, the reverse of Qt's packed colours, so the parts are
// taken out one by one. RGB(200, 0, 0) read as a packed Qt colour would be blue.
QColor ToQColor(COLORREF colour)
{
    return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

// One element of the skin: its kind, the element and id, the template
// control it binds, its class and where its picture shows the skin's
// background (none for the prefix combo, whose closed box shows the
// selected country's flag and name as the layer draws owner-drawn items).
struct TInput
{
    int32_t iKind;
    const char* pszElement;
    const char* pszId;
    UINT uiControlId;
    std::function<bool(CWnd*)> isClass;
    std::function<QImage(CWnd&)> picture;
    std::optional<QPoint> background;
};

// Gives the table one plain function per class; a null window counts as not being a T.
template<class T> bool Is(CWnd* pWnd)
{
    return dynamic_cast<T*>(pWnd) != nullptr;
}

QImage Grab(CWnd& wnd)
{
    return WidgetOf(wnd)->grab().toImage();
}

// Works only for a control whose widget is a scroll area, since the cast result is used unchecked.
// The point is then measured from the viewport, without the frame around it.
QImage GrabViewport(CWnd& wnd)
{
    return qobject_cast<QAbstractScrollArea*>(WidgetOf(wnd))->viewport()->grab().toImage();
}

class SkinDialogInputsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test's own tables are set after the client resources, and the skin document is
        // loaded once both are in place.
        Resources::InstallClientResources();
        SetResourceTables(&kTables);
        SkinDocument::GetInstance().Load();
    }
    void TearDown() override
    {
        // The window goes first and its pending events are run before the resources are changed
        // back.
        m_dialog.DestroyWindow();
        PumpUntilIdle();
        Resources::InstallClientResources();
    }

    // Declared before the dialog, and so destroyed after it.
    CTestFolder m_folder;
    CSkinDialog m_dialog {kTemplate, false};
};

TEST_F(SkinDialogInputsTest, EachKindComesInItsClassWithTheSkinsColours)
{
    // The list's point (5, 80) lies in its empty area, as the test adds no rows.
    const TInput inputs[] = {
        {2, "EditBox", "name", 1101, &Is<CSkinEdit>, &Grab, QPoint(3, 3)},
        {4, "ComboBox", "numbers", 1102, &Is<CSkinCombo>, &Grab, QPoint(3, 3)},
        {kSkinKindList, "List", "rates", 1103, &Is<CSkinListCtrl>, &GrabViewport, QPoint(5, 80)},
        {17, "comboboxv2", "callerid", 1104, &Is<CSkinComboV2>, &Grab, QPoint(3, 3)},
        {18, "datetime", "senddate", 1105, &Is<CSkinDateTimePicker>, &Grab, QPoint(3, 3)},
        {23, "CountryPrefixComboBox", "prefix", 1106, &Is<CSkinCountryPrefixCombo>, &Grab, std::nullopt},
        {kSkinKindEditW, "EditBoxW", "smstext", 1107, &Is<CSkinEditW>, &GrabViewport, QPoint(3, 3)},
    };
    ASSERT_TRUE(m_dialog.Create(kTemplate));
    m_dialog.SetViewId("MainView");
    std::string sElements;
    int iTop = 5;
    for (const TInput& input : inputs) {
        SCOPED_TRACE(input.pszId);
        // Records are made before the skin is loaded, so the XML finds ids that are already
        // registered.
        TSkinControl* pRecord = m_dialog.CreateSkinControl(input.iKind, input.pszId, input.uiControlId);
        ASSERT_NE(pRecord, nullptr);
        EXPECT_TRUE(input.isClass(pRecord->pControl));
        const int iHeight = input.iKind == kSkinKindList ? 100 : 24;
        sElements += "<" + std::string(input.pszElement) + " id=\"" + input.pszId + "\" left=\"10\" top=\""
            + std::to_string(iTop) + "\" width=\"150\" height=\"" + std::to_string(iHeight)
            + "\" bkColor1=\"250,240,200\" bkColor2=\"200,0,0\" textcolor=\"0,0,128\" itemheight=\"20\"/>";
        // A gap of 6 gives the tops 5, 35, 65, 171, 201, 231 and 261; the step after the list is
        // 106 instead of 30.
        iTop += iHeight + 6;
    }
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before it is loaded.
    std::ofstream(m_folder / "skin.xml", std::ios::binary | std::ios::trunc)
        << R"(<skin><view id="MainView" width="300" height="400">)" << sElements << "</view></skin>";
    ASSERT_TRUE(m_dialog.LoadSkinFromFolder(m_folder.Path()));
    m_dialog.ShowWindow(SW_SHOW);
    m_dialog.PlaceSkinControls();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(m_dialog)));
    PumpUntilIdle();

    iTop = 5;
    for (const TInput& input : inputs) {
        SCOPED_TRACE(input.pszId);
        CWnd* pControl = m_dialog.GetSkinControl(input.pszId);
        ASSERT_NE(pControl, nullptr);
        RECT place;
        // The window's place comes in screen coordinates, while the skin's left and top are
        // relative to the dialog.
        pControl->GetWindowRect(&place);
        m_dialog.ScreenToClient(&place);
        EXPECT_EQ(place.left, 10);
        EXPECT_EQ(place.top, iTop);
        iTop += input.iKind == kSkinKindList ? 106 : 30;
        if (input.background) {
            EXPECT_EQ(input.picture(*pControl).pixelColor(*input.background), ToQColor(kBackground));
        }
    }
    // The box combo frames in the second background colour.
    const QImage numbers = Grab(*m_dialog.GetSkinControl("numbers"));
    // Halfway down the left edge, clear of the corners: (0, 12) in a picture 24 pixels high.
    EXPECT_EQ(numbers.pixelColor(0, numbers.height() / 2), ToQColor(kFrame));
    EXPECT_EQ(dynamic_cast<CSkinListCtrl*>(m_dialog.GetSkinControl("rates"))->GetItemHeight(), 20);
    // Shows that the control without a template item got the id it was asked for.
    EXPECT_EQ(m_dialog.GetSkinControl("smstext")->GetDlgCtrlID(), 1107);
}

} // namespace
} // namespace Zeq::Ng
