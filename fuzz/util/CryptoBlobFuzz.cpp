// Key blobs from peers: the first byte picks the parser, the rest is the
// blob. A parsed public key is used to wrap a session key, as the session
// does with a peer's key.
#include "util/KeyBlob.h"

#include <cstddef>
#include <cstdint>

using namespace Zeq::Ng;

namespace {

const CRsaKey& OwnKey()
{
    static CRsaKey s_key = [] {
        CRsaKey key;
        key.Generate(512);
        return key;
    }();
    return s_key;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    if (uiSize == 0)
        return 0;
    const uint8_t* pBlob = pData + 1;
    const size_t uiLength = uiSize - 1;
    std::vector<uint8_t> out;
    switch (pData[0] % 3) {
    case 0: {
        CRsaKey peer;
        if (ParsePublicKeyBlob(pBlob, uiLength, peer) == 0) {
            const uint8_t key[16] = {1, 2, 3};
            BuildSimpleBlob(key, sizeof key, peer, out);
        }
        break;
    }
    case 1:
        ParseSimpleBlob(pBlob, uiLength, OwnKey(), out);
        break;
    default:
        ParsePlainTextKeyBlob(pBlob, uiLength, kCalgAes256, out);
        break;
    }
    return 0;
}
