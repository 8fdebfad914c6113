/*
 * Drives the skinned edit, combo and date fields through real Qt key and mouse events, then checks
 * the result both through the window wrappers and on the Qt widgets behind them. The fixture puts
 * up one pane that serves as parent for the fields. For the SMS text the pane is also part of the
 * behaviour under test, since its change handler calls EnforceLimit and SaveState. The clipboard
 * is shared by the whole process, so a test that pastes sets it first. Two plain tests at the end
 * of the SMS and date part need no pane.
 */
#include "ui/skin/SkinCombo.h"
#include "ui/skin/SkinEdit.h"
#include "ui/skin/SkinEditW.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/FakeScreen.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// A COLORREF holds red in its low byte, while a QRgb holds blue there. Taking the parts one by one
// keeps red and blue from changing places.
QColor SkinEditToQColor(COLORREF colour)
{
    return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

// The SMS pane's part: after a change that went over the limit the field
// is held to it, then the state is kept.
class CSmsPane : public CWnd
{
public:
    // Not owned. While it is null the handler does nothing, which lets a test switch the pane's
    // part off.
    CSkinEditW* m_pText = nullptr;

protected:
    void OnTextChanged()
    {
        // EnforceLimit may change the text and so bring another change notification while the
        // first is still being handled. The flag makes that inner call return at once, and
        // SaveState then runs once, on the final text.
        if (m_bInside || m_pText == nullptr)
            return;
        m_bInside = true;
        // The pane's own count: extension characters take two positions.
        const std::u16string sText = m_pText->GetTextW();
        // "^{abcdefg" has 9 units, 2 of them extension characters, so it counts as 11.
        const auto iEncoded = static_cast<int>(sText.size()
            + static_cast<size_t>(std::count_if(sText.begin(), sText.end(), CSkinEditW::IsExtensionChar)));
        if (m_pText->HasChanged() && iEncoded > m_pText->GetLimitText())
            m_pText->EnforceLimit();
        // Runs after changes within the limit too, so that the next change that goes over has an
        // up-to-date state to return to.
        m_pText->SaveState();
        m_bInside = false;
    }
    DECLARE_MESSAGE_MAP()

private:
    bool m_bInside = false;
};

// The id has to match the one the test gives the field with SetDlgCtrlID, or the handler is never
// reached.
BEGIN_MESSAGE_MAP(CSmsPane, CWnd)
ON_EN_CHANGE(1500, OnTextChanged)
END_MESSAGE_MAP()

class SkinFieldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Resources::InstallClientResources();
        ASSERT_TRUE(m_pane.CreateEx(0, "ZdTestPane", "", WS_VISIBLE, RECT {100, 100, 500, 400}, nullptr, 0));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(m_pane)));
    }
    // Pumping after the destruction lets what is still queued run now and not in the next test.
    void TearDown() override
    {
        m_pane.DestroyWindow();
        PumpUntilIdle();
    }
    CSmsPane m_pane;
};

TEST_F(SkinFieldTest, SubclassingDropsTheBorderAndEdgeAndANotEditableFieldIgnoresInputButShowsItsText)
{
    // Created with both a border and a client edge, so that their absence after SubclassWindow
    // shows that subclassing took them away.
    const HWND hEdit = CWindowRecord::Create(WS_EX_CLIENTEDGE, "Edit", "0301234", WS_CHILD | WS_VISIBLE | WS_BORDER,
        RECT {10, 10, 210, 34}, m_pane.m_hWnd, 1200);
    CSkinEdit edit;
    ASSERT_TRUE(edit.SubclassWindow(hEdit));
    EXPECT_EQ(edit.GetStyle() & WS_BORDER, 0U);
    EXPECT_EQ(edit.GetStyle() & 0x10010080u, 0x10010080u);
    EXPECT_EQ(edit.GetExStyle() & WS_EX_CLIENTEDGE, 0U);
    EXPECT_NE(edit.GetExStyle() & WS_EX_NOPARENTNOTIFY, 0U);

    edit.SetBkColor(RGB(255, 255, 200));
    auto* pLine = qobject_cast<QLineEdit*>(WidgetOf(edit));
    ASSERT_NE(pLine, nullptr);
    QTest::keyClicks(pLine, "9");
    EXPECT_EQ(edit.GetWindowText(), "03012349");
    EXPECT_EQ(pLine->grab().toImage().pixelColor(3, 3), SkinEditToQColor(RGB(255, 255, 200)));

    edit.SetEditable(false);
    // The clipboard text differs from the typed digits, so a failure shows which way in was open.
    QGuiApplication::clipboard()->setText("666");
    QTest::keyClicks(pLine, "12");
    QTest::keyClick(pLine, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(pLine, Qt::Key_Backspace);
    QTest::mouseClick(pLine, Qt::RightButton);
    // One check covers typing, pasting, deleting and the right click: the text is still the one
    // from before SetEditable(false).
    EXPECT_EQ(edit.GetWindowText(), "03012349");
    // The toolkit's other ways in (context-menu paste, drops) are shut too.
    EXPECT_TRUE(pLine->isReadOnly());
    const QImage grey = pLine->grab().toImage();
    EXPECT_EQ(grey.pixelColor(3, 3), SkinEditToQColor(GetSysColor(COLOR_BTNFACE)));
    // Where the glyphs fall depends on the font, so the whole picture is searched for one pixel of
    // exactly the grey text colour.
    bool bGreyText = false;
    for (int x = 0; x < grey.width(); ++x)
        for (int y = 0; y < grey.height(); ++y)
            bGreyText = bGreyText || grey.pixelColor(x, y) == SkinEditToQColor(GetSysColor(COLOR_GRAYTEXT));
    EXPECT_TRUE(bGreyText);

    edit.SetEditable(true);
    QTest::keyClicks(pLine, "5");
    EXPECT_EQ(edit.GetWindowText(), "030123495");
}

TEST_F(SkinFieldTest, TheSmsTextKeepsToItsLimitWithExtensionCharactersCountingTwice)
{
    CSkinEditW text(&m_pane);
    text.SetDlgCtrlID(1500);
    // Set after the id and before the limit and the typing. From here on, changes of the field go
    // through the pane's handler.
    m_pane.m_pText = &text;
    text.SetLimitText(160);
    auto* pEdit = qobject_cast<QPlainTextEdit*>(WidgetOf(text));
    ASSERT_NE(pEdit, nullptr);

    QTest::keyClicks(pEdit, QString(160, 'a'));
    ASSERT_EQ(text.GetTextLength(), 160);
    // Moving the caret changes no text, so the pane does not save it. The explicit SaveState makes
    // caret 5 part of the accepted state. The "b" would make 161 positions, and EnforceLimit then
    // has to bring back both the text and this caret.
    text.SetSel(5, 5);
    text.SaveState();
    QTest::keyClicks(pEdit, "b");
    EXPECT_EQ(text.GetTextW(), std::u16string(160, u'a'));
    int iStart = -1;
    int iEnd = -1;
    text.GetSel(iStart, iEnd);
    EXPECT_EQ(iStart, 5);
    EXPECT_EQ(iEnd, 5);

    // A paste of 200 keeps 160, the caret at the end.
    text.SetTextW(u"");
    // Here the change starts from an empty field, and the test expects the first 160 characters to
    // stay instead of the whole paste being refused.
    QGuiApplication::clipboard()->setText(QString(200, 'c'));
    QTest::keyClick(pEdit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(text.GetTextW(), std::u16string(160, u'c'));
    text.GetSel(iStart, iEnd);
    EXPECT_EQ(iEnd, 160);

    // Limit 10: "^{" and seven letters take eleven positions.
    text.SetLimitText(10);
    text.SetTextW(u"");
    QGuiApplication::clipboard()->setText("^{abcdefg");
    QTest::keyClick(pEdit, Qt::Key_V, Qt::ControlModifier);
    // 8 units and 2 extension characters make exactly 10, so one letter is dropped from the pasted
    // text.
    EXPECT_EQ(text.GetTextW(), u"^{abcdef");
    // The pane called SaveState after EnforceLimit, so the shortened text is already the accepted
    // one.
    EXPECT_FALSE(text.HasChanged());
    // Without the pane keeping the state, a new text counts as a change.
    m_pane.m_pText = nullptr;
    text.SetTextW(u"^{abcde");
    EXPECT_TRUE(text.HasChanged());
    text.SaveState();
    EXPECT_FALSE(text.HasChanged());
}

TEST_F(SkinFieldTest, ANotEditableComboOrDateFieldTakesNoInputIntoItsEditPartEither)
{
    QGuiApplication::clipboard()->setText("666");
    // CBS_DROPDOWN gives the combo an edit part, the inner line edit that the keys are sent to
    // below.
    const HWND hCombo = CWindowRecord::Create(0, "ComboBox", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN,
        RECT {10, 10, 210, 200}, m_pane.m_hWnd, 1210);
    CSkinComboV2 combo;
    ASSERT_TRUE(combo.SubclassWindow(hCombo));
    combo.SetWindowText("0301");
    auto* pCombo = qobject_cast<QComboBox*>(WidgetOf(combo));
    ASSERT_NE(pCombo, nullptr);
    ASSERT_NE(pCombo->lineEdit(), nullptr);
    combo.SetEditable(false);
    QTest::keyClicks(pCombo->lineEdit(), "12");
    QTest::keyClick(pCombo->lineEdit(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(combo.GetWindowText(), "0301");
    EXPECT_TRUE(pCombo->lineEdit()->isReadOnly());
    combo.SetEditable(true);
    QTest::keyClicks(pCombo->lineEdit(), "5");
    EXPECT_EQ(combo.GetWindowText(), "03015");

    const HWND hDate = CWindowRecord::Create(0, "SysDateTimePick32", "", WS_CHILD | WS_VISIBLE,
        RECT {10, 40, 210, 64}, m_pane.m_hWnd, 1211);
    CSkinDateTimePicker date;
    ASSERT_TRUE(date.SubclassWindow(hDate));
    auto* pDate = qobject_cast<QDateTimeEdit*>(WidgetOf(date));
    ASSERT_NE(pDate, nullptr);
    // The start value is whatever the control came up with, so the test compares with it instead
    // of with a fixed date.
    const QDateTime before = pDate->dateTime();
    date.SetEditable(false);
    pDate->setFocus();
    // Up would step a part of the date and the digit would be typed into it, two different ways to
    // change the value.
    QTest::keyClick(pDate, Qt::Key_Up);
    QTest::keyClicks(pDate, "1");
    EXPECT_EQ(pDate->dateTime(), before);
    // The wheel and the arrow buttons too.
    EXPECT_TRUE(pDate->isReadOnly());
    date.SetEditable(true);
    EXPECT_FALSE(pDate->isReadOnly());
}

TEST(SkinEditWCountTest, ExtensionCharactersCountWhenBothPositionsFit)
{
    // No parent is needed, because the count works on the string passed in and the limit, not on
    // the window's own text.
    CSkinEditW text(nullptr);
    // A character counts when its second position is still within the limit. With limit 4, the "^"
    // of "ab^" takes positions 3 and 4 and counts, but in "abc^" it would take 4 and 5 and does
    // not. With limit 3, the second "^" of "^^" would end at 4, so the count is 1. The nine
    // characters of the second case need 18 positions, and five of them fit into 10.
    const struct
    {
        int iLimit;
        std::u16string sText;
        int iCount;
    } cases[] = {
        {10, u"abc", 0},
        {10, u"^{}\\[~]|\u20AC", 5},
        {10, u"\u20AC", 1},
        {160, u"a^b{c}d\\e[f~g]h|i\u20AC", 9},
        {4, u"ab^", 1},
        {4, u"abc^", 0},
        {3, u"^^", 1},
    };
    for (const auto& c : cases) {
        text.SetLimitText(c.iLimit);
        EXPECT_EQ(text.CountExtensionChars(c.sText), c.iCount) << c.iLimit;
    }
}

// Month, minute and second have one digit here, which shows the padding with zeros. The day exists
// in leap years only.
TEST(FormatDateTimeTest, WritesTheIsoLikeLocalForm)
{
    TLocalTime time;
    time.uiYear = 2024;
    time.uiMonth = 2;
    time.uiDay = 29;
    time.uiHour = 23;
    time.uiMinute = 5;
    time.uiSecond = 9;
    EXPECT_EQ(FormatDateTime(time), "2024-02-29 23:05:09");
}

TEST_F(SkinFieldTest, TheBoxComboFramesInItsBorderColourAndTheFilledPrefixComboFreesItsFlags)
{
    // The second round sets no border colour, and the frame is then expected in the system's
    // window text colour.
    for (const bool bBorder : {true, false}) {
        SCOPED_TRACE(bBorder);
        CSkinCombo combo;
        ASSERT_TRUE(combo.Create("ComboBox", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, RECT {10, 50, 210, 200},
            &m_pane, 1300));
        combo.SetBkColor(RGB(240, 250, 255));
        if (bBorder)
            combo.SetBorderColor(RGB(200, 0, 0));
        const QImage image = WidgetOf(combo)->grab().toImage();
        EXPECT_EQ(image.pixelColor(0, image.height() / 2),
            SkinEditToQColor(bBorder ? RGB(200, 0, 0) : GetSysColor(COLOR_WINDOWTEXT)));
        // The arrow square, as high as the box, sits 2 pixels in from the
        // frame's inner side on the right, top and bottom.
        const int w = image.width();
        // For a box of 200 x 24 the checks place the arrow square in columns 178 to 197 and from
        // row 2 on, with one line of fill between it and the frame.
        const int h = image.height();
        const QColor fill = SkinEditToQColor(RGB(240, 250, 255));
        EXPECT_EQ(image.pixelColor(w - 2, h / 2), fill);
        EXPECT_EQ(image.pixelColor(w - h / 2, 1), fill);
        EXPECT_EQ(image.pixelColor(w - h / 2, h - 2), fill);
        EXPECT_EQ(image.pixelColor(w - h + 1, h / 2), fill);
        EXPECT_NE(image.pixelColor(w - 3, h / 2), fill);
        EXPECT_NE(image.pixelColor(w - h / 2, 2), fill);
        EXPECT_NE(image.pixelColor(w - h + 2, h / 2), fill);
        combo.DestroyWindow();
    }

    // The count is taken before the inner block and compared after it, so items that outlive the
    // combo's destructor would show as a difference.
    const int iItemsBefore = CCountryCtrl::GetLiveItemCount();
    {
        CSkinCountryPrefixCombo prefixes;
        ASSERT_TRUE(prefixes.Create("ComboBox", "",
            WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, RECT {10, 90, 210, 300},
            &m_pane, 1301));
        CGdiImage strip;
        ASSERT_TRUE(strip.LoadFromResource(kFlagStripId, kFlagStripType));
        ASSERT_TRUE(prefixes.Fill(strip, kFlagWidth, kFlagHeight, true, true, nullptr));
        EXPECT_GE(prefixes.SelectCountry(static_cast<CVoipCommonTypes::ECountry>(276)), 0);
        // A country that is not in the list gives -1, the usual combo answer for no selection.
        EXPECT_EQ(prefixes.SelectCountry(static_cast<CVoipCommonTypes::ECountry>(999)), -1);
        EXPECT_GT(CCountryCtrl::GetLiveItemCount(), iItemsBefore);
    }
    EXPECT_EQ(CCountryCtrl::GetLiveItemCount(), iItemsBefore);
}

TEST_F(SkinFieldTest, TheBoxComboSelectsTheEntryUnderThePointerWhileDropped)
{
    // Stands in for the real pointer, whose position the test could not rely on.
    CScopedFakeScreen screen;
    CSkinCombo combo;
    ASSERT_TRUE(combo.Create("ComboBox", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, RECT {10, 50, 210, 200}, &m_pane,
        1302));
    for (const char* pszNumber : {"+4930111", "+4930222", "+4930333"})
        combo.AddString(pszNumber);
    auto* pCombo = qobject_cast<QComboBox*>(WidgetOf(combo));
    ASSERT_NE(pCombo, nullptr);
    combo.ShowDropDown();
    ASSERT_TRUE(combo.GetDroppedState());
    QAbstractItemView* pView = pCombo->view();
    // The list is a window of its own. Its row rectangles and screen positions are used below, so
    // it has to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pView->window()));
    const QRect row = pView->visualRect(pView->model()->index(2, 0));
    const QPoint at = pView->viewport()->mapToGlobal(row.center());
    // The pointer is set in two places, as the fake screen's cursor and as Qt mouse moves, so that
    // both agree on the row.
    screen.m_cursor = POINT {at.x(), at.y()};
    // Starting one pixel beside the target makes the second call a real change of position.
    QTest::mouseMove(pView->viewport(), row.center() + QPoint(1, 0));
    QTest::mouseMove(pView->viewport(), row.center());
    EXPECT_EQ(combo.GetCurSel(), 2);
    combo.ShowDropDown(false);
}

} // namespace
} // namespace Zeq::Ng
