/*
 * Handles the registered messages by which another program reaches the running client: two hand
 * over numbers or short messages, the third ends the client for a setup program. Values come
 * either inside the broadcast's payload or from stored hand-over values. The first message puts
 * its calls and short messages to the confirmations, while the second only sets the dial number
 * and requests the charge.
 */
#include "framework/core/ZeqBase.h"
#include "platform/instance/Broadcast.h"
#include "ui/app/MainWindowConfirmations.h"
#include "ui/app/CommandServiceWords.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/app/base/StartupCommandLine.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Platform;

namespace {

constexpr int32_t kSetupExitCode = 19;

} // namespace

UINT CZeriDarevoDlg::GetProtocolMessage()
{
    // The text is the contract with the sender: both sides must register the same string to get
    // the same message number.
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

LRESULT CZeriDarevoDlg::OnProtocolMessage(WPARAM, LPARAM)
{
    const TPayloadPtr pPayload = std::move(GetPayload());
    THandOver handOver;
    TCommandLineHandOver carried;
    // A missing payload, one of another type or one that cannot be decoded leaves handOver at its
    // defaults.
    if (const auto* pValue = dynamic_cast<const TBroadcastValue*>(pPayload.get());
        pValue != nullptr && DecodeHandOver(pValue->sValue, carried)) {
        handOver = {true, carried.sNumber, carried.sSmsNumber, carried.sSmsText};
    }
    HandOver(handOver);
    return 0;
}

void CZeriDarevoDlg::HandOver(const THandOver& handOver)
{
    // The stored values are taken at once, so that a later start's are
    // its own; a carried one empties only the stored value it wrote. The
    // questions come in the order of the hand-overs.
    const auto take = [&handOver](const char* pszName, const std::string& sCarried) {
        // If "123" was carried but a later start has stored "456" meanwhile, the stored value
        // stays for that start's own message.
        if (!handOver.bCarried || ReadHandOverValue(pszName) == sCarried)
            WriteHandOverValue(pszName, "");
    };
    const std::string sStoredNumber = handOver.bCarried ? handOver.sNumber : ReadHandOverValue("TempNumber");
    const std::string sHanded = CommandService::RemoveHandOverPrefix(sStoredNumber, "callto");
    const std::string sTarget = CommandService::CleanOutsideCallTarget(sHanded);
    if (sTarget.empty() && !sHanded.empty()) {
        CZeqBase::GetInstance().Log("Handed-over number refused: it holds control characters or no digits");
        // A refused number is taken as well; otherwise the next message without a payload would
        // read and refuse it again.
        take("TempNumber", handOver.sNumber);
    }
    SetDialNumber(sTarget);
    const std::string sNumber = GetDialNumber();
    if (!sNumber.empty()) {
        BringToFront();
        take("TempNumber", handOver.sNumber);
        CMainWindowConfirmations::TCall call;
        call.sDestination = sNumber;
        m_pConfirmations->Ask(std::move(call));
    }
    const std::string sSmsNumbers = handOver.bCarried ? handOver.sSmsNumber : ReadHandOverValue("TempSmsNumber");
    const std::string sSmsText = handOver.bCarried ? handOver.sSmsText : ReadHandOverValue("TempSmsMessage");
    // A short message needs both numbers and text. With either missing, nothing is asked and the
    // stored values stay.
    if (!sSmsNumbers.empty() && !sSmsText.empty()) {
        BringToFront();
        take("TempSmsNumber", handOver.sSmsNumber);
        take("TempSmsMessage", handOver.sSmsText);
        m_pConfirmations->Ask(CMainWindowConfirmations::TSms {sSmsNumbers, "", sSmsText});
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
    // False skips the question and counts the exit as an automatic stop.
    ExitApplication(kSetupExitCode, "User is running setup", false);
    return 0;
}

} // namespace Zeq::Ng
