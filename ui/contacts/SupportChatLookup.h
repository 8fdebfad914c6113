#pragma once
// What the support-chat lookup shows while the operator types a user name:
// each change of the name asks the server for that user's status, at most
// one lookup out at a time and always for the latest name; the answer to a
// name the operator has typed past is dropped. Texts wait in a queue that
// the dialog's timer shows in order. Free of any window; GUI thread.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace Zeq::Ng {

class CSupportChatLookup
{
public:
    // Sends a lookup of the name; its id, empty when nothing was sent.
    using TSend = std::function<std::string(const std::string& sName)>;

    static constexpr size_t kMinimumLength = 4;
    // Texts waiting at most; older ones go first (only the last one stays
    // visible anyway).
    static constexpr size_t kMaxQueued = 32;
    // Ticks a lookup may go unanswered before the next name is sent anyway.
    static constexpr int kAnswerTicks = 50;

    explicit CSupportChatLookup(TSend send);

    void OnNameChanged(const std::string& sName);
    // The timer's tick: sends the latest name when no lookup is out, and
    // hands over the queued texts in order.
    std::vector<std::string> OnTick();
    // An answer carrying the id of its lookup.
    void OnAnswer(const std::string& sId, const CVoipSignalingMessageV2& answer);

    // "Online", "Away", ... for a user's status value; "Unknown" for others.
    static std::string StatusText(int32_t iStatus);
    // The id of the lookup out; empty when none is.
    const std::string& GetPendingId() const { return m_sPendingId; }

private:
    void Queue(std::string sText);

    TSend m_send;
    std::deque<std::string> m_queue;
    // The name still to look up; empty when it is asked for already.
    std::string m_sWanted;
    std::string m_sPendingId;
    int m_iPendingTicks = 0;
    // The name changed after the pending lookup went out.
    bool m_bPendingStale = false;
};

} // namespace Zeq::Ng
