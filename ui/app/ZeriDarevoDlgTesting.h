/*
 * Tests act on the window through messages and then compare one list of strings. The fixture's log
 * is handed by reference to the links and to the window, so entries from both stand in the order
 * they happened. Timers and pop-ups are replaced at the window's virtual methods: starting a timer
 * leaves only a log line, and a pop-up is only a number in a set. SetUp must have run before
 * anything is sent, and it empties the log after creating the window, so a test sees just what it
 * caused.
 */
#pragma once
// For the main window's kernel-event tests: the window with its timers,
// pop-ups and notices written into the log, over recording links and a
// profile in memory, and a fixture that makes it and sends it kernel
// notifications with owned payloads.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "client/kernel/CommandLine.h"
#include "client/kernel/KernelNotifications.h"
#include "client/kernel/PhoneInfoList.h"
#include "client/kernel/TranslatedStrings.h"
#include "resources/ClientResources.h"
#include "ui/app/MainWindowLinksTesting.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/skin/SkinDocument.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

// The contacts view's calls in the log: "row bob 1", "row bobby 1 was
// bob", "remove bob 1", "group 4", "remove group 4", "clear", "mode on".
class CRecordingContactsView : public IContactsView
{
public:
    // Keeps a reference, so the vector must outlive the view.
    explicit CRecordingContactsView(std::vector<std::string>& log)
        : m_log(log)
    {
    }
    bool RefreshContact(const std::string& sUserName, uint32_t uiKind, const std::string& sPreviousName) override
    {
        m_log.push_back("row " + sUserName + " " + std::to_string(uiKind)
            + (sPreviousName.empty() ? std::string() : " was " + sPreviousName));
        // The answer is true for any contact, so callers are not exercised on a refusal.
        return true;
    }
    void RemoveContact(const std::string& sUserName, uint32_t uiKind) override
    {
        m_log.push_back("remove " + sUserName + " " + std::to_string(uiKind));
    }
    void RefreshGroup(int32_t iNumber) override { m_log.push_back("group " + std::to_string(iNumber)); }
    void RemoveGroup(int32_t iNumber) override { m_log.push_back("remove group " + std::to_string(iNumber)); }
    void Clear() override { m_log.push_back("clear"); }
    void SetLoggedOnMode(bool bLoggedOn) override { m_log.push_back(bLoggedOn ? "mode on" : "mode off"); }

private:
    std::vector<std::string>& m_log;
};

// The window with its timers written into the log.
class CTimerLoggingWindow : public CZeriDarevoDlg
{
public:
    // The base is built before m_log is bound. Virtual calls made in the base constructor do not
    // reach these overrides, so nothing from that stage is logged.
    CTimerLoggingWindow(IMainWindowLinks& links, IProfileStore& profile, std::vector<std::string>& log)
        : CZeriDarevoDlg(links, profile)
        , m_log(log)
    {
    }

protected:
    // The base is not called, so no tick ever arrives by itself; a test that needs one has to
    // deliver it.
    void StartTimer(UINT_PTR uiId, UINT uiElapseMs) override
    {
        m_log.push_back("timer " + std::to_string(uiId) + " " + std::to_string(uiElapseMs));
    }
    void StopTimer(UINT_PTR uiId) override { m_log.push_back("kill " + std::to_string(uiId)); }
    // A drag the window asks the window system for: "drag <hit> <x>,<y>".
    LRESULT WindowProc(UINT uiMsg, WPARAM wParam, LPARAM lParam) override
    {
        // Logged and still passed on to the base. The coordinates are signed, so a point left of
        // the primary screen gives a negative x.
        if (uiMsg == WM_NCLBUTTONDOWN)
            m_log.push_back("drag " + std::to_string(wParam) + " " + std::to_string(GET_X_LPARAM(lParam)) + ","
                + std::to_string(GET_Y_LPARAM(lParam)));
        return CZeriDarevoDlg::WindowProc(uiMsg, wParam, lParam);
    }
    void ShowPopup(int iPopup, const std::string& sTitle, const std::string& sText) override
    {
        m_log.push_back("popup " + std::to_string(iPopup) + " " + sTitle + " | " + sText);
        // This set is what IsPopupVisible answers from. A pop-up stays visible until ClosePopup
        // removes it, which writes no log line, and a test may fill the set beforehand.
        visiblePopups.insert(iPopup);
    }
    bool IsPopupVisible(int iPopup) override { return visiblePopups.count(iPopup) != 0; }
    // A stand-in run, counted apart from the log.
    bool IsWanTestingEnabled() override { return bWanTesting; }
    void CreateWanTest(WanTest::_Private::CWanTest*& pTest) override
    {
        ++iWanTestStarts;
        // The address of a plain char serves as a non-null handle. It must not be dereferenced or
        // deleted; DestroyWanTest only counts.
        pTest = reinterpret_cast<WanTest::_Private::CWanTest*>(&m_wanRun);
    }
    void DestroyWanTest(WanTest::_Private::CWanTest*) override { ++iWanTestStops; }
    void ClosePopup(int iPopup) override { visiblePopups.erase(iPopup); }
    void ShowNotice(const std::string& sText, const TTaskbarButton* pButton) override
    {
        // With text "Missed", command 3, caption "C", button text "bob" and a bitmap this gives
        // "notice Missed [3 C bob pictured]". Without a button only "notice Missed" is logged.
        m_log.push_back("notice " + sText
            + (pButton != nullptr ? " [" + std::to_string(pButton->iCommand) + " " + pButton->sCaption + " "
                        + pButton->sText + (pButton->hBitmap != nullptr ? " pictured" : "") + "]"
                                  : std::string()));
    }

public:
    std::set<int> visiblePopups;
    bool bWanTesting = true;
    int iWanTestStarts = 0;
    int iWanTestStops = 0;

private:
    std::vector<std::string>& m_log;
    char m_wanRun = 0;
};

class KernelEventsTest : public ::testing::Test
{
protected:
    // What the window reads as it is made: texts, resources, skin, command
    // line and account.
    void PrepareForTheWindow()
    {
        InstallStringTable(GetEnglishStringTable());
        Resources::InstallClientResources();
        SkinDocument::GetInstance().Load();
        SetCommandLine({"-donotlogon", "-noversioncheck"});
        // A stored name and password let a sign-in command log on at once.
        links.sUserName = "alice";
        links.sPassword = "secret";
    }
    void SetUp() override
    {
        PrepareForTheWindow();
        pWindow = std::make_unique<CTimerLoggingWindow>(links, profile, log);
        ASSERT_TRUE(pWindow->Create(CZeriDarevoDlg::kTemplateId, nullptr));
        // Creating the window may already start timers and call the links; those lines are
        // dropped.
        log.clear();
    }
    void TearDown() override
    {
        // The window goes here and not with the fixture's members. Members of a derived fixture,
        // such as a fake kernel handed to the window, are destroyed before those of this base, so
        // the window would otherwise outlive them.
        pWindow.reset();
        // Log-ons fill the process-wide caller-id list.
        CPhoneInfoList::GetInstance() = CPhoneInfoList();
        SetCommandLine({});
    }
    void Send(uint32_t uiCode, LPARAM lParam = 0, std::unique_ptr<CVoipSignalingMessageV2> pMessage = nullptr)
    {
        // Without a message the payload stays null. With one, the message is wrapped in a record,
        // and ownership passes to the notification.
        TPayloadPtr pPayload;
        if (pMessage != nullptr) {
            auto pRecord = std::make_unique<TKernelMessagePayload>();
            pRecord->pMessage = std::move(pMessage);
            pPayload = std::move(pRecord);
        }
        SendNotifyMessage(pWindow->GetSafeHwnd(), CZeriDarevoDlg::kKernelMsg, uiCode, lParam, std::move(pPayload));
    }
    // The pane buttons of the visible panes.
    std::vector<UINT> VisiblePanes()
    {
        // The result follows the order of kPanes, so expected lists must do so too.
        std::vector<UINT> visible;
        for (size_t p = 0; p < CZeriDarevoDlg::kPanes.size(); ++p)
            if (pWindow->GetPane(p)->IsWindowVisible())
                visible.push_back(CZeriDarevoDlg::kPanes[p].uiButton);
        return visible;
    }
    // For payloads other than a signaling message: the caller builds the record and gives it away.
    void SendRecord(uint32_t uiCode, TPayloadPtr pPayload, LPARAM lParam = 0)
    {
        SendNotifyMessage(pWindow->GetSafeHwnd(), CZeriDarevoDlg::kKernelMsg, uiCode, lParam, std::move(pPayload));
    }
    static std::unique_ptr<CVoipSignalingMessageV2> Failure(uint16_t uiCode, int32_t iIntervalMs = -1)
    {
        auto pAnswer = std::make_unique<CVoipSignalingMessageV2>();
        pAnswer->HasResultV1 = true;
        pAnswer->ResultV1.uiResultCode = uiCode;
        // The default of -1 leaves the interval out of the answer, while 0 sends an interval of
        // zero.
        if (iIntervalMs >= 0) {
            pAnswer->HasIntervalV1 = true;
            pAnswer->IntervalV1.uiUnit = 2;
            pAnswer->IntervalV1.iValue = iIntervalMs;
        }
        return pAnswer;
    }

    // links takes a reference to log, so log is declared first; pWindow is last because it uses
    // all three.
    std::vector<std::string> log;
    CMemoryProfile profile;
    CRecordingMainWindowLinks links {log};
    std::unique_ptr<CTimerLoggingWindow> pWindow;
};

} // namespace Zeq::Ng
