/*
 * Runs the live update dialog: it asks for a newer version, gets the names of the new files, then
 * a signed list, the sizes and the files themselves, and at last installs them and restarts the
 * program. One request follows the other, and m_uiCurrentRow tells which file the size and
 * download steps are at. Answers arrive in callbacks, which post a TEvent to the window; OnEvent
 * matches its handle with the pending one and starts the next step. Program services are reached
 * through m_pLinks, so that SetLinks can put others in their place.
 */
#include "ui/dialogs/DlgLiveUpdateV2.h"

#include "client/kernel/AccountStore.h"
#include "client/kernel/CommandLine.h"
#include "client/kernel/Kernel.h"
#include "client/kernel/TranslatedStrings.h"
#include "client/kernel/web/WebRequestVtpWrapper.h"
#include "desktop/translation/Translator.h"
#include "framework/core/FormatText.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/ZeqBase.h"
#include "platform/ui/PaintDc.h"
#include "platform/ui/SysColors.h"
#include "platform/ui/TextLayout.h"
#include "ui/app/base/RestartApplication.h"
#include "util/LabelSettings.h"
#include "vtp/Vtp.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;
using Synchronization::CFrameworkLock;
using VersionChecker::CNewFile;

namespace {

// Ids of the translated texts. Those given to FormatTranslatedString take arguments, whose order
// belongs to the text: IDS_UPDATED gets the file count, the product name and the seconds left.
constexpr uint32_t IDS_CALLS_BLOCK = 292;
constexpr uint32_t IDS_CHECKING = 773;
constexpr uint32_t IDS_CLOSE = 813;
constexpr uint32_t IDS_STARTING = 877;
constexpr uint32_t IDS_NO_FILE_LIST = 898;
constexpr uint32_t IDS_TRY_AGAIN = 963;
constexpr uint32_t IDS_NO_SIZE = 964;
constexpr uint32_t IDS_GETTING_SIZE = 965;
constexpr uint32_t IDS_CHECK_FAILED = 966;
constexpr uint32_t IDS_GETTING_LIST = 967;
constexpr uint32_t IDS_UP_TO_DATE = 968;
constexpr uint32_t IDS_NOT_DOWNLOADED = 969;
constexpr uint32_t IDS_UPDATED = 970;
constexpr uint32_t IDS_UPDATES_AVAILABLE = 971;
constexpr uint32_t IDS_DOWNLOADING = 972;
constexpr uint32_t IDS_NO_RESTART = 973;
constexpr uint32_t IDS_NO_UNZIP = 974;
constexpr uint32_t IDS_NO_DELETE = 975;
constexpr uint32_t IDS_NO_RENAME = 976;
constexpr uint32_t IDS_NO_RIGHTS = 977;
constexpr uint32_t IDS_CONNECTING = 33121;
constexpr uint32_t IDS_NO_CONNECTION = 33122;

// Height of the band at the top. ShowStatus also uses it as a left edge, which leaves a square at
// the band's start out of the text's repaint.
constexpr int kBandHeight = 70;
constexpr int kColumnWidth = 100;

} // namespace

// Carries one callback's result to the window. uiValue is the size for Size and the bytes so far
// for Progress; sText holds an error, a folder or a line of the signed list; pFile is set for File
// alone. The transport events belong to no request and have handle 0.
struct CDlgLiveUpdateV2::TEvent : TPayload
{
    EEvent eEvent = EEvent::CheckFailed;
    uint32_t uiHandle = 0;
    uint64_t uiValue = 0;
    std::string sText;
    std::unique_ptr<CNewFile> pFile;
};

// ---- the program's links

int32_t CLiveUpdateLinks::GetActiveCallCount()
{
    return GetKernel().GetActiveCallIds(nullptr);
}

bool CLiveUpdateLinks::IsVtpUp()
{
    return GetKernel().IsVtpUp();
}

void CLiveUpdateLinks::StartVtp()
{
    Zav::CVtp::GetInstance().Start();
}

bool CLiveUpdateLinks::HasCommandLineSwitch(const std::string& sName)
{
    return Ng::HasCommandLineSwitch(sName);
}

std::string CLiveUpdateLinks::GetUserName()
{
    return GetAccountStore().GetUserName();
}

std::string CLiveUpdateLinks::GetProgramFolder()
{
    return VersionChecker::GetVersionCheckHost().GetExecutableFolder();
}

ILiveUpdateFileSystem& CLiveUpdateLinks::GetFileSystem()
{
    return GetLiveUpdateFileSystem();
}

bool CLiveUpdateLinks::Check(VersionChecker::EVersionCheckReason eReason, const std::string& sUserName,
    VersionChecker::IVersionCheckerCheck* pCallback, uint32_t& uiHandle)
{
    return VersionChecker::GetVersionChecker().Check(eReason, sUserName, pCallback, nullptr, uiHandle);
}

bool CLiveUpdateLinks::Check2(VersionChecker::EVersionCheckReason eReason, const std::string& sUserName,
    VersionChecker::IVersionCheckerFiles* pCallback, uint32_t& uiHandle)
{
    return VersionChecker::GetVersionChecker().Check2(eReason, sUserName, pCallback, nullptr, uiHandle);
}

void CLiveUpdateLinks::CancelCheck(uint32_t uiHandle)
{
    VersionChecker::GetVersionChecker().Cancel(uiHandle);
}

bool CLiveUpdateLinks::RequestText(const std::string& sUrl, IWebRequestVtpWrapperText* pCallback, uint32_t& uiHandle)
{
    return GetWebRequestVtpWrapper().RequestText(sUrl, pCallback, nullptr, uiHandle);
}

bool CLiveUpdateLinks::RequestSize(const std::string& sUrl, IWebRequestVtpWrapperSize* pCallback, uint32_t& uiHandle)
{
    return GetWebRequestVtpWrapper().RequestSize(sUrl, pCallback, nullptr, uiHandle);
}

bool CLiveUpdateLinks::RequestData(
    const std::string& sUrl, const std::string& sLocalFile, IWebRequestVtpWrapperFile* pCallback, uint32_t& uiHandle)
{
    return GetWebRequestVtpWrapper().RequestData(sUrl, sLocalFile, pCallback, nullptr, uiHandle);
}

void CLiveUpdateLinks::CancelRequest(uint32_t uiHandle)
{
    GetWebRequestVtpWrapper().Cancel(uiHandle);
}

bool CLiveUpdateLinks::RestartApplication()
{
    return Ng::RestartApplication(true, false, "", nullptr, false);
}

// ---- the dialog

BEGIN_MESSAGE_MAP(CDlgLiveUpdateV2, CDialogEx)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_TIMER()
ON_WM_DESTROY()
ON_BN_CLICKED(CDlgLiveUpdateV2::kCloseButton, OnCloseButton)
ON_BN_CLICKED(CDlgLiveUpdateV2::kUpdateNowButton, OnUpdateNow)
ON_BN_CLICKED(CDlgLiveUpdateV2::kRestartNowButton, OnRestartNow)
ON_MESSAGE(CDlgLiveUpdateV2::kWorkerMsg, OnWorkerMsg)
END_MESSAGE_MAP()

CDlgLiveUpdateV2& CDlgLiveUpdateV2::GetInstance()
{
    // One object serves all runs of the dialog, so what a run leaves behind must be reset:
    // OnInitDialog resets the status fields, OnDestroy the handles and rows.
    static CDlgLiveUpdateV2 dialog;
    return dialog;
}

CDlgLiveUpdateV2::CDlgLiveUpdateV2()
    : CDialogEx(IDD, nullptr)
{
    SetLiveUpdateNotices(this);
}

CDlgLiveUpdateV2::~CDlgLiveUpdateV2()
{
    // Notices stop first, so that none reaches an object being torn down. Pending requests are
    // then cancelled, as their callback is this object.
    SetLiveUpdateNotices(nullptr);
    CancelRequests();
}

void CDlgLiveUpdateV2::SetLinks(ILiveUpdateLinks* pLinks)
{
    // The pointer is kept, not owned: the links must outlive their use here, and the destructor
    // may still cancel requests through them. Null goes back to the program's own links.
    m_pLinks = pLinks != nullptr ? pLinks : &m_programLinks;
}

void CDlgLiveUpdateV2::SetExitApplication(std::function<void(int32_t, const std::string&)> exitApplication)
{
    m_exitApplication = std::move(exitApplication);
}

// Blocks until the dialog ends: IDOK after a restart was launched, IDCANCEL from the close button.
// The fields are set before DoModal because OnInitDialog, which runs inside it, chooses between
// check and update by them.
INT_PTR CDlgLiveUpdateV2::Run(bool bStartNow, uint32_t uiReason)
{
    m_uiReason = uiReason;
    m_bStartNow = bStartNow;
    m_bWaitingForVtp = false;
    return DoModal();
}

void CDlgLiveUpdateV2::DoDataExchange(CDataExchange* pDX)
{
    CDialogEx::DoDataExchange(pDX);
    DDX_Control(pDX, kList, m_list);
    DDX_Control(pDX, kStateImage, m_stateImage);
}

bool CDlgLiveUpdateV2::OnInitDialog()
{
    CFrameworkLock lock;
    // The base call binds m_list and m_stateImage through DoDataExchange, so the columns and the
    // picture have to come after it.
    CDialogEx::OnInitDialog();
    // From here on Post has a window to send to. This must precede the first request, or its
    // answers would be dropped.
    m_hWindow.store(GetSafeHwnd());
    GetTranslator().TranslateWindow(this, false);
    m_sStatus.clear();
    // The new window has no picture yet. With 0 here ShowStatus loads one even if the last run
    // ended with the same.
    m_uiPicture = 0;
    m_iCountdown = 0;
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    int iColumn = 0;
    for (const char* pszHeading : {"Name", "Old version", "New version", "Progress"})
        m_list.InsertColumn(iColumn++, pszHeading, LVCFMT_LEFT, kColumnWidth);
    // While a call is active nothing is requested: the dialog shows the error and waits to be
    // closed.
    if (m_pLinks->GetActiveCallCount() > 0) {
        ShowError(LoadTranslatedString(IDS_CALLS_BLOCK));
        return true;
    }
    m_stateImage.LoadFromResource(kBusyPicture, "ANIMATED_GIF");
    m_uiPicture = kBusyPicture;
    m_stateImage.ShowWindow(SW_SHOW);
    m_stateImage.SetBackgroundColor(RGB(255, 255, 255));
    // A folder this user may not write belongs to a package manager: then
    // the dialog only tells whether an update exists.
    m_bReadOnly = !m_pLinks->GetFileSystem().IsFolderWritable(m_pLinks->GetProgramFolder());
    // Updating at once needs a writable folder. Otherwise the run falls back to the check, which
    // ends with a notice when m_bReadOnly is set.
    if (m_bStartNow && !m_bReadOnly)
        StartUpdate();
    else
        StartCheck();
    return true;
}

// ---- status

void CDlgLiveUpdateV2::ShowStatus(const std::string& sText, UINT uiPicture)
{
    // OnPaint draws m_sStatus, so a change needs the repaint asked for below. The area runs from x
    // 75 and y 5 to y 65, and ends 5 pixels short of the right edge.
    m_sStatus = sText;
    RECT area {};
    GetClientRect(&area);
    area.left = kBandHeight;
    area.bottom = kBandHeight;
    area.left += 5;
    area.top += 5;
    area.right -= 5;
    area.bottom -= 5;
    InvalidateRect(&area, true);
    // Progress texts follow one another with the same busy picture; without this test the
    // animation would be loaded anew for each.
    if (m_uiPicture != uiPicture) {
        m_uiPicture = uiPicture;
        m_stateImage.LoadFromResource(uiPicture, uiPicture == kBusyPicture ? "ANIMATED_GIF" : "PNG");
    }
}

void CDlgLiveUpdateV2::ShowProgress(const std::string& sText)
{
    ShowStatus(sText, kBusyPicture);
}

// With bOfferUpdate the update button appears, and its click goes on in OnUpdateNow. Without it
// the run is over and the other button now reads as closing.
void CDlgLiveUpdateV2::ShowUpdatesAvailable(const std::string& sText, bool bOfferUpdate)
{
    ShowStatus(sText, kWarningPicture);
    if (!bOfferUpdate) {
        SetDlgItemText(kCloseButton, LoadTranslatedString(IDS_CLOSE));
        return;
    }
    if (CWnd* pButton = GetDlgItem(kUpdateNowButton)) {
        pButton->EnableWindow(true);
        pButton->ShowWindow(SW_SHOW);
    }
}

// Ends the run for the user, and so enables the close button again: InstallFiles may have disabled
// it before a restart that failed.
void CDlgLiveUpdateV2::ShowError(const std::string& sText)
{
    ShowStatus(sText, kErrorPicture);
    SetDlgItemText(kCloseButton, LoadTranslatedString(IDS_CLOSE));
    if (CWnd* pButton = GetDlgItem(kCloseButton))
        pButton->EnableWindow(true);
}

// Unlike ShowError, leaves the close button enabled or disabled as it is: the countdown calls this
// every second while the button must stay disabled.
void CDlgLiveUpdateV2::ShowDone(const std::string& sText)
{
    ShowStatus(sText, kDonePicture);
    SetDlgItemText(kCloseButton, LoadTranslatedString(IDS_CLOSE));
}

std::string CDlgLiveUpdateV2::WithTryAgain(const std::string& sText)
{
    return sText + "\r\n" + LoadTranslatedString(IDS_TRY_AGAIN);
}

void CDlgLiveUpdateV2::OnPaint()
{
    CPaintDC paint(this);
    CMemDC buffer(paint, this);
    CDC& dc = buffer.GetDC();
    RECT client {};
    GetClientRect(&client);
    RECT band = client;
    band.bottom = kBandHeight;
    dc.FillSolidRect(band, GetSysColor(COLOR_WINDOW));
    RECT rest = client;
    rest.top = kBandHeight;
    dc.FillSolidRect(rest, GetSysColor(COLOR_BTNFACE));
    dc.SelectStockObject(ANSI_VAR_FONT);
    dc.SetBkMode(TRANSPARENT);
    RECT text {75, 10, client.right - 5, 65};
    dc.DrawText(m_sStatus, &text, DT_WORDBREAK | DT_VCENTER);
}

// ---- checking and the file list

void CDlgLiveUpdateV2::StartCheck()
{
    m_sStatus = LoadTranslatedString(IDS_CHECKING);
    // Holds until the sizes are in: ProcessSize then offers the update instead of downloading.
    // OnUpdateNow clears it.
    m_bCheckOnly = true;
    if (!m_pLinks->Check(static_cast<VersionChecker::EVersionCheckReason>(m_uiReason), m_pLinks->GetUserName(), this,
            m_hCheck))
        ShowError(WithTryAgain(LoadTranslatedString(IDS_CHECK_FAILED)));
}

void CDlgLiveUpdateV2::StartUpdate()
{
    // With the vtp switch the update first waits for the transport: TransportUp goes on with the
    // file list, TransportDown ends in an error.
    if (m_pLinks->HasCommandLineSwitch("vtp") && !m_pLinks->IsVtpUp()) {
        m_bWaitingForVtp = true;
        m_pLinks->StartVtp();
        m_sStatus = LoadTranslatedString(IDS_CONNECTING);
        return;
    }
    m_sStatus = LoadTranslatedString(IDS_STARTING);
    m_bCheckOnly = false;
    if (CheckUpdateRights())
        RequestFileList();
}

void CDlgLiveUpdateV2::RequestFileList()
{
    // The answer comes in pieces under one handle: the folder, the files one by one, then the end.
    // m_hFileList therefore stays pending until FilesComplete takes it.
    if (!m_pLinks->Check2(static_cast<VersionChecker::EVersionCheckReason>(m_uiReason), m_pLinks->GetUserName(),
            this, m_hFileList))
        ShowError(WithTryAgain(LoadTranslatedString(IDS_NO_FILE_LIST)));
}

bool CDlgLiveUpdateV2::CheckUpdateRights()
{
    if (m_pLinks->GetFileSystem().IsFolderWritable(m_pLinks->GetProgramFolder()))
        return true;
    ShowError(FormatTranslatedString(IDS_NO_RIGHTS, GetProductName()));
    return false;
}

void CDlgLiveUpdateV2::AddFile(std::unique_ptr<CNewFile> pFile)
{
    // Obsolete files get no row, so they are neither sized nor downloaded.
    if (pFile->iObsolete != 0) {
        m_obsoleteFiles.push_back(std::move(pFile));
        return;
    }
    auto pItem = std::make_unique<TUpdateItem>();
    // The list's row number must equal the index in m_rows, since ProcessSize and ProcessProgress
    // use m_uiCurrentRow for both. With two files present the third gets row 2 and index 2;
    // sorting the list would break this.
    const int iRow = m_list.GetItemCount();
    m_list.InsertItem(iRow, pFile->sName);
    m_list.SetItemText(iRow, 1, pFile->sLocalVersion);
    m_list.SetItemText(iRow, 2, pFile->sNewVersion);
    m_list.SetItemData(iRow, m_rows.size());
    pItem->pNewFile = std::move(pFile);
    m_rows.push_back(std::move(pItem));
}

void CDlgLiveUpdateV2::ProcessFileList()
{
    // Without rows there is nothing to fetch, and InstallFiles does no more than enable the close
    // button.
    if (m_rows.empty()) {
        ShowDone(FormatTranslatedString(IDS_UP_TO_DATE, GetProductName()));
        InstallFiles();
        return;
    }
    // Nothing is sized or fetched before the signed list names every file.
    m_manifestLines.clear();
    // m_sDirectory already starts with a slash: folder "a" gives the client URL, then "/a/", then
    // the file name.
    const std::string sUrl = GetClientUrl() + m_sDirectory + "/" + CUpdateManifest::kFileName;
    if (!m_pLinks->RequestText(sUrl, this, m_hManifest))
        ShowError(WithTryAgain(LoadTranslatedString(IDS_NO_FILE_LIST)));
}

void CDlgLiveUpdateV2::OnManifestComplete()
{
    std::string sError;
    // Load judges the list with the signing key. After that a single file without an entry refuses
    // the whole update; the first one found is logged, as a false bGood ends the tests.
    bool bGood = m_manifest.Load(m_manifestLines, GetUpdateSigningKey(), sError);
    m_manifestLines.clear();
    for (const auto& pItem : m_rows) {
        if (bGood && EntryOf(*pItem) == nullptr) {
            sError = pItem->pNewFile->sName + " is not in the signed list";
            bGood = false;
        }
    }
    if (!bGood) {
        CZeqBase::GetInstance().Log("LiveUpdate: the update is refused: %s", sError.c_str());
        m_manifest.Clear();
        ShowError(WithTryAgain(LoadTranslatedString(IDS_NO_FILE_LIST)));
        return;
    }
    // Past this point each row has an entry, which ProcessSize relies on when it dereferences
    // EntryOf without a test.
    RequestSizeOf(0, true);
}

const TUpdateManifestEntry* CDlgLiveUpdateV2::EntryOf(const TUpdateItem& item) const
{
    // A name that IsUpdateFileName rejects counts as not listed, so OnManifestComplete refuses the
    // update before the name gets into a download URL or a local path.
    return IsUpdateFileName(item.pNewFile->sName) ? m_manifest.Find(item.pNewFile->sName) : nullptr;
}

// ---- sizes and downloads

std::string CDlgLiveUpdateV2::BuildDownloadUrl(TUpdateItem& item, bool bZipped) const
{
    // Both values stay in the item: Download fetches from the URL whose size was accepted, and
    // InstallFiles tells the installer whether the file is packed.
    item.bZipped = bZipped;
    item.sUrl = GetClientUrl() + m_sDirectory + "/" + item.pNewFile->sName + (bZipped ? ".zip" : "");
    return item.sUrl;
}

// The packed form is tried first; when that request fails, OnEvent calls again for the same row
// with bZipped false. Two handles tell the forms apart, so a failed plain request ends in an error
// and not in another try.
void CDlgLiveUpdateV2::RequestSizeOf(size_t uiRow, bool bZipped)
{
    m_uiCurrentRow = uiRow;
    TUpdateItem& item = *m_rows[uiRow];
    uint32_t& hSize = bZipped ? m_hSizeZip : m_hSizePlain;
    if (m_pLinks->RequestSize(BuildDownloadUrl(item, bZipped), this, hSize))
        ShowProgress(FormatTranslatedString(IDS_GETTING_SIZE, item.pNewFile->sName));
    else
        ShowError(WithTryAgain(FormatTranslatedString(IDS_NO_SIZE, item.pNewFile->sName)));
}

// Accepts or refuses the size announced for the current row. With 5000 bytes listed, a plain file
// must announce exactly 5000, while a packed one may have up to 5000 plus kMaxZipOverhead.
void CDlgLiveUpdateV2::ProcessSize(uint64_t uiSize)
{
    TUpdateItem& item = *m_rows[m_uiCurrentRow];
    const TUpdateManifestEntry& entry = *EntryOf(item);
    // The plain form must be the listed file; a packed one cannot be much larger.
    const bool bFits = item.bZipped ? uiSize <= entry.uiSize + kMaxZipOverhead : uiSize == entry.uiSize;
    if (!bFits) {
        CZeqBase::GetInstance().Log("LiveUpdate: %s has %llu bytes, the signed list %llu",
            item.pNewFile->sName.c_str(), static_cast<unsigned long long>(uiSize),
            static_cast<unsigned long long>(entry.uiSize));
        ShowError(WithTryAgain(FormatTranslatedString(IDS_NO_SIZE, item.pNewFile->sName)));
        return;
    }
    // Size of the form to be fetched, packed or plain, and the limit for ProcessProgress. The list
    // shows whole kB rounded down: 5000 bytes give "0/4 kB".
    item.uiSize = static_cast<uint32_t>(uiSize);
    m_list.SetItemText(static_cast<int>(m_uiCurrentRow), 3, FormatText("0/%u kB", item.uiSize / 1024));
    if (m_uiCurrentRow + 1 < m_rows.size()) {
        RequestSizeOf(m_uiCurrentRow + 1, true);
        return;
    }
    if (m_bCheckOnly) {
        ShowUpdatesAvailable(LoadTranslatedString(IDS_UPDATES_AVAILABLE), true);
        return;
    }
    Download(0);
}

void CDlgLiveUpdateV2::Download(size_t uiRow)
{
    m_uiCurrentRow = uiRow;
    TUpdateItem& item = *m_rows[uiRow];
    item.uiReceived = 0;
    // The installer names the target path, so that the download and the later staging agree on it.
    // Files are fetched one at a time: ProcessFileDownloaded starts the next.
    if (m_pLinks->RequestData(item.sUrl, CLiveUpdateInstaller::NewPath({item.pNewFile->sName, item.pNewFile->sLocalPath}),
            this, m_hDownload))
        ShowProgress(FormatTranslatedString(IDS_DOWNLOADING, item.pNewFile->sName));
    else
        ShowError(WithTryAgain(FormatTranslatedString(IDS_NOT_DOWNLOADED, item.pNewFile->sName)));
}

void CDlgLiveUpdateV2::ProcessProgress(uint64_t uiSoFar)
{
    TUpdateItem& item = *m_rows[m_uiCurrentRow];
    // More than the host announced is not the file the list names.
    if (uiSoFar > item.uiSize) {
        // Clearing the handle makes OnEvent drop what the cancelled request may still have queued,
        // above all a FileComplete, which would start the next step.
        m_pLinks->CancelRequest(m_hDownload);
        m_hDownload = 0;
        ShowError(WithTryAgain(FormatTranslatedString(IDS_NOT_DOWNLOADED, item.pNewFile->sName)));
        return;
    }
    item.uiReceived = static_cast<uint32_t>(uiSoFar);
    m_list.SetItemText(
        static_cast<int>(m_uiCurrentRow), 3, FormatText("%u/%u kB", item.uiReceived / 1024, item.uiSize / 1024));
}

void CDlgLiveUpdateV2::ProcessFileDownloaded()
{
    if (m_uiCurrentRow + 1 < m_rows.size())
        Download(m_uiCurrentRow + 1);
    else
        InstallFiles();
}

// ---- installing and restarting

void CDlgLiveUpdateV2::InstallFiles()
{
    if (m_rows.empty()) {
        SetDlgItemText(kCloseButton, LoadTranslatedString(IDS_CLOSE));
        if (CWnd* pButton = GetDlgItem(kCloseButton))
            pButton->EnableWindow(true);
        return;
    }
    std::vector<TLiveUpdateFile> files;
    for (const auto& pItem : m_rows)
        files.push_back({pItem->pNewFile->sName, pItem->pNewFile->sLocalPath, pItem->bZipped});
    CLiveUpdateInstaller installer(m_pLinks->GetFileSystem());
    size_t uiFailed = 0;
    ELiveUpdateFailure eFailure = ELiveUpdateFailure::None;
    // Swap is not called unless Stage succeeded. uiFailed is the failing file's index in files,
    // and a failure other than Unzip, Verify or Delete is reported as a failed rename.
    if (!installer.Stage(files, m_manifest, uiFailed, eFailure) || !installer.Swap(files, uiFailed, eFailure)) {
        const uint32_t uiText = eFailure == ELiveUpdateFailure::Unzip ? IDS_NO_UNZIP
            : eFailure == ELiveUpdateFailure::Verify                  ? IDS_NOT_DOWNLOADED
            : eFailure == ELiveUpdateFailure::Delete                  ? IDS_NO_DELETE
                                                                      : IDS_NO_RENAME;
        ShowError(WithTryAgain(FormatTranslatedString(uiText, files[uiFailed].sName)));
        return;
    }
    m_iCountdown = kCountdownSeconds;
    ShowCountdown();
    // The restart is due now, so the close button is disabled during the countdown; ShowError
    // enables it again if the restart fails.
    if (CWnd* pButton = GetDlgItem(kCloseButton))
        pButton->EnableWindow(false);
    SetTimer(kCountdownTimer, 1000);
    if (CWnd* pButton = GetDlgItem(kRestartNowButton)) {
        pButton->EnableWindow(true);
        pButton->ShowWindow(SW_SHOW);
    }
}

void CDlgLiveUpdateV2::ShowCountdown()
{
    ShowDone(FormatTranslatedString(IDS_UPDATED, static_cast<int>(m_rows.size()), GetProductName(), m_iCountdown));
}

void CDlgLiveUpdateV2::OnTimer(UINT_PTR uiId)
{
    if (uiId != kCountdownTimer) {
        Default();
        return;
    }
    CFrameworkLock lock;
    // One tick a second: a count of 3 shows 2, then 1, and restarts at the third tick.
    if (--m_iCountdown > 0) {
        ShowCountdown();
        return;
    }
    // Stopped before Restart, which can fail and leave the dialog open; a running timer would then
    // try again every second.
    KillTimer(kCountdownTimer);
    Restart();
}

void CDlgLiveUpdateV2::OnRestartNow()
{
    CFrameworkLock lock;
    KillTimer(kCountdownTimer);
    Restart();
}

void CDlgLiveUpdateV2::Restart()
{
    // Disabled first, so that a second click cannot launch another restart.
    if (CWnd* pButton = GetDlgItem(kRestartNowButton))
        pButton->EnableWindow(false);
    if (!m_pLinks->RestartApplication()) {
        const std::string sProduct = GetProductName();
        ShowError(FormatTranslatedString(IDS_NO_RESTART, sProduct, sProduct));
        return;
    }
    if (m_exitApplication)
        m_exitApplication(kExitUpdated, "Application was LiveUpdated");
    EndDialog(IDOK);
}

void CDlgLiveUpdateV2::OnUpdateNow()
{
    CFrameworkLock lock;
    if (CWnd* pButton = GetDlgItem(kUpdateNowButton))
        pButton->EnableWindow(false);
    m_bCheckOnly = false;
    // The rights are tested again, as they may have changed since the check. URLs and sizes found
    // by the check still stand, so the first download starts at once.
    if (CheckUpdateRights() && !m_rows.empty())
        Download(0);
}

void CDlgLiveUpdateV2::OnCloseButton()
{
    CFrameworkLock lock;
    CancelRequests();
    m_bWaitingForVtp = false;
    EndDialog(IDCANCEL);
}

// The handles come from two services, the version checker and the web requests, and are cancelled
// where they came from. Zero means none pending, and makes OnEvent drop answers already under way.
void CDlgLiveUpdateV2::CancelRequests()
{
    for (uint32_t* pHandle : {&m_hCheck, &m_hFileList}) {
        if (*pHandle != 0)
            m_pLinks->CancelCheck(*pHandle);
        *pHandle = 0;
    }
    for (uint32_t* pHandle : {&m_hManifest, &m_hSizeZip, &m_hSizePlain, &m_hDownload}) {
        if (*pHandle != 0)
            m_pLinks->CancelRequest(*pHandle);
        *pHandle = 0;
    }
}

void CDlgLiveUpdateV2::ClearRows()
{
    m_rows.clear();
    m_obsoleteFiles.clear();
    m_manifest.Clear();
    m_manifestLines.clear();
    m_uiCurrentRow = 0;
}

void CDlgLiveUpdateV2::OnDestroy()
{
    CFrameworkLock lock;
    // The window is withdrawn first, so that callbacks on other threads stop sending to it before
    // the requests and rows go.
    m_hWindow.store(kNoWindow);
    KillTimer(kCountdownTimer);
    CancelRequests();
    ClearRows();
    Default();
}

// ---- results of other threads

void CDlgLiveUpdateV2::Post(
    EEvent eEvent, uint32_t uiHandle, uint64_t uiValue, std::string sText, std::unique_ptr<CNewFile> pFile)
{
    // Callbacks may run on other threads, so the one member used here is m_hWindow. The event owns
    // its text and file and refers to nothing of the caller's.
    auto pEvent = std::make_unique<TEvent>();
    pEvent->eEvent = eEvent;
    pEvent->uiHandle = uiHandle;
    pEvent->uiValue = uiValue;
    pEvent->sText = std::move(sText);
    pEvent->pFile = std::move(pFile);
    // Without a window nobody waits for the result.
    const HWND hWnd = m_hWindow.load();
    if (hWnd != kNoWindow)
        Platform::SendNotifyMessage(hWnd, kWorkerMsg, 0, 0, std::move(pEvent));
}

void CDlgLiveUpdateV2::OnVersionCheckFailed(void*, uint32_t uiHandle, const std::string& sError)
{
    Post(EEvent::CheckFailed, uiHandle, 0, sError);
}

void CDlgLiveUpdateV2::OnNewVersionAvailable(void*, uint32_t uiHandle)
{
    Post(EEvent::UpdateAvailable, uiHandle);
}

void CDlgLiveUpdateV2::OnVersionUpToDate(void*, uint32_t uiHandle)
{
    Post(EEvent::UpToDate, uiHandle);
}

void CDlgLiveUpdateV2::OnDirectory(void*, uint32_t uiHandle, const std::string& sFolder)
{
    Post(EEvent::Directory, uiHandle, 0, sFolder);
}

void CDlgLiveUpdateV2::OnFile(void*, uint32_t uiHandle, const CNewFile& file)
{
    // Copied, because the event may be handled after this call has returned and the caller's
    // object is gone.
    Post(EEvent::File, uiHandle, 0, {}, std::make_unique<CNewFile>(file));
}

void CDlgLiveUpdateV2::OnFilesComplete(void*, uint32_t uiHandle)
{
    Post(EEvent::FilesComplete, uiHandle);
}

void CDlgLiveUpdateV2::OnRequestFailed(void*, uint32_t uiRequest, const std::string& sError)
{
    Post(EEvent::RequestFailed, uiRequest, 0, sError);
}

void CDlgLiveUpdateV2::OnSize(void*, uint32_t uiRequest, uint64_t uiSize)
{
    Post(EEvent::Size, uiRequest, uiSize);
}

void CDlgLiveUpdateV2::OnFileComplete(void*, uint32_t uiRequest)
{
    Post(EEvent::FileComplete, uiRequest);
}

void CDlgLiveUpdateV2::OnProgress(void*, uint32_t uiRequest, uint64_t uiSoFar, uint64_t)
{
    Post(EEvent::Progress, uiRequest, uiSoFar);
}

// The signed list is the one text the dialog requests, so each reply line is a line of it.
void CDlgLiveUpdateV2::OnReplyLine(void*, uint32_t uiRequest, const std::string& sLine)
{
    Post(EEvent::ManifestLine, uiRequest, 0, sLine);
}

void CDlgLiveUpdateV2::OnRequestComplete(void*, uint32_t uiRequest)
{
    Post(EEvent::ManifestComplete, uiRequest);
}

void CDlgLiveUpdateV2::OnTransportUp()
{
    Post(EEvent::TransportUp, 0);
}

void CDlgLiveUpdateV2::OnTransportDown(const std::string& sReason)
{
    Post(EEvent::TransportDown, 0, 0, sReason);
}

LRESULT CDlgLiveUpdateV2::OnWorkerMsg(WPARAM, LPARAM)
{
    // Taken out of the message, the event lives until the handler ends. A payload of another type
    // is ignored.
    const TPayloadPtr pPayload = std::move(GetPayload());
    if (auto* pEvent = dynamic_cast<TEvent*>(pPayload.get())) {
        CFrameworkLock lock;
        OnEvent(*pEvent);
    }
    return 0;
}

void CDlgLiveUpdateV2::OnEvent(TEvent& event)
{
    // An answer for a request no longer pending (cancelled, answered or
    // failed) is dropped.
    const uint32_t uiHandle = event.uiHandle;
    // Matches an answer with a pending request and closes that request. With 7 pending, the first
    // answer for 7 clears it and passes; a second one finds 0 and is dropped.
    const auto take = [uiHandle](uint32_t& hPending) {
        if (uiHandle == 0 || hPending != uiHandle)
            return false;
        hPending = 0;
        return true;
    };
    switch (event.eEvent) {
    case EEvent::CheckFailed:
        // Both kinds of version check fail through the same callback; the handle tells which step
        // it was.
        if (take(m_hCheck))
            ShowError(WithTryAgain(LoadTranslatedString(IDS_CHECK_FAILED)));
        else if (take(m_hFileList))
            ShowError(WithTryAgain(LoadTranslatedString(IDS_NO_FILE_LIST)));
        break;
    case EEvent::UpdateAvailable:
        if (!take(m_hCheck))
            break;
        // Without write access the run ends here, with a notice and no file list.
        if (m_bReadOnly) {
            ShowUpdatesAvailable(FormatTranslatedString(IDS_NO_RIGHTS, GetProductName()), false);
            break;
        }
        ShowProgress(LoadTranslatedString(IDS_GETTING_LIST));
        RequestFileList();
        break;
    case EEvent::UpToDate:
        if (take(m_hCheck)) {
            ShowDone(FormatTranslatedString(IDS_UP_TO_DATE, GetProductName()));
            InstallFiles();
        }
        break;
    case EEvent::Directory:
        // Compared but not taken, as more answers follow under this handle.
        if (uiHandle == m_hFileList)
            m_sDirectory = "/" + event.sText;
        break;
    case EEvent::File:
        if (uiHandle == m_hFileList && event.pFile)
            AddFile(std::move(event.pFile));
        break;
    case EEvent::FilesComplete:
        if (take(m_hFileList))
            ProcessFileList();
        break;
    case EEvent::ManifestLine:
        if (uiHandle != m_hManifest)
            break;
        m_manifestLines.push_back(std::move(event.sText));
        // A reply that goes on past kMaxLines is cut off, so that it cannot grow without end; the
        // lines so far go to OnManifestComplete.
        if (m_manifestLines.size() > CUpdateManifest::kMaxLines) {
            m_pLinks->CancelRequest(m_hManifest);
            m_hManifest = 0;
            OnManifestComplete();
        }
        break;
    case EEvent::ManifestComplete:
        if (take(m_hManifest))
            OnManifestComplete();
        break;
    case EEvent::RequestFailed:
        // Four kinds of request share this callback. A failed packed size is no error yet: the
        // plain form is asked for next.
        if (take(m_hManifest)) {
            ShowError(WithTryAgain(LoadTranslatedString(IDS_NO_FILE_LIST)));
        } else if (take(m_hSizeZip)) {
            RequestSizeOf(m_uiCurrentRow, false);
        } else if (take(m_hSizePlain)) {
            ShowError(WithTryAgain(FormatTranslatedString(IDS_NO_SIZE, m_rows[m_uiCurrentRow]->pNewFile->sName)));
        } else if (take(m_hDownload)) {
            ShowError(
                WithTryAgain(FormatTranslatedString(IDS_NOT_DOWNLOADED, m_rows[m_uiCurrentRow]->pNewFile->sName)));
        }
        break;
    case EEvent::Size:
        // The item's bZipped, set along with the URL, tells ProcessSize which form answered.
        if (take(m_hSizeZip) || take(m_hSizePlain))
            ProcessSize(event.uiValue);
        break;
    case EEvent::Progress:
        // The download stays pending while it reports, so its handle is not taken.
        if (uiHandle == m_hDownload && uiHandle != 0)
            ProcessProgress(event.uiValue);
        break;
    case EEvent::FileComplete:
        if (take(m_hDownload))
            ProcessFileDownloaded();
        break;
    case EEvent::TransportUp:
        // Transport notices count only while StartUpdate waits; later ones are ignored.
        // OnInitDialog found the folder writable before that wait began, so the file list is
        // requested without another test.
        if (!m_bWaitingForVtp || !IsWindowVisible())
            break;
        m_bWaitingForVtp = false;
        ShowProgress(LoadTranslatedString(IDS_STARTING));
        m_bCheckOnly = false;
        RequestFileList();
        break;
    case EEvent::TransportDown:
        if (!m_bWaitingForVtp || !IsWindowVisible())
            break;
        m_bWaitingForVtp = false;
        ShowError(WithTryAgain(LoadTranslatedString(IDS_NO_CONNECTION)));
        break;
    }
}

} // namespace Zeq::Ng
