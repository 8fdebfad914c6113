#include "platform/TextCodec.h"
#include "platform/ui/DesktopDialogs.h"
#include "platform/ui/Dialog.h"
#include "ui/app/CallControl.h"
#include "ui/app/CommandServiceWords.h"
#include "ui/app/MainWindowLinks.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/app/base/StartupCommandLine.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Platform;

namespace {

constexpr int32_t kSetupExitCode = 19;
// No is the default: Return alone never places a paid call.
constexpr UINT kConfirmStyle = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2;

} // namespace

UINT CZeriDarevoDlg::GetProtocolMessage()
{
    static const UINT uiMessage = RegisterWindowMessage("zeridarevo protocol");
    return uiMessage;
}

UINT CZeriDarevoDlg::GetStopForSetupMessage()
{
    static const UINT uiMessage = RegisterWindowMessage("Stop" + GetProductName() + "ForSetup");
    return uiMessage;
}

bool CZeriDarevoDlg::ConfirmOutsideCall(const std::string& sNumber)
{
    // A web page or another program may have handed the number over: a
    // paid call waits for the user.
    const std::string sText = "Call " + sNumber + "?\r\n\r\nThe number came from a link or another program.";
    return m_links.ShowMessageBox(this, sText, "Call", kConfirmStyle) == IDYES;
}

bool CZeriDarevoDlg::ConfirmOutsideSms(const std::string& sNumbers, const std::string& sText)
{
    const std::string sQuestion = "Send an SMS to " + sNumbers + "?\r\n\r\n" + sText
        + "\r\n\r\nThe SMS came from a link or another program and is charged at the rate for SMS to these numbers.";
    return m_links.ShowMessageBox(this, sQuestion, "Send SMS", kConfirmStyle) == IDYES;
}

LRESULT CZeriDarevoDlg::OnProtocolMessage(WPARAM, LPARAM)
{
    SetDialNumber(CommandService::RemoveHandOverPrefix(ReadHandOverValue("TempNumber"), "callto"));
    const std::string sNumber = GetDialNumber();
    if (!sNumber.empty()) {
        BringToFront();
        // Taken before the question, so a hand-over that arrives meanwhile
        // is its own.
        WriteHandOverValue("TempNumber", "");
        if (ConfirmOutsideCall(sNumber)) {
            CCallControl::TCallRequest request;
            request.sDestination = sNumber;
            GetCallControl().StartCall(request);
        }
    }
    const std::string sSmsNumbers = ReadHandOverValue("TempSmsNumber");
    const std::string sSmsText = ReadHandOverValue("TempSmsMessage");
    if (!sSmsNumbers.empty() && !sSmsText.empty()) {
        BringToFront();
        WriteHandOverValue("TempSmsNumber", "");
        WriteHandOverValue("TempSmsMessage", "");
        if (ConfirmOutsideSms(sSmsNumbers, sSmsText))
            SendSms(sSmsNumbers, "", "", Utf8ToUtf16(sSmsText), nullptr, nullptr);
    }
    return 0;
}

LRESULT CZeriDarevoDlg::OnStopForSetup(WPARAM, LPARAM)
{
    ExitApplication(kSetupExitCode, "User is running setup", false);
    return 0;
}

} // namespace Zeq::Ng
