// One line appended to a chat history file of 10,000 messages (2.8 MB),
// each way reading the whole file and writing it back:
// - the writer's way: pugixml load, add, our own serialisation;
// - libxml2: xmlReadFile, add the element, xmlSaveFile;
// - bytes kept: the new element inserted before "</Log>".
// The writer itself (last) also saves atomically with fsync.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "platform/Files.h"
#include "platform/TestFolder.h"
#include "ui/panes/ChatHistory.h"

namespace {

using namespace Zeq;

constexpr int kMessages = 10000;
constexpr const char* kStyle = "font-family:Microsoft Sans Serif; color:#000000;";

std::string MessageXml(int i, int iHistoryId)
{
    return "<Message Date=\"05-03-2024\" Time=\"14:07:09\" HistoryID=\"" + std::to_string(iHistoryId)
        + "\">\r\n<From>\r\n<User DisplayName=\"Anna Berg\"/>\r\n</From>\r\n<To>\r\n<User DisplayName=\"Me\"/>\r\n"
          "</To>\r\n<Text Style=\""
        + kStyle + "\">Line " + std::to_string(i) + " of a conversation, with some words in it.</Text>\r\n</Message>\r\n";
}

// A history as the writer leaves it: 100 conversations of 100 lines.
std::string MakeHistory()
{
    std::string sXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                       "<?xml:stylesheet type='text/xsl' href='chathistory.xsl'?>\r\n\r\n"
                       "<Log Username=\"anna\" LastHistoryID=\"100\">\r\n";
    for (int i = 0; i < kMessages; ++i)
        sXml += MessageXml(i, 1 + i / 100);
    sXml += "</Log>\r\n";
    return sXml;
}

std::string ReadFile(const std::string& sPath)
{
    std::ifstream in(sPath, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteFile(const std::string& sPath, const std::string& sContent)
{
    std::ofstream(sPath, std::ios::binary | std::ios::trunc) << sContent;
}

struct TFixture
{
    TFixture()
    {
        sPath = folder / "ChatHistory_anna.xml";
        sHistory = MakeHistory();
    }
    // Each run starts from the same 10,000 messages.
    void Reset() { WriteFile(sPath, sHistory); }
    Platform::CTestFolder folder;
    std::string sPath;
    std::string sHistory;
};

void BM_PugixmlLoadAddSave(benchmark::State& state)
{
    TFixture fixture;
    const Ng::TChatLine line {"05-03-2024", "15:00:00", "Me", "Anna Berg", "One more line <with> & markup"};
    for (auto _ : state) {
        state.PauseTiming();
        fixture.Reset();
        state.ResumeTiming();
        int32_t iHistoryId = 100;
        std::string sOut;
        Ng::AppendChatHistoryLine(ReadFile(fixture.sPath), "anna", iHistoryId, line, sOut);
        WriteFile(fixture.sPath, sOut);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fixture.sHistory.size()));
}
BENCHMARK(BM_PugixmlLoadAddSave)->Unit(benchmark::kMillisecond);

void BM_Libxml2ReadAddSave(benchmark::State& state)
{
    TFixture fixture;
    for (auto _ : state) {
        state.PauseTiming();
        fixture.Reset();
        state.ResumeTiming();
        xmlDocPtr pDoc = xmlReadFile(fixture.sPath.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        xmlNodePtr pLog = xmlDocGetRootElement(pDoc);
        xmlNodePtr pMessage = xmlNewChild(pLog, nullptr, BAD_CAST "Message", nullptr);
        xmlNewProp(pMessage, BAD_CAST "Date", BAD_CAST "05-03-2024");
        xmlNewProp(pMessage, BAD_CAST "Time", BAD_CAST "15:00:00");
        xmlNewProp(pMessage, BAD_CAST "HistoryID", BAD_CAST "100");
        xmlNodePtr pFrom = xmlNewChild(pMessage, nullptr, BAD_CAST "From", nullptr);
        xmlNewProp(xmlNewChild(pFrom, nullptr, BAD_CAST "User", nullptr), BAD_CAST "DisplayName", BAD_CAST "Me");
        xmlNodePtr pTo = xmlNewChild(pMessage, nullptr, BAD_CAST "To", nullptr);
        xmlNewProp(xmlNewChild(pTo, nullptr, BAD_CAST "User", nullptr), BAD_CAST "DisplayName", BAD_CAST "Anna Berg");
        xmlNodePtr pText = xmlNewTextChild(pMessage, nullptr, BAD_CAST "Text", BAD_CAST "One more line <with> & markup");
        xmlNewProp(pText, BAD_CAST "Style", BAD_CAST kStyle);
        xmlSaveFile(fixture.sPath.c_str(), pDoc);
        xmlFreeDoc(pDoc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fixture.sHistory.size()));
}
BENCHMARK(BM_Libxml2ReadAddSave)->Unit(benchmark::kMillisecond);

// Keeps every byte before the closing tag; only correct for a file whose
// last conversation is the one written to.
void BM_InsertBeforeLogEnd(benchmark::State& state)
{
    TFixture fixture;
    std::string sLine;
    Ng::AppendXmlEscaped(sLine, "One more line <with> & markup", false);
    const std::string sMessage = "<Message Date=\"05-03-2024\" Time=\"15:00:00\" HistoryID=\"100\">\r\n<From>\r\n"
                                 "<User DisplayName=\"Me\"/>\r\n</From>\r\n<To>\r\n<User DisplayName=\"Anna Berg\"/>\r\n"
                                 "</To>\r\n<Text Style=\""
        + std::string(kStyle) + "\">" + sLine + "</Text>\r\n</Message>\r\n";
    for (auto _ : state) {
        state.PauseTiming();
        fixture.Reset();
        state.ResumeTiming();
        std::string sContent = ReadFile(fixture.sPath);
        const size_t end = sContent.rfind("</Log>");
        sContent.insert(end, sMessage);
        WriteFile(fixture.sPath, sContent);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fixture.sHistory.size()));
}
BENCHMARK(BM_InsertBeforeLogEnd)->Unit(benchmark::kMillisecond);

// The writer as the chat windows call it: the same load-add-save, then the
// atomic save (temporary file, fsync, rename).
void BM_ChatHistoryAppendMessage(benchmark::State& state)
{
    TFixture fixture;
    fixture.folder.UseForXdgFolders();
    std::string sPath;
    Ng::CChatHistory::GetFilePath("me", "anna", sPath);
    Ng::CChatHistory history;
    history.SetKeepHistory(true);
    for (auto _ : state) {
        state.PauseTiming();
        WriteFile(sPath, fixture.sHistory);
        state.ResumeTiming();
        int32_t iHistoryId = 100;
        if (!history.AppendMessage(iHistoryId, "me", "anna", "Me", "Anna Berg", "One more line <with> & markup"))
            state.SkipWithError("the line was not written");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fixture.sHistory.size()));
}
BENCHMARK(BM_ChatHistoryAppendMessage)->Unit(benchmark::kMillisecond);

} // namespace
