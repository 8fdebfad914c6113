// The main window's exit: the question, the watchdog and the fourteen
// stages that take the client down one after another on the UI thread.
// Stages 3 and 4 wait for outside work on their timers.
#include <cstring>
#include <utility>

#include "client/kernel/TranslatedStrings.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/ZeqBase.h"
#include "ui/app/CallControl.h"
#include "ui/app/ChatWindowList.h"
#include "ui/app/MainWindowCalls.h"
#include "ui/app/MainWindowLinks.h"
#include "ui/app/MainWindowTray.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/import/ContactsFile.h"
#include "ui/app/base/MessageBoxMemory.h"
#include "ui/skin/SkinDocument.h"
#include "util/UsageStatistics.h"

namespace Zeq::Ng {

using namespace Platform;

namespace {

constexpr uint32_t IDS_CALLS_IN_PROGRESS = 150;
constexpr uint32_t IDS_EXIT_QUESTION = 160;
constexpr const char* kUserExitReason = "The user exited the client";
constexpr const char* kExitQuestionKey = "Exit";
constexpr const char* kExitCaption = "Exit application";
constexpr UINT kWaitTickMs = 1000;
constexpr int kMaxPluginWaits = 3;
constexpr int kMaxLogoffWaits = 5;

// The exit log's line of each stage; none for 2 and 3.
constexpr const char* kStageTexts[CZeriDarevoDlg::kLastExitStage + 1] = {
    nullptr,
    "Disabling user interface...\r\n",
    nullptr,
    nullptr,
    "Logging of from voip network...\r\n",
    "Cleanup settings...\r\n",
    "Shutdown the application kernel step 1...\r\n",
    "Shutdown the application kernel step 2...\r\n",
    "Shutdown the application kernel step 3...\r\n",
    "Shutdown the application kernel step 4...\r\n",
    "Shutdown the application kernel step 5...\r\n",
    "Shutdown the application kernel step 6...\r\n",
    "Shutdown the application kernel step 7...\r\n",
    "Shutdown the application socket...\r\n",
    "Shutdown the user interface...\r\n",
};
constexpr int kFirstKernelStage = 6;
constexpr int kLastKernelStage = 12;

} // namespace

void CZeriDarevoDlg::OnExitCommand()
{
    ExitApplication(kUserExitCode, kUserExitReason, true);
}

void CZeriDarevoDlg::ExitApplication(int32_t iExitCode, const std::string& sReason, bool bAskUser)
{
    // One exit: a second way out while the question shows or the stages run
    // changes nothing.
    if (m_iExitStage != -1 || m_bExitAsking)
        return;
    if (bAskUser) {
        std::string sQuestion = LoadTranslatedString(IDS_EXIT_QUESTION);
        // The count the user sees is the active-calls pane's.
        if (m_links.CountConnectedCalls() > 0)
            sQuestion = FormatTranslatedString(IDS_CALLS_IN_PROGRESS, int(m_pCalls->Control().GetRows().size()))
                + sQuestion;
        m_bExitAsking = true;
        const int iAnswer = MemoryMessageBox(
            nullptr, kExitQuestionKey, sQuestion, kExitCaption, MB_OKCANCEL | MB_ICONQUESTION | MB_DONOTASKAGAIN);
        m_bExitAsking = false;
        if ((iAnswer & IDOK) == 0)
            return;
    }
    SkinDocument::GetInstance().Unload();
    m_iExitStage = 0;
    m_iExitCode = iExitCode;
    m_sExitReason = sReason;
    CUsageStatistics statistics;
    statistics.Load();
    statistics.Increment(bAskUser ? eUsageManStops : eUsageAutoStops);
    CZeqBase::GetInstance().Log("Exit %d: %s", iExitCode, sReason.c_str());
    m_links.StartExitWatchdog(kExitWatchdogMs);
    RunExitStage(1);
}

void CZeriDarevoDlg::RunExitStage(int iStage)
{
    for (m_iExitStage = iStage; m_iExitStage <= kLastExitStage; ++m_iExitStage) {
        if (const char* pszText = kStageTexts[m_iExitStage]) {
            m_sExitLog += pszText;
            // A hung exit shows in the log where it stopped.
            CZeqBase::GetInstance().Log("%.*s", int(std::strlen(pszText)) - 2, pszText);
        }
        const bool bNext = RunExitStageWork(m_iExitStage);
        if (GetSafeHwnd() != kNoWindow)
            Invalidate();
        if (!bNext)
            return;
    }
}

bool CZeriDarevoDlg::RunExitStageWork(int iStage)
{
    if (iStage >= kFirstKernelStage && iStage <= kLastKernelStage) {
        m_links.ShutdownKernelStep(iStage - kFirstKernelStage + 1, m_iExitCode, m_sExitReason);
        return true;
    }
    switch (iStage) {
    case 1:
        CancelVersionCheck();
        // A backup or restore still running ends before the kernel goes.
        m_pContactsFile->Stop(0);
        // Kept before the menu bar goes, which changes the window's height;
        // not while the log-on panes have shrunk the window to theirs.
        if (!IsLogonPaneEngaged())
            SaveWindowPlacement();
        SetMenu(nullptr);
        GoOffline();
        ShowPane(0);
        return true;
    case 2: {
        // Its reports would reach a window that is going.
        Synchronization::CFrameworkLock lock;
        if (m_pWanTest != nullptr)
            DestroyWanTest(std::exchange(m_pWanTest, nullptr));
        return true;
    }
    case 3:
        m_iPluginWaits = 0;
        if (m_links.UnloadContactsPlugin(false))
            return true;
        StartTimer(kPluginWaitTimer, kWaitTickMs);
        return false;
    case 4:
        m_iLogoffWaits = 0;
        m_links.Logoff(m_iExitCode, m_sExitReason);
        StartTimer(kLogoffWaitTimer, kWaitTickMs);
        return false;
    case 5:
        // A log-off that did not end in time left calls that would end
        // only after the window.
        m_pCalls->Control().KeepCallsInProgressInHistory();
        m_links.ResetAccountSettings();
        StopCommandService();
        return true;
    case 13:
        m_links.ShutdownSocketEngine();
        return true;
    case 14:
        m_pTray->Remove();
        m_links.EndMessageLoop();
        DestroyWindows();
        return false;
    default:
        return true;
    }
}

void CZeriDarevoDlg::OnExitWaitTimer(UINT_PTR uiId)
{
    Synchronization::CFrameworkLock lock;
    const bool bPluginWait = uiId == kPluginWaitTimer;
    // A tick left over from a stage already passed only stops its timer.
    if (m_iExitStage != (bPluginWait ? 3 : 4)) {
        StopTimer(uiId);
        return;
    }
    // Each wait lasts a few ticks at most: then the plug-in is unloaded by
    // force, and the exit goes on without the log-off's end.
    if (bPluginWait) {
        if (!m_links.UnloadContactsPlugin(false)) {
            if (++m_iPluginWaits < kMaxPluginWaits)
                return;
            m_links.UnloadContactsPlugin(true);
        }
    } else if (!m_links.IsLoggedOff() && ++m_iLogoffWaits < kMaxLogoffWaits) {
        return;
    }
    StopTimer(uiId);
    RunExitStage(m_iExitStage + 1);
}

} // namespace Zeq::Ng
