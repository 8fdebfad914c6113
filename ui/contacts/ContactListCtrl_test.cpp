/*
 * Checks the contact list control against fixed pixel values, image choices and scroll positions.
 * The height and image tests call static functions on model rows, so they never show the list. The
 * geometry, search and scroll tests fill the model, call Show where rows must be laid out, and
 * then compare the control's rectangles and positions with worked numbers. Painting goes to a
 * CFakeDc, whose log of text lines is searched for what was drawn and where. Input arrives as
 * window messages and Qt events, so the handlers run as they would for a user.
 */
#include "ui/contacts/ContactListCtrl.h"

#include <QApplication>
#include <QWheelEvent>

#include "platform/ui/CommonControls.h"
#include "platform/ui/FakeDc.h"
#include "platform/ui/ScrollBars.h"
#include "platform/ui/SysColors.h"
#include "ui/contacts/ContactListTesting.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// The expected coordinates below rest on the 300 by 400 list made before each test; another size
// would change column places, the scroll page and the last scroll position.
class ContactListCtrlTest : public ContactListFixture
{
protected:
    void SetUp() override { MakeList(300, 400); }
};

// Row heights from the row state alone.
TEST_F(ContactListCtrlTest, RowHeightsByKindStateAndNumbers)
{
    TItem* pGroup = Group(1, "Friends");
    TItem* pEmpty = Group(2, "Empty");
    TItem* pMostUsed = Model().GetMostUsedGroup();
    TItem* pContact = Contact("anna", 1, 1);
    // This entry also gives the most-used header a row, which is why the table expects 18 for the
    // header and not the 36 of an empty group.
    TItem* pEntry = Model().AddMostUsed("030 1234", 0);
    struct TCase
    {
        const char* pszRow;
        TItem* pItem;
        int iNumbers;
        bool bOpen;
        int iHeight;
    };
    // An open contact takes 80 up to six numbers, which is three lines of two, and 20 more for
    // each further line: seven numbers need a fourth line and give 100, nine need a fifth and give
    // 120. An open most-used entry is 40 taller than a contact with the same numbers, so seven
    // give 140. Closed rows stay at 18 even with ten numbers.
    const TCase cases[] = {
        {"group with rows", pGroup, 0, true, 18},
        {"group without rows", pEmpty, 0, true, 36},
        {"most-used header with a row", pMostUsed, 0, true, 18},
        {"closed contact", pContact, 10, false, 18},
        {"open contact, no numbers", pContact, 0, true, 80},
        {"open contact, 6 numbers", pContact, 6, true, 80},
        {"open contact, 7 numbers", pContact, 7, true, 100},
        {"open contact, 8 numbers", pContact, 8, true, 100},
        {"open contact, 9 numbers", pContact, 9, true, 120},
        {"open contact, 10 numbers", pContact, 10, true, 120},
        {"closed most-used entry", pEntry, 7, false, 18},
        {"open most-used entry, 7 numbers", pEntry, 7, true, 140},
        {"open most-used entry, no numbers", pEntry, 0, true, 120},
    };
    for (const TCase& c : cases) {
        // Every slot is written, the empty ones too, because several cases share one row;
        // otherwise the ten numbers of the closed case would still count in the next one, which
        // expects none.
        for (int i = 0; i < CContactListModel::kNumbers; ++i)
            Model().SetNumber(c.pItem, i, i < c.iNumbers ? "0301234" + std::to_string(i) : "", 1);
        // Set directly on the row, since the height is computed from the row alone and needs no
        // layout or scroll update.
        c.pItem->bOpen = c.bOpen;
        EXPECT_EQ(CContactListCtrl::GetItemHeight(c.pItem), c.iHeight) << c.pszRow;
    }
    // A hidden header takes no space at all, while a shown one without entries is as tall as any
    // empty group, so the two states must be told apart.
    Model().ShowMostUsed(false, 10);
    EXPECT_EQ(CContactListCtrl::GetItemHeight(pMostUsed), 0) << "hidden most-used header";
    Model().ShowMostUsed(true, 10);
    Model().RemoveAllMostUsed();
    EXPECT_EQ(CContactListCtrl::GetItemHeight(pMostUsed), 36) << "empty most-used header";
}

// The image cell of every kind of row: base and overlay by type, status,
// the contact flags (presence shown) and the phone mark.
TEST_F(ContactListCtrlTest, RowImagesByTypeStatusAndFlags)
{
    using enum CContactListCtrl::ERowImage;
    using TChoice = CContactListCtrl::TRowImageChoice;
    struct TAccountCase
    {
        int32_t iStatus;
        CContactListCtrl::ERowImage eBase;
        // Overlay without and with the flags, each without and with a phone mark.
        std::array<CContactListCtrl::ERowImage, 4> overlays;
    };
    // Statuses 3 to 6 and 8 show their presence overlay only when a contact flag is set; without
    // one the phone mark alone decides between reachable and unreachable. Status 4, for example,
    // gives unreachable, reachable, away, away. Statuses 100 and 101 ignore both flags and mark.
    const TAccountCase accounts[] = {
        {0, kOffline, {kUnreachable, kReachable, kUnreachable, kReachable}},
        {1, kOffline, {kUnreachable, kReachable, kUnreachable, kReachable}},
        {2, kOffline, {kUnreachable, kReachable, kUnreachable, kReachable}},
        {3, kOnline, {kUnreachable, kReachable, kStatusOnline, kStatusOnline}},
        {4, kOnline, {kUnreachable, kReachable, kStatusAway, kStatusAway}},
        {5, kOnline, {kUnreachable, kReachable, kStatusNotAvailable, kStatusNotAvailable}},
        {6, kOnline, {kUnreachable, kReachable, kStatusBusy, kStatusBusy}},
        {7, kOffline, {kUnreachable, kReachable, kUnreachable, kReachable}},
        {8, kOnline, {kUnreachable, kReachable, kStatusOnline, kStatusOnline}},
        {9, kOffline, {kUnreachable, kReachable, kUnreachable, kReachable}},
        {100, kOffline, {kMobileStatus, kMobileStatus, kMobileStatus, kMobileStatus}},
        {101, kOffline, {kMobileStatus, kMobileStatus, kMobileStatus, kMobileStatus}},
    };
    for (const TAccountCase& c : accounts) {
        for (int i = 0; i < 4; ++i) {
            // The overlay index holds two choices: its upper half means flags set, odd values mean
            // a phone mark. Index 2 is thus flags without a mark.
            const bool bFlags = i >= 2;
            const bool bPhone = i % 2 == 1;
            // Each of the three flags is tried on its own, so that any single one must be enough
            // to show presence; without flags one pass will do.
            for (int iFlag = 0; iFlag < (bFlags ? 3 : 1); ++iFlag) {
                TItem* pItem = Contact("anna", 1, -1, c.iStatus);
                Model().SetContactFlags(pItem, bFlags && iFlag == 0, bFlags && iFlag == 1, bFlags && iFlag == 2);
                Model().SetPhoneMark(pItem, bPhone);
                EXPECT_EQ(CContactListCtrl::ChooseRowImages(pItem), (TChoice {c.eBase, c.overlays[i]}))
                    << "status " << c.iStatus << " flag " << (bFlags ? iFlag : -1) << " phone mark " << bPhone;
                // The row is removed so the next pass starts from a new "anna" without the flags
                // or mark of this one.
                Model().RemoveItem(pItem);
            }
        }
    }

    struct TCase
    {
        const char* pszRow;
        int32_t iType;
        bool bEntry;
        std::string_view sName;
        bool bNumber;
        TChoice expected;
    };
    // The test user's own images apply only to its contact row; as a most-used entry it looks like
    // an ordinary online account. Phone, mobile and other types fall back to the plain reachable
    // image as entries.
    const TCase cases[] = {
        {"echo test user", 1, false, "RIVA123", false, {kReachable, kTest}},
        {"echo test user as most-used entry", 1, true, "riva123", false, {kOnline, kStatusOnline}},
        {"phone contact", 2, false, "Emil", false, {kPhoneContact, kNone}},
        {"phone most-used entry", 2, true, "Emil", false, {kReachable, kNone}},
        {"card with numbers", 3, false, "Frida", true, {kCard, kNone}},
        {"card without numbers", 3, false, "Frida", false, {kCardNoNumber, kNone}},
        {"mobile contact", 4, false, "Gustav", false, {kMobileContact, kNone}},
        {"mobile most-used entry", 4, true, "Gustav", false, {kReachable, kNone}},
        {"other type", 0, false, "Hanna", false, {kNone, kNone}},
        {"other type, most-used entry", 5, true, "Hanna", false, {kReachable, kNone}},
    };
    ASSERT_NE(Model().GetMostUsedGroup(), nullptr);
    for (const TCase& c : cases) {
        TItem* pItem = c.bEntry ? Model().AddMostUsed(c.sName, c.iType) : Contact(c.sName, c.iType);
        ASSERT_NE(pItem, nullptr) << c.pszRow;
        Model().SetItemType(pItem, c.iType);
        // An online status and all flags are set on every row, so a type that must not show
        // presence would be caught if it did.
        Model().SetStatus(pItem, 3);
        Model().SetContactFlags(pItem, true, true, true);
        if (c.bNumber)
            Numbers(pItem, {2});
        EXPECT_EQ(CContactListCtrl::ChooseRowImages(pItem), c.expected) << c.pszRow;
        Model().RemoveItem(pItem);
    }
}

// The k-th non-empty number in two columns at a third and two thirds of the
// panel, 19 pixels a line; the globe 30 and the type 14 pixels left of it.
TEST_F(ContactListCtrlTest, OpenPanelPlacesNumbersInTwoColumns)
{
    TItem* pContact = Contact("anna", 2);
    Numbers(pContact, {0, 3, 4, 9});
    Model().ExpandItem(pContact, false, true);
    Show();
    const RECT list = m_list.GetListRect();
    // Columns are measured on the list width less 4: a 300 pixel list leaves 296, which puts the
    // columns 98 and 197 pixels from its left edge.
    const int iWidth = list.Width() - 4;
    const int iPanelTop = m_list.GetItemRect(pContact).top + 18 + 2;
    const CContactListCtrl::TRowRects rects = m_list.GetRowRects(pContact);
    // The gaps between the used slots are deliberate test data: places go by the count of
    // non-empty numbers, so slots 0 and 3 share the first line and 4 and 9 the second.
    const int indexes[] = {0, 3, 4, 9};
    for (int k = 0; k < 4; ++k) {
        const RECT& number = rects.rcNumber[static_cast<size_t>(indexes[k])];
        EXPECT_EQ(number.left, list.left + (k % 2 + 1) * iWidth / 3) << k;
        EXPECT_EQ(number.top, iPanelTop + 2 + 19 * (k / 2)) << k;
        const RECT& icon = rects.rcNumberIcon[static_cast<size_t>(indexes[k])];
        EXPECT_EQ(icon.left, number.left - 30) << k;
        EXPECT_EQ(icon.right, number.left - 14) << k;
    }
    EXPECT_EQ(rects.rcNumber[1].right, rects.rcNumber[1].left) << "an empty number has no place";

    std::string sNumber;
    // Slot 3 is in the right column of the first line, so a hit test that mixed up slot and
    // position would return another number.
    const POINT onText {rects.rcNumber[3].left + 2, rects.rcNumber[3].top + 2};
    EXPECT_TRUE(m_list.IsOverNumber(onText, &sNumber));
    EXPECT_EQ(sNumber, "030 555 03");
    EXPECT_TRUE(m_list.IsOverGlobe(POINT {rects.rcNumberIcon[9].left + 1, rects.rcNumberIcon[9].top + 1}, &sNumber));
    EXPECT_EQ(sNumber, "030 555 09");

    // The paint draws each number where its rectangle says.
    CFakeDc dc;
    m_list.Paint(dc);
    for (const int i : indexes) {
        char szLine[80];
        // The whole log line is compared, so position, colour and text must all agree with the
        // rectangles taken before the paint.
        std::snprintf(szLine, sizeof szLine, "Text %d,%d #FF0000 030 555 0%d", rects.rcNumber[static_cast<size_t>(i)].left,
            rects.rcNumber[static_cast<size_t>(i)].top, i);
        EXPECT_NE(std::find(dc.Log().begin(), dc.Log().end(), szLine), dc.Log().end()) << szLine;
    }
}

// The search box takes the top 25 pixels; a search adds the "Found:" line
// and moves the list 20 pixels down; hiding the box ends the search.
TEST_F(ContactListCtrlTest, SearchBoxAndFoundLineMoveTheList)
{
    Contact("anna");
    Contact("bert");
    Show();
    EXPECT_EQ(m_list.GetListRect().top, 0);
    m_list.ShowSearchBox(true);
    RECT edit;
    m_list.SearchEdit().GetWindowRect(&edit);
    // GetWindowRect answers in screen coordinates; the expected rectangle is relative to the list.
    m_list.ScreenToClient(&edit);
    EXPECT_EQ(edit, (RECT {4, 3, 296, 22}));
    EXPECT_EQ(m_list.GetListRect().top, 25);

    m_list.SearchEdit().SetWindowText("ann");
    // The search runs from the edit's change notification, so pending messages must be handled
    // before the filter is read.
    PumpUntilIdle();
    EXPECT_EQ(Model().SearchText(), "ann");
    // 25 for the box plus 20 for the "Found:" line.
    EXPECT_EQ(m_list.GetListRect().top, 45);
    CFakeDc dc;
    m_list.Paint(dc);
    const auto found = std::find_if(dc.Log().begin(), dc.Log().end(),
        [](const std::string& sLine) { return sLine.find(" Found:") != std::string::npos; });
    ASSERT_NE(found, dc.Log().end());
    int x = 0;
    int y = 0;
    ASSERT_EQ(std::sscanf(found->c_str(), "Text %d,%d", &x, &y), 2);
    EXPECT_EQ(x, 2);
    EXPECT_GE(y, 25);
    EXPECT_LT(y, 45);

    // No messages are pumped after this call, so filter, edit text and list top must all be reset
    // by the time it returns.
    m_list.ShowSearchBox(false);
    EXPECT_EQ(Model().SearchText(), "");
    EXPECT_EQ(m_list.SearchEdit().GetWindowText(), "");
    EXPECT_EQ(m_list.GetListRect().top, 0);
}

// 200 closed rows of 18 pixels in 400: range 0-3599, a page of 400, the
// bar beside the list; lines, pages and ends clamp to the range.
TEST_F(ContactListCtrlTest, ScrollRangeLinesPagesAndWheel)
{
    // Starting at 1000 keeps all names equally long, so order by name and order of creation are
    // the same.
    for (int i = 0; i < 200; ++i)
        Contact("user" + std::to_string(1000 + i));
    Show();
    EXPECT_EQ(m_list.GetTotalHeight(), 3600);
    // The range includes both ends, so 200 rows of 18 pixels end at 3599.
    EXPECT_EQ(m_list.GetScrollMax(), 3599);
    EXPECT_TRUE(m_list.IsScrollBarVisible());
    EXPECT_EQ(m_list.GetListRect().right, 300 - GetSystemMetrics(SM_CXVSCROLL));
    SCROLLINFO info;
    info.fMask = SIF_ALL;
    // Reads the range back from the child bar itself, to show that it was passed on and not just
    // kept in the list.
    ASSERT_TRUE(GetScrollInfo(*m_list.GetDlgItem(1000), SB_VERT, &info));
    EXPECT_EQ(info.nMax, 3599);
    EXPECT_EQ(info.nPage, 400U);

    struct TStep
    {
        UINT uiCode;
        int iExpected;
    };
    // Each step starts where the last one ended: 18 plus a page of 400 is 418. The lowest position
    // is 3600 - 400 = 3200, where a further line down changes nothing.
    const TStep steps[] = {{SB_LINEDOWN, 18}, {SB_PAGEDOWN, 418}, {SB_LINEUP, 400}, {SB_BOTTOM, 3200},
        {SB_LINEDOWN, 3200}, {SB_TOP, 0}, {SB_LINEUP, 0}};
    for (const TStep& step : steps) {
        m_list.SendMessage(WM_VSCROLL, step.uiCode);
        EXPECT_EQ(m_list.GetScrollPosition(), step.iExpected) << step.uiCode;
    }
    // Three lines a notch down.
    QTest::mouseMove(ListWidget(), QPoint(50, 50));
    // An angle of -120 is one notch down: three lines of 18 move the list from 0 to 54.
    QWheelEvent wheel(QPointF(50, 50), ListWidget()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(ListWidget(), &wheel);
    EXPECT_EQ(m_list.GetScrollPosition(), 54);

    // Keys: Page Down scrolls a page; Down past the bottom brings the new
    // row into view.
    m_list.SetFocus();
    QTest::keyClick(ListWidget(), Qt::Key_PageDown);
    EXPECT_EQ(m_list.GetScrollPosition(), 454);
    // At position 454 row 46 ends at 392 and is fully visible, while row 47 spans 392 to 410 and
    // is cut off by the bottom edge. Down must therefore scroll 10 pixels, just enough to end the
    // row at 400.
    TItem* pLast = Model().Tree()[47];
    Model().SelectItem(Model().Tree()[46], true);
    QTest::keyClick(ListWidget(), Qt::Key_Down);
    EXPECT_TRUE(Model().IsSelected(pLast));
    EXPECT_EQ(m_list.GetItemRect(pLast).bottom, 400);
    EXPECT_EQ(m_list.HitTest(POINT {10, 395}), pLast);
}

} // namespace
} // namespace Zeq::Ng
