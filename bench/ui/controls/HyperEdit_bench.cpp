// The link-detecting edit's scan of its visible text beside a
// QRegularExpression (PCRE2) of the same five prefixes, over 1 MB of chat
// text: words, line breaks, tabs and now and then an address.
#include <string>

#include <benchmark/benchmark.h>

#include <QRegularExpression>
#include <QString>

#include "platform/TextCodec.h"
#include "ui/controls/HyperEdit.h"

namespace {

std::u16string ChatText(size_t uiLength)
{
    static const char* const pieces[] = {"hi there, are you coming tonight? ", "see www.example.invalid/plan,\r\n",
        "ok\tcall me at callto:echo123 ", "the slides: https://files.example.invalid/a?b=1 ",
        "or mail mailto:anna@example.invalid thanks\r\n", "WWW.ab is too short, http:/ is no link either "};
    std::string sText;
    for (size_t i = 0; sText.size() < uiLength; ++i)
        sText += pieces[i % 6];
    return Zeq::Platform::Utf8ToUtf16(sText);
}

const std::u16string& Text()
{
    static const std::u16string sText = ChatText(1 << 20);
    return sText;
}

void BM_HyperEditFindLinks(benchmark::State& state)
{
    const std::u16string& sText = Text();
    Zeq::Ng::CHyperEdit edit;
    for (auto _ : state) {
        edit.FindLinks(sText, 0, sText.size());
        benchmark::DoNotOptimize(edit.GetLinks().data());
    }
    state.counters["links"] = static_cast<double>(edit.GetLinks().size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sText.size() * 2));
}
BENCHMARK(BM_HyperEditFindLinks)->Unit(benchmark::kMillisecond);

void BM_QRegularExpressionLinks(benchmark::State& state)
{
    const std::u16string& sText = Text();
    const QString sQtText(reinterpret_cast<const QChar*>(sText.data()), static_cast<qsizetype>(sText.size()));
    // A word after a break (or at the start) that begins with a prefix;
    // "www." words of at least seven characters.
    const QRegularExpression links(
        "(?<![^ \\r\\n\\t])(?:(?:ftp://|https?://|callto:|mailto:)[^ \\r\\n\\t]*|www\\.[^ \\r\\n\\t]{3,})",
        QRegularExpression::CaseInsensitiveOption);
    links.optimize();
    size_t uiLinks = 0;
    for (auto _ : state) {
        uiLinks = 0;
        for (QRegularExpressionMatchIterator it = links.globalMatch(sQtText); it.hasNext(); it.next())
            ++uiLinks;
    }
    state.counters["links"] = static_cast<double>(uiLinks);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sText.size() * 2));
}
BENCHMARK(BM_QRegularExpressionLinks)->Unit(benchmark::kMillisecond);

} // namespace
