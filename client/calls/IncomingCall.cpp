/*
 * Picks the direct or the PSTN start for an inbound call and settles who owns the call object
 * afterwards.
 */
#include "client/calls/IncomingCall.h"

#include "client/calls/Call.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace Zeq::Ng {

namespace {

constexpr uint16_t kSourceDirect = 1;
constexpr uint16_t kSourceDirectOther = 3;

} // namespace

bool IsDirectCallSetup(const CVoipSignalingMessageV2& setup)
{
    // A set-up without a V3 source counts as kind 0 and so takes the PSTN path.
    const uint16_t uiSource = setup.HasSourceV3 ? setup.SourceV3.uiKind : 0;
    return uiSource == kSourceDirect || uiSource == kSourceDirectOther;
}

int32_t StartIncomingCall(
    std::unique_ptr<CCall> pCall, const CVoipSignalingMessageV2& setup, int32_t iRefuseCause, bool bRefused)
{
    int32_t iCallId = -1;
    const bool bStarted = IsDirectCallSetup(setup)
        ? pCall->StartInboundP2PCall(setup, &iCallId, iRefuseCause, bRefused, setup.SourceV3.uiKind)
        : pCall->StartInboundPstnCall(setup, &iCallId, iRefuseCause);
    // pCall still owns the object here, so this return destroys it; the release below is for
    // started calls.
    if (!bStarted)
        return -1;
    (void)pCall.release();
    return iCallId;
}

} // namespace Zeq::Ng
