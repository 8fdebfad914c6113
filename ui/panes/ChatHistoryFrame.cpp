/*
 * Shows one contact's chat history in a frame with two buttons above an HTML view. ShowHistory
 * brings the style sheet up to date, works out the file's path, numbers the request and puts up a
 * loading page. StartRender then hands copies of the path and number to a worker thread, which
 * runs RenderChatHistoryFile and posts the page back as a message payload. OnRendered, on the UI
 * thread, shows that page or starts again if a newer request has come in. The request number and
 * the rendering flag are touched only on the UI thread, so they need no lock.
 */
#include "ui/panes/ChatHistoryFrame.h"

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <pugixml.hpp>

#include "client/kernel/AccountStore.h"
#include "client/kernel/SettingsZeriDarevo.h"
#include "client/kernel/TranslatedStrings.h"
#include "platform/Files.h"
#include "platform/ui/DesktopDialogs.h"
#include "platform/ui/Dialog.h"
#include "platform/xslt/XslTransform.h"
#include "ui/app/base/AppFolders.h"
#include "ui/app/base/AppTexts.h"
#include "ui/app/base/DesktopFunctions.h"
#include "ui/app/base/WindowPositions.h"
#include "ui/panes/ChatHistory.h"
#include "ui/panes/ChatHistoryAppend.h"
#include "ui/panes/ChatHistoryStyleSheet.h"
#include "util/RegistryKey.h"

namespace Zeq::Ng {
namespace {

// The prefix of the registry values that hold the window's place, such as MessageHistoryDX for the
// width. Changing it loses the places users have kept.
constexpr const char* kPlacementName = "MessageHistory";
constexpr int kButtonRowHeight = 30;
constexpr int kButtonWidth = 110;
constexpr int kButtonHeight = 24;
constexpr int kMargin = 3;
constexpr Platform::UINT kRenderedMsg = Platform::WM_APP + 1;
// The opening Log tag must end within this many bytes, or a file over the limit is refused instead
// of cut.
constexpr size_t kHistoryHeadBytes = 64 * 1024;
// The line break is part of the match, so a cut history begins at the start of a whole message
// element.
constexpr std::string_view kMessageStart = "\r\n<Message ";
constexpr std::string_view kHistoryEnd = "\r\n</Log>";

// A page the renderer made, for the request it was made for.
struct TRenderedPage : Platform::TPayload
{
    // Compared with m_uiRequest in OnRendered to tell a current page from an outdated one.
    uint32_t uiRequest = 0;
    std::string sHtml;
};

// The href of the first style sheet instruction, as this program writes it
// ("xml:stylesheet") or as the standard spells it.
bool FindStyleSheetHref(const pugi::xml_document& document, std::string& sHref)
{
    for (const pugi::xml_node node : document.children()) {
        const std::string_view sName = node.name();
        if (node.type() != pugi::node_pi || (sName != "xml:stylesheet" && sName != "xml-stylesheet"))
            continue;
        const std::string_view sValue = node.value();
        const size_t pos = sValue.find("href=");
        if (pos == std::string_view::npos || pos + 5 >= sValue.size())
            return false;
        // With "href='a.xsl'" at pos 0 the quote is at 5 and the closing one at 11, so the name
        // starts at 6 and is 11 - 0 - 6 = 5 characters long. The closing quote must be the same
        // character as the opening one.
        const char cQuote = sValue[pos + 5];
        const size_t end = sValue.find(cQuote, pos + 6);
        if ((cQuote != '\'' && cQuote != '"') || end == std::string_view::npos)
            return false;
        sHref = sValue.substr(pos + 6, end - pos - 6);
        return true;
    }
    return false;
}

std::string FolderOf(const std::string& sPath)
{
    const size_t slash = sPath.rfind('/');
    // A file directly under the root gives an empty folder, which still works because the caller
    // adds "/" before the name.
    return slash == std::string::npos ? std::string(".") : sPath.substr(0, slash);
}

// What the view shows for a history it cannot show.
std::string ErrorPage(const std::string& sPath, const std::string& sError)
{
    std::string sHtml = "<html><body><p>";
    // Path and error text are escaped because they become part of an HTML page, where a "<" or "&"
    // in them would be read as markup.
    AppendXmlEscaped(sHtml, sPath, false);
    sHtml += "</p><p>";
    AppendXmlEscaped(sHtml, sError, false);
    sHtml += "</p></body></html>";
    return sHtml;
}

bool ReadPart(int iFd, std::string& sOut, size_t uiBytes, off_t offset)
{
    sOut.resize(uiBytes);
    size_t uiDone = 0;
    while (uiDone < uiBytes) {
        // pread may return fewer bytes than asked for, so the loop goes on from where it stopped.
        // Reaching the end of the file early counts as a failure, just as an error does.
        const ssize_t iRead = ::pread(iFd, sOut.data() + uiDone, uiBytes - uiDone, offset + static_cast<off_t>(uiDone));
        if (iRead <= 0)
            return false;
        uiDone += static_cast<size_t>(iRead);
    }
    return true;
}

// A file of up to uiMaxBytes whole; a bigger one laid out as the writer lays
// it out as its head and the newest messages that fit. uiFileBytes: the
// file's size when it was cut, else 0.
bool ReadHistory(const std::string& sPath, size_t uiMaxBytes, std::string& sXml, size_t& uiFileBytes,
    std::string& sError)
{
    uiFileBytes = 0;
    Platform::CFileDescriptor file = Platform::OpenFile(sPath, Platform::EOpenMode::Read, sError);
    struct stat info {};
    if (!file.IsOpen() || ::fstat(file.Get(), &info) != 0)
        return false;
    const auto uiSize = static_cast<size_t>(info.st_size);
    // Small files need no particular layout; the checks below apply only to a file that has to be
    // cut.
    if (uiSize <= uiMaxBytes)
        return Platform::ReadWholeFile(sPath, sXml, sError, uiMaxBytes);
    std::string sHead;
    std::string sTail;
    const auto tooBig = [&] {
        sError = sPath + " is larger than " + std::to_string(uiMaxBytes) + " bytes";
        return false;
    };
    // The prologue test comes first so that compare is given a position inside sHead. The head
    // read may hold messages too; it is trimmed to the Log tag below.
    if (!ReadPart(file.Get(), sHead, std::min(kHistoryHeadBytes, uiMaxBytes), 0)
        || !sHead.starts_with(kChatHistoryPrologue) || sHead.compare(kChatHistoryPrologue.size(), 5, "<Log ") != 0)
        return tooBig();
    const size_t uiTagEnd = sHead.find('>', kChatHistoryPrologue.size());
    // A Log element closed in its own tag has no messages, so there is nothing to cut.
    if (uiTagEnd == std::string::npos || sHead[uiTagEnd - 1] == '/')
        return tooBig();
    sHead.resize(uiTagEnd + 1);
    // The tail gets what the head leaves of the limit. With a limit of 4000, a head of 150 and a
    // file of 6000 bytes, it is the 3850 bytes from offset 2150. As the file is larger than the
    // limit, the tail starts beyond the head and no byte is taken twice.
    const size_t uiTailBytes = uiMaxBytes - sHead.size();
    if (!ReadPart(file.Get(), sTail, uiTailBytes, static_cast<off_t>(uiSize - uiTailBytes))
        || !sTail.ends_with(kHistoryEnd))
        return tooBig();
    // The tail usually starts in the middle of a message. What comes before the first whole one is
    // dropped, so head and tail together form well-formed XML again.
    const size_t uiFirst = sTail.find(kMessageStart);
    if (uiFirst == std::string::npos)
        return tooBig();
    sXml = sHead + sTail.substr(uiFirst);
    uiFileBytes = uiSize;
    return true;
}

// The note above a history shown in part, at the start of the body. This
// note and the loading page have no translated texts: they stay English.
void AddShownInPartNote(std::string& sHtml, size_t uiFileBytes)
{
    // Rounded up to whole megabytes: 5000 bytes are given as 1 MB, and one byte over 4 MB as 5 MB.
    const std::string sNote = "<p>This message history is too large to show whole (" +
        std::to_string((uiFileBytes + (1 << 20) - 1) >> 20) + " MB): only its newest messages are shown.</p>";
    const size_t uiBody = sHtml.find("<body");
    const size_t uiBodyEnd = uiBody == std::string::npos ? std::string::npos : sHtml.find('>', uiBody);
    // Without a body tag the note goes to the very start of the page.
    sHtml.insert(uiBodyEnd == std::string::npos ? 0 : uiBodyEnd + 1, sNote);
}

std::string LoadingPage()
{
    return "<html><body><p>Loading the message history...</p></body></html>";
}

} // namespace

bool RenderChatHistoryFile(const std::string& sPath, std::string& sHtml, std::string& sError, size_t uiMaxBytes)
{
    std::string sXml;
    size_t uiFileBytes = 0;
    if (!ReadHistory(sPath, uiMaxBytes, sXml, uiFileBytes, sError))
        return false;
    // Done before both the parse and the transform, so that the two see the same UTF-8 text.
    sXml = ChatHistoryToUtf8(sXml);
    pugi::xml_document document;
    std::string sHref;
    // Only the prologue matters here; the transform reads the whole file.
    document.load_buffer(sXml.data(), sXml.size(), pugi::parse_pi);
    // The name comes from the file's content, so it must be a plain file name: one with a path in
    // it could lead to a file outside the history's folder.
    if (!FindStyleSheetHref(document, sHref) || !Platform::IsPlainName(sHref)) {
        sError = "the file names no style sheet beside it";
        return false;
    }
    std::string sStyleSheet;
    // The style sheet has a limit of its own; a small uiMaxBytes cuts the history but does not
    // stop the style sheet from loading.
    if (!Platform::ReadWholeFile(FolderOf(sPath) + "/" + sHref, sStyleSheet, sError, kMaxChatHistoryBytes))
        return false;
    if (!Platform::TransformXml(sXml, sStyleSheet, sHtml, sError))
        return false;
    if (uiFileBytes != 0)
        AddShownInPartNote(sHtml, uiFileBytes);
    return true;
}

BEGIN_MESSAGE_MAP(CChatHistoryFrame, Platform::CWnd)
    ON_WM_SIZE()
    ON_WM_CLOSE()
    ON_MESSAGE(Platform::WM_SHOWWINDOW, OnShowWindowMessage)
    ON_COMMAND(ID_CHATHISTORY_REFRESH, OnRefresh)
    ON_COMMAND(ID_CHATHISTORY_DELETE, OnDeleteHistory)
    ON_MESSAGE(kRenderedMsg, OnRendered)
END_MESSAGE_MAP()

CChatHistoryFrame::~CChatHistoryFrame()
{
    // Waits for a render still under way, so the thread does not outlive the frame.
    m_renderer.Join();
}

bool CChatHistoryFrame::CreateFrame()
{
    using namespace Platform;
    if (!CreateEx(0, "ZdChatHistoryFrame", "", WS_CAPTION | WS_THICKFRAME, RECT {0, 0, 750, 500}, nullptr, 0))
        return false;
    const DWORD dwButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
    // The children are made with empty rectangles and get their places from OnSize below. The pane
    // must exist before the view, which is created inside it.
    if (!m_refresh.Create("Button", "", dwButton, RECT {}, this, ID_CHATHISTORY_REFRESH)
        || !m_delete.Create("Button", "", dwButton, RECT {}, this, ID_CHATHISTORY_DELETE)
        || !m_pane.Create("ZdChatHistoryView", "", WS_CHILD | WS_VISIBLE | WS_BORDER, RECT {}, this, 0xE900)
        || !m_view.Create(m_pane)) {
        DestroyWindow();
        return false;
    }
    m_view.SetLinkHandler([](const std::string& sUrl) { OpenUrl(sUrl); });
    Retranslate();
    RECT client;
    GetClientRect(&client);
    // Called by hand because a size message that arrives while the window is being created finds
    // no pane yet, and OnSize then does nothing.
    OnSize(SIZE_RESTORED, client.Width(), client.Height());
    DropOldSizeValues();
    return true;
}

void CChatHistoryFrame::ShowHistory(const std::string& sContact)
{
    // Kept even when there is no window yet, as Refresh and the caption use it later.
    m_sContact = sContact;
    SetCaption();
    if (GetSafeHwnd() == Platform::kNoWindow)
        return;
    // The result is ignored: false can also mean that the sheet was already current.
    WriteStyleSheet(false);
    if (!GetContactFilePath(m_sRenderPath))
        return;
    // From here on a page still being rendered is outdated, and OnRendered will not show it. If
    // requests 2 and 3 come while 1 is rendered, 1's page is dropped, 3 is rendered next and 2
    // never is.
    ++m_uiRequest;
    m_view.SetHtml(LoadingPage());
    ShowWindow(Platform::SW_SHOWNORMAL);
    if (!m_bRendering)
        StartRender();
}

void CChatHistoryFrame::StartRender()
{
    // The last renderer posted its page before it ended.
    m_renderer.Join();
    std::string sError;
    // The thread gets copies and no pointer to the frame, so ShowHistory may change the path and
    // number while it runs.
    m_bRendering = m_renderer.Start(
        "ChatHistoryView",
        [hWnd = GetSafeHwnd(), sPath = m_sRenderPath, uiRequest = m_uiRequest] {
            auto pPage = std::make_unique<TRenderedPage>();
            pPage->uiRequest = uiRequest;
            std::string sRenderError;
            if (!RenderChatHistoryFile(sPath, pPage->sHtml, sRenderError))
                pPage->sHtml = ErrorPage(sPath, sRenderError);
            // The message takes over the page; the worker does not touch it afterwards.
            Platform::PostMessage(hWnd, kRenderedMsg, 0, 0, std::move(pPage));
        },
        sError);
    // No message will come from a thread that did not start, so the error replaces the loading
    // page here.
    if (!m_bRendering)
        m_view.SetHtml(ErrorPage(m_sRenderPath, sError));
}

Platform::LRESULT CChatHistoryFrame::OnRendered(Platform::WPARAM, Platform::LPARAM)
{
    // Cleared before StartRender, which sets it again, so IsLoading stays true for callers while
    // an outdated page gives way to the next render.
    m_bRendering = false;
    const auto* pPage = dynamic_cast<const TRenderedPage*>(GetPayload().get());
    if (pPage == nullptr)
        return 0;
    if (pPage->uiRequest != m_uiRequest)
        StartRender();
    else
        m_view.SetHtml(pPage->sHtml);
    return 0;
}

void CChatHistoryFrame::Refresh()
{
    ShowHistory(m_sContact);
}

void CChatHistoryFrame::Retranslate()
{
    m_refresh.SetWindowText(LoadTranslatedString(628));
    m_delete.SetWindowText(LoadTranslatedString(629));
    SetCaption();
}

bool CChatHistoryFrame::WriteStyleSheet(bool bForce)
{
    std::string sFolder;
    if (!GetUserDataFolder(GetAccountStore().GetUserName(), sFolder))
        return false;
    return WriteChatHistoryStyleSheet(sFolder, bForce, GetSettingsZeriDarevo());
}

void CChatHistoryFrame::DropOldSizeValues()
{
    CRegistryKey key;
    if (!key.OpenAppSubKey(kWindowPositionsSection))
        return;
    key.DeleteValue("MessageHistoryWidth");
    key.DeleteValue("MessageHistoryHeight");
}

void CChatHistoryFrame::OnSize(Platform::UINT, int iWidth, int iHeight)
{
    if (m_pane.GetSafeHwnd() == Platform::kNoWindow)
        return;
    m_refresh.MoveWindow(kMargin, kMargin, kButtonWidth, kButtonHeight);
    // Refresh covers x from 3 to 113, so Delete starts at 2 * 3 + 110 = 116.
    m_delete.MoveWindow(2 * kMargin + kButtonWidth, kMargin, kButtonWidth, kButtonHeight);
    // A client height of 500 leaves 470 for the pane; one below the button row gives 0 rather than
    // a negative height.
    m_pane.MoveWindow(0, kButtonRowHeight, iWidth, std::max(0, iHeight - kButtonRowHeight));
}

// Closing only hides the frame; it lives as long as the main window.
void CChatHistoryFrame::OnClose()
{
    ShowWindow(Platform::SW_HIDE);
}

Platform::LRESULT CChatHistoryFrame::OnShowWindowMessage(Platform::WPARAM wParam, Platform::LPARAM)
{
    // Without a kept place it opens in the middle of the screen, not at the
    // corner where it was made, with its title bar out of reach.
    if (wParam != 0 && !RestoreWindowPosition(this, kPlacementName, true))
        CentreOnWorkArea(this);
    else if (wParam == 0)
        SaveWindowPosition(this, kPlacementName, true);
    return 0;
}

void CChatHistoryFrame::OnDeleteHistory()
{
    const std::string sText = FormatTranslatedString(627, m_sContact);
    // The second button, No, is the default, so pressing Enter by habit deletes nothing.
    if (AppMessageBox(this, sText, nullptr, Platform::MB_YESNO | Platform::MB_DEFBUTTON2) != Platform::IDYES)
        return;
    std::string sPath;
    // The journal goes too, since it describes bytes of the deleted file and the next writer would
    // look for it. Files already missing are no error.
    if (GetContactFilePath(sPath)) {
        ::unlink(sPath.c_str());
        ::unlink(ChatHistoryJournalPath(sPath).c_str());
    }
    ShowWindow(Platform::SW_HIDE);
}

bool CChatHistoryFrame::GetContactFilePath(std::string& sPath) const
{
    // The same function the history itself offers for its path, so viewer and writer agree on the
    // name made from a contact.
    return CChatHistory::GetFilePath(GetAccountStore().GetUserName(), m_sContact, sPath);
}

void CChatHistoryFrame::SetCaption()
{
    // ShowHistory sets the contact before it checks for a window, so this may run without one.
    if (GetSafeHwnd() != Platform::kNoWindow)
        SetWindowText(FormatTranslatedString(630, m_sContact));
}

} // namespace Zeq::Ng
