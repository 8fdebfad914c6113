// Call records of a history file, read from any text. Every record read is
// written again and must read back; from the second writing on the lines
// stay the same (the first may still raise a never-set 1970 time to 1980,
// as the reader does with every year before 1980).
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
        CHistoryReader third(second.GetContent());
        CCall last;
        if (!last.Read(third))
            std::abort();
        CHistoryWriter fourth;
        last.Write(fourth);
        if (fourth.GetContent() != second.GetContent())
            std::abort();
    }
    return 0;
}
