/*
 * Asks an NTP server for the time over IPv4 UDP and converts between NTP timestamps and Unix
 * milliseconds. GetServerTime resolves the host, sends one request carrying the local time, waits
 * for a datagram and passes it to ParseServerAnswer, which accepts it only if that same time comes
 * back. The result holds the four timestamps of the exchange; working out a clock offset from them
 * is left to the caller. Failures return false with a text in sError.
 */
#include "vtp/SntpClient.h"

#include "platform/Files.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sntp {
namespace {

constexpr size_t kPacketSize = 48;
constexpr size_t kReceiveSize = 68;
constexpr uint16_t kNtpPort = 123;

// Writes eight bytes, most significant first, by shifting, so the result does not depend on the
// byte order of the machine.
void WriteTimestamp(uint8_t* p, const TNtpTimestamp& timestamp)
{
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(timestamp.uiSeconds >> (24 - 8 * i));
        p[4 + i] = static_cast<uint8_t>(timestamp.uiFraction >> (24 - 8 * i));
    }
}

TNtpTimestamp ReadTimestamp(const uint8_t* p)
{
    TNtpTimestamp timestamp;
    for (int i = 0; i < 4; ++i) {
        timestamp.uiSeconds = (timestamp.uiSeconds << 8) | p[i];
        timestamp.uiFraction = (timestamp.uiFraction << 8) | p[4 + i];
    }
    return timestamp;
}

bool Resolve(const std::string& sHost, sockaddr_in& address, std::string& sError)
{
    std::string sName = sHost;
    uint16_t uiPort = kNtpPort;
    // Text after the last colon must be a whole decimal port from 1 to 65535: "host:", "host:0"
    // and "host:12a" are refused and do not fall back to 123.
    const size_t uiColon = sHost.rfind(':');
    if (uiColon != std::string::npos) {
        sName = sHost.substr(0, uiColon);
        const std::string sPort = sHost.substr(uiColon + 1);
        char* pEnd = nullptr;
        const unsigned long ulPort = std::strtoul(sPort.c_str(), &pEnd, 10);
        if (sPort.empty() || *pEnd != '\0' || ulPort == 0 || ulPort > 65535) {
            sError = "Bad port in " + sHost;
            return false;
        }
        uiPort = static_cast<uint16_t>(ulPort);
    }
    address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uiPort);
    // A dotted address is taken directly, without asking the resolver.
    if (inet_pton(AF_INET, sName.c_str(), &address.sin_addr) == 1) {
        return true;
    }
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* pResult = nullptr;
    const int iError = getaddrinfo(sName.c_str(), nullptr, &hints, &pResult);
    if (iError != 0 || pResult == nullptr) {
        sError = "Cannot resolve " + sName + ": " + gai_strerror(iError);
        return false;
    }
    // The address is copied out of the first result before freeaddrinfo releases the list it lies
    // in.
    address.sin_addr = reinterpret_cast<const sockaddr_in*>(pResult->ai_addr)->sin_addr;
    freeaddrinfo(pResult);
    return true;
}

} // namespace

TNtpTimestamp NtpFromUnixMilliseconds(int64_t i64Milliseconds)
{
    int64_t i64Seconds = i64Milliseconds / 1000;
    int64_t i64Ms = i64Milliseconds % 1000;
    // Division truncates toward zero, so a time before 1970 needs a borrow to keep the fraction
    // positive: -1 ms becomes second -1 plus 999 ms.
    if (i64Ms < 0) {
        i64Ms += 1000;
        --i64Seconds;
    }
    TNtpTimestamp timestamp;
    timestamp.uiSeconds = static_cast<uint32_t>(static_cast<uint64_t>(i64Seconds + kNtpToUnixSeconds));
    // Adding 500 before dividing by 1000 rounds to the nearest unit; 500 ms gives 2147483648, half
    // of 2^32. With at most 999 ms the result stays below 2^32.
    timestamp.uiFraction = static_cast<uint32_t>(((static_cast<uint64_t>(i64Ms) << 32) + 500) / 1000);
    return timestamp;
}

bool UnixMillisecondsFromNtp(const TNtpTimestamp& timestamp, int64_t& i64Milliseconds)
{
    if (timestamp.uiSeconds < kNtpToUnixSeconds) {
        return false;
    }
    // Adding 2^31 rounds to the nearest millisecond. A fraction close to 2^32 can yield 1000,
    // which the sum below carries into the next second.
    const uint64_t uiMs = (uint64_t {timestamp.uiFraction} * 1000 + (uint64_t {1} << 31)) >> 32;
    i64Milliseconds = static_cast<int64_t>(timestamp.uiSeconds - kNtpToUnixSeconds) * 1000 + static_cast<int64_t>(uiMs);
    return true;
}

bool ParseServerAnswer(const uint8_t* pAnswer, size_t uiLength, const TNtpTimestamp& sent,
    const TNtpTimestamp& arrived, TNtpServerResult& result, std::string& sError)
{
    if (uiLength < kPacketSize) {
        sError = "The answer is shorter than 48 bytes";
        return false;
    }
    // The first byte packs three fields: two bits leap indicator, three bits version, three bits
    // mode. 0x1C, for example, reads as leap 0, version 3, mode 4.
    const int iLeap = pAnswer[0] >> 6;
    const int iVersion = (pAnswer[0] >> 3) & 7;
    const int iMode = pAnswer[0] & 7;
    const int iStratum = pAnswer[1];
    if (iMode != 4 || iVersion < 3 || iVersion > 4 || iStratum < 1 || iStratum > 15 || iLeap == 3) {
        sError = "The answer is not a synchronised server's";
        return false;
    }
    // A server copies the request's transmit time into the originate field at offset 24, so this
    // ties the answer to this request and drops a late one to an earlier request. The result is
    // filled only after this last check and stays untouched on failure.
    if (!(ReadTimestamp(pAnswer + 24) == sent)) {
        sError = "The answer does not echo the request";
        return false;
    }
    result.iLeapIndicator = iLeap;
    result.iStratum = iStratum;
    result.originate = ReadTimestamp(pAnswer + 24);
    result.receive = ReadTimestamp(pAnswer + 32);
    result.transmit = ReadTimestamp(pAnswer + 40);
    // The only one of the four times that is not read from the packet; it comes from the local
    // clock.
    result.destination = arrived;
    return true;
}

int64_t GetSystemUnixMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool CSNTPClient::GetServerTime(const std::string& sHost, TNtpServerResult& result, std::string& sError) const
{
    sockaddr_in server {};
    if (!Resolve(sHost, server, sError)) {
        return false;
    }
    const Zeq::Platform::CFileDescriptor socketFd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!socketFd.IsOpen()) {
        sError = std::string("socket failed: ") + std::strerror(errno);
        return false;
    }
    // On a UDP socket this sends nothing. It sets the peer, so that send needs no address and
    // datagrams from other senders are not delivered.
    if (connect(socketFd.Get(), reinterpret_cast<const sockaddr*>(&server), sizeof(server)) != 0) {
        sError = std::string("connect failed: ") + std::strerror(errno);
        return false;
    }

    uint8_t request[kPacketSize] = {};
    request[0] = 0x1B; // leap indicator 0, version 3, mode 3 (client)
    // Taken right before sending, since any delay in between would count as network time. The same
    // value is kept for the echo check, so it must be the one written at offset 40, the transmit
    // field.
    const TNtpTimestamp sent = NtpFromUnixMilliseconds(m_pfnNow());
    WriteTimestamp(request + 40, sent);
    if (send(socketFd.Get(), request, sizeof(request), 0) != static_cast<ssize_t>(sizeof(request))) {
        sError = std::string("send failed: ") + std::strerror(errno);
        return false;
    }

    pollfd wait {socketFd.Get(), POLLIN, 0};
    int iReady = 0;
    // A signal can interrupt poll without anything being wrong, so EINTR repeats the wait and is
    // not reported as an error.
    do {
        iReady = poll(&wait, 1, static_cast<int>(m_uiTimeoutMs));
    } while (iReady < 0 && errno == EINTR);
    if (iReady <= 0) {
        sError = iReady == 0 ? "No answer in time" : std::string("poll failed: ") + std::strerror(errno);
        return false;
    }
    // Read as soon as poll reports data, before the datagram is fetched and checked, to stay close
    // to the real arrival.
    const TNtpTimestamp arrived = NtpFromUnixMilliseconds(m_pfnNow());
    uint8_t answer[kReceiveSize] = {};
    sockaddr_in from {};
    socklen_t uiFromLength = sizeof(from);
    const ssize_t iReceived
        = recvfrom(socketFd.Get(), answer, sizeof(answer), 0, reinterpret_cast<sockaddr*>(&from), &uiFromLength);
    // Has to precede the cast to size_t below, which would turn -1 into a huge length and pass the
    // minimum length check.
    if (iReceived < 0) {
        sError = std::string("recvfrom failed: ") + std::strerror(errno);
        return false;
    }
    // Both sides hold address and port in network byte order, so they compare without conversion.
    if (from.sin_family != AF_INET || from.sin_addr.s_addr != server.sin_addr.s_addr
        || from.sin_port != server.sin_port) {
        sError = "The answer came from another address";
        return false;
    }
    return ParseServerAnswer(answer, static_cast<size_t>(iReceived), sent, arrived, result, sError);
}

} // namespace sntp
