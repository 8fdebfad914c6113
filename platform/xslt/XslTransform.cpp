/*
 * Applies a style sheet to a document, both given as text, and hands back the serialised result or
 * a single error message. TransformXml installs the process-wide libxslt hooks, redirects
 * libxml2's error output, parses both texts, then transforms and serialises with all file and
 * network access forbidden. Library messages gather in a thread-local string that is emptied at
 * the start of a call and read when the style sheet or the transform fails. Each exit frees the
 * trees built up to that point.
 */
#include "platform/xslt/XslTransform.h"

#include <cstdarg>
#include <cstdio>
#include <limits>
#include <mutex>

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxslt/documents.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

namespace Zeq::Platform {
namespace {

// libxslt reports through one process-wide function; each thread keeps the
// first message of its own transform.
thread_local std::string t_sXsltError;

void CollectXsltError(void*, const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
void CollectXsltError(void*, const char* pszFormat, ...)
{
    if (!t_sXsltError.empty())
        return;
    // Longer messages are cut to 511 bytes; vsnprintf still terminates the text.
    char szText[512];
    va_list args;
    va_start(args, pszFormat);
    vsnprintf(szText, sizeof szText, pszFormat, args);
    va_end(args);
    t_sXsltError = szText;
    // A message made of newlines alone ends up empty here, so the next one can still take its
    // place.
    while (!t_sXsltError.empty() && t_sXsltError.back() == '\n')
        t_sXsltError.pop_back();
}

// Every document a style sheet asks for (document(), xsl:include,
// xsl:import) is refused, whatever the security preferences say.
xmlDocPtr RefuseLoad(const xmlChar*, xmlDictPtr, int, void*, xsltLoadType)
{
    // Recorded before returning, so that a failure caused by the refusal can name its reason.
    CollectXsltError(nullptr, "%s", "loading another document is not allowed");
    return nullptr;
}

void SetUpLibxslt()
{
    // The hooks are globals of libxslt. Threads arriving together wait until the first one has set
    // them.
    static std::once_flag once;
    std::call_once(once, [] {
        xsltSetGenericErrorFunc(nullptr, CollectXsltError);
        xsltSetLoaderFunc(RefuseLoad);
    });
}

// Neither DTDs nor external entities, no network, messages kept instead
// of printed.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;

// pszEncoding: read as this whatever the text declares; nullptr: as declared.
xmlDocPtr ParseDocument(std::string_view sText, const char* pszWhat, const char* pszEncoding, std::string& sError)
{
    // The parser takes the length as an int, which the cast below could not hold for a larger
    // text.
    if (sText.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        sError = std::string(pszWhat) + ": too large";
        return nullptr;
    }
    xmlParserCtxtPtr pContext = xmlNewParserCtxt();
    if (pContext == nullptr) {
        sError = "out of memory";
        return nullptr;
    }
    xmlDocPtr pDoc
        = xmlCtxtReadMemory(pContext, sText.data(), static_cast<int>(sText.size()), nullptr, pszEncoding, kParseOptions);
    if (pDoc == nullptr || !pContext->wellFormed) {
        // The error belongs to the parser context, so its text is copied before the context is
        // freed below.
        const xmlError* pError = xmlCtxtGetLastError(pContext);
        sError = std::string(pszWhat) + ": "
            + (pError != nullptr && pError->message != nullptr ? pError->message : "not well-formed");
        while (!sError.empty() && sError.back() == '\n')
            sError.pop_back();
        xmlFreeDoc(pDoc);
        pDoc = nullptr;
    }
    xmlFreeParserCtxt(pContext);
    return pDoc;
}

// libxml2's own messages (XPath errors among them) go to this thread's
// collection while a transform runs, not to stderr.
class CLibxmlErrorScope
{
public:
    // The initialisers read the old handler and its context before the body replaces them; the
    // destructor puts both back on every return path.
    CLibxmlErrorScope()
        : m_pfnOld(xmlGenericError)
        , m_pOldContext(xmlGenericErrorContext)
    {
        xmlSetGenericErrorFunc(nullptr, CollectXsltError);
    }
    ~CLibxmlErrorScope() { xmlSetGenericErrorFunc(m_pOldContext, m_pfnOld); }
    CLibxmlErrorScope(const CLibxmlErrorScope&) = delete;
    CLibxmlErrorScope& operator=(const CLibxmlErrorScope&) = delete;

private:
    xmlGenericErrorFunc m_pfnOld;
    void* m_pOldContext;
};

// Owns the preferences. The transform context keeps only a pointer to them, so an object of this
// type must outlive the context it is set on.
struct TSecurityPrefs
{
    xsltSecurityPrefsPtr p = xsltNewSecurityPrefs();
    ~TSecurityPrefs() { xsltFreeSecurityPrefs(p); }
    // False when the allocation failed or any one option could not be set; the caller must then
    // not run the transform.
    bool ForbidAll()
    {
        if (p == nullptr)
            return false;
        for (xsltSecurityOption option : {XSLT_SECPREF_READ_FILE, XSLT_SECPREF_WRITE_FILE,
                 XSLT_SECPREF_CREATE_DIRECTORY, XSLT_SECPREF_READ_NETWORK, XSLT_SECPREF_WRITE_NETWORK}) {
            if (xsltSetSecurityPrefs(p, option, xsltSecurityForbid) != 0)
                return false;
        }
        return true;
    }
};

} // namespace

bool TransformXml(std::string_view sXml, std::string_view sStyleSheet, std::string& sResult, std::string& sError)
{
    SetUpLibxslt();
    CLibxmlErrorScope errorScope;
    sResult.clear();
    sError.clear();
    // CollectXsltError keeps an existing message, so one left by an earlier call on this thread
    // would hide the new ones.
    t_sXsltError.clear();

    xmlDocPtr pStyleDoc = ParseDocument(sStyleSheet, "style sheet", nullptr, sError);
    if (pStyleDoc == nullptr)
        return false;
    // Owns pStyleDoc once parsed.
    xsltStylesheetPtr pStyle = xsltParseStylesheetDoc(pStyleDoc);
    // libxslt may return a style sheet and still have counted errors in it, so both forms are
    // refused. With a null return the tree was not taken over and is freed directly.
    if (pStyle == nullptr || pStyle->errors != 0) {
        sError = "style sheet: " + (t_sXsltError.empty() ? std::string("no XSLT") : t_sXsltError);
        if (pStyle != nullptr)
            xsltFreeStylesheet(pStyle);
        else
            xmlFreeDoc(pStyleDoc);
        return false;
    }
    xmlDocPtr pDoc = ParseDocument(sXml, "document", "UTF-8", sError);
    if (pDoc == nullptr) {
        xsltFreeStylesheet(pStyle);
        return false;
    }

    bool bDone = false;
    TSecurityPrefs prefs;
    xsltTransformContextPtr pContext = xsltNewTransformContext(pStyle, pDoc);
    // The order matters: without a context the preferences are not touched, and nothing is applied
    // unless all of them are in force.
    if (pContext == nullptr || !prefs.ForbidAll() || xsltSetCtxtSecurityPrefs(prefs.p, pContext) != 0) {
        sError = "out of memory";
    } else {
        xmlDocPtr pResult = xsltApplyStylesheetUser(pStyle, pDoc, nullptr, nullptr, nullptr, pContext);
        // A result tree alone is no proof of success: xsl:message with terminate="yes" stops the
        // transform and shows only in the state.
        if (pResult == nullptr || pContext->state != XSLT_STATE_OK) {
            sError = "transform: " + (t_sXsltError.empty() ? std::string("failed") : t_sXsltError);
        } else {
            xmlChar* pText = nullptr;
            int iLength = 0;
            if (xsltSaveResultToString(&pText, &iLength, pResult, pStyle) != 0) {
                sError = "transform: the result could not be written";
            } else {
                // An empty result may come as a null text with length 0. That still counts as
                // success, with sResult empty.
                if (pText != nullptr)
                    sResult.assign(reinterpret_cast<const char*>(pText), static_cast<size_t>(iLength));
                bDone = true;
            }
            xmlFree(pText);
        }
        xmlFreeDoc(pResult);
    }
    // The context refers to the document and the style sheet, so it goes first.
    if (pContext != nullptr)
        xsltFreeTransformContext(pContext);
    xmlFreeDoc(pDoc);
    xsltFreeStylesheet(pStyle);
    return bDone;
}

} // namespace Zeq::Platform
