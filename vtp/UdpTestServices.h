#pragma once
// The clock, timers and UDP connector the two UDP tests of a proxy (port
// and rate) run on, given once by the transport before either test starts.
#include "vtp/OsInterfaces.h"
#include "vtp/UdpConnector.h"

namespace Zav {

class CUdpTestServices
{
public:
    void Configure(IOs_Configuration* pClock, IOs_ApplicationTimers* pTimers, IOs_UdpConnector* pConnector)
    {
        m_pClock = pClock;
        m_pTimers = pTimers;
        m_pConnector = pConnector;
    }

protected:
    ~CUdpTestServices() = default;

    IOs_Configuration* m_pClock = nullptr;
    IOs_ApplicationTimers* m_pTimers = nullptr;
    IOs_UdpConnector* m_pConnector = nullptr;
};

} // namespace Zav
