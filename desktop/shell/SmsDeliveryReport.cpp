/*
 * Finds the sent SMS that a queued delivery report names and gives that record the report text;
 * nothing is applied without a GUID, report data and a stored SMS that match.
 */
#include "desktop/shell/SmsDeliveryReport.h"

#include <cstring>

#include "client/stores/SmsRecord.h"
#include "desktop/shell/ShellServices.h"

namespace Zeq::Ng {

void ApplySmsDeliveryReport(IHistoryAccess& history, const CVoipSignalingMessageV2& message, std::string* pGuid)
{
    if (!message.HasGuidV1 || !message.HasBinaryDataV1)
        return;
    const std::string& sGuid = message.GuidV1.sGuid;
    if (pGuid != nullptr)
        *pGuid = sGuid;
    if (sGuid.empty())
        return;
    TSmsRecord* pSms = history.FindSmsByGuid(sGuid);
    if (pSms == nullptr)
        return;
    const auto* pData = reinterpret_cast<const char*>(message.BinaryDataV1.GetData());
    const size_t uiLength = message.BinaryDataV1.GetLength();
    // strnlen stops at the element's length when no NUL ends the text; null data becomes an empty
    // text.
    pSms->OnDeliveryNotification(std::string(pData, pData != nullptr ? strnlen(pData, uiLength) : 0),
        history.GetSmsContext());
}

} // namespace Zeq::Ng
