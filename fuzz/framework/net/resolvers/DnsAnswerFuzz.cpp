// Answers from the network: the decoder must stay inside the message, end on
// pointer loops and hand back only what the records hold.
#include <cstddef>
#include <cstdint>

#include "framework/net/DnsClientMessage.h"

using namespace Zeq::Ng::Dns::_Private;

namespace {

// The bytes a name in presentation form stands for: "\\DDD" and "\\X" are one.
size_t WireBytes(const std::string& sName)
{
    size_t uiBytes = 0;
    for (size_t i = 0; i < sName.size(); ++i, ++uiBytes) {
        if (sName[i] != '\\')
            continue;
        if (i + 1 >= sName.size())
            __builtin_trap(); // an escape cut off
        i += sName[i + 1] >= '0' && sName[i + 1] <= '9' ? 3 : 1;
    }
    return uiBytes;
}

bool IsPresentable(const std::string& sName)
{
    for (const char c : sName)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    TDnsAnswer answer;
    if (DecodeAnswer(pData, uiSize, answer)) {
        for (const std::string& sResult : answer.results)
            if (sResult.size() > uiSize * 4)
                __builtin_trap();
        if (!IsPresentable(answer.sQuestionName) || WireBytes(answer.sQuestionName) > uiSize)
            __builtin_trap();
    }
    CDnsMessageReader reader(pData, uiSize);
    reader.Skip(uiSize / 2);
    const std::string sName = reader.ReadName();
    // A name of at most 255 wire bytes reads as at most 254 bytes plus the
    // final dot, each label byte read once, no raw byte left.
    if (!IsPresentable(sName) || WireBytes(sName) > 255 || (sName != "." && WireBytes(sName) > uiSize))
        __builtin_trap();
    return 0;
}
