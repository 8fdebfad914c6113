/*
 * Turns a click on a static text into a call of the main window's OnPersonalProfile. OnInitDialog
 * dresses the text as a link, and the message map routes its click notification to OnProfileLink.
 */
#include "ui/dialogs/OptionsPageCallerId.h"

#include "desktop/MainWindow.h"
#include "desktop/translation/Translator.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr UINT kOptionsPageCallerIdTitle = 1456;
constexpr UINT kOptionsPageCallerIdIcon = 1287;
constexpr UINT kOptionsPageCallerIdIconPng = 965;
constexpr COLORREF kLinkColour = RGB(0, 0, 255);

} // namespace

BEGIN_MESSAGE_MAP(COptionsPageCallerId, COptionsPage)
ON_NOTIFY(CStaticAdvanced::kClickNotification, COptionsPageCallerId::kProfileLink, OnProfileLink)
END_MESSAGE_MAP()

COptionsPageCallerId::COptionsPageCallerId()
    : COptionsPage(IDD)
{
}

void COptionsPageCallerId::DoDataExchange(CDataExchange* pDX)
{
    COptionsPage::DoDataExchange(pDX);
    DDX_Control(pDX, kOptionsPageCallerIdTitle, m_title);
    DDX_Control(pDX, kOptionsPageCallerIdIcon, m_icon);
    DDX_Control(pDX, kProfileLink, m_link);
}

bool COptionsPageCallerId::OnInitDialog()
{
    // Comes first because the lines below use m_icon and m_link, which DoDataExchange attaches to
    // their controls.
    COptionsPage::OnInitDialog();
    GetTranslator().TranslateWindow(this, false);
    m_icon.LoadFromResource(kOptionsPageCallerIdIconPng, "PNG");
    // A disabled window takes no mouse input, so the link has to be enabled.
    m_link.EnableWindow(true);
    m_link.SetFontUnderline(true).SetTextColor(kLinkColour).SetLink(true, true);
    return true;
}

void COptionsPageCallerId::OnProfileLink(NMHDR*, LRESULT*)
{
    if (m_pMainWindow != nullptr)
        m_pMainWindow->OnPersonalProfile();
}

} // namespace Zeq::Ng
