#pragma once
// The bandwidth-test server's configuration message: items separated by
// ";", each a key of the table followed by its value. Keys are compared
// without regard to case, a later item of a key overwrites an earlier one,
// and a key that is absent keeps its value from before the message. Pure
// functions; any thread.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Zeq::Ng {

struct TBandwidthTestConfig
{
    int32_t iVersion = -1;
    int32_t iConnectionCount = 1;
    int32_t iUploadCount = -1;
    int32_t iDownloadCount = -1;
    int32_t iMessageSize = -1;
    int32_t iBurstCount = -1;
    int32_t iMinOutstanding = -1;
    int32_t iQUpload = -1;
    int32_t iQDownload = -1;
    int32_t iQDelay = -1;
    int32_t iQLoss = -1;
};

struct TBandwidthTestConfigKey
{
    const char* pszKey;
    int32_t TBandwidthTestConfig::*pValue;
};

// The keys in the order in which an item is matched against them.
constexpr size_t kBandwidthTestConfigKeys = 11;
extern const TBandwidthTestConfigKey g_aBandwidthTestConfigKeys[kBandwidthTestConfigKeys];

// What the client accepts from a server: every buffer the test sends or
// queues follows from these values, so they stay bounded.
constexpr int32_t kBandwidthTestMaxMessageSize = 1048576;
constexpr int32_t kBandwidthTestMaxCount = 100000;
constexpr int32_t kBandwidthTestMaxConnections = 8;
// Bytes the upload may have queued at once: a burst plus the blocks still
// unacknowledged when it goes out.
constexpr int64_t kBandwidthTestMaxBytesInFlight = 64LL * 1048576;

// Reads the items of one message into the values. A value is read as the C
// run time's atoi reads it (a rest that is no number gives 0), held to the
// 32-bit range.
void ReadBandwidthTestConfig(std::string_view sText, TBandwidthTestConfig& config);

// Version 2 or later, counts of at least 1 (bursts and the outstanding mark
// at least 3), blocks of at least 11 bytes, all within the limits above.
bool IsValidBandwidthTestConfig(const TBandwidthTestConfig& config);

} // namespace Zeq::Ng
