// Text-record lists of any shape through the WAN list parser: no fault, and
// a list that parses names every server once, in its WAN, in answer order.
#include "client/kernel/wantest/WanTest.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    using Zeq::Ng::WanTest::_Private::CWanTest;
    std::vector<std::string> answers;
    std::string_view sInput(reinterpret_cast<const char*>(pData), uiSize);
    while (!sInput.empty()) {
        const size_t end = sInput.find('\n');
        answers.emplace_back(sInput.substr(0, end));
        sInput = end == std::string_view::npos ? std::string_view() : sInput.substr(end + 1);
    }
    CWanTest::TWanList list;
    std::string sError;
    if (!CWanTest::ParseWanList(answers, "qs.zd.test", list, sError)) {
        if (sError.empty())
            std::abort();
        return 0;
    }
    if (list.servers.size() != answers.size())
        std::abort();
    size_t uiServers = 0;
    for (const auto& pWan : list.wans) {
        if (pWan->servers.size() != pWan->serverMap.size() || list.wanMap.at(pWan->iNumber) != pWan.get())
            std::abort();
        uiServers += pWan->servers.size();
    }
    for (size_t i = 0; i < answers.size(); ++i) {
        if (list.servers[i]->sHostName != answers[i])
            std::abort();
    }
    if (uiServers != answers.size())
        std::abort();
    return 0;
}
