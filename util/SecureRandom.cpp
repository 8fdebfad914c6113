/*
 * Fills a caller's buffer from getrandom, looping until no byte is missing.
 */
#include "util/SecureRandom.h"

#include <sys/random.h>

#include <cerrno>

namespace Zeq::Ng {

bool GetSecureRandomBytes(void* pBuffer, size_t uiLength)
{
    auto* p = static_cast<uint8_t*>(pBuffer);
    while (uiLength > 0) {
        ssize_t iGot = getrandom(p, uiLength, 0);
        if (iGot < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A call may return fewer bytes than asked, so the rest is requested.
        p += iGot;
        uiLength -= static_cast<size_t>(iGot);
    }
    return true;
}

} // namespace Zeq::Ng
