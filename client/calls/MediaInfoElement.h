#pragma once
// The media description as the V2 element MediaInfoV2 carries it, both ways.
#include "client/calls/p2p/P2PTypes.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace Zeq::Ng {

void MediaInfoToElement(const MediaInfo& media, CVoipSignalingMessageV2::IEMediaInfoV2& element);
// Codec counts above five are cut to five.
MediaInfo MediaInfoFromElement(const CVoipSignalingMessageV2::IEMediaInfoV2& element);

} // namespace Zeq::Ng
