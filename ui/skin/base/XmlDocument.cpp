/*
 * Loads XML from text or a file into a pugixml tree and reports the tree to a callback in document
 * order. Both loaders start with a fresh document and meet in Parse, which settles the encoding
 * and, on failure, empties the tree and writes an error report. LoadFile adds the path to that
 * report and traces it itself, so a failure is traced once. Walk needs a document that loaded
 * successfully; without a root element it traces a line and makes no callback.
 */
#include "ui/skin/base/XmlDocument.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdarg>
#include <fstream>
#include <iterator>
#include <vector>

#include "framework/core/Trace.h"
#include "platform/TextCodec.h"

namespace Zeq::Ng {
namespace {

// Layout files are small; anything larger is not one.
constexpr std::streamoff kMaxFileBytes = 32 * 1024 * 1024;

// The attribute lets the compiler check the arguments against the format.
void TraceLine(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
void TraceLine(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    LogTrace::CTrace::GetInstance().WriteAlways(pszFormat, args);
    va_end(args);
}

// Changes only A to Z, whatever the locale, and leaves the bytes of other characters alone.
char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The encoding named by the XML declaration, in lower case; empty without one.
std::string DeclaredEncoding(std::string_view sText)
{
    // Text in UTF-16 or behind a byte order mark does not begin with these bytes, so it gives an
    // empty name and keeps the encoding chosen by Parse.
    if (sText.substr(0, 5) != "<?xml")
        return {};
    const size_t uiEnd = sText.find("?>");
    const std::string_view sDeclaration = sText.substr(0, uiEnd);
    const size_t uiKey = sDeclaration.find("encoding");
    if (uiKey == std::string_view::npos)
        return {};
    // Either quote may open the value, and the same one has to close it: encoding='Latin1' gives
    // "latin1".
    size_t uiPos = sDeclaration.find_first_of("\"'", uiKey);
    if (uiPos == std::string_view::npos)
        return {};
    const char cQuote = sDeclaration[uiPos++];
    const size_t uiClose = sDeclaration.find(cQuote, uiPos);
    if (uiClose == std::string_view::npos)
        return {};
    std::string sName(sDeclaration.substr(uiPos, uiClose - uiPos));
    std::transform(sName.begin(), sName.end(), sName.begin(), LowerAscii);
    return sName;
}

bool IsAnsiEncoding(const std::string& sName)
{
    static const char* const kNames[] = {"windows-1252", "cp1252", "iso-8859-1", "iso_8859-1", "latin1", "latin-1"};
    return std::any_of(std::begin(kNames), std::end(kNames), [&](const char* p) { return sName == p; });
}

// pugixml has no names for text, CDATA and comments, so they get the names the DOM uses.
std::string NodeName(const pugi::xml_node& node)
{
    switch (node.type()) {
    case pugi::node_pcdata:
        return "#text";
    case pugi::node_cdata:
        return "#cdata-section";
    case pugi::node_comment:
        return "#comment";
    default:
        return node.name();
    }
}

bool IsIdName(const char* pszName)
{
    // Each test guards the next read: an empty name stops at its terminator, and "idx" fails at
    // the third character.
    return LowerAscii(pszName[0]) == 'i' && LowerAscii(pszName[1]) == 'd' && pszName[2] == '\0';
}

} // namespace

// Both are defined here, after pugixml.hpp, so that the full xml_document type is known where the
// member is destroyed.
CXmlDocument::CXmlDocument() = default;
CXmlDocument::~CXmlDocument() = default;

// Replaces the former document, so nodes taken from it are no longer valid.
bool CXmlDocument::Create()
{
    m_pDocument = std::make_unique<pugi::xml_document>();
    return true;
}

bool CXmlDocument::LoadXml(std::string_view sText)
{
    return Create() && Parse(sText, false);
}

bool CXmlDocument::LoadFile(const std::string& sPath)
{
    if (!Create())
        return false;
    std::ifstream file(sPath, std::ios::binary);
    std::string sBytes;
    if (file) {
        file.seekg(0, std::ios::end);
        const std::streamoff iSize = file.tellg();
        if (iSize >= 0 && iSize <= kMaxFileBytes) {
            file.seekg(0);
            sBytes.resize(static_cast<size_t>(iSize));
            file.read(sBytes.data(), iSize);
            // An empty file gets through here and then fails in Parse for want of a root element,
            // so its report is a parse error and not "cannot read".
            if (file.gcount() == iSize) {
                m_sErrorReport.clear();
                if (Parse(sBytes, true))
                    return true;
                if (!m_sErrorReport.empty()) {
                    // Turns "Error loading XML:" into "Error loading XML file:", as the first
                    // colon is the one in the title.
                    m_sErrorReport.insert(m_sErrorReport.find(':'), " file");
                    const size_t uiUrl = m_sErrorReport.find("url: ");
                    // The path goes right behind "url: ", which is 5 characters long and which
                    // Parse leaves blank.
                    m_sErrorReport.insert(uiUrl + 5, sPath);
                    // The report quotes the document, which may hold percent signs, so it is
                    // passed as an argument and not as the format.
                    TraceLine("%s", m_sErrorReport.c_str());
                }
                return false;
            }
        }
    }
    m_sErrorReport = "Error loading XML file:\n\ncannot read " + sPath;
    TraceLine("%s", m_sErrorReport.c_str());
    return false;
}

bool CXmlDocument::Parse(std::string_view sBytes, bool bFile)
{
    std::string sConverted;
    // Bytes from a file have their encoding detected by pugixml; text passed in is taken as UTF-8.
    // A declared ANSI encoding overrides either, and the text is converted first.
    pugi::xml_encoding encoding = bFile ? pugi::encoding_auto : pugi::encoding_utf8;
    if (IsAnsiEncoding(DeclaredEncoding(sBytes))) {
        sConverted = Platform::Cp1252ToUtf8(sBytes);
        // The view now points into sConverted, so that string has to live until the report is
        // written. Offsets and the quoted line refer to the converted text.
        sBytes = sConverted;
        encoding = pugi::encoding_utf8;
    }
    // parse_doctype stays off: a DTD is skipped, never read or expanded.
    const unsigned int uiOptions = (pugi::parse_default | pugi::parse_comments) & ~pugi::parse_doctype;
    const pugi::xml_parse_result result = m_pDocument->load_buffer(sBytes.data(), sBytes.size(), uiOptions, encoding);
    if (result) {
        m_sErrorReport.clear();
        return true;
    }
    // Nothing of a broken text stays to be walked.
    m_pDocument->reset();
    // Line and column of the failing byte, both counted from 1.
    const size_t uiOffset = std::min(static_cast<size_t>(std::max<ptrdiff_t>(result.offset, 0)), sBytes.size());
    const std::string_view sBefore = sBytes.substr(0, uiOffset);
    // With offset 6 in "ab\ncdef", one newline lies before it: the line is 2, it starts at byte 3
    // and the column is 6 - 3 + 1 = 4.
    const size_t uiLine = static_cast<size_t>(std::count(sBefore.begin(), sBefore.end(), '\n')) + 1;
    const size_t uiLineStart = sBefore.rfind('\n') == std::string_view::npos ? 0 : sBefore.rfind('\n') + 1;
    const size_t uiLineEnd = std::min(sBytes.find('\n', uiLineStart), sBytes.size());
    // Cut to 200 bytes, as a document may be one very long line.
    const std::string sSource(sBytes.substr(uiLineStart, std::min<size_t>(uiLineEnd - uiLineStart, 200)));
    char szHead[160];
    snprintf(szHead, sizeof(szHead), "Error loading XML:\n\nerror: %d\nline: %zu\nlinepos: %zu\nfilepos: %zu\n",
        static_cast<int>(result.status), uiLine, uiOffset - uiLineStart + 1, uiOffset);
    m_sErrorReport = std::string(szHead) + "reason: " + result.description() + "\nurl: \nsrctext: " + sSource;
    if (!bFile)
        TraceLine("%s", m_sErrorReport.c_str());
    return false;
}

// Keeps its own stack of open elements, so deep nesting does not use up the call stack. For <a
// id="1"><b/></a> it reports node a with an empty path, its attribute with path "a", then node b
// with path "a" and parent id "1", and last WalkEnd.
void CXmlDocument::Walk(void* pData, TWalkCallback callback, bool bFlag)
{
    const pugi::xml_node root = m_pDocument ? m_pDocument->document_element() : pugi::xml_node();
    if (!root) {
        TraceLine("Error getting XML document element");
        return;
    }
    struct TFrame
    {
        pugi::xml_node nextChild;
        // The length of the path before this element's name was added; cutting back to it closes
        // the element.
        size_t uiPathLength;
        std::string sId;
    };
    static const std::string kEmpty;
    std::string sPath;
    std::vector<TFrame> stack;

    // Reports one node; an element is pushed so that its children follow.
    const auto visit = [&](const pugi::xml_node& node, const std::string& sParentId) {
        const std::string sName = NodeName(node);
        // The node is reported with its parent's path; its own name is added afterwards, for its
        // attributes and children.
        callback(pData, WalkNode, sPath, sName, sParentId, kEmpty, kEmpty, bFlag);
        const size_t uiPathLength = sPath.size();
        if (!sPath.empty())
            sPath += '\\';
        sPath += sName;
        if (node.type() != pugi::node_element) {
            // Text, CDATA and comments have no children to report, so their name leaves the path
            // at once.
            sPath.resize(uiPathLength);
            return;
        }
        std::string sId;
        for (const pugi::xml_attribute& attribute : node.attributes()) {
            const std::string sAttributeName = attribute.name();
            const std::string sValue = attribute.value();
            if (IsIdName(sAttributeName.c_str()))
                sId = sValue;
            // sParentId is still the id of the parent element; the element's own id, the last one
            // if several match, goes only to its children.
            callback(pData, WalkAttribute, sPath, sName, sParentId, sAttributeName, sValue, bFlag);
        }
        stack.push_back(TFrame {node.first_child(), uiPathLength, std::move(sId)});
    };

    visit(root, kEmpty);
    while (!stack.empty()) {
        const pugi::xml_node child = stack.back().nextChild;
        if (!child) {
            sPath.resize(stack.back().uiPathLength);
            stack.pop_back();
            continue;
        }
        // Moved on before the visit, so that the walk resumes at the next sibling once the child's
        // frame is popped.
        stack.back().nextChild = child.next_sibling();
        // The frame may move when the child pushes its own.
        const std::string sParentId = stack.back().sId;
        visit(child, sParentId);
    }
    callback(pData, WalkEnd, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, bFlag);
}

} // namespace Zeq::Ng
