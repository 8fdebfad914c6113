/*
 * Starts and stops the connection services in a fixed order and caches the local address table.
 * SetServices must come before Init and Start; Exit alone accepts that it was never called.
 */
#include "framework/core/FrameworkConnections.h"

namespace Zeq::Ng {

CFrameworkConnections& CFrameworkConnections::GetInstance()
{
    static CFrameworkConnections connections;
    return connections;
}

void CFrameworkConnections::SetServices(const TFrameworkServices& services)
{
    pTcp = services.pTcp;
    pUdp = services.pUdp;
    pTlsClient = services.pTlsClient;
    pConfiguredConnections = services.pConfiguredConnections;
}

bool CFrameworkConnections::Init()
{
    // Results are stored first so that one failure does not skip the remaining services, as a
    // chained && would.
    const bool bTcp = pTcp->Init();
    const bool bUdp = pUdp->Init();
    const bool bTls = pTlsClient->Init();
    // Fills the cache early; a failure here does not affect the result.
    GetLocalIpAddressTable();
    return bTcp && bUdp && bTls;
}

void CFrameworkConnections::Start()
{
    pConfiguredConnections->Start();
}

void CFrameworkConnections::Exit()
{
    if (pTcp == nullptr) {
        return;
    }
    // Stopped before the TCP and UDP engines are shut down.
    pConfiguredConnections->Stop();
    pTcp->Exit();
    pUdp->Exit();
}

const TIpAddressTable* CFrameworkConnections::GetLocalIpAddressTable()
{
    if (!pAddressTable) {
        auto pTable = std::make_unique<TIpAddressTable>();
        // Only a successful read is kept, so after a failure the caller gets null and the next
        // call tries again.
        if (ReadLocalIpAddressTable(*pTable)) {
            pAddressTable = std::move(pTable);
        }
    }
    return pAddressTable.get();
}

const TIpAddressTable* GetLocalIpAddressTable()
{
    return CFrameworkConnections::GetInstance().GetLocalIpAddressTable();
}

} // namespace Zeq::Ng
