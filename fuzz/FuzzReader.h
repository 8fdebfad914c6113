#pragma once
// An input read a byte or a short text at a time; past its end, bytes read
// as zero and texts as empty.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

struct TFuzzReader
{
    const uint8_t* pData;
    size_t uiSize;
    size_t uiAt = 0;

    bool More() const { return uiAt < uiSize; }
    uint8_t Byte() { return uiAt < uiSize ? pData[uiAt++] : 0; }
    // A text of fewer than uiLimit bytes: its length is the next byte's
    // remainder, cut at the input's end.
    std::string Text(size_t uiLimit)
    {
        const size_t uiWanted = Byte() % uiLimit;
        const size_t uiLength = std::min(uiWanted, uiSize - std::min(uiAt, uiSize));
        std::string sText(reinterpret_cast<const char*>(pData + uiAt), uiLength);
        uiAt += uiLength;
        return sText;
    }
};
