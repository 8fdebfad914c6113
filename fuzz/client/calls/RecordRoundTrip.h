#pragma once
// History records of one kind, read from any text. Every record read is
// written again and must read back; from the second writing on the lines
// stay the same (the first may still raise a never-set 1970 time to 1980,
// as the readers do with every year before 1980).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/stores/HistoryFile.h"

namespace Zeq::Ng::Fuzz {

template <typename TRecord>
void ReadWriteRecords(const uint8_t* pData, size_t uiSize)
{
    const std::string sText(reinterpret_cast<const char*>(pData), uiSize);
    CHistoryReader reader(sText);
    for (int iRecord = 0; iRecord < 64 && !reader.AtEnd(); ++iRecord) {
        TRecord record;
        record.Read(reader);
        CHistoryWriter first;
        record.Write(first);
        CHistoryReader again(first.GetContent());
        TRecord copy;
        if (!copy.Read(again))
            std::abort();
        CHistoryWriter second;
        copy.Write(second);
        CHistoryReader third(second.GetContent());
        TRecord last;
        if (!last.Read(third))
            std::abort();
        CHistoryWriter fourth;
        last.Write(fourth);
        if (fourth.GetContent() != second.GetContent())
            std::abort();
    }
}

} // namespace Zeq::Ng::Fuzz
