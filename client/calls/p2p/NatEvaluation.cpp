/*
 * Turns the table of answers, keyed by server port, into a NAT type. The Basic evaluation compares
 * up to three answers and the Buckshot evaluation up to sixteen; both write the type to the
 * caller's current result and return in the verdict whether it is final and whether waiting can
 * end. Where no type can be chosen, current stays untouched and the verdict's text says why. The
 * re-test and the merge relate a pass to the one before it. The functions keep no state between
 * calls, so the caller has to carry the results from pass to pass.
 */
#include "client/calls/p2p/NatEvaluation.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/net/Ipv4.h"

namespace Zeq::Ng {

namespace {

// The pointer refers into the map and is valid only while the table is unchanged. Null means that
// this port has not answered.
const TNatReply* ReplyFrom(const TNatReplies& replies, uint16_t uiPort)
{
    const auto it = replies.find(uiPort);
    return it != replies.end() ? &it->second : nullptr;
}

} // namespace

// Can be called with a partial table. Only P and P+2 are needed for a type; P+1 tells unfiltered
// from filtered.
TNatVerdict EvaluateBasicTest(const TNatReplies& replies, uint16_t uiP, uint16_t uiMainPort,
    const std::vector<std::string>& own, TNatResult& current)
{
    TNatVerdict verdict;
    const TNatReply* pReply[3] = {};
    const TNatReply* pReference = nullptr;
    bool bAllEqual = true;
    for (uint16_t k = 0; k < 3; ++k) {
        pReply[k] = ReplyFrom(replies, static_cast<uint16_t>(uiP + k));
        if (pReply[k] == nullptr)
            continue;
        // The first answer present is the reference, whichever port it came from, so an address
        // change shows even when P is silent.
        if (pReference == nullptr) {
            pReference = pReply[k];
            continue;
        }
        if (pReply[k]->sAddress != pReference->sAddress) {
            verdict.bKillWaitTimer = true;
            current = {pReference->sAddress, 0, NAT_TYPE_ADDRESS_CHANGES, 0};
            return verdict;
        }
        if (pReply[k]->iPort != pReference->iPort)
            bAllEqual = false;
    }
    // A missing answer counts as port 0, which the tests for greater than zero below treat as no
    // answer. Note the order: c belongs to P+1 and b to P+2.
    const int32_t a = pReply[0] != nullptr ? pReply[0]->iPort : 0;
    const int32_t c = pReply[1] != nullptr ? pReply[1]->iPort : 0;
    const int32_t b = pReply[2] != nullptr ? pReply[2]->iPort : 0;
    if (a > 0 && b > 0) {
        if (bAllEqual && c > 0) {
            verdict.bKillWaitTimer = true;
            verdict.bDecided = true;
            const bool bOwn
                = c == uiMainPort && std::find(own.begin(), own.end(), pReply[1]->sAddress) != own.end();
            current = {pReply[1]->sAddress, c, bOwn ? NAT_TYPE_OPEN : NAT_TYPE_UNFILTERED, 0};
        } else if (a == b) {
            // P and P+2 agree but P+1 is silent or differs. The wait timer is left running and
            // nothing is decided, so a late answer from P+1 can still improve the type.
            current = {pReply[0]->sAddress, a, NAT_TYPE_FILTERED, 0};
        } else {
            // The mapped port depends on the destination. If P saw the main port itself, as with a
            // = 4000, b = 4002 and main port 4000, the type is final; otherwise SIP mapped is set
            // without address or decision.
            verdict.bKillWaitTimer = true;
            if (a == uiMainPort) {
                current = {pReply[0]->sAddress, a, NAT_TYPE_PORT_PRESERVED, 0};
                verdict.bDecided = true;
            } else {
                current = {"", 0, NAT_TYPE_SIP_MAPPED, 0};
            }
        }
        return verdict;
    }
    std::string sPorts;
    for (int k = 0; k < 3; ++k) {
        if (pReply[k] != nullptr)
            sPorts += std::to_string(k + 1) + ";";
    }
    if (sPorts.empty()) {
        verdict.sText = "Basic: No message received";
    } else {
        sPorts.pop_back();
        verdict.sText = "Basic: Message received on port [" + sPorts + "] only";
    }
    return verdict;
}

// Takes the ports by value because it sorts them. Ports 1000, 1004, 1002 sort to gaps of 2 and 2,
// giving 2; with more falls than rises the result is -2, and a tie stays positive. A repeated port
// has gap 0, which is raised to 1. Fewer than two ports give 0, meaning no prophecy.
int32_t ProphecyFactor(std::vector<int32_t> ports, uint32_t uiIncreases, uint32_t uiDecreases)
{
    std::sort(ports.begin(), ports.end());
    int64_t iSmallest = INT64_MAX;
    for (size_t i = 1; i < ports.size(); ++i) {
        iSmallest = std::min<int64_t>(iSmallest, static_cast<int64_t>(ports[i]) - ports[i - 1]);
        if (iSmallest <= 1) {
            iSmallest = 1;
            break;
        }
    }
    if (iSmallest == INT64_MAX)
        return 0;
    const auto iFactor = static_cast<int32_t>(std::min<int64_t>(iSmallest, INT32_MAX));
    return uiIncreases < uiDecreases ? -iFactor : iFactor;
}

TNatVerdict EvaluateBuckshotTest(const TNatReplies& replies, uint16_t uiP, const std::string& sSipAddress,
    int32_t iSipPort, TNatResult& current)
{
    TNatVerdict verdict;
    verdict.bKillWaitTimer = true;
    const TNatReply* pFirst = ReplyFrom(replies, uiP);
    // P is the reference for the address, the port steps and the SIP comparison, so nothing can be
    // concluded without it.
    if (pFirst == nullptr) {
        verdict.sText = "Buckshot: Message from first port is empty";
        return verdict;
    }
    if (replies.size() < kBuckshotMinimum) {
        verdict.sText = "Buckshot: Received only " + std::to_string(replies.size())
            + " messages which is less than required " + std::to_string(kBuckshotMinimum);
        return verdict;
    }
    std::vector<int32_t> ports {pFirst->iPort};
    int32_t iLast = pFirst->iPort;
    bool bAllEqual = true;
    uint32_t uiIncreases = 0;
    uint32_t uiDecreases = 0;
    for (uint16_t i = 1; i < kBuckshotPorts; ++i) {
        const TNatReply* pReply = ReplyFrom(replies, static_cast<uint16_t>(uiP + i));
        if (pReply == nullptr)
            continue;
        if (pReply->sAddress != pFirst->sAddress) {
            current = {pFirst->sAddress, 0, NAT_TYPE_ADDRESS_CHANGES, 0};
            return verdict;
        }
        // Only changes are recorded, compared with the last answer seen; silent ports are skipped.
        // A skipped port widens one gap, as in 4000, 4002, 4006, but the smallest gap remains 2.
        if (pReply->iPort != iLast) {
            bAllEqual = false;
            ports.push_back(pReply->iPort);
            if (pReply->iPort > iLast)
                ++uiIncreases;
            else
                ++uiDecreases;
            iLast = pReply->iPort;
        }
    }
    if (bAllEqual) {
        const TNatReply* pSecond = ReplyFrom(replies, static_cast<uint16_t>(uiP + 1));
        if (pSecond != nullptr && pSecond->sAddress == pFirst->sAddress && pSecond->iPort == pFirst->iPort) {
            current = {pFirst->sAddress, pFirst->iPort, NAT_TYPE_UNFILTERED_SECOND_SOCKET, 0};
            verdict.bDecided = true;
        } else {
            // Left undecided, since P+1 may answer in a later pass; CheckRetestAnswer then raises
            // the type.
            current = {pFirst->sAddress, pFirst->iPort, NAT_TYPE_FILTERED_SECOND_SOCKET, 0};
        }
        return verdict;
    }
    // Must come before the prophecy: the ports do vary here, but P reports the same mapping as the
    // SIP probe, and that match settles the type.
    if (pFirst->sAddress == sSipAddress && pFirst->iPort == iSipPort) {
        current = {pFirst->sAddress, 0, NAT_TYPE_SIP_MAPPED, 0};
        verdict.bDecided = true;
        return verdict;
    }
    const int32_t iFactor = ProphecyFactor(ports, uiIncreases, uiDecreases);
    // Zero means no step was found. The bound also keeps the cast to 16 bits lossless: a step of 2
    // passes, while ports 1000 and 1050 give 50 and end as unpredictable with a new socket for the
    // next pass.
    if (iFactor != 0 && iFactor >= -kProphecyBound && iFactor <= kProphecyBound) {
        current = {pFirst->sAddress, 0, NAT_TYPE_PREDICTABLE, static_cast<int16_t>(iFactor)};
        verdict.bDecided = true;
    } else {
        current = {pFirst->sAddress, 0, NAT_TYPE_UNPREDICTABLE, 0};
        verdict.bNewSocket = true;
    }
    return verdict;
}

// Both address and port must match the previous result, which shows that the mapping is still the
// same one. On false, current is left as it was.
bool CheckRetestAnswer(
    const TNatReplies& replies, uint16_t uiP, const TNatResult& previous, TNatResult& current)
{
    const TNatReply* pReply = ReplyFrom(replies, static_cast<uint16_t>(uiP + 1));
    if (pReply == nullptr || pReply->sAddress != previous.sAddress || pReply->iPort != previous.iPort)
        return false;
    current = {pReply->sAddress, pReply->iPort, NAT_TYPE_UNFILTERED_SECOND_SOCKET, 0};
    return true;
}

void MergePreviousResult(TNatResult& current, const TNatResult& previous)
{
    if (current.eType == NAT_TYPE_NONE && previous.eType != NAT_TYPE_NONE)
        current = previous;
    // A pass that sees only a filtered main socket must not lose the second socket found earlier
    // at the same address. Only the type is replaced; the port stays that of the current pass.
    if (previous.eType == NAT_TYPE_FILTERED_SECOND_SOCKET && current.eType == NAT_TYPE_FILTERED
        && current.sAddress == previous.sAddress)
        current.eType = NAT_TYPE_FILTERED_SECOND_SOCKET;
}

bool ParseNumberAfterKey(const std::string& sText, const std::string& sKey, uint32_t& uiValue)
{
    // Cleared first, so a caller that ignores a false return reads 0.
    uiValue = 0;
    const size_t uiKey = sText.find(sKey);
    if (uiKey == std::string::npos)
        return false;
    size_t uiStart = uiKey + sKey.size();
    while (uiStart < sText.size() && !std::isdigit(static_cast<unsigned char>(sText[uiStart])))
        ++uiStart;
    size_t uiEnd = uiStart;
    while (uiEnd < sText.size() && std::isdigit(static_cast<unsigned char>(sText[uiEnd])))
        ++uiEnd;
    // Digits that run to the end may have been cut off.
    if (uiStart == uiEnd || uiEnd == sText.size() || uiEnd - uiStart > 10)
        return false;
    const unsigned long long uiNumber
        = std::strtoull(sText.substr(uiStart, uiEnd - uiStart).c_str(), nullptr, 10);
    if (uiNumber > UINT32_MAX)
        return false;
    uiValue = static_cast<uint32_t>(uiNumber);
    return true;
}

// The search is case-sensitive, so the text must already be upper case. Without a readable tag
// neither output is changed.
bool ParseSipProbeReply(const std::string& sUpperText, std::string& sAddress, int32_t& iPort)
{
    uint32_t uiAddress = 0;
    uint32_t uiPort = 0;
    if (!ParseNumberAfterKey(sUpperText, "TAG=", uiAddress))
        return false;
    // The number is in host order and is swapped to network order for formatting: 2130706433
    // becomes 127.0.0.1.
    sAddress = Platform::Net::FormatIpv4(htonl(uiAddress));
    // The result is ignored on purpose of the port being optional: without a readable RPORT the
    // port is 0 and the address still counts.
    ParseNumberAfterKey(sUpperText, "RPORT=", uiPort);
    iPort = static_cast<int32_t>(uiPort);
    return true;
}

} // namespace Zeq::Ng
