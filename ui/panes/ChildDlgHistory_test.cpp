/*
 * Tests the history pane against a store in a temporary folder and with created windows, while the
 * main window, pop-up menus, message boxes and clocks are replaced by recorders and hand-driven
 * sources. A test adds entries to the store or writes a history file, loads the pane, pumps
 * messages until the rows are in, and then compares the list rows, the store and the host's log.
 * Filling, freeing and day changes run in steps on posted messages, so a check has to come after
 * the pump it depends on. The fixture holds two separate clocks: m_ticks drives the timers, m_now
 * tells the pane the date.
 */
#include "ui/panes/ChildDlgHistory.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <numeric>

#include "client/calls/CallTesting.h"
#include "client/calls/HistoryRecordFactory.h"
#include "client/stores/ContactStore.h"
#include "client/stores/HistoryStore.h"
#include "client/stores/QueuedMessage.h"
#include "client/stores/SmsRecord.h"
#include "platform/TestFolder.h"
#include "platform/TickSource.h"
#include "platform/ui/DesktopDialogs.h"
#include "platform/ui/Menu.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/winmsg/MessageQueue.h"
#include "resources/ClientResources.h"
#include "ui/panes/HistoryRowsTesting.h"

namespace Zeq::Ng::Testing {
namespace {

using namespace Zeq::Platform;
using TItem = CHistoryListCtrl::TItem;

// Returned by the host as the pane's own country, under which 0201234567 in a call and
// +31201234567 at a contact have to count as one number.
constexpr int32_t kNetherlands = 528;

// The name has to agree with the one WriteHistory passes to GetFilePath, or the history file would
// be written for another user than the one the store loads.
class CLoggedOnAlice : public IHistoryAccount
{
public:
    bool IsLoggedOn() const override { return true; }
    std::string GetUserName() const override { return "alice"; }
};

// What the pane asked of the main window, one line each.
class CChildDlgHistoryHostRecorder : public IHistoryPaneHost
{
public:
    // psASide is null for an ordinary call and then adds nothing to the line; a phone-to-phone
    // call gives "call 2 0402 from 0301".
    void StartCall(int32_t iKind, const std::string& sDestination, const std::string* psASide) override
    {
        log.push_back("call " + std::to_string(iKind) + " " + sDestination + (psASide ? " from " + *psASide : ""));
    }
    // True for bob alone, so that a call to any other name, such as zed, shows what the pane does
    // when the contact cannot be called.
    bool CallContact(const std::string& sUserName) override
    {
        log.push_back("contact " + sUserName);
        return sUserName == "bob";
    }
    void ShowAddContactDialog(const std::string& sNumber, const std::string& sName) override
    {
        log.push_back("add " + sNumber + "/" + sName);
    }
    void ClearHistory() override { log.push_back("clear"); }
    // Not logged: a test sees the answer through what follows, since true makes the pane ask for
    // the next message. Entry ids start at 0, so the default uiPopupEntry matches the first entry;
    // set it where the pop-up matters.
    bool CloseOfflineMessagePopup(uint32_t uiEntryId) override { return uiEntryId == uiPopupEntry; }
    void ShowNextQueuedMessage() override { log.push_back("next message"); }
    bool IsOtherWindowInForeground() override { return true; }
    // Logs the key before answering, so a key that the window declines still shows that it was
    // asked.
    bool TranslateShortcutKey(MSG* pMsg) override
    {
        log.push_back("key " + std::to_string(pMsg->wParam));
        return pMsg->wParam == VK_F1;
    }
    int32_t GetOwnCountry() override { return kNetherlands; }
    bool OpenRecording(const std::string& sPath) override
    {
        log.push_back("open " + sPath);
        return true;
    }

    // Lines pile up in call order. A finished load adds "next message", which is why tests clear
    // the log between loading and the action they check.
    std::vector<std::string> log;
    uint32_t uiPopupEntry = 0;
};

// The command ids of the menu the pane shows; it chooses none.
class CMenuIds : public IPopupMenuRunner
{
public:
    // The runner is one shared setting, and the destructor puts back null rather than an earlier
    // runner, so two of these must not overlap.
    CMenuIds() { SetPopupMenuRunner(this); }
    ~CMenuIds() override { SetPopupMenuRunner(nullptr); }
    UINT Run(const CMenu& menu, POINT, CWnd*) override
    {
        // The ids are those of the last menu shown, but iRuns goes on counting, so a menu that did
        // not open can be told from one with the same items.
        ids.clear();
        for (const CMenu::TItem& item : menu.Items())
            ids.push_back(item.uiId);
        uiDefault = menu.GetDefaultItem();
        ++iRuns;
        return 0;
    }
    std::vector<UINT> ids;
    UINT uiDefault = 0;
    int iRuns = 0;
};

// Answers every box with one answer and keeps the questions.
class CBoxAnswer : public IMessageBoxes
{
public:
    // Registers itself for as long as it lives. Its destructor leaves no box handler at all, so
    // end one before making the next.
    explicit CBoxAnswer(int iAnswer)
        : m_iAnswer(iAnswer)
    {
        SetMessageBoxes(this);
    }
    ~CBoxAnswer() override { SetMessageBoxes(nullptr); }
    int MessageBox(CWnd*, std::string_view sText, std::string_view, UINT) override
    {
        questions.emplace_back(sText);
        return m_iAnswer;
    }
    std::vector<std::string> questions;

private:
    int m_iAnswer;
};

class ChildDlgHistoryTest : public ::testing::Test
{
protected:
    // The order counts: the parent must exist before the pane is created in it, and the last pump
    // serves the messages that creating and showing the windows left behind, so a test starts with
    // an empty queue.
    void SetUp() override
    {
        Resources::InstallClientResources();
        // Loaded while logged on, the store knows whose file it writes.
        m_store.Load();
        // The lambda reads m_now at each call, so a test moves the pane's date by assigning the
        // member.
        m_pane.SetClock([this] { return m_now; });
        ASSERT_TRUE(m_parent.CreateEx(0, "Static", "", WS_VISIBLE, RECT {20, 20, 460, 420}, nullptr, 0));
        ASSERT_TRUE(m_pane.Create(CChildDlgHistory::kTemplateId, &m_parent));
        m_pane.ShowWindow(SW_SHOW);
        m_pane.GetList().MoveWindow(0, 0, 400, 300);
        PumpUntilIdle();
    }
    // The windows go while the store, the host and the tick source still exist, and the pump then
    // serves what their destruction posted.
    void TearDown() override
    {
        m_pane.DestroyWindow();
        m_parent.DestroyWindow();
        PumpUntilIdle();
    }

    // The rows come in steps after LoadAll returns.
    void LoadAll()
    {
        m_pane.LoadAll();
        // A failed ASSERT here leaves this helper but not the calling test, which goes on with the
        // rows that are in.
        ASSERT_TRUE(PumpUntil([this] { return !m_pane.IsFilling(); })) << "the rows were not all in after 20 s";
    }
    // A history file of calls and read offline messages at five times, so
    // that many rows sort equal.
    void WriteHistory(int iEntries)
    {
        // Entry ids follow the order in the file, from 0. Every third entry, 0, 3, 6 and so on, is
        // a message from bob and the others are calls, so entry 3 must be titled "bob".
        CHistoryWriter writer;
        writer.WriteLine("FILEVERSION=2");
        writer.WriteLine(kHistoryRecordEnd);
        for (int i = 0; i < iEntries; ++i) {
            // The minute runs from 0 to 4 and starts again: entry 4 is at 9:4:0 and entry 5 at
            // 9:0:0, like entry 0.
            const std::string sTime = "2023-11-14 9:" + std::to_string(i % 5) + ":0";
            if (i % 3 == 0) {
                writer.WriteValue("TYPE=", "QUEUEDMESSAGE");
                TQueuedMessage message;
                ParseHistoryTime(sTime, message.time);
                message.sender = "bob";
                message.text = "message " + std::to_string(i);
                message.read = true;
                message.Write(writer);
            } else {
                writer.WriteValue("TYPE=", "CALL");
                // The call is parsed from its lines and written back by its own Write, so the file
                // has the form the store itself produces.
                ReadCall({"NUMBER=020" + std::to_string(i), "CALLTYPEV2=2", "ENDCAUSE=1", "ENDLOCATION=4",
                    "CALLSTARTTIME=" + sTime})
                    ->Write(writer);
            }
        }
        std::string sPath;
        ASSERT_TRUE(m_store.GetFilePath("alice", sPath));
        // The temporary stream is closed at the end of its expression, so the whole file is there
        // before a load reads it.
        ASSERT_TRUE(std::ofstream(sPath, std::ios::binary) << writer.GetContent());
    }
    // The rows' entry ids from the top.
    std::vector<uint32_t> RowIds()
    {
        // An item's data is the id of its entry, which ties a row to the store whatever its place
        // in the list.
        std::vector<uint32_t> ids;
        for (int i = 0; i < m_pane.GetList().GetItemCount(); ++i)
            ids.push_back(m_pane.GetList().GetItem(i)->data);
        return ids;
    }
    // This and the two helpers below change the store alone; the row appears with LoadAll or
    // ShowEntry.
    uint32_t AddCall(std::initializer_list<std::string> lines) { return m_store.AddCall(ReadCall(lines)); }
    uint32_t AddSms(uint32_t uiDirection, uint32_t uiState, int64_t iTime, const std::string& sNumber = "31612345678")
    {
        auto pSms = std::make_unique<TSmsRecord>();
        pSms->direction = uiDirection;
        pSms->state = uiState;
        pSms->time = iTime;
        pSms->otherPartyNumber = sNumber;
        // The guid is made from the time, so two SMSes at the same time would share one and
        // RefreshSms could not tell them apart.
        pSms->guid = "{abc-" + std::to_string(iTime) + "}";
        pSms->SetTextW(u"hello");
        return m_store.AddSms(std::move(pSms));
    }
    uint32_t AddMessage(int64_t iTime)
    {
        auto pMessage = std::make_unique<TQueuedMessage>();
        pMessage->time = iTime;
        pMessage->sender = "bob";
        pMessage->text = "are you there";
        return m_store.AddQueuedMessage(std::move(pMessage));
    }
    // Looks the row up by entry id on every use, so it stays right after rows are sorted in or
    // deleted.
    TItem* Row(uint32_t uiEntryId) { return m_pane.GetList().FindItemByData(uiEntryId); }
    std::vector<std::string> Titles()
    {
        std::vector<std::string> titles;
        for (int i = 0; i < m_pane.GetList().GetItemCount(); ++i)
            titles.push_back(m_pane.GetList().GetItem(i)->title);
        return titles;
    }
    // Clears first and then adds row by row, so exactly the given entries end up selected.
    void Select(std::initializer_list<uint32_t> ids)
    {
        m_pane.GetList().ClearSelection();
        for (uint32_t uiId : ids)
            m_pane.GetList().SelectItem(Row(uiId), false, false);
    }
    // SendMessage returns after the pane has handled the message, so the runner's record can be
    // read right away.
    void OpenMenu() { m_pane.SendMessage(WM_CONTEXTMENU, 0, MAKELPARAM(50, 60)); }

    // Members are destroyed in reverse order, so the folder outlives the store that keeps its file
    // there. The pane comes last because it holds references to the store, the contacts and the
    // host.
    CTestFolder m_folder;
    CTestTickSource m_ticks {1000};
    // Has to follow m_ticks, which it refers to, and precede the pane, so that the pane's timers
    // run on the test's ticks.
    CScopedTickSource m_useTicks {m_ticks};
    // Noon, so that entries of the same day lie in the past and no test crosses midnight unless it
    // sets the time.
    std::time_t m_now = LocalTime(2023, 11, 14, 12, 0, 0);
    CHistoryRecordFactory m_factory;
    CLoggedOnAlice m_account;
    CHistoryStore m_store {m_factory, m_account, m_folder.Path(), m_folder / "rec"};
    CContactStore m_contacts;
    CChildDlgHistoryHostRecorder m_host;
    CWnd m_parent;
    CChildDlgHistory m_pane {m_store, m_contacts, m_host, &m_parent};
};

// The entries are added out of order, at 9:00, 11:00, the day before and 10:00, so the expected
// titles prove the sorting. The icons are compared in the same row order.
TEST_F(ChildDlgHistoryTest, LoadBuildsEveryKindNewestFirst)
{
    AddCall({"NUMBER=0201234567", "CALLTYPEV2=2", "ENDCAUSE=1", "ENDLOCATION=4", "CALLSTARTTIME=2023-11-14 9:0:0"});
    AddSms(TSmsRecord::kDirectionSent, TSmsRecord::kSent, LocalTime(2023, 11, 14, 11, 0, 0));
    AddMessage(LocalTime(2023, 11, 13, 8, 0, 0));
    m_store.AddClick2Call(
        ReadClick2Call({"ANR=0301", "BNR=0402", "ENDCAUSE=1", "ENDLOCATION=6", "CALLSTARTTIME=2023-11-14 10:0:0"}));

    LoadAll();
    EXPECT_EQ(Titles(), (std::vector<std::string> {"+31612345678", "Phone-to-phone (0301 to 0402)", "0201234567", "bob"}));
    std::vector<int32_t> icons;
    for (int i = 0; i < m_pane.GetList().GetItemCount(); ++i)
        icons.push_back(m_pane.GetList().GetItem(i)->icon);
    EXPECT_EQ(icons, (std::vector<int32_t> {18, 14, 0, 10}));
    // One request for the next unread message per load, not one per row.
    EXPECT_EQ(m_host.log, (std::vector<std::string> {"next message"}));

    m_pane.Clear(false);
    EXPECT_EQ(m_pane.GetList().GetItemCount(), 0);
    // Clear empties the store in memory as well as the list, so no first entry is found.
    uint32_t uiId = 0;
    EXPECT_FALSE(m_store.GetFirst(uiId));
}

// The rows come in steps after LoadAll has returned, so that the window
// answers meanwhile, and end as one stable sort would leave them: newest
// first, equal times in entry order.
TEST_F(ChildDlgHistoryTest, RowsComeInStepsAndEndInTheOrderOfOneSort)
{
    // Two full steps and a rest of 123, so that the last, partly filled step is tested too.
    const int iEntries = static_cast<int>(2 * CChildDlgHistory::kFillStep + 123);
    WriteHistory(iEntries);
    m_pane.LoadAll();
    // Nothing has been pumped yet, so there is no row, and the request for the next message must
    // still be waiting for the end of the fill.
    EXPECT_EQ(m_pane.GetList().GetItemCount(), 0);
    EXPECT_TRUE(m_host.log.empty());
    // Each pump serves the messages posted before it: one step.
    std::vector<int> counts;
    // The limit of 10 ends the loop with a failed comparison, rather than a hang, if the fill
    // never finishes.
    while (m_pane.IsFilling() && counts.size() < 10) {
        CMessageQueue::ForCurrentThread().PumpPending();
        counts.push_back(m_pane.GetList().GetItemCount());
    }
    const int iStep = static_cast<int>(CChildDlgHistory::kFillStep);
    EXPECT_EQ(counts, (std::vector<int> {iStep, 2 * iStep, iEntries}));

    const std::vector<uint32_t> ids = RowIds();
    ASSERT_EQ(ids.size(), size_t(iEntries));
    // Each pair of neighbours must fall in time or, at equal times, rise in entry id. Entry 0 thus
    // stands above entry 5, both of 9:0:0.
    for (int i = 1; i < iEntries; ++i) {
        const TItem* pAbove = m_pane.GetList().GetItem(i - 1);
        const TItem* pBelow = m_pane.GetList().GetItem(i);
        ASSERT_TRUE(pAbove->time > pBelow->time || (pAbove->time == pBelow->time && pAbove->data < pBelow->data))
            << "row " << i;
    }
    std::vector<uint32_t> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    // After sorting, equal ids would be neighbours. With the count checked above, this shows that
    // no entry has two rows and none is lost.
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    EXPECT_EQ(m_host.log, (std::vector<std::string> {"next message"}));
    EXPECT_EQ(Row(3)->title, "bob");
}

// A clear, and a load over a loaded history, free the old records in
// steps after they return, so that the window answers meanwhile; the rows
// go at once.
TEST_F(ChildDlgHistoryTest, AClearedHistoryIsFreedInStepsAfterTheRowsWent)
{
    const int iEntries = static_cast<int>(2 * CChildDlgHistory::kFillStep + 123);
    WriteHistory(iEntries);
    LoadAll();
    m_pane.Clear(false);
    EXPECT_EQ(m_pane.GetList().GetItemCount(), 0);
    uint32_t uiId = 0;
    EXPECT_FALSE(m_store.GetFirst(uiId));
    int iSteps = 0;
    for (; m_pane.IsFreeing() && iSteps < 10; ++iSteps)
        CMessageQueue::ForCurrentThread().PumpPending();
    // Freeing goes by the same step size as filling: two full steps and one for the remaining 123
    // records.
    EXPECT_EQ(iSteps, 3);

    // Clear(false) left the history file alone, so this load brings all entries back. The second
    // load then replaces them, and its rows must stand untouched while the first load's records
    // are freed.
    LoadAll();
    LoadAll();
    EXPECT_EQ(m_pane.GetList().GetItemCount(), iEntries);
    ASSERT_TRUE(PumpUntil([this] { return !m_pane.IsFreeing(); })) << "still freeing after 20 s";
    EXPECT_EQ(m_pane.GetList().GetItemCount(), iEntries);
    EXPECT_EQ(RowIds().size(), size_t(iEntries));
}

// Entries added or shown while the rows come in, a second LoadAll, and a
// clear: every entry ends with one row, or none after the clear.
TEST_F(ChildDlgHistoryTest, WhatHappensWhileTheRowsComeInLeavesOneRowAnEntry)
{
    // One full step and seven more, so the fill needs a second step and can be disturbed before it
    // ends.
    const int iEntries = static_cast<int>(CChildDlgHistory::kFillStep + 7);
    WriteHistory(iEntries);
    m_pane.LoadAll();
    // Gets id iEntries, the next after the file's 0 to iEntries - 1, and shares its time with
    // every fifth entry of the file.
    const uint32_t uiNew = AddCall({"NUMBER=030", "CALLTYPEV2=2", "ENDCAUSE=1", "CALLSTARTTIME=2023-11-14 9:2:0"});
    // No step has run yet, so these calls reach entries whose rows are still to come. The fill
    // must then not add a second row for them, nor may the refresh of entry 0 make one too many.
    m_pane.ShowEntry(uiNew);
    m_pane.ShowEntry(static_cast<uint32_t>(iEntries - 1));
    m_pane.RefreshEntry(0);
    ASSERT_TRUE(PumpUntil([this] { return !m_pane.IsFilling(); })) << "the rows were not all in after 20 s";
    std::vector<uint32_t> ids = RowIds();
    std::sort(ids.begin(), ids.end());
    // One more than the file holds, for the added call: the ids 0 to iEntries, once each.
    std::vector<uint32_t> expected(size_t(iEntries) + 1);
    std::iota(expected.begin(), expected.end(), 0u);
    EXPECT_EQ(ids, expected);

    m_pane.LoadAll();
    // Starts over while the first load still has steps waiting; if those went on as well, the
    // count would come out too high.
    m_pane.LoadAll();
    ASSERT_TRUE(PumpUntil([this] { return !m_pane.IsFilling(); })) << "the rows were not all in after 20 s";
    EXPECT_EQ(m_pane.GetList().GetItemCount(), iEntries + 1);

    m_host.log.clear();
    m_pane.LoadAll();
    // Cuts the fill short. Steps already posted must find nothing to do, and an interrupted fill
    // does not ask for the next message, so the log stays empty.
    m_pane.Clear(false);
    PumpUntilIdle();
    EXPECT_FALSE(m_pane.IsFilling());
    EXPECT_EQ(m_pane.GetList().GetItemCount(), 0);
    EXPECT_TRUE(m_host.log.empty());
}

// ShowEntry sorts a new row in by time: the SMS of 11:00 goes above the call of 9:00 that was
// shown before it.
TEST_F(ChildDlgHistoryTest, NewEntriesAppearAndADeliveryNoticeChangesTheSmsIcon)
{
    LoadAll();
    const uint32_t uiCall = AddCall({"NUMBER=020", "CALLTYPEV2=1", "ENDCAUSE=3", "CALLSTARTTIME=2023-11-14 9:0:0"});
    m_pane.ShowEntry(uiCall);
    const uint32_t uiSms = AddSms(TSmsRecord::kDirectionSent, TSmsRecord::kSending, LocalTime(2023, 11, 14, 11, 0, 0));
    m_pane.ShowEntry(uiSms);
    EXPECT_EQ(Titles(), (std::vector<std::string> {"+31612345678", "020"}));
    EXPECT_EQ(Row(uiCall)->icon, 3);
    EXPECT_EQ(Row(uiSms)->icon, 16);

    // Changes the record behind the pane's back; the row follows when RefreshSms finds it by guid.
    // The record has "{abc-" and the notice "{ABC-", so the comparison must ignore case.
    m_store.GetSms(uiSms)->state = TSmsRecord::kSent;
    m_pane.RefreshSms("{ABC-" + std::to_string(LocalTime(2023, 11, 14, 11, 0, 0)) + "}");
    EXPECT_EQ(Row(uiSms)->icon, 18);
    EXPECT_EQ(Row(uiSms)->line3, "The SMS was successfully sent.");
}

// The timer's ticks and the date move separately here, so a tick within the same day can be told
// from one after midnight.
TEST_F(ChildDlgHistoryTest, RowsAreRebuiltOnceWhenTheDayChanges)
{
    m_now = LocalTime(2023, 11, 14, 23, 59, 50);
    LoadAll();
    const uint32_t uiId = AddMessage(LocalTime(2023, 11, 14, 8, 0, 0));
    m_pane.ShowEntry(uiId);
    const std::string sToday = Row(uiId)->subtitle;
    EXPECT_EQ(sToday.rfind("Today", 0), 0u) << sToday;

    m_now = LocalTime(2023, 11, 14, 23, 59, 59);
    // The timer fires at 23:59:59, still the 14th, so the text has to stay as it was.
    AdvanceAndPump(m_ticks, CChildDlgHistory::kDayIntervalMs);
    EXPECT_EQ(Row(uiId)->subtitle, sToday);

    m_now = LocalTime(2023, 11, 15, 0, 0, 4);
    AdvanceAndPump(m_ticks, CChildDlgHistory::kDayIntervalMs);
    EXPECT_EQ(Row(uiId)->subtitle.rfind("Yesterday", 0), 0u) << Row(uiId)->subtitle;

    // Once: a row changed after the rebuild keeps its text on later ticks.
    m_pane.GetList().SetItemSubtitle(Row(uiId), "kept", 0);
    // The timer fires again with the date unchanged; another rebuild would overwrite "kept".
    AdvanceAndPump(m_ticks, CChildDlgHistory::kDayIntervalMs);
    EXPECT_EQ(Row(uiId)->subtitle, "kept");
}

// The rows at a day's change are built again in steps, so that the window
// answers between them; what happens to the rows meanwhile leaves every row
// with the new day's text.
TEST_F(ChildDlgHistoryTest, ADayChangeBuildsTheRowsAgainInSteps)
{
    const int iEntries = static_cast<int>(2 * CChildDlgHistory::kFillStep + 123);
    WriteHistory(iEntries);
    // Counts rows by the day their subtitle begins with, which shows how far a rebuild has come,
    // as the rows it has not reached keep the old day.
    const auto countStarting = [this](const std::string& sDay) {
        int iCount = 0;
        for (int i = 0; i < m_pane.GetList().GetItemCount(); ++i)
            iCount += m_pane.GetList().GetItem(i)->subtitle.starts_with(sDay) ? 1 : 0;
        return iCount;
    };
    const auto nextDay = [this] {
        // Sends the timer message directly instead of advancing the ticks and pumping, so that
        // just the step made inside the handler has run on return.
        m_pane.SendMessage(WM_TIMER, CChildDlgHistory::kDayTimer, 0);
    };
    const int iStep = static_cast<int>(CChildDlgHistory::kFillStep);

    m_now = LocalTime(2023, 11, 14, 23, 59, 50);
    LoadAll();
    ASSERT_EQ(countStarting("Today"), iEntries);
    m_now = LocalTime(2023, 11, 15, 0, 0, 4);
    nextDay();
    // The first step runs within the timer message itself, and the two pumps below bring the rest:
    // kFillStep rows, then twice that, then all.
    EXPECT_EQ(countStarting("Yesterday"), iStep) << "the first step at once";
    std::vector<int> counts;
    while (m_pane.IsRebuildingForTheDay() && counts.size() < 10) {
        CMessageQueue::ForCurrentThread().PumpPending();
        counts.push_back(countStarting("Yesterday"));
    }
    EXPECT_EQ(counts, (std::vector<int> {2 * iStep, iEntries}));

    // Rows deleted and an entry added and sorted in during the steps.
    m_now = LocalTime(2023, 11, 16, 0, 0, 4);
    nextDay();
    // Two steps are done after this pump and 123 rows remain, so the deletions and the new row
    // fall in the middle of the rebuild.
    CMessageQueue::ForCurrentThread().PumpPending();
    for (int i = 0; i < 5; ++i)
        m_pane.GetList().DeleteItem(m_pane.GetList().GetItem(m_pane.GetList().GetItemCount() - 1));
    const uint32_t uiNew = AddMessage(LocalTime(2023, 11, 15, 10, 0, 0));
    // As the newest entry it goes in at the top and moves every other row down by one while steps
    // are still to come.
    m_pane.ShowEntry(uiNew);
    ASSERT_TRUE(PumpUntil([this] { return !m_pane.IsRebuildingForTheDay(); })) << "still building after 20 s";
    // On the 16th the new message of the 15th is the one row of yesterday, and the rows of the
    // 14th now read Tuesday. Five rows deleted and one added leave iEntries - 4.
    EXPECT_EQ(countStarting("Yesterday"), 1);
    EXPECT_EQ(countStarting("Tuesday"), iEntries - 5);
    EXPECT_EQ(m_pane.GetList().GetItemCount(), iEntries - 4);

    // A new load or a clear ends the steps.
    m_now = LocalTime(2023, 11, 17, 0, 0, 4);
    nextDay();
    CMessageQueue::ForCurrentThread().PumpPending();
    // The five deletions touched the list, not the store, so all rows of the 14th return. The
    // message of the 15th has a row as well but does not count as Tuesday.
    LoadAll();
    EXPECT_FALSE(m_pane.IsRebuildingForTheDay());
    EXPECT_EQ(countStarting("Tuesday"), iEntries);
    m_now = LocalTime(2023, 11, 18, 0, 0, 4);
    nextDay();
    // Clears with a rebuild step still posted; the pump below shows that it neither fails on the
    // missing rows nor brings any back.
    m_pane.Clear(false);
    EXPECT_FALSE(m_pane.IsRebuildingForTheDay());
    PumpUntilIdle();
    EXPECT_EQ(m_pane.GetList().GetItemCount(), 0);
}

// The walk goes from the top row down, here the call of 9:00, the SMS of 8:00 and the call of
// 7:00, and GetNameWalkPosition gives the number of rows done.
TEST_F(ChildDlgHistoryTest, NamesAreFilledInFromTheContactsOneRowPerStep)
{
    auto pAnna = std::make_unique<TContact>();
    pAnna->userName = "anna";
    pAnna->kind = TContact::kPhone;
    pAnna->displayName = "Anna";
    pAnna->numbers[0] = "+31201234567";
    m_contacts.Put(pAnna.release());
    // A number two contacts share names neither.
    for (const char* pszName : {"bert", "bas"}) {
        auto pTwin = std::make_unique<TContact>();
        pTwin->userName = pszName;
        pTwin->kind = TContact::kPhone;
        pTwin->displayName = pszName;
        pTwin->numbers[0] = "+31209999999";
        m_contacts.Put(pTwin.release());
    }
    const uint32_t uiCall = AddCall({"NUMBER=0201234567", "CALLTYPEV2=2", "ENDCAUSE=1", "CALLSTARTTIME=2023-11-14 9:0:0"});
    const uint32_t uiSms
        = AddSms(TSmsRecord::kDirectionReceived, 0, LocalTime(2023, 11, 14, 8, 0, 0), "0201234567");
    const uint32_t uiOther = AddCall({"NUMBER=0209999999", "CALLTYPEV2=2", "ENDCAUSE=1", "CALLSTARTTIME=2023-11-14 7:0:0"});
    LoadAll();

    // One millisecond before the start nothing may have changed; the next one names the first row
    // and leaves the second for a later step.
    AdvanceAndPump(m_ticks, CChildDlgHistory::kNameStartMs - 1);
    EXPECT_EQ(Row(uiCall)->title, "0201234567");
    AdvanceAndPump(m_ticks, 1);
    EXPECT_EQ(m_pane.GetNameWalkPosition(), 1);
    EXPECT_EQ(dynamic_cast<CCall*>(m_store.GetCall(uiCall))->GetName(), "Anna");
    EXPECT_EQ(Row(uiCall)->title, "Anna (0201234567)");
    EXPECT_EQ(Row(uiSms)->title, "0201234567");
    AdvanceAndPump(m_ticks, CChildDlgHistory::kNameStepMs);
    EXPECT_EQ(Row(uiSms)->title, "Anna (0201234567)");
    // Time for three steps with one row left: the position has to stop at 3, the number of rows,
    // and not run past the end.
    AdvanceAndPump(m_ticks, CChildDlgHistory::kNameStepMs * 3);
    EXPECT_EQ(m_pane.GetNameWalkPosition(), 3);
    EXPECT_EQ(dynamic_cast<CCall*>(m_store.GetCall(uiOther))->GetName(), "");

    // The names were saved with the history.
    m_store.Load();
    uint32_t uiFirst = 0;
    ASSERT_TRUE(m_store.GetFirst(uiFirst));
    EXPECT_EQ(dynamic_cast<CCall*>(m_store.GetCall(uiFirst))->GetName(), "Anna");
}

// Each case selects rows, opens the menu and compares the whole list of ids in order. A message
// alone offers neither calling, clearing nor adding a contact; a mixed selection offers viewing
// and clearing but no call.
TEST_F(ChildDlgHistoryTest, MenuOffersWhatTheSelectedKindAllows)
{
    const uint32_t uiCall = AddCall({"NUMBER=020", "CALLTYPEV2=2", "ENDCAUSE=1", "CALLSTARTTIME=2023-11-14 9:0:0"});
    const uint32_t uiSms = AddSms(TSmsRecord::kDirectionSent, TSmsRecord::kScheduled, LocalTime(2023, 11, 14, 8, 0, 0));
    const uint32_t uiMessage = AddMessage(LocalTime(2023, 11, 14, 7, 0, 0));
    const uint32_t uiClick2Call = m_store.AddClick2Call(
        ReadClick2Call({"ANR=0301", "BNR=0402", "ENDCAUSE=1", "CALLSTARTTIME=2023-11-14 6:0:0"}));
    LoadAll();
    using C = CChildDlgHistory;
    // Separators are recorded with id 0, so the lists also check where they stand, including one
    // at the end of a menu.
    constexpr UINT kSeparator = 0;
    struct TCase
    {
        std::vector<uint32_t> selected;
        std::vector<UINT> ids;
        UINT uiDefault;
    };
    const TCase cases[] = {
        {{uiCall}, {C::kCallCommand, kSeparator, C::kDeleteCommand, C::kClearCommand, kSeparator, C::kAddContactCommand},
            C::kCallCommand},
        {{uiSms},
            {C::kViewCommand, C::kCallCommand, kSeparator, C::kDeleteCommand, C::kClearCommand, kSeparator,
                C::kAddContactCommand},
            C::kViewCommand},
        {{uiMessage}, {C::kViewCommand, kSeparator, C::kDeleteCommand, kSeparator}, C::kViewCommand},
        {{uiClick2Call},
            {C::kCallCommand, kSeparator, C::kDeleteCommand, C::kClearCommand, kSeparator, C::kAddContactCommand},
            C::kCallCommand},
        {{uiCall, uiSms, uiMessage}, {C::kViewCommand, kSeparator, C::kDeleteCommand, C::kClearCommand, kSeparator},
            0xFFFFFFFFu},
    };
    CMenuIds menu;
    for (const TCase& c : cases) {
        m_pane.GetList().ClearSelection();
        for (uint32_t uiId : c.selected)
            m_pane.GetList().SelectItem(Row(uiId), false, false);
        OpenMenu();
        EXPECT_EQ(menu.ids, c.ids) << c.selected.size() << " rows, first " << c.selected.front();
        EXPECT_EQ(menu.uiDefault, c.uiDefault) << c.selected.size() << " rows, first " << c.selected.front();
    }
    m_pane.GetList().ClearSelection();
    const int iRuns = menu.iRuns;
    // With nothing selected no menu may open, which the unchanged run count shows.
    OpenMenu();
    EXPECT_EQ(menu.iRuns, iRuns);
}

// The kind of entry decides the route: a call to a contact goes by name through CallContact, the
// others go by number through StartCall.
TEST_F(ChildDlgHistoryTest, CallBackReachesTheWindowByKind)
{
    const uint32_t uiNumber = AddCall({"NUMBER=0201234567", "CALLTYPEV2=2", "ENDCAUSE=1"});
    const uint32_t uiContact = AddCall({"NUMBER=", "NAME=bob", "CALLTYPEV2=4", "ENDCAUSE=1"});
    const uint32_t uiStranger = AddCall({"NUMBER=0201", "NAME=zed", "CALLTYPEV2=3", "ENDCAUSE=1"});
    const uint32_t uiClick2Call = m_store.AddClick2Call(ReadClick2Call({"ANR=0301", "BNR=0402", "ENDCAUSE=1"}));
    // The name's digits are not part of the number.
    const uint32_t uiSms = AddSms(TSmsRecord::kDirectionReceived, 0, LocalTime(2023, 11, 14, 8, 0, 0));
    m_store.GetSms(uiSms)->otherPartyName = "Room 42";
    const uint32_t uiMessage = AddMessage(LocalTime(2023, 11, 14, 7, 0, 0));
    LoadAll();
    m_host.log.clear();
    // The message comes last and adds no line, as it can be neither called nor added to the
    // contacts. zed gives two lines: CallContact returns false, and the pane then starts a call of
    // kind 1 to that name.
    for (uint32_t uiId : {uiNumber, uiContact, uiStranger, uiClick2Call, uiSms, uiMessage}) {
        Select({uiId});
        m_pane.SendMessage(WM_COMMAND, CChildDlgHistory::kCallCommand, 0);
    }
    EXPECT_EQ(m_host.log, (std::vector<std::string> {"call 2 0201234567", "contact bob", "contact zed", "call 1 zed",
                              "call 2 0402 from 0301", "call 2 +31612345678"}));

    m_host.log.clear();
    for (uint32_t uiId : {uiNumber, uiClick2Call, uiSms, uiMessage}) {
        Select({uiId});
        m_pane.AddToContacts();
    }
    // A phone-to-phone call offers its B side, 0402, and the name after the slash is empty where
    // the entry has none.
    EXPECT_EQ(m_host.log, (std::vector<std::string> {"add 0201234567/", "add 0402/", "add +31612345678/Room 42"}));
}

TEST_F(ChildDlgHistoryTest, DeleteAsksFirstThenRemovesAndSaves)
{
    const uint32_t uiFirst = AddCall({"NUMBER=020", "CALLTYPEV2=2", "ENDCAUSE=1"});
    const uint32_t uiSecond = AddMessage(LocalTime(2023, 11, 14, 7, 0, 0));
    const uint32_t uiThird = AddMessage(LocalTime(2023, 11, 14, 6, 0, 0));
    LoadAll();
    {
        // Lives in its own block so that its destructor, which unregisters the box handler, runs
        // before the next one registers.
        CBoxAnswer no(IDNO);
        Select({uiFirst, uiSecond});
        m_pane.Delete();
        EXPECT_EQ(no.questions, (std::vector<std::string> {"Are you sure you want to delete the selected calls?"}));
        EXPECT_EQ(m_pane.GetList().GetItemCount(), 3);
    }
    CBoxAnswer yes(IDYES);
    Select({uiFirst, uiSecond});
    m_pane.Delete();
    Select({uiThird});
    m_pane.Delete();
    EXPECT_EQ(yes.questions.back(), "Are you sure you want to delete the selected call?");
    EXPECT_EQ(m_pane.GetList().GetItemCount(), 0);
    // Reads the file again: had the deletion stayed in memory, the three entries would be back.
    m_store.Load();
    uint32_t uiId = 0;
    EXPECT_FALSE(m_store.GetFirst(uiId));
}

// Both messages are opened by a double click, but just one of them is the message the host's
// pop-up is showing, and this decides whether the next one is asked for.
TEST_F(ChildDlgHistoryTest, ViewingAnOfflineMessageMarksItRead)
{
    const uint32_t uiShown = AddMessage(LocalTime(2023, 11, 14, 7, 0, 0));
    const uint32_t uiOther = AddMessage(LocalTime(2023, 11, 14, 6, 0, 0));
    LoadAll();
    m_host.uiPopupEntry = uiShown;
    m_host.log.clear();

    // Built by hand as the list would send it. It can live on the stack because SendMessage
    // returns after the pane has handled it.
    NMHISTORYLIST notice;
    notice.hdr.idFrom = CChildDlgHistory::kListId;
    notice.hdr.code = NM_DBLCLK;
    notice.pItem = Row(uiOther);
    Select({uiOther});
    m_pane.SendMessage(WM_NOTIFY, CChildDlgHistory::kListId, reinterpret_cast<LPARAM>(&notice));
    // The unread message's icon 10 becomes 11 once it is read. The log stays empty because the
    // host says its pop-up shows another entry.
    EXPECT_EQ(Row(uiOther)->icon, 11);
    EXPECT_TRUE(m_pane.GetMessageViewer().IsWindowVisible());
    EXPECT_TRUE(m_host.log.empty());

    // The one the pop-up shows: the pop-up moves on to the next.
    Select({uiShown});
    notice.pItem = Row(uiShown);
    m_pane.SendMessage(WM_NOTIFY, CChildDlgHistory::kListId, reinterpret_cast<LPARAM>(&notice));
    EXPECT_TRUE(m_store.GetQueuedMessage(uiShown)->read);
    // Here CloseOfflineMessagePopup returns true, so the pane asks the host to go on to the next
    // message.
    EXPECT_EQ(m_host.log, (std::vector<std::string> {"next message"}));
}

// An SMS's text shown from its row closes with Escape and when the pane
// gives way to another.
TEST_F(ChildDlgHistoryTest, TheViewedTextClosesWithEscapeAndWithThePane)
{
    const uint32_t uiSms = AddSms(1, 2, LocalTime(2023, 11, 14, 7, 0, 0));
    LoadAll();
    // Returns whether the text window is really up. The handle is checked first, since closing
    // destroys the window rather than hiding it.
    const auto view = [&] {
        Select({uiSms});
        m_pane.SendMessage(WM_COMMAND, CChildDlgHistory::kViewCommand);
        return m_pane.GetMessageViewer().GetSafeHwnd() != kNoWindow && m_pane.GetMessageViewer().IsWindowVisible();
    };
    ASSERT_TRUE(view());
    MSG escape {};
    // The key goes to the list, not to the text window, so the pane has to catch Escape while the
    // focus is still in the list.
    escape.hwnd = m_pane.GetList().GetSafeHwnd();
    escape.message = WM_KEYDOWN;
    escape.wParam = VK_ESCAPE;
    EXPECT_TRUE(m_pane.PreTranslateMessage(&escape));
    EXPECT_EQ(m_pane.GetMessageViewer().GetSafeHwnd(), kNoWindow);

    // Opening it a second time also shows that the viewer can be created again after it was
    // destroyed.
    ASSERT_TRUE(view());
    m_pane.ShowWindow(SW_HIDE);
    PumpUntilIdle();
    EXPECT_EQ(m_pane.GetMessageViewer().GetSafeHwnd(), kNoWindow);
}

// The host takes F1 and declines A, which is key 65. Both are logged, so the pane asks before it
// handles a key itself, and its result for F1 is true.
TEST_F(ChildDlgHistoryTest, KeysGoToTheWindowsShortcutsFirst)
{
    for (WPARAM uiKey : {WPARAM(VK_F1), WPARAM('A')}) {
        MSG key {};
        key.hwnd = m_pane.GetList().GetSafeHwnd();
        key.message = WM_KEYDOWN;
        key.wParam = uiKey;
        EXPECT_EQ(m_pane.PreTranslateMessage(&key), uiKey == VK_F1);
    }
    EXPECT_EQ(m_host.log, (std::vector<std::string> {"key " + std::to_string(VK_F1), "key 65"}));
}

TEST_F(ChildDlgHistoryTest, PlaybackOpensOnlyWaveFilesInsideTheRecordingsFolder)
{
    const std::string sFolder = m_folder / "rec";
    // The result must be 0, so the folder may not exist yet: the store was given this path but has
    // not created it.
    ASSERT_EQ(::mkdir(sFolder.c_str(), 0700), 0);
    for (const std::string& sFile : {sFolder + "/x.wav", m_folder / "x.wav", sFolder + "/x.desktop"})
        std::ofstream(sFile) << "RIFF";
    // A link inside the folder to the wave file outside it: its path looks right, so the check has
    // to go by the file it leads to.
    ASSERT_EQ(::symlink((m_folder / "x.wav").c_str(), (sFolder + "/out.wav").c_str()), 0);
    struct TCase
    {
        std::string sPath;
        bool bPlayable;
    };
    // Besides the plain file, each path fails for one reason: it climbs out by "..", is a link
    // leading out, has another extension, or does not exist.
    const TCase cases[] = {
        {sFolder + "/x.wav", true},
        {sFolder + "/../x.wav", false},
        {sFolder + "/out.wav", false},
        {sFolder + "/x.desktop", false},
        {sFolder + "/missing.wav", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(IsPlayableRecording(c.sPath, sFolder), c.bPlayable) << c.sPath;

    const uint32_t uiGood = AddCall({"NUMBER=020", "CALLTYPEV2=1", "ENDCAUSE=1", "RECORDING=" + sFolder + "/x.wav"});
    const uint32_t uiBad = AddCall({"NUMBER=020", "CALLTYPEV2=1", "ENDCAUSE=1", "RECORDING=" + sFolder + "/out.wav"});
    LoadAll();
    EXPECT_EQ(Row(uiGood)->icon, 22);
    m_host.log.clear();
    // Both calls name a recording, but the second is the link that leads out, so Playback must not
    // pass it to the host and one line is logged.
    for (uint32_t uiId : {uiGood, uiBad}) {
        Select({uiId});
        m_pane.Playback();
    }
    EXPECT_EQ(m_host.log, (std::vector<std::string> {"open " + sFolder + "/x.wav"}));
}

} // namespace
} // namespace Zeq::Ng::Testing
