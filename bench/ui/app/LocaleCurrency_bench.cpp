// Money in the user locale's currency form beside QLocale::toCurrencyString:
// the same amounts (a few cents to billions, both signs) with two decimals,
// as account figures and rates show them. The peer is timed from a double
// and, as the callers hold amounts, from the decimal text.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QLocale>
#include <QString>

#include "client/kernel/MoneyAmount.h"
#include "ui/app/base/LocaleCurrency.h"

namespace {

const std::vector<std::string>& Amounts()
{
    // Built once, on the first call, and returned by reference, so the timed loops walk the ten
    // strings without making them again. With two decimals, 12.3456 and 0.004 have digits to round
    // away, while 20000 needs zeros added.
    static const std::vector<std::string> amounts = {"0.05", "-1.50", "12.3456", "999.995", "-1234.5",
        "20000", "123456.78", "-9876543.21", "1234567890.12", "0.004"};
    return amounts;
}

Zeq::Ng::TLocaleNumberFormat EnglishFormat()
{
    // The type's default values serve as the English form here, so changing those defaults changes
    // what FormatLocaleCurrency_Ours measures.
    return Zeq::Ng::TLocaleNumberFormat {};
}

void FormatLocaleCurrency_Ours(benchmark::State& state)
{
    const Zeq::Ng::TLocaleNumberFormat format = EnglishFormat();
    const std::string sSymbol = Zeq::Ng::GetCurrencySign("USD");
    // Kept outside the loops so that one string takes every result and its storage can be reused
    // from amount to amount.
    std::string sText;
    for (auto _ : state) {
        for (const std::string& sAmount : Amounts()) {
            Zeq::Ng::FormatCurrency(format, sSymbol, sAmount, 2, sText);
            benchmark::DoNotOptimize(sText.data());
        }
    }
    // Counts amounts, not passes: 1000 iterations give 10000 items, which keeps the rates of the
    // three benchmarks comparable.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Amounts().size()));
}
BENCHMARK(FormatLocaleCurrency_Ours);

void FormatLocaleCurrency_QLocaleFromDouble(benchmark::State& state)
{
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    // Parsed before timing starts, so this benchmark leaves out the cost of turning text into a
    // double.
    std::vector<double> values;
    for (const std::string& sAmount : Amounts())
        values.push_back(std::stod(sAmount));
    const QString sSymbol = QStringLiteral("$");
    for (auto _ : state) {
        for (const double dValue : values) {
            // The conversion to std::string is timed too, because FormatCurrency also delivers its
            // text in one.
            const std::string sText = locale.toCurrencyString(dValue, sSymbol, 2).toStdString();
            benchmark::DoNotOptimize(sText.data());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}
BENCHMARK(FormatLocaleCurrency_QLocaleFromDouble);

void FormatLocaleCurrency_QLocaleFromText(benchmark::State& state)
{
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    const QString sSymbol = QStringLiteral("$");
    for (auto _ : state) {
        for (const std::string& sAmount : Amounts()) {
            // Parsing inside the timed loop is what sets this benchmark apart from
            // FormatLocaleCurrency_QLocaleFromDouble.
            const double dValue = QString::fromStdString(sAmount).toDouble();
            const std::string sText = locale.toCurrencyString(dValue, sSymbol, 2).toStdString();
            benchmark::DoNotOptimize(sText.data());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Amounts().size()));
}
BENCHMARK(FormatLocaleCurrency_QLocaleFromText);

} // namespace
