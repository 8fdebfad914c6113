#pragma once
// For tests: chat sessions that start, connect and fail as the test says,
// a list of what went out, and the messages a chat sends.
#include <set>
#include <string>
#include <vector>

#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "ui/panes/ChatSessions.h"

namespace Zeq::Ng {

// Sessions that start, connect and fail as the test says; what went out.
class CScriptedChatLink : public IChatSessionLink
{
public:
    int32_t StartChatSession(const std::string& sUserName) override
    {
        m_events.push_back("start " + sUserName);
        return m_bStartFails ? -1 : m_iNextId++;
    }
    bool SendSessionMessage(int32_t iCallId, CVoipSignalingMessageV2& message) override
    {
        if (!m_connected.contains(iCallId))
            return false;
        m_events.push_back(std::to_string(iCallId) + " <- "
            + (message.HasChatTextV1 ? message.ChatTextV1.sChatText
                                     : "notice " + std::to_string(message.ChatInfoV1.bFlag)));
        return true;
    }
    void EndSession(int32_t iCallId, uint32_t uiReason) override
    {
        m_connected.erase(iCallId);
        m_events.push_back("end " + std::to_string(iCallId) + " reason " + std::to_string(uiReason));
    }

    bool m_bStartFails = false;
    int32_t m_iNextId = 10;
    std::set<int32_t> m_connected;
    std::vector<std::string> m_events;
};

inline CVoipSignalingMessageV2 ChatLineMessage(const std::string& sText)
{
    CVoipSignalingMessageV2 message;
    message.HasChatTextV1 = true;
    message.ChatTextV1.sChatText = sText;
    return message;
}

inline CVoipSignalingMessageV2 WritingNotice(bool bWriting)
{
    CVoipSignalingMessageV2 message;
    message.HasChatInfoV1 = true;
    message.ChatInfoV1.uiValue = 1;
    message.ChatInfoV1.bFlag = bWriting;
    return message;
}

} // namespace Zeq::Ng
