#include "platform/registry/NameFold.h"

#include "platform/TextCodec.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace Zeq::Platform::Registry {
namespace {

// The C.UTF-8 locale knows the case of every character and is built into the
// C library, so folding does not depend on the user's locale settings.
locale_t GetFoldLocale()
{
    static const locale_t kLocale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return kLocale;
}

} // namespace

std::string FoldName(std::string_view sName)
{
    std::string sFolded;
    sFolded.reserve(sName.size());
    const locale_t locale = GetFoldLocale();
    size_t uiPos = 0;
    while (uiPos < sName.size()) {
        const unsigned char ucByte = static_cast<unsigned char>(sName[uiPos]);
        if (ucByte < 0x80) {
            sFolded
                += (ucByte >= 'A' && ucByte <= 'Z') ? static_cast<char>(ucByte + ('a' - 'A')) : sName[uiPos];
            ++uiPos;
            continue;
        }
        const size_t uiStart = uiPos;
        const char32_t cp = NextUtf8CodePoint(sName, uiPos);
        const std::string_view sRaw = sName.substr(uiStart, uiPos - uiStart);
        if ((cp == 0xFFFD && sRaw != "\xEF\xBF\xBD") || locale == static_cast<locale_t>(nullptr)) {
            sFolded.append(sRaw);
            continue;
        }
        AppendUtf8(sFolded, static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), locale)));
    }
    return sFolded;
}

} // namespace Zeq::Platform::Registry
