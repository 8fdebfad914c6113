/*
 * Turns configuration text into a tree of elements and back. The reader is a recursive descent
 * over one string: a single cursor moves forward through it, and each nested element is parsed by
 * a deeper call that leaves the cursor behind its end tag. A failure at any depth returns false
 * through all callers, which keep what they have read so far and stop. The writer walks the tree
 * the same way and appends to the caller's string.
 */
#include "voice/engine/base/ConfigXml.h"

#include <cstring>

namespace VoiceEngine {

namespace {

// Good for one pass over one text: the cursor and the element count are not reset. It refers to
// the caller's string without copying it, so that string must outlive the parser.
class CParser
{
public:
    explicit CParser(const std::string& sText)
        : m_s(sText)
    {
    }

    std::vector<TConfigXmlElement> Parse()
    {
        std::vector<TConfigXmlElement> top;
        if (m_s.size() > kConfigXmlMaxText)
            return top;
        while (SkipMisc()) {
            TConfigXmlElement element;
            const bool bComplete = ParseElement(element, 1);
            // A broken element is still kept if its name was read. For "<a><b>1</b><c" the result
            // is a with the children b and c, and then parsing stops.
            if (!element.sName.empty())
                top.push_back(std::move(element));
            if (!bComplete)
                break;
        }
        return top;
    }

private:
    bool AtEnd() const { return m_i >= m_s.size(); }
    // Near the end of the text the comparison covers only what is left and comes out unequal. The
    // cursor must not be past the end, or compare throws.
    bool StartsWith(const char* psz) const { return m_s.compare(m_i, std::strlen(psz), psz) == 0; }

    void SkipSpace()
    {
        while (!AtEnd() && std::strchr(" \t\r\n", m_s[m_i]) != nullptr)
            ++m_i;
    }

    // Skips white space, comments, declarations (a DOCTYPE included, unread)
    // and processing instructions; true when an element starts.
    bool SkipMisc()
    {
        for (;;) {
            SkipSpace();
            if (AtEnd() || m_s[m_i] != '<')
                return false;
            if (StartsWith("<!DOCTYPE")) {
                SkipDoctype();
                continue;
            }
            const char* pszEnd = nullptr;
            // The longer openings come first because "<!" also begins a comment. A DOCTYPE is
            // handled before these, since its internal subset may contain '>'.
            if (StartsWith("<!--"))
                pszEnd = "-->";
            else if (StartsWith("<?"))
                pszEnd = "?>";
            else if (StartsWith("<!"))
                pszEnd = ">";
            // An ordinary '<' starts an element unless '/' follows or the text ends there. A
            // closing tag is left in place for ParseElement to match.
            if (!pszEnd)
                return m_i + 1 < m_s.size() && m_s[m_i + 1] != '/';
            const size_t uiEnd = m_s.find(pszEnd, m_i + 2);
            if (uiEnd == std::string::npos) {
                m_i = m_s.size();
                return false;
            }
            m_i = uiEnd + std::strlen(pszEnd);
        }
    }

    // A DOCTYPE with its internal subset, read over and never used.
    void SkipDoctype()
    {
        int iBrackets = 0;
        char cQuote = 0;
        // Quotes hide brackets and '>', and a '>' inside the brackets belongs to an inner
        // declaration. In <!DOCTYPE x [<!ENTITY e "a>b">]> only the last '>' ends the skip.
        for (m_i += 2; !AtEnd(); ++m_i) {
            const char c = m_s[m_i];
            if (cQuote) {
                if (c == cQuote)
                    cQuote = 0;
            } else if (c == '"' || c == '\'') {
                cQuote = c;
            } else if (c == '[') {
                ++iBrackets;
            } else if (c == ']') {
                --iBrackets;
            } else if (c == '>' && iBrackets <= 0) {
                ++m_i;
                return;
            }
        }
    }

    static bool IsNameByte(char c)
    {
        return std::strchr(" \t\r\n/>=<\"'", c) == nullptr && c != '\0';
    }

    std::string ReadName()
    {
        const size_t uiStart = m_i;
        while (!AtEnd() && IsNameByte(m_s[m_i]))
            ++m_i;
        return m_s.substr(uiStart, m_i - uiStart);
    }

    // Skips attributes up to the end of the start tag; false at the end of the text.
    bool SkipAttributes(bool& bEmpty)
    {
        char cQuote = 0;
        while (!AtEnd()) {
            const char c = m_s[m_i++];
            if (cQuote) {
                if (c == cQuote)
                    cQuote = 0;
            } else if (c == '"' || c == '\'') {
                cQuote = c;
            } else if (c == '>') {
                // The cursor is already past '>', so the byte two back is the one before it; a '/'
                // there marks an empty element.
                bEmpty = m_i >= 2 && m_s[m_i - 2] == '/';
                return true;
            }
        }
        return false;
    }

    // Decodes in one pass and never rescans its output, so "&amp;lt;" becomes "&lt;" and not "<".
    // An unknown entity is copied as it stands.
    void AppendText(std::string& sText, size_t uiFrom, size_t uiTo)
    {
        static const struct
        {
            const char* pszEntity;
            char c;
        } kEntities[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
        for (size_t i = uiFrom; i < uiTo; ++i) {
            bool bDone = false;
            if (m_s[i] == '&') {
                for (const auto& e : kEntities) {
                    const size_t uiLen = std::strlen(e.pszEntity);
                    if (i + uiLen <= uiTo && m_s.compare(i, uiLen, e.pszEntity) == 0) {
                        sText += e.c;
                        // One less than the entity's length, because the loop adds the last step.
                        i += uiLen - 1;
                        bDone = true;
                        break;
                    }
                }
            }
            if (!bDone)
                sText += m_s[i];
        }
    }

    // At '<' of a start tag. False when the text ends or breaks inside; the
    // element then holds what was read.
    bool ParseElement(TConfigXmlElement& element, int iDepth)
    {
        // Both limits return before a name is read, so the caller drops this element, and the
        // false result ends the whole parse. The top level is depth 1.
        if (iDepth > kConfigXmlMaxDepth || ++m_uiElements > kConfigXmlMaxElements)
            return false;
        ++m_i;
        element.sName = ReadName();
        if (element.sName.empty())
            return false;
        bool bEmpty = false;
        if (!SkipAttributes(bEmpty))
            return false;
        if (bEmpty)
            return true;
        for (;;) {
            // Text is gathered piece by piece around children, comments and CDATA, and each round
            // appends to what is there.
            const size_t uiText = m_i;
            while (!AtEnd() && m_s[m_i] != '<')
                ++m_i;
            AppendText(element.sText, uiText, m_i);
            if (AtEnd())
                return false;
            if (StartsWith("</")) {
                m_i += 2;
                const std::string sName = ReadName();
                const size_t uiClose = m_s.find('>', m_i);
                if (sName != element.sName || uiClose == std::string::npos)
                    return false;
                m_i = uiClose + 1;
                // Text only counts in leaves.
                if (!element.children.empty())
                    element.sText.clear();
                return true;
            }
            // Must be tested before the general "<!" below, which would end the section at its
            // first '>'. The content is taken raw, without decoding entities; 9 is the length of
            // the opening mark.
            if (StartsWith("<![CDATA[")) {
                const size_t uiEnd = m_s.find("]]>", m_i);
                if (uiEnd == std::string::npos)
                    return false;
                element.sText.append(m_s, m_i + 9, uiEnd - m_i - 9);
                m_i = uiEnd + 3;
                continue;
            }
            if (StartsWith("<!") || StartsWith("<?")) {
                // SkipMisc also returns false at text or a closing tag, which is normal here; only
                // the end of the text is an error. It skips white space too, so "a<!--x--> b"
                // reads as "ab".
                if (!SkipMisc() && AtEnd())
                    return false;
                continue;
            }
            TConfigXmlElement child;
            const bool bComplete = ParseElement(child, iDepth + 1);
            if (!child.sName.empty())
                element.children.push_back(std::move(child));
            if (!bComplete)
                return false;
        }
    }

    const std::string& m_s;
    size_t m_i = 0;
    size_t m_uiElements = 0;
};

} // namespace

std::vector<TConfigXmlElement> ParseConfigXml(const std::string& sText)
{
    return CParser(sText).Parse();
}

// Names and text are written as they are, so the caller must pass names already encoded and text
// without markup characters. Text in an element that has children is not written.
void WriteConfigXml(const TConfigXmlElement& element, std::string& sOut)
{
    if (element.children.empty() && element.sText.empty()) {
        sOut += "<" + element.sName + "/>\r\n";
        return;
    }
    if (element.children.empty()) {
        sOut += "<" + element.sName + ">" + element.sText + "</" + element.sName + ">\r\n";
        return;
    }
    sOut += "<" + element.sName + ">\r\n";
    for (const TConfigXmlElement& child : element.children)
        WriteConfigXml(child, sOut);
    sOut += "</" + element.sName + ">\r\n";
}

} // namespace VoiceEngine
