/*
 * Turns a chat line into a Message element and puts it at the end of the contact's history file.
 * AppendMessageAt runs the steps in a fixed order: it builds the path, stops at a write-protected
 * file, undoes an append that was cut short, then tries the in-place append. Only when that
 * reports another layout is the file read, parsed, extended and saved as a whole. Both ways build
 * the element with AddMessage and WriteElement, so their output is alike. The conversation's id
 * travels by reference: -1 asks for a new one, which the caller keeps for its next lines.
 */
#include "ui/panes/ChatHistory.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <pugixml.hpp>
#include <string_view>

#include "client/stores/FileNameEncoding.h"
#include "framework/core/ZeqBase.h"
#include "platform/Files.h"
#include "platform/LocalTime.h"
#include "platform/TextCodec.h"
#include "ui/app/base/AppFolders.h"
#include "ui/panes/ChatHistoryAppend.h"

namespace Zeq::Ng {
namespace {

constexpr const char* kTextStyle = "font-family:Microsoft Sans Serif; color:#000000;";

// The gaps are the surrogates D800 to DFFF, the values FFFE and FFFF, and the control characters
// other than tab, LF and CR; an escape character (0x1B), for one, is refused.
bool IsXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

} // namespace

// Characters XML 1.0 does not allow (control characters from a peer) are
// dropped: one of them in the file would make it unreadable.
void AppendXmlEscaped(std::string& sOut, std::string_view sText, bool bAttribute)
{
    size_t pos = 0;
    while (pos < sText.size()) {
        // The call moves pos past the character it returns; the loop ends only because of that.
        const char32_t c = Platform::NextUtf8CodePoint(sText, pos);
        switch (c) {
        case '&': sOut += "&amp;"; break;
        case '<': sOut += "&lt;"; break;
        case '>': sOut += "&gt;"; break;
        // A raw CR would read back as a line feed.
        case '\r': sOut += "&#13;"; break;
        case '"': sOut += bAttribute ? "&quot;" : "\""; break;
        case '\'': sOut += bAttribute ? "&apos;" : "'"; break;
        // Attribute values lose raw line feeds and tabs when read.
        case '\n': sOut += bAttribute ? "&#10;" : "\n"; break;
        case '\t': sOut += bAttribute ? "&#9;" : "\t"; break;
        default:
            if (IsXmlChar(c))
                Platform::AppendUtf8(sOut, c);
        }
    }
}

namespace {

// Also true for a node with no children, but WriteElement has closed such a node before it asks.
bool HasOnlyText(const pugi::xml_node node)
{
    for (const pugi::xml_node child : node.children())
        if (child.type() != pugi::node_pcdata && child.type() != pugi::node_cdata)
            return false;
    return true;
}

// Each element on its own line, CR LF between them, no indentation.
void WriteElement(std::string& sOut, const pugi::xml_node node)
{
    sOut += '<';
    sOut += node.name();
    for (const pugi::xml_attribute attribute : node.attributes()) {
        sOut += ' ';
        sOut += attribute.name();
        sOut += "=\"";
        AppendXmlEscaped(sOut, attribute.value(), true);
        sOut += '"';
    }
    if (!node.first_child()) {
        sOut += "/>";
        return;
    }
    sOut += '>';
    // Text stays on the line of its tags, because added line breaks would become part of the
    // value: "hi" would read back with a line break on each side.
    if (HasOnlyText(node)) {
        for (const pugi::xml_node child : node.children())
            AppendXmlEscaped(sOut, child.value(), false);
    } else {
        for (const pugi::xml_node child : node.children()) {
            sOut += "\r\n";
            if (child.type() == pugi::node_element)
                WriteElement(sOut, child);
            else if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
                AppendXmlEscaped(sOut, child.value(), false);
        }
        // After the last message this break and the closing tag of Log form the exact ending that
        // the in-place append looks for, so a change here sends later lines through the whole-file
        // path.
        sOut += "\r\n";
    }
    sOut += "</";
    sOut += node.name();
    sOut += '>';
}

// A file declared ISO-8859-1 holds the 8-bit text of the program that wrote
// it: Windows-1252, whose letters ISO-8859-1 lacks in part.
bool DeclaresLatin1(std::string_view sContent)
{
    if (!sContent.starts_with("<?xml"))
        return false;
    // Without a closing "?>" find gives npos and the whole content is searched.
    std::string sDeclaration(sContent.substr(0, sContent.find("?>")));
    std::transform(sDeclaration.begin(), sDeclaration.end(), sDeclaration.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return sDeclaration.find("iso-8859-1") != std::string::npos;
}

// Line by line: lines appended in UTF-8 to a file with Windows-1252 letters
// read as written, and so do the older lines.
std::string ReadLinesAsUtf8(std::string_view sContent)
{
    std::string sOut;
    sOut.reserve(sContent.size());
    while (!sContent.empty()) {
        // The piece includes its line feed. For "ab\ncd" the first end is 2 + 1 = 3; then find
        // gives npos, so the minimum is 1 and the end is 2, the rest of the text. The loop
        // condition keeps size() - 1 from wrapping.
        const size_t uiEnd = std::min(sContent.find('\n'), sContent.size() - 1) + 1;
        sOut += Platform::AnsiToUtf8(sContent.substr(0, uiEnd));
        sContent.remove_prefix(uiEnd);
    }
    return sOut;
}

// A history file: well-formed, no DOCTYPE (its entities would be taken
// for text), and a Log element as its root.
bool LoadHistory(const std::string& sContent, pugi::xml_document& document)
{
    // A missing file arrives here as empty content too, and both lead to a new Log element.
    if (sContent.empty())
        return false;
    const std::string sUtf8 = ChatHistoryToUtf8(sContent);
    // By default pugixml skips a DOCTYPE without a trace; with parse_doctype it becomes a node
    // that the loop below can find and refuse.
    const unsigned int uiOptions = pugi::parse_default | pugi::parse_doctype;
    if (!document.load_buffer(sUtf8.data(), sUtf8.size(), uiOptions, pugi::encoding_utf8))
        return false;
    for (const pugi::xml_node child : document.children())
        if (child.type() == pugi::node_doctype)
            return false;
    // Without a root element the null node's name is an empty string, so the comparison fails as
    // it should.
    return std::string_view(document.document_element().name()) == "Log";
}

int32_t NextHistoryId(pugi::xml_node log)
{
    // A missing, unreadable or negative attribute counts as 0, which makes the next id 1; 41 gives
    // 42. At INT32_MAX the id stays there instead of overflowing.
    const long long llLast = std::max(0LL, log.attribute("LastHistoryID").as_llong(0));
    return llLast >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(llLast + 1);
}

bool PathExists(const std::string& sPath)
{
    // lstat looks at the name itself, so a link whose target is gone still counts as existing.
    struct stat info {};
    return ::lstat(sPath.c_str(), &info) == 0;
}

// The unreadable file stays beside the new one under a name of its own.
bool MoveAside(const std::string& sPath, time_t now)
{
    const std::string sBase = sPath + ".corrupt-" + Platform::FormatLocalTime("%Y%m%d%H%M%S", now);
    // Tries the plain name first, then the endings -1 to -99. RENAME_NOREPLACE makes the kernel
    // refuse a name in use, so an earlier kept file is not overwritten; any error other than
    // EEXIST ends the search.
    for (int i = 0; i < 100; ++i) {
        const std::string sTarget = i == 0 ? sBase : sBase + "-" + std::to_string(i);
        if (::renameat2(AT_FDCWD, sPath.c_str(), AT_FDCWD, sTarget.c_str(), RENAME_NOREPLACE) == 0) {
            CZeqBase::GetInstance().Log(
                "Chat history: %s could not be read; it was kept as %s", sPath.c_str(), sTarget.c_str());
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// The returned node belongs to the parent's document and is valid only as long as that document
// lives.
pugi::xml_node AddMessage(pugi::xml_node parent, int32_t iHistoryId, const TChatLine& line)
{
    pugi::xml_node message = parent.append_child("Message");
    message.append_attribute("Date") = line.sDate.c_str();
    message.append_attribute("Time") = line.sTime.c_str();
    message.append_attribute("HistoryID") = iHistoryId;
    message.append_child("From").append_child("User").append_attribute("DisplayName") = line.sSender.c_str();
    message.append_child("To").append_child("User").append_attribute("DisplayName") = line.sReceiver.c_str();
    pugi::xml_node text = message.append_child("Text");
    text.append_attribute("Style") = kTextStyle;
    text.text() = line.sText.c_str();
    return message;
}

} // namespace

bool AppendChatHistoryLine(const std::string& sContent, const std::string& sContact, int32_t& iHistoryId,
    const TChatLine& line, std::string& sOut)
{
    pugi::xml_document document;
    const bool bLoaded = LoadHistory(sContent, document);
    if (!bLoaded) {
        // A refused file may have left a parsed tree behind, such as one with another root; it
        // must go before the new Log is added.
        document.reset();
        pugi::xml_node log = document.append_child("Log");
        log.append_attribute("Username") = sContact.c_str();
        log.append_attribute("LastHistoryID") = 0;
    }
    pugi::xml_node log = document.document_element();
    if (iHistoryId == -1) {
        iHistoryId = NextHistoryId(log);
        // Assigning to an attribute that does not exist does nothing in pugixml, so it is created
        // first.
        if (!log.attribute("LastHistoryID"))
            log.append_attribute("LastHistoryID");
        log.attribute("LastHistoryID") = iHistoryId;
    }
    AddMessage(log, iHistoryId, line);
    // ReadLayout compares the file's start with this same prologue; only the root element follows
    // it, not other top-level nodes.
    sOut.assign(kChatHistoryPrologue);
    WriteElement(sOut, log);
    return bLoaded;
}

std::string ChatHistoryToUtf8(std::string_view sContent)
{
    return DeclaresLatin1(sContent) ? Platform::Cp1252ToUtf8(sContent) : ReadLinesAsUtf8(sContent);
}

std::string ChatMessageElement(int32_t iHistoryId, const TChatLine& line)
{
    pugi::xml_document document;
    std::string sOut;
    WriteElement(sOut, AddMessage(document, iHistoryId, line));
    return sOut;
}

bool CChatHistory::GetFilePath(const std::string& sOwnUser, const std::string& sContact, std::string& sPath)
{
    if (sOwnUser.empty() || sContact.empty())
        return false;
    std::string sName = sContact;
    // The name "a*b" goes into the path as "a@b".
    std::replace(sName.begin(), sName.end(), '*', '@');
    std::string sFolder;
    return GetUserDataFolder(sOwnUser, sFolder) && BuildPathInFolder(sFolder, "ChatHistory_", sName, ".xml", sPath);
}

bool CChatHistory::AppendMessage(int32_t& iHistoryId, const std::string& sOwnUser, const std::string& sContact,
    const std::string& sSender, const std::string& sReceiver, const std::string& sText)
{
    return AppendMessageAt(::time(nullptr), iHistoryId, sOwnUser, sContact, sSender, sReceiver, sText);
}

bool CChatHistory::AppendMessageAt(time_t now, int32_t& iHistoryId, const std::string& sOwnUser,
    const std::string& sContact, const std::string& sSender, const std::string& sReceiver, const std::string& sText)
{
    // Cleared before the first return, so that the result of an earlier call does not outlast this
    // one.
    m_sFileTooLarge.clear();
    std::string sPath;
    if (!m_bKeepHistory || sContact.empty() || !GetFilePath(sOwnUser, sContact, sPath))
        return false;
    std::string sContent;
    std::string sError;
    const TChatLine line{Platform::FormatLocalTime("%d-%m-%Y", now), Platform::FormatLocalTime("%H:%M:%S", now),
        sSender, sReceiver, sText};
    // A file the user made read-only stays as it is, as the call history's.
    struct stat info {};
    const bool bRegular = ::lstat(sPath.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    // The mode is tested explicitly because an atomic save replaces the name in the folder, which
    // a read-only file would not prevent.
    if (bRegular && (info.st_mode & S_IWUSR) == 0) {
        // insert reports true only for a path not yet in the set, which limits the log to one
        // entry per file and object.
        if (m_writeProtectedLogged.insert(sPath).second)
            CZeqBase::GetInstance().Log("Chat history: %s is write-protected; messages are not kept", sPath.c_str());
        return false;
    }
    // Must come before the append: that would overwrite a leftover journal with the state of a
    // half-written file, and the undo would be lost.
    if (!RecoverChatHistoryAppend(sPath, sError))
        return false;
    switch (AppendChatLineInPlace(sPath, iHistoryId, line, sError)) {
    case EChatAppend::Appended: return true;
    case EChatAppend::Failed:
        // A folder or a link in its place, or a write that failed: the
        // file stays as it is.
        if (m_failedLogged.insert(sPath).second)
            CZeqBase::GetInstance().Log(
                "Chat history: %s could not be written (%s); messages are not kept", sPath.c_str(), sError.c_str());
        return false;
    // Also the result for a file that does not exist yet. The whole save below writes the layout
    // the in-place append knows, so the next line can take the short way.
    case EChatAppend::OtherLayout: break;
    }
    // A file that exists but cannot be read (too big, no permission) is
    // left as it is; the line is not written.
    if (!Platform::ReadWholeFile(sPath, sContent, sError, kMaxChatHistoryBytes) && PathExists(sPath)) {
        if (m_failedLogged.insert(sPath).second)
            CZeqBase::GetInstance().Log(
                "Chat history: %s could not be read (%s); messages are not kept", sPath.c_str(), sError.c_str());
        // Other read failures, such as missing permission, leave the name empty.
        if (bRegular && static_cast<uint64_t>(info.st_size) > kMaxChatHistoryBytes)
            m_sFileTooLarge = sPath;
        return false;
    }
    const int32_t iIdBefore = iHistoryId;
    std::string sNew;
    // The order matters: a usable file is never moved, and for a missing one there is nothing to
    // move. An existing file that was refused, even an empty one, must be out of the way before
    // the save takes its name.
    if (!AppendChatHistoryLine(sContent, sContact, iHistoryId, line, sNew) && PathExists(sPath)
        && !MoveAside(sPath, now)) {
        // The id came from content that is not saved; with the old value back, a conversation at
        // -1 gets its id on the next try.
        iHistoryId = iIdBefore;
        return false;
    }
    return Platform::SaveFileAtomically(sPath, sNew, sError);
}

} // namespace Zeq::Ng
