#pragma once
// The settings shared by the TLS sessions of one side of a kind of link:
// TLS 1.2 or newer, renegotiation off, the peer's certificate checked against
// the configured CA file (or the system's store) with its revocation list,
// and the own certificate taken from a file, optionally pinned by its SHA-256
// fingerprint. A client always checks the server; a server asks for client
// certificates only when configured to. Built by the owner; shared read-only
// by sessions on any thread.
#include <memory>
#include <string>

struct ssl_ctx_st;

namespace Zeq::Platform::Tls {

struct TTlsSettings
{
    bool bServer = false;
    // The own certificate chain and key (PEM); a server needs them, a client
    // presents them only when set.
    std::string sCertificateFile;
    std::string sKeyFile;
    // When set, the own certificate must have this SHA-256 fingerprint (hex,
    // colons and case ignored).
    std::string sCertificateSha256;
    // Trusted issuers of the peer (PEM); empty: the system's store.
    std::string sCaFile;
    // Revocation lists of the issuers (PEM); when set, every certificate of
    // the peer's chain is checked against them.
    std::string sCrlFile;
    // Client: check the server (on unless a caller switches it off
    // explicitly). Server: ask for and check a client certificate.
    bool bVerifyPeer = true;
};

class CTlsContext
{
public:
    // Nothing is built when a file cannot be read or does not match.
    static std::unique_ptr<CTlsContext> Create(const TTlsSettings& settings, std::string& sError);
    // A client side that always checks the server, whatever the settings say.
    static std::unique_ptr<CTlsContext> CreateClient(const TTlsSettings& settings, std::string& sError);
    ~CTlsContext();
    CTlsContext(const CTlsContext&) = delete;
    CTlsContext& operator=(const CTlsContext&) = delete;

    bool IsServer() const { return m_bServer; }
    ssl_ctx_st* GetHandle() const { return m_pContext; }

private:
    CTlsContext(ssl_ctx_st* pContext, bool bServer)
        : m_pContext(pContext)
        , m_bServer(bServer)
    {
    }
    ssl_ctx_st* m_pContext;
    bool m_bServer;
};

// Readies the TLS library for use; false when it cannot run here.
bool InitialiseTlsLibrary();

// Checks the first certificate of settings.sCertificateFile as a peer's
// would be checked: validity, chain to sCaFile (or the system's store) and
// the revocation lists of sCrlFile.
bool VerifyCertificateFile(const TTlsSettings& settings, std::string& sError);

// The SHA-256 fingerprint of the first certificate of a PEM file, as lower
// case hex; empty when the file holds none.
std::string GetCertificateSha256(const std::string& sCertificateFile);

} // namespace Zeq::Platform::Tls
