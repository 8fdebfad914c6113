#pragma once
// Pieces of the connection server stand-in's answers that several of its
// parts build.
#include <cstdint>
#include <string>

#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "testing/service/FakeConnectionServer.h"

namespace Zeq::Testing {

// The account as a contact record, with the given presence.
CVoipSignalingMessageV2::IEUserInfoV2 UserInfo(const TFakeAccount& account, uint16_t uiStatus);
// A contact's status (110).
CVoipSignalingMessageV2 StatusMessage(const std::string& sUserName, uint16_t uiStatus);
// The contact flags of a mutual authorisation: presence is shown, chat and
// calls on the user name are allowed.
void SetMutualFlags(CVoipSignalingMessageV2& message);
void SetResult(CVoipSignalingMessageV2& message, uint16_t uiCode, const std::string& sText = {});

} // namespace Zeq::Testing
