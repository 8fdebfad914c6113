#include "platform/TextCodec.h"
#include "platform/instance/Broadcast.h"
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

UINT CZeriDarevoDlg::GetProtocolMessageV2()
{
    static const UINT uiMessage = RegisterWindowMessage("zeridarevo protocol v2");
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
    const TPayloadPtr pPayload = std::move(GetPayload());
    THandOver handOver;
    TCommandLineHandOver carried;
    if (const auto* pValue = dynamic_cast<const TBroadcastValue*>(pPayload.get());
        pValue != nullptr && DecodeHandOver(pValue->sValue, carried)) {
        handOver = {true, carried.sNumber, carried.sSmsNumber, carried.sSmsText};
    }
    m_handOvers.push_back(std::move(handOver));
    // A question is open: this one follows once it is answered.
    if (m_bHandingOver)
        return 0;
    m_bHandingOver = true;
    while (!m_handOvers.empty()) {
        const THandOver next = std::move(m_handOvers.front());
        m_handOvers.erase(m_handOvers.begin());
        HandOver(next);
    }
    m_bHandingOver = false;
    return 0;
}

void CZeriDarevoDlg::HandOver(const THandOver& handOver)
{
    // A stored value is taken before the question, so a hand-over that
    // arrives meanwhile is its own; a carried one empties only the stored
    // value it wrote, not a later start's.
    const auto take = [&handOver](const char* pszName, const std::string& sCarried) {
        if (!handOver.bCarried || ReadHandOverValue(pszName) == sCarried)
            WriteHandOverValue(pszName, "");
    };
    const std::string sStoredNumber = handOver.bCarried ? handOver.sNumber : ReadHandOverValue("TempNumber");
    SetDialNumber(CommandService::RemoveHandOverPrefix(sStoredNumber, "callto"));
    const std::string sNumber = GetDialNumber();
    if (!sNumber.empty()) {
        BringToFront();
        take("TempNumber", handOver.sNumber);
        if (ConfirmOutsideCall(sNumber)) {
            CCallControl::TCallRequest request;
            request.sDestination = sNumber;
            GetCallControl().StartCall(request);
        }
    }
    const std::string sSmsNumbers = handOver.bCarried ? handOver.sSmsNumber : ReadHandOverValue("TempSmsNumber");
    const std::string sSmsText = handOver.bCarried ? handOver.sSmsText : ReadHandOverValue("TempSmsMessage");
    if (!sSmsNumbers.empty() && !sSmsText.empty()) {
        BringToFront();
        take("TempSmsNumber", handOver.sSmsNumber);
        take("TempSmsMessage", handOver.sSmsText);
        if (ConfirmOutsideSms(sSmsNumbers, sSmsText))
            SendSms(sSmsNumbers, "", "", Utf8ToUtf16(sSmsText), nullptr, nullptr);
    }
}

LRESULT CZeriDarevoDlg::OnProtocolMessageV2(WPARAM, LPARAM)
{
    SetDialNumber(CommandService::RemoveHandOverPrefix(ReadHandOverValue("TempNumberV2"), "voipto"));
    if (!GetDialNumber().empty()) {
        RequestChargeInfo();
        WriteHandOverValue("TempNumberV2", "");
    }
    return 0;
}

LRESULT CZeriDarevoDlg::OnStopForSetup(WPARAM, LPARAM)
{
    ExitApplication(kSetupExitCode, "User is running setup", false);
    return 0;
}

} // namespace Zeq::Ng
