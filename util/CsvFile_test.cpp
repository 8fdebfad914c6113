/*
 * Runs the reader over in-memory text and checks the exact order of its callbacks. Read uses a
 * fresh reader and recorder for each input and returns the events as strings, which the tests
 * compare with expected ones. The cases cover quoting, line ends, input that stops inside a row,
 * another separator and pairs cut by the read chunk.
 */
#include "util/CsvFile.h"

#include <gtest/gtest.h>

#include <sstream>

namespace Zeq::Ng::CsvFile {
namespace {

// Writes every callback as one text: "i(row,col,text)" or "l(row:[a|b])".
class CRecorder : public CCsvFileItf
{
public:
    void OnCsvLine(int32_t iRow, const CStringArray& fields) override
    {
        std::string s = "l(" + std::to_string(iRow) + ":[";
        // The bar goes before each field but the first, so a trailing empty field shows as [a|].
        // No field and one empty field both print as []; only the item event tells them apart.
        for (size_t i = 0; i < fields.size(); ++i)
            s += (i ? "|" : "") + fields[i];
        events.push_back(s + "])");
    }
    void OnCsvItem(int32_t iRow, int32_t iColumn, const std::string& sField) override
    {
        events.push_back("i(" + std::to_string(iRow) + "," + std::to_string(iColumn) + "," + sField + ")");
    }
    std::vector<std::string> events;
};

std::vector<std::string> Read(const std::string& sInput, char cSeparator = ',')
{
    std::istringstream stream(sInput);
    CRecorder recorder;
    CCsvFile reader;
    reader.ReadFile(stream, cSeparator, recorder);
    return recorder.events;
}

using Events = std::vector<std::string>;

TEST(CsvFile, ReportsFieldsAndRows)
{
    struct TCase
    {
        const char* pszName;
        std::string sInput;
        Events expected;
    };
    // A row's field events precede its row event, because the reader delivers the last field
    // before it ends the row.
    const TCase cases[] = {
        {"plain row", "a,b\r\n", {"i(0,0,a)", "i(0,1,b)", "l(0:[a|b])"}},
        {"two rows", "a\r\nb\r\n", {"i(0,0,a)", "l(0:[a])", "i(1,0,b)", "l(1:[b])"}},
        {"doubled quote", "\"x\"\"y\"\r\n", {"i(0,0,x\"y)", "l(0:[x\"y])"}},
        {"CR CR LF in quotes", "\"a\r\r\nb\"\r\n", {"i(0,0,a\r\nb)", "l(0:[a\r\nb])"}},
        {"CR LF in quotes stays", "\"a\r\nb\"\r\n", {"i(0,0,a\r\nb)", "l(0:[a\r\nb])"}},
        {"separator in quotes", "\"a,b\",c\r\n", {"i(0,0,a,b)", "i(0,1,c)", "l(0:[a,b|c])"}},
        {"text after closing quote dropped", "\"a\"xyz,b\r\n", {"i(0,0,a)", "i(0,1,b)", "l(0:[a|b])"}},
        {"text before opening quote dropped", "xy\"a\",b\r\n", {"i(0,0,a)", "i(0,1,b)", "l(0:[a|b])"}},
        {"separator before line end", "a,\r\n", {"i(0,0,a)", "i(0,1,)", "l(0:[a|])"}},
        {"empty line", "\r\n", {"i(0,0,)", "l(0:[])"}},
        {"lone LF is field text", "a\nb\r\n", {"i(0,0,a\nb)", "l(0:[a\nb])"}},
        {"last row without line end", "a\r\nb,c",
            {"i(0,0,a)", "l(0:[a])", "i(1,0,b)", "i(1,1,c)", "l(1:[b|c])"}},
        {"last quoted field without line end", "a,\"b\"", {"i(0,0,a)", "i(0,1,b)", "l(0:[a|b])"}},
        {"last row ends in separator", "a,", {"i(0,0,a)", "i(0,1,)", "l(0:[a|])"}},
        {"unterminated quote at the end", "\"ab", {"i(0,0,ab)", "l(0:[ab])"}},
        {"empty file", "", {}},
    };
    // EXPECT lets the remaining cases run after a mismatch; pszName tells which one failed.
    for (const auto& c : cases)
        EXPECT_EQ(Read(c.sInput), c.expected) << c.pszName;
}

TEST(CsvFile, SemicolonSeparatorKeepsCommas)
{
    EXPECT_EQ(Read("a,b;c\r\n", ';'), (Events {"i(0,0,a,b)", "i(0,1,c)", "l(0:[a,b|c])"}));
}

TEST(CsvFile, PairsStraddlingTheReadChunkAreRecognised)
{
    // The reader takes 1024 bytes at a time; byte 1023 is the last of the
    // first chunk.
    const std::string sLongA(1023, 'x');
    // CR is byte 1023 and LF byte 1024, so the pair is recognised only if CR waits for the second
    // read.
    const std::string sCrLf = sLongA + "\r\nb\r\n";
    ASSERT_EQ(sCrLf.substr(1023, 2), "\r\n");
    EXPECT_EQ(
        Read(sCrLf), (Events {"i(0,0," + sLongA + ")", "l(0:[" + sLongA + "])", "i(1,0,b)", "l(1:[b])"}));

    const std::string sLongB(1020, 'x');
    // Byte 1022 opens the quoted field. The doubled quote at 1023 and 1024 must become one quote
    // character instead of closing the field.
    const std::string sQuotes = sLongB + "\r\n\"\"\"c\"\r\n";
    ASSERT_EQ(sQuotes.substr(1023, 2), "\"\"");
    EXPECT_EQ(Read(sQuotes),
        (Events {"i(0,0," + sLongB + ")", "l(0:[" + sLongB + "])", "i(1,0,\"c)", "l(1:[\"c])"}));
}

TEST(CsvFile, ReadsWhatTheTranslationExportWrites)
{
    const std::string sRow = "\"Hello \"\"you\"\"\";\"Hallo\";\"x\"\r\n";
    Events events = Read(sRow + sRow, ';');
    // Two rows of three fields give 2 * (3 + 1) = 8 events, with the row events at 3 and 7. ASSERT
    // stops the test before the indexing below if the count differs.
    ASSERT_EQ(events.size(), 8u);
    EXPECT_EQ(events[3], "l(0:[Hello \"you\"|Hallo|x])");
    EXPECT_EQ(events[7], "l(1:[Hello \"you\"|Hallo|x])");
}

} // namespace
} // namespace Zeq::Ng::CsvFile
