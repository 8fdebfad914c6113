#pragma once
// Kernel answers as the import run receives them.
#include <string>
#include <vector>

#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace Zeq::Ng::ImportAnswers {

inline uint64_t WParam(uint16_t uiQueryId, uint16_t uiStatus = 0)
{
    return (uint64_t(uiQueryId) << 16) | uiStatus;
}

inline CVoipSignalingMessageV2 Result(uint16_t uiCode)
{
    CVoipSignalingMessageV2 message;
    message.HasResultV1 = true;
    message.ResultV1.uiResultCode = uiCode;
    return message;
}

// Result 1 with the users as a list of user-information elements.
inline CVoipSignalingMessageV2 Users(const std::vector<std::string>& names)
{
    CVoipSignalingMessageV2 message = Result(1);
    message.HasUserInfoV2List = true;
    for (const std::string& sName : names) {
        CVoipSignalingMessageV2::IEUserInfoV2 value;
        value.uiContactKind = 1;
        value.sUsername = sName;
        message.UserInfoV2List.push_back(value);
    }
    return message;
}

} // namespace Zeq::Ng::ImportAnswers
