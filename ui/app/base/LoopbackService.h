#pragma once
// The service's stand-ins on loopback addresses (fake_service) in place of
// the build's service, chosen on the command line:
//   -bind:ADDRESS          this program's own address
//   -dns:ADDRESS[:PORT]    the DNS responder [127.0.0.14:53]
//   -web:ADDRESS[:PORT]    the web host [127.0.0.13:80]
//   -proxy:ADDRESS[:PORT]  the transport's proxy [127.0.0.2:443]
//   -servicename:NAME      the proxy's certificate name [proxy.zeridarevo.test]
//   -ca:FILE               the test CA the transport trusts
//   -updatekey:FILE        the public key that signs the live update
//   -bandwidth:ADDRESS[:PORT]  the bandwidth-test server [its name, port 443]
//   -qualityport:PORT      the WAN test's quality servers' port [80]
// Every address must lie in 127.0.0.0/8: these options never send the
// program anywhere else. The headless peer always runs so; the client only
// when one of the options is given. Called once at start, before the
// framework starts, and once after the kernel's Init.
#include <string>

namespace Zeq::Ng {

// True when the command line names any of the options above.
bool HasLoopbackServiceOptions();

// Points the resolvers, the web requests, the program's sockets, the
// transport, the bandwidth test and the WAN test at the loopback service;
// sDefaultBind when -bind is absent.
// False, with a line naming the option in sError, for an address outside
// 127.0.0.0/8, a port outside 1-65535 or a CA file that cannot be read;
// nothing is changed then.
bool PointAtLoopbackService(const std::string& sDefaultBind, std::string& sError);

// The proxy the transport starts with, which its stored configuration
// holds once the kernel has started it. Only after PointAtLoopbackService
// succeeded.
void SetLoopbackTransportProxy();

} // namespace Zeq::Ng
