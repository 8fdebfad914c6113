#pragma once
// The non-empty lines of a fuzz input, line ends (LF or CR LF) removed, as
// the contacts file hands them to its readers.
#include <cstddef>
#include <cstdint>
#include <string>

template<class OnLine> void ForEachFileLine(const uint8_t* pData, size_t uiSize, OnLine onLine)
{
    const std::string sText(reinterpret_cast<const char*>(pData), uiSize);
    size_t uiStart = 0;
    while (uiStart <= sText.size()) {
        size_t uiEnd = sText.find('\n', uiStart);
        if (uiEnd == std::string::npos)
            uiEnd = sText.size();
        std::string sLine = sText.substr(uiStart, uiEnd - uiStart);
        if (!sLine.empty() && sLine.back() == '\r')
            sLine.pop_back();
        uiStart = uiEnd + 1;
        if (!sLine.empty())
            onLine(sLine);
    }
}
