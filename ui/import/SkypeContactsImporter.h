#pragma once
// Reads the friends of a desktop messenger (Skype) through its text-command
// transport: the conversation (SkypeImportRun.h) runs on a thread of the
// importer's own with a message queue; the attach time-out comes from a
// timer queue. The result reaches the host window as
// SendNotifyMessage(notify window, notify message, result, 0) with a
// TSkypeImportRecords payload that the host owns.
//
// Start, Stop, Cancel and the invitation calls belong to one thread, the
// host's (the main window's UI thread); GetResult may be called from any
// thread. The transport must outlive the importer.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/core/TimerQueue.h"
#include "platform/Thread.h"
#include "platform/registry/RegKey.h"
#include "platform/winmsg/WindowMessages.h"
#include "ui/import/SkypeImportRun.h"
#include "ui/import/SkypeTransport.h"

namespace Zeq::Ng {

// The records of a run: "name <handle><#TAG#>", the name in UTF-8.
struct TSkypeImportRecords : Platform::TPayload
{
    std::vector<std::string> records;
};

class CSkypeContactsImporter
{
public:
    using EResult = SkypeImport::EResult;
    using EMessage = SkypeImport::EMessage;

    explicit CSkypeContactsImporter(ISkypeTransport& transport);
    ~CSkypeContactsImporter();
    CSkypeContactsImporter(const CSkypeContactsImporter&) = delete;
    CSkypeContactsImporter& operator=(const CSkypeContactsImporter&) = delete;

    // Begins a clean run; the thread of an earlier run carries it. False
    // when no thread can be started.
    bool Start(Platform::HWND hNotify, Platform::UINT uiNotifyMessage);
    // Ends the thread; a status the run changed goes back first.
    void Stop();
    // Ends the run with resStopRequest, after bringing back a user status
    // the run changed; nothing while invitations are pending.
    void Cancel();

    // Whether the messenger's path is stored for the user or the machine.
    static bool IsInstalledForCurrentUser();
    static bool IsInstalledOnMachine();
    // The value under the given root key.
    static bool IsInstalledUnder(const Platform::Registry::CRegKey& root);

    int GetResult() const { return m_iResult.load(); }
    static std::string GetResultName(int iResult) { return SkypeImport::GetResultName(iResult); }
    static std::string GetMessageName(int iMessage) { return SkypeImport::GetMessageName(iMessage); }

    // The invitation path (a run must have attached first). False for a
    // text or handle that cannot go on one command line.
    bool SetInvitationText(const std::string& sText);
    void SetMessageNotify(Platform::HWND hNotify, Platform::UINT uiMessage);
    bool SendInvitation(const std::string& sHandle);
    void LeaveSentChats();

    // Acts on the timers that are due, on the importer's thread, and
    // returns once that is done; the timer thread's call does the same
    // without waiting. For tests on a hand-driven clock.
    void HandleExpiredTimers();

private:
    class CEngine;

    bool EnsureThread();
    bool Post(Platform::UINT uiMsg, Platform::TPayloadPtr pPayload);
    // Runs the work on the importer's thread and waits for its end; at once
    // when there is no such thread.
    void PostAndWait(Platform::UINT uiMsg, std::function<void()> work);
    static void OnTimerQueue(uintptr_t uiUserData);

    ISkypeTransport& m_transport;
    std::unique_ptr<CEngine> m_pEngine;
    // The timer queue's calls come one at a time.
    std::mutex m_timerLock;
    CTimerQueue m_timers;
    Platform::CThread m_thread;
    std::atomic<Platform::HWND> m_hEngine {Platform::kNoWindow};
    std::atomic<int> m_iResult {SkypeImport::resNone};
    std::atomic<bool> m_bStopping {false};
};

} // namespace Zeq::Ng
