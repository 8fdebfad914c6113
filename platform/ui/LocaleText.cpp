#include "platform/ui/LocaleText.h"

#include <algorithm>

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace Zeq::Platform {
namespace {

QString LocaleTextFromUtf8(std::string_view sText)
{
    return QString::fromUtf8(sText.data(), static_cast<qsizetype>(sText.size()));
}

// Wall-clock times compare as written, whatever the zone and its changes.
int64_t AsWritten(const QDate& date, const QTime& time)
{
    return QDateTime(date, time, QTimeZone::utc()).toMSecsSinceEpoch();
}

int FoldAscii(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

} // namespace

// Texts that part at ASCII characters, or where one ends, are ordered byte
// by byte: the UTF-16 comparison folds ASCII to small letters alike and
// gives the same order there. A list sort then converts no text per pair.
int CompareTextNoCase(std::string_view sA, std::string_view sB)
{
    const size_t uiCommon = std::min(sA.size(), sB.size());
    for (size_t i = 0; i < uiCommon; ++i) {
        const auto a = static_cast<unsigned char>(sA[i]);
        const auto b = static_cast<unsigned char>(sB[i]);
        if ((a | b) >= 0x80)
            return QString::compare(LocaleTextFromUtf8(sA), LocaleTextFromUtf8(sB), Qt::CaseInsensitive);
        const int iOrder = FoldAscii(a) - FoldAscii(b);
        if (iOrder != 0)
            return iOrder;
    }
    return sA.size() < sB.size() ? -1 : sA.size() > sB.size() ? 1 : 0;
}

bool ParseDateTime(std::string_view sText, int64_t* piMs)
{
    const QString sWhen = LocaleTextFromUtf8(sText).trimmed();
    if (sWhen.isEmpty())
        return false;
    // An ISO time without a zone read as UTC is the time as written, without
    // the zone look-up a local time costs (a date sort parses every row).
    if (sWhen.back().isDigit()) {
        if (const QDateTime asUtc = QDateTime::fromString(sWhen + u'Z', Qt::ISODateWithMs); asUtc.isValid()) {
            *piMs = asUtc.toMSecsSinceEpoch();
            return true;
        }
    }
    if (const QDateTime iso = QDateTime::fromString(sWhen, Qt::ISODateWithMs); iso.isValid()) {
        *piMs = iso.timeSpec() == Qt::LocalTime ? AsWritten(iso.date(), iso.time()) : iso.toMSecsSinceEpoch();
        return true;
    }
    if (const QDate isoDate = QDate::fromString(sWhen, Qt::ISODate); isoDate.isValid()) {
        *piMs = AsWritten(isoDate, QTime(0, 0));
        return true;
    }
    const QLocale locale;
    for (const QLocale::FormatType format : {QLocale::ShortFormat, QLocale::LongFormat}) {
        if (const QDateTime when = locale.toDateTime(sWhen, format); when.isValid()) {
            *piMs = AsWritten(when.date(), when.time());
            return true;
        }
        if (const QDate date = locale.toDate(sWhen, format); date.isValid()) {
            *piMs = AsWritten(date, QTime(0, 0));
            return true;
        }
        if (const QTime time = locale.toTime(sWhen, format); time.isValid()) {
            *piMs = AsWritten(QDate(1899, 12, 30), time);
            return true;
        }
    }
    return false;
}

} // namespace Zeq::Platform
