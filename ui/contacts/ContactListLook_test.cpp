/*
 * Draws the contact list with made-up rows and compares pictures of it with stored golden images.
 * A test fills the model, calls Show after its changes, grabs the widget through Picture and hands
 * the image to MatchesGolden. The process time zone is pinned to UTC around each test and put back
 * afterwards, so the machine's own zone has no say in the pictures.
 */
#include <cstdlib>
#include <ctime>

#include "platform/ui/DragDrop.h"
#include "platform/ui/testing/DropInput.h"
#include "platform/ui/testing/Golden.h"
#include "ui/contacts/ContactListTesting.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// The list's look in golden pictures: every kind of row, open and closed.
class ContactListLookTest : public ContactListFixture
{
protected:
    void SetUp() override
    {
        // The old value is copied at once, because the setenv below may invalidate the pointer
        // that getenv returned.
        const char* pszZone = std::getenv("TZ");
        m_sZone = pszZone != nullptr ? pszZone : "";
        m_bZone = pszZone != nullptr;
        setenv("TZ", "UTC", 1);
        // The C library takes up a changed TZ for local times here, before the list is made.
        tzset();
        MakeList(300, 420);
    }
    void TearDown() override
    {
        // The runner set by DragFeedback holds references to that test's local variables, so it
        // must not stay installed after the test.
        SetDragRunner(nullptr);
        if (m_bZone)
            setenv("TZ", m_sZone.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        ContactListFixture::TearDown();
    }
    QImage Picture() { return ListWidget()->grab().toImage(); }

    // Groups with contacts of every type and presence.
    void FillGroups()
    {
        Group(1, "Friends");
        Group(2, "Work", false);
        Group(3, "Family");
        TItem* pAnna = Contact("anna.berg", 1, 1, 3);
        Model().SetDisplayName(pAnna, "Anna Berg");
        Model().SetContactFlags(pAnna, true, true, true);
        Model().SetChatMark(pAnna, true);
        Model().SetSmsMark(pAnna, true);
        TItem* pBo = Contact("bo", 1, 1, 4);
        Model().SetContactFlags(pBo, true, false, false);
        Model().SetRightText(pBo, "12");
        TItem* pCarl = Contact("carl", 1, 1, 1);
        Model().SetPhoneMark(pCarl, true);
        Model().SetNoteMark(pCarl, true);
        Contact("dora", 1, 1, 101);
        Contact("riva123", 1, 1, 1);
        TItem* pEmil = Contact("Emil Ek", 2, 1);
        Numbers(pEmil, {0, 1, 3, 6, 7});
        Model().SetNumber(pEmil, 6, "+49 171 555", 3);
        TItem* pOutlook = Contact("Frida (Outlook)", 3, 1);
        Contact("Gustav mobile", 4, 2);
        Contact("Hanna", 2, 2);
        // Selecting with true clears the focus of every row, so the focus is set after it. The
        // open row then shows its detail panel.
        Model().SelectItem(pEmil, true);
        Model().SetFocusItem(pEmil);
        Model().ExpandItem(pEmil, false, true);
        (void)pOutlook;
    }

    std::string m_sZone;
    // Tells a TZ that was set to an empty text from one that was not set, which TearDown has to
    // unset again.
    bool m_bZone = false;
};

TEST_F(ContactListLookTest, GroupsWithClosedAndOpenRows)
{
    FillGroups();
    Show();
    EXPECT_TRUE(MatchesGolden(Picture(), "contact-list-rows", {24, 300}));
    // A card without numbers says so in its panel.
    TItem* pOutlook = Model().FindContact("Frida (Outlook)", 3);
    // Clears Emil's selection and focus; opening this row then closes his panel, as one contact
    // row is open at a time.
    Model().SelectItem(pOutlook, true);
    Model().ExpandItem(pOutlook, false, true);
    Show();
    EXPECT_TRUE(MatchesGolden(Picture(), "contact-list-card-without-numbers", {24, 300}));
}

TEST_F(ContactListLookTest, MostUsedGroupAndAnEmptyGroup)
{
    Group(4, "Empty group");
    // The header has to exist first: AddMostUsed returns null without it.
    Model().GetMostUsedGroup();
    TItem* pCalled = Model().AddMostUsed("+49 30 1234567", 0);
    // Usage is calls plus texts: 12 + 3 = 15 here against 0 + 5 = 5 for the other row, so this one
    // ranks higher.
    Model().UpdateMostUsed({pCalled, "+49 30 1234567", 0, 1700000000, 12, 1700003600, 3, "", 0});
    TItem* pTexted = Model().AddMostUsed("+44 20 7946 0000", 0);
    Model().UpdateMostUsed({pTexted, "+44 20 7946 0000", 0, 0, 0, 1700007200, 5, "", 0});
    Model().SelectItem(pCalled, true);
    Model().ExpandItem(pCalled, false, true);
    Show();
    EXPECT_TRUE(MatchesGolden(Picture(), "contact-list-most-used", {24, 300}));
    Model().RemoveAllMostUsed();
    Show();
    EXPECT_TRUE(MatchesGolden(Picture(), "contact-list-most-used-empty", {24, 300}));
}

TEST_F(ContactListLookTest, SearchMode)
{
    FillGroups();
    Show();
    m_list.ShowSearchBox(true);
    // "an" is found in Anna Berg and in Hanna. Hanna's group is closed, but a search shows the
    // flat list, where groups play no part.
    m_list.SearchEdit().SetWindowText("an");
    PumpUntilIdle();
    EXPECT_TRUE(MatchesGolden(Picture(), "contact-list-search", {24, 300}));
}

// While two rows are dragged over another group, that group and its rows
// show in orange.
TEST_F(ContactListLookTest, DragFeedback)
{
    FillGroups();
    Model().CollapseAllContacts();
    Show();
    TItem* pAnna = Model().FindContact("anna.berg", 1);
    TItem* pBo = Model().FindContact("bo", 1);
    TItem* pFamily = Model().FindGroup(3);
    QTest::mouseClick(ListWidget(), Qt::LeftButton, Qt::NoModifier, At(pAnna));
    // Both rows are in group 1; ClickSelect refuses to add a row from another group to a
    // selection.
    QTest::mouseClick(ListWidget(), Qt::LeftButton, Qt::ControlModifier, At(pBo));
    QImage during;
    SetDragRunner([&](CWnd& source, const std::string& sFormat, const std::string& sBytes) {
        const QPoint over = At(pFamily);
        DragOver(source, {{over.x(), over.y()}}, sFormat, sBytes);
        during = Picture();
        DragLeave(source);
        return false;
    });
    QTest::mousePress(ListWidget(), Qt::LeftButton, Qt::NoModifier, At(pBo));
    // Made by hand so that the left button counts as held during the move, while the move itself
    // is caused by no button.
    QMouseEvent move(QEvent::MouseMove, At(pBo, 40, 15), ListWidget()->mapToGlobal(At(pBo, 40, 15)), Qt::NoButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(ListWidget(), &move);
    QTest::mouseRelease(ListWidget(), Qt::LeftButton, Qt::NoModifier, At(pBo));
    // The picture is null if the drag runner was never called; there is then nothing to compare.
    ASSERT_FALSE(during.isNull());
    EXPECT_TRUE(MatchesGolden(during, "contact-list-drag", {24, 300}));
    EXPECT_TRUE(m_owner.messages.empty());
}

} // namespace
} // namespace Zeq::Ng
