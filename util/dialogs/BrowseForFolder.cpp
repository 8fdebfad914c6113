/*
 * Runs the platform's folder dialog with the stored settings and decides whether the item it
 * returns is a usable folder. The pointer to the open dialog doubles as the state: the dialog's
 * callbacks set it and SelectFolder clears it after the run. Setters work only while it is null,
 * calls to the dialog only while it is set.
 */
#include "util/dialogs/BrowseForFolder.h"

#include "platform/ui/Resources.h"

namespace Zeq::Ng {
namespace {

// The tree always starts at the top of the file system.
constexpr const char* kFileSystemRoot = "/";

} // namespace

// An unknown title id leaves the title empty. The given root is overwritten, so another one has to
// be set through SetRoot afterwards.
CBrowseForFolder::CBrowseForFolder(Platform::CWnd* pOwner, const std::string& sRoot, Platform::UINT uiTitleId)
    : m_pOwner(pOwner)
    , m_sRoot(sRoot)
{
    SetTitle(uiTitleId);
    m_sRoot = kFileSystemRoot;
}

CBrowseForFolder::CBrowseForFolder(Platform::CWnd* pOwner, const std::string& sRoot, const std::string& sTitle)
    : m_sTitle(sTitle)
    , m_pOwner(pOwner)
    , m_sRoot(sRoot)
{
    m_sRoot = kFileSystemRoot;
}

// Pure virtual in the class, yet the body is required, because the destructors of derived classes
// call it.
CBrowseForFolder::~CBrowseForFolder() = default;

void CBrowseForFolder::SetOwner(Platform::CWnd* pOwner)
{
    if (m_pDialog == nullptr)
        m_pOwner = pOwner;
}

void CBrowseForFolder::SetRoot(const std::string& sRoot)
{
    if (m_pDialog == nullptr)
        m_sRoot = sRoot;
}

void CBrowseForFolder::SetFlags(Platform::UINT uiFlags)
{
    if (m_pDialog == nullptr)
        m_uiFlags = uiFlags;
}

void CBrowseForFolder::SetTitle(const std::string& sTitle)
{
    if (m_pDialog == nullptr)
        m_sTitle = sTitle;
}

bool CBrowseForFolder::SetTitle(Platform::UINT uiTitleId)
{
    // The signed comparison refuses 0 and also ids too large for an int.
    if (static_cast<int>(uiTitleId) < 1)
        return false;
    const std::string_view sText = Platform::FindResourceString(uiTitleId);
    if (sText.empty())
        return false;
    SetTitle(std::string(sText));
    return true;
}

bool CBrowseForFolder::SelectFolder()
{
    Platform::TFolderBrowseRequest request;
    // The dialog gets copies of the settings made before it opens.
    request.sTitle = m_sTitle;
    request.sRoot = m_sRoot;
    request.uiFlags = m_uiFlags;
    std::string sItem;
    const bool bChosen = Platform::GetFolderBrowser().BrowseForFolder(m_pOwner, request, *this, &sItem);
    bool bResult = false;
    if (bChosen) {
        // Reached only when an item was chosen, so a cancel keeps the earlier path. An item
        // without a leading "/", such as "Network", sets the display name but leaves the path
        // empty.
        m_sPath.clear();
        m_sDisplayName = sItem;
        if (!sItem.empty() && sItem.front() == '/') {
            m_sPath = sItem;
            bResult = true;
        }
    }
    // The run is over; a pointer kept here would block the setters and send later calls to a
    // closed dialog.
    m_pDialog = nullptr;
    return bResult;
}

void CBrowseForFolder::EnableOK(bool bEnable)
{
    if (m_pDialog != nullptr)
        m_pDialog->EnableOK(bEnable);
}

void CBrowseForFolder::SetSelection(const std::string& sPath)
{
    if (m_pDialog != nullptr)
        m_pDialog->SetSelection(sPath);
}

void CBrowseForFolder::SetStatusText(const std::string& sText)
{
    if (m_pDialog != nullptr)
        m_pDialog->SetStatusText(sText);
}

void CBrowseForFolder::OnInitialized(Platform::IFolderBrowseDialog& dialog)
{
    // Set before the hook runs, because OnInit may already select a folder or set the status text.
    m_pDialog = &dialog;
    OnInit();
}

void CBrowseForFolder::OnSelectionChanged(Platform::IFolderBrowseDialog& dialog, const std::string& sPath)
{
    m_pDialog = &dialog;
    OnSelChanged(sPath);
}

} // namespace Zeq::Ng
