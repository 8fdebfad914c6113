/*
 * Tests whether a host answers ICMP echo requests. Ping opens one socket, resolves the host name,
 * and then for each IPv4 address sends a request, waits for the socket to become readable and
 * reads one datagram. The requests are built by NextEchoRequest, which draws on two atomic
 * counters shared by the whole process, and MakeEchoRequest, which lays out the bytes and adds the
 * checksum last.
 */
#include "util/Ping.h"

#include "platform/Files.h"
#include "platform/TickSource.h"

#include <atomic>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace Zeq::Ng {

namespace {

std::atomic<uint16_t> g_uiNextIdentifier {1};
std::atomic<uint16_t> g_uiNextSequence {1};

constexpr size_t kReplyBufferSize = 321;
constexpr int kReplyWaitMs = 1000;

// Raw ICMP needs CAP_NET_RAW; the datagram form works for users in the
// system's ping group range and sends the same bytes (the kernel sets the
// identifier itself).
int OpenIcmpSocket()
{
    int iSocket = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (iSocket < 0)
        iSocket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    return iSocket;
}

} // namespace

uint16_t CPing::Checksum(const uint8_t* pBytes, size_t uiLength)
{
    // Carries collect in the upper half of the 32-bit sum. A request has 45 bytes, so 23 words at
    // most, far from overflowing it.
    uint32_t uiSum = 0;
    size_t i = 0;
    for (; i + 1 < uiLength; i += 2) {
        uint16_t uiWord;
        std::memcpy(&uiWord, pBytes + i, 2);
        uiSum += uiWord;
    }
    if (i < uiLength) {
        // The odd byte is the low half of a word, in machine order.
        uint16_t uiWord = 0;
        std::memcpy(&uiWord, pBytes + i, 1);
        uiSum += uiWord;
    }
    // Two folds are needed because the first can carry again: 0x1FFFF becomes 1 + 0xFFFF =
    // 0x10000, and the second makes it 0x10001, whose low half 1 gives the result 0xFFFE.
    uiSum = (uiSum >> 16) + (uiSum & 0xFFFF);
    uiSum += uiSum >> 16;
    return static_cast<uint16_t>(~uiSum);
}

TEchoRequest CPing::MakeEchoRequest(uint16_t uiIdentifier, uint16_t uiSequence, uint32_t uiTick)
{
    TEchoRequest request {};
    request[0] = 8; // echo request
    request[1] = 0;
    request[4] = static_cast<uint8_t>(uiIdentifier);
    request[5] = static_cast<uint8_t>(uiIdentifier >> 8);
    request[6] = static_cast<uint8_t>(uiSequence);
    request[7] = static_cast<uint8_t>(uiSequence >> 8);
    request[8] = 0;
    for (int i = 0; i < 4; ++i)
        request[9 + i] = static_cast<uint8_t>(uiTick >> (8 * i));
    for (size_t i = 0; i < 32; ++i)
        request[13 + i] = static_cast<uint8_t>(0x20 + i);
    // The sum must be taken while bytes 2 and 3 are still zero, and after every other byte is in
    // place.
    const uint16_t uiChecksum = Checksum(request.data(), request.size());
    std::memcpy(&request[2], &uiChecksum, 2);
    return request;
}

TEchoRequest CPing::NextEchoRequest()
{
    // fetch_add returns the old value, so concurrent callers never draw the same number until the
    // counter wraps.
    const uint16_t uiIdentifier = g_uiNextIdentifier.fetch_add(1);
    const uint16_t uiSequence = g_uiNextSequence.fetch_add(1);
    return MakeEchoRequest(uiIdentifier, uiSequence, Platform::GetTickCount());
}

bool CPing::SendEchoRequest(int iSocket, const sockaddr_in& address)
{
    const TEchoRequest request = NextEchoRequest();
    return sendto(iSocket, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&address),
               sizeof(address))
        == static_cast<ssize_t>(request.size());
}

int CPing::WaitForReply(int iSocket)
{
    pollfd descriptor {iSocket, POLLIN, 0};
    // Zero means that the time ran out and -1 that poll failed, so callers test for a result above
    // zero.
    return poll(&descriptor, 1, kReplyWaitMs);
}

bool CPing::ReceiveReply(int iSocket, sockaddr_in& sender)
{
    uint8_t buffer[kReplyBufferSize];
    socklen_t uiLength = sizeof(sender);
    return recvfrom(iSocket, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&sender), &uiLength) >= 0;
}

bool CPing::Ping(const std::string& sHost)
{
    Platform::CFileDescriptor socketFd(OpenIcmpSocket());
    if (!socketFd.IsOpen())
        return false;

    // Naming one socket type and protocol keeps getaddrinfo from listing an address once per
    // socket type, which would repeat the request and its wait.
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_RAW;
    hints.ai_protocol = IPPROTO_ICMP;
    addrinfo* pList = nullptr;
    if (getaddrinfo(sHost.c_str(), nullptr, &hints, &pList) != 0)
        return false;

    bool bReplied = false;
    // The loop goes on after a reply, so three silent addresses take about three seconds. It has
    // no early exit, so the list is freed below.
    for (const addrinfo* pEntry = pList; pEntry; pEntry = pEntry->ai_next) {
        if (pEntry->ai_family != AF_INET || pEntry->ai_addrlen < sizeof(sockaddr_in))
            continue;
        sockaddr_in address;
        std::memcpy(&address, pEntry->ai_addr, sizeof(address));
        SendEchoRequest(socketFd.Get(), address);
        if (WaitForReply(socketFd.Get()) > 0) {
            sockaddr_in sender {};
            ReceiveReply(socketFd.Get(), sender);
            bReplied = true;
        }
    }
    freeaddrinfo(pList);
    return bReplied;
}

} // namespace Zeq::Ng
