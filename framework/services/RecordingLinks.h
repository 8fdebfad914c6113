/*
 * Works without any real link: a test fills peers and sendResults, runs the code under test, then
 * reads calls and sent. It keeps no registered connection and calls none back, so link events must
 * come from the test itself.
 */
#pragma once
// For tests: configured links that record what their clients do, with a
// peer per link and a scripted answer for each send.
#include "framework/core/ConfiguredLinks.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace Zeq::Ng::Testing {

class CRecordingLinks : public Connections::IConfiguredLinks
{
public:
    struct TSent
    {
        Connections::TLinkHandle link;
        std::vector<uint8_t> bytes;
    };

    bool Register(const std::string& sName, Connections::IConfigurationConnection&) override
    {
        calls.push_back("register " + sName);
        return true;
    }
    bool Unregister(const std::string& sName, bool bConnected, bool bAbort, bool bTell) override
    {
        // The three flags become digits in parameter order: connected and tell without abort ends
        // in "101".
        calls.push_back("unregister " + sName + " " + std::to_string(bConnected) + std::to_string(bAbort)
            + std::to_string(bTell));
        return true;
    }
    Connections::ESendResult Send(
        Connections::TLinkHandle link, const uint8_t* pData, uint32_t uiLength) override
    {
        Connections::ESendResult eResult = Connections::ESendResult::eSent;
        // Results are used up in order, and an empty queue means eSent. With one failure queued,
        // the first Send fails and the second succeeds.
        if (!sendResults.empty()) {
            eResult = sendResults.front();
            sendResults.pop_front();
        }
        if (eResult == Connections::ESendResult::eSent) {
            // Only successful sends are kept, as copies, since a sender may reuse its buffer.
            sent.push_back({link, std::vector<uint8_t>(pData, pData + uiLength)});
        }
        return eResult;
    }
    void CloseConnection(Connections::TLinkHandle link) override
    {
        calls.push_back("close " + std::to_string(link));
    }
    void AbortConnection(Connections::TLinkHandle link) override
    {
        calls.push_back("abort " + std::to_string(link));
    }
    bool GetLinkPeer(Connections::TLinkHandle link, Connections::TLinkPeer& peer) override
    {
        const auto it = peers.find(link);
        if (it == peers.end()) {
            // An unlisted link fails and leaves peer unchanged.
            return false;
        }
        peer = it->second;
        return true;
    }

    std::map<Connections::TLinkHandle, Connections::TLinkPeer> peers;
    std::deque<Connections::ESendResult> sendResults;
    std::vector<TSent> sent;
    std::vector<std::string> calls;
};

} // namespace Zeq::Ng::Testing
