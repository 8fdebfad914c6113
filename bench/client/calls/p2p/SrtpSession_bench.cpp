// Media cipher per packet: CSrtpSession::Protect beside libsrtp's
// srtp_protect with AES-CM-128 and no authentication, and beside raw
// OpenSSL AES-128-CTR, for 20, 160 and 320-byte payloads.
#include "bench/client/calls/p2p/LibsrtpInit.h"
#include "client/calls/p2p/SrtpSession.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <srtp2/srtp.h>

#include <array>
#include <cstdlib>
#include <vector>

namespace {

using Zeq::Ng::CSrtpSession;

// Compares the cost of encrypting one packet in three ways, with this key material shared by all
// of them. The first 16 bytes are the key and the other 14 the salt, which stay zero because no
// values are given. Each benchmark encrypts one buffer in place again and again, so a round works
// on the output of the round before. The rates count payload bytes only, which keeps them
// comparable although libsrtp's packets also carry a header.
const std::array<uint8_t, 30> kKeyAndSalt = {0x4D, 0x61, 0x73, 0x74, 0x65, 0x72, 0x20, 0x6B, 0x65, 0x79, 0x20, 0x31,
    0x32, 0x33, 0x34, 0x35};

void BM_Protect(benchmark::State& state)
{
    const auto uiPayload = static_cast<uint32_t>(state.range(0));
    CSrtpSession session;
    // Init returns 0 on success and takes key and salt apart, hence the offset of 16.
    if (session.Init(kKeyAndSalt.data(), kKeyAndSalt.data() + 16, 0) != 0)
        std::abort();
    std::vector<uint8_t> payload(uiPayload, 0x5A);
    uint16_t uiSequence = 0;
    for (auto _ : state) {
        session.Protect(payload.data(), uiPayload, uiSequence++, 1);
        benchmark::DoNotOptimize(payload.data());
    }
    state.SetBytesProcessed(state.iterations() * uiPayload);
}
BENCHMARK(BM_Protect)->Arg(20)->Arg(160)->Arg(320);

void BM_LibsrtpProtect(benchmark::State& state)
{
    const auto uiPayload = static_cast<int>(state.range(0));
    if (!LibsrtpReady())
        std::abort();
    srtp_policy_t policy {};
    srtp_crypto_policy_set_aes_cm_128_null_auth(&policy.rtp);
    srtp_crypto_policy_set_aes_cm_128_null_auth(&policy.rtcp);
    policy.ssrc.type = ssrc_specific;
    // An outbound session for one SSRC; it must equal bytes 8 to 11 of the packet below.
    policy.ssrc.value = 1;
    std::array<uint8_t, 30> key = kKeyAndSalt;
    policy.key = key.data();
    policy.window_size = 128;
    srtp_t session = nullptr;
    if (srtp_create(&session, &policy) != srtp_err_status_ok)
        std::abort();
    // srtp_protect may need room for a trailer behind the packet: 160 bytes of payload make 172
    // plus SRTP_MAX_TRAILER_LEN.
    std::vector<uint8_t> packet(12 + uiPayload + SRTP_MAX_TRAILER_LEN, 0x5A);
    packet[0] = 0x80;
    packet[1] = 8;
    packet[8] = packet[9] = packet[10] = 0;
    packet[11] = 1;
    uint16_t uiSequence = 0;
    for (auto _ : state) {
        // The header stays clear; only the sequence number moves.
        packet[2] = static_cast<uint8_t>(uiSequence >> 8);
        packet[3] = static_cast<uint8_t>(uiSequence++);
        // Set anew each time, as srtp_protect writes the resulting length back.
        int iLength = 12 + uiPayload;
        srtp_protect(session, packet.data(), &iLength);
        benchmark::DoNotOptimize(packet.data());
    }
    srtp_dealloc(session);
    state.SetBytesProcessed(state.iterations() * uiPayload);
}
BENCHMARK(BM_LibsrtpProtect)->Arg(20)->Arg(160)->Arg(320);

void BM_OpensslAes128Ctr(benchmark::State& state)
{
    const auto uiPayload = static_cast<int>(state.range(0));
    EVP_CIPHER_CTX* pContext = EVP_CIPHER_CTX_new();
    std::array<uint8_t, 16> iv {};
    // Key and counter are set once and the counter runs on between calls, so the loop leaves out
    // the per-packet IV that SRTP needs.
    EVP_EncryptInit_ex(pContext, EVP_aes_128_ctr(), nullptr, kKeyAndSalt.data(), iv.data());
    std::vector<uint8_t> payload(uiPayload, 0x5A);
    int iWritten = 0;
    for (auto _ : state) {
        // Counter mode adds no padding, so 20 bytes give 20 bytes and the output can overwrite the
        // input.
        EVP_EncryptUpdate(pContext, payload.data(), &iWritten, payload.data(), uiPayload);
        benchmark::DoNotOptimize(payload.data());
    }
    EVP_CIPHER_CTX_free(pContext);
    state.SetBytesProcessed(state.iterations() * uiPayload);
}
BENCHMARK(BM_OpensslAes128Ctr)->Arg(20)->Arg(160)->Arg(320);

} // namespace
