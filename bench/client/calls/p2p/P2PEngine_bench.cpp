// The engine's media path for 160-byte frames of a relayed RTP call whose
// payloads go through the SRTP session (cipher kind 1): SendMedia onto a
// transport that keeps the last packet, and the receive entry; beside
// libsrtp's srtp_protect and srtp_unprotect of the same packets.
#include "client/calls/p2p/P2PReference.h"
#include "client/calls/p2p/P2PTesting.h"
#include "bench/client/calls/p2p/LibsrtpInit.h"
#include "client/calls/p2p/SrtpSession.h"

#include <benchmark/benchmark.h>
#include <srtp2/srtp.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace Zeq::Ng;
using Testing::Address;

// Times an engine that sends and receives 160-byte media frames, next to libsrtp doing the cipher
// work for packets of the same size. CMediaEngine's constructor brings one call to the point where
// media flows, so this setup stays out of the timed loops. The libsrtp benchmarks get their
// sessions from MakeLibsrtp, which uses the same 16 key bytes, and write the RTP header
// themselves. Each loop moves the sequence number on by one per packet.
constexpr uint32_t kFrame = 160;
const uint8_t kKey[30] = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87, 0x98, 0xA9, 0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F};

using COwner = Testing::CTestOwner;

// Keeps only the last packet, without allocating.
class CLastPacket : public Testing::CFakeP2PConnection
{
public:
    // The length is not checked, so a packet must fit the 256 bytes of last; a 160-byte frame
    // leaves 96 for what goes around it.
    bool SendPacket(int32_t, const TP2PAddress&, const uint8_t* pData, uint32_t uiLength, uint32_t) override
    {
        std::memcpy(last.data(), pData, uiLength);
        uiLength_ = uiLength;
        return true;
    }
    std::array<uint8_t, 256> last {};
    uint32_t uiLength_ = 0;
};

// A started engine with one relayed RTP call (SRTP, kind 1) whose relay has sent media.
class CMediaEngine
{
public:
    CMediaEngine()
    {
        kernel.Start(engine);
        const uint8_t salt[14] = {};
        srtp.Init(kKey, salt, 0);
        MediaInfo peer;
        peer.PublicAddress = {Address("127.0.0.22", 0).uiAddressNet, 8080, 0};
        peer.Codec[0] = 1;
        peer.ZeqCustom3 = 1;
        peer.EncryptionEnabled = 1;
        MediaInfo own;
        // The order matters: SetRelayMedia needs the id of the call, so it runs only once the
        // allocation has succeeded.
        if (!engine.AllocateServerCallId(&owner, iCallId, own)
            || !engine.SetRelayMedia(iCallId, peer, &relay, 1, nullptr, &srtp))
            std::abort();
        // 172 bytes: a 12-byte RTP header and the frame. 0x80 means RTP version 2 without padding,
        // extension or contributing sources; the sequence number stays 0.
        std::vector<uint8_t> first(12 + kFrame, 0);
        first[0] = 0x80;
        engine.Receive(0, relay, first.data(), static_cast<uint32_t>(first.size()), 1, trUdp);
    }
    // Runs before any member is destroyed, so the engine stops while the kernel, owner and SRTP
    // session it was given still exist.
    ~CMediaEngine() { engine.Stop(); }

    const TP2PAddress relay = Address("127.0.0.12", 7000);
    CLastPacket connection;
    Testing::CFakeNatDetector detector;
    // Built from connection and detector, so both must be declared above it; they are then also
    // destroyed after it.
    P2PEngine engine {connection, detector};
    Testing::CP2PKernelRecorder kernel;
    COwner owner;
    CSrtpSession srtp;
    int32_t iCallId = -1;
};

void BM_P2PSendMedia(benchmark::State& state)
{
    CMediaEngine media;
    // The payload starts behind kP2PHeadRoom bytes, and the length passed to SendMedia counts them
    // too.
    std::vector<uint8_t> buffer(kP2PHeadRoom + kFrame, 0x5A);
    uint16_t uiSequence = 0;
    for (auto _ : state) {
        // The timestamp grows by 160 per frame: sequence number 3 gives 480, 65535 gives 10485600,
        // and then both start again at 0.
        media.engine.SendMedia(media.iCallId, uiSequence, uiSequence * 160u, buffer.data(),
            static_cast<uint32_t>(buffer.size()));
        ++uiSequence;
        benchmark::DoNotOptimize(media.connection.last.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_P2PSendMedia);

void BM_P2PReceiveMedia(benchmark::State& state)
{
    CMediaEngine media;
    std::vector<uint8_t> packet(12 + kFrame, 0x5A);
    packet[0] = 0x80;
    packet[1] = 8;
    // Bytes 8 to 11 hold the SSRC in network order, here 1.
    packet[8] = packet[9] = packet[10] = 0;
    packet[11] = 1;
    std::vector<uint8_t> work(packet.size());
    // The constructor's packet had sequence number 0, so the stream goes on at 1.
    uint16_t uiSequence = 1;
    for (auto _ : state) {
        // Every round starts from the same bytes, whatever Receive did to the buffer before; the
        // copy is part of the measured time.
        std::memcpy(work.data(), packet.data(), packet.size());
        work[2] = static_cast<uint8_t>(uiSequence >> 8);
        work[3] = static_cast<uint8_t>(uiSequence++);
        media.engine.Receive(0, media.relay, work.data(), static_cast<uint32_t>(work.size()), 1, trUdp);
        // Keeps the recorder from growing with the number of iterations.
        media.kernel.notifications.clear();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_P2PReceiveMedia);

// Makes a session that encrypts without an authentication tag, so packets keep their length. An
// outbound session accepts SSRC 1 only, an inbound one any. The caller releases it with
// srtp_dealloc.
srtp_t MakeLibsrtp(bool bInbound)
{
    if (!LibsrtpReady())
        std::abort();
    srtp_policy_t policy {};
    srtp_crypto_policy_set_aes_cm_128_null_auth(&policy.rtp);
    srtp_crypto_policy_set_aes_cm_128_null_auth(&policy.rtcp);
    policy.ssrc.type = bInbound ? ssrc_any_inbound : ssrc_specific;
    policy.ssrc.value = 1;
    // Only the 16 key bytes are copied; the 14 salt bytes stay zero, like the salt in
    // CMediaEngine. srtp_create derives its keys at once, so this array may end with the function.
    std::array<uint8_t, 30> key {};
    std::memcpy(key.data(), kKey, 16);
    policy.key = key.data();
    policy.window_size = 128;
    srtp_t session = nullptr;
    if (srtp_create(&session, &policy) != srtp_err_status_ok)
        std::abort();
    return session;
}

// srtp_protect alone, then protect and unprotect together (the difference is unprotect).
void BM_LibsrtpProtect160(benchmark::State& state)
{
    srtp_t sender = MakeLibsrtp(false);
    std::vector<uint8_t> packet(12 + kFrame + SRTP_MAX_TRAILER_LEN, 0x5A);
    packet[0] = 0x80;
    packet[1] = 8;
    packet[8] = packet[9] = packet[10] = 0;
    packet[11] = 1; // SSRC 1
    uint16_t uiSequence = 0;
    for (auto _ : state) {
        packet[2] = static_cast<uint8_t>(uiSequence >> 8);
        packet[3] = static_cast<uint8_t>(uiSequence++);
        // srtp_protect reads and writes the length, so it is set anew for each packet.
        int iLength = 12 + kFrame;
        if (srtp_protect(sender, packet.data(), &iLength) != srtp_err_status_ok)
            std::abort();
        benchmark::DoNotOptimize(packet.data());
    }
    srtp_dealloc(sender);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LibsrtpProtect160);

void BM_LibsrtpProtectAndUnprotect160(benchmark::State& state)
{
    srtp_t sender = MakeLibsrtp(false);
    srtp_t receiver = MakeLibsrtp(true);
    std::vector<uint8_t> packet(12 + kFrame + SRTP_MAX_TRAILER_LEN, 0x5A);
    // Only the low 16 bits reach the header. After 65535 comes 0, which libsrtp takes as a
    // rollover and not as a replay.
    uint32_t uiSequence = 0;
    for (auto _ : state) {
        packet[0] = 0x80;
        packet[1] = 8;
        packet[2] = static_cast<uint8_t>(uiSequence >> 8);
        packet[3] = static_cast<uint8_t>(uiSequence++);
        packet[8] = packet[9] = packet[10] = 0;
        packet[11] = 1;
        int iLength = 12 + kFrame;
        if (srtp_protect(sender, packet.data(), &iLength) != srtp_err_status_ok)
            std::abort();
        // Takes the length that srtp_protect left. A sequence number used twice would fail the
        // replay check here and abort the run.
        if (srtp_unprotect(receiver, packet.data(), &iLength) != srtp_err_status_ok)
            std::abort();
    }
    srtp_dealloc(sender);
    srtp_dealloc(receiver);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LibsrtpProtectAndUnprotect160);

} // namespace
