#include "testing/peer/PeerLoopback.h"

#include <arpa/inet.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "client/calls/p2p/P2PConnection.h"
#include "client/kernel/CommandLine.h"
#include "client/kernel/ConnectionServices.h"
#include "client/kernel/KernelServices.h"
#include "framework/core/FrameworkLock.h"
#include "framework/net/DnsQueryLibrary.h"
#include "framework/net/InternetTest.h"
#include "platform/net/AdapterList.h"
#include "util/LabelSettings.h"
#include "vtp/Configuration.h"
#include "vtp/Vtp.h"

namespace Zeq::Testing {

using namespace Zeq::Ng;

namespace {

bool IsLoopback(const std::string& sAddress, uint32_t& uiAddressNet)
{
    in_addr address {};
    if (inet_pton(AF_INET, sAddress.c_str(), &address) != 1 || (ntohl(address.s_addr) >> 24) != 127)
        return false;
    uiAddressNet = address.s_addr;
    return true;
}

} // namespace

std::string CommandLineOption(const char* pszName, const std::string& sDefault)
{
    std::string sValue;
    return GetCommandLineOption(pszName, sValue) ? sValue : sDefault;
}

// The data folder holds the account's data, settings and traces.
bool UseDataFolder(const std::string& sFolder)
{
    if (sFolder.empty())
        return true;
    ::mkdir(sFolder.c_str(), 0700);
    for (const auto& [pszVariable, pszSub] : {std::pair {"XDG_DATA_HOME", "/data"}, {"XDG_CONFIG_HOME", "/config"},
             {"XDG_STATE_HOME", "/state"}, {"XDG_RUNTIME_DIR", "/runtime"}}) {
        const std::string sPath = sFolder + pszSub;
        if (::mkdir(sPath.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        setenv(pszVariable, sPath.c_str(), 1);
    }
    return true;
}

// Where the peer's names, web requests and sockets go.
bool PointAtLoopbackService()
{
    uint32_t uiBind = 0;
    const std::string sBind = CommandLineOption("bind", "127.0.0.21");
    if (!IsLoopback(sBind, uiBind)) {
        std::fprintf(stderr, "-bind: %s is not a loopback address\n", sBind.c_str());
        return false;
    }
    Platform::Net::CAdapterList::GetInstance().SetBindAddress(sBind);
    CP2PConnection::GetInstance().SetBindAddress(uiBind);
    SetP2PConnectionLayer(&CP2PConnection::GetInstance());

    const std::string sDns = CommandLineOption("dns", "127.0.0.14");
    const size_t uiColon = sDns.find(':');
    uint32_t uiDns = 0;
    if (!IsLoopback(sDns.substr(0, uiColon), uiDns)) {
        std::fprintf(stderr, "-dns: %s is not a loopback address\n", sDns.c_str());
        return false;
    }
    DnsApi::GetSystemDnsQueryLibrary().SetServers({uiDns});
    if (uiColon != std::string::npos)
        DnsApi::GetSystemDnsQueryLibrary().SetPort(static_cast<uint16_t>(std::atoi(sDns.c_str() + uiColon + 1)));
    // The internet test asks for a name the service's own DNS answers.
    GetInternetTest().SetHostName("udp.connectionserver." + GetProductDomain());

    const std::string sWeb = CommandLineOption("web", "127.0.0.13:80");
    uint32_t uiWeb = 0;
    if (!IsLoopback(sWeb.substr(0, sWeb.find(':')), uiWeb)) {
        std::fprintf(stderr, "-web: %s is not a loopback address\n", sWeb.c_str());
        return false;
    }
    SetWebHostAddress(sWeb);

    // The transport trusts the service's test CA and reaches no public
    // time server or emergency proxy.
    const std::string sProxy = CommandLineOption("proxy", "127.0.0.2:443");
    uint32_t uiProxy = 0;
    if (!IsLoopback(sProxy.substr(0, sProxy.find(':')), uiProxy)) {
        std::fprintf(stderr, "-proxy: %s is not a loopback address\n", sProxy.c_str());
        return false;
    }
    Zav::TVtpSettings transport;
    transport.tls.sCaFile = CommandLineOption("ca", "");
    if (sProxy.find(':') != std::string::npos)
        transport.iProxyPort = std::atoi(sProxy.c_str() + sProxy.find(':') + 1);
    SetTransportSettings(transport);
    return true;
}

// The proxy the transport starts with; after the kernel's Init.
void SetTransportProxy()
{
    const std::string sProxy = CommandLineOption("proxy", "127.0.0.2:443");
    Synchronization::CFrameworkLock lock;
    Zav::Os::GetConfiguration().SetProxyList(
        {{sProxy.substr(0, sProxy.find(':')), CommandLineOption("servicename", "proxy.zeridarevo.test")}});
}

} // namespace Zeq::Testing
