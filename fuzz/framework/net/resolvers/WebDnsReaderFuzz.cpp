// Web DNS bodies from the network: only valid dotted addresses come out of
// address lines, and values never outgrow the body.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "framework/net/DnsQueryLibrary.h"
#include "framework/net/WebDns.h"

using namespace Zeq::Ng;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    const std::string_view sBody(reinterpret_cast<const char*>(pData), uiSize);
    const WebDns::TWebDnsAnswer answer = WebDns::ReadWebDnsAnswer(sBody);
    for (const WebDns::TWebDnsEntry& entry : answer.entries) {
        uint32_t uiAddress = 0;
        if (entry.eLine == WebDns::EWebDnsLine::Address && !DnsApi::ParseDottedIPv4(entry.sValue, uiAddress))
            __builtin_trap();
        if (entry.sValue.size() > uiSize)
            __builtin_trap();
    }
    return 0;
}
