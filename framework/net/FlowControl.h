#pragma once
// Send flow control of the framework's TCP links: every message carries a
// two-byte header (01 01 data, 01 02 acknowledgement); at most 200 messages
// may be unacknowledged, further ones wait in a queue of at most 500
// messages and 1048575 bytes, and each acknowledgement sends the oldest
// waiting one. Both ends of a link must use it. Any thread.
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "framework/net/AsyncTcp64Error.h"

namespace Zeq::Ng::Connections {

class CFlowControl
{
public:
    static constexpr uint32_t kMaxInFlight = 200;
    static constexpr uint32_t kMaxQueued = 500;
    static constexpr uint32_t kMaxQueuedBytes = 0xFFFFF;

    enum ESend : uint32_t {
        eSendDirect = 0,
        eSendBuffers = 1,
        eQueued = 2,
        eRefusedFull = 3,
        eRefusedCapacity = 4
    };
    enum EReceive : uint32_t { eDropNoRoom = 4, eDrop = 5, eSendAndDrop = 6, eSendAndDeliver = 7 };

    // Buffers to send as one frame; a queued message handed out is owned here.
    struct TBuffers
    {
        uint32_t uiCount = 0;
        const uint8_t* apData[2] = {};
        uint32_t auiSizes[2] = {};
        std::vector<uint8_t> owned;
    };

    static CFlowControl& GetInstance();

    void Register(uint32_t uiConnection);
    void Unregister(uint32_t uiConnection);
    uint32_t Send(uint32_t uiConnection, const uint8_t* pMessage, uint32_t uiLength, uint32_t uiCapacity,
        TBuffers& buffers, CAsyncTcp64Error* pResult);
    uint32_t Receive(uint32_t uiConnection, const uint8_t* pMessage, uint32_t uiLength, uint32_t uiCapacity,
        uint32_t& uiSkip, TBuffers& buffers);
    uint32_t GetInFlight(uint32_t uiConnection);

private:
    struct TEntry
    {
        uint32_t uiInFlight = 0;
        uint32_t uiQueuedBytes = 0;
        std::deque<std::vector<uint8_t>> queue; // each with its 01 01 header
    };
    std::mutex m_mutex;
    std::map<uint32_t, TEntry> m_entries;
};

} // namespace Zeq::Ng::Connections
