/*
 * Drives the list model through a scripted host and checks what it selects, scrolls, sorts, lays
 * out and opens. The tests call the model the way the widget would, and the fake host records each
 * call the model makes back, so results are read from the model's getters and from the host's
 * vectors. Time is a counter in the host: timers set by the model fire only inside Advance, which
 * calls OnTimer, so timed behaviour is tested without waiting. The two sorting tests compute the
 * expected order themselves from the list as it stands, before they call SortItems.
 */
#include "client/stores/controls/HistoryListModel.h"
#include "util/StringHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>

namespace Zeq::Ng {
namespace {

using CModel = CHistoryListModel;

// The host of the list, with window timers on a clock the test moves.
class CFakeHost : public IHistoryListHost
{
public:
    void OnItemSelected(const void* pItem) override { selected.push_back(pItem); }
    void OnDoubleClick(const void* pItem) override { doubleClicked.push_back(pItem); }
    // Setting an id that is already running replaces its entry, so the period starts anew from the
    // present clock.
    void SetTimer(uint32_t uiId, uint32_t uiMilliseconds) override { timers[uiId] = {uiMilliseconds, uiNow + uiMilliseconds}; }
    void KillTimer(uint32_t uiId) override { timers.erase(uiId); }
    std::string GetUserName() const override { return sUserName; }
    bool CreateGuid(std::string& sGuid) override
    {
        // The number goes up even when the call reports failure, so a GUID in an expected address
        // tells which attempt it came from.
        sGuid = "guid-" + std::to_string(++iGuids);
        return bGuids;
    }
    bool SendRequest(CVoipSignalingMessageV2& message, uint16_t& uiQueryId) override
    {
        // Recorded before the result is known, so requests that fail to send are counted too.
        requests.emplace_back(message);
        // One fixed id for each request; an answer test passes 77 for its own answer and another
        // number for a foreign one.
        uiQueryId = 77;
        return bSends;
    }
    void CancelRequest(uint16_t uiQueryId) override { cancelled.push_back(uiQueryId); }
    std::string GetAutoLogonUrl() const override { return sAutoLogonUrl; }
    int GetConnectionMethod() const override { return iConnectionMethod; }
    // The prefix keeps the two ways of opening a page apart in one list, in the order of the
    // calls.
    void OpenUrl(const std::string& sUrl) override { opened.push_back("browser " + sUrl); }
    void ShellOpen(const std::string& sUrl) override { opened.push_back("shell " + sUrl); }
    void OnScrollBarChanged(int iMaximum, int iPage, int iPosition) override
    {
        bars.push_back({iMaximum, iPage, iPosition});
    }

    // Moves the clock, firing the timers that fall due.
    void Advance(CModel& model, uint64_t uiMilliseconds)
    {
        // The end is fixed before any timer runs, and a timer due exactly at the end still fires:
        // a 7000 ms timer stays silent after Advance of 6999 and fires on 1 more.
        const uint64_t uiEnd = uiNow + uiMilliseconds;
        for (;;) {
            auto next = timers.end();
            // Takes the earliest timer due; the strict comparison gives a tie to the lower id,
            // which the map visits first.
            for (auto it = timers.begin(); it != timers.end(); ++it)
                if (it->second.second <= uiEnd && (next == timers.end() || it->second.second < next->second.second))
                    next = it;
            if (next == timers.end())
                break;
            // The clock stands at the due time during the callback, so a timer the model sets
            // there counts from that moment and not from the end of the advance.
            uiNow = next->second.second;
            // The next due time is written before the callback, because OnTimer may kill this
            // timer and so erase the entry the iterator points to. Timers repeat until killed, and
            // a period must be above zero, or the same entry would stay due and the loop would not
            // end.
            next->second.second += next->second.first;
            model.OnTimer(next->first);
        }
        // The last timer may have fired before the end, or none at all; the rest of the time still
        // passes.
        uiNow = uiEnd;
    }

    uint64_t uiNow = 0;
    std::map<uint32_t, std::pair<uint64_t, uint64_t>> timers; // id: period, due
    std::vector<const void*> selected;
    std::vector<const void*> doubleClicked;
    std::vector<CVoipSignalingMessageV2> requests;
    std::vector<uint16_t> cancelled;
    // What the scroll bar was told: maximum, page, position.
    std::vector<std::array<int, 3>> bars;
    std::vector<std::string> opened;
    std::string sUserName = "anna smith";
    std::string sAutoLogonUrl = "https://www.example.org/myaccount/autologon.php";
    int iConnectionMethod = 0;
    int iGuids = 0;
    bool bGuids = true;
    bool bSends = true;
};

class HistoryListModelTest : public ::testing::Test
{
protected:
    // The data starts at 100 on each call, so a second Fill on the same list repeats values; tests
    // that look at the data fill once.
    void Fill(int iCount)
    {
        for (int i = 0; i < iCount; ++i)
            model.AddItem(static_cast<uint32_t>(100 + i));
    }
    // Walks the selection with the model's own first and next calls, so the values come in list
    // order, not in the order of selecting: 103 picked before 100 still reads 100, 103.
    std::vector<uint32_t> SelectedData() const
    {
        std::vector<uint32_t> data;
        for (const CModel::TItem* p = model.GetFirstSelectedItem(); p; p = model.GetNextSelectedItem(p))
            data.push_back(p->data);
        return data;
    }
    // The client y of the middle of item i.
    int MiddleOf(int i) const { return CModel::kItemHeight * i + 32 - model.GetScrollPosition(); }

    // Declared before the model, which keeps a reference to it: members are built in this order
    // and destroyed in reverse, so the host outlives the model.
    CFakeHost host;
    CModel model {host};
};

TEST_F(HistoryListModelTest, ScrollsOverTheContentThatDoesNotFit)
{
    model.SetClientSize(300, 200);
    // Three items take 192 of the 200 pixels, so there is no bar and the host hears nothing.
    Fill(3);
    EXPECT_EQ(model.GetScrollMaximum(), 0);
    EXPECT_FALSE(model.IsScrollBarVisible());
    EXPECT_TRUE(host.bars.empty());
    Fill(2);
    EXPECT_EQ(model.GetScrollMaximum(), 319);
    EXPECT_TRUE(model.IsScrollBarVisible());
    using TBar = std::array<int, 3>;
    // The maximum is the last pixel of the content, not the last position: four items give 4 * 64
    // - 1 = 255, five give 319. Each addition that changes the range is reported by itself.
    EXPECT_EQ(host.bars, (std::vector<TBar> {{255, 200, 0}, {319, 200, 0}}));

    struct Case
    {
        int iCode;
        int iTrack;
        int iPosition;
        bool bChanged;
    };
    // Each step starts where the one before it ended. Page Down from 18 would reach 218 and stops
    // at 120; the thumb at 500 is held to the same limit; the unknown code 99 leaves the position
    // alone.
    const Case steps[] = {
        {CModel::kLineUp, 0, 0, false},
        {CModel::kLineDown, 0, 18, true},
        {CModel::kPageDown, 0, 120, true}, // the last page: 320 - 200
        {CModel::kLineDown, 0, 120, false},
        {CModel::kPageDown, 0, 120, false},
        {CModel::kPageUp, 0, 0, true},
        {CModel::kThumbTrack, 50, 50, true},
        {CModel::kThumbPosition, 500, 120, true},
        {CModel::kTop, 0, 0, true},
        {CModel::kTop, 0, 0, false},
        {CModel::kBottom, 0, 120, true},
        {99, 0, 120, false},
    };
    for (const Case& c : steps) {
        EXPECT_EQ(model.Scroll(c.iCode, c.iTrack), c.bChanged) << c.iCode;
        EXPECT_EQ(model.GetScrollPosition(), c.iPosition) << c.iCode;
    }
    // At position 120 the last 8 pixels of item 1 (64 to 128) still show, so it is the top index
    // when partly visible items count; item 2 is the first one wholly in view.
    EXPECT_EQ(model.GetTopIndex(true), 1);
    EXPECT_EQ(model.GetTopIndex(false), 2);
    EXPECT_EQ(model.GetVisibleItems().size(), 4u); // items 1 to 4
    // The bar heard of each move once.
    EXPECT_EQ(host.bars.size(), 9u);
    EXPECT_EQ(host.bars.back(), (TBar {319, 200, 120}));
    // A taller window: a longer page, the position back within the range.
    model.SetClientSize(280, 250);
    // The content ends at 320, so a page of 250 allows at most position 70, and the old 120 is
    // pulled back.
    EXPECT_EQ(host.bars.back(), (TBar {319, 250, 70}));
    model.DeleteAllItems();
    // An empty list reports a page of 0 as well, although the window still has its height.
    EXPECT_EQ(host.bars.back(), (TBar {0, 0, 0}));
    EXPECT_EQ(model.GetScrollPosition(), 0);
    EXPECT_EQ(model.GetTopIndex(true), -1);
}

TEST_F(HistoryListModelTest, TurnsWheelNotchesAndKeysIntoScrolls)
{
    struct Case
    {
        int iLines;
        int iDelta;
        int iCode;
        int iCount;
    };
    // A notch is a delta of 120, positive for up. With 3 lines, -240 is two notches and so 6 lines
    // down; with -1 each full notch is one page. Part of a notch is dropped when it makes no whole
    // step: 60 gives no page, and 40 at one line per notch gives no line.
    const Case wheel[] = {
        {3, 120, CModel::kLineUp, 3},    {3, -240, CModel::kLineDown, 6}, {-1, 120, CModel::kPageUp, 1},
        {-1, -360, CModel::kPageDown, 3}, {-1, 60, CModel::kPageDown, 0}, {1, 40, CModel::kLineDown, 0},
        {5, -120, CModel::kLineDown, 5},
    };
    for (const Case& c : wheel) {
        model.SetWheelLines(c.iLines);
        // Starting at -1 shows an output the model failed to write, as 0 is a valid code and a
        // valid count.
        int iCode = -1;
        int iCount = -1;
        model.GetWheelScrolls(c.iDelta, iCode, iCount);
        EXPECT_EQ(iCount, c.iCount) << c.iLines << " " << c.iDelta;
        // With a count of zero no scroll is made, so the code is left unchecked and the code in
        // those table rows carries no meaning.
        if (c.iCount > 0) {
            EXPECT_EQ(iCode, c.iCode) << c.iLines << " " << c.iDelta;
        }
    }
    // The Windows virtual key codes of Page Up, Page Down, End and Home, in that order.
    const std::pair<uint32_t, int> keys[] = {
        {0x21, CModel::kPageUp}, {0x22, CModel::kPageDown}, {0x23, CModel::kBottom}, {0x24, CModel::kTop}};
    for (const auto& [uiKey, iCode] : keys) {
        int iFound = -1;
        EXPECT_TRUE(CModel::GetKeyScroll(uiKey, iFound));
        EXPECT_EQ(iFound, iCode);
    }
    int iCode = -1;
    // 0x28 is the Down arrow, which goes through OnArrowKey because it moves the selection and not
    // just the view.
    EXPECT_FALSE(CModel::GetKeyScroll(0x28, iCode));
}

TEST_F(HistoryListModelTest, ArrowsWrapAroundAndLeaveOneSelection)
{
    model.SetClientSize(300, 100);
    model.OnArrowKey(true); // empty list: nothing
    EXPECT_TRUE(host.selected.empty());
    Fill(4);
    // With nothing selected yet, Down starts at the first item.
    model.OnArrowKey(true);
    EXPECT_EQ(SelectedData(), (std::vector<uint32_t> {100}));
    model.OnArrowKey(false);
    EXPECT_EQ(SelectedData(), (std::vector<uint32_t> {103}));
    EXPECT_EQ(model.GetFocusedItem(), model.GetItem(3));
    EXPECT_EQ(model.GetScrollPosition(), 4 * 64 - 100); // scrolled into view
    model.OnArrowKey(true);
    EXPECT_EQ(SelectedData(), (std::vector<uint32_t> {100}));
    EXPECT_EQ(model.GetScrollPosition(), 0);
    // Items 0 and 2 are now both selected. The arrow counts from the first selected one, so it
    // lands on item 1 and drops the others.
    model.SelectItem(model.GetItem(2), false);
    model.OnArrowKey(true);
    EXPECT_EQ(SelectedData(), (std::vector<uint32_t> {101}));
}

TEST_F(HistoryListModelTest, SelectsWithTheMouse)
{
    // Four items fill 256 of the 400 pixels, so a y of 390 falls on empty space below them.
    model.SetClientSize(300, 400);
    model.OnLButtonDown(10, 10, false, false, nullptr); // empty: nothing to clear, nothing sent
    EXPECT_TRUE(host.selected.empty());
    Fill(4);
    model.OnLButtonDown(10, MiddleOf(1), false, false, nullptr);
    EXPECT_EQ(SelectedData(), (std::vector<uint32_t> {101}));
    EXPECT_EQ(host.selected.size(), 1u);
    // Selecting a selected item alone tells nothing; the button going up
    // makes the item the only selection anew, which the parent hears.
    model.SelectItem(model.GetItem(1), false);
    EXPECT_EQ(host.selected.size(), 1u);
    model.OnLButtonUp(10, MiddleOf(1), false, false);
    EXPECT_EQ(host.selected.size(), 2u);

    // Ctrl on an unselected item adds it, and the host hears of that one item only.
    model.OnLButtonDown(10, MiddleOf(3), true, false, nullptr);
    EXPECT_EQ(SelectedData(), (std::vector<uint32_t> {101, 103}));
    EXPECT_EQ(host.selected.size(), 3u);
    model.OnLButtonUp(10, MiddleOf(3), true, false);
    model.OnLButtonDown(10, MiddleOf(1), true, false, nullptr); // Ctrl on a selected item: out, silently
    EXPECT_EQ(SelectedData(), (std::vector<uint32_t> {103}));
    EXPECT_EQ(host.selected.size(), 3u);
    model.OnLButtonUp(10, MiddleOf(1), true, false);

    model.SelectItem(model.GetItem(0), false);
    // A plain click on a selected item of a multiple selection waits for
    // the button to go up; a drag from there keeps the selection.
    model.OnLButtonDown(10, MiddleOf(0), false, false, nullptr);
    EXPECT_EQ(SelectedData(), (std::vector<uint32_t> {100, 103}));
    // Five pixels with the button held are enough for a drag. The release after it must not reduce
    // the selection to the item under the mouse.
    model.OnMouseMove(10, MiddleOf(0) + 5, true);
    EXPECT_TRUE(model.IsDragging());
    model.OnLButtonUp(10, MiddleOf(0) + 5, false, false);
    EXPECT_FALSE(model.IsDragging());
    EXPECT_EQ(SelectedData(), (std::vector<uint32_t> {100, 103}));
    model.OnLButtonDown(10, MiddleOf(0), false, false, nullptr);
    // No movement was reported between press and release, so this is a plain click, and the
    // reduction put off at the press happens now.
    model.OnLButtonUp(10, MiddleOf(0) + 1, false, false);
    EXPECT_EQ(SelectedData(), (std::vector<uint32_t> {100}));

    // A right click keeps a selection it falls on, replaces another.
    model.SelectItem(model.GetItem(2), false);
    model.OnRButtonDown(10, MiddleOf(2));
    EXPECT_EQ(SelectedData(), (std::vector<uint32_t> {100, 102}));
    model.OnRButtonDown(10, MiddleOf(3));
    EXPECT_EQ(SelectedData(), (std::vector<uint32_t> {103}));
    // A right click on empty space clears the selection.
    model.OnRButtonDown(10, 390);
    EXPECT_TRUE(SelectedData().empty());

    model.OnDoubleClick(10, MiddleOf(2));
    model.OnDoubleClick(10, 390);
    EXPECT_EQ(host.doubleClicked, (std::vector<const void*> {model.GetItem(2), nullptr}));
}

TEST_F(HistoryListModelTest, ADragScrollsAtTheEdges)
{
    model.SetClientSize(300, 200);
    Fill(10);
    // The press must fall on an item for the drag to have something to carry; y 100 is in item 1.
    // The drag begins with the move that follows.
    model.OnLButtonDown(10, 100, false, false, nullptr);
    model.OnMouseMove(10, 190, true);
    ASSERT_TRUE(model.IsDragging());
    EXPECT_EQ(model.GetDragCursor(), CModel::kCursorScrollDown);
    EXPECT_EQ(host.timers.count(CModel::kAutoScrollTimer), 1u);
    // 200 ms are four ticks of 50 ms, each scrolling one line step of 18 pixels, so the position
    // becomes 72.
    host.Advance(model, 200);
    EXPECT_EQ(model.GetScrollPosition(), 4 * 18);
    // Away from both edges the drag goes on but its scrolling timer is stopped, and the cursor
    // shows that nothing can be dropped here.
    model.OnMouseMove(10, 100, true);
    EXPECT_EQ(model.GetDragCursor(), CModel::kCursorNo);
    EXPECT_EQ(host.timers.count(CModel::kAutoScrollTimer), 0u);
    model.OnMouseMove(10, 5, true);
    EXPECT_EQ(model.GetDragCursor(), CModel::kCursorScrollUp);
    // Four ticks undo the 72 pixels; the remaining sixteen of the 1000 ms find the list at its top
    // and leave it at 0.
    host.Advance(model, 1000);
    EXPECT_EQ(model.GetScrollPosition(), 0);
    model.OnLButtonUp(10, 5, false, false);
    host.Advance(model, 50); // the next tick ends the auto-scroll
    EXPECT_EQ(host.timers.count(CModel::kAutoScrollTimer), 0u);
}

TEST_F(HistoryListModelTest, SortsStablyByTimeOrTitle)
{
    // The first time differs from 5 only above its low 32 bits. A comparison cut to 32 bits would
    // take the two as equal and put 7 before both.
    const std::pair<int64_t, const char*> items[] = {
        {0x1'0000'0005, "b"}, {5, "A"}, {0x1'0000'0005, "c"}, {7, "a"}};
    for (const auto& [iTime, pszTitle] : items) {
        CModel::TItem* pItem = model.AddItem(0);
        // The time is taken only together with a changed subtitle, so each new item gets a text
        // here as well.
        model.SetItemSubtitle(pItem, pszTitle, iTime);
        model.SetItemTitle(pItem, pszTitle);
    }
    const auto titles = [this] {
        std::string sOrder;
        for (int i = 0; i < model.GetItemCount(); ++i)
            sOrder += model.GetItem(i)->title;
        return sOrder;
    };
    model.SortItems(false, CModel::kSortByTime);
    EXPECT_EQ(titles(), "bcaA"); // 64-bit times, newest first, equal ones in order
    model.SortItems(true, CModel::kSortByTime);
    EXPECT_EQ(titles(), "Aabc");
    // Mode 3, neither of the named modes, sorts by title without regard to ASCII case: A and a are
    // equal and keep the order they had.
    model.SortItems(true, 3);
    EXPECT_EQ(titles(), "Aabc");
    model.SortItems(false, 3);
    // Descending is not the ascending order reversed: that would give cbaA, while equal titles
    // stay in their order, A before a.
    EXPECT_EQ(titles(), "cbAa");
    model.SortItems(true, CModel::kSortNone);
    // kSortNone is remembered as the mode but moves no item.
    EXPECT_EQ(titles(), "cbAa");
    EXPECT_EQ(model.GetSortMode(), CModel::kSortNone);
}

// Many equal keys in both directions, beside the order an item-by-item
// insertion gives; every item's rectangle follows its new place.
TEST_F(HistoryListModelTest, SortKeepsTheInsertionOrderOfEqualItemsAndItemsKnowTheirPlace)
{
    const char* titles[] = {"anna", "Anna", "bert", "BERT", "carl"};
    // A fixed seed gives the same keys on each run, so a failure can be repeated.
    std::mt19937 random(7);
    uint32_t uiNext = 0;
    auto add = [&](int iItems) {
        for (int i = 0; i < iItems; ++i, ++uiNext) {
            CModel::TItem* pItem = model.AddItem(uiNext);
            // Ignoring case the five spellings make three titles, and the times run from 0 to 8,
            // so 600 items hold long runs of equal keys.
            const std::string sTitle = titles[random() % 5];
            const auto iTime = static_cast<int64_t>(random() % 9);
            model.SetItemTitle(pItem, sTitle);
            // The running number makes each subtitle new, without which the model would not take
            // the time.
            model.SetItemSubtitle(pItem, sTitle + std::to_string(uiNext), iTime);
        }
    };
    add(600);
    model.SetClientSize(300, 640);
    // Items added after a sort come below the sorted ones.
    const struct
    {
        bool bAscending;
        int iMode;
        int iAdded;
    } sorts[] = {{false, CModel::kSortByTime, 0}, {false, CModel::kSortByTime, 40}, {true, 3, 0}, {true, 3, 25},
        {true, CModel::kSortByTime, 1}, {false, 3, 0}, {true, CModel::kSortNone, 3}};
    for (const auto& sort : sorts) {
        SCOPED_TRACE(std::to_string(sort.iMode) + (sort.bAscending ? " up" : " down") + " after "
            + std::to_string(sort.iAdded));
        add(sort.iAdded);
        // The expected order starts from the list as it stands, since each sort keeps equal items
        // in the order left by the sorts and additions before it.
        std::vector<const CModel::TItem*> order;
        for (int i = 0; i < model.GetItemCount(); ++i)
            order.push_back(model.GetItem(i));
        if (sort.iMode != CModel::kSortNone) {
            for (size_t i = 1; i < order.size(); ++i) {
                for (size_t j = i; j > 0; --j) {
                    const CModel::TItem& a = *order[j];
                    const CModel::TItem& b = *order[j - 1];
                    const int iOrder = sort.iMode == CModel::kSortByTime ? (a.time > b.time) - (a.time < b.time)
                                                                          : CompareIgnoringAsciiCase(a.title, b.title);
                    // Moves an item up only past one it strictly precedes, so equal items never
                    // change places.
                    if (!(sort.bAscending ? iOrder < 0 : iOrder > 0))
                        break;
                    std::swap(order[j], order[j - 1]);
                }
            }
        }
        model.SortItems(sort.bAscending, sort.iMode);
        // Position 16010 cuts 10 pixels off item 250. The view then reaches to 16650, into item
        // 260, so 11 items meet it, and 251 is the first one wholly visible.
        model.Scroll(CModel::kThumbPosition, 64 * 250 + 10);
        for (int i = 0; i < model.GetItemCount(); ++i) {
            ASSERT_EQ(model.GetItem(i), order[static_cast<size_t>(i)]) << i;
            // Finds the place from the item's address, so it fails if the places are not renewed
            // after the items move.
            ASSERT_EQ(model.GetItemRect(order[static_cast<size_t>(i)]).top, 64 * i - model.GetScrollPosition()) << i;
        }
        const std::vector<const CModel::TItem*> visible = model.GetVisibleItems();
        ASSERT_EQ(visible.size(), 11u);
        EXPECT_EQ(visible.front(), model.GetItem(250));
        EXPECT_EQ(model.GetTopIndex(true), 250);
        EXPECT_EQ(model.GetTopIndex(false), 251);
        // A deletion moves the items after it up by one.
        CModel::TItem* pAfter = model.GetItem(101);
        model.DeleteItem(model.GetItem(100));
        EXPECT_EQ(model.GetItemRect(pAfter).top, 64 * 100 - model.GetScrollPosition());
        EXPECT_EQ(model.GetNextItem(model.GetItem(99)), pAfter);
    }
}

// Sorts among additions, deletions and keys changed on sorted items, in
// every mode and direction: each sort gives the order of a stable sort of
// the whole list, and every item's rectangle follows its place. A sort
// takes the items that stayed in order since the last one as sorted, so a
// key changed on one of them must count.
TEST_F(HistoryListModelTest, EverySortAmongChangesGivesTheOrderOfAWholeStableSort)
{
    std::mt19937 random(11);
    const char* titles[] = {"anna", "Anna", "bert", "carl"};
    uint32_t uiNext = 0;
    // Used on new items and on ones already sorted. The number in the subtitle goes up with each
    // call, so the new time is taken in both cases.
    const auto setKeys = [&](CModel::TItem* pItem) {
        const std::string sTitle = titles[random() % 4];
        model.SetItemTitle(pItem, sTitle);
        model.SetItemSubtitle(pItem, sTitle + std::to_string(uiNext++), static_cast<int64_t>(random() % 7));
    };
    // The list must not be empty, as the count is the divisor; the callers test it first.
    const auto anyItem = [&] { return model.GetItem(static_cast<int>(random() % static_cast<uint32_t>(model.GetItemCount()))); };
    model.SetClientSize(300, 640);
    const struct
    {
        bool bAscending;
        int iMode;
    } sorts[] = {{false, CModel::kSortByTime}, {true, CModel::kSortByTime}, {true, 3}, {false, 3}};
    for (int iRound = 0; iRound < 300; ++iRound) {
        SCOPED_TRACE("round " + std::to_string(iRound));
        // Adds 0 to 29 items; the number is drawn once, when the loop starts. The rounds with none
        // sort a list that at most had a key changed or an item deleted.
        for (uint32_t i = random() % 30; i > 0; --i)
            setKeys(model.AddItem(uiNext));
        if (model.GetItemCount() > 0 && random() % 2 == 0)
            setKeys(anyItem());
        if (model.GetItemCount() > 0 && random() % 3 == 0)
            model.DeleteItem(anyItem());
        // Mostly the pane's order, now and then another.
        const auto& sort = sorts[random() % 8 < 5 ? 0 : random() % 4];
        // Copied after the changes and before SortItems, so both sorts start from the same order.
        std::vector<const CModel::TItem*> order;
        for (int i = 0; i < model.GetItemCount(); ++i)
            order.push_back(model.GetItem(i));
        std::stable_sort(order.begin(), order.end(), [&](const CModel::TItem* pA, const CModel::TItem* pB) {
            const int iOrder = sort.iMode == CModel::kSortByTime ? (pA->time > pB->time) - (pA->time < pB->time)
                                                                 : CompareIgnoringAsciiCase(pA->title, pB->title);
            // The comparison is turned round for descending instead of reversing the result, which
            // would also reverse equal items.
            return sort.bAscending ? iOrder < 0 : iOrder > 0;
        });
        model.SortItems(sort.bAscending, sort.iMode);
        ASSERT_EQ(model.GetItemCount(), static_cast<int>(order.size()));
        for (size_t i = 0; i < order.size(); ++i) {
            ASSERT_EQ(model.GetItem(static_cast<int>(i)), order[i]) << i;
            ASSERT_EQ(model.GetItemRect(order[i]).top, 64 * static_cast<int>(i) - model.GetScrollPosition()) << i;
        }
    }
}

TEST_F(HistoryListModelTest, KeepsItemsAndLaysThemOut)
{
    model.SetClientSize(300, 200);
    CModel::TItem* pItem = model.AddItem(5);
    EXPECT_FALSE(CModel::HasIcon(*pItem));
    EXPECT_TRUE(CModel::SetItemIcon(pItem, 26));
    EXPECT_TRUE(CModel::HasIcon(*pItem));
    EXPECT_FALSE(CModel::SetItemIcon(pItem, 26));
    // Slots run from 0 to 26. The setter stores 27 all the same; only HasIcon decides that nothing
    // is drawn.
    CModel::SetItemIcon(pItem, 27);
    EXPECT_FALSE(CModel::HasIcon(*pItem));
    EXPECT_TRUE(model.SetItemSubtitle(pItem, "x", 9));
    // The same text with another time changes nothing, so the time stays 9.
    EXPECT_FALSE(model.SetItemSubtitle(pItem, "x", 10));
    EXPECT_EQ(pItem->time, 9);
    EXPECT_EQ(CModel::GetItemData(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(model.FindItemByData(5), pItem);
    // Null stands for the place before the first item.
    EXPECT_EQ(model.GetNextItem(nullptr), pItem);
    // The second item covers 0, 64 to 300, 128. Text runs from 30 to 5 pixels short of the right
    // edge, starting 2 pixels down: one line of 18 pixels, then three of 14. The icon is a square
    // of 20, placed 5 across and 7 down.
    const CModel::TItemLayout layout = CModel::CalcItemLayout(model.GetItemRect(model.AddItem(6)));
    EXPECT_EQ(layout.title, (TListRect {30, 66, 295, 84}));
    EXPECT_EQ(layout.subtitle, (TListRect {30, 84, 295, 98}));
    EXPECT_EQ(layout.line3, (TListRect {30, 98, 295, 112}));
    EXPECT_EQ(layout.line4, (TListRect {30, 112, 295, 126}));
    EXPECT_EQ(layout.icon, (TListRect {5, 71, 25, 91}));
    model.DeleteItemByData(5);
    EXPECT_EQ(model.GetItemCount(), 1);
    // With the first item gone, the other moved up into its place, and y 70 is now below the list.
    EXPECT_EQ(model.HitTest(10, 10)->data, 6u);
    EXPECT_EQ(model.HitTest(10, 70), nullptr);
}

TEST_F(HistoryListModelTest, OpensOnlyWebLinks)
{
    model.SetClientSize(300, 200);
    Fill(1);
    // The scheme is compared without regard to case, so HTTP passes; anything but http and https
    // is dropped without a call to the host.
    const std::string links[] = {"https://example.org/a", "HTTP://example.org", "file:///etc/passwd",
        "javascript:alert(1)", "ftp://example.org"};
    for (const std::string& sLink : links)
        model.OnLButtonDown(10, 10, false, false, &sLink);
    EXPECT_EQ(host.opened,
        (std::vector<std::string> {"shell https://example.org/a", "shell HTTP://example.org"}));
    EXPECT_TRUE(SelectedData().empty()); // a link click selects nothing
}

TEST_F(HistoryListModelTest, OpensTheAccountPageAfterTheAnswer)
{
    model.SetClientSize(300, 200);
    // The mark changes what a click on a link does: the model asks for the account page, and the
    // link's own address is not opened.
    CModel::SetItemAccountLink(model.AddItem(1), true);
    const std::string sLink = "https://example.org";
    model.OnLButtonDown(10, 10, false, false, &sLink);
    ASSERT_EQ(host.requests.size(), 1u);
    EXPECT_EQ(host.requests[0].Header.uiMessageType, 33u);
    EXPECT_TRUE(host.requests[0].HasGuidV1);
    EXPECT_EQ(host.requests[0].GuidV1.sGuid, "guid-1");
    EXPECT_TRUE(model.IsRequestPending());

    // A second click while pending does nothing, and keeps the GUID.
    model.OnLButtonDown(10, 10, false, false, &sLink);
    EXPECT_EQ(host.requests.size(), 1u);

    CVoipSignalingMessageV2 answer;
    answer.Header.uiMessageType = 132;
    answer.HasResultV1 = true;
    answer.ResultV1.uiResultCode = 1;
    // An answer is matched by its query id; with a foreign id the request stays pending and no
    // page opens.
    model.OnAccountPageAnswer(12, answer); // not ours
    EXPECT_TRUE(model.IsRequestPending());
    model.OnAccountPageAnswer(77, answer);
    EXPECT_FALSE(model.IsRequestPending());
    // The model also cancels the query when its answer has come, so the host can let go of the id.
    EXPECT_EQ(host.cancelled, (std::vector<uint16_t> {77}));
    // The connection method is 0 here, so the page goes to the desktop's handler. The space in the
    // user name is escaped as %20.
    EXPECT_EQ(host.opened, (std::vector<std::string> {
                               "shell https://www.example.org/myaccount/autologon.php?username=anna%20smith"
                               "&guid=guid-1&actionid=4"}));
    // The give-up timer has to go with the answer, or the page would open a second time when it
    // fell due.
    EXPECT_EQ(host.timers.count(CModel::kAccountPageTimer), 0u);
}

TEST_F(HistoryListModelTest, OpensTheAccountPageAfterSevenSecondsWithoutAnswer)
{
    model.SetClientSize(300, 200);
    // Method 2 sends the page to the program's own browser window instead of the desktop's
    // handler.
    host.iConnectionMethod = 2;
    model.RequestAccountPage();
    host.Advance(model, 6999);
    EXPECT_TRUE(host.opened.empty());
    host.Advance(model, 1);
    EXPECT_EQ(host.opened, (std::vector<std::string> {"browser https://www.example.org/myaccount/autologon.php"
                                                      "?username=anna%20smith&guid=guid-1&actionid=4"}));
    EXPECT_FALSE(model.IsRequestPending());
    // The host's timers repeat, so the model must kill its own once it has fired.
    EXPECT_TRUE(host.timers.empty());

    // A request the kernel could not send is not left pending.
    host.bSends = false;
    model.RequestAccountPage();
    EXPECT_FALSE(model.IsRequestPending());
    model.RequestAccountPage();
    // One request from before and two failed ones: because a failed send clears the pending state,
    // the second try gets through to the host.
    EXPECT_EQ(host.requests.size(), 3u);

    // Without a GUID nothing is asked; without a user name neither.
    host.bGuids = false;
    model.RequestAccountPage();
    host.sUserName.clear();
    model.RequestAccountPage();
    EXPECT_EQ(host.requests.size(), 3u);
}

TEST_F(HistoryListModelTest, OpensNothingButAnHttpsAccountPage)
{
    host.sAutoLogonUrl = "http://www.example.org/autologon";
    model.RequestAccountPage();
    // The wait runs out and the request ends, but the address is not https, so nothing is opened.
    host.Advance(model, 7000);
    EXPECT_TRUE(host.opened.empty());
    host.sAutoLogonUrl = "https://www.example.org/autologon";
    // Each of these characters has a meaning in an address; unescaped, the & would end the user
    // name and the # would cut off the rest of the query.
    host.sUserName = "a&b=c?d#e/f";
    model.RequestAccountPage();
    // The GUID is the second one, which shows that the first request was over although no page
    // opened. The address can be read while the new request is still waiting.
    EXPECT_EQ(model.GetAccountPageUrl(),
        "https://www.example.org/autologon?username=a%26b%3Dc%3Fd%23e%2Ff&guid=guid-2&actionid=4");
}

} // namespace
} // namespace Zeq::Ng
