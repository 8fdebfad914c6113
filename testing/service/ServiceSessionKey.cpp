/*
 * Makes session keys and loads them into crypto sessions, both by wrapping the raw key bytes for
 * an RSA public key. MakeSessionKey wraps random bytes for the client and also hands them back
 * plain. OpenSessionWithKey takes such plain bytes and wraps them for its own container before the
 * import.
 */
#include "testing/service/ServiceSessionKey.h"

#include "util/CryptoSession.h"
#include "util/KeyBlob.h"
#include "util/SecureRandom.h"

namespace Zeq::Testing {

namespace {

constexpr size_t kKeyBytes = 16;
constexpr uint32_t kMaxBlob = 100;

} // namespace

bool MakeSessionKey(const std::vector<uint8_t>& clientPublicKey, std::vector<uint8_t>& key,
    std::vector<uint8_t>& clientBlob)
{
    Ng::CRsaKey client;
    key.assign(kKeyBytes, 0);
    return Ng::ParsePublicKeyBlob(clientPublicKey.data(), clientPublicKey.size(), client) == 0
        && Ng::GetSecureRandomBytes(key.data(), key.size())
        && Ng::BuildSimpleBlob(key.data(), key.size(), client, clientBlob) == 0;
}

std::unique_ptr<Ng::CCryptoSession> OpenSessionWithKey(const std::string& sContainer, const std::vector<uint8_t>& key)
{
    // Wrapped for the container's own key, the key imports as the client's does.
    auto pSession = std::make_unique<Ng::CCryptoSession>();
    uint8_t ownPublicKey[kMaxBlob];
    uint32_t uiLength = 0;
    Ng::CRsaKey own;
    std::vector<uint8_t> blob;
    // The container must be open before its public key can be read, and that key parsed before the
    // blob can be built; the first failure ends the chain.
    if (!pSession->AcquireContext(sContainer) || !pSession->GetPublicKey(ownPublicKey, sizeof ownPublicKey, uiLength)
        || Ng::ParsePublicKeyBlob(ownPublicKey, uiLength, own) != 0
        || Ng::BuildSimpleBlob(key.data(), key.size(), own, blob) != 0
        || !pSession->ImportSessionKey(blob.data(), static_cast<uint32_t>(blob.size())))
        return nullptr;
    return pSession;
}

} // namespace Zeq::Testing
