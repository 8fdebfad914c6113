// Date texts of list rows: the parser reads any text without harm and gives
// the same answer twice; the first byte picks the locale it reads with.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <QLocale>

#include "platform/ui/LocaleText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    if (uiSize < 1)
        return 0;
    static const QLocale locales[] = {QLocale(QLocale::English, QLocale::UnitedStates),
        QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::Japanese, QLocale::Japan),
        QLocale(QLocale::Arabic, QLocale::Egypt)};
    QLocale::setDefault(locales[pData[0] % 4]);
    const std::string_view sText(reinterpret_cast<const char*>(pData + 1), uiSize - 1);
    int64_t iFirst = 0;
    int64_t iSecond = 0;
    const bool bFirst = Zeq::Platform::ParseDateTime(sText, &iFirst);
    const bool bSecond = Zeq::Platform::ParseDateTime(sText, &iSecond);
    if (bFirst != bSecond || (bFirst && iFirst != iSecond))
        std::abort();
    return 0;
}
