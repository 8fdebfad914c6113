#pragma once
// The service's side of a client's session key. The key exchange makes a
// new RC4 key and wraps it for the client's public key; the connection
// server holds it in a session of its own for the signaling, and the media
// relay one more for each call on the client's CryptoAPI stream cipher, as
// the client's kernel and each of its calls do. Any thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Zeq::Ng {
class CCryptoSession;
}

namespace Zeq::Testing {

// A new key, and the SIMPLEBLOB of it for the client's PUBLICKEYBLOB;
// false when that blob is not one.
bool MakeSessionKey(const std::vector<uint8_t>& clientPublicKey, std::vector<uint8_t>& key,
    std::vector<uint8_t>& clientBlob);

// A session of the named key container that holds the key, both streams
// at their start; null when the container or the key fails.
std::unique_ptr<Ng::CCryptoSession> OpenSessionWithKey(const std::string& sContainer, const std::vector<uint8_t>& key);

} // namespace Zeq::Testing
