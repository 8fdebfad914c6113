#pragma once
// What the NAT detector concludes from the V-Stun server's answers: the
// Basic test (answers from ports P, P+1 and P+2), the Buckshot test (answers
// from P..P+15 to one socket) with its port prophecy factor, the re-test of
// the second socket, the merge with the previous pass, and the numbers read
// from the answer to the SIP-like probe. Pure functions over a reply table.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Zeq::Ng {

// NAT type numbers (the MediaInfo's InternetConnectionType); 5 is never produced.
enum ENatType : uint32_t {
    NAT_TYPE_NONE = 0,
    NAT_TYPE_OPEN = 1,
    NAT_TYPE_UNFILTERED = 2,
    NAT_TYPE_FILTERED = 3,
    NAT_TYPE_UNFILTERED_SECOND_SOCKET = 4,
    NAT_TYPE_FILTERED_SECOND_SOCKET = 6,
    NAT_TYPE_SIP_MAPPED = 7,
    NAT_TYPE_PREDICTABLE = 8,
    NAT_TYPE_UNPREDICTABLE = 9,
    NAT_TYPE_ADDRESS_CHANGES = 10,
    NAT_TYPE_PORT_PRESERVED = 11,
};

inline constexpr uint32_t kBuckshotPorts = 16;
inline constexpr uint32_t kBuckshotMinimum = 5;
inline constexpr int32_t kProphecyBound = 10;

struct TNatResult
{
    std::string sAddress; // dotted IPv4
    int32_t iPort = 0;
    uint32_t eType = NAT_TYPE_NONE;
    int16_t iProphecy = 0;
    void Clear() { *this = TNatResult(); }
    bool operator==(const TNatResult&) const = default;
};

// What the server saw, by the server port that answered.
struct TNatReply
{
    std::string sAddress;
    int32_t iPort = 0;
};
using TNatReplies = std::map<uint16_t, TNatReply>;

// The outcome of one evaluation besides the current result.
struct TNatVerdict
{
    bool bDecided = false;
    bool bKillWaitTimer = false;
    bool bNewSocket = false; // the next Buckshot pass uses a new second socket
    std::string sText; // why no type, for the error text
};

// uiMainPort: the main socket's local port; own: the computer's IPv4 addresses.
TNatVerdict EvaluateBasicTest(const TNatReplies& replies, uint16_t uiP, uint16_t uiMainPort,
    const std::vector<std::string>& own, TNatResult& current);

// sipAddress/iSipPort: what the SIP-like probe's answer reported (empty/0: none).
TNatVerdict EvaluateBuckshotTest(const TNatReplies& replies, uint16_t uiP, const std::string& sSipAddress,
    int32_t iSipPort, TNatResult& current);

// The smallest step between the distinct ports (at least 1), negative when
// they fell more often than they rose.
int32_t ProphecyFactor(std::vector<int32_t> ports, uint32_t uiIncreases, uint32_t uiDecreases);

// The answer from P+1 repeats the previous result: type 4, decided.
bool CheckRetestAnswer(
    const TNatReplies& replies, uint16_t uiP, const TNatResult& previous, TNatResult& current);

void MergePreviousResult(TNatResult& current, const TNatResult& previous);

// The first run of digits after the key (characters before it skipped);
// false when the key is missing, no digit follows or the digits run to the
// end of the text.
bool ParseNumberAfterKey(const std::string& sText, const std::string& sKey, uint32_t& uiValue);

// The SIP probe's answer (upper case): "TAG=" the address as a big-endian
// 32-bit number, "RPORT=" the port. False when the tag cannot be read.
bool ParseSipProbeReply(const std::string& sUpperText, std::string& sAddress, int32_t& iPort);

} // namespace Zeq::Ng
