/*
 * Turns TTlsSettings into a configured OpenSSL context, and checks or fingerprints certificate
 * files without a connection. Create applies the protocol limits first, then the own certificate
 * with its optional pin, then the trust in the peer; a failure at any step returns null with a
 * message in sError. VerifyCertificateFile repeats the trust and revocation rules on a store of
 * its own. OpenSSL keeps its errors in a queue per thread, so the helpers empty it after use, lest
 * an old entry show up in a later message.
 */
#include "platform/tls/TlsContext.h"

#include <cctype>
#include <cstdio>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace Zeq::Platform::Tls {
namespace {

std::string OpenSslError(const char* pszWhat)
{
    std::string sText = pszWhat;
    // This takes the oldest queued error, usually the root cause; the rest are dropped below.
    const unsigned long uiError = ERR_get_error();
    if (uiError != 0) {
        char sReason[256];
        ERR_error_string_n(uiError, sReason, sizeof(sReason));
        sText += ": ";
        sText += sReason;
    }
    ERR_clear_error();
    return sText;
}

// Gives 64 lower case digits for the 32 digest bytes. A null certificate gives an empty string,
// which GetCertificateSha256 relies on when the file holds none.
std::string Fingerprint(X509* pCertificate)
{
    unsigned char abyDigest[EVP_MAX_MD_SIZE];
    unsigned int uiLength = 0;
    if (!pCertificate || X509_digest(pCertificate, EVP_sha256(), abyDigest, &uiLength) != 1)
        return {};
    std::string sHex;
    char sByte[3];
    for (unsigned int i = 0; i < uiLength; ++i) {
        std::snprintf(sByte, sizeof(sByte), "%02x", abyDigest[i]);
        sHex += sByte;
    }
    return sHex;
}

// Brings a configured fingerprint into the form Fingerprint returns by dropping everything but hex
// digits: "AB:cd:01" becomes "abcd01".
std::string NormaliseHex(const std::string& sText)
{
    std::string sHex;
    for (char c : sText)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            sHex += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return sHex;
}

// Adds every list read from the file to the context's store. A file without a single list counts
// as a failure, so a configured but empty file cannot pass unnoticed.
bool LoadCrls(SSL_CTX* pContext, const std::string& sFile)
{
    FILE* pFile = std::fopen(sFile.c_str(), "r");
    if (!pFile)
        return false;
    X509_STORE* pStore = SSL_CTX_get_cert_store(pContext);
    int iCount = 0;
    while (X509_CRL* pCrl = PEM_read_X509_CRL(pFile, nullptr, nullptr, nullptr)) {
        // The store takes its own reference, so this one is released straight away.
        X509_STORE_add_crl(pStore, pCrl);
        X509_CRL_free(pCrl);
        ++iCount;
    }
    std::fclose(pFile);
    ERR_clear_error(); // the end of the file reads as an error
    if (iCount == 0)
        return false;
    // The first flag checks only the peer's own certificate, the second extends that to the whole
    // chain. From then on a certificate whose issuer has no list in the store is refused.
    X509_STORE_set_flags(pStore, X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL);
    return true;
}

} // namespace

std::string GetCertificateSha256(const std::string& sCertificateFile)
{
    FILE* pFile = std::fopen(sCertificateFile.c_str(), "r");
    if (!pFile)
        return {};
    X509* pCertificate = PEM_read_X509(pFile, nullptr, nullptr, nullptr);
    std::fclose(pFile);
    const std::string sHex = Fingerprint(pCertificate);
    X509_free(pCertificate);
    return sHex;
}

bool VerifyCertificateFile(const TTlsSettings& settings, std::string& sError)
{
    FILE* pFile = std::fopen(settings.sCertificateFile.c_str(), "r");
    if (!pFile) {
        sError = "cannot read " + settings.sCertificateFile;
        return false;
    }
    X509* pCertificate = PEM_read_X509(pFile, nullptr, nullptr, nullptr);
    // Further certificates in the file only help to build the path to an issuer. They are not
    // trusted themselves; trust comes from pStore alone.
    STACK_OF(X509)* pChain = sk_X509_new_null();
    while (X509* pMore = PEM_read_X509(pFile, nullptr, nullptr, nullptr))
        sk_X509_push(pChain, pMore);
    std::fclose(pFile);
    ERR_clear_error();
    X509_STORE* pStore = X509_STORE_new();
    X509_STORE_CTX* pCheck = X509_STORE_CTX_new();
    bool bValid = pCertificate && pStore && pCheck;
    if (bValid) {
        bValid = settings.sCaFile.empty() ? X509_STORE_set_default_paths(pStore) == 1
                                          : X509_STORE_load_file(pStore, settings.sCaFile.c_str()) == 1;
        if (!bValid)
            sError = OpenSslError("cannot read the trusted issuers");
    }
    // A list file that cannot be opened does not switch the check off: the flags are set
    // regardless, and verification fails where the store has no list for an issuer.
    if (bValid && !settings.sCrlFile.empty()) {
        FILE* pCrls = std::fopen(settings.sCrlFile.c_str(), "r");
        while (X509_CRL* pCrl = pCrls ? PEM_read_X509_CRL(pCrls, nullptr, nullptr, nullptr) : nullptr) {
            X509_STORE_add_crl(pStore, pCrl);
            X509_CRL_free(pCrl);
        }
        if (pCrls)
            std::fclose(pCrls);
        ERR_clear_error();
        X509_STORE_set_flags(pStore, X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL);
    }
    if (bValid) {
        X509_STORE_CTX_init(pCheck, pStore, pCertificate, pChain);
        bValid = X509_verify_cert(pCheck) == 1;
        if (!bValid)
            sError = X509_verify_cert_error_string(X509_STORE_CTX_get_error(pCheck));
    } else if (sError.empty()) {
        // Reached without a message when the file held no certificate; the text set for unreadable
        // issuers is kept.
        sError = "no certificate in " + settings.sCertificateFile;
    }
    // The check context only borrows the store, chain and certificate, so it goes first and each
    // of them is freed separately.
    X509_STORE_CTX_free(pCheck);
    X509_STORE_free(pStore);
    sk_X509_pop_free(pChain, X509_free);
    X509_free(pCertificate);
    return bValid;
}

std::unique_ptr<CTlsContext> CTlsContext::Create(const TTlsSettings& settings, std::string& sError)
{
    SSL_CTX* pContext = SSL_CTX_new(settings.bServer ? TLS_server_method() : TLS_client_method());
    if (!pContext) {
        sError = OpenSslError("cannot create a TLS context");
        return nullptr;
    }
    // From here the result owns the context, so every early return below frees it.
    std::unique_ptr<CTlsContext> pResult(new CTlsContext(pContext, settings.bServer));
    SSL_CTX_set_min_proto_version(pContext, TLS1_2_VERSION);
    SSL_CTX_set_options(pContext, SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_COMPRESSION);
    // A write may now report fewer bytes than it was given, so sessions must go on from the
    // returned count.
    SSL_CTX_set_mode(pContext, SSL_MODE_ENABLE_PARTIAL_WRITE);

    if (!settings.sCertificateFile.empty()) {
        // The certificate is loaded before the key, so that the key can be matched against it.
        if (SSL_CTX_use_certificate_chain_file(pContext, settings.sCertificateFile.c_str()) != 1
            || SSL_CTX_use_PrivateKey_file(pContext, settings.sKeyFile.c_str(), SSL_FILETYPE_PEM) != 1
            || SSL_CTX_check_private_key(pContext) != 1) {
            sError = OpenSslError("cannot use the certificate and key");
            return nullptr;
        }
        // The pin covers the own certificate only, not the rest of its chain. It is compared after
        // loading, on the certificate the sessions will really present.
        if (!settings.sCertificateSha256.empty()
            && Fingerprint(SSL_CTX_get0_certificate(pContext)) != NormaliseHex(settings.sCertificateSha256)) {
            sError = "the certificate does not have the configured SHA-256 fingerprint";
            return nullptr;
        }
    } else if (settings.bServer) {
        sError = "a TLS server needs a certificate";
        return nullptr;
    }

    // A server checks clients only when a CA file is named as well; it never falls back to the
    // system's store. A client without a CA file does.
    const bool bCheckPeer
        = settings.bServer ? settings.bVerifyPeer && !settings.sCaFile.empty() : settings.bVerifyPeer;
    if (bCheckPeer) {
        const bool bLoaded = settings.sCaFile.empty()
            ? SSL_CTX_set_default_verify_paths(pContext) == 1
            : SSL_CTX_load_verify_locations(pContext, settings.sCaFile.c_str(), nullptr) == 1;
        if (!bLoaded) {
            sError = OpenSslError("cannot read the trusted issuers");
            return nullptr;
        }
        if (!settings.sCrlFile.empty() && !LoadCrls(pContext, settings.sCrlFile)) {
            sError = "cannot read the revocation list " + settings.sCrlFile;
            return nullptr;
        }
        // On a server SSL_VERIFY_PEER alone merely asks for a certificate and accepts a client
        // that sends none; the second flag ends that handshake.
        SSL_CTX_set_verify(pContext,
            settings.bServer ? SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT : SSL_VERIFY_PEER, nullptr);
    } else {
        SSL_CTX_set_verify(pContext, SSL_VERIFY_NONE, nullptr);
    }
    return pResult;
}

std::unique_ptr<CTlsContext> CTlsContext::CreateClient(const TTlsSettings& settings, std::string& sError)
{
    // Works on a copy, so the caller's settings stay as they are while both flags are forced.
    TTlsSettings client = settings;
    client.bServer = false;
    client.bVerifyPeer = true;
    return Create(client, sError);
}

CTlsContext::~CTlsContext()
{
    // Contexts are reference counted and each SSL object holds a reference, so this only drops our
    // own.
    SSL_CTX_free(m_pContext);
}

bool InitialiseTlsLibrary()
{
    // OpenSSL allows repeated calls; later ones do no further work.
    return OPENSSL_init_ssl(0, nullptr) == 1;
}

} // namespace Zeq::Platform::Tls
