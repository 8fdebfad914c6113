#include "platform/ui/LocaleCollator.h"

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

} // namespace

int CollateTextNoCase(std::string_view sA, std::string_view sB)
{
    // Built once per locale: a new collator costs far more than a compare.
    thread_local QLocale locale;
    thread_local QCollator collator = MakeCollator(locale);
    if (const QLocale current; current != locale) {
        locale = current;
        collator = MakeCollator(locale);
    }
    return collator.compare(FromUtf8(sA), FromUtf8(sB));
}

std::string LowerText(std::string_view sText)
{
    return FromUtf8(sText).toLower().toStdString();
}

} // namespace Zeq::Platform
