#include "ui/app/base/LoopbackService.h"

#include <arpa/inet.h>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <unistd.h>

#include "client/calls/p2p/P2PConnection.h"
#include "client/kernel/CommandLine.h"
#include "client/kernel/ConnectionServices.h"
#include "client/kernel/KernelServices.h"
#include "client/kernel/wantest/WanTest.h"
#include "framework/core/FrameworkLock.h"
#include "framework/net/DnsClient.h"
#include "framework/net/DnsQueryLibrary.h"
#include "framework/net/DnsWrapper.h"
#include "framework/net/InternetTest.h"
#include "platform/net/AdapterList.h"
#include "util/BandwidthTestServer.h"
#include "util/LabelSettings.h"
#include "util/UpdateManifest.h"
#include "vtp/Configuration.h"
#include "vtp/Vtp.h"

namespace Zeq::Ng {

namespace {

// An address both as text and in network byte order, since the setters it is passed to differ in
// which they take.
struct TEndpoint
{
    std::string sAddress;
    uint32_t uiAddressNet = 0;
    // 0 when the option named none.
    uint16_t uiPort = 0;
};

// "ADDRESS[:PORT]" with an address in 127.0.0.0/8 and a port of 1-65535.
bool ParseEndpoint(const char* pszOption, const std::string& sDefault, TEndpoint& endpoint, std::string& sError)
{
    std::string sText = sDefault;
    // An absent option leaves the default in sText, so defaults pass through the same checks as
    // given values.
    GetCommandLineOption(pszOption, sText);
    const size_t uiColon = sText.find(':');
    endpoint.sAddress = sText.substr(0, uiColon);
    in_addr address {};
    if (inet_pton(AF_INET, endpoint.sAddress.c_str(), &address) != 1 || (ntohl(address.s_addr) >> 24) != 127) {
        sError = std::string("-") + pszOption + ": " + sText + " is not a loopback address (127.0.0.0/8)";
        return false;
    }
    endpoint.uiAddressNet = address.s_addr;
    if (uiColon == std::string::npos)
        return true;
    const std::string sPort = sText.substr(uiColon + 1);
    char* pEnd = nullptr;
    const unsigned long ulPort = std::strtoul(sPort.c_str(), &pEnd, 10);
    // strtoul alone would accept a sign or leading blanks, so the first character must be a digit.
    // *pEnd catches trailing text such as "44x", and a number too large for the type comes back as
    // its maximum, which is above 65535.
    if (sPort.empty() || *pEnd != 0 || sPort[0] < '0' || sPort[0] > '9' || ulPort == 0 || ulPort > 65535) {
        sError = std::string("-") + pszOption + ": " + sPort + " is no port (1-65535)";
        return false;
    }
    endpoint.uiPort = static_cast<uint16_t>(ulPort);
    return true;
}

// "PORT" of 1-65535.
bool ParsePort(const char* pszOption, const std::string& sDefault, uint16_t& uiPort, std::string& sError)
{
    std::string sText = sDefault;
    GetCommandLineOption(pszOption, sText);
    char* pEnd = nullptr;
    const unsigned long ulPort = std::strtoul(sText.c_str(), &pEnd, 10);
    if (sText.empty() || *pEnd != 0 || sText[0] < '0' || sText[0] > '9' || ulPort == 0 || ulPort > 65535) {
        sError = std::string("-") + pszOption + ": " + sText + " is no port (1-65535)";
        return false;
    }
    uiPort = static_cast<uint16_t>(ulPort);
    return true;
}

struct TProxy
{
    std::string sAddress;
    std::string sServiceName;
};

// Guards g_proxy, which one function writes and the other reads.
std::mutex g_proxyLock;
TProxy g_proxy;

} // namespace

bool HasLoopbackServiceOptions()
{
    std::string sValue;
    // Only the presence of an option counts. One with a bad value still chooses the loopback
    // service and is then refused by PointAtLoopbackService, rather than being passed over.
    for (const char* pszName : {"bind", "dns", "web", "proxy", "ca", "bandwidth", "qualityport"}) {
        if (GetCommandLineOption(pszName, sValue))
            return true;
    }
    return false;
}

bool PointAtLoopbackService(const std::string& sDefaultBind, std::string& sError)
{
    TEndpoint bind;
    TEndpoint dns;
    TEndpoint web;
    TEndpoint proxy;
    TEndpoint bandwidth;
    uint16_t uiQualityPort = 0;
    // Stops at the first bad option, so sError names just that one.
    if (!ParseEndpoint("bind", sDefaultBind, bind, sError) || !ParseEndpoint("dns", "127.0.0.14", dns, sError)
        || !ParseEndpoint("web", "127.0.0.13:80", web, sError) || !ParseEndpoint("proxy", "127.0.0.2:443", proxy, sError)
        || !ParseEndpoint("bandwidth", "127.0.0.15:443", bandwidth, sError)
        || !ParsePort("qualityport", "80", uiQualityPort, sError))
        return false;
    if (bind.uiPort != 0) {
        sError = "-bind: takes an address without a port";
        return false;
    }
    // Made absolute: the program changes its folder while it starts.
    std::string sCaFile;
    if (GetCommandLineOption("ca", sCaFile)) {
        char szPath[PATH_MAX];
        // realpath also fails for a file that does not exist; access then checks that this process
        // may read it.
        if (sCaFile.empty() || ::realpath(sCaFile.c_str(), szPath) == nullptr || ::access(szPath, R_OK) != 0) {
            sError = "-ca: " + sCaFile + " cannot be read";
            return false;
        }
        sCaFile = szPath;
    }
    // The stand-ins sign their live update with a key of their own.
    std::string sUpdateKey;
    if (std::string sKeyFile; GetCommandLineOption("updatekey", sKeyFile)) {
        std::ifstream file(sKeyFile);
        // With a zero byte as the delimiter, getline reads the whole text file, line breaks
        // included. A file that cannot be opened leaves the key empty, and the check below refuses
        // it. The key is read at once, so its path need not be made absolute.
        std::getline(file, sUpdateKey, '\0');
        if (sUpdateKey.find("BEGIN PUBLIC KEY") == std::string::npos) {
            sError = "-updatekey: " + sKeyFile + " holds no public key";
            return false;
        }
    }
    std::string sServiceName = "proxy.zeridarevo.test";
    GetCommandLineOption("servicename", sServiceName);

    // All checks that can fail lie above this line and all changes below it; a new check belongs
    // above, or a refusal would leave the program half redirected.
    Platform::Net::CAdapterList::GetInstance().SetBindAddress(bind.sAddress);
    CP2PConnection::GetInstance().SetBindAddress(bind.uiAddressNet);
    SetP2PConnectionLayer(&CP2PConnection::GetInstance());
    DnsApi::GetSystemDnsQueryLibrary().SetServers({dns.uiAddressNet});
    // Without a port in -dns the resolver keeps the one it has.
    if (dns.uiPort != 0)
        DnsApi::GetSystemDnsQueryLibrary().SetPort(dns.uiPort);
    // The framework's own DNS client (the WAN test's) asks the same server,
    // and its public fallback too: nothing leaves the loopback service.
    Dns::GetDnsService().SetSystemServers(std::vector<std::string> {dns.sAddress});
    Dns::_Private::TDnsTransportSettings dnsTransport;
    if (dns.uiPort != 0)
        dnsTransport.uiPort = dns.uiPort;
    Dns::GetDnsService().SetTransportSettings(dnsTransport);
    ::Dns::SetPublicDnsServer(dns.sAddress);
    SetBandwidthTestServer(bandwidth.sAddress, bandwidth.uiPort != 0 ? bandwidth.uiPort : 443);
    // The service's WAN-test host names its quality servers under this domain.
    WanTest::TWanTestSettings wanTest;
    wanTest.sHost = "wantest." + GetProductDomain();
    wanTest.sDomain = "quality." + GetProductDomain();
    wanTest.uiProbePort = uiQualityPort;
    WanTest::SetWanTestSettings(wanTest);
    // The internet test asks for a name the service's own DNS answers.
    GetInternetTest().SetHostName("udp.connectionserver." + GetProductDomain());
    SetWebHostAddress(web.uiPort != 0 ? web.sAddress + ":" + std::to_string(web.uiPort) : web.sAddress);
    // The transport trusts the service's test CA and reaches no public time
    // server or emergency proxy.
    Zav::TVtpSettings transport;
    // Empty when no -ca was given.
    transport.tls.sCaFile = sCaFile;
    if (proxy.uiPort != 0)
        transport.iProxyPort = proxy.uiPort;
    SetTransportSettings(transport);
    // Without -updatekey the signing key already in force stays.
    if (!sUpdateKey.empty())
        SetUpdateSigningKey(sUpdateKey);
    const std::lock_guard lock(g_proxyLock);
    // Kept for SetLoopbackTransportProxy, which runs after the kernel's Init.
    g_proxy = {proxy.sAddress, sServiceName};
    return true;
}

void SetLoopbackTransportProxy()
{
    TProxy proxy;
    {
        // Copied out so that g_proxyLock is released before the framework lock is taken; the two
        // are never held together here.
        const std::lock_guard lock(g_proxyLock);
        proxy = g_proxy;
    }
    // Empty until PointAtLoopbackService has succeeded; the stored configuration is then left
    // alone.
    if (proxy.sAddress.empty())
        return;
    Synchronization::CFrameworkLock lock;
    Zav::Os::GetConfiguration().SetProxyList({{proxy.sAddress, proxy.sServiceName}});
}

} // namespace Zeq::Ng
