// The connection server's stand-in: what it does to direct calls between two
// clients beyond passing their messages on — the P2P proxy, broken direct
// paths and forwarding.
#include <arpa/inet.h>

#include <algorithm>

#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "testing/service/FakeConnectionServer.h"
#include "testing/service/FakeP2PProxy.h"

namespace Zeq::Testing {

namespace {

using CMessage = CVoipSignalingMessageV2;

constexpr uint32_t kFakeConnectionServerDirectSetup = 301;
constexpr uint32_t kSetupAnswer = 302;
constexpr uint32_t kEnd = 305;
constexpr uint16_t kResultForwarded = 31;
constexpr uint16_t kFakeConnectionServerDirectSessionCall = 1;

// Expects the address in network byte order, as in_addr holds it, but the port in host order; only
// the port is converted.
sockaddr_in Endpoint(uint32_t uiAddress, uint16_t uiPort)
{
    sockaddr_in endpoint {};
    endpoint.sin_family = AF_INET;
    endpoint.sin_addr.s_addr = uiAddress;
    endpoint.sin_port = htons(uiPort);
    return endpoint;
}

std::string EndpointText(uint32_t uiAddress, uint16_t uiPort)
{
    char szAddress[INET_ADDRSTRLEN] = {};
    in_addr address {uiAddress};
    inet_ntop(AF_INET, &address, szAddress, sizeof szAddress);
    return std::string(szAddress) + ":" + std::to_string(uiPort);
}

// Both addresses of a media description on one port of the proxy's address.
void PointAt(CMessage::IEMediaInfoV2& media, const std::string& sAddress, uint16_t uiPort)
{
    in_addr address {};
    inet_pton(AF_INET, sAddress.c_str(), &address);
    // The address stays in network order and the port in host order, the form in which
    // RouteDirectMedia reads them back out of a message.
    media.tPublicAddress = {address.s_addr, uiPort};
    media.tPrivateAddress = media.tPublicAddress;
}

} // namespace

// Only marks the user. RouteDirectMedia applies the mark to later set-ups and answers which that
// user sends without asking for the proxy.
void CFakeConnectionServer::BreakDirectPath(const std::string& sUserName, bool bBroken)
{
    if (bBroken)
        m_brokenDirect.insert(sUserName);
    else
        m_brokenDirect.erase(sUserName);
}

void CFakeConnectionServer::SetForwarding(const std::string& sUserName, const TForwarding& forwarding)
{
    m_forwardings[sUserName] = forwarding;
}

// True means that the call was answered here with the forwarding targets. False leaves the message
// unanswered: it is no call set-up, lacks a name or call id, overrules forwarding, or names a user
// without forwarding.
bool CFakeConnectionServer::AnswerForwarding(TClient client, TClientState& state, const CVoipSignalingMessageV2& message)
{
    // Calls only: chat and file sessions are not forwarded.
    const bool bCall = !message.HasSessionTypeV1 || message.SessionTypeV1.uiSessionType == kFakeConnectionServerDirectSessionCall;
    if (message.Header.uiMessageType != kFakeConnectionServerDirectSetup || !bCall || message.HasOverruleForwardingV1 || !message.HasUsernameV1
        || !message.HasCallIdV1)
        return false;
    const auto it = m_forwardings.find(message.UsernameV1.sUsername);
    if (it == m_forwardings.end())
        return false;
    const TForwarding& forwarding = it->second;
    CMessage answer;
    answer.HasHeader = true;
    answer.Header.uiMessageType = kSetupAnswer;
    answer.HasResultV1 = true;
    answer.ResultV1.uiResultCode = kResultForwarded;
    answer.HasStartForwardInfoV1 = true;
    answer.StartForwardInfoV1.bFirstFlag = forwarding.bRelay;
    answer.StartForwardInfoV1.bSecondFlag = forwarding.bParallel;
    auto& numbers = answer.StartForwardInfoV1.aNumbers;
    // The message has a fixed number of places: targets beyond them are left out, and unused
    // places keep their initial value.
    for (size_t i = 0; i < std::min(forwarding.targets.size(), numbers.size()); ++i)
        numbers[i] = forwarding.targets[i];
    // The caller's own id: the answer is the server's, not the peer's.
    answer.HasCallIdV1 = true;
    answer.CallIdV1 = {false, message.CallIdV1.iCallId};
    // Call ids are chosen by the clients, so two of them may use the same one; the client is
    // therefore part of the key.
    if (forwarding.bRelay)
        m_forwardedCalls.insert({client, message.CallIdV1.iCallId});
    Note("forwarded call of " + state.sUserName + " to " + message.UsernameV1.sUsername);
    Answer(client, state, answer);
    return true;
}

// Rewrites the media addresses in the message itself. False comes back only when the proxy was
// asked for and cannot serve: there is none, or an answer has no matching set-up.
bool CFakeConnectionServer::RouteDirectMedia(
    TClient client, const TClientState& state, TClient peer, CVoipSignalingMessageV2& message)
{
    const uint32_t uiType = message.Header.uiMessageType;
    // The caller's id: its own on its messages, the peer's id of the callee's.
    const int32_t iCallerCallId = message.HasCallIdV1 ? message.CallIdV1.iCallId : -1;
    if (uiType == kEnd) {
        // Either side may end the call, so both directions are compared. The loop goes on after a
        // match, because a set-up repeated after its answer leaves a second entry for the same
        // call.
        for (auto it = m_proxied.begin(); it != m_proxied.end();) {
            const bool bOfCall = it->iCallerCallId == iCallerCallId
                && ((it->caller == client && it->callee == peer) || (it->caller == peer && it->callee == client));
            if (!bOfCall) {
                ++it;
                continue;
            }
            ReleaseProxied(*it);
            it = m_proxied.erase(it);
        }
        return true;
    }
    if ((uiType != kFakeConnectionServerDirectSetup && uiType != kSetupAnswer) || !message.HasMediaInfoV2)
        return true;
    CMessage::IEMediaInfoV2& media = message.MediaInfoV2;
    if (!message.HasUseP2PProxyV1) {
        // The message still goes through, but its media address is now the proxy's silent port, so
        // the call is set up while its direct path fails.
        if (m_pProxy != nullptr && m_brokenDirect.count(state.sUserName) != 0) {
            PointAt(media, m_pProxy->GetAddress(), m_pProxy->GetSilentPort());
            Note("direct path of " + state.sUserName + " leads nowhere");
        }
        return true;
    }
    if (m_pProxy == nullptr) {
        Note("no P2P proxy");
        return false;
    }
    // A leg is where its client's media comes from: the address it advertised.
    const uint32_t uiAddress = media.tPrivateAddress.uiAddress;
    // Must be read before PointAt below overwrites both addresses with the proxy's.
    const auto uiPort = static_cast<uint16_t>(media.tPrivateAddress.iPort);
    if (uiType == kFakeConnectionServerDirectSetup) {
        // A set-up sent again replaces the one before.
        std::erase_if(m_proxied, [&](const TProxied& proxied) {
            return proxied.caller == client && proxied.iCallerCallId == iCallerCallId && proxied.uiPair == 0;
        });
        // Pair 0 marks a set-up that waits for its answer. If A calls B with id 7, this entry
        // holds A, 7, B and A's address.
        m_proxied.push_back({client, iCallerCallId, peer, uiAddress, uiPort, 0});
    } else {
        // On the answer the roles are swapped: the sender is the callee and the peer the caller.
        // B's answer with id 7 thus finds A's entry, and only now are both legs known.
        const auto it = std::find_if(m_proxied.begin(), m_proxied.end(), [&](const TProxied& proxied) {
            return proxied.caller == peer && proxied.callee == client && proxied.iCallerCallId == iCallerCallId
                && proxied.uiPair == 0;
        });
        if (it == m_proxied.end()) {
            Note("proxy answer without a set-up");
            return false;
        }
        it->uiPair = m_pProxy->AddPair(
            Endpoint(it->uiCallerAddress, it->uiCallerPort), Endpoint(uiAddress, uiPort));
        Note("proxy pair " + std::to_string(it->uiPair) + " " + EndpointText(it->uiCallerAddress, it->uiCallerPort)
            + " " + EndpointText(uiAddress, uiPort));
    }
    // Set-up and answer both get the same proxy port, so each client sends its media there instead
    // of to the other.
    PointAt(media, m_pProxy->GetAddress(), m_pProxy->GetPort());
    return true;
}

// Does nothing for a set-up that was never answered. It leaves m_proxied alone, as its callers
// erase the entry themselves.
void CFakeConnectionServer::ReleaseProxied(const TProxied& proxied)
{
    if (proxied.uiPair == 0 || m_pProxy == nullptr)
        return;
    // The report has to be taken before the pair is removed.
    Note("proxy pair " + std::to_string(proxied.uiPair) + " ends: " + m_pProxy->ReportText(proxied.uiPair));
    m_pProxy->RemovePair(proxied.uiPair);
}

// Removes the client's entries whether it was calling or called, so that no pair outlives one of
// its ends. The condition also releases the pair, which works because it runs once per entry.
void CFakeConnectionServer::DropProxiedOf(TClient client)
{
    std::erase_if(m_proxied, [&](const TProxied& proxied) {
        if (proxied.caller != client && proxied.callee != client)
            return false;
        ReleaseProxied(proxied);
        return true;
    });
}

} // namespace Zeq::Testing
