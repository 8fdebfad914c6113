// Answers from the network: the decoder must stay inside the message, end on
// pointer loops and hand back only what the records hold.
#include <cstddef>
#include <cstdint>

#include "framework/net/DnsClientMessage.h"

using namespace Zeq::Ng::Dns::_Private;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    TDnsAnswer answer;
    if (DecodeAnswer(pData, uiSize, answer)) {
        for (const std::string& sResult : answer.results)
            if (sResult.size() > uiSize)
                __builtin_trap();
    }
    CDnsMessageReader reader(pData, uiSize);
    reader.Skip(uiSize / 2);
    const std::string sName = reader.ReadName();
    // A name of at most 255 wire bytes reads as at most 254 characters plus
    // the final dot.
    if (sName.size() > 255)
        __builtin_trap();
    return 0;
}
