#pragma once
// The session records of a chat window, one per contact: the contact's
// peer-to-peer session and the chat lines waiting for it. A line goes out at
// once on a connected session; otherwise it waits in the record's queue
// until the session connects, a new session started when there is none or
// the connected one failed the send. A line whose session cannot even start
// stays queued as undelivered and goes out with the next session. Writing
// notices are never queued. UI thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CVoipSignalingMessageV2;

namespace Zeq::Ng {

// The kernel's peer-to-peer sessions as a chat window uses them.
class IChatSessionLink
{
public:
    virtual ~IChatSessionLink() = default;
    // A new outbound chat session with the user; its call id, or -1 when it
    // could not start.
    virtual int32_t StartChatSession(const std::string& sUserName) = 0;
    // False when the session is gone or the message could not be sent.
    virtual bool SendSessionMessage(int32_t iCallId, CVoipSignalingMessageV2& message) = 0;
    virtual void EndSession(int32_t iCallId, uint32_t uiReason) = 0;
};

// The reason a chat window gives when it ends a session.
inline constexpr uint32_t kChatSessionEndReason = 1;

struct TChatSessionInfo
{
    TChatSessionInfo();
    ~TChatSessionInfo();
    TChatSessionInfo(TChatSessionInfo&&) noexcept;
    TChatSessionInfo& operator=(TChatSessionInfo&&) noexcept;

    // The conversation's id in the contact's history file; -1 until its
    // first line is written.
    int32_t iHistoryId = -1;
    // Empty until known.
    std::string sUserName;
    // -1 without a session.
    int32_t iCallId = -1;
    // The session took lines: a peer's session, or one of ours that
    // reported it connected.
    bool bConnected = false;
    std::vector<std::unique_ptr<CVoipSignalingMessageV2>> pending;
};

// How a line left, the worst over all records.
enum class EChatDelivery { Sent, Queued, Undelivered };
const char* ChatDeliveryToText(EChatDelivery eDelivery);

class CChatSessions
{
public:
    explicit CChatSessions(IChatSessionLink& link);

    // A record with a peer's session (connected) or without one (-1).
    TChatSessionInfo& AddSession(const std::string& sUserName, int32_t iCallId);
    // A session for every named record without one.
    void StartMissingSessions();
    // A chat line with bQueue, a writing notice without.
    EChatDelivery SendToSessions(const CVoipSignalingMessageV2& message, bool bQueue);
    // The session connected: its queued lines go out in order. A line that
    // fails stays first in the queue and the session is given up, so the
    // next line starts a new one.
    void FlushPending(int32_t iCallId);
    // The session ended; false when no record had it.
    bool ForgetSession(int32_t iCallId);
    // Ends every record's session; the ids stay until forgotten.
    void EndSessions(uint32_t uiReason);
    bool HasSession(int32_t iCallId) const;
    // Names compare without regard to case.
    bool HasContact(const std::string& sUserName) const;
    std::vector<TChatSessionInfo>& GetRecords() { return m_records; }

private:
    EChatDelivery SendToRecord(TChatSessionInfo& record, const CVoipSignalingMessageV2& message, bool bQueue);

    IChatSessionLink& m_link;
    std::vector<TChatSessionInfo> m_records;
};

} // namespace Zeq::Ng
