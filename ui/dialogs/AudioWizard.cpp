/*
 * Runs a five-page wizard whose pages are child dialogs laid over one area of the frame.
 * OnInitDialog creates the pages and fills m_pages in page order; from then on every change of
 * page goes through ShowPage, which swaps the windows, calls the neighbouring pages to leave and
 * passes the chosen devices on. The names given to SetSettings are replaced by the user's choices
 * when the finish page is shown. OnPaint draws the frame around the pages from the current page
 * index.
 */
#include "ui/dialogs/AudioWizard.h"

#include "client/kernel/TranslatedStrings.h"
#include "desktop/ApplicationServices.h"
#include "desktop/translation/Translator.h"
#include "platform/ui/Controls.h"
#include "platform/ui/PaintDc.h"
#include "platform/ui/SysColors.h"
#include "ui/dialogs/DialogItemPlace.h"
#include "ui/skin/SkinDocument.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

BEGIN_MESSAGE_MAP(CAudioWizard, CDialog)
ON_BN_CLICKED(kNextButton, OnNext)
ON_BN_CLICKED(kBackButton, OnBack)
ON_BN_CLICKED(kDoNotShowCheck, OnDoNotShow)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CAudioWizard::CAudioWizard(CWnd* pParent)
    : CDialog(IDD, pParent)
{
}

void CAudioWizard::SetTestFactory(const CAudioWizardPage::TTestFactory& factory)
{
    m_speakerPage.SetTestFactory(factory);
    m_microphonePage.SetTestFactory(factory);
    m_verifyPage.SetTestFactory(factory);
}

// Before the window exists the values are just stored for OnInitDialog and ShowPage to use. With
// the window open, the tests are created anew and the recording length is passed on at once, while
// the device names reach a page when ShowPage next opens it.
void CAudioWizard::SetSettings(const std::string& sMicrophone, const std::string& sSpeaker, const std::string& sRing,
    int32_t iSeconds, bool bNoAudio)
{
    m_sMicrophone = sMicrophone;
    m_sSpeaker = sSpeaker;
    m_sRing = sRing;
    m_iSeconds = iSeconds;
    m_bNoAudio = bNoAudio;
    if (GetSafeHwnd() == kNoWindow)
        return;
    m_speakerPage.CreateTest();
    m_microphonePage.CreateTest();
    m_verifyPage.SetRecordSeconds(iSeconds);
}

// Gives nullptr for an index out of range, and also for a valid one until OnInitDialog has filled
// the array.
CAudioWizardPage* CAudioWizard::GetPage(int iIndex) const
{
    return iIndex >= 0 && iIndex < kPageCount ? m_pages[static_cast<size_t>(iIndex)] : nullptr;
}

void CAudioWizard::PlacePage(CAudioWizardPage& page)
{
    CentreOverItem(*this, page, kTabControl);
}

bool CAudioWizard::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The pages lie over the tab control as the dialog's own children, so
    // that the frame's background shows through them.
    CAudioWizardPage& welcome = m_bNoAudio ? static_cast<CAudioWizardPage&>(m_noAudioPage) : m_welcomePage;
    // Just one of the two welcome pages gets a window, and it becomes page 0. The choice is made
    // once, here.
    welcome.Create(m_bNoAudio ? CAudioWizardNoAudioWelcome::IDD : CAudioWizardWelcomeDlg::IDD, this);
    m_speakerPage.Create(CAudioWizardSpeakerSetupDlg::IDD, this);
    m_microphonePage.Create(CAudioWizardMicrophoneSetupDlg::IDD, this);
    m_verifyPage.Create(CAudioWizardVerifySetupDlg::IDD, this);
    m_finishPage.Create(CAudioWizardFinishDlg::IDD, this);
    if (CWnd* pCheck = GetDlgItem(kDoNotShowCheck))
        pCheck->ShowWindow(m_bNoAudio ? SW_SHOW : SW_HIDE);
    m_pages = {&welcome, &m_speakerPage, &m_microphonePage, &m_verifyPage, &m_finishPage};
    for (CAudioWizardPage* pPage : m_pages) {
        PlacePage(*pPage);
        pPage->ShowWindow(SW_HIDE);
    }
    if (IApplicationServices* pApp = GetApplicationServices())
        pApp->SetDialogIcons(*this);
    UpdateData(false);
    GetTranslator().TranslateWindow(this, false);
    m_header.SetFont(GetFont());
    m_verifyPage.SetRecordSeconds(m_iSeconds);
    m_picture.LoadFromResource(kPicture, "PNG");
    HBITMAP hPanel = nullptr;
    if (SkinDocument::GetInstance().LoadSkinImage("GettingStarted.png", &hPanel))
        m_panel.Attach(hPanel);
    // ShowPage treats m_iPage as the page being left. If ShowPage(2) was called before the window
    // existed, m_iPage is 2; it is set to 0 and page 2 is then opened the normal way, with its
    // devices set.
    const int iStart = m_iPage;
    m_iPage = 0;
    ShowPage(iStart);
    return true;
}

// An index out of range is ignored. The order inside matters: the old page is hidden while m_iPage
// still names it, and the new one is shown before its case below activates it.
void CAudioWizard::ShowPage(int iIndex)
{
    if (iIndex < 0 || iIndex >= kPageCount)
        return;
    if (GetSafeHwnd() == kNoWindow) {
        m_iPage = iIndex;
        return;
    }
    m_pages[static_cast<size_t>(m_iPage)]->ShowWindow(SW_HIDE);
    m_iPage = iIndex;
    CAudioWizardPage& page = *m_pages[static_cast<size_t>(m_iPage)];
    PlacePage(page);
    page.ShowWindow(SW_SHOW);
    CWnd* pBack = GetDlgItem(kBackButton);
    pBack->EnableWindow(iIndex != 0);
    SetDlgItemText(kNextButton, LoadTranslatedString(iIndex == kFinishPage ? kFinishString : kNextString));
    // The cases depend on the page being opened, not on the direction. A page can be reached from
    // either side, so case 2 calls both the speaker page and the verify page to leave. The result
    // of CanLeavePage is not used, so a page cannot hold the user back.
    switch (iIndex) {
    case 0:
        m_speakerPage.CanLeavePage(CChildDialog::kForward);
        break;
    case 1:
        m_speakerPage.SetDevices(m_sMicrophone, m_sSpeaker, m_sRing);
        m_microphonePage.CanLeavePage(CChildDialog::kForward);
        m_speakerPage.OnPageActivated();
        break;
    case 2:
        m_speakerPage.CanLeavePage(CChildDialog::kForward);
        m_verifyPage.CanLeavePage(CChildDialog::kForward);
        // The speakers chosen on the page before play the voice back.
        m_microphonePage.SetDevices(m_sMicrophone, m_speakerPage.GetSpeaker());
        m_microphonePage.OnPageActivated();
        break;
    case 3:
        m_microphonePage.StopTest();
        // Both names come from the pages, because the members take over the user's choices no
        // earlier than on the finish page.
        m_verifyPage.SetDevices(m_microphonePage.GetMicrophone(), m_speakerPage.GetSpeaker());
        m_verifyPage.OnPageActivated();
        break;
    default:
        m_finishPage.SetHtmlText(LoadTranslatedString(kFinishHint));
        m_verifyPage.CanLeavePage(CChildDialog::kForward);
        m_sSpeaker = m_speakerPage.GetSpeaker();
        m_sRing = m_speakerPage.GetRing();
        m_sMicrophone = m_microphonePage.GetMicrophone();
        break;
    }
    // OnPaint picks the header by m_iPage, so without this the text of the page before would stay
    // on screen.
    const RECT header = ItemClientRect(*this, kHeaderArea);
    InvalidateRect(&header, true);
}

void CAudioWizard::OnNext()
{
    if (m_iPage == kFinishPage) {
        EndDialog(IDOK);
        return;
    }
    ShowPage(m_iPage + 1);
}

void CAudioWizard::OnBack()
{
    if (m_iPage > 0)
        ShowPage(m_iPage - 1);
}

// Runs on a click, so the flag stays false if the box is never touched.
void CAudioWizard::OnDoNotShow()
{
    m_bDoNotShowAgain = IsDlgButtonChecked(*this, kDoNotShowCheck) == BST_CHECKED;
}

// Tells Windows the background is done. OnPaint fills the window through a buffer, and erasing
// first would make it flicker.
bool CAudioWizard::OnEraseBkgnd(CDC*)
{
    return true;
}

void CAudioWizard::OnPaint()
{
    CPaintDC paint(this);
    CMemDC buffer(paint, this);
    CDC& dc = buffer.GetDC();
    PaintSidePanel(dc, *this, m_panel, kTabControl);
    m_picture.DrawAt(&dc, 5, 5);
    RECT header = ItemClientRect(*this, kHeaderArea);
    dc.SetBkMode(TRANSPARENT);
    CFont* pOldFont = dc.SelectObject(GetFont());
    // Page 0 has two headers: 884 in the no-audio variant, otherwise kHeaders[0], which is 838.
    // The later pages use the table in both variants.
    const uint32_t uiHeader = m_iPage == 0 && m_bNoAudio ? kNoAudioHeader : kHeaders[m_iPage];
    m_header.DrawHtml(dc, LoadTranslatedString(uiHeader), &header, 0);
    // The dialog's font must not stay selected in the buffer when the buffer is destroyed at the
    // end of the method.
    dc.SelectObject(pOldFont);
}

} // namespace Zeq::Ng
