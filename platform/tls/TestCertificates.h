/*
 * Plays a small certificate authority for tests. The constructor makes a P-256 key, a self-signed
 * CA certificate and an empty revocation list, all kept in memory until the destructor frees them.
 * Issue signs further certificates with that key and can enter them in the list, while CaFile and
 * CrlFile write the current state to the folder and return the path. CrlFile has to be called
 * after the last revoking Issue, as the file on disk does not follow later changes.
 */
#pragma once
// Certificates made for tests with the OpenSSL API, written as PEM files to
// a folder: a CA, certificates it signs (valid, expired, revoked, for
// another host), one from an unknown CA, and the CA's revocation list.
#include <cstdio>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <string>

namespace Zeq::Platform::Tls::Test {

class CTestAuthority
{
public:
    // The folder must already exist, since files are only opened in it, never the folder created.
    // A second object with another pszName serves as an unknown CA, as its key is its own.
    explicit CTestAuthority(std::string sFolder, const char* pszName = "Test CA")
        : m_sFolder(std::move(sFolder))
    {
        m_pKey = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
        // With no issuer and no issuer key, Make signs the certificate with its own key. It takes
        // serial 1, and m_iSerial starts there, so the first issued certificate gets 2.
        m_pCertificate = Make(pszName, m_pKey, nullptr, nullptr, 1, -3600, 86400, true, nullptr);
        m_pCrl = X509_CRL_new();
        // The encoded number is one less than the version: 1 means a version 2 list.
        X509_CRL_set_version(m_pCrl, 1);
        X509_CRL_set_issuer_name(m_pCrl, X509_get_subject_name(m_pCertificate));
        // Starting a minute in the past keeps the list from being rejected as not yet valid. The
        // setters below copy the times, so both are freed here.
        ASN1_TIME* pNow = X509_gmtime_adj(nullptr, -60);
        ASN1_TIME* pNext = X509_gmtime_adj(nullptr, 86400);
        X509_CRL_set1_lastUpdate(m_pCrl, pNow);
        X509_CRL_set1_nextUpdate(m_pCrl, pNext);
        ASN1_TIME_free(pNow);
        ASN1_TIME_free(pNext);
    }
    ~CTestAuthority()
    {
        X509_free(m_pCertificate);
        EVP_PKEY_free(m_pKey);
        X509_CRL_free(m_pCrl);
    }

    std::string CaFile() { return WriteCertificate("ca", m_pCertificate); }

    // Writes <name>.crt and <name>.key; the certificate names sHost (DNS and
    // IP forms) and is valid from iFromSeconds to iToSeconds around now.
    void Issue(const std::string& sName, const std::string& sHost, long iFromSeconds = -3600,
        long iToSeconds = 86400, bool bRevoked = false)
    {
        EVP_PKEY* pKey = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
        // Serials must differ within one authority, because the revocation list identifies a
        // certificate by its serial alone.
        const long iSerial = ++m_iSerial;
        X509* pCertificate = Make(
            sHost.c_str(), pKey, m_pCertificate, m_pKey, iSerial, iFromSeconds, iToSeconds, false, &sHost);
        WriteCertificate(sName, pCertificate);
        FILE* pFile = std::fopen((m_sFolder + "/" + sName + ".key").c_str(), "w");
        // No cipher is passed, so the key is stored unencrypted and loads without a passphrase.
        PEM_write_PrivateKey(pFile, pKey, nullptr, nullptr, 0, nullptr, nullptr);
        std::fclose(pFile);
        if (bRevoked) {
            X509_REVOKED* pRevoked = X509_REVOKED_new();
            X509_REVOKED_set_serialNumber(pRevoked, X509_get_serialNumber(pCertificate));
            ASN1_TIME* pWhen = X509_gmtime_adj(nullptr, -60);
            X509_REVOKED_set_revocationDate(pRevoked, pWhen);
            ASN1_TIME_free(pWhen);
            // The list takes ownership of the entry, so pRevoked must not be freed here. The
            // signature is only made in CrlFile.
            X509_CRL_add0_revoked(m_pCrl, pRevoked);
        }
        X509_free(pCertificate);
        EVP_PKEY_free(pKey);
    }

    std::string CrlFile()
    {
        // Entries are sorted by serial before signing, because the signature covers their order.
        // Each call signs afresh, so it can be repeated after more revocations; a list without
        // entries is written as well.
        X509_CRL_sort(m_pCrl);
        X509_CRL_sign(m_pCrl, m_pKey, EVP_sha256());
        const std::string sPath = m_sFolder + "/ca.crl";
        FILE* pFile = std::fopen(sPath.c_str(), "w");
        PEM_write_X509_CRL(pFile, m_pCrl);
        std::fclose(pFile);
        return sPath;
    }

    std::string Path(const std::string& sFile) const { return m_sFolder + "/" + sFile; }

private:
    // Builds and signs one certificate, which the caller must free. A null pIssuer makes it
    // self-signed; pHost may be null only when bCa is true.
    static X509* Make(const char* pszSubject, EVP_PKEY* pKey, X509* pIssuer, EVP_PKEY* pIssuerKey,
        long iSerial, long iFrom, long iTo, bool bCa, const std::string* pHost)
    {
        X509* pCertificate = X509_new();
        // Stands for version 3, which the extensions added below require.
        X509_set_version(pCertificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(pCertificate), iSerial);
        X509_gmtime_adj(X509_getm_notBefore(pCertificate), iFrom);
        X509_gmtime_adj(X509_getm_notAfter(pCertificate), iTo);
        X509_set_pubkey(pCertificate, pKey);
        X509_NAME* pName = X509_get_subject_name(pCertificate);
        X509_NAME_add_entry_by_txt(
            pName, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(pszSubject), -1, -1, 0);
        X509_set_issuer_name(pCertificate, pIssuer ? X509_get_subject_name(pIssuer) : pName);
        X509V3_CTX context;
        // The context tells the extension code which certificates it works on. The "hash"
        // identifier is computed from the subject's public key, so the key must be set before.
        X509V3_set_ctx(&context, pIssuer ? pIssuer : pCertificate, pCertificate, nullptr, nullptr, 0);
        auto Add = [&](int iNid, const std::string& sValue) {
            X509_EXTENSION* pExtension = X509V3_EXT_conf_nid(nullptr, &context, iNid, sValue.c_str());
            X509_add_ext(pCertificate, pExtension, -1);
            X509_EXTENSION_free(pExtension);
        };
        if (bCa) {
            Add(NID_basic_constraints, "critical,CA:TRUE");
            // cRLSign is needed as well as keyCertSign: OpenSSL rejects a revocation list whose
            // issuer has a key usage without it.
            Add(NID_key_usage, "critical,keyCertSign,cRLSign");
            Add(NID_subject_key_identifier, "hash");
        } else {
            Add(NID_basic_constraints, "critical,CA:FALSE");
            Add(NID_ext_key_usage, "serverAuth,clientAuth");
            const bool bAddress = pHost->find_first_not_of("0123456789.") == std::string::npos;
            Add(NID_subject_alt_name, (bAddress ? "IP:" : "DNS:") + *pHost);
        }
        // Signing comes last, since it covers all fields and extensions set above.
        X509_sign(pCertificate, pIssuerKey ? pIssuerKey : pKey, EVP_sha256());
        return pCertificate;
    }

    std::string WriteCertificate(const std::string& sName, X509* pCertificate)
    {
        const std::string sPath = m_sFolder + "/" + sName + ".crt";
        FILE* pFile = std::fopen(sPath.c_str(), "w");
        PEM_write_X509(pFile, pCertificate);
        std::fclose(pFile);
        return sPath;
    }

    std::string m_sFolder;
    EVP_PKEY* m_pKey = nullptr;
    X509* m_pCertificate = nullptr;
    X509_CRL* m_pCrl = nullptr;
    long m_iSerial = 1;
};

} // namespace Zeq::Platform::Tls::Test
