/*
 * Builds the adapter list in two passes: addresses first, one entry for each interface name, then
 * the gateways of default routes, matched to those entries by name. A bind address replaces both
 * passes. The mutex guards only the bind address; the system or the fixture is read afresh on each
 * call, outside the lock.
 */
#include "platform/net/AdapterList.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/route.h>
#include <netinet/in.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/net/Ipv4.h"

namespace Zeq::Platform::Net {

namespace {

void AddAddress(std::vector<TAdapter>& adapters, const std::string& sName, const std::string& sAddress)
{
    for (const TAdapter& adapter : adapters) {
        if (adapter.sName == sName)
            return; // the first address of an adapter counts
    }
    adapters.push_back({sName, sAddress, ""});
}

} // namespace

CAdapterList& CAdapterList::GetInstance()
{
    static CAdapterList list;
    return list;
}

CAdapterList::CAdapterList(std::string sRoot) : m_sRoot(std::move(sRoot)) {}

void CAdapterList::SetBindAddress(const std::string& sAddress)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_sBindAddress = sAddress;
}

// The text is parsed here and not when it is set: anything but a dotted IPv4 address counts as
// none, and uiAddressNet is then left as it was.
bool CAdapterList::GetBindAddress(uint32_t& uiAddressNet) const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    in_addr address {};
    if (m_sBindAddress.empty() || inet_pton(AF_INET, m_sBindAddress.c_str(), &address) != 1)
        return false;
    uiAddressNet = address.s_addr;
    return true;
}

std::vector<TAdapter> CAdapterList::Read() const
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (!m_sBindAddress.empty())
            return {{"bind", m_sBindAddress, ""}};
    }
    std::vector<TAdapter> adapters = ReadAddresses();
    ReadGateways(adapters);
    return adapters;
}

std::vector<TAdapter> CAdapterList::ReadAddresses() const
{
    std::vector<TAdapter> adapters;
    if (!m_sRoot.empty()) {
        std::ifstream file(m_sRoot + "/ifaddrs");
        std::string sName;
        std::string sAddress;
        while (file >> sName >> sAddress)
            AddAddress(adapters, sName, sAddress);
        return adapters;
    }
    ifaddrs* pList = nullptr;
    // A failure gives an empty list, which callers cannot tell from a machine without IPv4
    // adapters.
    if (getifaddrs(&pList) != 0)
        return adapters;
    for (const ifaddrs* p = pList; p != nullptr; p = p->ifa_next) {
        // The system lists one entry for each address and family, and an interface may come with
        // no address at all, so the null test has to be first.
        if (p->ifa_addr == nullptr || p->ifa_addr->sa_family != AF_INET)
            continue;
        const auto* pAddress = reinterpret_cast<const sockaddr_in*>(p->ifa_addr);
        AddAddress(adapters, p->ifa_name, FormatIpv4(pAddress->sin_addr.s_addr));
    }
    // Names and addresses were copied into the adapters, so nothing points into the list any more.
    freeifaddrs(pList);
    return adapters;
}

void CAdapterList::ReadGateways(std::vector<TAdapter>& adapters) const
{
    std::ifstream file((m_sRoot.empty() ? std::string() : m_sRoot) + "/proc/net/route");
    std::string sLine;
    std::getline(file, sLine); // the column names
    while (std::getline(file, sLine)) {
        std::istringstream fields(sLine);
        std::string sName;
        std::string sDestination;
        std::string sGateway;
        std::string sFlags;
        if (!(fields >> sName >> sDestination >> sGateway >> sFlags))
            continue;
        const unsigned long uiFlags = std::strtoul(sFlags.c_str(), nullptr, 16);
        // Only a default route (destination zero) that goes through a gateway counts; flags 0003
        // pass, 0001 do not.
        if (sDestination != "00000000" || (uiFlags & RTF_GATEWAY) == 0)
            continue;
        // The kernel prints the address as the in_addr word of this machine.
        const auto uiGateway = static_cast<uint32_t>(std::strtoul(sGateway.c_str(), nullptr, 16));
        // The first default route of an interface wins. Routes of interfaces without an entry are
        // ignored. On a little-endian machine 0101A8C0 lies in memory as C0 A8 01 01, which is
        // 192.168.1.1.
        for (TAdapter& adapter : adapters) {
            if (adapter.sName == sName && adapter.sGateway.empty())
                adapter.sGateway = FormatIpv4(uiGateway);
        }
    }
}

} // namespace Zeq::Platform::Net
