/*
 * Runs one chat window, from opening its sessions to ending them. The constructor records a
 * contact or an existing call, and OnInitDialog binds the controls, starts the missing sessions
 * and fills caption and pictures. Received messages pass from OnSessionEvent to ReceiveMessage,
 * typed lines through OnSend; both end in the transcript and the history. m_bWriting and one timer
 * control the writing notices. m_bConnected follows session events and the logged-on state, and
 * when it turns false the sessions end.
 */
#include "ui/panes/ChatDlg.h"

#include "client/kernel/ConnectionState.h"
#include "client/kernel/KernelNotifications.h"
#include "client/kernel/SettingsZeriDarevo.h"
#include "client/kernel/TranslatedStrings.h"
#include "client/stores/DisplayPicture.h"
#include "desktop/ApplicationServices.h"
#include "desktop/translation/Translator.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/LocalTime.h"
#include "platform/ui/KeyState.h"
#include "platform/ui/LocaleText.h"
#include "platform/ui/ScrollBars.h"
#include "platform/ui/session/WindowAttention.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "ui/panes/ChatHistory.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {
namespace {

constexpr Platform::UINT_PTR kWritingTimer = 1;
constexpr uint16_t kInfoWriting = 1;
constexpr uint32_t kTypeSessionAnswer = 302;
constexpr int kStatusBarHeight = 20;
constexpr int kMinWidth = 500;
constexpr int kMinHeight = 375;
constexpr uint32_t IDS_LAST_MESSAGE_RECEIVED = 198;
constexpr uint32_t IDS_IS_WRITING = 271;
constexpr uint32_t IDS_OWN_PICTURE = 679;
constexpr uint32_t IDS_CONTACT_PICTURE = 680;
constexpr Platform::UINT kDefaultPicture = 896;

// The history file of the contact took no line: too large to read whole and
// not of the writer's layout. No translated text exists for this notice.
std::string HistoryTooLargeText(const std::string& sContact)
{
    return "The message history for " + sContact + " is too large: this message was not added to it.";
}

// A picture control as the stored contact pictures load into it.
class CPictureControlTarget : public IDisplayPictureImage
{
public:
    // Holds just a reference, so the control must outlive the target. SetContactPicture makes one
    // on the stack for a single load.
    explicit CPictureControlTarget(CGdiImageCtrl& control)
        : m_control(control)
    {
    }
    bool LoadFromMemory(const uint8_t* pBytes, size_t uiSize) override
    {
        return m_control.LoadFromMemory(pBytes, uiSize);
    }

private:
    CGdiImageCtrl& m_control;
};

// The own picture file: its name comes from the settings and must stay one
// plain name inside the folder.
bool ReadOwnPictureFile(std::string& sBytes)
{
    const std::string sName = GetSettingsZeriDarevo().GetMyDisplayPicture();
    std::string sFolder;
    std::string sError;
    // The name is checked together with its extension, as it will stand in the path. The folder is
    // asked for last, so a missing or unsuitable name costs no lookup.
    if (sName.empty() || !Platform::IsPlainName(sName + ".png")
        || !Platform::GetFolder(Platform::EFolder::Data, sFolder, sError))
        return false;
    // The size limit is passed to the read. The error text is not used further: the caller shows
    // the default picture on any failure.
    return Platform::ReadWholeFile(
        sFolder + "/" + kOwnPictureFolder + "/" + sName + ".png", sBytes, sError, kMaxPictureBytes);
}

// The byte length of the first iMax characters of sText.
size_t CutAfterCharacters(const std::string& sText, int iMax)
{
    int iCount = 0;
    for (size_t i = 0; i < sText.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted. The result is
        // the offset where character iMax + 1 starts: with a limit of 2, an "a", a two-byte letter
        // and a "b" give 3, so no character is cut in half.
        if ((static_cast<unsigned char>(sText[i]) & 0xC0) != 0x80 && iCount++ == iMax)
            return i;
    }
    return sText.size();
}

// The length of text in an edit's positions: UTF-16 units, a line break
// (CR LF or LF) one.
int EditLength(std::string_view sText)
{
    int iLength = 0;
    for (size_t i = 0; i < sText.size(); ++i) {
        const auto uc = static_cast<unsigned char>(sText[i]);
        // A lead byte from 0xF0 starts a four-byte character, which takes two UTF-16 units. A CR
        // before an LF is passed over and the LF counts for both, so "a\r\n" has length 2.
        if ((uc & 0xC0) != 0x80 && !(uc == '\r' && i + 1 < sText.size() && sText[i + 1] == '\n'))
            iLength += uc >= 0xF0 ? 2 : 1;
    }
    return iLength;
}

// The caret after the last character.
void MoveCaretToEnd(Platform::CEdit& edit)
{
    const int iEnd = EditLength(edit.GetWindowText());
    edit.SetSel(iEnd, iEnd);
}

CVoipSignalingMessageV2 ChatLine(const std::string& sText)
{
    CVoipSignalingMessageV2 message;
    // The flag marks the text part as present; ReceiveMessage looks at the text only when it is
    // set.
    message.HasChatTextV1 = true;
    message.ChatTextV1.sChatText = sText;
    return message;
}

} // namespace

BEGIN_MESSAGE_MAP(CChatDlg, Platform::CDialog)
    ON_COMMAND(IDC_CHAT_SEND, OnSend)
    ON_COMMAND(IDC_CHAT_CALL, OnCall)
    ON_EN_CHANGE(IDC_CHAT_INPUT, OnInputChange)
    ON_WM_TIMER()
    ON_WM_CLOSE()
    ON_WM_DESTROY()
    ON_WM_SIZE()
    ON_MESSAGE(kChatStateMsg, OnConnectionState)
    ON_MESSAGE(kChatKernelMsg, OnKernelNotification)
    ON_MESSAGE(kChatContactPictureMsg, OnContactPictureChanged)
    ON_MESSAGE(kChatOwnPictureMsg, OnOwnPictureChanged)
    ON_MESSAGE(Platform::WM_GETMINMAXINFO, OnGetMinMaxInfo)
END_MESSAGE_MAP()

CChatDlg::CChatDlg(IChatWindowHost& host, const std::string& sUserName, bool bSupport)
    : Platform::CDialog(IDD_CHAT)
    , m_host(host)
    , m_bSupport(bSupport)
    , m_sessions(host.GetChatSessionLink(bSupport))
{
    // -1 means that the contact has no session yet.
    m_sessions.AddSession(sUserName, -1);
}

CChatDlg::CChatDlg(IChatWindowHost& host, int32_t iCallId, bool bSupport)
    : Platform::CDialog(IDD_CHAT)
    , m_host(host)
    , m_bSupport(bSupport)
    , m_sessions(host.GetChatSessionLink(bSupport))
{
    // The user name is not known yet; OnInitDialog asks the host for it by the call id.
    m_sessions.AddSession("", iCallId);
}

bool CChatDlg::CreateAndShow()
{
    if (!Create(IDD_CHAT, nullptr))
        return false;
    ShowWindow(Platform::SW_SHOW);
    return true;
}

void CChatDlg::DoDataExchange(Platform::CDataExchange* pDX)
{
    Platform::CDialog::DoDataExchange(pDX);
    Platform::DDX_Control(pDX, IDC_CHAT_TRANSCRIPT, m_transcriptEdit);
    Platform::DDX_Control(pDX, IDC_CHAT_INPUT, m_input);
    Platform::DDX_Control(pDX, IDC_CHAT_CONTACT_PICTURE, m_contactPicture);
    Platform::DDX_Control(pDX, IDC_CHAT_OWN_PICTURE, m_ownPicture);
}

bool CChatDlg::OnInitDialog()
{
    // As in MFC, the base class runs DoDataExchange, which ties the member controls to their
    // windows, so they must not be used before this.
    Platform::CDialog::OnInitDialog();
    // Its own taskbar entry shows the program's icon.
    if (IApplicationServices* pApp = GetApplicationServices())
        pApp->SetDialogIcons(*this);
    // The status bar in a strip added below the template's area.
    Platform::RECT window;
    GetWindowRect(&window);
    // The window grows before the client area is read. The strip of 20 at client.bottom therefore
    // lies below the template's controls and covers none of them.
    MoveWindow(window.left, window.top, window.Width(), window.Height() + kStatusBarHeight);
    Platform::RECT client;
    GetClientRect(&client);
    m_statusBar.Create("msctls_statusbar32", "", Platform::WS_CHILD | Platform::WS_VISIBLE,
        Platform::RECT {0, client.bottom - kStatusBarHeight, client.right, client.bottom}, this, 0);
    // A right edge of -1 lets the single part run to the end of the bar.
    const int iWholeWidth = -1;
    m_statusBar.SetParts(1, &iWholeWidth);
    // The text areas stretch; the buttons stay at the lower right.
    constexpr int kStretch = CDialogResizer::ANCHOR_NEAR | CDialogResizer::ANCHOR_FAR;
    constexpr int kFollowFar = CDialogResizer::ANCHOR_FAR | CDialogResizer::ANCHOR_KEEP_SIZE;
    m_resizer.Init(this);
    m_resizer.SetAnchorById(IDC_CHAT_TRANSCRIPT, kStretch, kStretch);
    m_resizer.SetAnchorById(IDC_CHAT_INPUT, kStretch, kFollowFar);
    m_resizer.SetAnchorById(IDC_CHAT_SEND, kFollowFar, kFollowFar);
    m_resizer.SetAnchorById(IDC_CHAT_CALL, kFollowFar, kFollowFar);
    // Set by pointer, not by id, as the bar is not from the template; it must have been created
    // before this.
    m_resizer.SetAnchor(&m_statusBar, kStretch, kFollowFar);
    m_resizer.SetAnchorById(
        IDC_CHAT_CONTACT_PICTURE, kFollowFar, CDialogResizer::ANCHOR_NEAR | CDialogResizer::ANCHOR_KEEP_SIZE);
    m_resizer.SetAnchorById(IDC_CHAT_OWN_PICTURE, kFollowFar, kFollowFar);

    // The caption and the buttons; the status bar is still empty.
    GetTranslator().TranslateWindow(this, true);
    if (m_bSupport)
        GetDlgItem(IDC_CHAT_CALL)->ShowWindow(Platform::SW_HIDE);
    m_host.RegisterStateListener(true, GetSafeHwnd(), kChatStateMsg);
    m_sessions.StartMissingSessions();
    std::string sCaption = GetWindowText() + " - ";
    bool bFirst = true;
    // The records are changed here: a name found for a call id is stored in the record, where the
    // pictures, OnCall and the history later read it. With contacts bob and carol the caption ends
    // in " - bob, carol".
    for (TChatSessionInfo& record : m_sessions.GetRecords()) {
        if (record.sUserName.empty()) {
            std::string sDisplayName;
            m_host.GetSessionPeer(record.iCallId, record.sUserName, sDisplayName);
        }
        sCaption += (bFirst ? "" : ", ") + (m_bSupport ? SupportName() : record.sUserName);
        bFirst = false;
    }
    SetWindowText(sCaption);

    m_ownPicture.SetTooltipText(LoadTranslatedString(IDS_OWN_PICTURE).c_str());
    if (!m_bSupport) {
        LoadOwnPicture();
        // One control serves all the records, so with several contacts the last one's picture
        // stays visible.
        for (const TChatSessionInfo& record : m_sessions.GetRecords())
            SetContactPicture(record.sUserName);
    }
    return true;
}

void CChatDlg::SetContactPicture(const std::string& sUserName)
{
    CPictureControlTarget target(m_contactPicture);
    // A contact without a stored picture gets the default one, so the control does not keep the
    // picture of the previous contact.
    if (!LoadContactDisplayPicture(sUserName, target))
        m_contactPicture.LoadFromResource(kDefaultPicture, "PNG");
    m_contactPicture.Invalidate();
    m_contactPicture.SetTooltipText(FormatTranslatedString(IDS_CONTACT_PICTURE, sUserName).c_str());
    m_contactPicture.ShowWindow(Platform::SW_SHOW);
}

void CChatDlg::LoadOwnPicture()
{
    std::string sBytes;
    // Two failures lead to the default picture: the file cannot be read, or its bytes do not load
    // as an image.
    if (!ReadOwnPictureFile(sBytes) || !m_ownPicture.LoadFromMemory(sBytes.data(), sBytes.size()))
        m_ownPicture.LoadFromResource(kDefaultPicture, "PNG");
    m_ownPicture.ShowWindow(Platform::SW_SHOW);
}

Platform::LRESULT CChatDlg::OnContactPictureChanged(Platform::WPARAM, Platform::LPARAM lParam)
{
    const auto* psUserName = reinterpret_cast<const std::string*>(lParam);
    if (m_bSupport || psUserName == nullptr)
        return 0;
    for (const TChatSessionInfo& record : m_sessions.GetRecords()) {
        // Names are compared without regard to case, but the picture is loaded under the record's
        // own spelling.
        if (Platform::CompareTextNoCase(record.sUserName, *psUserName) == 0)
            SetContactPicture(record.sUserName);
    }
    return 0;
}

Platform::LRESULT CChatDlg::OnOwnPictureChanged(Platform::WPARAM, Platform::LPARAM)
{
    LoadOwnPicture();
    return 0;
}

bool CChatDlg::OnSessionEvent(uint32_t uiEvent, int32_t iCallId, const CVoipSignalingMessageV2* pMessage)
{
    switch (uiEvent) {
    case cseEnded:
        return true;
    case cseState3:
    case cseConnected:
    case cseState5:
        SetConnected(true);
        return true;
    case cseFailed:
        SetConnected(false);
        return true;
    case cseRequest:
    case cseOtherMessage:
    case cseChatData:
    case cseContactData:
    case cseMessage:
        // These events are about their message, so without one there is nothing to do and the
        // event counts as not handled.
        if (pMessage == nullptr)
            return false;
        ReceiveMessage(iCallId, *pMessage);
        // ReceiveMessage has run for any message by now. The result tells whether it carried
        // something this window shows: chat text or a writing notice.
        return pMessage->HasChatTextV1 || (pMessage->HasChatInfoV1 && pMessage->ChatInfoV1.uiValue == kInfoWriting);
    default:
        return false;
    }
}

void CChatDlg::ReceiveMessage(int32_t iCallId, const CVoipSignalingMessageV2& message)
{
    std::string sPeer;
    std::string sPeerName;
    m_host.GetSessionPeer(iCallId, sPeer, sPeerName);
    if (m_bSupport)
        sPeer = sPeerName = SupportName();
    // Comes before the text, so a message with both connects the window first. Result code 1
    // connects; another code disconnects, which also ends the sessions if the window was
    // connected.
    if (message.Header.uiMessageType == kTypeSessionAnswer && message.HasResultV1)
        SetConnected(message.ResultV1.uiResultCode == 1);
    if (message.HasChatTextV1) {
        ShowWindow(Platform::SW_SHOW);
        AddMessage(sPeer, sPeerName, message.ChatTextV1.sChatText);
        // LastMessageText formats this time, so both members must be set before the status bar is
        // written below. The flag also tells a later writing notice whether there is a time to go
        // back to.
        m_bMessageReceived = true;
        m_lastReceived = m_pfnNow(nullptr);
        bool bTooLarge = false;
        for (TChatSessionInfo& record : m_sessions.GetRecords()) {
            std::string sRecordPeer;
            std::string sIgnored;
            // Records without a session have no peer to ask for. The loop stops at the first
            // match, so the line is stored once even if two records have the same peer.
            if (record.iCallId == -1 || !m_host.GetSessionPeer(record.iCallId, sRecordPeer, sIgnored)
                || Platform::CompareTextNoCase(sRecordPeer, sPeer) != 0)
                continue;
            CChatHistory& history = m_host.GetChatHistory();
            // The writer's display name comes first and the reader's second; for a sent line
            // WriteSentLineToHistory passes them the other way round.
            history.AppendMessage(record.iHistoryId, m_host.GetOwnUserName(), sPeer, sPeerName,
                m_host.GetOwnDisplayName(), message.ChatTextV1.sChatText);
            bTooLarge = !history.GetFileTooLarge().empty();
            break;
        }
        // The notice about the history takes precedence over the time of the last message, which
        // would otherwise hide it.
        m_statusBar.SetText(bTooLarge ? HistoryTooLargeText(sPeer) : LastMessageText(), 0);
    }
    if (message.HasChatInfoV1 && message.ChatInfoV1.uiValue == kInfoWriting) {
        // The end of writing brings back the time of the last message, or clears the bar when none
        // was received yet.
        if (message.ChatInfoV1.bFlag)
            m_statusBar.SetText(FormatTranslatedString(IDS_IS_WRITING, sPeerName), 0);
        else
            m_statusBar.SetText(m_bMessageReceived ? LastMessageText() : std::string(), 0);
    }
}

void CChatDlg::OnSend()
{
    // Lines break with CR LF on the wire and in the history.
    std::string sText;
    for (const char c : m_input.GetWindowText()) {
        // An LF gets a CR unless one was just copied: "a\nb" becomes "a\r\nb", and "a\r\nb" stays
        // as it is.
        if (c == '\n' && (sText.empty() || sText.back() != '\r'))
            sText += '\r';
        sText += c;
    }
    // Nothing has been changed up to here, so Return in an empty field has no effect.
    if (sText.empty())
        return;
    // The line itself ends the writing: no stop notice.
    KillTimer(kWritingTimer);
    // Must be cleared before the field is emptied. That change reaches OnInputChange, which would
    // send a stop notice if the flag were still set.
    m_bWriting = false;
    m_input.SetWindowText("");
    const EChatDelivery eDelivery = m_sessions.SendToSessions(ChatLine(sText), true);
    // The mark for an undelivered line appears in the transcript alone; the history below gets the
    // text without it.
    AddMessage(m_host.GetOwnUserName(), m_host.GetOwnDisplayName(),
        eDelivery == EChatDelivery::Undelivered ? sText + kUndeliveredMark : sText);
    WriteSentLineToHistory(sText);
    GetDlgItem(IDC_CHAT_SEND)->EnableWindow(false);
    m_input.SetFocus();
}

void CChatDlg::WriteSentLineToHistory(const std::string& sText)
{
    const std::string sOwnName = m_bSupport ? SupportName() : m_host.GetOwnDisplayName();
    for (TChatSessionInfo& record : m_sessions.GetRecords()) {
        // Without a user name there is nobody to store the line under.
        if (record.sUserName.empty())
            continue;
        std::string sPeer = record.sUserName;
        std::string sPeerName = record.sUserName;
        // An open session gives the peer's current user and display name. Without one the record's
        // user name serves as both.
        if (record.iCallId != -1)
            m_host.GetSessionPeer(record.iCallId, sPeer, sPeerName);
        if (m_bSupport)
            sPeer = sPeerName = SupportName();
        CChatHistory& history = m_host.GetChatHistory();
        history.AppendMessage(record.iHistoryId, m_host.GetOwnUserName(), sPeer, sOwnName, sPeerName, sText);
        // Tested after each append, because it concerns that record's file. If several are too
        // large, the bar names the last one.
        if (!history.GetFileTooLarge().empty())
            m_statusBar.SetText(HistoryTooLargeText(sPeer), 0);
    }
}

void CChatDlg::AddMessage(const std::string& sUserName, const std::string& sDisplayName, const std::string& sText)
{
    // A missing display name falls back to the user name, so outside a support window the line
    // does not lose its sender when just one of the two is known.
    const std::string sShown = m_bSupport ? SupportName() : sDisplayName.empty() ? sUserName : sDisplayName;
    bool bTrimmed = false;
    // sAdded is just the new line. When older text was trimmed from the transcript, the edit no
    // longer matches it and needs the whole text again; otherwise appending is enough.
    const std::string sAdded = m_transcript.AddLine(m_pfnNow(nullptr), sUserName, sShown, sText, bTrimmed);
    // Appended at the end, so the edit keeps the rest of its text.
    if (bTrimmed)
        m_transcriptEdit.SetWindowText(m_transcript.GetText());
    else
        m_transcriptEdit.AppendText(sAdded);
    m_transcriptEdit.SendMessage(Platform::WM_VSCROLL, Platform::SB_BOTTOM);
    // A line the user may not see yet.
    Platform::IWindowAttention& attention = Platform::GetWindowAttention();
    // The sound and the flashing are left out while this window is in front, also for the user's
    // own lines, which come through here too.
    if (attention.GetForegroundWindow() != GetSafeHwnd()) {
        m_host.PlayNewLineSound();
        attention.Flash(*this);
    }
}

void CChatDlg::OnInputChange()
{
    const std::string sText = m_input.GetWindowText();
    // The limit counts characters, but the result is a byte offset, so it can be compared with
    // size() and used in substr.
    const size_t uiCut = CutAfterCharacters(sText, kMaxChatInputChars);
    if (uiCut < sText.size()) {
        // Its own change comes back here within the limit.
        m_input.SetWindowText(sText.substr(0, uiCut));
        MoveCaretToEnd(m_input);
        return;
    }
    const bool bEmpty = sText.empty();
    GetDlgItem(IDC_CHAT_SEND)->EnableWindow(!bEmpty);
    // The first character sends one start notice and emptying the field sends the stop. Each
    // change in between only restarts the timer, so steady typing sends nothing more and a pause
    // of kWritingTimeoutMs ends the writing.
    if (!m_bWriting && !bEmpty) {
        m_bWriting = true;
        SendWritingNotice(true);
        SetTimer(kWritingTimer, kWritingTimeoutMs);
    } else if (m_bWriting && bEmpty) {
        KillTimer(kWritingTimer);
        m_bWriting = false;
        SendWritingNotice(false);
    } else if (m_bWriting) {
        SetTimer(kWritingTimer, kWritingTimeoutMs);
    }
}

void CChatDlg::OnTimer(Platform::UINT_PTR uiId)
{
    if (uiId != kWritingTimer)
        return;
    // A window timer repeats until it is stopped. With the flag cleared below, the next change
    // that leaves text in the field counts as a new start.
    KillTimer(kWritingTimer);
    if (m_bWriting) {
        m_bWriting = false;
        SendWritingNotice(false);
    }
}

void CChatDlg::SendWritingNotice(bool bWriting)
{
    CVoipSignalingMessageV2 notice;
    // The same part, value and flag that ReceiveMessage reads on the other side; true starts the
    // notice and false ends it.
    notice.HasChatInfoV1 = true;
    notice.ChatInfoV1.uiValue = kInfoWriting;
    notice.ChatInfoV1.bFlag = bWriting;
    m_sessions.SendToSessions(notice, false);
}

void CChatDlg::SetConnected(bool bConnected)
{
    // Several events can report the same state. Returning here keeps a repeated connect from
    // pulling the focus to the input and a repeated failure from ending the sessions again.
    if (bConnected == m_bConnected)
        return;
    m_bConnected = bConnected;
    m_transcriptEdit.EnableWindow(bConnected);
    m_input.EnableWindow(bConnected);
    // Needs both a connection and text, so reconnecting with an empty field leaves the button
    // disabled.
    GetDlgItem(IDC_CHAT_SEND)->EnableWindow(bConnected && !m_input.GetWindowText().empty());
    if (bConnected)
        m_input.SetFocus();
    else
        m_sessions.EndSessions(kChatSessionEndReason);
}

void CChatDlg::SetContactAvailable(const std::string& sUserName, bool bAvailable)
{
    // Changes of contacts that are not in this window are ignored. For its own contacts just the
    // controls change: m_bConnected stays as it is and no session is ended here.
    if (!m_sessions.HasContact(sUserName))
        return;
    m_transcriptEdit.EnableWindow(bAvailable);
    m_input.EnableWindow(bAvailable);
    if (!bAvailable)
        GetDlgItem(IDC_CHAT_SEND)->EnableWindow(false);
}

bool CChatDlg::PreTranslateMessage(Platform::MSG* pMsg)
{
    // Handled before the base class, where the dialog's keyboard handling would take Return for a
    // button. Comparing the handle limits this to the input field.
    if (pMsg->message == Platform::WM_KEYDOWN && pMsg->wParam == Platform::VK_RETURN
        && pMsg->hwnd == m_input.GetSafeHwnd()) {
        if (!Platform::IsKeyDown(Platform::VK_SHIFT)) {
            OnSend();
            return true;
        }
        // Shift+Return: a line break at the end, within the limit.
        m_input.SetWindowText(m_input.GetWindowText() + "\r\n");
        // Replacing the whole text puts the caret at the start, so typing would otherwise go on
        // before the existing text.
        MoveCaretToEnd(m_input);
        return true;
    }
    return Platform::CDialog::PreTranslateMessage(pMsg);
}

void CChatDlg::OnCall()
{
    // One call for each record, so a window with two contacts starts two calls.
    for (const TChatSessionInfo& record : m_sessions.GetRecords())
        m_host.StartCall(record.sUserName);
}

void CChatDlg::OnClose()
{
    // The sessions end while the window still exists. The host is told last and gets a reference
    // to this window; nothing of the window is used here after that call.
    m_sessions.EndSessions(kChatSessionEndReason);
    KillTimer(kWritingTimer);
    DestroyWindow();
    m_host.OnChatWindowClosed(*this);
}

void CChatDlg::OnDestroy()
{
    // Also when the main window destroys the windows still open.
    m_host.RegisterStateListener(false, GetSafeHwnd(), 0);
    m_contactPicture.Clear();
    m_ownPicture.Clear();
    Default();
}

Platform::LRESULT CChatDlg::OnConnectionState(Platform::WPARAM wParam, Platform::LPARAM)
{
    // Leaving the logged-on state ends the sessions.
    SetConnected(wParam == static_cast<Platform::WPARAM>(LOGGED_ON));
    return 0;
}

Platform::LRESULT CChatDlg::OnKernelNotification(Platform::WPARAM wParam, Platform::LPARAM lParam)
{
    const auto* pChange = reinterpret_cast<const TKernelStatusPayload*>(lParam);
    // A change that does not say whether the contact can chat changes
    // nothing here.
    if (wParam != msgCONTACT_STATUS_CHANGE || pChange == nullptr || !pChange->bHasReachFlags)
        return 0;
    // SetContactAvailable checks whether the contact belongs to this window, so changes of the
    // whole contact list may arrive here.
    SetContactAvailable(pChange->sUserName, pChange->abReachFlags[0]);
    return 0;
}

void CChatDlg::OnSize(Platform::UINT, int, int)
{
    m_resizer.Resize();
    Default();
}

Platform::LRESULT CChatDlg::OnGetMinMaxInfo(Platform::WPARAM, Platform::LPARAM lParam)
{
    auto* pInfo = reinterpret_cast<Platform::MINMAXINFO*>(lParam);
    // Only the smallest size is set; the other limits stay as the system filled them in.
    pInfo->ptMinTrackSize = Platform::POINT {kMinWidth, kMinHeight};
    return 0;
}

std::string CChatDlg::GetStatusText() const
{
    return m_statusBar.GetText(0);
}

std::string CChatDlg::LastMessageText() const
{
    // The time goes in first and the date second, so the translated text must expect them in that
    // order.
    return FormatTranslatedString(IDS_LAST_MESSAGE_RECEIVED, Platform::FormatLocalTime("%H:%M", m_lastReceived),
        Platform::FormatLocalTime("%d-%m-%Y", m_lastReceived));
}

std::string CChatDlg::SupportName() const
{
    return GetProductName() + " Support staff";
}

} // namespace Zeq::Ng
