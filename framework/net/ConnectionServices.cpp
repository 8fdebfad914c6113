/*
 * Forwards the framework's service calls to the TCP engine and has the TLS client load its
 * security library.
 */
#include "framework/net/ConnectionServices.h"

#include "framework/net/AsyncTLS.h"
#include "framework/net/AsyncTcp64.h"

namespace Zeq::Ng::Connections {

bool CTcpService::Init()
{
    return CTcp::Start();
}

void CTcpService::Exit()
{
    CTcp::Stop();
}

bool CTlsClientService::Init()
{
    return CAsyncTLS::Instance().LoadSecurityLibrary();
}

} // namespace Zeq::Ng::Connections
