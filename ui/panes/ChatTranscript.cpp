#include "ui/panes/ChatTranscript.h"

#include "platform/LocalTime.h"

namespace Zeq::Ng {

std::string CChatTranscript::AddLine(
    time_t now, const std::string& sUserName, const std::string& sShownName, const std::string& sText, bool& bTrimmed)
{
    std::string sAdded;
    if (!m_sText.empty() && now / 60 == m_lastLineTime / 60 && sUserName == m_sLastSender) {
        sAdded = "\r\n";
    } else {
        if (!m_sText.empty())
            sAdded = "\r\n\r\n";
        sAdded += sShownName + " (" + Platform::FormatLocalTime("%H:%M", now) + "):\r\n";
    }
    sAdded += sText;
    m_sText += sAdded;
    m_sLastSender = sUserName;
    m_lastLineTime = now;
    bTrimmed = Trim();
    return sAdded;
}

bool CChatTranscript::Trim()
{
    if (m_sText.size() <= kMaxChatTranscriptBytes)
        return false;
    // Down to three quarters of the cap, so that the shown text is rewritten
    // once in many lines, not on every line. The text from the first block
    // start that leaves it short enough, else from such a line start, else
    // from such a character.
    const size_t minimum = m_sText.size() - kMaxChatTranscriptBytes / 4 * 3;
    size_t cut = m_sText.find("\r\n\r\n", minimum > 4 ? minimum - 4 : 0);
    if (cut != std::string::npos) {
        cut += 4;
    } else if ((cut = m_sText.find("\r\n", minimum > 2 ? minimum - 2 : 0)) != std::string::npos) {
        cut += 2;
    } else {
        cut = minimum;
        while (cut < m_sText.size() && (static_cast<unsigned char>(m_sText[cut]) & 0xC0) == 0x80)
            ++cut;
    }
    m_sText.erase(0, cut);
    return true;
}

} // namespace Zeq::Ng
