/*
 * A modeless dialog with one checkbox list, whose window is created by the first Show and reused
 * by later ones. Creation runs OnInitDialog, which needs the base class's data exchange to bind
 * m_list before it sets the images and styles. Filling the list is left to the caller through
 * GetList.
 */
#include "ui/import/dialog/IncomingContactsDlg.h"

#include "client/kernel/TranslatedStrings.h"
#include "platform/ui/ListCheckBoxes.h"
#include "ui/skin/base/BitmapFunctions.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr uint32_t IDS_YOU_RECEIVED_CONTACTS = 492;

} // namespace

CIncomingContactsDlg::CIncomingContactsDlg(CWnd* pParent) : CCaptionDialog(IDD, pParent) {}

CIncomingContactsDlg::~CIncomingContactsDlg()
{
    // Done here because m_list and m_images still exist while the destructor's body runs.
    if (GetSafeHwnd() != kNoWindow)
        DestroyWindow();
}

void CIncomingContactsDlg::Show()
{
    if (GetSafeHwnd() == kNoWindow && !Create(IDD, m_pParentWnd))
        return;
    ShowWindow(SW_SHOW);
}

bool CIncomingContactsDlg::OnInitDialog()
{
    CCaptionDialog::OnInitDialog();
    SetWindowText(LoadTranslatedString(IDS_YOU_RECEIVED_CONTACTS));
    if (m_images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 1)) {
        const HICON hIcon = LoadIconResource(kIcon);
        m_images.Add(hIcon);
        // The image list holds its own copy of the picture, so the loaded handle can go.
        DestroyIcon(hIcon);
        m_list.SetImageList(&m_images, LVSIL_SMALL);
    }
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
    return true;
}

void CIncomingContactsDlg::DoDataExchange(CDataExchange* pDX)
{
    CCaptionDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kListId, m_list);
}

} // namespace Zeq::Ng
