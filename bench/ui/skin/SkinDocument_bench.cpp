// The skin document beside libxml2: loading the built-in skin (unzip from
// the resource, parse, 20 direct queries), the same parse and queries on the
// layout text alone, and libxml2's parser and XPath on that same text.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <string>
#include <vector>

#include "resources/ClientResources.h"
#include "ui/skin/SkinDocument.h"
#include "ui/skin/base/BitmapFunctions.h"

namespace {

using Zeq::Ng::SkinDocument;

// One attribute lookup, kept as plain strings so that both sides can use it: SkinDocument takes
// the three parts as they are, and the libxml2 benchmark joins path and id into an XPath
// expression.
struct TQuery
{
    const char* pszPath;
    const char* pszId;
    const char* pszAttribute;
};

// What the main window, its panes and the taskbar pop-ups ask at start.
constexpr TQuery kQueries[] = {{"skin/view", "MainView", "width"}, {"skin/view", "MainView", "height"},
    {"skin/view", "MainView", "caption"}, {"skin/view", "MainView", "bkColor"},
    {"skin/view", "MainView", "bitmap"}, {"skin/view/view", "Start", "bkColor"},
    {"skin/view/view", "contacts", "bkColor"}, {"skin/view/view", "numpad", "bkColor"},
    {"skin/view/view", "DirectCall", "bkColor"}, {"skin/view/view", "Sms", "bkColor"},
    {"skin/view/view", "CallList", "bkColor"}, {"skin/view/view", "ActiveCalls", "bkColor"},
    {"skin/view/ctrl", "TaskBarWnd", "bitmap"}, {"skin/view/ctrl", "TaskBarWnd.Answer", "bitmap"},
    {"skin/view/ctrl", "TaskBarWnd.Hangup", "bitmap"}, {"skin/view/ctrl", "TaskBarWnd.Call", "bitmap"},
    {"skin/view/image", "#header", "anchor"}, {"skin/view/offlineimage", "offline", "bitmap"},
    {"skin/view/view", "Start", "height"}};

// 19 attributes and the main view's image ids: 20 queries.
size_t Query(const SkinDocument& document)
{
    // Each attribute found counts 1, and the list of image ids counts 1 however many ids it holds,
    // so a full success is 19 + 1 = 20.
    size_t uiFound = 0;
    std::string sValue;
    for (const TQuery& query : kQueries)
        uiFound += document.GetAttribute(query.pszPath, query.pszId, query.pszAttribute, sValue) ? 1 : 0;
    std::vector<std::string> ids;
    uiFound += document.GetChildIds("skin/view", "MainView", "image", ids) ? 1 : 0;
    return uiFound;
}

// Unpacked once, on the first call, and kept for the whole run; that call also installs the client
// resources. The benchmarks call it before their loops so that this work is not timed.
const std::string& LayoutText()
{
    static const std::string sText = [] {
        Zeq::Resources::InstallClientResources();
        std::vector<uint8_t> archive;
        Zeq::Ng::LoadResourceBytes(Zeq::Ng::kBuiltInSkinResource, {0, Zeq::Ng::kBuiltInSkinType}, archive);
        Zeq::Ng::CZipArchive zip;
        zip.OpenMemory(archive.data(), archive.size());
        std::vector<uint8_t> text;
        Zeq::Ng::LoadZipItemBytes(zip, "skin.xml", text);
        return std::string(text.begin(), text.end());
    }();
    return sText;
}

void BM_SkinDocumentLoadBuiltIn(benchmark::State& state)
{
    // Called for its side effect of installing the resources; the text itself is not used here.
    LayoutText();
    for (auto _ : state) {
        // A new document for each iteration, so building and destroying it are timed along with
        // the load.
        SkinDocument document;
        document.Load();
        const size_t uiFound = Query(document);
        if (uiFound != 20)
            state.SkipWithError("a query failed");
        benchmark::DoNotOptimize(uiFound);
    }
}
BENCHMARK(BM_SkinDocumentLoadBuiltIn);

void BM_SkinDocumentParseAndQuery(benchmark::State& state)
{
    const std::string& sText = LayoutText();
    SkinDocument document;
    document.Load();
    for (auto _ : state) {
        document.ParseXml(sText);
        benchmark::DoNotOptimize(Query(document));
    }
}
BENCHMARK(BM_SkinDocumentParseAndQuery);

void BM_Libxml2ParseAndXPath(benchmark::State& state)
{
    const std::string& sText = LayoutText();
    for (auto _ : state) {
        xmlDocPtr pDocument = xmlReadMemory(sText.data(), static_cast<int>(sText.size()), "skin.xml", nullptr,
            XML_PARSE_NONET | XML_PARSE_NOBLANKS);
        xmlXPathContextPtr pContext = xmlXPathNewContext(pDocument);
        // The query paths are relative and begin with the root element's own name, so they must
        // start at the document node, the root's parent. From the root, skin/view would look for a
        // skin inside skin.
        pContext->node = reinterpret_cast<xmlNodePtr>(pDocument);
        size_t uiFound = 0;
        // Counts the matched nodes that have the attribute. For an ordinary attribute the first
        // node decides and the loop stops; for id every node is counted, so a total of 20 needs
        // exactly one image id in the main view beside the 19 attributes.
        const auto select = [&](const std::string& sExpression, const char* pszAttribute) {
            xmlXPathObjectPtr pResult
                = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(sExpression.c_str()), pContext);
            if (pResult != nullptr && pResult->nodesetval != nullptr) {
                for (int i = 0; i < pResult->nodesetval->nodeNr; ++i) {
                    xmlChar* pValue
                        = xmlGetProp(pResult->nodesetval->nodeTab[i], reinterpret_cast<const xmlChar*>(pszAttribute));
                    uiFound += pValue != nullptr ? 1 : 0;
                    // xmlGetProp returns a copy that the caller owns, so it is freed on each pass,
                    // before the loop can break.
                    xmlFree(pValue);
                    if (pszAttribute[0] != 'i' || pszAttribute[1] != 'd')
                        break;
                }
            }
            xmlXPathFreeObject(pResult);
        };
        // The first query becomes skin/view[@id='MainView'], with width then read from the node it
        // selects.
        for (const TQuery& query : kQueries)
            select(std::string(query.pszPath) + "[@id='" + query.pszId + "']", query.pszAttribute);
        select("skin/view[@id='MainView']/image", "id");
        // The context and the results point into the document's tree, so the document is freed
        // last.
        xmlXPathFreeContext(pContext);
        xmlFreeDoc(pDocument);
        if (uiFound != 20)
            state.SkipWithError("a query failed");
    }
}
BENCHMARK(BM_Libxml2ParseAndXPath);

} // namespace
