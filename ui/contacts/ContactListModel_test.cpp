/*
 * Exercises the contact list model directly, mostly without a window, and compares the rows it
 * returns by pointer or by key. The fixture supplies a model with a fixed clock, a known locale
 * and helpers that make a row per call; a derived fixture adds a parent window and scripted
 * message boxes and turns notifications into short strings. The table tests build a fresh list per
 * case. Two randomised tests apply long runs of changes and, after each step, check the model
 * against a slow walk of the tree or against its own comparison function. The order of calls
 * matters throughout: moves put a row first in its group, and the tests call Sort when they want
 * display order.
 */
#include "ui/contacts/ContactListModel.h"

#include <random>

#include <gtest/gtest.h>

#include <QLocale>

#include "platform/ui/DesktopDialogs.h"
#include "platform/ui/UiTypes.h"
#include "platform/winmsg/TestWindow.h"
#include "util/StringHelpers.h"

namespace Zeq::Ng {
namespace {

using TItem = CContactListModel::TItem;
using EItemKind = CContactListModel::EItemKind;

// Passed to each model in place of a real clock, so whatever a model derives from the time is the
// same on each run.
int64_t FixedNow()
{
    return 1700000000;
}

// Answers every box with OK and keeps what it showed.
class CScriptedBoxes : public Platform::IMessageBoxes
{
public:
    int MessageBox(Platform::CWnd*, std::string_view sText, std::string_view, Platform::UINT) override
    {
        // The view is good for the length of the call, so the text is copied into a string the
        // test can compare later.
        texts.emplace_back(sText);
        // 1 is the platform's IDOK.
        return 1;
    }
    std::vector<std::string> texts;
};

class ContactListModelTest : public ::testing::Test
{
protected:
    ContactListModelTest()
        : m_previousLocale()
    {
        // Name order depends on the default locale, so it is pinned before a test body runs. The
        // members are already built by then: m_previousLocale has copied the old default, and the
        // model too was constructed under it.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // The default locale is global to the process. Without this, the setting made here, or the one
    // a test switched to itself, would carry over into later tests.
    ~ContactListModelTest() override { QLocale::setDefault(m_previousLocale); }

    // An empty sName makes the user name double as the display name. The four empty strings are
    // the info texts, which a test fills in through SetInfoText if it needs them.
    TItem* Contact(const std::string& sUser, const std::string& sName = "", int32_t iType = 1)
    {
        return model.AddContact({sUser, iType, sName.empty() ? sUser : sName, "", "", "", ""});
    }
    // A parent of -1 means the top level. The result is null if a header with this number already
    // exists.
    TItem* Group(int32_t iId, const std::string& sName, int32_t iParent = -1, bool bOpen = false)
    {
        return model.AddGroup({iParent, iId, sName, bOpen});
    }
    // AddMostUsed returns null while there is no most-used header, so GetMostUsedGroup is called
    // first for its side effect of making one. The usage is set afterwards because AddMostUsed
    // does not take it.
    TItem* MostUsed(const std::string& sDestination, uint32_t uiUsage)
    {
        model.GetMostUsedGroup();
        TItem* pItem = model.AddMostUsed(sDestination, 1);
        model.SetCallCount(pItem, uiUsage);
        return pItem;
    }

    QLocale m_previousLocale;
    CContactListModel model {FixedNow};
};

// The key a row is known by in the expectations below.
std::string Key(const TItem* pItem)
{
    // A most-used entry is known by its destination, since its user name is empty while it is
    // bound to no contact. Headers keep their title in sUserName, so "Family" or "Most used
    // contacts" comes out of the same branch as a contact's name.
    return pItem->eKind == CContactListModel::kMostUsed ? pItem->pData->sDestination : pItem->pData->sUserName;
}

// Keeps the order of the rows, so comparing the result checks membership and order at once.
std::vector<std::string> Keys(const std::vector<TItem*>& items)
{
    std::vector<std::string> keys;
    for (const TItem* pItem : items)
        keys.push_back(Key(pItem));
    return keys;
}

// One row to add, with fields that count for some kinds only: a group uses just pszName, a
// most-used entry pszKey and uiUsage, a contact everything but uiUsage.
struct TSortRow
{
    EItemKind eKind;
    const char* pszKey;
    const char* pszName;
    int32_t iType;
    int32_t iStatus;
    uint32_t uiUsage;
};

// top holds the expected keys of the top level, mostUsed those below the most-used header. An
// empty mostUsed means the list must not be asked for that header, because asking creates it.
struct TSortCase
{
    const char* pszWhat;
    int iMode;
    std::vector<TSortRow> rows;
    std::vector<std::string> top;
    std::vector<std::string> mostUsed;
};

TEST_F(ContactListModelTest, SortOrdersHeadersGroupsUsageAndModeOne)
{
    constexpr auto C = CContactListModel::kContact;
    constexpr auto G = CContactListModel::kGroup;
    constexpr auto M = CContactListModel::kMostUsed;
    // In the first case a1 and b2 both have usage 9, so the name decides between them, and c3 with
    // 1 comes last. In mode 1 type 2 goes before type 1, and within a type status 1 goes last:
    // gina (4) before erin (1), then bert (8) and dave (3) before frank (1). SAM, Sam and sam
    // compare equal, so they stay as added: s3, s1, s2. By bytes, the accented Émile would land
    // behind zoe, as 0xC3 is greater than 'z'.
    const TSortCase cases[] = {
        {"most-used header, groups by name, then contacts by name",
            0,
            {{C, "carol", "carol", 1, 1, 0}, {G, "Work", "Work", 0, 0, 0}, {C, "bob", "Bob", 1, 1, 0},
                {M, "c3", "c3", 1, 1, 1}, {G, "Family", "Family", 0, 0, 0}, {M, "b2", "b2", 1, 1, 9},
                {C, "alice", "alice", 1, 1, 0}, {M, "a1", "a1", 1, 1, 9}},
            {"Most used contacts", "Family", "Work", "alice", "bob", "carol"}, {"a1", "b2", "c3"}},
        {"mode 1: phone contacts with company, then online, then name",
            1,
            {{C, "frank", "frank", 1, 1, 0}, {C, "erin", "erin", 2, 1, 0}, {C, "dave", "dave", 1, 3, 0},
                {C, "gina", "Gina", 2, 4, 0}, {C, "bert", "bert", 1, 8, 0}},
            {"gina", "erin", "bert", "dave", "frank"}, {}},
        {"mode 0 ignores type and presence", 0,
            {{C, "frank", "frank", 1, 1, 0}, {C, "erin", "erin", 2, 1, 0}, {C, "dave", "dave", 1, 3, 0}},
            {"dave", "erin", "frank"}, {}},
        {"equal names keep their order", 0,
            {{C, "s3", "SAM", 1, 1, 0}, {C, "s1", "Sam", 1, 1, 0}, {C, "s2", "sam", 1, 1, 0},
                {C, "a", "Al", 1, 1, 0}},
            {"a", "s3", "s1", "s2"}, {}},
        {"the locale's order, not the bytes'", 0,
            {{C, "z", "zoe", 1, 1, 0}, {C, "e", "Eve", 1, 1, 0}, {C, "em", "\xC3\x89mile", 1, 1, 0}},
            {"em", "e", "z"}, {}},
    };
    for (const TSortCase& c : cases) {
        // A list of its own per case; the fixture's model would carry rows and group numbers over
        // from the case before, and a repeated group number is refused.
        CContactListModel list(FixedNow);
        int32_t iGroupId = 1;
        for (const TSortRow& row : c.rows) {
            TItem* pItem = nullptr;
            if (row.eKind == C) {
                pItem = list.AddContact({row.pszKey, row.iType, row.pszName, "", "", "", ""});
                list.SetStatus(pItem, row.iStatus);
            } else if (row.eKind == G) {
                pItem = list.AddGroup({-1, iGroupId++, row.pszName, false});
            } else {
                // Needed before AddMostUsed. Further calls find the same header, so three entries
                // still give one header at the top level.
                list.GetMostUsedGroup();
                pItem = list.AddMostUsed(row.pszKey, 1);
                list.SetCallCount(pItem, row.uiUsage);
            }
        }
        list.Sort(c.iMode);
        EXPECT_EQ(Keys(list.Tree()), c.top) << c.pszWhat;
        // The header is fetched after the sort and only if entries are expected; fetching it in
        // the other cases would add a row to the list.
        TItem* pHeader = c.mostUsed.empty() ? nullptr : list.GetMostUsedGroup();
        EXPECT_EQ(pHeader != nullptr ? Keys(pHeader->children) : std::vector<std::string> {}, c.mostUsed)
            << c.pszWhat;
    }
}

// Contacts and sub-groups may arrive before their header. The number they carry is remembered, and
// adding the header gathers them below it.
TEST_F(ContactListModelTest, AddGroupCollectsEarlierContactsAndLaterSubGroups)
{
    TItem* pFirst = Contact("first");
    TItem* pOther = Contact("other");
    TItem* pSecond = Contact("second");
    // No header yet: the contacts keep the number at the top level.
    EXPECT_FALSE(model.MoveToGroup(pFirst, 5));
    EXPECT_FALSE(model.MoveToGroup(pSecond, 5));
    // The move returned false, yet the number was stored. AddGroup matches on it later.
    EXPECT_EQ(pFirst->pData->iGroupId, 5);
    // Names parent 5 before that header exists, so it waits at the top level. The next one names
    // parent 3, which never comes, and stays there.
    TItem* pSub = Group(8, "sub", 5);
    TItem* pUnrelated = Group(9, "unrelated", 3);

    TItem* pGroup = Group(5, "five");
    ASSERT_NE(pGroup, nullptr);
    // The gathered rows keep their order from the top level, and rows that do not match are left
    // in theirs.
    EXPECT_EQ(pGroup->children, (std::vector<TItem*> {pFirst, pSecond, pSub}));
    EXPECT_EQ(model.Tree(), (std::vector<TItem*> {pOther, pUnrelated, pGroup}));
    EXPECT_EQ(Group(5, "again"), nullptr) << "a second header for one number";

    // A move into an existing group goes first.
    EXPECT_TRUE(model.MoveToGroup(pOther, 5));
    // pOther lands before pFirst, although it was moved last. Tests that need a certain order
    // below a header must therefore move rows in reverse or sort.
    EXPECT_EQ(pGroup->children.front(), pOther);
    EXPECT_EQ(model.GetParentItem(pOther), pGroup);
    EXPECT_FALSE(model.MoveToGroup(pOther, 5)) << "already there";
    // A header never moves below its own sub-group.
    EXPECT_FALSE(model.MoveToGroup(pGroup, 8));
    EXPECT_TRUE(model.ContainsItem(pGroup));
    // -1 takes a row out of its group, again to the front of the list it enters.
    EXPECT_TRUE(model.MoveToGroup(pFirst, -1));
    EXPECT_EQ(model.Tree().front(), pFirst);
}

// A most-used entry bound to a contact points to the same data record, so a change through either
// row shows in both.
TEST_F(ContactListModelTest, MostUsedEntrySharesItsContactsRecord)
{
    TItem* pContact = Contact("anna", "Anna");
    TItem* pEntry = MostUsed("anna", 0);
    // "ANNA" finds the contact "anna", so case does not matter for the binding. Of the numbers 10,
    // 4, 20 and 2, the second is the call count and the fourth the SMS count, which gives the 6
    // expected below.
    model.UpdateMostUsed({pEntry, "anna", 1, 10, 4, 20, 2, "ANNA", 1});
    ASSERT_EQ(pEntry->pData, pContact->pData);
    EXPECT_EQ(pContact->pData->sFirstName, "anna") << "empty info texts take the destination";
    EXPECT_EQ(pContact->pData->uiCallCount + pContact->pData->uiSmsCount, 6u);

    // Written through the contact and read through the entry; the display name then goes the other
    // way.
    model.SetStatus(pContact, 3);
    EXPECT_EQ(pEntry->pData->iStatus, 3);
    model.SetDisplayName(pEntry, "Anna B.");
    EXPECT_EQ(pContact->pData->sDisplayName, "Anna B.");

    // The contact goes; the entry keeps the record until it goes too.
    model.RemoveContact("anna", 1);
    EXPECT_EQ(model.FindContact("anna", 1), nullptr);
    // The record lists the rows that use it. Removing the contact takes its row off that list, and
    // the record stays alive for the entry with its status still 3.
    ASSERT_EQ(pEntry->pData->rows, (std::vector<TItem*> {pEntry}));
    EXPECT_EQ(pEntry->pData->iStatus, 3);

    // Unbound again: an own record with the destination.
    model.UpdateMostUsed({pEntry, "0301234", 2, 0, 1, 0, 0, "", 0});
    EXPECT_TRUE(pEntry->pData->sUserName.empty());
    EXPECT_EQ(pEntry->pData->sDestination, "0301234");
    // Status 3 stayed with the old record; the new one starts at 1.
    EXPECT_EQ(pEntry->pData->iStatus, 1);
}

// Destinations are compared as dialled numbers for the given country, so spacing, slashes and the
// form of the prefix do not matter. "030/1234" in Germany and "+49 30 1234" both come down to 49
// 30 1234.
TEST_F(ContactListModelTest, FindMostUsedComparesNumbersNotTexts)
{
    constexpr auto kGermany = CVoipCommonTypes::ECountry::Germany;
    TItem* pNumber = MostUsed("+49 30 1234", 1);
    TItem* pUser = MostUsed("Bernd", 1);
    // A second way to reach this entry: its destination is a user name, but the record also holds
    // a phone number.
    model.SetNumber(pUser, 6, "0049 40 555", 1);

    EXPECT_EQ(model.FindMostUsed("030/1234", kGermany, 2), pNumber);
    // With type 0 the entry's own destination is still compared as a number, while the other
    // numbers in its record are not looked at, as the last expectation shows.
    EXPECT_EQ(model.FindMostUsed("0049301234", kGermany, 0), pNumber);
    EXPECT_EQ(model.FindMostUsed("030/1235", kGermany, 2), nullptr) << "a near text is another number";
    EXPECT_EQ(model.FindMostUsed("bernd", kGermany, 1), pUser);
    EXPECT_EQ(model.FindMostUsed("bernd", kGermany, 2), nullptr) << "a user name needs its type";
    EXPECT_EQ(model.FindMostUsed("040 555", kGermany, 2), pUser) << "one of the entry's numbers";
    EXPECT_EQ(model.FindMostUsed("040 555", kGermany, 0), nullptr) << "numbers only for a typed destination";
}

// Usages are sums of calls and SMS. usage and kept both list the entries from the top of the
// header down.
struct TTrimCase
{
    const char* pszWhat;
    uint32_t uiLimit;
    std::vector<uint32_t> usage; // header order
    std::vector<uint32_t> kept;
};

TEST_F(ContactListModelTest, TrimMostUsedRemovesTheSmallestFirstOfEqual)
{
    // Entries go one at a time until the limit holds. With 5, 2, 2, 9 and limit 3 the first 2
    // goes; with 0, 0, 4, 1 and limit 2 both zeros go; with 1 to 10 and limit 3 the smallest is
    // dropped seven times, leaving 8, 9, 10. The survivors are not reordered.
    const TTrimCase cases[] = {
        {"smallest sum", 10, {5, 7, 2, 9, 4, 8, 6, 10, 11, 12, 3}, {5, 7, 9, 4, 8, 6, 10, 11, 12, 3}},
        {"tie: the first", 3, {5, 2, 2, 9}, {5, 2, 9}},
        {"the last entry with 0", 3, {5, 2, 9, 0}, {5, 2, 9}},
        {"zero first entries", 2, {0, 0, 4, 1}, {4, 1}},
        {"lowered limit", 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {8, 9, 10}},
    };
    for (const TTrimCase& c : cases) {
        CContactListModel list(FixedNow);
        TItem* pHeader = list.GetMostUsedGroup();
        // Entries go in first: add in reverse for header order.
        std::vector<TItem*> entries;
        for (auto it = c.usage.rbegin(); it != c.usage.rend(); ++it) {
            // entries.size() gives each entry its own destination: d0, d1 and so on.
            TItem* pItem = list.AddMostUsed("d" + std::to_string(entries.size()), 1);
            list.SetCallCount(pItem, *it);
            entries.push_back(pItem);
        }
        list.ShowMostUsed(true, c.uiLimit);
        // This update does the trimming. It writes the front entry's usage back unchanged, so the
        // sums stay as the case lists them. It relies on ShowMostUsed having only stored the
        // limit: had the small entries gone already, the front of the last case would be 8 and
        // would be overwritten with 1.
        list.UpdateMostUsed({pHeader->children.front(), pHeader->children.front()->pData->sDestination, 1, 0,
            c.usage.front(), 0, 0, "", 0});
        std::vector<uint32_t> kept;
        for (const TItem* pItem : pHeader->children)
            kept.push_back(pItem->pData->uiCallCount + pItem->pData->uiSmsCount);
        EXPECT_EQ(kept, c.kept) << c.pszWhat;
        // The 1 is the header. A trimmed entry has to leave the flat list as well as the header's
        // children.
        EXPECT_EQ(list.Flat().size(), kept.size() + 1) << c.pszWhat;
    }
}

// The text starts with a semicolon and adds one after each number, so a list without open headers
// gives a single semicolon.
TEST_F(ContactListModelTest, OpenGroupsTextListsOpenHeadersDepthFirst)
{
    EXPECT_EQ(model.GetOpenGroupsText(), ";");
    Group(2, "two", -1, true);
    Group(3, "three", -1, false);
    Group(7, "seven", 3, true);
    Group(4, "four", 2, false);
    EXPECT_EQ(model.GetOpenGroupsText(), ";2;7;");
    // The new header sorts the list: first, then "three" before "two".
    model.GetMostUsedGroup();
    // The most-used header is open from the start and appears under the number 0.
    EXPECT_EQ(model.GetOpenGroupsText(), ";0;7;2;");
}

// While a filter is set the model shows its flat list, and bVisible tells which rows match.
// Headers and most-used entries are hidden then, whatever their text.
TEST_F(ContactListModelTest, SearchShowsAFlatListOfMatchesOnly)
{
    TItem* pGroup = Group(1, "friends", -1, true);
    TItem* pAnna = Contact("anna.k", "Anna K\xC3\x96NIG");
    TItem* pBen = Contact("ben", "Ben");
    TItem* pCarl = Contact("carl", "Carl");
    model.SetNumber(pCarl, 2, "0301234", 1);
    model.MoveToGroup(pAnna, 1);
    TItem* pEntry = MostUsed("0301234", 3);
    model.Sort(0);

    // The name holds a capital Ö and the filter a small one. They differ in their second UTF-8
    // byte, so lowering ASCII letters alone would not find the row.
    model.SetFilter("K\xC3\xB6n");
    EXPECT_EQ(model.SearchText(), "k\xC3\xB6n");
    // Compares addresses: Shown returns one of the model's two lists itself, not a copy.
    EXPECT_EQ(&model.Shown(), &model.Flat());
    EXPECT_TRUE(pAnna->bVisible) << "display name by characters";
    EXPECT_FALSE(pBen->bVisible);
    EXPECT_FALSE(pGroup->bVisible);
    EXPECT_FALSE(pEntry->bVisible);
    EXPECT_FALSE(model.GetMostUsedGroup()->bVisible);
    // The number in Carl's slot 2 matches from its start. The most-used entry has the very same
    // number as its destination and still stays hidden.
    model.SetFilter("0301");
    EXPECT_TRUE(pCarl->bVisible) << "a number";
    EXPECT_FALSE(pEntry->bVisible) << "most-used rows hide while searching";
    model.SetFilter("BEN");
    EXPECT_TRUE(pBen->bVisible);
    EXPECT_FALSE(pCarl->bVisible);

    // An empty filter ends the search: the tree is shown again and the rows hidden by the search
    // come back.
    model.SetFilter("");
    EXPECT_EQ(&model.Shown(), &model.Tree());
    for (const TItem* pItem : {pGroup, pAnna, pBen, pCarl, pEntry})
        EXPECT_TRUE(pItem->bVisible);
    // The search hid the header but left its open state alone.
    EXPECT_TRUE(pGroup->bOpen);
}

// Each keystroke searches the names as they are now, renamed rows too.
TEST_F(ContactListModelTest, SearchFollowsRenamedRows)
{
    TItem* pAnna = Contact("anna", "\xC3\x84nna Berg");
    TItem* pBob = Contact("bob", "Bob");
    model.SetFilter("\xC3\xA4nna");
    EXPECT_TRUE(pAnna->bVisible);
    EXPECT_FALSE(pBob->bVisible);
    model.SetDisplayName(pAnna, "Anne");
    model.SetUserName(pBob, "\xC3\x84NNA2");
    // One letter shorter than the last filter, after both renames. "Anne" and the user name "anna"
    // have a plain a and do not match ä, while Bob is now found by the user name "ÄNNA2".
    model.SetFilter("\xC3\xA4nn");
    EXPECT_FALSE(pAnna->bVisible);
    EXPECT_TRUE(pBob->bVisible) << "the user name counts too";
    // The reverse: plain a matches "Anne" and "anna", but not the Ä in Bob's new user name.
    model.SetFilter("ann");
    EXPECT_TRUE(pAnna->bVisible);
    EXPECT_FALSE(pBob->bVisible);
}

// Hiding by the setting and hiding by a search both use bVisible, so ending a search must restore
// the setting's result and not simply show every row.
TEST_F(ContactListModelTest, ShowMostUsedHidesTheHeaderAndClearsASearch)
{
    TItem* pEntry = MostUsed("a", 1);
    TItem* pHeader = model.GetMostUsedGroup();
    model.ShowMostUsed(false, 10);
    EXPECT_FALSE(pHeader->bVisible);
    EXPECT_FALSE(pEntry->bVisible);
    model.SetFilter("x");
    model.SetFilter("");
    EXPECT_FALSE(pEntry->bVisible) << "stays hidden after a search";
    // Switching the rows on in the middle of a search drops the search text too, so they become
    // visible at once.
    model.SetFilter("x");
    model.ShowMostUsed(true, 10);
    EXPECT_TRUE(model.SearchText().empty());
    EXPECT_TRUE(pHeader->bVisible);
    EXPECT_TRUE(pEntry->bVisible);
}

// The parent window: notifications as they arrive.
class NotifyingModelTest : public ContactListModelTest
{
protected:
    NotifyingModelTest()
    {
        // The model sends its notifications to this handle, with 1001 arriving as wParam. The hook
        // turns them into strings in m_events, which the tests compare as a whole, so order and
        // number count.
        m_hParent = Platform::CreateWindowHandle(m_window);
        model.SetNotifyTarget(m_hParent, 1001);
        m_window.m_hook = [this](Platform::UINT uiMsg, Platform::WPARAM wParam, Platform::LPARAM,
                              Platform::TPayloadPtr& pPayload) {
            // The cast gives null for a missing payload as well as for one of another type, so
            // both end up as a bad message.
            auto* pNotify = dynamic_cast<CContactListModel::TNotify*>(pPayload.get());
            if (uiMsg != Platform::WM_NOTIFY || wParam != 1001 || pNotify == nullptr) {
                // Recorded like an event, so a comparison of m_events with the expected list fails
                // and shows it.
                m_events.push_back("bad message");
                return;
            }
            // The first flag set decides; a notification with none of the three counts as closed.
            std::string sWhat = pNotify->bSelected ? "selected" : pNotify->bDeselected ? "deselected"
                : pNotify->bOpened                 ? "opened"
                                                   : "closed";
            m_events.push_back(Key(pNotify->pItem) + " " + sWhat + (pNotify->bGroup ? " (group)" : ""));
        };
        Platform::SetMessageBoxes(&m_boxes);
    }
    ~NotifyingModelTest() override
    {
        // The boxes are installed globally by pointer. The reset runs in the destructor body,
        // while m_boxes still exists, so that no later test reaches a destroyed object.
        Platform::SetMessageBoxes(nullptr);
        Platform::DestroyWindowHandle(m_hParent);
    }

    Platform::CRecordingWindow m_window;
    Platform::HWND m_hParent = Platform::kNoWindow;
    CScriptedBoxes m_boxes;
    std::vector<std::string> m_events;
};

// Ctrl-click adds rows of one group to the selection. A row of another group is refused with a
// message box, and selection and focus stay as they were.
TEST_F(NotifyingModelTest, CtrlClickAcrossGroupsIsRefusedAndKeepsTheSelection)
{
    Group(1, "one", -1, true);
    Group(2, "two", -1, true);
    TItem* pA = Contact("a");
    TItem* pB = Contact("b");
    TItem* pC = Contact("c");
    model.MoveToGroup(pA, 1);
    model.MoveToGroup(pB, 1);
    model.MoveToGroup(pC, 2);

    model.ClickSelect(pA, false, false);
    model.ClickSelect(pB, true, false);
    // pC sits in group 2 while the selection is in group 1. This click leads to the one box and
    // sends no notification.
    model.ClickSelect(pC, true, false);
    EXPECT_EQ(m_boxes.texts, (std::vector<std::string> {std::string(CContactListModel::kMultiSelectRefusal)}));
    EXPECT_TRUE(pA->bSelected);
    EXPECT_TRUE(pB->bSelected);
    EXPECT_FALSE(pC->bSelected);
    EXPECT_EQ(model.GetSelectedCount(), 2);
    EXPECT_EQ(model.GetFocusItem(), pB);

    // Ctrl-click on a selected row takes it out. The plain click that follows clears what is left,
    // b, before it selects c, hence the order of the events.
    model.ClickSelect(pA, true, false);
    model.ClickSelect(pC, false, false);
    EXPECT_EQ(m_events, (std::vector<std::string> {"a selected", "b selected", "a deselected", "b deselected",
                            "c selected"}));
    EXPECT_EQ(m_window.Received().size(), m_events.size());
}

TEST_F(NotifyingModelTest, ShiftClickSelectsARangeInOneGroup)
{
    TItem* pGroup = Group(1, "one", -1, true);
    std::vector<TItem*> rows;
    for (const char* psz : {"a", "b", "c", "d"})
        rows.push_back(Contact(psz));
    // A move puts the row first, so going from d back to a leaves the children as a, b, c, d.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        model.MoveToGroup(*it, 1);
    ASSERT_EQ(pGroup->children, rows);
    model.ClickSelect(rows[1], false, false);
    model.ClickSelect(rows[3], false, true);
    // The shift-click clears the selection first, then selects from the focused row b to the
    // clicked row d. That is why b is reported three times.
    EXPECT_EQ(m_events, (std::vector<std::string> {"b selected", "b deselected", "b selected", "c selected",
                            "d selected"}));
    EXPECT_FALSE(rows[0]->bSelected);
    EXPECT_EQ(model.GetFocusItem(), rows[3]);
}

// The second argument allows headers; the third closes the contact panel that is open now. Contact
// panels replace one another, while a header opens independently of them.
TEST_F(NotifyingModelTest, OnePanelOpenAtATime)
{
    TItem* pGroup = Group(1, "one", -1, false);
    TItem* pA = Contact("a");
    TItem* pB = Contact("b");
    model.ExpandItem(pA, false, true);
    model.ExpandItem(pB, false, true);
    model.ExpandItem(pGroup, false, true); // headers not allowed here
    // With the third argument false, b stays open while the header opens. It closes only with the
    // null call below, which opens nothing in its place.
    model.ExpandItem(pGroup, true, false);
    model.ExpandItem(nullptr, false, true);
    EXPECT_EQ(m_events, (std::vector<std::string> {"a opened", "a closed", "b opened", "one opened (group)",
                            "b closed"}));
    EXPECT_TRUE(pGroup->bOpen);
}

// The rows below a removed header go with it, from the flat list and from the lookup by user name
// alike.
TEST_F(ContactListModelTest, RemovingAGroupForgetsItsRows)
{
    Group(1, "one", -1, true);
    TItem* pA = Contact("a");
    model.MoveToGroup(pA, 1);
    Contact("b");
    model.RemoveGroup(1);
    EXPECT_EQ(Keys(model.Flat()), (std::vector<std::string> {"b"}));
    EXPECT_EQ(model.FindContact("a", 1), nullptr);
    // Makes a header for RemoveAll to take away, so the null result below shows that it is gone
    // and that AddMostUsed does not make one itself.
    model.GetMostUsedGroup();
    model.RemoveAll();
    EXPECT_TRUE(model.Tree().empty());
    EXPECT_EQ(model.AddMostUsed("x", 1), nullptr) << "no header after RemoveAll";
}

TEST_F(ContactListModelTest, ReadingARowAndItsFallbacks)
{
    TItem* pGroup = Group(4, "four");
    TItem* pRow = Contact("kim", "Kim");
    EXPECT_EQ(CContactListModel::GetInfoText(pRow, 0), "kim") << "all four empty: the user name";
    // One filled text is enough to end the fallback: text 0 now reads as empty and not as the user
    // name.
    model.SetInfoText(pRow, "", "", "", "ACME");
    EXPECT_EQ(CContactListModel::GetInfoText(pRow, 0), "");
    EXPECT_EQ(CContactListModel::GetInfoText(pRow, 3), "ACME");
    EXPECT_FALSE(CContactListModel::HasNumbers(pRow));
    model.SetNumber(pRow, 7, "0171 555", 3);
    // Index -1 asks for whichever number there is; slot 7 is the only one filled.
    EXPECT_EQ(CContactListModel::GetNumber(pRow, -1), "0171 555");
    EXPECT_TRUE(pRow->pData->bSmsMark) << "a mobile number";
    model.SetNumber(pRow, 7, "", 3);
    EXPECT_TRUE(pRow->pData->bSmsMark) << "never cleared by a number";
    EXPECT_EQ(CContactListModel::GetGroupId(pRow), -1);
    EXPECT_EQ(CContactListModel::GetGroupId(pGroup), 4);
    model.SetContactFlags(pRow, false, true, false);
    // Both start as the opposite of what is expected, so an output that is never written fails the
    // test.
    bool bShown = false;
    bool bFirst = true;
    CContactListModel::GetContactFlags(pRow, &bShown, &bFirst);
    EXPECT_TRUE(bShown);
    EXPECT_FALSE(bFirst);
    // The readers accept a null row and answer with an empty text or 0.
    EXPECT_EQ(CContactListModel::GetNumber(nullptr, 0), "");
    EXPECT_EQ(CContactListModel::GetUsage(nullptr), 0u);
    model.SetStatus(nullptr, 3); // nothing to do
    EXPECT_FALSE(model.IsExpanded(pGroup)) << "headers are not in the flat list";
}

TEST_F(ContactListModelTest, SelectedRowsInDisplayOrder)
{
    TItem* pClosed = Group(1, "closed", -1, false);
    TItem* pInside = Contact("inside");
    model.MoveToGroup(pInside, 1);
    TItem* pTop = Contact("top");
    TItem* pEntry = MostUsed("top", 2);
    model.Sort(0);
    // false adds to the selection instead of replacing it, so all three rows end up selected.
    for (TItem* pItem : {pInside, pTop, pEntry})
        model.SelectItem(pItem, false);
    EXPECT_EQ(model.GetFirstSelectedAny(), pEntry) << "the most-used header goes first";
    model.DeselectItem(pEntry);
    // GetFirstSelectedAny also looks below closed headers, where pInside sits; GetFirstSelected
    // does not.
    EXPECT_EQ(model.GetFirstSelectedAny(), pInside);
    EXPECT_EQ(model.GetFirstSelected(), pTop) << "rows of closed groups are skipped";
    // The starting row may itself lie in a closed group; the search goes on from its place in the
    // order.
    EXPECT_EQ(model.GetNextSelected(pInside), pTop);
    EXPECT_EQ(model.GetNextSelected(pTop), nullptr);
    EXPECT_FALSE(pClosed->bSelected);
}

// The counts go down through sub-groups, whether or not the headers are open.
TEST_F(ContactListModelTest, CountsContactsAndOnlineOnesBelowAHeader)
{
    TItem* pGroup = Group(1, "one", -1, false);
    // Added after its parent: the pane moves it.
    EXPECT_TRUE(model.MoveToGroup(Group(2, "sub", 1, false), 1));
    const std::pair<const char*, int32_t> contacts[] = {{"a", 3}, {"b", 1}, {"c", 8}, {"d", 2}};
    int32_t iGroup = 1;
    for (const auto& [pszUser, iStatus] : contacts) {
        TItem* pItem = Contact(pszUser);
        model.SetStatus(pItem, iStatus);
        model.MoveToGroup(pItem, iGroup);
        // Alternates between 1 and 2, so a and c go into the outer group, b and d into the
        // sub-group. Of the statuses 3, 1, 8 and 2, those of a and c count as online, which gives
        // 2 of 4.
        iGroup = 3 - iGroup;
    }
    int iTotal = 0;
    int iOnline = 0;
    model.CountContacts(pGroup, &iTotal, &iOnline);
    EXPECT_EQ(iTotal, 4);
    EXPECT_EQ(iOnline, 2);
}

// Display order walks open groups only; hidden rows are passed over; Up
// without a selection starts at the last top-level row.
TEST_F(ContactListModelTest, DisplayOrderWalksOpenGroupsAndSkipsHiddenRows)
{
    TItem* pOpen = Group(1, "Friends", -1, true);
    TItem* pClosed = Group(2, "Work", -1, false);
    TItem* pAnna = Contact("anna");
    TItem* pBob = Contact("bob");
    TItem* pCarl = Contact("carl");
    TItem* pTop = Contact("zed");
    model.MoveToGroup(pAnna, 1);
    model.MoveToGroup(pBob, 1);
    model.MoveToGroup(pCarl, 2);
    model.GetMostUsedGroup();
    // Leaves a hidden header at the top of the tree, which both walks must pass over.
    model.ShowMostUsed(false, 10);
    model.Sort(0);

    std::vector<TItem*> forward;
    for (TItem* pItem = model.GetNextItem(nullptr); pItem != nullptr; pItem = model.GetNextItem(pItem))
        forward.push_back(pItem);
    // pCarl is missing because Work is closed, yet FindItemById below still finds him.
    EXPECT_EQ(forward, (std::vector<TItem*> {pOpen, pAnna, pBob, pClosed, pTop}));
    std::vector<TItem*> backward;
    for (TItem* pItem = model.GetPrevItem(nullptr); pItem != nullptr; pItem = model.GetPrevItem(pItem))
        backward.push_back(pItem);
    EXPECT_EQ(backward, (std::vector<TItem*> {pTop, pClosed, pBob, pAnna, pOpen}));
    EXPECT_EQ(model.FindItemById(pCarl->uiId), pCarl);
    EXPECT_EQ(model.FindItemById(0), nullptr);

    // During a search the flat list's visible rows.
    model.SetFilter("b");
    // Only "bob" contains a b, so he is both first and last.
    EXPECT_EQ(model.GetNextItem(nullptr), pBob);
    EXPECT_EQ(model.GetNextItem(pBob), nullptr);
}

// One letter again and again steps through the rows starting with it and
// wraps; a longer word searches from the row selected when it began.
TEST_F(ContactListModelTest, TypeAheadStepsAndWraps)
{
    TItem* pAdam = Contact("adam", "Adam");
    Contact("bert", "Bert");
    TItem* pAlex = Contact("alex", "alex");
    TItem* pAnna = Contact("anna", "Ännä");
    TItem* pAnton = Contact("anton", "Anton");
    model.Sort(0);
    // Selects each result as the list would, because the next step starts from the selected row. A
    // null result is passed on too.
    const auto type = [&](char32_t ch) {
        TItem* pFound = model.TypeAhead(ch);
        model.SelectItem(pFound, true);
        return pFound;
    };
    // Sorted, the rows are Adam, alex, Ännä, Anton, Bert. Repeating the letter ignores its case
    // and passes over Ännä, since ä is a different letter from a, and after Anton it wraps to
    // Adam.
    EXPECT_EQ(type(U'a'), pAdam);
    EXPECT_EQ(type(U'A'), pAlex);
    EXPECT_EQ(type(U'a'), pAnton);
    EXPECT_EQ(type(U'a'), pAdam);
    model.ResetTypeAhead();
    EXPECT_EQ(type(U'ä'), pAnna);
    model.ResetTypeAhead();
    model.SelectItem(pAlex, true);
    EXPECT_EQ(type(U'a'), pAnton);
    // "a" had moved on to Anton, but the word "ad" is searched from alex, the row selected when
    // typing began, and wraps round to Adam. Adding x makes "adx", which no row starts with.
    EXPECT_EQ(type(U'd'), pAdam);
    EXPECT_EQ(model.TypedText(), "ad");
    EXPECT_EQ(type(U'x'), nullptr);
}

// What finding a row means, walked the long way over the tree and the flat
// list; the model's own lookups must agree with it after every change.
struct TWalked
{
    // Rows in tree order, each header before its children; the parent is null at the top level.
    std::vector<std::pair<TItem*, TItem*>> rowsWithParent;
};

void WalkTree(const std::vector<TItem*>& items, TItem* pParent, TWalked& walked)
{
    for (TItem* pItem : items) {
        walked.rowsWithParent.emplace_back(pItem, pParent);
        WalkTree(pItem->children, pItem, walked);
    }
}

// The first match in flat order wins, which matters because "anna" and "ANNA" are equal here.
// Most-used entries are left out, although a bound one shares its contact's user name.
TItem* WalkedFindContact(const CContactListModel& model, const std::string& sUser, int32_t iType)
{
    for (TItem* pItem : model.Flat()) {
        if (pItem->eKind == CContactListModel::kContact && pItem->pData->iType == iType &&
            ToLowerAscii(pItem->pData->sUserName) == ToLowerAscii(sUser))
            return pItem;
    }
    return nullptr;
}

TEST_F(ContactListModelTest, LookupsAgreeWithAWalkThroughEveryKindOfChange)
{
    const std::vector<std::string> names = {"anna", "ANNA", "bert", "Carl", "dora", "emil"};
    // The fixed seed replays the same changes on each run, so the step number in a failure leads
    // back to the same state.
    std::mt19937 random(223);
    const auto pick = [&](size_t uiCount) { return static_cast<size_t>(random() % uiCount); };
    for (int iStep = 0; iStep < 1500; ++iStep) {
        TWalked walked;
        WalkTree(model.Tree(), nullptr, walked);
        // Null while the tree is empty, so the setters, moves and removals below also get to see a
        // null row.
        TItem* pAny = walked.rowsWithParent.empty() ? nullptr : walked.rowsWithParent[pick(walked.rowsWithParent.size())].first;
        const std::string& sName = names[pick(names.size())];
        const auto iType = static_cast<int32_t>(1 + pick(2));
        // Runs from -1 to 4: the top level plus a few numbers, of which some have a header at the
        // time and some do not.
        const auto iGroup = static_cast<int32_t>(pick(6)) - 1;
        std::string sDoing;
        switch (pick(11)) {
        case 0:
        case 1: sDoing = "add contact " + sName; Contact(sName, sName, iType); break;
        case 2: sDoing = "add group"; Group(iGroup, "g", static_cast<int32_t>(pick(6)) - 1); break;
        case 3: sDoing = "move"; model.MoveToGroup(pAny, iGroup); break;
        case 4: sDoing = "rename to " + sName; model.SetUserName(pAny, sName); break;
        case 5: sDoing = "retype"; model.SetItemType(pAny, iType); break;
        case 6: sDoing = "remove"; model.RemoveItem(pAny); break;
        case 7:
            sDoing = "search and sort";
            model.SetFilter(pick(2) == 0 ? "" : "a");
            model.Sort(static_cast<int>(pick(2)));
            // The rename follows the sort, so the lookups are checked with names newer than the
            // last order.
            model.SetDisplayName(pAny, names[pick(names.size())]);
            break;
        case 8: {
            sDoing = "most used bound to " + sName;
            TItem* pEntry = MostUsed(sName, static_cast<uint32_t>(pick(5)));
            // Half of the updates name a contact to bind to and half unbind the entry, so records
            // are shared and split again along the way.
            model.UpdateMostUsed({pEntry, sName, iType, 0, 1, 0, 0, pick(2) == 0 ? sName : "", iType});
            break;
        }
        case 9: sDoing = "remove contact " + sName; model.RemoveContact(sName, iType); break;
        default:
            sDoing = "remove group or all";
            // One in 20 of a branch taken one time in 11, so about 7 of the 1500 steps empty the
            // model. More often, and the tree would hardly grow.
            if (pick(20) == 0)
                model.RemoveAll();
            else
                model.RemoveGroup(iGroup);
            break;
        }
        SCOPED_TRACE("step " + std::to_string(iStep) + ": " + sDoing);

        // Walked anew, as the step may have deleted rows of the first walk, pAny among them.
        walked = {};
        WalkTree(model.Tree(), nullptr, walked);
        for (const auto& [pRow, pParent] : walked.rowsWithParent) {
            ASSERT_TRUE(model.ContainsItem(pRow));
            ASSERT_EQ(model.GetParentItem(pRow), pParent);
        }
        for (const std::string& sUser : names) {
            // Each name is looked up with both types, present or not, so a stale hit for a removed
            // or renamed contact fails as well.
            for (int32_t iKind : {1, 2})
                ASSERT_EQ(model.FindContact(sUser, iKind), WalkedFindContact(model, sUser, iKind)) << sUser;
        }
        // Covers the whole range of group numbers the steps use. The walk takes the first header
        // in tree order.
        for (int32_t iId = -1; iId < 5; ++iId) {
            TItem* pWalked = nullptr;
            for (const auto& [pRow, pParent] : walked.rowsWithParent) {
                if (pRow->eKind == CContactListModel::kGroup && pRow->pData->iGroupId == iId) {
                    pWalked = pRow;
                    break;
                }
            }
            ASSERT_EQ(model.FindGroup(iId), pWalked) << iId;
        }
        // Every row of the flat list is a row of the tree.
        for (TItem* pRow : model.Flat())
            ASSERT_TRUE(model.ContainsItem(pRow));
    }
}

// Every list the sort orders, each with its rows: the shown list and the
// children of every header.
void CheckSorted(const CContactListModel& model, int iSortMode, const std::string& sWhere)
{
    // During a search the shown list is the flat one, which CompareItems must find in order too;
    // otherwise it is the top level of the tree.
    std::vector<const std::vector<TItem*>*> lists {&model.Shown()};
    // Headers still to be opened. Starting from the tree, not from the shown list, reaches the
    // children of nested headers during a search as well. The pointers stay good because nothing
    // changes the model meanwhile.
    std::vector<const std::vector<TItem*>*> pending {&model.Tree()};
    while (!pending.empty()) {
        const std::vector<TItem*>* pList = pending.back();
        pending.pop_back();
        for (TItem* pItem : *pList) {
            if (CContactListModel::IsHeader(pItem)) {
                lists.push_back(&pItem->children);
                pending.push_back(&pItem->children);
            }
        }
    }
    for (const std::vector<TItem*>* pList : lists) {
        // Compares neighbours, so empty lists and single rows pass; 0 is allowed because equal
        // rows may stand in either order.
        for (size_t i = 1; i < pList->size(); ++i)
            ASSERT_LE(CContactListModel::CompareItems((*pList)[i - 1], (*pList)[i], iSortMode), 0)
                << sWhere << ": " << (*pList)[i - 1]->pData->sDisplayName << " before "
                << (*pList)[i]->pData->sDisplayName;
    }
}

// A sort after any change leaves every list in order, also where the last
// sort's work is known to stand (nothing that places a row changed).
TEST_F(ContactListModelTest, EverySortLeavesEveryListInOrder)
{
    // "Åsa" sorts among the a's in English but after z in Swedish, so a change of locale really
    // moves a row.
    const std::vector<std::string> names = {"anna", "Bert", "carl", "\xC3\x85sa", "dora", "Emil", "zoe"};
    std::mt19937 random(2231);
    const auto pick = [&](size_t uiCount) { return static_cast<size_t>(random() % uiCount); };
    // Groups 0 to 2 name the top level as parent, group 3 names group 0.
    for (int iGroup = 0; iGroup < 4; ++iGroup)
        Group(iGroup, "group " + std::to_string(iGroup), iGroup == 3 ? 0 : -1, true);
    for (int iStep = 0; iStep < 2000; ++iStep) {
        TWalked walked;
        WalkTree(model.Tree(), nullptr, walked);
        TItem* pAny = walked.rowsWithParent.empty() ? nullptr : walked.rowsWithParent[pick(walked.rowsWithParent.size())].first;
        const std::string& sName = names[pick(names.size())];
        std::string sDoing;
        switch (pick(13)) {
        case 0: sDoing = "add " + sName; model.MoveToGroup(Contact(sName, sName, static_cast<int32_t>(1 + pick(2))), static_cast<int32_t>(pick(5)) - 1); break;
        case 1: sDoing = "status"; model.SetStatus(pAny, static_cast<int32_t>(pick(9))); break;
        case 2: sDoing = "user name " + sName; model.SetUserName(pAny, sName); break;
        case 3: sDoing = "name " + sName; model.SetDisplayName(pAny, sName); break;
        case 4: sDoing = "type"; model.SetItemType(pAny, static_cast<int32_t>(1 + pick(2))); break;
        case 5: sDoing = "move"; model.MoveToGroup(pAny, static_cast<int32_t>(pick(5)) - 1); break;
        case 6: sDoing = "most used"; MostUsed(sName, static_cast<uint32_t>(pick(4))); break;
        case 7: sDoing = "usage"; model.SetCallCount(pAny, static_cast<uint32_t>(pick(4))); break;
        case 8: sDoing = "search"; model.SetFilter(pick(2) == 0 ? "" : "a"); break;
        case 9: sDoing = "remove"; model.RemoveItem(pAny); break;
        // Changes data that does not place a row, so the sort after it must still leave the lists
        // in order.
        case 10: sDoing = "numbers and marks"; model.SetNumber(pAny, 0, "0612", 3); model.SetChatMark(pAny, true); break;
        case 11: {
            static const QLocale::Language languages[] = {QLocale::English, QLocale::Swedish, QLocale::C};
            sDoing = "locale";
            // No row changes here, but the order may, so a sort that looked only at changes to
            // rows would keep a stale one. The fixture's destructor restores the default.
            QLocale::setDefault(QLocale(languages[pick(3)]));
            break;
        }
        default: sDoing = "nothing"; break;
        }
        // Drawn anew each step, so even a step that did nothing may have to reorder for the other
        // mode.
        const int iMode = static_cast<int>(pick(2));
        model.Sort(iMode);
        CheckSorted(model, iMode, "step " + std::to_string(iStep) + ": " + sDoing);
        // A failed ASSERT leaves CheckSorted only, so the loop has to stop itself or it would
        // report the same disorder for each later step.
        if (HasFatalFailure())
            return;
    }
}

} // namespace
} // namespace Zeq::Ng
