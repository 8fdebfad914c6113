#include <unistd.h>

#include "platform/ui/DragDrop.h"
#include "platform/ui/testing/DropInput.h"
#include "ui/contacts/ContactDragData.h"
#include "ui/contacts/ContactListTesting.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

class ContactListInputTest : public ContactListFixture
{
protected:
    void SetUp() override { MakeList(300, 400); }
    void TearDown() override
    {
        SetDragRunner(nullptr);
        ContactListFixture::TearDown();
    }
    void Key(int iKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* pFocus = QApplication::focusWidget();
        QTest::keyClick(pFocus != nullptr ? pFocus : ListWidget(), static_cast<Qt::Key>(iKey), modifiers);
        PumpUntilIdle();
    }
};

// One letter three times selects the first, second and third row starting
// with it; the type-ahead timer forgets the typed text.
TEST_F(ContactListInputTest, OneLetterThreeTimesStepsThreeRows)
{
    TItem* pAdam = Contact("Adam");
    Contact("Bert");
    TItem* pAlex = Contact("alex");
    TItem* pAnna = Contact("Anna");
    Show();
    m_list.SetFocus();
    for (TItem* pExpected : {pAdam, pAlex, pAnna, pAdam}) {
        QTest::keyClicks(ListWidget(), "a");
        EXPECT_EQ(Model().GetFirstSelected(), pExpected) << CContactListModel::GetDisplayName(pExpected);
        EXPECT_TRUE(pExpected->bOpen);
    }
    EXPECT_EQ(Model().TypedText(), "a");
    QTest::keyClicks(ListWidget(), "l");
    EXPECT_EQ(Model().TypedText(), "al");
    AdvanceAndPump(m_clock, 500);
    EXPECT_EQ(Model().TypedText(), "");
}

// With the search box shown, Up at the first row goes to the search edit,
// and Down there steps from the selected row; letters go into the search.
TEST_F(ContactListInputTest, SearchBoxTakesLettersAndTheFocusAtTheTop)
{
    TItem* pAdam = Contact("Adam");
    TItem* pBert = Contact("Bert");
    Show();
    m_list.ShowSearchBox(true);
    m_list.SetFocus();
    Key(Qt::Key_Down);
    EXPECT_EQ(Model().GetFirstSelected(), pAdam);
    Key(Qt::Key_Up);
    EXPECT_EQ(CWnd::GetFocus(), &m_list.SearchEdit());
    Key(Qt::Key_Down);
    EXPECT_EQ(CWnd::GetFocus(), &m_list);
    EXPECT_EQ(Model().GetFirstSelected(), pBert);
    QTest::keyClicks(ListWidget(), "b");
    PumpUntilIdle();
    EXPECT_EQ(m_list.SearchEdit().GetWindowText(), "b");
    EXPECT_EQ(Model().SearchText(), "b");
    Key(Qt::Key_Escape);
    EXPECT_EQ(Model().SearchText(), "");
}

// F2 on a phone contact: four labelled lines ending with "Company:"; Tab
// moves from line to line and leaves the field after the last; Enter there
// sends the four lines.
TEST_F(ContactListInputTest, ContactEditorOfAPhoneContact)
{
    TItem* pContact = Contact("anna", 2);
    Model().SetInfoText(pContact, "Anna", "", "Berg", "Acme");
    Show();
    Model().SelectItem(pContact, true);
    m_list.SetFocus();
    Key(Qt::Key_F2);
    ASSERT_EQ(m_list.GetEditItem(), pContact);
    EXPECT_EQ(m_list.LabelsEdit().GetWindowText(), "First name:\nMiddle name:\nLast name:\nCompany:");
    EXPECT_EQ(CWnd::GetFocus(), &m_list.ValuesEdit());
    int iStart = 0;
    int iEnd = 0;
    m_list.ValuesEdit().GetSel(iStart, iEnd);
    EXPECT_EQ(iStart, 0);
    EXPECT_EQ(iEnd, 4);
    Key(Qt::Key_Tab);
    QTest::keyClicks(WidgetOf(m_list.ValuesEdit()), "M");
    Key(Qt::Key_Tab);
    Key(Qt::Key_Tab);
    m_list.ValuesEdit().GetSel(iStart, iEnd);
    EXPECT_EQ(iStart, 12) << "the company's line";
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    // A selection stops before the line's break.
    m_list.ValuesEdit().SetSel(5, 9);
    m_list.ValuesEdit().GetSel(iStart, iEnd);
    EXPECT_EQ(iStart, 5);
    EXPECT_EQ(iEnd, 6) << "line 2 is \"M\"";
    m_list.ValuesEdit().SetSel(7, 7);
    Key(Qt::Key_Tab);
    Key(Qt::Key_Tab);
    EXPECT_EQ(CWnd::GetFocus(), &m_list) << "Tab past the last line leaves the field";
    EXPECT_TRUE(m_list.ValuesEdit().IsWindowVisible());
    m_list.ValuesEdit().SetFocus();
    m_list.ValuesEdit().SetSel(13, 13);
    Key(Qt::Key_Return);
    EXPECT_FALSE(m_list.ValuesEdit().IsWindowVisible());
    ASSERT_EQ(m_owner.messages.size(), 1U);
    EXPECT_EQ(m_owner.messages[0].uiMsg, 4U);
    EXPECT_EQ(m_owner.messages[0].sUserName, "anna");
    EXPECT_EQ(m_owner.messages[0].iType, 2);
    EXPECT_EQ(m_owner.messages[0].sText, "Anna\r\nM\r\nBerg\r\nAcme");
}

// Esc on a rename sends nothing and keeps the name; an unchanged name
// sends nothing; a new one is sent with the group's number.
TEST_F(ContactListInputTest, GroupRenameSendsOnlyAChangedAppliedName)
{
    TItem* pGroup = Group(7, "Friends");
    Contact("anna", 1, 7);
    Show();
    struct TCase
    {
        const char* pszTyped;
        int iKey;
        size_t uiMessages;
    };
    const TCase cases[] = {{"Family", Qt::Key_Escape, 0}, {"", Qt::Key_Return, 0}, {"Family", Qt::Key_Return, 1}};
    for (const TCase& c : cases) {
        Model().SelectItem(pGroup, true);
        m_list.StartEditing();
        ASSERT_TRUE(m_list.GroupNameEdit().IsWindowVisible());
        EXPECT_EQ(m_list.GroupNameEdit().GetWindowText(), "Friends");
        if (*c.pszTyped != '\0')
            QTest::keyClicks(WidgetOf(m_list.GroupNameEdit()), c.pszTyped);
        Key(c.iKey);
        EXPECT_FALSE(m_list.GroupNameEdit().IsWindowVisible()) << c.pszTyped;
        EXPECT_EQ(m_owner.messages.size(), c.uiMessages) << c.pszTyped;
        EXPECT_EQ(CContactListModel::GetDisplayName(pGroup), "Friends");
    }
    EXPECT_EQ(m_owner.messages.back().uiMsg, 7U);
    EXPECT_EQ(m_owner.messages.back().iGroup, 7);
    EXPECT_EQ(m_owner.messages.back().sText, "Family");
}

// Rows going while an editor is open close it without sending.
TEST_F(ContactListInputTest, RemovingRowsClosesTheEditorUnapplied)
{
    TItem* pGroup = Group(7, "Friends");
    TItem* pContact = Contact("anna", 1, 7);
    Show();
    Model().SelectItem(pContact, true);
    m_list.StartEditing();
    ASSERT_TRUE(m_list.ValuesEdit().IsWindowVisible());
    m_list.RemoveItem(pGroup);
    EXPECT_FALSE(m_list.ValuesEdit().IsWindowVisible());
    EXPECT_EQ(m_list.GetEditItem(), nullptr);
    Group(8, "Work");
    Model().SelectItem(Model().FindGroup(8), true);
    m_list.StartEditing();
    ASSERT_TRUE(m_list.GroupNameEdit().IsWindowVisible());
    m_list.RemoveAll();
    EXPECT_FALSE(m_list.GroupNameEdit().IsWindowVisible());
    EXPECT_TRUE(m_owner.messages.empty());
}

class ContactListDragTest : public ContactListInputTest
{
protected:
    void SetUp() override
    {
        ContactListInputTest::SetUp();
        m_pFriends = Group(1, "Friends");
        m_pWork = Group(2, "Work");
        m_pAnna = Contact("anna", 1, 1);
        m_pBert = Contact("bert", 1, 1);
        m_pCarl = Contact("carl", 1, 2);
        Show();
    }
    // Presses on the row, moves past the threshold; the drag runner then
    // moves over and drops on the target.
    void Drag(TItem* pFrom, TItem* pOnto, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        bool bAccepted = false;
        SetDragRunner([&](CWnd& source, const std::string& sFormat, const std::string& sBytes) {
            m_sFormat = sFormat;
            m_sBytes = sBytes;
            const QPoint to = At(pOnto);
            bAccepted = DragOver(source, {{to.x(), to.y()}}, sFormat, sBytes);
            return DragAndDrop(source, {to.x(), to.y()}, sFormat, sBytes);
        });
        QTest::mousePress(ListWidget(), Qt::LeftButton, modifiers, At(pFrom));
        QMouseEvent move(QEvent::MouseMove, At(pFrom, 40, 15), ListWidget()->mapToGlobal(At(pFrom, 40, 15)),
            Qt::NoButton, Qt::LeftButton, modifiers);
        QApplication::sendEvent(ListWidget(), &move);
        QTest::mouseRelease(ListWidget(), Qt::LeftButton, modifiers, At(pFrom));
        m_bLastAccepted = bAccepted;
    }

    TItem* m_pFriends = nullptr;
    TItem* m_pWork = nullptr;
    TItem* m_pAnna = nullptr;
    TItem* m_pBert = nullptr;
    TItem* m_pCarl = nullptr;
    std::string m_sFormat;
    std::string m_sBytes;
    bool m_bLastAccepted = false;
};

// Two contacts of one group dragged onto a row of another group: one drop
// message each, with that group's number.
TEST_F(ContactListDragTest, TwoContactsOntoAnotherGroupSendTwoDrops)
{
    QTest::mouseClick(ListWidget(), Qt::LeftButton, Qt::NoModifier, At(m_pAnna));
    QTest::mouseClick(ListWidget(), Qt::LeftButton, Qt::ControlModifier, At(m_pBert));
    ASSERT_EQ(Model().GetSelectedCount(), 2);
    Drag(m_pBert, m_pCarl);
    EXPECT_EQ(m_sFormat, kContactDragFormat);
    EXPECT_TRUE(m_bLastAccepted);
    ASSERT_EQ(m_owner.messages.size(), 2U);
    for (const auto& message : m_owner.messages) {
        EXPECT_EQ(message.uiMsg, 5U);
        EXPECT_EQ(message.iTarget, 2);
    }
    EXPECT_EQ(m_owner.messages[0].sUserName, "anna");
    EXPECT_EQ(m_owner.messages[1].sUserName, "bert");
}

// Onto a row of its own group: no marks, refused, nothing sent. A group
// dragged onto another group's header is one group drop.
TEST_F(ContactListDragTest, OwnGroupRefusedAndAGroupDropsOnAGroup)
{
    Drag(m_pAnna, m_pBert);
    EXPECT_FALSE(m_bLastAccepted);
    EXPECT_TRUE(m_owner.messages.empty());

    Drag(m_pWork, m_pFriends);
    EXPECT_TRUE(m_bLastAccepted);
    ASSERT_EQ(m_owner.messages.size(), 1U);
    EXPECT_EQ(m_owner.messages[0].uiMsg, 8U);
    EXPECT_EQ(m_owner.messages[0].iGroup, 2);
    EXPECT_EQ(m_owner.messages[0].iTarget, 1);
}

// A drop from outside is refused without a word: another process, another
// list, no drag of this list under way, another format, a broken payload.
TEST_F(ContactListDragTest, DropsFromOutsideAreRefused)
{
    const QPoint at = At(m_pCarl);
    const POINT point {at.x(), at.y()};
    const std::string sFormat(kContactDragFormat);
    const auto payload = [&](uint32_t uiProcess, HWND hList) {
        return WriteContactDragData({uiProcess, hList, {m_pAnna->uiId}});
    };
    const uint32_t uiSelf = static_cast<uint32_t>(getpid());
    // No drag of this list runs.
    EXPECT_FALSE(DragAndDrop(m_list, point, sFormat, payload(uiSelf, m_list.m_hWnd)));
    struct TCase
    {
        const char* pszWhat;
        std::string sFormat;
        std::string sBytes;
    };
    const TCase cases[] = {
        {"another process", sFormat, payload(uiSelf + 1, m_list.m_hWnd)},
        {"another list", sFormat, payload(uiSelf, m_owner.m_hWnd)},
        {"plain text", "text/plain", payload(uiSelf, m_list.m_hWnd)},
        {"broken payload", sFormat, payload(uiSelf, m_list.m_hWnd).substr(0, 10)},
    };
    for (const TCase& c : cases) {
        SetDragRunner([&](CWnd& source, const std::string&, const std::string&) {
            return DragAndDrop(source, point, c.sFormat, c.sBytes);
        });
        QTest::mousePress(ListWidget(), Qt::LeftButton, Qt::NoModifier, At(m_pAnna));
        QMouseEvent move(QEvent::MouseMove, At(m_pAnna, 40, 15), ListWidget()->mapToGlobal(At(m_pAnna, 40, 15)),
            Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(ListWidget(), &move);
        QTest::mouseRelease(ListWidget(), Qt::LeftButton, Qt::NoModifier, At(m_pAnna));
        EXPECT_TRUE(m_owner.messages.empty()) << c.pszWhat;
    }
}

// Clicks released where they were pressed on the marks and numbers go to
// the owner; a click on a closed row's line opens its panel.
TEST_F(ContactListInputTest, ClicksOnMarksAndNumbersReachTheOwner)
{
    TItem* pContact = Contact("anna", 1);
    Model().SetSmsMark(pContact, true);
    Model().SetChatMark(pContact, true);
    Numbers(pContact, {2});
    Show();
    QTest::mouseClick(ListWidget(), Qt::LeftButton, Qt::NoModifier, At(pContact));
    ASSERT_TRUE(pContact->bOpen);
    PumpUntilIdle();
    const CContactListCtrl::TRowRects rects = m_list.GetRowRects(pContact);
    const auto centre = [](const RECT& rect) { return QPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2); };
    QTest::mouseClick(ListWidget(), Qt::LeftButton, Qt::NoModifier, centre(rects.rcSmsMark));
    QTest::mouseClick(ListWidget(), Qt::LeftButton, Qt::NoModifier, centre(rects.rcChatMark));
    QTest::mouseClick(ListWidget(), Qt::LeftButton, Qt::NoModifier, centre(rects.rcNumber[2]));
    QTest::mouseClick(ListWidget(), Qt::LeftButton, Qt::NoModifier, centre(rects.rcNumberIcon[2]));
    ASSERT_EQ(m_owner.messages.size(), 4U);
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(m_owner.messages[i].uiMsg, i);
        EXPECT_EQ(m_owner.messages[i].sUserName, "anna");
    }
    EXPECT_EQ(m_owner.messages[2].sText, "030 555 02");
    EXPECT_EQ(m_owner.messages[3].sText, "030 555 02");
    EXPECT_TRUE(pContact->bOpen);
}

} // namespace
} // namespace Zeq::Ng
