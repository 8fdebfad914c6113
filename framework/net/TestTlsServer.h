#pragma once
// For tests: the process's TLS server layer serves a certificate for a host,
// issued by a test authority; the client settings that trust the authority.
#include <string>

#include "framework/net/SslLayer.h"
#include "platform/tls/TestCertificates.h"
#include "platform/tls/TlsContext.h"

namespace Zeq::Ng::Net::Test {

// False when the server layer does not take the certificate.
inline bool ServeTestCertificate(Platform::Tls::Test::CTestAuthority& authority, const std::string& sHost,
    Platform::Tls::TTlsSettings& client)
{
    authority.Issue("server", sHost);
    Platform::Tls::TTlsSettings server;
    server.sCertificateFile = authority.Path("server.crt");
    server.sKeyFile = authority.Path("server.key");
    if (!Connections::_Private::Ssl::SslServerLayer::GetInstance().Init(server, false))
        return false;
    client = {};
    client.sCaFile = authority.CaFile();
    return true;
}

} // namespace Zeq::Ng::Net::Test
