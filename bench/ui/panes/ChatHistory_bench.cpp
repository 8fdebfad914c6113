// One line added to a chat history file of 10 to 100,000 messages (28 MB at
// the top), as a received line is:
// - the writer (in place before "</Log>", journalled and flushed);
// - the whole-file way it replaced: pugixml load, add, our serialisation;
// - libxml2: xmlReadFile, add the element, xmlSaveFile;
// - SQLite: one row inserted into a table of as many rows, journalled and
//   flushed (synchronous FULL), the durable append of a database.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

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

constexpr const char* kStyle = "font-family:Microsoft Sans Serif; color:#000000;";
// The angle brackets and the ampersand make every XML way escape the text as it adds the line.
constexpr const char* kLine = "One more line <with> & markup";

std::string MessageXml(int i, int iHistoryId)
{
    // The text is joined in as it stands, with no escaping, so whatever is put here must already
    // be valid XML.
    return "<Message Date=\"05-03-2024\" Time=\"14:07:09\" HistoryID=\"" + std::to_string(iHistoryId)
        + "\">\r\n<From>\r\n<User DisplayName=\"Anna Berg\"/>\r\n</From>\r\n<To>\r\n<User DisplayName=\"Me\"/>\r\n"
          "</To>\r\n<Text Style=\""
        + kStyle + "\">Line " + std::to_string(i) + " of a conversation, with some words in it.</Text>\r\n</Message>";
}

// A history as the writer leaves it: conversations of 100 lines.
std::string MakeHistory(int iMessages)
{
    // The LastHistoryID is fixed at 1000, which is the true last id only at the largest size:
    // message 99,999 gets 1 + 99999 / 100 = 1000. Smaller files end with a lower id, 1 for 10
    // messages.
    std::string sXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                       "<?xml:stylesheet type='text/xsl' href='chathistory.xsl'?>\r\n\r\n"
                       "<Log Username=\"anna\" LastHistoryID=\"1000\">";
    for (int i = 0; i < iMessages; ++i)
        sXml += "\r\n" + MessageXml(i, 1 + i / 100);
    sXml += "\r\n</Log>";
    return sXml;
}

// Binary mode keeps the "\r\n" line ends as they are in the file. A file that cannot be opened
// gives an empty string.
std::string ReadFile(const std::string& sPath)
{
    std::ifstream in(sPath, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteFile(const std::string& sPath, const std::string& sContent)
{
    // The stream is a temporary, so it is closed and its buffer handed to the system by the end of
    // this statement, before anything reads the file.
    std::ofstream(sPath, std::ios::binary | std::ios::trunc) << sContent;
}

struct TFixture
{
    explicit TFixture(int iMessages)
    {
        // The folders are redirected before the path is asked for. The names "me" and "anna" must
        // match those the append benchmark passes, or it would write to another file than the one
        // filled here.
        folder.UseForXdgFolders();
        Ng::CChatHistory::GetFilePath("me", "anna", sPath);
        sHistory = MakeHistory(iMessages);
        WriteFile(sPath, sHistory);
    }
    // The whole-file ways start each run from the same messages.
    void Reset() { WriteFile(sPath, sHistory); }
    Platform::CTestFolder folder;
    std::string sPath;
    std::string sHistory;
};

void Sizes(benchmark::internal::Benchmark* pBenchmark)
{
    pBenchmark->Arg(10)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
}

void BM_ChatHistoryAppendMessage(benchmark::State& state)
{
    TFixture fixture(static_cast<int>(state.range(0)));
    Ng::CChatHistory history;
    history.SetKeepHistory(true);
    // Nothing puts the file back between passes, so it grows by one message each time, unlike in
    // the two whole-file benchmarks.
    for (auto _ : state) {
        // Set anew for each pass, so every call starts from the id that the file's root element
        // names.
        int32_t iHistoryId = 1000;
        if (!history.AppendMessage(iHistoryId, "me", "anna", "Me", "Anna Berg", kLine))
            state.SkipWithError("the line was not written");
    }
}
BENCHMARK(BM_ChatHistoryAppendMessage)->Apply(Sizes);

void BM_PugixmlLoadAddSave(benchmark::State& state)
{
    TFixture fixture(static_cast<int>(state.range(0)));
    const Ng::TChatLine line {"05-03-2024", "15:00:00", "Me", "Anna Berg", kLine};
    for (auto _ : state) {
        state.PauseTiming();
        // Writing the whole starting file again is kept out of the time. Without it each pass
        // would load a longer file than the one before.
        fixture.Reset();
        state.ResumeTiming();
        int32_t iHistoryId = 1000;
        std::string sOut;
        // The read is inside the time on purpose, since loading the whole file is part of what
        // this way costs for one line.
        Ng::AppendChatHistoryLine(ReadFile(fixture.sPath), "anna", iHistoryId, line, sOut);
        std::string sError;
        Platform::SaveFileAtomically(fixture.sPath, sOut, sError);
    }
}
BENCHMARK(BM_PugixmlLoadAddSave)->Apply(Sizes);

void BM_Libxml2ReadAddSave(benchmark::State& state)
{
    TFixture fixture(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        fixture.Reset();
        state.ResumeTiming();
        xmlDocPtr pDoc = xmlReadFile(fixture.sPath.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        xmlNodePtr pLog = xmlDocGetRootElement(pDoc);
        // New children go after the last one, so the message lands at the end of the log. Each
        // node made here belongs to the document.
        xmlNodePtr pMessage = xmlNewChild(pLog, nullptr, BAD_CAST "Message", nullptr);
        xmlNewProp(pMessage, BAD_CAST "Date", BAD_CAST "05-03-2024");
        xmlNewProp(pMessage, BAD_CAST "Time", BAD_CAST "15:00:00");
        xmlNewProp(pMessage, BAD_CAST "HistoryID", BAD_CAST "1000");
        xmlNodePtr pFrom = xmlNewChild(pMessage, nullptr, BAD_CAST "From", nullptr);
        xmlNewProp(xmlNewChild(pFrom, nullptr, BAD_CAST "User", nullptr), BAD_CAST "DisplayName", BAD_CAST "Me");
        xmlNodePtr pTo = xmlNewChild(pMessage, nullptr, BAD_CAST "To", nullptr);
        xmlNewProp(xmlNewChild(pTo, nullptr, BAD_CAST "User", nullptr), BAD_CAST "DisplayName", BAD_CAST "Anna Berg");
        // xmlNewTextChild takes the content as plain text and escapes it. xmlNewChild would read
        // the ampersand in the line as the start of an entity reference.
        xmlNodePtr pText = xmlNewTextChild(pMessage, nullptr, BAD_CAST "Text", BAD_CAST kLine);
        xmlNewProp(pText, BAD_CAST "Style", BAD_CAST kStyle);
        xmlSaveFile(fixture.sPath.c_str(), pDoc);
        // Frees the tree with the nodes added above. This is timed, as part of the cost of holding
        // the whole document.
        xmlFreeDoc(pDoc);
    }
}
BENCHMARK(BM_Libxml2ReadAddSave)->Apply(Sizes);

void BM_SqliteInsertRow(benchmark::State& state)
{
    Platform::CTestFolder folder;
    sqlite3* pDb = nullptr;
    sqlite3_open((folder / "chat.db").c_str(), &pDb);
    sqlite3_exec(pDb,
        "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;"
        "CREATE TABLE line(id INTEGER PRIMARY KEY, date TEXT, time TEXT, history INTEGER, sender TEXT,"
        " receiver TEXT, text TEXT);",
        nullptr, nullptr, nullptr);
    sqlite3_stmt* pInsert = nullptr;
    sqlite3_prepare_v2(pDb, "INSERT INTO line(date, time, history, sender, receiver, text) VALUES(?,?,?,?,?,?)", -1,
        &pInsert, nullptr);
    const auto insert = [&](int i) {
        const std::string sText = "Line " + std::to_string(i) + " of a conversation, with some words in it.";
        // SQLITE_TRANSIENT makes SQLite take its own copy. The last text needs it, as sText is
        // gone when the lambda returns while the statement keeps its bindings.
        sqlite3_bind_text(pInsert, 1, "05-03-2024", -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(pInsert, 2, "14:07:09", -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(pInsert, 3, 1 + i / 100);
        sqlite3_bind_text(pInsert, 4, "Anna Berg", -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(pInsert, 5, "Me", -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(pInsert, 6, sText.c_str(), -1, SQLITE_TRANSIENT);
        const bool bDone = sqlite3_step(pInsert) == SQLITE_DONE;
        // A stepped statement must be reset before values can be bound to it again, so the result
        // is saved first and the one prepared statement serves every row.
        sqlite3_reset(pInsert);
        return bDone;
    };
    // One transaction around the filling means one commit for all the rows. Without it, 100,000
    // rows would take 100,000 flushed commits before the timing starts.
    sqlite3_exec(pDb, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < state.range(0); ++i)
        insert(i);
    sqlite3_exec(pDb, "COMMIT", nullptr, nullptr, nullptr);
    for (auto _ : state) {
        // No transaction is open here, so each insert commits by itself, with its own journal and
        // flush. The table grows by one row a pass.
        if (!insert(1000))
            state.SkipWithError("the row was not inserted");
    }
    // The statement goes first: sqlite3_close refuses to close a connection that still has one
    // unfinalised.
    sqlite3_finalize(pInsert);
    sqlite3_close(pDb);
}
BENCHMARK(BM_SqliteInsertRow)->Apply(Sizes);

} // namespace
