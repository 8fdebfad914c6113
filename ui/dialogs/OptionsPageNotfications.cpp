/*
 * Carries eight check boxes to and from the page's int members and dresses the page with
 * translated texts, pictures and bold group labels. DoDataExchange both binds the controls and
 * moves the values, in the direction the exchange object gives. OnInitDialog then works on the
 * bound controls, and OnApply answers kApplyMsg by reading the boxes back into the members.
 */
#include "ui/dialogs/OptionsPageNotfications.h"

#include "desktop/translation/Translator.h"
#include "ui/dialogs/OptionsPageParts.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr UINT kOptionsPageNotficationsTitle = 1145;
// Matched by position with m_groupLabels, which has room for four.
constexpr UINT kOptionsPageNotficationsGroupLabels[] = {1146, 1163, 1159, 1160};
// One beside each check box, in the order of the page.
constexpr TPagePicture kOptionsPageNotficationsPictures[] = {
    {1287, 977}, {1288, 964}, {1289, 976}, {1290, 980}, {1291, 981}, {1292, 979}, {1293, 978}, {1294, 990}};

} // namespace

BEGIN_MESSAGE_MAP(COptionsPageNotfications, COptionsPage)
ON_MESSAGE(COptionsPage::kApplyMsg, OnApply)
END_MESSAGE_MAP()

COptionsPageNotfications::COptionsPageNotfications()
    : COptionsPage(IDD)
{
}

void COptionsPageNotfications::DoDataExchange(CDataExchange* pDX)
{
    COptionsPage::DoDataExchange(pDX);
    DDX_Control(pDX, kOptionsPageNotficationsTitle, m_title);
    BindGroupLabels(pDX, m_groupLabels, kOptionsPageNotficationsGroupLabels);
    BindPagePictures(pDX, m_pictures, kOptionsPageNotficationsPictures);
    DDX_Check(pDX, kComesOnlineCheck, m_iComesOnline);
    DDX_Check(pDX, kCallMeCheck, m_iCallMe);
    DDX_Check(pDX, kAuthorizesMeCheck, m_iAuthorizesMe);
    DDX_Check(pDX, kIncomingCallCheck, m_iShowOnIncomingCall);
    DDX_Check(pDX, kOutgoingCallCheck, m_iShowOnOutgoingCall);
    DDX_Check(pDX, kErrorCheck, m_iShowOnError);
    DDX_Check(pDX, kHideOnConnectionCheck, m_iHideOnConnection);
    DDX_Check(pDX, kOnTopCheck, m_iOnTopWhenConnected);
}

bool COptionsPageNotfications::OnInitDialog()
{
    // This has to come first: the pictures and labels used below must already be bound to their
    // controls.
    COptionsPage::OnInitDialog();
    GetTranslator().TranslateWindow(this, false);
    LoadPagePictures(m_pictures, kOptionsPageNotficationsPictures);
    SetGroupLabelsBold(m_groupLabels);
    return true;
}

LRESULT COptionsPageNotfications::OnApply(WPARAM, LPARAM)
{
    // True means from the controls into the members.
    UpdateData(true);
    return 0;
}

} // namespace Zeq::Ng
