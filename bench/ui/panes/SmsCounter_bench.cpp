// The SMS pane's counter after each keystroke of a 612-character text
// (the whole text counted anew, as the pane does), beside Qt's grapheme
// count of the same text with QTextBoundaryFinder, which a counter of
// user-perceived characters would need.
#include <benchmark/benchmark.h>

#include <QString>
#include <QTextBoundaryFinder>

#include <string>

#include "client/kernel/TranslatedStrings.h"
#include "ui/panes/SmsCounter.h"

namespace {

// A GSM text with some extension characters, as typed one key at a time.
std::u16string TypedText()
{
    std::u16string sText;
    const std::u16string sWords = u"Meet me at the station {platform 3} at 10:15, \u20ac5 for coffee. ";
    while (sText.size() < 612)
        sText += sWords;
    sText.resize(600);
    return sText;
}

void BM_SmsCounterPerKeystroke(benchmark::State& state)
{
    Zeq::Ng::InstallStringTable(Zeq::Ng::GetEnglishStringTable());
    const std::u16string sText = TypedText();
    size_t uiLength = 1;
    for (auto _ : state) {
        const Zeq::Ng::TSmsCounter counter = Zeq::Ng::CountSms(sText.substr(0, uiLength), -1);
        benchmark::DoNotOptimize(counter.iLength);
        uiLength = uiLength % sText.size() + 1;
    }
}
BENCHMARK(BM_SmsCounterPerKeystroke);

void BM_GraphemesPerKeystroke(benchmark::State& state)
{
    const std::u16string sText = TypedText();
    size_t uiLength = 1;
    for (auto _ : state) {
        const QString text = QString::fromUtf16(sText.data(), static_cast<qsizetype>(uiLength));
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        int iCount = 0;
        while (finder.toNextBoundary() != -1)
            ++iCount;
        benchmark::DoNotOptimize(iCount);
        uiLength = uiLength % sText.size() + 1;
    }
}
BENCHMARK(BM_GraphemesPerKeystroke);

} // namespace
