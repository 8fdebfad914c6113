// A PAS server's answer: decoded as the connection control reads it and, when
// it is a PasInfoResponse, applied to an in-memory store. Whatever the bytes,
// only valid proxies, known server names and the transport's own bounded
// options may be stored.
#include "vtp/PasExchange.h"
#include "vtp/PersistedLists.h"
#include "vtp/ProxyFailedInfoTable.h"
#include "vtp/ProxyList.h"
#include "vtp/TestConfiguration.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace Zav;
using Zeq::Ng::Connections::Zav::CPASClientMessage;

namespace {

void CheckProxies(const std::vector<TStringPair>& list)
{
    FuzzCheck(list.size() <= kMaxPersistedListEntries);
    for (const TStringPair& entry : list) {
        FuzzCheck(IsValidProxyAddress(entry.first) && IsValidServiceName(entry.second));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Testing::CTestClock clock;
    Testing::CTestConfiguration configuration;
    configuration.proxies = {{"10.0.0.1", "a"}, {"10.0.0.2", "b"}, {"10.0.0.3", "c"}};
    configuration.emergencyProxies = {{"10.0.1.1", "e"}};
    CProxyList proxies;
    proxies.Init(&configuration, &clock);
    CEmergencyProxyList emergency;
    emergency.Init(&configuration, &clock);
    CProxyFailedInfoTable failures;

    CPASClientMessage message;
    std::string sReason;
    if (ReadPasAnswer(message, data, static_cast<uint32_t>(size), sReason) == EPasAnswer::Response) {
        ApplyPasResponse(message, configuration, proxies, emergency, failures);
    }
    CheckProxies(configuration.proxies);
    CheckProxies(configuration.emergencyProxies);
    for (const auto& [sName, addresses] : configuration.servers) {
        FuzzCheck(IsWellKnownServerName(sName) && addresses.size() <= kMaxServerAddresses);
        for (const TAddressPort& address : addresses) {
            FuzzCheck(IsValidProxyAddress(address.sAddress) && address.iPort >= 1 && address.iPort <= 65534);
        }
    }
    for (const auto& [sName, sValue] : configuration.settings) {
        std::string sStored;
        FuzzCheck(AcceptPasOption(sName, sValue, sStored) && sStored == sValue);
    }
    FuzzCheck(proxies.GetGroupSize() >= 1);

    // The next request is built from whatever was taken.
    std::string sAddress;
    std::string sService;
    bool bTimeLimit = false;
    proxies.NextProxy(sAddress, sService, bTimeLimit);
    proxies.MarkGood();
    BuildPasRequest(message, proxies, failures, {1, 2, 3, "fuzz"}, sAddress);
    message.Encode();
    return 0;
}
