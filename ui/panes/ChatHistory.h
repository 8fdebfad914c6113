#pragma once
// The chat history writer: every chat line a chat window sends or shows goes
// into one XML file per contact in the signed-in user's data folder, which
// the history viewer shows through its style sheet. A line goes in place
// before the closing tag of a file this writer laid out; any other file is
// read, changed and saved whole, atomically. GUI thread only.
#include <cstdint>
#include <ctime>
#include <set>
#include <string>
#include <string_view>

namespace Zeq::Ng {

class CChatHistory
{
public:
    void SetKeepHistory(bool bKeep) { m_bKeepHistory = bKeep; }
    bool GetKeepHistory() const { return m_bKeepHistory; }

    // The contact's file in the data folder of the own user; false when a
    // name is empty or refused, or the folder cannot be had.
    static bool GetFilePath(const std::string& sOwnUser, const std::string& sContact, std::string& sPath);

    // Appends one line. iHistoryId is the conversation's id in the file:
    // -1 until its first line, which assigns the next one. False when
    // nothing was written (history off, no file path, the file unreadable
    // or the save failed); callers need not look.
    bool AppendMessage(int32_t& iHistoryId, const std::string& sOwnUser, const std::string& sContact,
        const std::string& sSender, const std::string& sReceiver, const std::string& sText);
    // The same at a given moment (tests).
    bool AppendMessageAt(time_t now, int32_t& iHistoryId, const std::string& sOwnUser, const std::string& sContact,
        const std::string& sSender, const std::string& sReceiver, const std::string& sText);
    // The file the last append left as it was because it is too large to
    // be read whole and not of this writer's layout; empty otherwise. The
    // chat window tells the user.
    const std::string& GetFileTooLarge() const { return m_sFileTooLarge; }

private:
    bool m_bKeepHistory = false;
    std::string m_sFileTooLarge;
    // Write-protected files already logged.
    std::set<std::string> m_writeProtectedLogged;
    // Files that could not be read or written, logged once each.
    std::set<std::string> m_failedLogged;
};

// One line added to a file's content in memory (the writer and its
// benchmark). False when the content is no history file (not well-formed,
// a DOCTYPE, another root element); sOut is then a new file holding that
// line alone.
struct TChatLine
{
    std::string sDate;
    std::string sTime;
    std::string sSender;
    std::string sReceiver;
    std::string sText;
};
bool AppendChatHistoryLine(const std::string& sContent, const std::string& sContact, int32_t& iHistoryId,
    const TChatLine& line, std::string& sOut);

// A history file's text in UTF-8, as the writer reads it: a file that
// declares ISO-8859-1 as Windows-1252, any other line by line (UTF-8, else
// Windows-1252, as older versions wrote).
std::string ChatHistoryToUtf8(std::string_view sContent);

// The Message element of one line, as the writer lays it out.
std::string ChatMessageElement(int32_t iHistoryId, const TChatLine& line);

// XML text of sText appended to sOut: "&", "<" and ">" escaped, with
// bAttribute also both quotes, LF and TAB; CR as a reference, characters
// XML 1.0 lacks dropped.
void AppendXmlEscaped(std::string& sOut, std::string_view sText, bool bAttribute);

// Files bigger than this are not read whole: a line goes into them only in
// place, and the viewer does not show them.
inline constexpr size_t kMaxChatHistoryBytes = static_cast<size_t>(256) << 20;

} // namespace Zeq::Ng
