/*
 * Moves two idle times between the page's members and its edits, and draws the profile link. The
 * exchange binds the controls, OnInitDialog then translates and dresses them, and the sheet's
 * apply message runs the exchange again to read the edits. A click on the link goes to the main
 * window, if one was set.
 */
#include "ui/dialogs/OptionsPageGeneral.h"

#include "client/kernel/TranslatedStrings.h"
#include "desktop/MainWindow.h"
#include "desktop/translation/Translator.h"
#include "ui/dialogs/OptionsPageParts.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr UINT kProfileLinkText = 308;
constexpr UINT kOptionsPageGeneralTitleIds[] = {1087, 1088};
// Away, not available, the profile link.
constexpr TPagePicture kPictures[] = {{1537, 971}, {1288, 972}, {1289, 970}};
constexpr COLORREF kOptionsPageGeneralLinkColour = RGB(0, 0, 255);

} // namespace

BEGIN_MESSAGE_MAP(COptionsPageGeneral, COptionsPage)
ON_MESSAGE(COptionsPage::kApplyMsg, OnApply)
ON_NOTIFY(CStaticAdvanced::kClickNotification, COptionsPageGeneral::kProfileLink, OnProfileLink)
END_MESSAGE_MAP()

COptionsPageGeneral::COptionsPageGeneral()
    : COptionsPage(IDD)
{
}

void COptionsPageGeneral::DoDataExchange(CDataExchange* pDX)
{
    COptionsPage::DoDataExchange(pDX);
    for (size_t i = 0; i < m_titles.size(); ++i)
        DDX_Control(pDX, kOptionsPageGeneralTitleIds[i], m_titles[i]);
    DDX_Control(pDX, kProfileLink, m_profileLink);
    BindPagePictures(pDX, m_pictures, kPictures);
    // Cleared before the two numbers are read, so a field reported by an earlier attempt does not
    // linger after the user has corrected it.
    if (pDX->m_bSaveAndValidate)
        m_uiUnreadField = 0;
    ExchangeNumber(pDX, kAwayEdit, m_iAwayMinutes, m_uiUnreadField);
    ExchangeNumber(pDX, kNotAvailableEdit, m_iNotAvailableMinutes, m_uiUnreadField);
}

bool COptionsPageGeneral::OnInitDialog()
{
    // Goes first: the calls below work on controls that the exchange has bound.
    COptionsPage::OnInitDialog();
    GetTranslator().TranslateWindow(this, false);
    LoadPagePictures(m_pictures, kPictures);
    m_profileLink.SetText(FormatTranslatedString(kProfileLinkText, GetProductName()));
    m_profileLink.EnableWindow(true);
    m_profileLink.SetFontUnderline(true).SetTextColor(kOptionsPageGeneralLinkColour).SetLink(true, true);
    return true;
}

LRESULT COptionsPageGeneral::OnApply(WPARAM, LPARAM)
{
    UpdateData(true);
    return 0;
}

void COptionsPageGeneral::OnProfileLink(NMHDR*, LRESULT*)
{
    if (m_pMainWindow != nullptr)
        m_pMainWindow->OnPersonalProfile();
}

} // namespace Zeq::Ng
