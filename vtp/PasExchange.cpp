/*
 * Turns the client's failure records into a PasInfoRequest and the server's reply into stored
 * configuration. A reply goes through ReadPasAnswer, which decodes it and sorts it by type, and
 * then ApplyPasResponse, which checks each part by itself and writes the parts that pass. Lists
 * and servers are taken whole or not at all, while option values are clamped. The functions keep
 * no state between calls; it lives in the objects passed in.
 */
#include "vtp/PasExchange.h"

#include "vtp/PersistedLists.h"
#include "vtp/ProxyFailedInfoTable.h"
#include "vtp/ProxyList.h"

#include <algorithm>
#include <arpa/inet.h>
#include <climits>
#include <cstdlib>
#include <vector>

namespace Zav {

using Zeq::Ng::Connections::Zav::CPASClientMessage;

namespace {

struct TOptionBounds
{
    const char* pszName;
    int iMin;
    int iMax;
};

// Only names in this table can be stored. A number outside its range is clamped rather than
// refused, so 5000 probe packets become 3000 and a delay limit of 5 ms becomes 20. Both bounds
// must fit an int; the largest, 365 * 86400, is 31536000.
constexpr TOptionBounds kOptions[] = {
    {"Proxy_GroupSize", 1, static_cast<int>(kMaxPersistedListEntries)},
    {"Proxy_SlowDownTimeSeconds", 0, 30 * 86400},
    {"Proxy_ResetSearchPositionTimeoutSeconds", 10, 86400},
    {"Proxy_LastEmergencyProxyReleaseTimeSeconds", 0, 365 * 86400},
    {"Proxy_ProbePayloadBytes", 4, 256},
    {"Proxy_NrOfProbePackets", 1, 3000},
    {"Proxy_ProbeMaxAllowedRoundtripMs", 1000, 30000},
    {"Proxy_ProbeMaxAllowedDelayMs", 20, 20000},
};

constexpr const char* kWellKnownServers[] = {"ConnectionServer", "VtpTcpProxy", "ZovIriDirezuv"};

// The pairs of a proxy array; false when one entry is not acceptable.
template<class TArray> bool ValidProxyList(const TArray& array, std::vector<TStringPair>& list)
{
    if (array.GetCount() > kMaxPersistedListEntries) {
        return false;
    }
    for (uint32_t i = 0; i < array.GetCount(); ++i) {
        const auto& element = array.GetElement(i);
        if (!IsValidProxyAddress(element.sAddress.Get()) || !IsValidServiceName(element.sServiceName.Get())) {
            // list may already hold the entries before the bad one, so callers use it only after
            // true.
            return false;
        }
        list.push_back({element.sAddress.Get(), element.sServiceName.Get()});
    }
    return true;
}

bool ValidServer(const CPASClientMessage::CDnsResponse& server, std::vector<TAddressPort>& list)
{
    if (!IsWellKnownServerName(server.sName.Get()) || server.addresses.GetCount() > kMaxServerAddresses) {
        return false;
    }
    for (uint32_t i = 0; i < server.addresses.GetCount(); ++i) {
        const auto& address = server.addresses.GetElement(i);
        const int iPort = address.iPort.Get();
        if (!IsValidProxyAddress(address.sIpAddress.Get()) || iPort < 1 || iPort > 65534) {
            return false;
        }
        list.push_back({address.sIpAddress.Get(), iPort});
    }
    return true;
}

} // namespace

bool IsValidProxyAddress(const std::string& sAddress)
{
    in_addr address {};
    // inet_pton returns 1 only for a full dotted quad, so "127.1", hexadecimal parts, host names
    // and a trailing blank fail here.
    if (inet_pton(AF_INET, sAddress.c_str(), &address) != 1) {
        return false;
    }
    // Both constants are the same in either byte order (all bits 0 or all bits 1), so s_addr needs
    // no ntohl.
    return address.s_addr != INADDR_ANY && address.s_addr != INADDR_BROADCAST;
}

bool IsValidServiceName(const std::string& sServiceName)
{
    if (sServiceName.empty() || sServiceName.size() > kMaxServiceNameLength) {
        return false;
    }
    return std::none_of(sServiceName.begin(), sServiceName.end(), [](char c) {
        // Where char is signed, a byte such as 0xC3 would be negative and count as below 0x20; the
        // cast lets bytes from 0x80 up pass.
        const auto uc = static_cast<unsigned char>(c);
        return uc < 0x20 || uc == 0x7F;
    });
}

bool IsWellKnownServerName(const std::string& sName)
{
    // Compares the text with each literal by content, case included, so "connectionserver" is not
    // found.
    return std::find(std::begin(kWellKnownServers), std::end(kWellKnownServers), sName) != std::end(kWellKnownServers);
}

bool AcceptPasOption(const std::string& sName, const std::string& sValue, std::string& sStored)
{
    for (const TOptionBounds& bounds : kOptions) {
        if (sName != bounds.pszName) {
            continue;
        }
        const char* pszValue = sValue.c_str();
        char* pEnd = nullptr;
        // strtol skips leading blanks, stops at the first non-digit and saturates on overflow. "
        // 1000 bytes" for Proxy_ProbePayloadBytes reads as 1000 and is stored as "256"; "abc"
        // leaves pEnd at the start and is refused.
        const long lValue = std::strtol(pszValue, &pEnd, 10);
        if (pEnd == pszValue) {
            return false;
        }
        sStored = std::to_string(std::clamp<long>(lValue, bounds.iMin, bounds.iMax));
        return true;
    }
    return false;
}

void BuildPasRequest(CPASClientMessage& request, CProxyList& proxies, const CProxyFailedInfoTable& failures,
    const TClientIdentification& identification, const std::string& sCurrentProxy)
{
    // Has to come first: it clears the request, so an identification set earlier would be lost.
    proxies.FillFailedProxies(request);
    auto& client = request.clientIdentification;
    client.iMajorVersion.Set(identification.iMajorVersion);
    client.iMinorVersion.Set(identification.iMinorVersion);
    client.iBuild.Set(identification.iBuild);
    client.sDescription.Set(identification.sDescription);
    client.SetPresent(true);
    const uint32_t uiFailed = request.proxyFailedInfo.GetCount();
    if (uiFailed == 0) {
        failures.AddDetailsToRequest(request, sCurrentProxy);
        return;
    }
    for (uint32_t i = 0; i < uiFailed; ++i) {
        // Copied: adding details may grow the request's arrays.
        const std::string sAddress = request.proxyFailedInfo.GetElement(i).sAddress.Get();
        failures.AddDetailsToRequest(request, sAddress);
    }
}

EPasAnswer ReadPasAnswer(
    CPASClientMessage& message, const uint8_t* pData, uint32_t uiLength, std::string& sRejectReason)
{
    // Without a MessageType element the type field holds no received value, so its presence is
    // tested before the switch.
    if (!message.Decode(pData, uiLength) || !message.messageType.IsPresent()) {
        return EPasAnswer::None;
    }
    switch (message.messageType.eMessageType.Get()) {
    case CPASClientMessage::CMessageType::PasInfoResponse:
        return EPasAnswer::Response;
    case CPASClientMessage::CMessageType::PasReject:
        sRejectReason = message.rejectReason.IsPresent() ? message.rejectReason.sReason.Get() : "Unknown";
        return EPasAnswer::Reject;
    default:
        return EPasAnswer::None;
    }
}

void ApplyPasResponse(const CPASClientMessage& response, IOs_Configuration& configuration, CProxyList& proxies,
    CEmergencyProxyList& emergencyProxies, CProxyFailedInfoTable& failures)
{
    if (!response.messageType.IsPresent()
        || response.messageType.eMessageType.Get() != CPASClientMessage::CMessageType::PasInfoResponse) {
        return;
    }
    bool bChanged = false;
    std::vector<TStringPair> proxyList;
    // An empty array would pass ValidProxyList and replace the stored list with nothing, so the
    // count is tested first. One bad entry refuses only this list; the emergency list, servers and
    // options below are still handled.
    if (response.proxyConnectInfo.GetCount() > 0 && ValidProxyList(response.proxyConnectInfo, proxyList)) {
        configuration.SetProxyList(proxyList);
        failures.Clear();
        bChanged = true;
    }
    std::vector<TStringPair> emergencyList;
    if (response.proxyEmergencyInfo.GetCount() > 0 && ValidProxyList(response.proxyEmergencyInfo, emergencyList)) {
        configuration.SetEmergencyProxyList(emergencyList);
        bChanged = true;
    }
    for (uint32_t i = 0; i < response.dnsResponse.GetCount(); ++i) {
        const auto& server = response.dnsResponse.GetElement(i);
        // Declared inside the loop so that addresses collected for a refused server cannot reach
        // the next one.
        std::vector<TAddressPort> addresses;
        if (ValidServer(server, addresses)) {
            configuration.SetWellKnownServer(server.sName.Get(), addresses);
            bChanged = true;
        }
    }
    const bool bOptions = response.options.GetCount() > 0;
    for (uint32_t i = 0; i < response.options.GetCount(); ++i) {
        const auto& option = response.options.GetElement(i);
        std::string sStored;
        if (AcceptPasOption(option.sName.Get(), option.sValue.Get(), sStored)) {
            configuration.SetSetting(option.sName.Get(), sStored);
        }
    }
    if (bOptions || bChanged) {
        // Comes after all the writes, so that the reload sees them. bOptions counts options
        // received, not accepted, so a response whose options are all refused still reloads.
        proxies.ReloadProxyList(true);
        emergencyProxies.ReloadProxyList();
    }
}

} // namespace Zav
