// The SMS pane's "To:" field read as recipients at every keystroke, 10 to
// 100,000 characters: names with commas and numbers in brackets, and a run
// of names without numbers whose commas never end an entry; beside
// QString::split at the commas with each part trimmed.
#include <string>

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include "ui/panes/SmsRecipients.h"

namespace {

// Pattern 0: "Doe, John <+3161234nnnn>, "; pattern 1: "Doe, John, ".
std::string Field(size_t uiChars, int iPattern)
{
    std::string sText;
    for (int i = 0; sText.size() < uiChars; ++i) {
        sText += iPattern == 0 ? "Doe, John <+316" + std::to_string(10000000 + i) + ">, " : std::string("Doe, John, ");
    }
    sText.resize(uiChars);
    return sText;
}

void ParseSmsRecipientsField(benchmark::State& state)
{
    const std::string sText = Field(static_cast<size_t>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(Zeq::Ng::ParseSmsRecipients(sText, ","));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(ParseSmsRecipientsField)
    ->ArgsProduct({{10, 1000, 10000, 100000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

void QStringSplitField(benchmark::State& state)
{
    const QString sText =
        QString::fromStdString(Field(static_cast<size_t>(state.range(0)), static_cast<int>(state.range(1))));
    for (auto _ : state) {
        QStringList parts = sText.split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (QString& sPart : parts)
            sPart = sPart.trimmed();
        benchmark::DoNotOptimize(parts);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(QStringSplitField)->ArgsProduct({{10, 1000, 10000, 100000}, {0, 1}})->Unit(benchmark::kMicrosecond);

} // namespace
