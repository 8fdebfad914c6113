#pragma once
// A delivery report of a sent SMS that arrives as a queued message: the
// SMS's GUID and the report's XML text in a binary element.
#include <string>

#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace Zeq::Ng {

class IHistoryAccess;

// Acts only when the message holds both the GUID and the report: gives the
// GUID (to *pGuid when asked) and hands the report, read as a text up to
// its first NUL, to the SMS of that GUID, which applies it when it parses.
// An empty or unknown GUID changes nothing. User-interface thread.
void ApplySmsDeliveryReport(IHistoryAccess& history, const CVoipSignalingMessageV2& message, std::string* pGuid);

} // namespace Zeq::Ng
