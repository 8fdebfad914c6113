#include "platform/ui/LocaleCollator.h"

#include <algorithm>
#include <numeric>
#include <string>

#include <QCollator>
#include <QLocale>
#include <QString>

namespace Zeq::Platform {
namespace {

QString FromUtf8(std::string_view sText)
{
    return QString::fromUtf8(sText.data(), static_cast<qsizetype>(sText.size()));
}

QCollator MakeCollator(const QLocale& locale)
{
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// The current locale's collator, built once per locale: a new collator
// costs far more than a compare.
const QCollator& CurrentCollator()
{
    thread_local QLocale locale;
    thread_local QCollator collator = MakeCollator(locale);
    if (const QLocale current; current != locale) {
        locale = current;
        collator = MakeCollator(locale);
    }
    return collator;
}

// What the C locale's case-blind compare reads of a text: each UTF-16 unit
// case-folded, a low surrogate after a high one as its whole character
// folded. Two texts compare as their sequences do.
std::u32string FoldedUnits(const QString& sText)
{
    std::u32string folded;
    folded.reserve(static_cast<size_t>(sText.size()));
    char16_t chLast = 0;
    for (const QChar ch : sText) {
        const char16_t chUnit = ch.unicode();
        char32_t ucs4 = chUnit;
        if (QChar::isLowSurrogate(chUnit) && QChar::isHighSurrogate(chLast))
            ucs4 = QChar::surrogateToUcs4(chLast, chUnit);
        chLast = chUnit;
        folded.push_back(QChar::toCaseFolded(ucs4));
    }
    return folded;
}

} // namespace

int CollateTextNoCase(std::string_view sA, std::string_view sB)
{
    return CurrentCollator().compare(FromUtf8(sA), FromUtf8(sB));
}

std::vector<int> CollationRanksNoCase(const std::vector<std::string_view>& texts)
{
    const QCollator& collator = CurrentCollator();
    std::vector<QString> converted;
    converted.reserve(texts.size());
    for (std::string_view sText : texts)
        converted.push_back(FromUtf8(sText));
    std::vector<size_t> order(texts.size());
    std::iota(order.begin(), order.end(), size_t {0});
    std::vector<int> ranks(texts.size());
    auto rank = [&](auto&& compare) {
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return compare(a, b) < 0; });
        int iRank = 0;
        for (size_t i = 0; i < order.size(); ++i) {
            if (i > 0 && compare(order[i - 1], order[i]) != 0)
                ++iRank;
            ranks[order[i]] = iRank;
        }
    };
    // A locale's sort keys compare as its collator does; the C locale's
    // keys would not leave case aside, so its texts are folded here.
    if (collator.locale().language() == QLocale::C) {
        std::vector<std::u32string> folded;
        folded.reserve(converted.size());
        for (const QString& sText : converted)
            folded.push_back(FoldedUnits(sText));
        rank([&](size_t a, size_t b) { return folded[a].compare(folded[b]); });
        return ranks;
    }
    std::vector<QCollatorSortKey> keys;
    keys.reserve(converted.size());
    for (const QString& sText : converted)
        keys.push_back(collator.sortKey(sText));
    rank([&](size_t a, size_t b) { return keys[a].compare(keys[b]); });
    return ranks;
}

uint64_t CollationLocaleStamp()
{
    thread_local QLocale locale;
    thread_local uint64_t uiStamp = 1;
    if (const QLocale current; current != locale) {
        locale = current;
        ++uiStamp;
    }
    return uiStamp;
}

std::string LowerText(std::string_view sText)
{
    return FromUtf8(sText).toLower().toStdString();
}

} // namespace Zeq::Platform
