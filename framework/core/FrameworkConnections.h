#pragma once
// The framework's connections: the TCP engine, UDP, the TLS client and the
// configured-connection service, started and stopped as one by the framework
// context under the framework lock, and the local address table.
#include "framework/core/FrameworkServices.h"
#include "framework/core/LocalAddressTable.h"

#include <memory>

namespace Zeq::Ng {

class CFrameworkConnections
{
public:
    static CFrameworkConnections& GetInstance();

    // The services to use; set by the context before Init.
    void SetServices(const TFrameworkServices& services);

    // Starts TCP, UDP and the TLS client (all three, even after a failure)
    // and reads the address table; true when the three started.
    bool Init();
    void Start();
    // Safe after a partial Init and twice.
    void Exit();

    // Read on first use; nullptr when the system cannot list the addresses.
    const TIpAddressTable* GetLocalIpAddressTable();

private:
    ITcpService* pTcp = nullptr;
    IUdpService* pUdp = nullptr;
    ITlsClientService* pTlsClient = nullptr;
    IConfiguredConnectionService* pConfiguredConnections = nullptr;
    std::unique_ptr<TIpAddressTable> pAddressTable;
};

// The local address table of the framework connections.
const TIpAddressTable* GetLocalIpAddressTable();

} // namespace Zeq::Ng
