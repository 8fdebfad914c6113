/*
 * Reads a call's details from the kernel into the update for its list row, and gives unnamed calls
 * a contact's name. ReadCallRow branches on the call's kind: click-to-call rows are named by their
 * two numbers, others through CallRowName, and both pass their status through TakeStatus.
 * UpdateCallerNames works apart from this and writes names back to the kernel.
 */
#include "ui/panes/ActiveCallRows.h"

#include <cctype>

#include "client/kernel/TranslatedStrings.h"
#include "ui/panes/CallStatusText.h"

namespace Zeq::Ng {

namespace {

constexpr int32_t kKindClick2Call = 3;
constexpr uint32_t IDS_PHONE_TO_PHONE = 617;

bool EqualsIgnoringCase(const std::string& sLeft, const std::string& sRight)
{
    if (sLeft.size() != sRight.size())
        return false;
    // std::tolower is undefined for negative values other than EOF, so the casts are needed where
    // char is signed and a byte is above 127.
    for (size_t i = 0; i < sLeft.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(sLeft[i])) != std::tolower(static_cast<unsigned char>(sRight[i])))
            return false;
    return true;
}

void TakeStatus(TCallRowUpdate& update, const std::string& sStatus, int32_t iEndCause)
{
    TCallStatusLines lines = SplitCallStatusText(sStatus, iEndCause);
    update.sStatusLine1 = std::move(lines.sLine1);
    update.sStatusLine2 = std::move(lines.sLine2);
    // Assigned only when the status has a link; otherwise update.link keeps its constructed value.
    if (lines.bHasLink)
        update.link = std::move(lines.sLink);
    update.bAccountLink = lines.bAccountLink;
}

std::string CallRowName(IActiveCallKernel& kernel, int32_t iCallId, std::string& sPictureUser)
{
    std::string sDisplayName;
    std::string sUserName;
    if (kernel.GetCallOtherPartyName(iCallId, sUserName)) {
        // This user is shown by user name without a contact lookup, and sPictureUser stays as the
        // caller passed it.
        if (EqualsIgnoringCase(sUserName, kEchoTestUser)) {
            sDisplayName = sUserName;
        } else {
            sDisplayName = kernel.GetContactDisplayName(sUserName);
            sPictureUser = sUserName;
        }
    }
    std::string sNumber;
    std::string sName;
    kernel.GetCallNumberAndName(iCallId, sNumber, sName, nullptr);
    // With a number, the contact's display name is preferred to the call's own name: "Bob" and
    // "123" give "Bob (123)". With no name the number stands alone, and with no number the name
    // does.
    if (!sNumber.empty() && !sDisplayName.empty())
        return sDisplayName + " (" + sNumber + ")";
    if (!sNumber.empty() && !sName.empty())
        return sName + " (" + sNumber + ")";
    if (!sNumber.empty())
        return sNumber;
    return sDisplayName.empty() ? sName : sDisplayName;
}

} // namespace

TCallRowUpdate ReadCallRow(IActiveCallKernel& kernel, int32_t iCallId)
{
    TCallRowUpdate update;
    std::string sRate;
    kernel.GetCallChargeText(iCallId, sRate);
    kernel.GetCallDurationText(iCallId, update.sDuration);
    kernel.GetCallStartTimeText(iCallId, update.sStartTime, true);
    if (kernel.GetCallKind(iCallId) == kKindClick2Call) {
        std::string sASide;
        std::string sBSide;
        kernel.GetClick2CallNumbers(iCallId, sASide, sBSide);
        update.sName = FormatTranslatedString(IDS_PHONE_TO_PHONE, sASide, sBSide);
        int32_t iEndCause = 0;
        kernel.GetClick2CallEndCause(iCallId, iEndCause);
        TakeStatus(update, kernel.GetCallStatusText(iCallId), iEndCause);
        std::string sRateLine2;
        SplitCallRateText(sRate, update.sRateLine1, sRateLine2);
        update.rateLine2 = std::move(sRateLine2);
        // Returning here leaves the picture user and the hold mark as constructed.
        return update;
    }
    update.sName = CallRowName(kernel, iCallId, update.sPictureUser);
    TakeStatus(update, kernel.GetCallStatusText(iCallId), kernel.GetCallEndCause(iCallId));
    update.sRateLine1 = std::move(sRate);
    update.bOnHold = kernel.IsCallLocallyHeld(iCallId);
    return update;
}

void UpdateCallerNames(IActiveCallKernel& kernel, const std::vector<int32_t>& callIds, int32_t iCountry)
{
    for (const int32_t iCallId : callIds) {
        const int32_t iType = kernel.GetCallType(iCallId);
        if (iType != 1 && iType != 2 && iType != 31)
            continue;
        std::string sNumber;
        std::string sName;
        // A call that already has a name is skipped, so a contact's name does not replace it.
        if (!kernel.GetCallNumberAndName(iCallId, sNumber, sName, nullptr) || !sName.empty())
            continue;
        std::string sContact;
        if (kernel.FindContactNameByNumber(sNumber, iCountry, sContact))
            kernel.SetCallName(iCallId, sContact);
    }
}

} // namespace Zeq::Ng
