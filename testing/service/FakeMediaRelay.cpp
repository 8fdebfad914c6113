/*
 * Relays UDP media between the two legs of a call, or back to the sender when a call has one leg,
 * and translates framing and encryption on the way. One worker thread polls a wake pipe, the
 * shared socket and the legs' own sockets; a packet passes through ReadFrom, Receive, FindLeg and
 * Forward to Send, which may drop it or hold it for SendDue. m_lock guards the calls, the held
 * packets, the random generator and the queue of sockets to close, because callers change them
 * while the worker runs. Start has to come before a leg with its own port is added, since that leg
 * binds to the address Start stores.
 */
#include "testing/service/FakeMediaRelay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <srtp2/srtp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <utility>

#include "testing/service/LoopbackUdp.h"
#include "util/CryptoSession.h"

namespace Zeq::Testing {

namespace {

constexpr size_t kRtpHeader = 12;
constexpr size_t kRelayPrefix = 6;
constexpr size_t kKeyBytes = 16;
constexpr uint32_t kSsrc = 1;
constexpr uint32_t kSamplesPerFrame = 160;

// Reads big-endian, the byte order of every 16-bit field here: bytes 0x12 0x34 give 0x1234. The
// caller must have checked that two bytes are there.
uint16_t Read16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

void Write16(uint8_t* p, uint16_t uiValue)
{
    p[0] = static_cast<uint8_t>(uiValue >> 8);
    p[1] = static_cast<uint8_t>(uiValue);
}

// One SRTP context: AES-CM-128, no authentication, the key with a zero salt, SSRC 1.
srtp_t MakeSrtp(const std::vector<uint8_t>& key)
{
    // A static local, so the library is initialised once however many sessions are made, and a
    // failure is remembered for each later call.
    static const srtp_err_status_t eInit = srtp_init();
    // A key that is not exactly 16 bytes gives nullptr, which AddLegs turns into a failed call.
    if (eInit != srtp_err_status_ok || key.size() != kKeyBytes)
        return nullptr;
    std::array<uint8_t, SRTP_AES_ICM_128_KEY_LEN_WSALT> keyAndSalt {};
    std::memcpy(keyAndSalt.data(), key.data(), kKeyBytes);
    srtp_policy_t policy {};
    srtp_crypto_policy_set_aes_cm_128_null_auth(&policy.rtp);
    srtp_crypto_policy_set_aes_cm_128_null_auth(&policy.rtcp);
    // The session knows this one SSRC, so a received packet with another SSRC fails to unprotect.
    // Forward writes the same value into the RTP headers it builds.
    policy.ssrc.type = ssrc_specific;
    policy.ssrc.value = kSsrc;
    policy.key = keyAndSalt.data();
    policy.window_size = 1024;
    // Lets the same sequence number be protected twice, so a repeated packet from one leg can
    // still be passed on to the other.
    policy.allow_repeat_tx = 1;
    srtp_t session = nullptr;
    return srtp_create(&session, &policy) == srtp_err_status_ok ? session : nullptr;
}

// What a packet holds, whatever its framing.
struct TPacket
{
    uint16_t uiSequence = 0;
    uint8_t uiCodec = 0;
    uint32_t uiTimestamp = 0;
    // Filled for ZeqCustom3 only; Forward takes an empty header to mean that there is no SRTP to
    // undo.
    std::vector<uint8_t> rtpHeader;
    std::vector<uint8_t> frame;
};

} // namespace

// The relay's working state for one leg. It owns both SRTP sessions, but its socket must be handed
// over through ReleaseSockets before the leg is destroyed, as the destructor does not close it.
struct CFakeMediaRelay::TLegState
{
    TLeg leg;
    // A leg of its own port: its socket and port; -1 on the shared one.
    int iSocket = -1;
    uint16_t uiPort = 0;
    // Separate sessions for the two directions: both use the same key and SSRC, and a shared one
    // would mix the replay state of incoming packets with that of outgoing ones.
    srtp_t pReceive = nullptr;
    srtp_t pSend = nullptr;
    bool bMediaSeen = false;
    TLegReport report;

    ~TLegState()
    {
        if (pReceive != nullptr)
            srtp_dealloc(pReceive);
        if (pSend != nullptr)
            srtp_dealloc(pSend);
    }
    // Bytes in front of the payload in packets received from this leg. With the relay prefix,
    // ZeqCustom3 takes 6 + 12 = 18 bytes. The headers Forward writes have other lengths.
    size_t HeaderLength() const
    {
        switch (leg.eFraming) {
        case EFraming::ZeqCustom1:
            return 4;
        case EFraming::ZeqCustom2:
            return 3;
        case EFraming::ZeqCustom3:
            return (leg.bRelayPrefix ? kRelayPrefix : 0) + kRtpHeader;
        }
        return 0;
    }
};

struct CFakeMediaRelay::TCall
{
    std::vector<std::unique_ptr<TLegState>> legs;
};

CFakeMediaRelay::CFakeMediaRelay() = default;

CFakeMediaRelay::~CFakeMediaRelay()
{
    Stop();
}

bool CFakeMediaRelay::Start(const std::string& sAddress, uint16_t uiPort, std::string& sError)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uiPort);
    // The address is checked before a socket is opened, so a refused one leaves nothing to clean
    // up.
    if (inet_pton(AF_INET, sAddress.c_str(), &address.sin_addr) != 1 || !IsLoopback(address)) {
        sError = "The stand-in binds to 127.0.0.0/8 only";
        return false;
    }
    m_iSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    socklen_t uiLength = sizeof address;
    // getsockname overwrites address with the bound one, so a requested port of 0 ends up in
    // m_uiPort as the port the system chose.
    if (m_iSocket < 0 || ::bind(m_iSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::getsockname(m_iSocket, reinterpret_cast<sockaddr*>(&address), &uiLength) != 0
        || ::pipe2(m_iWake, O_CLOEXEC | O_NONBLOCK) != 0) {
        // The message is built before Stop, whose close calls could change errno.
        sError = std::string("Cannot listen on ") + sAddress + ": " + std::strerror(errno);
        Stop();
        return false;
    }
    m_sAddress = sAddress;
    m_uiPort = ntohs(address.sin_port);
    m_bStop = false;
    m_worker = std::thread([this] { Run(); });
    return true;
}

// Also cleans up after a failed Start, and may be called again: by then the thread is not joinable
// and the descriptors are -1.
void CFakeMediaRelay::Stop()
{
    if (m_worker.joinable()) {
        m_bStop = true;
        const char cWake = 0;
        (void)!::write(m_iWake[1], &cWake, 1);
        // Joined before m_lock is taken, because the worker needs that lock to finish its pass.
        // Once it has ended, the sockets can be closed directly.
        m_worker.join();
    }
    for (int* piSocket : {&m_iSocket, &m_iWake[0], &m_iWake[1]}) {
        if (*piSocket >= 0)
            ::close(*piSocket);
        *piSocket = -1;
    }
    std::lock_guard lock(m_lock);
    for (auto& [uiCall, pCall] : m_calls)
        ReleaseSockets(*pCall);
    m_calls.clear();
    for (const int iSocket : m_socketsToClose)
        ::close(iSocket);
    m_socketsToClose.clear();
    m_delayed.clear();
}

// Queues a call's sockets for closing instead of closing them, since the worker may be polling
// them; a number closed now could be reused and then read as if it were the leg's. Held packets
// for the socket are dropped for the same reason. The caller must hold m_lock.
void CFakeMediaRelay::ReleaseSockets(TCall& call)
{
    for (auto& pLeg : call.legs) {
        if (pLeg->iSocket < 0)
            continue;
        // Setting -1 keeps a second release from queuing the same descriptor twice.
        const int iSocket = std::exchange(pLeg->iSocket, -1);
        std::erase_if(m_delayed, [iSocket](const TDelayed& delayed) { return delayed.iSocket == iSocket; });
        m_socketsToClose.push_back(iSocket);
    }
}

uint32_t CFakeMediaRelay::AddCall(const TLeg& first, const TLeg& second)
{
    return AddLegs({&first, &second});
}

uint32_t CFakeMediaRelay::AddEcho(const TLeg& leg)
{
    return AddLegs({&leg});
}

// Builds the legs without the lock and publishes the call only when each session and socket was
// made. A return of 0 means failure, and sockets already opened are then queued for closing.
uint32_t CFakeMediaRelay::AddLegs(const std::vector<const TLeg*>& legs)
{
    auto pCall = std::make_unique<TCall>();
    bool bMade = true;
    for (const TLeg* pLeg : legs) {
        pCall->legs.push_back(std::make_unique<TLegState>());
        TLegState& state = *pCall->legs.back();
        state.leg = *pLeg;
        if (!pLeg->mediaKey.empty()) {
            state.pReceive = MakeSrtp(pLeg->mediaKey);
            state.pSend = MakeSrtp(pLeg->mediaKey);
            bMade = bMade && state.pReceive != nullptr && state.pSend != nullptr;
        }
        if (pLeg->bOwnPort) {
            // A zero port marks the leg as unclaimed, so that FindLeg can give it to its first
            // sender. A source named by the caller is dropped.
            state.leg.source = {};
            state.iSocket = OpenLoopbackUdp(m_sAddress, state.uiPort);
            bMade = bMade && state.iSocket >= 0;
        }
    }
    std::lock_guard lock(m_lock);
    if (!bMade) {
        ReleaseSockets(*pCall);
        return 0;
    }
    const uint32_t uiCall = m_uiNextCall++;
    m_calls[uiCall] = std::move(pCall);
    // The worker's current poll does not include the new sockets; waking it makes it rebuild the
    // list.
    Wake();
    return uiCall;
}

void CFakeMediaRelay::RemoveCall(uint32_t uiCall)
{
    std::lock_guard lock(m_lock);
    const auto it = m_calls.find(uiCall);
    if (it == m_calls.end())
        return;
    ReleaseSockets(*it->second);
    m_calls.erase(it);
    Wake();
}

// Returns nullptr for an unknown call or a leg index out of range. The pointer is valid only while
// the caller holds m_lock, as RemoveCall may destroy the leg afterwards.
CFakeMediaRelay::TLegState* CFakeMediaRelay::FindLegState(uint32_t uiCall, int iLeg)
{
    const auto it = m_calls.find(uiCall);
    if (it == m_calls.end() || iLeg < 0 || static_cast<size_t>(iLeg) >= it->second->legs.size())
        return nullptr;
    return it->second->legs[static_cast<size_t>(iLeg)].get();
}

CFakeMediaRelay::TLegReport CFakeMediaRelay::GetReport(uint32_t uiCall, int iLeg)
{
    std::lock_guard lock(m_lock);
    const TLegState* pLeg = FindLegState(uiCall, iLeg);
    return pLeg != nullptr ? pLeg->report : TLegReport {};
}

uint16_t CFakeMediaRelay::GetLegPort(uint32_t uiCall, int iLeg)
{
    std::lock_guard lock(m_lock);
    const TLegState* pLeg = FindLegState(uiCall, iLeg);
    return pLeg != nullptr ? pLeg->uiPort : 0;
}

// Ends the worker's poll early. The pipe does not block, so a full one drops the byte, which is
// harmless because the bytes already in it wake the worker.
void CFakeMediaRelay::Wake()
{
    const char cWake = 0;
    (void)!::write(m_iWake[1], &cWake, 1);
}

void CFakeMediaRelay::Run()
{
    std::vector<pollfd> fds;
    while (!m_bStop) {
        fds = {{m_iWake[0], POLLIN, 0}, {m_iSocket, POLLIN, 0}};
        {
            // Queued sockets are closed here, between two polls, when no descriptor list is in
            // use. The list is then rebuilt from the legs that remain.
            std::lock_guard lock(m_lock);
            for (const int iSocket : m_socketsToClose)
                ::close(iSocket);
            m_socketsToClose.clear();
            for (const auto& [uiCall, pCall] : m_calls) {
                for (const auto& pLeg : pCall->legs) {
                    if (pLeg->iSocket >= 0)
                        fds.push_back({pLeg->iSocket, POLLIN, 0});
                }
            }
        }
        // SendDue takes m_lock itself, so it runs after the block above has released it. It sends
        // what is due and returns the poll timeout; when that runs out, the loop comes back here
        // to send the next packets.
        if (::poll(fds.data(), fds.size(), SendDue()) <= 0 || m_bStop)
            continue;
        if (fds[0].revents & POLLIN) {
            char aDrain[64];
            (void)!::read(m_iWake[0], aDrain, sizeof aDrain);
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents & POLLIN)
                ReadFrom(fds[i].fd);
        }
    }
}

// Reads one packet per call; if more are queued, the next poll returns at once. MSG_DONTWAIT keeps
// the worker from blocking, and packets from outside loopback are dropped without being counted as
// refused.
void CFakeMediaRelay::ReadFrom(int iSocket)
{
    uint8_t buffer[65536];
    sockaddr_in source {};
    socklen_t uiLength = sizeof source;
    const ssize_t iRead
        = ::recvfrom(iSocket, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&source), &uiLength);
    if (iRead > 0 && IsLoopback(source))
        Receive(iSocket, buffer, static_cast<size_t>(iRead), source);
}

// Picks the leg a packet belongs to and sets pCall along with it, or returns nullptr. It may also
// bind a leg to the packet's source, so it changes state and needs m_lock held.
CFakeMediaRelay::TLegState* CFakeMediaRelay::FindLeg(
    int iSocket, const uint8_t* pData, size_t uiLength, const sockaddr_in& source, TCall*& pCall)
{
    if (iSocket != m_iSocket) {
        // A leg of its own port: its first sender is the leg's.
        for (auto& [uiCall, pEntry] : m_calls) {
            for (auto& pLeg : pEntry->legs) {
                if (pLeg->iSocket != iSocket)
                    continue;
                TLeg& leg = pLeg->leg;
                if (leg.source.sin_port == 0)
                    leg.source = source;
                if (leg.source.sin_addr.s_addr != source.sin_addr.s_addr || leg.source.sin_port != source.sin_port)
                    return nullptr;
                pCall = pEntry.get();
                return pLeg.get();
            }
        }
        return nullptr;
    }
    for (auto& [uiCall, pEntry] : m_calls) {
        for (auto& pLeg : pEntry->legs) {
            TLeg& leg = pLeg->leg;
            if (pLeg->iSocket >= 0 || leg.source.sin_addr.s_addr != source.sin_addr.s_addr)
                continue;
            // Several ZeqCustom1 legs may share an address, so the stream ID in the first two
            // bytes tells them apart. The length test comes first because Read16 does not check.
            if (leg.eFraming == EFraming::ZeqCustom1 && (uiLength < 2 || Read16(pData) != leg.uiStreamId))
                continue;
            // With the address and stream ID matched, a leg of unknown port learns it from this
            // packet; later packets must come from the same port.
            if (leg.source.sin_port == 0 && leg.eFraming == EFraming::ZeqCustom1)
                leg.source.sin_port = source.sin_port;
            if (leg.source.sin_port != source.sin_port)
                continue;
            pCall = pEntry.get();
            return pLeg.get();
        }
    }
    // A leg whose offer named no address takes the first packet no other
    // leg took, and from then on only its sender.
    for (auto& [uiCall, pEntry] : m_calls) {
        for (auto& pLeg : pEntry->legs) {
            if (pLeg->iSocket >= 0 || pLeg->leg.source.sin_addr.s_addr != 0)
                continue;
            pLeg->leg.source = source;
            pCall = pEntry.get();
            return pLeg.get();
        }
    }
    return nullptr;
}

void CFakeMediaRelay::Receive(int iSocket, const uint8_t* pData, size_t uiLength, const sockaddr_in& source)
{
    std::lock_guard lock(m_lock);
    TCall* pCall = nullptr;
    TLegState* pFrom = FindLeg(iSocket, pData, uiLength, source, pCall);
    // The length test guards Forward, which reads the header without checks and subtracts its
    // length from uiLength.
    if (pFrom == nullptr || uiLength < pFrom->HeaderLength()) {
        ++m_uiRefused;
        return;
    }
    // A single leg gets its own packet back; otherwise the packet goes to the other of the two.
    TLegState* pTo = pCall->legs.size() == 1 ? pFrom : (pCall->legs[0].get() == pFrom ? pCall->legs[1].get() : pCall->legs[0].get());
    Forward(*pFrom, *pTo, pData, uiLength);
}

// Unpacks a packet into TPacket, then builds the receiver's form from it, so each framing needs
// one reader and one writer. The caller must hold m_lock and have checked the length.
void CFakeMediaRelay::Forward(TLegState& from, TLegState& to, const uint8_t* pData, size_t uiLength)
{
    // Read the sender's framing.
    TPacket packet;
    const size_t uiHeader = from.HeaderLength();
    switch (from.leg.eFraming) {
    case EFraming::ZeqCustom1:
        packet.uiSequence = Read16(pData + 2);
        // This framing carries no timestamp, so one is derived from the sequence: 3 gives 480. It
        // starts again from 0 when the 16-bit sequence wraps.
        packet.uiTimestamp = packet.uiSequence * kSamplesPerFrame;
        break;
    case EFraming::ZeqCustom2:
        packet.uiCodec = pData[0];
        packet.uiSequence = Read16(pData + 1);
        packet.uiTimestamp = packet.uiSequence * kSamplesPerFrame;
        break;
    case EFraming::ZeqCustom3: {
        // Skips the relay prefix if there is one: a header of 18 puts the RTP header at offset 6,
        // one of 12 at offset 0.
        const uint8_t* pRtp = pData + uiHeader - kRtpHeader;
        packet.rtpHeader.assign(pRtp, pRtp + kRtpHeader);
        // The top bit of this byte is the RTP marker, which is dropped here.
        packet.uiCodec = pRtp[1] & 0x7F;
        packet.uiSequence = Read16(pRtp + 2);
        packet.uiTimestamp = static_cast<uint32_t>(Read16(pRtp + 4)) << 16 | Read16(pRtp + 6);
        break;
    }
    }
    packet.frame.assign(pData + uiHeader, pData + uiLength);
    // A packet with a header alone skips decryption but is still forwarded. It is counted only
    // until the leg's first payload arrives.
    if (packet.frame.empty()) {
        if (!from.bMediaSeen)
            ++from.report.uiHeaderOnlyBeforeMedia;
    } else {
        from.bMediaSeen = true;
        if (from.pReceive != nullptr && !packet.rtpHeader.empty()) {
            // SRTP needs header and payload in one buffer, because the sequence number and SSRC
            // enter the keystream. A packet that fails, such as a replayed one, is neither counted
            // nor forwarded.
            std::vector<uint8_t> rtp = packet.rtpHeader;
            rtp.insert(rtp.end(), packet.frame.begin(), packet.frame.end());
            int iLength = static_cast<int>(rtp.size());
            if (srtp_unprotect(from.pReceive, rtp.data(), &iLength) != srtp_err_status_ok)
                return;
            packet.frame.assign(rtp.begin() + kRtpHeader, rtp.begin() + iLength);
        }
        // The client encrypted the payload at the stream position of its timestamp.
        if (from.leg.pCryptoSession
            && !from.leg.pCryptoSession->Decrypt(
                packet.frame.data(), static_cast<uint32_t>(packet.frame.size()), false, packet.uiTimestamp))
            return;
        ++from.report.uiFrames;
        // Only the stored copies are capped; uiFrames goes on counting. Both lists grow together,
        // so the same index gives a frame and its sequence number.
        if (from.report.frames.size() < kMaxKeptFrames) {
            from.report.frames.push_back(packet.frame);
            from.report.sequences.push_back(packet.uiSequence);
        }
    }

    // Write the receiver's framing: a lead byte, or an RTP header, in front.
    std::vector<uint8_t> out;
    // The low six bits of the stream ID with bit 6 set: 0x1234 gives 0x34 | 0x40 = 0x74.
    const uint8_t uiLead = static_cast<uint8_t>((to.leg.uiStreamId & 0x3F) | 0x40);
    switch (to.leg.eFraming) {
    case EFraming::ZeqCustom1:
        out = {uiLead, 0, 0};
        Write16(out.data() + 1, packet.uiSequence);
        break;
    case EFraming::ZeqCustom2:
        out = {uiLead, packet.uiCodec, 0, 0};
        Write16(out.data() + 2, packet.uiSequence);
        break;
    case EFraming::ZeqCustom3:
        out.assign(kRtpHeader, 0);
        // RTP version 2, with no padding, extension or contributing sources.
        out[0] = 0x80;
        out[1] = packet.uiCodec;
        Write16(out.data() + 2, packet.uiSequence);
        Write16(out.data() + 4, static_cast<uint16_t>(packet.uiTimestamp >> 16));
        Write16(out.data() + 6, static_cast<uint16_t>(packet.uiTimestamp));
        out[11] = kSsrc;
        break;
    }
    out.insert(out.end(), packet.frame.begin(), packet.frame.end());
    if (to.pSend != nullptr && to.leg.eFraming == EFraming::ZeqCustom3 && !packet.frame.empty()) {
        // srtp_protect works in place and may append a trailer, so room is made first. The length
        // passed in leaves that room out, and the one returned trims the buffer.
        out.resize(out.size() + SRTP_MAX_TRAILER_LEN);
        int iLength = static_cast<int>(out.size() - SRTP_MAX_TRAILER_LEN);
        if (srtp_protect(to.pSend, out.data(), &iLength) != srtp_err_status_ok)
            return;
        out.resize(static_cast<size_t>(iLength));
    }
    // A leg that has not sent yet may have no known port, so there is nowhere to send. The
    // sender's report already includes the frame.
    if (to.leg.source.sin_port == 0)
        return;
    // The client decrypts each payload that reaches it where the last one ended.
    if (to.leg.pCryptoSession && !packet.frame.empty()) {
        Ng::CCryptoSession& session = *to.leg.pCryptoSession;
        // The payload is found from the end, as header lengths differ. This relies on the
        // null-authentication policy adding no tag behind it.
        uint8_t* pFrame = out.data() + out.size() - packet.frame.size();
        if (!session.Encrypt(pFrame, static_cast<uint32_t>(packet.frame.size()), false, session.GetSendPosition()))
            return;
    }
    Send(to.iSocket >= 0 ? to.iSocket : m_iSocket, to.leg.source, std::move(out));
}

// The seed restarts the generator, so the same seed and the same order of packets give the same
// losses and delays. A negative jitter counts as none.
void CFakeMediaRelay::SetImpairment(double dLoss, int iJitterMs, uint32_t uiSeed)
{
    {
        std::lock_guard lock(m_lock);
        m_dLoss = dLoss;
        m_iJitterMs = std::max(iJitterMs, 0);
        m_random.seed(uiSeed);
    }
    // The worker's wait may now end earlier.
    Wake();
}

// Applies loss first, then a delay of 0 to m_iJitterMs milliseconds, both ends included. Each
// packet draws its own delay, so a later one can overtake an earlier one. The caller must hold
// m_lock, which guards m_random and m_delayed.
void CFakeMediaRelay::Send(int iSocket, const sockaddr_in& to, std::vector<uint8_t> packet)
{
    if (m_dLoss > 0 && std::uniform_real_distribution<double>(0.0, 1.0)(m_random) < m_dLoss)
        return;
    const int iHoldMs = m_iJitterMs > 0 ? std::uniform_int_distribution<int>(0, m_iJitterMs)(m_random) : 0;
    if (iHoldMs == 0) {
        ::sendto(iSocket, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        return;
    }
    m_delayed.push_back(
        {std::chrono::steady_clock::now() + std::chrono::milliseconds(iHoldMs), iSocket, to, std::move(packet)});
}

// Sends each held packet whose time has come and returns the wait in milliseconds until the next.
// With none left it returns -1, which makes poll wait until a packet or a wake-up arrives.
int CFakeMediaRelay::SendDue()
{
    std::lock_guard lock(m_lock);
    const auto now = std::chrono::steady_clock::now();
    auto next = std::chrono::steady_clock::time_point::max();
    for (auto it = m_delayed.begin(); it != m_delayed.end();) {
        if (it->due <= now) {
            ::sendto(it->iSocket, it->packet.data(), it->packet.size(), 0, reinterpret_cast<const sockaddr*>(&it->to),
                sizeof it->to);
            it = m_delayed.erase(it);
        } else {
            next = std::min(next, it->due);
            ++it;
        }
    }
    if (next == std::chrono::steady_clock::time_point::max())
        return -1;
    // Rounded up, because 0.4 ms cut to 0 would make poll return at once and the worker spin until
    // the packet was due.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(next - now).count());
}

} // namespace Zeq::Testing
