#pragma once
// Tests only: a segmentation layer whose transport, deliver and closed
// callbacks record what happens, for tests that carry its datagrams by hand.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "client/calls/p2p/SarLayer.h"
#include "client/calls/p2p/SarReceiver.h"

namespace Zeq::Ng::Testing {

class CSarEndpoint
{
public:
    struct TDatagram
    {
        uint64_t uiConnection;
        std::vector<uint8_t> bytes;
    };
    struct TDelivery
    {
        uint64_t uiConnection;
        std::vector<uint8_t> message;
        bool bFirst;
    };
    struct TClose
    {
        uint64_t uiConnection;
        uint32_t uiReason;
    };

    bool Init(uint32_t uiHeaderOffset, uint32_t uiMaxOutstanding = 100, uint32_t uiMaxRetransmissions = 4,
        CZeqBase* pTracer = nullptr)
    {
        return layer.Init(pTracer, this, &CSarEndpoint::OnSend, &CSarEndpoint::OnClosed, &CSarEndpoint::OnDeliver,
            534, 4000, uiMaxRetransmissions, uiMaxOutstanding, uiHeaderOffset);
    }
    void Receive(uint64_t uiConnection, const std::vector<uint8_t>& datagram)
    {
        layer.GetReceiver().Receive(uiConnection, datagram.data(), static_cast<uint32_t>(datagram.size()));
    }
    // Takes the datagrams sent so far.
    std::deque<TDatagram> TakeSent()
    {
        std::deque<TDatagram> taken;
        taken.swap(sent);
        return taken;
    }

    CSarLayer layer;
    std::deque<TDatagram> sent;
    std::vector<TDelivery> delivered;
    // When set, a delivered message is copied into it, in its room, instead
    // of being recorded: a benchmark receives as into a socket's buffer.
    std::vector<uint8_t>* pDeliverInto = nullptr;
    std::vector<TClose> closed;
    bool bTransportTakes = true;

private:
    static bool OnSend(void* pUser, uint64_t uiConnection, const uint8_t* pDatagram, uint32_t uiLength)
    {
        auto* pSelf = static_cast<CSarEndpoint*>(pUser);
        pSelf->sent.push_back({uiConnection, std::vector<uint8_t>(pDatagram, pDatagram + uiLength)});
        return pSelf->bTransportTakes;
    }
    static void OnClosed(void* pUser, uint64_t uiConnection, uint32_t uiReason)
    {
        static_cast<CSarEndpoint*>(pUser)->closed.push_back({uiConnection, uiReason});
    }
    static void OnDeliver(void* pUser, uint64_t uiConnection, uint32_t, const uint8_t* pMessage, uint32_t uiLength,
        bool bFirst)
    {
        auto* pSelf = static_cast<CSarEndpoint*>(pUser);
        if (pSelf->pDeliverInto != nullptr)
            pSelf->pDeliverInto->assign(pMessage, pMessage + uiLength);
        else
            pSelf->delivered.push_back({uiConnection, std::vector<uint8_t>(pMessage, pMessage + uiLength), bFirst});
    }
};

} // namespace Zeq::Ng::Testing
