// Media-packet cost of the encryption session: 160-byte packets encrypted
// and decrypted in stream mode and by sequence number, with and without a
// lost packet to skip, beside the raw RC4 key stream.
#include "platform/TestFolder.h"
#include "util/CryptoSession.h"
#include "util/KeyBlob.h"

#include <benchmark/benchmark.h>

namespace {

using namespace Zeq::Ng;

// Measures the cost of one buffer at a time, reused in place, with keys set up before the timed
// loop. The session keeps no position for its callers here: the stream benchmark passes a running
// byte offset, and the sequenced one a packet number and timestamp that it advances itself. The
// raw key stream benchmark uses the same key without a session, as a lower reference.
constexpr uint32_t kPacket = 160;

// A session keyed with a fixed RC4 key, its container in a temporary folder.
class CBenchSession {
public:
    // The folders must be redirected before the context is acquired, so that its container lands
    // in the temporary folder. The fixed key is then wrapped with the session's own public key and
    // imported; a failure in that chain aborts, since timings without the key would mean nothing.
    CBenchSession()
    {
        m_folder.UseForXdgFolders();
        uint8_t publicBlob[100];
        uint32_t uiLength = 0;
        CRsaKey own;
        std::vector<uint8_t> simple;
        const uint8_t key[16] = {7, 1, 2};
        m_session.AcquireContext("bench");
        if (!m_session.GetPublicKey(publicBlob, sizeof publicBlob, uiLength)
            || ParsePublicKeyBlob(publicBlob, uiLength, own) != 0
            || BuildSimpleBlob(key, sizeof key, own, simple) != 0
            || !m_session.ImportSessionKey(simple.data(), static_cast<uint32_t>(simple.size())))
            std::abort();
    }
    CCryptoSession& Get() { return m_session; }

private:
    // Declared before the session, so the folder is removed only after the session is destroyed.
    Zeq::Platform::CTestFolder m_folder;
    CCryptoSession m_session;
};

void BM_Rc4KeyStream(benchmark::State& state)
{
    const uint8_t key[16] = {7, 1, 2};
    CRc4Key rc4;
    // The key is set once, so the key schedule isn't timed and the stream runs on across
    // iterations.
    rc4.SetKey(key, sizeof key);
    std::vector<uint8_t> packet(kPacket);
    for (auto _ : state) {
        rc4.Apply(packet.data(), packet.size());
        benchmark::DoNotOptimize(packet.data());
    }
    state.SetBytesProcessed(state.iterations() * kPacket);
}
BENCHMARK(BM_Rc4KeyStream);

void BM_StreamEncrypt(benchmark::State& state)
{
    CBenchSession session;
    std::vector<uint8_t> packet(kPacket);
    uint32_t uiPosition = 0;
    for (auto _ : state) {
        session.Get().Encrypt(packet.data(), kPacket, false, uiPosition);
        uiPosition += kPacket;
        benchmark::DoNotOptimize(packet.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StreamEncrypt);

// state.range(0): every how many packets one is lost (0: none).
void BM_DecryptSequenced(benchmark::State& state)
{
    CBenchSession session;
    std::vector<uint8_t> packet(kPacket);
    const int64_t iLossEvery = state.range(0);
    uint16_t usSequence = 0;
    uint32_t uiTimestamp = 0;
    for (auto _ : state) {
        // With a loss every 10, numbers 9, 19 and so on are skipped, and the timestamp moves on by
        // 160 for each. Testing for zero first avoids a division by zero in the case without loss.
        if (iLossEvery > 0 && usSequence % iLossEvery == iLossEvery - 1) {
            ++usSequence;
            uiTimestamp += kPacket;
        }
        session.Get().DecryptSequenced(packet.data(), kPacket, usSequence++, uiTimestamp);
        uiTimestamp += kPacket;
        benchmark::DoNotOptimize(packet.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecryptSequenced)->Arg(0)->Arg(10);

void BM_WholeBufferMessage(benchmark::State& state)
{
    CBenchSession session;
    std::vector<uint8_t> message(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        session.Get().Encrypt(message.data(), static_cast<uint32_t>(message.size()), true, 0);
        benchmark::DoNotOptimize(message.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WholeBufferMessage)->Arg(200)->Arg(4096);

} // namespace
