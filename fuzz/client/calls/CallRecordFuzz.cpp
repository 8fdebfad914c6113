// Call records of a history file, read from any text. Every record read is
// written again; what it writes must read back into the same lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/calls/Call.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    using namespace Zeq::Ng;
    const std::string sText(reinterpret_cast<const char*>(pData), uiSize);
    CHistoryReader reader(sText);
    for (int iRecord = 0; iRecord < 64 && !reader.AtEnd(); ++iRecord) {
        CCall call;
        call.Read(reader);
        CHistoryWriter first;
        call.Write(first);
        CHistoryReader again(first.GetContent());
        CCall copy;
        if (!copy.Read(again))
            std::abort();
        CHistoryWriter second;
        copy.Write(second);
        if (second.GetContent() != first.GetContent())
            std::abort();
    }
    return 0;
}
