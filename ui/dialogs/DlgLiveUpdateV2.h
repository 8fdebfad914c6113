#pragma once
// The live update: the modal dialog through which the client replaces its
// own files with newer ones the service publishes. It asks the version
// checker whether an update exists and which files are new, fetches the
// signed list of the update's files, the size of every file and then the
// file itself (packed as ".zip" when the host has that form), checks every
// file against the list, swaps them in beside the executable with the old
// ones kept as ".old" (or puts the old set back on any failure), and
// restarts the client after a 10-second countdown.
//
// Where this user may not write the program's folder (a package manager
// owns it) the dialog only checks, and tells the user when an update exists
// that the package manager has to install it.
//
// One object per process (GetInstance); each Run makes a new window. The
// checker's and the web requests' callbacks arrive on their threads and
// reach the window only as window messages; everything else runs on the
// user-interface thread. The kernel's transport notices arrive on its
// threads the same way.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/kernel/LiveUpdateNotices.h"
#include "client/kernel/web/VersionChecker.h"
#include "client/kernel/web/WebRequestVtpWrapperCallbacks.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Dialog.h"
#include "ui/controls/GdiImageCtrl.h"
#include "ui/dialogs/LiveUpdateInstall.h"
#include "util/UpdateManifest.h"

namespace Zeq::Ng {

// What the dialog needs of the kernel, the web requests and the process;
// CLiveUpdateLinks is the program's, tests give their own. Called on the
// user-interface thread.
class ILiveUpdateLinks
{
public:
    virtual ~ILiveUpdateLinks() = default;
    virtual int32_t GetActiveCallCount() = 0;
    virtual bool IsVtpUp() = 0;
    virtual void StartVtp() = 0;
    virtual bool HasCommandLineSwitch(const std::string& sName) = 0;
    virtual std::string GetUserName() = 0;
    // The folder of the program's files, ending in '/'.
    virtual std::string GetProgramFolder() = 0;
    virtual ILiveUpdateFileSystem& GetFileSystem() = 0;
    virtual bool Check(VersionChecker::EVersionCheckReason eReason, const std::string& sUserName,
        VersionChecker::IVersionCheckerCheck* pCallback, uint32_t& uiHandle)
        = 0;
    virtual bool Check2(VersionChecker::EVersionCheckReason eReason, const std::string& sUserName,
        VersionChecker::IVersionCheckerFiles* pCallback, uint32_t& uiHandle)
        = 0;
    virtual void CancelCheck(uint32_t uiHandle) = 0;
    virtual bool RequestText(const std::string& sUrl, IWebRequestVtpWrapperText* pCallback, uint32_t& uiHandle) = 0;
    virtual bool RequestSize(const std::string& sUrl, IWebRequestVtpWrapperSize* pCallback, uint32_t& uiHandle) = 0;
    virtual bool RequestData(const std::string& sUrl, const std::string& sLocalFile,
        IWebRequestVtpWrapperFile* pCallback, uint32_t& uiHandle)
        = 0;
    virtual void CancelRequest(uint32_t uiHandle) = 0;
    // Starts the program again with its switches, neither minimized nor
    // kept from logging on; true when the new process started.
    virtual bool RestartApplication() = 0;
};

// The program's: the process-wide kernel, checker and web requests.
class CLiveUpdateLinks final : public ILiveUpdateLinks
{
public:
    int32_t GetActiveCallCount() override;
    bool IsVtpUp() override;
    void StartVtp() override;
    bool HasCommandLineSwitch(const std::string& sName) override;
    std::string GetUserName() override;
    std::string GetProgramFolder() override;
    ILiveUpdateFileSystem& GetFileSystem() override;
    bool Check(VersionChecker::EVersionCheckReason eReason, const std::string& sUserName,
        VersionChecker::IVersionCheckerCheck* pCallback, uint32_t& uiHandle) override;
    bool Check2(VersionChecker::EVersionCheckReason eReason, const std::string& sUserName,
        VersionChecker::IVersionCheckerFiles* pCallback, uint32_t& uiHandle) override;
    void CancelCheck(uint32_t uiHandle) override;
    bool RequestText(const std::string& sUrl, IWebRequestVtpWrapperText* pCallback, uint32_t& uiHandle) override;
    bool RequestSize(const std::string& sUrl, IWebRequestVtpWrapperSize* pCallback, uint32_t& uiHandle) override;
    bool RequestData(const std::string& sUrl, const std::string& sLocalFile, IWebRequestVtpWrapperFile* pCallback,
        uint32_t& uiHandle) override;
    void CancelRequest(uint32_t uiHandle) override;
    bool RestartApplication() override;
};

class CDlgLiveUpdateV2 : public Platform::CDialogEx,
                         public VersionChecker::IVersionCheckerCheck,
                         public VersionChecker::IVersionCheckerFiles,
                         public IWebRequestVtpWrapperSize,
                         public IWebRequestVtpWrapperFile,
                         public IWebRequestVtpWrapperText,
                         public ILiveUpdateNotices
{
public:
    static constexpr Platform::UINT IDD = 1120;
    static constexpr Platform::UINT kList = 1744;
    static constexpr Platform::UINT kCloseButton = 1047;
    static constexpr Platform::UINT kStateImage = 1698;
    static constexpr Platform::UINT kUpdateNowButton = 1673;
    static constexpr Platform::UINT kRestartNowButton = 1746;
    static constexpr Platform::UINT kBusyPicture = 1124;
    static constexpr Platform::UINT kDonePicture = 1125;
    static constexpr Platform::UINT kWarningPicture = 1126;
    static constexpr Platform::UINT kErrorPicture = 1127;
    static constexpr Platform::UINT_PTR kCountdownTimer = 1;
    static constexpr int32_t kCountdownSeconds = 10;
    // A packed file may exceed its contents by this much (headers, stored
    // blocks); more is not a packed form of the listed file.
    static constexpr uint64_t kMaxZipOverhead = 64 * 1024;
    // Every result of another thread, as a payload.
    static constexpr Platform::UINT kWorkerMsg = Platform::WM_APP + 9;

    // Exit codes of the main window's shut-down.
    static constexpr int32_t kExitUpdated = 5;

    static CDlgLiveUpdateV2& GetInstance();

    CDlgLiveUpdateV2();
    ~CDlgLiveUpdateV2() override;

    // Before Run; nullptr: the program's.
    void SetLinks(ILiveUpdateLinks* pLinks);
    // How the main window ends the program (code, reason), without asking.
    void SetExitApplication(std::function<void(int32_t, const std::string&)> exitApplication);

    // Runs the dialog modally: IDOK once the client restarts after
    // installing, IDCANCEL when the user closed it. The caller holds no
    // framework lock.
    Platform::INT_PTR Run(bool bStartNow, uint32_t uiReason);

    // For tests and views.
    const std::string& GetStatus() const { return m_sStatus; }
    Platform::UINT GetShownPicture() const { return m_uiPicture; }
    int32_t GetCountdown() const { return m_iCountdown; }
    size_t GetObsoleteCount() const { return m_obsoleteFiles.size(); }
    Platform::CListCtrl& GetList() { return m_list; }

    // The checker's, on its thread.
    void OnVersionCheckFailed(void* pContext, uint32_t uiHandle, const std::string& sError) override;
    void OnNewVersionAvailable(void* pContext, uint32_t uiHandle) override;
    void OnVersionUpToDate(void* pContext, uint32_t uiHandle) override;
    void OnDirectory(void* pContext, uint32_t uiHandle, const std::string& sFolder) override;
    void OnFile(void* pContext, uint32_t uiHandle, const VersionChecker::CNewFile& file) override;
    void OnFilesComplete(void* pContext, uint32_t uiHandle) override;
    // The web requests', on their threads.
    void OnRequestFailed(void* pContext, uint32_t uiRequest, const std::string& sError) override;
    void OnSize(void* pContext, uint32_t uiRequest, uint64_t uiSize) override;
    void OnFileComplete(void* pContext, uint32_t uiRequest) override;
    void OnProgress(void* pContext, uint32_t uiRequest, uint64_t uiSoFar, uint64_t uiTotal) override;
    void OnReplyLine(void* pContext, uint32_t uiRequest, const std::string& sLine) override;
    void OnRequestComplete(void* pContext, uint32_t uiRequest) override;
    // The kernel's, on the transport's threads.
    void OnTransportUp() override;
    void OnTransportDown(const std::string& sReason) override;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    void OnOK() override {}
    void OnCancel() override {}
    void OnPaint();
    bool OnEraseBkgnd(Platform::CDC*) { return true; }
    void OnTimer(Platform::UINT_PTR uiId);
    void OnDestroy();
    void OnCloseButton();
    void OnUpdateNow();
    void OnRestartNow();
    Platform::LRESULT OnWorkerMsg(Platform::WPARAM, Platform::LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    enum class EEvent {
        CheckFailed, UpdateAvailable, UpToDate, Directory, File, FilesComplete, RequestFailed, Size, FileComplete,
        Progress, ManifestLine, ManifestComplete, TransportUp, TransportDown
    };
    struct TEvent;

    struct TUpdateItem
    {
        std::unique_ptr<VersionChecker::CNewFile> pNewFile;
        std::string sUrl;
        uint32_t uiSize = 0;
        uint32_t uiReceived = 0;
        bool bZipped = false;
    };

    void Post(EEvent eEvent, uint32_t uiHandle, uint64_t uiValue = 0, std::string sText = {},
        std::unique_ptr<VersionChecker::CNewFile> pFile = nullptr);
    void OnEvent(TEvent& event);

    void ShowStatus(const std::string& sText, Platform::UINT uiPicture);
    void ShowProgress(const std::string& sText);
    void ShowUpdatesAvailable(const std::string& sText, bool bOfferUpdate);
    void ShowError(const std::string& sText);
    void ShowDone(const std::string& sText);
    static std::string WithTryAgain(const std::string& sText);

    void StartCheck();
    void StartUpdate();
    void RequestFileList();
    bool CheckUpdateRights();
    void AddFile(std::unique_ptr<VersionChecker::CNewFile> pFile);
    void ProcessFileList();
    void OnManifestComplete();
    void RequestSizeOf(size_t uiRow, bool bZipped);
    void ProcessSize(uint64_t uiSize);
    void Download(size_t uiRow);
    void ProcessProgress(uint64_t uiSoFar);
    void ProcessFileDownloaded();
    void InstallFiles();
    void ShowCountdown();
    void Restart();
    void CancelRequests();
    void ClearRows();
    std::string BuildDownloadUrl(TUpdateItem& item, bool bZipped) const;
    const TUpdateManifestEntry* EntryOf(const TUpdateItem& item) const;

    CLiveUpdateLinks m_programLinks;
    ILiveUpdateLinks* m_pLinks = &m_programLinks;
    std::function<void(int32_t, const std::string&)> m_exitApplication;

    uint32_t m_uiReason = 0;
    bool m_bStartNow = false;
    bool m_bWaitingForVtp = false;
    bool m_bCheckOnly = false;
    bool m_bReadOnly = false;
    uint32_t m_hCheck = 0;
    uint32_t m_hFileList = 0;
    uint32_t m_hManifest = 0;
    uint32_t m_hSizeZip = 0;
    uint32_t m_hSizePlain = 0;
    uint32_t m_hDownload = 0;
    std::string m_sStatus;
    Platform::UINT m_uiPicture = 0;
    std::vector<std::unique_ptr<VersionChecker::CNewFile>> m_obsoleteFiles;
    std::string m_sDirectory;
    std::vector<std::unique_ptr<TUpdateItem>> m_rows;
    size_t m_uiCurrentRow = 0;
    std::vector<std::string> m_manifestLines;
    CUpdateManifest m_manifest;
    // For results of other threads.
    std::atomic<Platform::HWND> m_hWindow {Platform::kNoWindow};
    Platform::CListCtrl m_list;
    CGdiImageCtrl m_stateImage;
    int32_t m_iCountdown = 0;
};

} // namespace Zeq::Ng
