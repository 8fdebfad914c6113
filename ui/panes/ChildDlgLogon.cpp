/*
 * Runs the log-on form: ShowLogon fills it from the name history and the host's stored account,
 * the handlers keep the boxes consistent, and Logon stores the account and asks the host to log
 * on. While the user works the controls hold the truth, so handlers call ReadControls to copy them
 * into the members and then act on the copies. SelectAccount and ApplyRememberChoices write the
 * members back to the controls. ShowLogon also subscribes the window to kernel states, and a
 * connecting state hides this pane and shows the progress pane.
 */
#include "ui/panes/ChildDlgLogon.h"

#include <cstdio>

#include "client/kernel/TranslatedStrings.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/ZeqBase.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/ui/KeyState.h"
#include "ui/panes/ChatDlg.h"
#include "ui/panes/ChildDlgStarting.h"
#include "util/LabelSettings.h"
#include "util/Registry.h"

namespace Zeq::Ng {

using namespace Platform;

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kErrorBackground = RGB(255, 255, 209);
constexpr COLORREF kGrey = RGB(160, 160, 160);
constexpr COLORREF kBlue = RGB(0, 102, 204);
constexpr const char* kHistorySection = "Usernames";
constexpr const char* kHistoryPrefix = "Name";

constexpr uint32_t IDS_USERNAME_CUE = 272;
constexpr uint32_t IDS_PASSWORD_CUE = 982;
constexpr uint32_t IDS_FORGET_ME_TIP = 983;
constexpr uint32_t IDS_ABOUT_TIP = 984;
constexpr uint32_t IDS_TERMS_TIP = 985;
constexpr uint32_t IDS_ENTER_USERNAME = 986;
constexpr uint32_t IDS_ENTER_PASSWORD = 987;
constexpr uint32_t IDS_USERNAME_TIP = 1131;
constexpr uint32_t IDS_PASSWORD_TIP = 1132;
constexpr uint32_t IDS_REMEMBER_TIP = 1133;
constexpr uint32_t IDS_AUTO_LOGON_TIP = 1134;
constexpr uint32_t IDS_LOGON_TIP = 1135;
constexpr uint32_t IDS_CANCEL_TIP = 1136;

// Resume codes of the power broadcast.
bool IsResume(WPARAM wParam)
{
    return wParam == 6 || wParam == 7 || wParam == 18;
}

// Kernel states in which the pane gives way to the progress pane.
bool IsConnectingState(WPARAM wParam)
{
    return wParam == 1 || wParam == 2 || wParam == 6;
}

} // namespace

// WM_CLOSE goes to an empty OnClose, so a close request leaves the pane as it is. The two remember
// boxes share one handler because the outcome depends on the state of both.
BEGIN_MESSAGE_MAP(CChildDlgLogon, COverlappedDlg)
    ON_WM_CLOSE()
    ON_MESSAGE(kStateMsg, OnConnectionState)
    ON_MESSAGE(kPowerMsg, OnPowerEvent)
    ON_BN_CLICKED(kLogonId, Logon)
    ON_CBN_EDITCHANGE(kUserNameId, OnUserNameEdited)
    ON_CBN_SELCHANGE(kUserNameId, OnUserNameChosen)
    ON_EN_CHANGE(kPasswordId, OnPasswordEdited)
    ON_BN_CLICKED(kRememberNameId, OnRememberClicked)
    ON_BN_CLICKED(kRememberPasswordId, OnRememberClicked)
    ON_BN_CLICKED(kAutoLogonId, OnAutoLogonClicked)
    ON_STN_CLICKED(kAboutId, OnAbout)
    ON_STN_CLICKED(kTermsId, OnTerms)
    ON_STN_CLICKED(kForgetMeId, OnForgetMe)
END_MESSAGE_MAP()

CChildDlgLogon::CChildDlgLogon(IMainWindow& mainWindow, ILogonPaneHost& host, IProfileStore& profile,
    CChildDlgStarting& progress, CWnd* pParent)
    : COverlappedDlg(mainWindow, kTemplateId, pParent)
    , m_host(host)
    , m_progress(progress)
    , m_userName(profile)
{
    m_background.LoadFromResource(kBackgroundImageId, "PNG");
}

CChildDlgLogon::~CChildDlgLogon()
{
    // Ends the subscription while the window handle still exists, since the base destructors run
    // after this one. A pane whose window was not created has no handle to unsubscribe.
    if (GetSafeHwnd() != kNoWindow)
        m_host.ListenToKernel(GetSafeHwnd(), kStateMsg, false);
}

void CChildDlgLogon::DoDataExchange(CDataExchange* pDX)
{
    COverlappedDlg::DoDataExchange(pDX);
    DDX_Control(pDX, kErrorId, m_error);
    DDX_Control(pDX, kUserNameId, m_userName);
    DDX_Control(pDX, kPasswordId, m_password);
    DDX_Control(pDX, kRememberNameId, m_rememberName);
    DDX_Control(pDX, kRememberPasswordId, m_rememberPassword);
    DDX_Control(pDX, kAutoLogonId, m_autoLogon);
    DDX_Control(pDX, kAboutId, m_about);
    DDX_Control(pDX, kTermsId, m_terms);
    DDX_Control(pDX, kForgetMeId, m_forgetMe);
}

bool CChildDlgLogon::OnInitDialog()
{
    // Has to come first: the data exchange it triggers binds the control members that the lines
    // below style.
    COverlappedDlg::OnInitDialog();
    for (CSkinCheck* pCheck : {&m_rememberName, &m_rememberPassword, &m_autoLogon})
        pCheck->SetBkColor(kWhite);
    m_error.SetBkColor(kErrorBackground).SetBorder(true);
    m_error.ShowWindow(SW_HIDE);
    m_about.SetLinkColor(kGrey);
    m_terms.SetLinkColor(kGrey);
    m_forgetMe.SetLinkColor(kBlue);
    LOGFONT title {};
    // A negative height asks for the character height rather than the cell height, so the title
    // letters are 33 units high.
    title.lfHeight = -33;
    title.lfWeight = 400;
    std::snprintf(title.lfFaceName, sizeof(title.lfFaceName), "%s", "Arial");
    m_titleFont.CreateFontIndirect(&title);
    m_title.SetFont(&m_titleFont);
    SetToolTips();
    return true;
}

void CChildDlgLogon::SetToolTips()
{
    // A failed creation leaves the pane without tips, but OnInitDialog still succeeds.
    if (!m_toolTips.Create(this))
        return;
    m_toolTips.SetMaxTipWidth(10000);
    m_toolTips.AddTool(&m_userName, LoadTranslatedString(IDS_USERNAME_TIP));
    m_toolTips.AddTool(&m_password, LoadTranslatedString(IDS_PASSWORD_TIP));
    m_toolTips.AddTool(&m_rememberName, LoadTranslatedString(IDS_REMEMBER_TIP));
    // Starts with an empty text: SelectAccount and ApplyRememberChoices set the real tip once a
    // name and a password are both remembered, and blank it otherwise.
    m_toolTips.AddTool(&m_autoLogon, {});
    m_toolTips.AddTool(GetDlgItem(kLogonId), FormatTranslatedString(IDS_LOGON_TIP, GetProductName()));
    m_toolTips.AddTool(GetDlgItem(IDCANCEL), LoadTranslatedString(IDS_CANCEL_TIP));
    m_toolTips.AddTool(&m_forgetMe, LoadTranslatedString(IDS_FORGET_ME_TIP));
    m_toolTips.AddTool(&m_about, LoadTranslatedString(IDS_ABOUT_TIP));
    m_toolTips.AddTool(&m_terms, LoadTranslatedString(IDS_TERMS_TIP));
    m_toolTips.Activate(true);
}

void CChildDlgLogon::ShowLogon(const std::string& sError)
{
    if (m_progress.IsWindowVisible())
        m_progress.HideOverlapped();
    // A pane that is up with no error to report is left alone, so a repeated call does not
    // overwrite what the user is typing. With an error the whole refill below runs, and the fields
    // go back to the first remembered account.
    if (IsWindowVisible() && sError.empty())
        return;
    m_userName.SetCueBanner(LoadTranslatedString(IDS_USERNAME_CUE));
    m_password.SetCueBanner(LoadTranslatedString(IDS_PASSWORD_CUE));
    if (!m_frame.IsLoaded())
        m_frame.LoadFromResource(kFrameImageId, "PNG");
    m_userName.LoadHistory(kHistorySection, kHistoryPrefix);
    m_sUserName = m_userName.GetFirstEntry();
    // With an empty history the search finds nothing and the selection is cleared. The next line
    // sets the edit field in either case, so it agrees with m_sUserName.
    m_userName.SetCurSel(m_userName.FindStringExact(-1, m_sUserName));
    m_userName.SetWindowText(m_sUserName);
    SelectAccount(m_sUserName);
    // Subscribed before the user can start a log-on from the shown pane, so the first connecting
    // state reaches OnConnectionState.
    m_host.ListenToKernel(GetSafeHwnd(), kStateMsg, true);
    if (!sError.empty())
        ShowError(sError);
    ShowOverlapped();
    m_userName.SetFocus();
}

void CChildDlgLogon::ReadControls()
{
    // Overwrites the members from the controls. A handler that wants a field emptied must
    // therefore clear the member after this call, as OnUserNameEdited does with the password.
    m_sUserName = m_userName.GetWindowText();
    m_sPassword = m_password.GetWindowText();
    m_bRememberName = m_rememberName.GetCheck() == BST_CHECKED;
    m_bRememberPassword = m_rememberPassword.GetCheck() == BST_CHECKED;
    m_bAutoLogon = m_autoLogon.GetCheck() == BST_CHECKED;
}

void CChildDlgLogon::SelectAccount(const std::string& sUserName)
{
    const TLogonAccount account = m_host.SelectAccount(sUserName);
    // The three choices build on each other: without a stored name the password is ignored, and
    // without a password automatic log-on is off. For alice with an empty password and bAutoLogon
    // set, bHasPassword and bAutomatic are both false, so just the name box is ticked and the
    // automatic box is disabled.
    const bool bHasName = !account.sUserName.empty();
    const bool bHasPassword = bHasName && !account.sPassword.empty();
    const bool bAutomatic = bHasPassword && account.bAutoLogon;
    m_bRememberName = bHasName;
    m_sPassword = bHasPassword ? account.sPassword : std::string();
    m_bRememberPassword = bHasPassword;
    m_bAutoLogon = bAutomatic;
    m_password.SetWindowText(m_sPassword);
    m_rememberName.SetCheck(bHasName ? BST_CHECKED : BST_UNCHECKED);
    m_rememberPassword.SetCheck(bHasPassword ? BST_CHECKED : BST_UNCHECKED);
    m_rememberPassword.EnableWindow(bHasName);
    m_autoLogon.SetCheck(bAutomatic ? BST_CHECKED : BST_UNCHECKED);
    m_autoLogon.EnableWindow(bHasName && bHasPassword);
    m_toolTips.UpdateTipText(bHasName && bHasPassword ? LoadTranslatedString(IDS_AUTO_LOGON_TIP) : std::string(),
        &m_autoLogon);
    // Reads m_sUserName, not the argument, so a caller must set that member before calling
    // SelectAccount.
    LoadDisplayPicture();
}

void CChildDlgLogon::LoadDisplayPicture()
{
    // The picture's name comes from the registry: it must stay one plain
    // file name inside the picture folder, and the user name one key.
    std::string sName;
    std::string sFolder;
    std::string sError;
    std::string sBytes;
    CRegKey app;
    // The chain stops at the first failure, and its order matters: the user name is tested before
    // it becomes part of a key path, and the picture name before it becomes part of a file path.
    // For alice with the value "me" it reads alice\DisplayPicture and then me.png in the picture
    // folder. A user without a picture ends here too, with no message.
    const bool bLoaded = IsPlainName(m_sUserName) && OpenAppRegistryKey(app)
        && RegQueryString(app, m_sUserName + "\\DisplayPicture", "MyDisplayPicture", sName) && !sName.empty()
        && IsPlainName(sName + ".png") && GetFolder(EFolder::Data, sFolder, sError)
        && CreateFolders(sFolder + "/" + kOwnPictureFolder, sError)
        && ReadWholeFile(sFolder + "/" + kOwnPictureFolder + "/" + sName + ".png", sBytes, sError, kMaxPictureBytes)
        && m_picture.LoadFromMemory(sBytes.data(), sBytes.size());
    // Success keeps the bytes in the member without copying them. Failure drops the picture of the
    // user shown before, so it does not stay beside another name.
    if (bLoaded)
        m_sPictureBytes.swap(sBytes);
    else
        m_picture.Release();
    // No erase is needed, because Draw fills the whole client area itself.
    Invalidate(false);
}

void CChildDlgLogon::ApplyRememberChoices(bool bAutoLogon, bool bStore)
{
    // Works on the members, so ReadControls must have run. The history entry goes first, because
    // removing it needs the name that the next line clears.
    if (!m_bRememberName) {
        m_userName.RemoveFromHistory(m_sUserName);
        m_sUserName.clear();
        m_sPassword.clear();
        m_userName.SetWindowText({});
        m_password.SetWindowText({});
    }
    if (!m_bRememberPassword) {
        m_sPassword.clear();
        m_password.SetWindowText({});
    }
    m_rememberPassword.SetCheck(m_bRememberPassword ? BST_CHECKED : BST_UNCHECKED);
    m_rememberPassword.EnableWindow(m_bRememberName);
    // With the name cleared and the password box still ticked, bBoth is false: automatic log-on
    // goes off and is disabled, while the password box keeps its tick but is disabled as well.
    const bool bBoth = m_bRememberName && m_bRememberPassword;
    m_bAutoLogon = bAutoLogon && bBoth;
    m_autoLogon.SetCheck(m_bAutoLogon ? BST_CHECKED : BST_UNCHECKED);
    m_autoLogon.EnableWindow(bBoth);
    m_toolTips.UpdateTipText(bBoth ? LoadTranslatedString(IDS_AUTO_LOGON_TIP) : std::string(), &m_autoLogon);
    // A name or password that is not to be remembered is passed as an empty string, which replaces
    // what the host was given before.
    if (bStore)
        m_host.StoreAccount(m_bRememberName ? m_sUserName : std::string(),
            m_bRememberPassword ? m_sPassword : std::string(), m_bRememberPassword, m_bAutoLogon);
}

void CChildDlgLogon::Logon()
{
    ReadControls();
    // The host's Logon takes no arguments, so the typed name and password reach it through this
    // call, which must stay ahead of it. It also runs when a check below fails.
    m_host.StoreAccount(m_sUserName, m_sPassword, m_bRememberPassword, m_bAutoLogon);
    if (m_sUserName.empty()) {
        ShowError(LoadTranslatedString(IDS_ENTER_USERNAME));
    } else if (m_sPassword.empty()) {
        ShowError(LoadTranslatedString(IDS_ENTER_PASSWORD));
    } else {
        ShowError({});
        m_host.Logon();
    }
    // Follows a failed check too: bob without a password still enters the history if the name box
    // is ticked.
    if (m_bRememberName)
        m_userName.AddToHistory(m_sUserName);
    else
        m_userName.RemoveFromHistory(m_sUserName);
}

void CChildDlgLogon::ShowError(const std::string& sText)
{
    // An empty text is the request to hide the box. The edit handlers use it to withdraw an old
    // error as soon as the user changes something.
    if (sText.empty()) {
        m_error.ShowWindow(SW_HIDE);
        return;
    }
    m_error.SetText(sText);
    m_error.ShowWindow(SW_SHOW);
}

bool CChildDlgLogon::IsErrorShown() const
{
    // The handle is tested first because the control has no window until the dialog is created.
    return m_error.GetSafeHwnd() != kNoWindow && m_error.IsWindowVisible();
}

void CChildDlgLogon::OnUserNameEdited()
{
    ReadControls();
    // The password belongs to the name it was loaded for, so an edit of the name drops it together
    // with the two choices that depend on it. The name box keeps its tick, and nothing is stored
    // here.
    m_sPassword.clear();
    m_password.SetWindowText({});
    m_bRememberPassword = false;
    m_bAutoLogon = false;
    m_rememberPassword.SetCheck(BST_UNCHECKED);
    m_autoLogon.SetCheck(BST_UNCHECKED);
    m_autoLogon.EnableWindow(false);
    ShowError({});
}

void CChildDlgLogon::OnUserNameChosen()
{
    // The account shown before is left as it is stored: switching users
    // writes nothing.
    m_password.SetWindowText({});
    ReadControls();
    m_sPassword.clear();
    m_bRememberPassword = false;
    m_bAutoLogon = false;
    // The first false keeps automatic log-on off, the second skips StoreAccount. SelectAccount
    // below then sets the boxes from the chosen account.
    ApplyRememberChoices(false, false);
    const int iChosen = m_userName.GetCurSel();
    std::string sChosen;
    // With no selection the index is negative, and the name read from the edit field stands.
    if (iChosen >= 0 && m_userName.GetLBText(iChosen, sChosen) >= 0)
        m_sUserName = sChosen;
    m_userName.SetWindowText(m_sUserName);
    SelectAccount(m_sUserName);
    ShowError({});
}

void CChildDlgLogon::OnRememberClicked()
{
    ReadControls();
    // Automatic log-on comes on by itself as soon as both boxes are ticked, and goes off when
    // either is cleared.
    ApplyRememberChoices(m_bRememberName && m_bRememberPassword, true);
}

void CChildDlgLogon::OnAutoLogonClicked()
{
    ReadControls();
    // Passes the box's own state, so automatic log-on can be cleared alone. A tick without both
    // remember boxes is still undone by the call.
    ApplyRememberChoices(m_bAutoLogon, true);
}

void CChildDlgLogon::OnAbout()
{
    m_userName.SetFocus();
    m_host.ShowAbout();
}

void CChildDlgLogon::OnTerms()
{
    m_userName.SetFocus();
    m_host.OpenProviderLink(kTermsLinkType);
}

void CChildDlgLogon::OnForgetMe()
{
    ReadControls();
    // A failure is just logged: the history entry and the fields are cleared all the same.
    if (!m_host.ForgetUser(m_sUserName))
        CZeqBase::GetInstance().Log("Failed to delete user related info");
    m_userName.RemoveFromHistory(m_sUserName);
    m_sUserName.clear();
    m_sPassword.clear();
    m_userName.SetWindowText({});
    m_password.SetWindowText({});
    m_picture.Release();
    Invalidate(false);
    m_userName.SetFocus();
}

void CChildDlgLogon::OnCancel()
{
    Synchronization::CFrameworkLock lock;
    // Shift with Escape or Cancel just hides the pane. Without Shift either one ends the
    // application with kExitCode.
    if (IsKeyDown(VK_SHIFT))
        HideOverlapped();
    else
        m_host.ExitApplication(kExitCode, kExitReason);
}

LRESULT CChildDlgLogon::OnConnectionState(WPARAM wParam, LPARAM)
{
    // Other states change neither pane. The visibility tests make a second connecting state, such
    // as 2 after 1, have no further effect.
    if (IsConnectingState(wParam)) {
        if (IsWindowVisible())
            ShowWindow(SW_HIDE);
        if (!m_progress.IsWindowVisible())
            m_progress.ShowProgress({});
    }
    return 0;
}

LRESULT CChildDlgLogon::OnPowerEvent(WPARAM wParam, LPARAM)
{
    const int32_t iState = m_host.GetConnectionState();
    // The connecting states plus 7 count as busy, so a resume does not start a second log-on. Code
    // 7 in state 0 logs on, code 7 in state 2 does not.
    const bool bBusy = iState == 1 || iState == 2 || iState == 6 || iState == 7;
    if (IsResume(wParam) && !bBusy && m_autoLogon.GetCheck() == BST_CHECKED)
        Logon();
    return 1;
}

void CChildDlgLogon::Draw(CDC& dc)
{
    RECT client;
    GetClientRect(&client);
    // Painted first, so the area is covered even when the background image failed to load.
    dc.FillSolidRect(client, kWhite);
    if (m_background.IsLoaded())
        m_background.DrawStretched(&dc, 0, 0, client.Width(), client.Height());
    RECT title = client;
    title.left += 50;
    title.top += 25;
    dc.SetBkMode(TRANSPARENT);
    // The product name is escaped so that a character such as < or & in it is drawn as text, not
    // read as markup.
    m_title.DrawHtml(dc, "Log on to<BR><B>" + CHtmlDraw::Escape(GetProductName()) + "</B>", &title, 0);
    // The frame goes under the picture, which sits 6 pixels further in on both axes: 46 against 40
    // and 170 against 164.
    if (m_frame.IsLoaded())
        m_frame.DrawAt(&dc, kFramePos.x, kFramePos.y);
    if (m_picture.IsLoaded())
        m_picture.DrawStretched(&dc, kPicturePos.x, kPicturePos.y, kPictureSize, kPictureSize);
}

bool CChildDlgLogon::PreTranslateMessage(MSG* pMsg)
{
    // False lets the right-button press go on to normal dispatch without passing through the base
    // class's translation.
    if (pMsg->message == WM_RBUTTONDOWN)
        return false;
    return COverlappedDlg::PreTranslateMessage(pMsg);
}

} // namespace Zeq::Ng
