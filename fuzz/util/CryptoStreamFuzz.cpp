// Incoming media packets: records of 8 bytes (operation, packet length,
// sequence number, timestamp or position) run against one keyed session.
// Operation 0 is stream-mode Decrypt, 1 DecryptSequenced, 2 ResetStreams.
#include "util/CryptoSession.h"
#include "util/KeyBlob.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace Zeq::Ng;

namespace {

constexpr size_t kRecordSize = 8;
constexpr size_t kMaxRecords = 16;

// The session's key container lives in a temporary folder of its own.
class CKeyedSession
{
public:
    CKeyedSession()
    {
        char szFolder[] = "/tmp/zd_stream_fuzz_XXXXXX";
        if (mkdtemp(szFolder))
            m_sFolder = szFolder;
        // Must come before AcquireContext, or the key container would not be placed in the
        // temporary folder.
        setenv("XDG_CONFIG_HOME", m_sFolder.c_str(), 1);
        m_session.AcquireContext("fuzz");
        uint8_t publicBlob[100];
        uint32_t uiLength = 0;
        CRsaKey own;
        std::vector<uint8_t> simple;
        const uint8_t key[16] = {0x42};
        // The session key is wrapped with the session's own public key, so the import can unwrap
        // it with the matching private one. The steps depend on each other in this order, and a
        // failed one skips the import.
        if (m_session.GetPublicKey(publicBlob, sizeof publicBlob, uiLength)
            && ParsePublicKeyBlob(publicBlob, uiLength, own) == 0
            && BuildSimpleBlob(key, sizeof key, own, simple) == 0)
            m_session.ImportSessionKey(simple.data(), static_cast<uint32_t>(simple.size()));
    }
    ~CKeyedSession()
    {
        // With an error code, remove_all reports a failure there instead of throwing out of the
        // destructor.
        std::error_code error;
        if (!m_sFolder.empty())
            std::filesystem::remove_all(m_sFolder, error);
    }
    CCryptoSession& Get() { return m_session; }

private:
    std::string m_sFolder;
    CCryptoSession m_session;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    static CKeyedSession s_keyed;
    CCryptoSession& session = s_keyed.Get();
    // The session outlives each input, so stream state left by the one before is dropped first.
    session.ResetStreams();
    // The length comes from one byte, at most 255, so it fits.
    uint8_t packet[256];
    // An incomplete last record is ignored: 20 bytes give two records.
    for (size_t i = 0; i < kMaxRecords && (i + 1) * kRecordSize <= uiSize; ++i) {
        const uint8_t* p = pData + i * kRecordSize;
        uint32_t uiLength = p[1];
        uint16_t usSequence = static_cast<uint16_t>(p[2] | (p[3] << 8));
        // The top byte is widened first, since shifting an int of 0x80 or more by 24 would reach
        // the sign bit.
        uint32_t uiStamp = p[4] | (p[5] << 8) | (p[6] << 16) | (uint32_t(p[7]) << 24);
        switch (p[0] % 3) {
        case 0:
            session.Decrypt(packet, uiLength, false, uiStamp);
            break;
        case 1:
            session.DecryptSequenced(packet, uiLength, usSequence, uiStamp);
            break;
        default:
            session.ResetStreams();
            break;
        }
    }
    return 0;
}
