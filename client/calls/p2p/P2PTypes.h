#pragma once
// Values the peer-to-peer engine shares with its connection layer, the NAT
// detector and the kernel: socket addresses, the media description two ends
// exchange, and the event records of the connection layer.
#include <cstdint>
#include <string>

namespace Zeq::Ng {

// Call id 64 names the connection server; ids 0..63 are table entries.
inline constexpr int32_t MAX_CALLID = 64;
inline constexpr uint32_t kP2PCallIds = 64;

// An IPv4 socket address: the port in network order, the address in
// network order (as in sockaddr_in).
struct TP2PAddress
{
    uint16_t uiFamily = 0; // AF_INET when set
    uint16_t uiPortNet = 0;
    uint32_t uiAddressNet = 0;
    bool operator==(const TP2PAddress&) const = default;
};

TP2PAddress MakeP2PAddress(uint32_t uiAddressNet, uint16_t uiPortHost);
uint16_t PortOf(const TP2PAddress& address);
std::string FormatP2PAddress(const TP2PAddress& address); // "a.b.c.d:port"

// An address as the media description carries it.
struct TMediaAddress
{
    uint32_t uiAddressNet = 0;
    uint16_t uiPort = 0; // host order
    uint16_t uiPadding = 0;
    bool operator==(const TMediaAddress&) const = default;
};

enum EPublicPortInfoType : uint32_t {
    pptExact = 1, // the public port is exact
    pptUnknown = 2, // probe the public address with the private port
    pptPredicted = 3, // probe NrOfPublicPorts ports from public port + step on
};

// The 68-byte media description of a call set-up.
struct MediaInfo
{
    uint32_t InternetConnectionType = 0; // the sender's NAT type, 0 without a public address
    TMediaAddress PrivateAddress;
    TMediaAddress PublicAddress;
    uint32_t PublicPortInfoType = 0;
    uint32_t NrOfPublicPorts = 0;
    int32_t PublicPortStep = 0;
    uint32_t StreamId = 0; // the sender's call id | 0x40
    uint32_t NumberOfCodecs = 0;
    uint32_t Codec[5] = {};
    uint8_t EncryptionEnabled = 0;
    uint8_t ZeqCustom1 = 0;
    uint8_t ZeqCustom2 = 0;
    uint8_t ZeqCustom3 = 0;
    uint8_t Rtp = 0;
    uint8_t uiPadding[3] = {};
    bool operator==(const MediaInfo&) const = default;
};
static_assert(sizeof(MediaInfo) == 68);

enum EP2PMessage : uint32_t {
    OK = 0,
    OK_SWITCH_SOCKET = 1,
    WAIT_FOR_RESULT = 2,
    ERROR = 3,
    INFO = 4,
    INFO_DONE = 5,
    HEARTBEAT_TIME = 6,
    HEARTBEAT_RESULT = 7,
    CLOSED = 8,
    NO_FREE_CALLID = 9,
    TIMEOUT = 10,
};

enum EP2PRecordType : uint32_t {
    RT_CONNECTION = 0,
    RT_SAR = 1,
    RT_CALLSETUP = 2,
    RT_NAT = 3,
    RT_HEARTBEAT = 4,
};

enum EP2PConnectionMethod : uint32_t {
    cmUdp = 0,
    cmTcp = 1,
    cmVtp = 2,
};

const char* P2PMessageName(uint32_t uiMessage); // "<UNDEFINED>" otherwise
const char* P2PRecordTypeName(uint32_t uiType); // "<UNDEFINED>" otherwise
// "UDP", "TCP", "VTP", else "UNKNOWN".
const char* GetConnectionMethodName(uint32_t uiMethod);

// An event of the connection layer; the body that the type names is valid.
struct P2PRecord
{
    const void* pSource = nullptr;
    uint32_t uiMessage = 0;
    uint32_t uiType = 0;
    struct
    {
        uint32_t uiMethod = 0;
        int32_t iSessionId = 0;
        std::string sDescription;
    } connection;
    struct
    {
        uint32_t uiSocket = 0;
        TP2PAddress address;
        int32_t iSessionId = 0;
        uint32_t uiCloseReason = 0;
    } sar;
    struct
    {
        int32_t iCallId = 0;
        MediaInfo media;
    } callSetup;
    struct
    {
        TP2PAddress publicAddress;
        uint32_t uiNatType = 0;
        int16_t iPortProphecy = 0;
        std::string sDescription;
    } nat;
    struct
    {
        uint32_t uiHeartbeatMs = 0;
    } heartbeat;
};

// The trace text of a record: message name, type name and body, one line each.
std::string FormatP2PRecord(const P2PRecord& record);

} // namespace Zeq::Ng
