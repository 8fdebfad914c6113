#pragma once
// The reachability test of the version-server check: an ICMP echo request
// to every IPv4 address of a host, one second of waiting for each. Raw ICMP
// sockets need privileges on Linux, so the test sits behind IPing and the
// check takes any implementation; CPing falls back to the unprivileged ICMP
// datagram socket where the system allows it. Any thread may call.
#include <array>
#include <cstdint>
#include <string>

struct sockaddr_in;

namespace Zeq::Ng {

class IPing
{
public:
    virtual ~IPing() = default;
    // True when any datagram came back from the host within the wait.
    virtual bool Ping(const std::string& sHost) = 0;
};

inline constexpr size_t kEchoRequestSize = 45;
using TEchoRequest = std::array<uint8_t, kEchoRequestSize>;

class CPing : public IPing
{
public:
    bool Ping(const std::string& sHost) override;

    // Sends one echo request, numbered from the process-wide counters.
    static bool SendEchoRequest(int iSocket, const sockaddr_in& address);
    // The readiness count of a one-second wait for the socket to be readable.
    static int WaitForReply(int iSocket);
    // Reads one datagram of up to 321 bytes; its content is not examined.
    static bool ReceiveReply(int iSocket, sockaddr_in& sender);

    // The request with identifier, sequence number and tick count given; the
    // two numbers and the tick are stored low byte first.
    static TEchoRequest MakeEchoRequest(uint16_t uiIdentifier, uint16_t uiSequence, uint32_t uiTick);
    // The next request: identifier and sequence number from two process-wide
    // 16-bit counters that start at 1 and wrap, and the current tick count.
    static TEchoRequest NextEchoRequest();

    // The Internet checksum (RFC 1071) in machine order, so that it is right
    // on the wire when stored in machine order.
    static uint16_t Checksum(const uint8_t* pBytes, size_t uiLength);
};

} // namespace Zeq::Ng
