// The bandwidth-test server's configuration message from any bytes: reading
// never fails, a message read twice in a row reads as once (a later item of
// a key wins), the values written back as a message read the same, and a
// valid configuration keeps the upload's queued bytes bounded.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "ui/dialogs/BandwidthTestConfig.h"

namespace {

using Zeq::Ng::TBandwidthTestConfig;

bool Same(const TBandwidthTestConfig& a, const TBandwidthTestConfig& b)
{
    for (const auto& key : Zeq::Ng::g_aBandwidthTestConfigKeys)
        if (a.*key.pValue != b.*key.pValue)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    const std::string_view sText(reinterpret_cast<const char*>(pData), uiSize);
    TBandwidthTestConfig config;
    Zeq::Ng::ReadBandwidthTestConfig(sText, config);

    TBandwidthTestConfig twice;
    Zeq::Ng::ReadBandwidthTestConfig(std::string(sText) + ";" + std::string(sText), twice);
    FuzzCheck(Same(config, twice));

    std::string sWritten;
    for (const auto& key : Zeq::Ng::g_aBandwidthTestConfigKeys)
        sWritten += std::string(key.pszKey) + std::to_string(config.*key.pValue) + ";";
    TBandwidthTestConfig reread;
    Zeq::Ng::ReadBandwidthTestConfig(sWritten, reread);
    FuzzCheck(Same(config, reread));

    if (Zeq::Ng::IsValidBandwidthTestConfig(config)) {
        const int64_t iInFlight = std::min<int64_t>(config.iUploadCount,
                                      int64_t(config.iBurstCount) + config.iMinOutstanding - 1)
            * config.iMessageSize;
        FuzzCheck(iInFlight <= Zeq::Ng::kBandwidthTestMaxBytesInFlight && config.iVersion >= 2
            && config.iConnectionCount <= Zeq::Ng::kBandwidthTestMaxConnections);
    }
    return 0;
}
