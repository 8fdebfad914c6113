/*
 * Prepares outside text for a log line by cutting and masking it, and passes finished lines to the
 * program's log.
 */
#include "client/kernel/EventLog.h"

#include "framework/core/ZeqBase.h"

namespace Zeq::Ng::EventLog {

std::string Quoted(std::string_view sText)
{
    size_t uiLength = sText.size();
    const bool bCut = uiLength > kMaxOutsideText;
    if (bCut) {
        // Not inside a UTF-8 sequence.
        uiLength = kMaxOutsideText;
        // With a two-byte character at bytes 159 and 160, sText[160] is a continuation byte; one
        // step back lands on its lead byte, so 159 bytes stay.
        while (uiLength > 0 && (static_cast<unsigned char>(sText[uiLength]) & 0xC0) == 0x80)
            --uiLength;
    }
    std::string sLine = "\"";
    for (const char c : sText.substr(0, uiLength))
        sLine += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
    return sLine + (bCut ? "...\"" : "\"");
}

void Write(const std::string& sLine)
{
    // The line is an argument, not the format, so a percent sign in it is printed as it is.
    CZeqBase::GetInstance().Log("%s", sLine.c_str());
}

} // namespace Zeq::Ng::EventLog
