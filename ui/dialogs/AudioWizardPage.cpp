/*
 * Gives the wizard's pages their shared life cycle, audio tests, meters and hint drawing. A page
 * obtains its test from MakeTest, which registers OnTestResult with the page's window handle; each
 * result then returns to that window as kTestResultMsg for the derived page to handle. Closing by
 * button, WM_CLOSE or WM_DESTROY calls the virtual StopWork, where a derived page ends its test or
 * sound.
 */
#include "ui/dialogs/AudioWizardPage.h"

#include "client/kernel/TranslatedStrings.h"
#include "desktop/translation/Translator.h"
#include "framework/core/FrameworkLock.h"
#include "platform/Folders.h"
#include "platform/ui/Controls.h"
#include "ui/dialogs/AudioDeviceList.h"
#include "ui/dialogs/DialogItemPlace.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

BEGIN_MESSAGE_MAP(CAudioWizardPage, CChildDialog)
ON_BN_CLICKED(kCloseButton, OnCloseButton)
ON_WM_CLOSE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CAudioWizardPage::CAudioWizardPage(UINT uiTemplateId, CWnd* pParent)
    : CChildDialog(uiTemplateId, pParent)
{
}

bool CAudioWizardPage::OnInitDialog()
{
    CChildDialog::OnInitDialog();
    GetTranslator().TranslateWindow(this, false);
    return true;
}

bool CAudioWizardPage::PreTranslateMessage(MSG* pMsg)
{
    // Enter and Escape are the wizard's: they end it, with IDOK or IDCANCEL.
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE))
        return false;
    return CChildDialog::PreTranslateMessage(pMsg);
}

void CAudioWizardPage::OnCloseButton()
{
    StopWork();
    EndDialog(IDOK);
}

void CAudioWizardPage::OnClose()
{
    StopWork();
    Default();
}

// StopWork can run a second time here after a close, so an override has to accept being called
// with nothing left to stop.
void CAudioWizardPage::OnDestroy()
{
    Default();
    StopWork();
}

std::unique_ptr<CAudioTest> CAudioWizardPage::MakeTest()
{
    std::unique_ptr<CAudioTest> pTest = m_testFactory ? m_testFactory() : std::make_unique<CAudioTest>();
    // The handle is copied at this moment, so the page's window has to exist before a test is
    // made.
    pTest->Initialize(&CAudioWizardPage::OnTestResult, static_cast<uintptr_t>(GetSafeHwnd()));
    return pTest;
}

bool CAudioWizardPage::IsInitialized(const CAudioTest* pTest)
{
    // The framework lock is held just for this query and is released before the caller acts on the
    // answer.
    Synchronization::CFrameworkLock lock;
    return pTest != nullptr && pTest->IsInitialized();
}

void CAudioWizardPage::OnTestResult(uintptr_t uiUser, uint32_t uiCode, uint32_t uiValue)
{
    // The code and the value travel in the message itself; a page that is
    // gone loses nothing.
    Platform::SendNotifyMessage(static_cast<HWND>(uiUser), kTestResultMsg, uiCode, uiValue);
}

void CAudioWizardPage::SetUpMeter(CSkinProgressCtrl& meter)
{
    meter.SetRange(kMeterMinimum, kMeterMaximum, kMeterThreshold);
    ResetMeter(meter);
}

void CAudioWizardPage::ResetMeter(CSkinProgressCtrl& meter)
{
    // A meter whose window does not exist yet is skipped; SetUpMeter still sets its range.
    if (meter.GetSafeHwnd() != kNoWindow)
        meter.SetPos(kMeterMinimum);
}

void CAudioWizardPage::DrawHint(CDC& dc, CHtmlDraw& html, UINT uiArea, uint32_t uiString)
{
    RECT area = ItemClientRect(*this, uiArea);
    html.DrawHtml(dc, LoadTranslatedString(uiString), &area, 0);
}

int32_t FindWizardDevice(uint32_t uiKind, std::string sName)
{
    // sName is a copy, so a change FindAudioDevice makes to its argument does not reach the page's
    // stored name.
    return FindAudioDevice(uiKind, sName);
}

std::string GetWizardRecordingPath()
{
    std::string sFolder;
    std::string sError;
    if (!GetFolder(EFolder::State, sFolder, sError))
        return {};
    return sFolder + "/" + CAudioWizardPage::kRecordingName;
}

} // namespace Zeq::Ng
