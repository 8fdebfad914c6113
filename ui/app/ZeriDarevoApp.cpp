/*
 * Runs start-up as one straight sequence in which a step that ends it records outcome, exit code
 * and reason through Stop and returns false. The instance mutex decides the path: when it is owned
 * the start goes on, otherwise the start hands its command line over, runs beside the other
 * instance or waits for it. Four flags note what has been brought up, and ExitInstance reads them
 * to take down just that, so it has to be called after a failed start too.
 */
#include "ui/app/ZeriDarevoApp.h"

#include <unistd.h>

#include <cerrno>

#include "client/kernel/CommandLine.h"
#include "client/kernel/TranslatedStrings.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/ZeqBase.h"
#include "platform/ui/DesktopDialogs.h"
#include "ui/app/AppLinks.h"
#include "ui/app/base/StartupCommandLine.h"
#include "util/FileVersion.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using Platform::CNamedMutex;

namespace {

constexpr const char* kStartupMutexName = "ZeriDarevoRunning";
// Receivers register this same text to recognise the message, so a change here cuts them off.
constexpr const char* kProtocolMessage = "zeridarevo protocol";

} // namespace

CZeriDarevoApp::CZeriDarevoApp(IAppLinks& links)
    : m_links(links)
{
    m_links.PrepareBaseLog();
}

CZeriDarevoApp::~CZeriDarevoApp() = default;

std::string CZeriDarevoApp::GetInstanceMutexName()
{
    return GetProductName() + " Running";
}

// Returns false so that a caller can end start-up with a single return statement.
bool CZeriDarevoApp::Stop(EStart eOutcome, int iExitCode, std::string sFailure)
{
    m_eOutcome = eOutcome;
    m_iExitCode = iExitCode;
    m_sFailure = std::move(sFailure);
    return false;
}

bool CZeriDarevoApp::InitInstance()
{
    std::string sError;
    // Nothing is up yet, so a refusal here leaves ExitInstance no link to call.
    if (!m_links.ChooseService(sError))
        return Stop(EStart::Failed, 2, sError);
    // Set before the call, so that ExitInstance also stops a framework whose start failed.
    m_bFramework = true;
    if (!m_links.StartFramework(sError))
        return Stop(EStart::Failed, 1, "The framework did not start: " + sError);
    m_links.SwitchTracesOff();
    m_links.EnterExecutableFolder();
    m_links.SeedRandom();

    // Starts one at a time: a start waits while another is in here.
    CNamedMutex startup;
    // The result of the wait is not looked at: after 3 s, or when the mutex does not open, the
    // start goes on. The local object keeps the mutex until this function returns.
    if (startup.Open(kStartupMutexName, sError))
        m_links.WaitForMutex(startup, kStartupWaitMs);
    TestInstanceMutexName();
    if (m_instanceMutex.Open(GetInstanceMutexName(), sError))
        m_links.WaitForMutex(m_instanceMutex, 0);
    bool bBeside = false;
    if (!m_instanceMutex.IsOwned()) {
        bool bHandedOver = false;
        if (!HandOver(bHandedOver))
            return false;
        if (bHandedOver)
            return Stop(EStart::HandedOver, 0, "");
        // Read only after HandOver, so a copy with a number to pass on ends there even with this
        // switch.
        bBeside = HasCommandLineSwitch("multistart");
        if (bBeside)
            RunBesideTheRunningInstance();
        else if (!WaitForRunningInstance())
            return false;
    }
    // Only the one instance: a copy beside it could take its saves in
    // progress for stale ones.
    if (!bBeside)
        m_links.ClearStaleTemporaries();

    // 8 bits, which is 256 colours, still pass. The check stands before the services, so a stop
    // here has only the framework to take down.
    if (m_links.GetColorDepth() < kMinColorDepth) {
        std::string sText = LoadTranslatedString(kTooFewColorsText);
        m_links.ShowMessageBox(sText, "Too few colors", Platform::MB_OK | Platform::MB_ICONINFORMATION);
        return Stop(EStart::Failed, 1, "The display shows fewer than 256 colours");
    }
    m_links.LimitTraceFile(kMaxTraceFileBytes);
    m_bServices = true;
    m_links.InstallServices();
    // A failure does not end the start; the flag then keeps ExitInstance from stopping a receiver
    // that did not start.
    m_bReceiver = m_links.StartBroadcastReceiver(sError);
    if (!m_bReceiver)
        CZeqBase::GetInstance().Log("Later starts cannot hand over to this instance: %s", sError.c_str());

    if (!HasCommandLineSwitch("nosplash")) {
        CFileVersionST& version = CFileVersionST::GetInstance();
        m_links.ShowSplash(version.GetStringValue("ProductVersion") + " " + version.GetSpecialBuild(), kSplashDisplayMs);
        m_links.Sleep(kSplashPauseMs);
    }
    // Settings that were damaged and started anew are told before the
    // first-run pages they bring back, which the main window runs.
    if (const std::string sNotice = m_links.GetSettingsNotice(); !sNotice.empty())
        m_links.ShowMessageBox(sNotice, GetProductName(), Platform::MB_OK | Platform::MB_ICONWARNING);
    // Set before CreateOwner, so that DestroyOwner follows even when creating the owner fails.
    m_bOwner = true;
    int iExitCode = 1;
    // A failed start must not end with 0, so that code becomes 1.
    if (!m_links.CreateOwner(iExitCode))
        return Stop(EStart::Failed, iExitCode != 0 ? iExitCode : 1, "The main window did not start");
    m_links.CountStart();
    m_eOutcome = EStart::Started;
    return true;
}

void CZeriDarevoApp::TestInstanceMutexName()
{
    std::string sError;
    // At most 27 tries with 26 pauses of 1 s between them. Running out of tries is only reported;
    // the start goes on.
    for (int iAttempt = 1; iAttempt <= kNameAttempts; ++iAttempt) {
        CNamedMutex test;
        if (test.Open(GetInstanceMutexName(), sError))
            return;
        if (iAttempt < kNameAttempts)
            m_links.Sleep(kNameRetryMs);
    }
    m_links.ReportError("Unable to create testmutex", "Error:" + std::to_string(errno) + " " + sError);
}

bool CZeriDarevoApp::HandOver(bool& bHandedOver)
{
    TCommandLineHandOver handOver;
    bHandedOver = GetCommandLineHandOver(handOver);
    if (!bHandedOver)
        return true;
    // An SMS number decides which form is stored. In both forms 4096 bytes still pass and 4097 do
    // not.
    if (handOver.sSmsNumber.empty()) {
        if (handOver.sNumber.size() > kMaxHandOverValue)
            return Stop(EStart::Failed, 2, "The number to call is longer than " + std::to_string(kMaxHandOverValue)
                    + " bytes");
        m_links.WriteHandOverValue("TempNumber", handOver.sNumber);
    } else {
        // Both lengths are checked before the first write, so a refused SMS stores nothing.
        if (handOver.sSmsNumber.size() > kMaxHandOverValue || handOver.sSmsText.size() > kMaxHandOverValue)
            return Stop(EStart::Failed, 2, "The SMS is longer than " + std::to_string(kMaxHandOverValue) + " bytes");
        m_links.WriteHandOverValue("TempSmsNumber", handOver.sSmsNumber);
        m_links.WriteHandOverValue("TempSmsMessage", handOver.sSmsText);
    }
    // The stored values stay for a receiver that reads them; the carried
    // ones keep quick starts apart.
    m_links.BroadcastMessage(kProtocolMessage, EncodeHandOver(handOver));
    return true;
}

bool CZeriDarevoApp::WaitForRunningInstance()
{
    m_links.BroadcastMessage(GetProductName() + "SecondApplicationStart");
    {
        Synchronization::CFrameworkLock lock;
        m_links.SignalSecondStart();
    }
    // Owning the mutex here means that the other instance let go of it, and start-up goes on as
    // the only one.
    if (m_links.WaitForMutex(m_instanceMutex, kInstanceWaitMs) == CNamedMutex::EWait::Owned)
        return true;
    uint32_t uiPid = 0;
    if (!GetCommandLineOptionUInt("pid", uiPid))
        return Stop(EStart::SecondStart, 0, "");
    std::string sError;
    const bool bEnded = m_links.EndOldInstance(uiPid, sError);
    // Waits even when EndOldInstance reported a failure, since the mutex may have come free
    // meanwhile; the reason is used only if it did not.
    if (m_links.WaitForMutex(m_instanceMutex, kEndedInstanceWaitMs) == CNamedMutex::EWait::Owned)
        return true;
    return Stop(EStart::Failed, 1,
        "Another instance is still running" + (bEnded ? std::string() : " (-pid:" + std::to_string(uiPid) + ": "
            + sError + ")"));
}

void CZeriDarevoApp::RunBesideTheRunningInstance()
{
    // A copy of its own: later starts still find and wait for the first.
    std::string sError;
    // The same object takes a new name, such as "ZeriDarevo Running 4242", so the shared one is
    // given up first.
    m_instanceMutex.Close();
    if (m_instanceMutex.Open(GetInstanceMutexName() + " " + std::to_string(::getpid()), sError))
        m_links.WaitForMutex(m_instanceMutex, 0);
}

bool CZeriDarevoApp::EndOnSignal()
{
    // The flag is false until the owner's turn in start-up and again after ExitInstance.
    return m_bOwner && m_links.EndSession();
}

int CZeriDarevoApp::ExitInstance()
{
    if (m_bOwner)
        m_links.DestroyOwner();
    if (m_bReceiver)
        m_links.StopBroadcastReceiver();
    if (m_bServices)
        m_links.RemoveServices();
    // Another start may run from here on.
    m_instanceMutex.Close();
    if (m_bFramework)
        m_links.StopFramework();
    // Cleared so that a second call takes none of these down again.
    m_bOwner = m_bReceiver = m_bServices = m_bFramework = false;
    return m_iExitCode;
}

} // namespace Zeq::Ng
