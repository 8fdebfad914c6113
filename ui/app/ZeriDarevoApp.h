#pragma once
// The application object: the program's start-up and shut-down around the
// main window. Start-up starts the framework, makes sure one instance runs
// (a later start hands its number or SMS to the running one, or waits for
// it, or ends the old instance a restart names), shows the splash and
// creates the hidden owner, whose initialisation makes the main window.
// Shut-down takes everything down in reverse. main() calls InitInstance,
// runs the loop while it returned true, and calls ExitInstance in every
// case. UI thread only.
#include <cstdint>
#include <string>

#include "platform/instance/NamedMutex.h"

namespace Zeq::Ng {

class IAppLinks;

class CZeriDarevoApp
{
public:
    // Start-up serialisation and the instance test's retries.
    static constexpr uint32_t kStartupWaitMs = 3000;
    static constexpr int kNameAttempts = 27;
    static constexpr uint32_t kNameRetryMs = 1000;
    // A later start waits this long for the running instance, and this much
    // more after ending the instance "pid" names.
    static constexpr uint32_t kInstanceWaitMs = 18000;
    static constexpr uint32_t kEndedInstanceWaitMs = 2000;
    static constexpr int kMinColorDepth = 8;
    static constexpr uint64_t kMaxTraceFileBytes = 262144000;
    static constexpr uint32_t kSplashDisplayMs = 2500;
    static constexpr uint32_t kSplashPauseMs = 800;
    // Longer hand-over values are refused: the running instance reads them
    // from the profile.
    static constexpr size_t kMaxHandOverValue = 4096;
    static constexpr uint32_t kTooFewColorsText = 195;

    enum class EStart { NotRun, Started, HandedOver, SecondStart, Failed };

    // Prepares the base object's log and trace.
    explicit CZeriDarevoApp(IAppLinks& links);
    ~CZeriDarevoApp();
    CZeriDarevoApp(const CZeriDarevoApp&) = delete;
    CZeriDarevoApp& operator=(const CZeriDarevoApp&) = delete;

    // True to run the message loop.
    bool InitInstance();
    // Undoes what InitInstance did, in reverse; the exit code start-up
    // chose (0 once it ran).
    int ExitInstance();

    EStart GetOutcome() const { return m_eOutcome; }
    // After a failed start: the process's exit code (non-zero) and one line
    // for the user. A hand-over or a later start that the running instance
    // took ends with 0 and no line.
    int GetExitCode() const { return m_iExitCode; }
    const std::string& GetFailure() const { return m_sFailure; }
    bool OwnsInstance() const { return m_instanceMutex.IsOwned(); }

    // A signal asked the program to end: the main window takes itself and
    // the client down as at the end of the desktop session. False when no
    // main window runs.
    bool EndOnSignal();

    // The running instance's mutex name.
    static std::string GetInstanceMutexName();

private:
    bool Stop(EStart eOutcome, int iExitCode, std::string sFailure);
    void TestInstanceMutexName();
    // True when the command line handed a number or SMS over; false with
    // m_sFailure set for a value beyond the limit.
    bool HandOver(bool& bHandedOver);
    bool WaitForRunningInstance();
    // "multistart": this copy runs on an instance mutex of its own.
    void RunBesideTheRunningInstance();

    IAppLinks& m_links;
    Platform::CNamedMutex m_instanceMutex;
    EStart m_eOutcome = EStart::NotRun;
    int m_iExitCode = 0;
    std::string m_sFailure;
    bool m_bFramework = false;
    bool m_bServices = false;
    bool m_bReceiver = false;
    bool m_bOwner = false;
};

} // namespace Zeq::Ng
