/*
 * Moves each record between three states: no session (call id -1), starting (an id, not connected)
 * and connected. Sending starts a session where there is none, and FlushPending marks it connected
 * once the owner passes in its call id, then drains the queue. A failed send or flush and
 * ForgetSession put the record back to -1 with its queue kept, so waiting lines survive a lost
 * session.
 */
#include "ui/panes/ChatSessions.h"

#include "platform/ui/LocaleText.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

#include <algorithm>

namespace Zeq::Ng {

// Defaulted here rather than in the header because pending owns messages of a type the header only
// forward-declares; destroying them needs the complete type included above.
TChatSessionInfo::TChatSessionInfo() = default;
TChatSessionInfo::~TChatSessionInfo() = default;
TChatSessionInfo::TChatSessionInfo(TChatSessionInfo&&) noexcept = default;
TChatSessionInfo& TChatSessionInfo::operator=(TChatSessionInfo&&) noexcept = default;

const char* ChatDeliveryToText(EChatDelivery eDelivery)
{
    switch (eDelivery) {
    case EChatDelivery::Sent: return "Sent";
    case EChatDelivery::Queued: return "Queued";
    case EChatDelivery::Undelivered: return "Undelivered";
    }
    return "Unknown";
}

CChatSessions::CChatSessions(IChatSessionLink& link)
    : m_link(link)
{
}

// The reference points into m_records, so a later AddSession may reallocate the vector and leave
// it dangling.
TChatSessionInfo& CChatSessions::AddSession(const std::string& sUserName, int32_t iCallId)
{
    TChatSessionInfo& record = m_records.emplace_back();
    record.sUserName = sUserName;
    record.iCallId = iCallId;
    record.bConnected = iCallId != -1;
    return record;
}

void CChatSessions::StartMissingSessions()
{
    for (TChatSessionInfo& record : m_records) {
        if (record.iCallId == -1 && !record.sUserName.empty()) {
            record.iCallId = m_link.StartChatSession(record.sUserName);
            record.bConnected = false;
        }
    }
}

EChatDelivery CChatSessions::SendToSessions(const CVoipSignalingMessageV2& message, bool bQueue)
{
    // std::max relies on the enum's order from best to worst: one record Sent and another Queued
    // gives Queued. With no records the result is Sent.
    EChatDelivery eWorst = EChatDelivery::Sent;
    for (TChatSessionInfo& record : m_records)
        eWorst = std::max(eWorst, SendToRecord(record, message, bQueue));
    return eWorst;
}

EChatDelivery CChatSessions::SendToRecord(
    TChatSessionInfo& record, const CVoipSignalingMessageV2& message, bool bQueue)
{
    // A non-empty queue blocks the direct send, so a new line can't overtake older ones.
    if (record.iCallId != -1 && record.bConnected && record.pending.empty()) {
        // The link takes a non-const reference, while the caller's message must stay unchanged for
        // the remaining records.
        CVoipSignalingMessageV2 copy(message);
        if (m_link.SendSessionMessage(record.iCallId, copy))
            return EChatDelivery::Sent;
        // A session that failed a send is replaced.
        m_link.EndSession(record.iCallId, kChatSessionEndReason);
        record.iCallId = -1;
    }
    // Reached by notices too, so a notice can start a session although it is not queued itself.
    if (record.iCallId == -1) {
        record.iCallId = record.sUserName.empty() ? -1 : m_link.StartChatSession(record.sUserName);
        record.bConnected = false;
    }
    // A writing notice that did not go out is dropped.
    if (!bQueue)
        return EChatDelivery::Undelivered;
    record.pending.push_back(std::make_unique<CVoipSignalingMessageV2>(message));
    return record.iCallId == -1 ? EChatDelivery::Undelivered : EChatDelivery::Queued;
}

void CChatSessions::FlushPending(int32_t iCallId)
{
    for (TChatSessionInfo& record : m_records) {
        // Records without a session all hold -1, so that id must not match.
        if (iCallId == -1 || record.iCallId != iCallId)
            continue;
        record.bConnected = true;
        size_t sent = 0;
        while (sent < record.pending.size() && m_link.SendSessionMessage(iCallId, *record.pending[sent]))
            ++sent;
        // Removes only what went out: if the first of two lines is sent and the second fails, sent
        // is 1 and the second stays in front.
        record.pending.erase(record.pending.begin(), record.pending.begin() + static_cast<ptrdiff_t>(sent));
        if (!record.pending.empty()) {
            m_link.EndSession(iCallId, kChatSessionEndReason);
            record.iCallId = -1;
            record.bConnected = false;
        }
        return;
    }
}

bool CChatSessions::ForgetSession(int32_t iCallId)
{
    for (TChatSessionInfo& record : m_records) {
        if (iCallId != -1 && record.iCallId == iCallId) {
            // Only the session is cleared; the name and the queue stay for the next one.
            record.iCallId = -1;
            record.bConnected = false;
            return true;
        }
    }
    return false;
}

void CChatSessions::EndSessions(uint32_t uiReason)
{
    for (const TChatSessionInfo& record : m_records) {
        if (record.iCallId != -1)
            m_link.EndSession(record.iCallId, uiReason);
    }
}

bool CChatSessions::HasSession(int32_t iCallId) const
{
    for (const TChatSessionInfo& record : m_records) {
        if (iCallId != -1 && record.iCallId == iCallId)
            return true;
    }
    return false;
}

bool CChatSessions::HasContact(const std::string& sUserName) const
{
    for (const TChatSessionInfo& record : m_records) {
        if (Platform::CompareTextNoCase(record.sUserName, sUserName) == 0)
            return true;
    }
    return false;
}

} // namespace Zeq::Ng
