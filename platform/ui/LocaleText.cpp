#include "platform/ui/LocaleText.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace Zeq::Platform {
namespace {

QString FromUtf8(std::string_view sText)
{
    return QString::fromUtf8(sText.data(), static_cast<qsizetype>(sText.size()));
}

// Wall-clock times compare as written, whatever the zone and its changes.
int64_t AsWritten(const QDate& date, const QTime& time)
{
    return QDateTime(date, time, QTimeZone::utc()).toMSecsSinceEpoch();
}

} // namespace

int CompareTextNoCase(std::string_view sA, std::string_view sB)
{
    return QString::compare(FromUtf8(sA), FromUtf8(sB), Qt::CaseInsensitive);
}

bool ParseDateTime(std::string_view sText, int64_t* piMs)
{
    const QString sWhen = FromUtf8(sText).trimmed();
    if (sWhen.isEmpty())
        return false;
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
