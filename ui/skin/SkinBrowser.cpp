/*
 * Shows a web page in a child window and hides that window while the page cannot be loaded.
 * Navigate stores the address and Load hands it to the browser view, whose error and completion
 * callbacks decide between showing the window and hiding it with a retry timer. The timer leads
 * back to Load, and the parent is told after each outcome.
 */
#include "ui/skin/SkinBrowser.h"

#include "framework/core/ZeqBase.h"
#include "ui/controls/ControlBase.h"
#include "ui/skin/SkinControlKinds.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

// The window the page lies in.
constexpr const char* kClassName = "ZeqSkinBrowser";

bool IsWebAddress(const std::string& sUrl)
{
    std::string sLower = sUrl.substr(0, 8);
    for (char& c : sLower)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return sLower.starts_with("http://") || sLower.starts_with("https://");
}

} // namespace

BEGIN_MESSAGE_MAP(CSkinBrowser, CWnd)
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CSkinBrowser::CSkinBrowser()
{
    RegisterControlClass(kClassName);
}

CSkinBrowser::~CSkinBrowser()
{
    DestroyWindow();
}

bool CSkinBrowser::Create(CWnd* pParent, const RECT& rect, UINT uiId)
{
    // Held locally until both windows exist, so a null m_pBrowser means there is no usable page;
    // the other methods test for that.
    std::unique_ptr<IBrowserView> pBrowser = CreateBrowserView();
    if (pBrowser == nullptr || !CWnd::Create(kClassName, "", WS_CHILD, rect, pParent, uiId))
        return false;
    if (!pBrowser->Create(*this, *this)) {
        DestroyWindow();
        return false;
    }
    m_pBrowser = std::move(pBrowser);
    return true;
}

void CSkinBrowser::OnDestroy()
{
    // The retry dies with the window; the page before it.
    KillTimer(kRetryTimer);
    m_pBrowser.reset();
    Default();
}

void CSkinBrowser::SetSilent(bool bSilent)
{
    if (m_pBrowser != nullptr)
        m_pBrowser->SetSilent(bSilent);
}

void CSkinBrowser::Navigate(const std::string& sUrl)
{
    // Drops a retry still waiting from the previous address.
    KillTimer(kRetryTimer);
    m_sUrl = sUrl;
    SetSilent(true);
    Load();
}

void CSkinBrowser::Load()
{
    if (m_pBrowser == nullptr)
        return;
    if (IsWebAddress(m_sUrl)) {
        m_pBrowser->Navigate(m_sUrl);
        return;
    }
    CZeqBase::GetInstance().Trace("CSkinBrowser: refused to load \"%s\": not a web address", m_sUrl.c_str());
    // A refused address takes the path of a failed load: the error sets the flag, and the
    // completion acts on it.
    OnNavigateError(m_sUrl, kNavigateRefused);
    OnNavigateComplete2(m_sUrl);
}

void CSkinBrowser::OnNavigateError(const std::string&, int)
{
    m_bNavigateError = true;
}

void CSkinBrowser::OnNavigateComplete2(const std::string&)
{
    if (m_bNavigateError) {
        ShowWindow(SW_HIDE);
        SetTimer(kRetryTimer, kRetryMs);
        // Cleared here so that the next attempt is judged on its own errors.
        m_bNavigateError = false;
        TellParentShownChanged();
        return;
    }
    ShowWindow(SW_SHOW);
    RefreshLayout();
    TellParentShownChanged();
}

void CSkinBrowser::TellParentShownChanged()
{
    // Built like a control notification: the low word holds this window's id, the high word the
    // code.
    if (CWnd* pParent = GetParent())
        pParent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), kSkinBrowserShownChanged),
            static_cast<LPARAM>(GetSafeHwnd()));
}

void CSkinBrowser::RefreshLayout()
{
    if (m_pBrowser == nullptr)
        return;
    m_pBrowser->Show(false);
    m_pBrowser->Show(true);
}

void CSkinBrowser::OnTimer(UINT_PTR uiIdEvent)
{
    if (uiIdEvent != kRetryTimer) {
        Default();
        return;
    }
    // Makes the timer fire once; only another failed load sets it again.
    KillTimer(kRetryTimer);
    Load();
}

} // namespace Zeq::Ng
