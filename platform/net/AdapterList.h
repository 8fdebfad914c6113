#pragma once
// The machine's IPv4 network adapters with their first address and default
// gateway, in interface order, in place of the adapter list of the original
// platform. Read from getifaddrs and /proc/net/route; a fixture root reads
// "<root>/ifaddrs" (one "name address" per line) and "<root>/proc/net/route"
// instead. A bind address, when set, stands alone as the only adapter (runs
// on loopback give the address the client binds to). Any thread.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace Zeq::Platform::Net {

struct TAdapter
{
    std::string sName;
    std::string sAddress; // dotted IPv4
    std::string sGateway; // dotted IPv4, empty without a default route
};

class CAdapterList
{
public:
    // The process-wide list over the system.
    static CAdapterList& GetInstance();

    explicit CAdapterList(std::string sRoot = "");

    void SetBindAddress(const std::string& sAddress);
    // The bind address (network byte order), which outgoing connections
    // leave from too; false when none is set.
    bool GetBindAddress(uint32_t& uiAddressNet) const;
    std::vector<TAdapter> Read() const;

private:
    std::vector<TAdapter> ReadAddresses() const;
    void ReadGateways(std::vector<TAdapter>& adapters) const;

    const std::string m_sRoot;
    mutable std::mutex m_mutex;
    std::string m_sBindAddress;
};

} // namespace Zeq::Platform::Net
