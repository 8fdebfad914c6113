// Configuration replies of any shape: every line parses without fault, the
// kept lists stay in their promised form, and a copy equals its source.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "client/kernel/web/WebConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    using namespace Zeq::Ng;
    std::string_view sInput(reinterpret_cast<const char*>(pData), uiSize);
    TWebConfigData data;
    while (!sInput.empty()) {
        const size_t end = sInput.find('\n');
        CWebConfig::ParseReply(std::string(sInput.substr(0, end)), data);
        sInput = end == std::string_view::npos ? std::string_view() : sInput.substr(end + 1);
    }
    for (size_t i = 1; i < data.verificationLanguages.size(); ++i) {
        if (!(data.verificationLanguages[i - 1] < data.verificationLanguages[i]))
            std::abort();
    }
    for (const TWebConfigAccessNumber& row : data.accessNumbers) {
        if (row.country == CVoipCommonTypes::NoCountry || row.sNumber.empty() || row.sNumber[0] != '+')
            std::abort();
    }
    TWebConfigData copy;
    copy.CopyFrom(data);
    if (!copy.IsEqual(data) || !data.IsEqual(copy))
        std::abort();
    return 0;
}
