/*
 * Turns the server's configuration text into numbers and decides whether the test may run with
 * them. ReadBandwidthTestConfig cuts the text into items and stores each recognised value through
 * the member pointer in the key table; it rejects nothing. IsValidBandwidthTestConfig judges the
 * result afterwards, so a caller must run it before using the values for buffers or counts.
 */
#include "ui/dialogs/BandwidthTestConfig.h"

#include <algorithm>
#include <cctype>

namespace Zeq::Ng {

// Each key ends with its "=", so "VERSION2" does not match and no key is the beginning of another.
// The number of rows must equal the constant: a missing row would leave a null key for the reader
// to walk into.
const TBandwidthTestConfigKey g_aBandwidthTestConfigKeys[kBandwidthTestConfigKeys] = {
    {"VERSION=", &TBandwidthTestConfig::iVersion},
    {"CONNECTIONCOUNT=", &TBandwidthTestConfig::iConnectionCount},
    {"UPLOADCOUNT=", &TBandwidthTestConfig::iUploadCount},
    {"DOWNLOADCOUNT=", &TBandwidthTestConfig::iDownloadCount},
    {"MESSAGESIZE=", &TBandwidthTestConfig::iMessageSize},
    {"BURSTCOUNT=", &TBandwidthTestConfig::iBurstCount},
    {"MINOUTSTANDING=", &TBandwidthTestConfig::iMinOutstanding},
    {"Q UPLOAD=", &TBandwidthTestConfig::iQUpload},
    {"Q DOWNLOAD=", &TBandwidthTestConfig::iQDownload},
    {"Q DELAY=", &TBandwidthTestConfig::iQDelay},
    {"Q LOSS=", &TBandwidthTestConfig::iQLoss},
};

namespace {

bool StartsWithNoCase(std::string_view sText, std::string_view sPrefix)
{
    // The length is compared first, because std::equal takes the second range to be as long as the
    // prefix.
    return sText.size() >= sPrefix.size()
        && std::equal(sPrefix.begin(), sPrefix.end(), sText.begin(), [](char a, char b) {
               // toupper is undefined for negative values, which a plain char may hold, hence the
               // casts.
               return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
           });
}

// atoi's reading: leading white space, a sign, then digits; no digits is 0.
int32_t ReadNumber(std::string_view sText)
{
    size_t i = 0;
    while (i < sText.size() && std::isspace(static_cast<unsigned char>(sText[i])))
        ++i;
    bool bNegative = false;
    if (i < sText.size() && (sText[i] == '-' || sText[i] == '+'))
        bNegative = sText[i++] == '-';
    int64_t iValue = 0;
    // Held at 2147483648, one above INT32_MAX, so that a negative number can still reach INT32_MIN
    // and the next multiplication stays far within 64 bits.
    for (; i < sText.size() && sText[i] >= '0' && sText[i] <= '9'; ++i)
        iValue = std::min<int64_t>(iValue * 10 + (sText[i] - '0'), int64_t(INT32_MAX) + 1);
    if (bNegative)
        return static_cast<int32_t>(-iValue);
    return static_cast<int32_t>(std::min<int64_t>(iValue, INT32_MAX));
}

bool InRange(int32_t iValue, int32_t iLowest, int32_t iHighest)
{
    return iValue >= iLowest && iValue <= iHighest;
}

} // namespace

void ReadBandwidthTestConfig(std::string_view sText, TBandwidthTestConfig& config)
{
    for (;;) {
        const size_t uiEnd = sText.find(';');
        // For the last item uiEnd is npos, and substr then takes the rest of the text. An empty
        // item matches no key.
        const std::string_view sItem = sText.substr(0, uiEnd);
        for (const TBandwidthTestConfigKey& key : g_aBandwidthTestConfigKeys) {
            const std::string_view sKey = key.pszKey;
            if (StartsWithNoCase(sItem, sKey))
                config.*key.pValue = ReadNumber(sItem.substr(sKey.size()));
        }
        if (uiEnd == std::string_view::npos)
            return;
        sText.remove_prefix(uiEnd + 1);
    }
}

bool IsValidBandwidthTestConfig(const TBandwidthTestConfig& config)
{
    // The connection count has no lower limit, since the test opens further connections only for a
    // count above 1.
    if (config.iVersion < 2 || config.iConnectionCount > kBandwidthTestMaxConnections
        || !InRange(config.iUploadCount, 1, kBandwidthTestMaxCount)
        || !InRange(config.iDownloadCount, 1, kBandwidthTestMaxCount)
        || !InRange(config.iMessageSize, 11, kBandwidthTestMaxMessageSize)
        || !InRange(config.iBurstCount, 3, kBandwidthTestMaxCount)
        || !InRange(config.iMinOutstanding, 3, kBandwidthTestMaxCount))
        return false;
    // A burst goes out when at most iMinOutstanding - 1 blocks are unacknowledged, so that many
    // plus one burst is the peak, and never more than the whole upload. A burst of 60 with a mark
    // of 5 peaks at 64 blocks.
    const int64_t iBlocksInFlight
        = std::min<int64_t>(config.iUploadCount, int64_t(config.iBurstCount) + config.iMinOutstanding - 1);
    return iBlocksInFlight * config.iMessageSize <= kBandwidthTestMaxBytesInFlight;
}

} // namespace Zeq::Ng
