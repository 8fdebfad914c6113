#pragma once
// Tests only: TLS for CTestHttpServer with a certificate and key from PEM
// files (platform/tls/TestCertificates.h makes them). Link OpenSSL::SSL.
#include <csignal>
#include <map>
#include <openssl/ssl.h>
#include <string>

#include "platform/web/TestHttpServer.h"

namespace Zeq::Platform::Testing {

class CTestTlsLayer : public ITestConnectionLayer
{
public:
    CTestTlsLayer(const std::string& sCertificateFile, const std::string& sKeyFile)
        : m_pContext(SSL_CTX_new(TLS_server_method()))
    {
        // OpenSSL writes with write(): a client that hung up must not end the test.
        std::signal(SIGPIPE, SIG_IGN);
        SSL_CTX_use_certificate_file(m_pContext, sCertificateFile.c_str(), SSL_FILETYPE_PEM);
        SSL_CTX_use_PrivateKey_file(m_pContext, sKeyFile.c_str(), SSL_FILETYPE_PEM);
    }
    ~CTestTlsLayer() { SSL_CTX_free(m_pContext); }

    bool Open(int iClient) override
    {
        SSL* pSsl = SSL_new(m_pContext);
        SSL_set_fd(pSsl, iClient);
        if (SSL_accept(pSsl) != 1) {
            SSL_free(pSsl);
            return false;
        }
        m_sessions[iClient] = pSsl;
        return true;
    }
    ssize_t Receive(int iClient, char* pBuffer, size_t uiSize) override
    {
        return SSL_read(m_sessions[iClient], pBuffer, static_cast<int>(uiSize));
    }
    void Send(int iClient, const std::string& sBytes) override
    {
        SSL_write(m_sessions[iClient], sBytes.data(), static_cast<int>(sBytes.size()));
    }
    void Close(int iClient) override
    {
        SSL_shutdown(m_sessions[iClient]);
        SSL_free(m_sessions[iClient]);
        m_sessions.erase(iClient);
    }

private:
    SSL_CTX* m_pContext;
    std::map<int, SSL*> m_sessions;
};

} // namespace Zeq::Platform::Testing
