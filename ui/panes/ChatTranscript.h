#pragma once
// The text of a chat window's transcript: every sender's lines under a
// header "name (hh:mm):", one header per sender and clock minute, and a
// blank line before every header but the first. The shown text keeps at
// most kMaxChatTranscriptBytes: past it, older conversation blocks go until
// three quarters of it are left (the history file keeps every line). UI
// thread.
#include <cstddef>
#include <ctime>
#include <string>

namespace Zeq::Ng {

inline constexpr size_t kMaxChatTranscriptBytes = static_cast<size_t>(256) << 10;

class CChatTranscript
{
public:
    // Adds one line at the local time now. sUserName decides whether the
    // line continues the last header (same name, case included, within the
    // same minute); sShownName is what the header shows. Returns the text
    // appended to the end; bTrimmed tells that older text was dropped from
    // the start, so a control showing the text must take it whole.
    std::string AddLine(
        time_t now, const std::string& sUserName, const std::string& sShownName, const std::string& sText, bool& bTrimmed);
    const std::string& GetText() const { return m_sText; }

private:
    // Drops whole blocks from the start until the text fits.
    bool Trim();

    std::string m_sText;
    std::string m_sLastSender;
    time_t m_lastLineTime = 0;
};

} // namespace Zeq::Ng
