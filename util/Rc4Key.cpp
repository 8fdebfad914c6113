/*
 * Runs an RC4 key stream on an OpenSSL cipher context. SetKey keeps a copy of the key bytes and
 * calls Restart, which builds a new context at the start of the stream; Apply and Skip then move
 * that context on. The cipher itself comes from one library context shared by all keys.
 */
#include "util/Rc4Key.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <climits>

namespace Zeq::Ng {

namespace {

// A library context of its own with the legacy and default providers, built
// on first use and released at exit.
class CLegacyContext
{
public:
    CLegacyContext()
    {
        m_pContext = OSSL_LIB_CTX_new();
        if (!m_pContext)
            return;
        // If a step fails, m_pRc4 stays null, which IsRc4Available reports and SetKey refuses.
        m_pLegacy = OSSL_PROVIDER_load(m_pContext, "legacy");
        m_pDefault = OSSL_PROVIDER_load(m_pContext, "default");
        if (m_pLegacy && m_pDefault)
            m_pRc4 = EVP_CIPHER_fetch(m_pContext, "RC4", nullptr);
    }
    ~CLegacyContext()
    {
        // Released in reverse order of creation: the cipher before its providers, the providers
        // before their library context.
        EVP_CIPHER_free(m_pRc4);
        if (m_pDefault)
            OSSL_PROVIDER_unload(m_pDefault);
        if (m_pLegacy)
            OSSL_PROVIDER_unload(m_pLegacy);
        OSSL_LIB_CTX_free(m_pContext);
    }
    const EVP_CIPHER* Rc4() const { return m_pRc4; }

private:
    OSSL_LIB_CTX* m_pContext = nullptr;
    OSSL_PROVIDER* m_pLegacy = nullptr;
    OSSL_PROVIDER* m_pDefault = nullptr;
    EVP_CIPHER* m_pRc4 = nullptr;
};

const CLegacyContext& Legacy()
{
    static CLegacyContext s_context;
    return s_context;
}

} // namespace

struct CRc4Key::TState
{
    ~TState() { EVP_CIPHER_CTX_free(pContext); }
    EVP_CIPHER_CTX* pContext = nullptr;
};

bool IsRc4Available()
{
    return Legacy().Rc4() != nullptr;
}

// The context is made before the first key, so it is released after the last
// one, also for keys that live until the process exits.
CRc4Key::CRc4Key()
{
    Legacy();
}
CRc4Key::~CRc4Key()
{
    Clear();
}
CRc4Key::CRc4Key(CRc4Key&&) noexcept = default;
CRc4Key& CRc4Key::operator=(CRc4Key&&) noexcept = default;

void CRc4Key::Clear()
{
    m_pState.reset();
    std::fill(m_key.begin(), m_key.end(), 0);
    m_key.clear();
}

bool CRc4Key::IsSet() const
{
    return m_pState != nullptr;
}

bool CRc4Key::SetKey(const uint8_t* pKey, size_t uiLength)
{
    // The old key goes first, so a refused call leaves no key set. For the same reason pKey must
    // not point into this object's own GetKeyBytes.
    Clear();
    if (!pKey || uiLength == 0 || uiLength > 256 || !IsRc4Available())
        return false;
    m_key.assign(pKey, pKey + uiLength);
    if (!Restart()) {
        Clear();
        return false;
    }
    return true;
}

bool CRc4Key::Restart()
{
    if (m_key.empty())
        return false;
    // The order of the calls matters: RC4 defaults to a 16-byte key, so the cipher is chosen
    // without a key, then the length is set, and only then are the key bytes read. A 5-byte key
    // would otherwise be read past its end.
    auto pState = std::make_unique<TState>();
    pState->pContext = EVP_CIPHER_CTX_new();
    if (!pState->pContext
        || EVP_EncryptInit_ex2(pState->pContext, Legacy().Rc4(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_set_key_length(pState->pContext, static_cast<int>(m_key.size())) != 1
        || EVP_EncryptInit_ex2(pState->pContext, nullptr, m_key.data(), nullptr, nullptr) != 1)
        return false;
    // Replaced only after every step succeeded; a failed restart leaves the former state as it
    // was.
    m_pState = std::move(pState);
    return true;
}

bool CRc4Key::Apply(uint8_t* pData, size_t uiLength)
{
    if (!m_pState)
        return false;
    while (uiLength > 0) {
        // OpenSSL takes the length as an int, so larger buffers go through in pieces.
        int iChunk = static_cast<int>(std::min<size_t>(uiLength, INT_MAX / 2));
        int iOut = 0;
        if (EVP_EncryptUpdate(m_pState->pContext, pData, &iOut, pData, iChunk) != 1 || iOut != iChunk)
            return false;
        pData += iChunk;
        uiLength -= static_cast<size_t>(iChunk);
    }
    return true;
}

bool CRc4Key::Skip(uint64_t uiLength)
{
    // RC4 cannot jump ahead, so the stream is generated and thrown away: 10000 bytes take steps of
    // 4096, 4096 and 1808.
    uint8_t scratch[4096] = {};
    while (uiLength > 0) {
        size_t uiChunk = static_cast<size_t>(std::min<uint64_t>(uiLength, sizeof scratch));
        if (!Apply(scratch, uiChunk))
            return false;
        uiLength -= uiChunk;
    }
    return true;
}

} // namespace Zeq::Ng
