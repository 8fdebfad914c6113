#pragma once
// What the application object's start-up and shut-down do to the process,
// the desktop and the other instances: the program uses CAppLinks over the
// process-wide pieces; tests record. UI thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/instance/NamedMutex.h"
#include "platform/ui/UiTypes.h"

namespace Zeq::Ng {

class IAppLinks
{
public:
    virtual ~IAppLinks() = default;

    // The base object's log and trace files beside the framework's, their
    // line format, its own tracing off.
    virtual void PrepareBaseLog() = 0;
    // The service the program talks to: the loopback service when the
    // command line names it. False with one line for the user.
    virtual bool ChooseService(std::string& sError) = 0;
    // The framework with the client's options; false with its error.
    virtual bool StartFramework(std::string& sError) = 0;
    // The base object's own tracing and the framework's trace writer off.
    virtual void SwitchTracesOff() = 0;
    virtual void EnterExecutableFolder() = 0;
    virtual void SeedRandom() = 0;

    // The instance mutexes; the tests decide what a wait sees.
    virtual Platform::CNamedMutex::EWait WaitForMutex(Platform::CNamedMutex& mutex, uint32_t uiTimeoutMs) = 0;
    virtual void Sleep(uint32_t uiMs) = 0;
    // In the background, without trace and log lines.
    virtual void ReportError(const std::string& sSubject, const std::string& sText) = 0;
    // A hand-over value under the product's key.
    virtual void WriteHandOverValue(const std::string& sName, const std::string& sValue) = 0;
    // A registered message to the top-level windows of every instance, with
    // the value its receivers get as the message's payload (none when empty).
    virtual void BroadcastMessage(const std::string& sName, const std::string& sValue = {}) = 0;
    // The running instance's second-start detector.
    virtual void SignalSecondStart() = 0;
    // Ends an old instance of this program; false for any other process.
    virtual bool EndOldInstance(uint32_t uiPid, std::string& sError) = 0;

    virtual int GetColorDepth() = 0;
    // Without owner.
    virtual void ShowMessageBox(const std::string& sText, const std::string& sCaption, Platform::UINT uiStyle) = 0;
    // Deletes the framework's trace file once it is larger than the limit.
    virtual void LimitTraceFile(uint64_t uiMaxBytes) = 0;
    // What saves killed before their end left in the profile's folders
    // goes, each with a log line.
    virtual void ClearStaleTemporaries() = 0;

    // What the windows and the kernel reach through process-wide entries;
    // removed in reverse.
    virtual void InstallServices() = 0;
    virtual void RemoveServices() = 0;
    // The instances' broadcasts reach this process's windows.
    virtual bool StartBroadcastReceiver(std::string& sError) = 0;
    virtual void StopBroadcastReceiver() = 0;

    // The splash with the version line, the skin's "Splash.bmp" or the
    // built-in picture.
    virtual void ShowSplash(const std::string& sVersionLine, uint32_t uiDisplayMs) = 0;
    // The hidden owner and the main window it makes; false, with the exit
    // code the main window chose, when they could not start.
    virtual bool CreateOwner(int& iExitCode) = 0;
    // The owner and the main window go, the kernel with them.
    virtual void DestroyOwner() = 0;
    // Asks the main window for its exit at the end of the desktop session;
    // false when no main window takes it.
    virtual bool EndSession() = 0;
    virtual void CountStart() = 0;
    // What the user is told once about settings started anew; usually empty.
    virtual std::string GetSettingsNotice() = 0;

    virtual void StopFramework() = 0;
};

class CMainDlg;
class IMainWindowLinks;
class IProfileStore;

// The program's links. The main window joins the kernel through
// mainWindowLinks and reads its settings from profile; shutdownKernel runs
// once the windows are gone.
class CAppLinks : public IAppLinks
{
public:
    CAppLinks(IMainWindowLinks& mainWindowLinks, IProfileStore& profile, std::function<void()> shutdownKernel);
    ~CAppLinks() override;
    CAppLinks(const CAppLinks&) = delete;
    CAppLinks& operator=(const CAppLinks&) = delete;

    void PrepareBaseLog() override;
    bool ChooseService(std::string& sError) override;
    bool StartFramework(std::string& sError) override;
    void SwitchTracesOff() override;
    void EnterExecutableFolder() override;
    void SeedRandom() override;
    Platform::CNamedMutex::EWait WaitForMutex(Platform::CNamedMutex& mutex, uint32_t uiTimeoutMs) override;
    void Sleep(uint32_t uiMs) override;
    void ReportError(const std::string& sSubject, const std::string& sText) override;
    void WriteHandOverValue(const std::string& sName, const std::string& sValue) override;
    void BroadcastMessage(const std::string& sName, const std::string& sValue = {}) override;
    void SignalSecondStart() override;
    bool EndOldInstance(uint32_t uiPid, std::string& sError) override;
    int GetColorDepth() override;
    void ShowMessageBox(const std::string& sText, const std::string& sCaption, Platform::UINT uiStyle) override;
    void LimitTraceFile(uint64_t uiMaxBytes) override;
    void ClearStaleTemporaries() override;
    std::string GetSettingsNotice() override;
    void InstallServices() override;
    void RemoveServices() override;
    bool StartBroadcastReceiver(std::string& sError) override;
    void StopBroadcastReceiver() override;
    void ShowSplash(const std::string& sVersionLine, uint32_t uiDisplayMs) override;
    bool CreateOwner(int& iExitCode) override;
    void DestroyOwner() override;
    bool EndSession() override;
    void CountStart() override;
    void StopFramework() override;

private:
    class CPrivate;
    std::unique_ptr<CPrivate> m_p;
};

} // namespace Zeq::Ng
