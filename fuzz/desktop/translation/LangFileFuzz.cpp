// Any bytes as a language file through Load; every translation Lookup
// accepts is then formatted, directive by directive, with arguments of the
// types its original reads, so a directive that reads another type than the
// caller passes would show here.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/translation/PrintfConversions.h"
#include "desktop/translation/Translator.h"
#include "platform/Files.h"
#include "platform/TestFolder.h"

namespace {

using namespace Zeq::Ng;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
// Formats one directive with a value of the type named by sType. The stars come before the value
// because printf reads width and precision first. An unlisted type name traps, so a new name from
// ReadPrintfArguments needs a branch here.
template<class... TStars> void FormatWith(const std::string& sPiece, const std::string& sType, TStars... stars)
{
    // snprintf cuts the output at this size, so a directive with a large width of its own, such as
    // "%900d", is merely truncated.
    char szOut[512];
    const char* pszPiece = sPiece.c_str();
    // One branch for three names: char and short are promoted to int when passed through an
    // ellipsis.
    if (sType == "int" || sType == "hint" || sType == "hhint")
        std::snprintf(szOut, sizeof(szOut), pszPiece, stars..., 7);
    else if (sType == "lint")
        std::snprintf(szOut, sizeof(szOut), pszPiece, stars..., 7L);
    else if (sType == "llint")
        std::snprintf(szOut, sizeof(szOut), pszPiece, stars..., 7LL);
    else if (sType == "jint")
        std::snprintf(szOut, sizeof(szOut), pszPiece, stars..., intmax_t {7});
    else if (sType == "zint")
        std::snprintf(szOut, sizeof(szOut), pszPiece, stars..., size_t {7});
    else if (sType == "tint")
        std::snprintf(szOut, sizeof(szOut), pszPiece, stars..., ptrdiff_t {7});
    else if (sType == "wint")
        std::snprintf(szOut, sizeof(szOut), pszPiece, stars..., wint_t {L'x'});
    else if (sType == "char*")
        std::snprintf(szOut, sizeof(szOut), pszPiece, stars..., "text");
    else if (sType == "wchar*")
        std::snprintf(szOut, sizeof(szOut), pszPiece, stars..., L"text");
    else if (sType == "void*")
        std::snprintf(szOut, sizeof(szOut), pszPiece, stars..., static_cast<const void*>(szOut));
    else if (sType == "double")
        std::snprintf(szOut, sizeof(szOut), pszPiece, stars..., 1.5);
    else if (sType == "long double")
        std::snprintf(szOut, sizeof(szOut), pszPiece, stars..., 1.5L);
    else
        __builtin_trap();
}
#pragma GCC diagnostic pop

// The translation's directives one by one, each with the original's
// arguments in order; widths kept small so the output stays short.
void FormatTranslation(const std::string& sTranslation, const std::vector<std::string>& arguments)
{
    // Index of the first argument not yet read. For "%*.*f" with int, int, double, both stars are
    // checked, the type is taken at index 2 and uiNext moves from 0 to 3.
    size_t uiNext = 0;
    for (size_t i = 0; i < sTranslation.size(); ++i) {
        if (sTranslation[i] != '%')
            continue;
        // "%%" reads no argument. Its second sign is skipped here, or it would be taken for the
        // start of a directive.
        if (i + 1 < sTranslation.size() && sTranslation[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t uiEnd = i + 1;
        int iStars = 0;
        // Passes over flags, width, precision and length modifiers up to the conversion letter, so
        // "%-5ld" ends at "d".
        while (uiEnd < sTranslation.size()
            && std::string_view("diouxXcCsSpeEfFgGaAn").find(sTranslation[uiEnd]) == std::string_view::npos) {
            iStars += sTranslation[uiEnd] == '*' ? 1 : 0;
            ++uiEnd;
        }
        // The value sits after its stars, so this one test covers them as well: with 2 arguments,
        // uiNext 1 and one star, the value would be at index 2, and the run traps.
        if (uiEnd >= sTranslation.size() || uiNext + static_cast<size_t>(iStars) >= arguments.size())
            __builtin_trap();
        // From the percent sign through the conversion letter: in "a %5d b", i is 2 and uiEnd 4,
        // which gives "%5d".
        const std::string sPiece = sTranslation.substr(i, uiEnd - i + 1);
        // printf reads a star as an int, so the original must have an int at that same place.
        for (int s = 0; s < iStars; ++s) {
            if (arguments[uiNext + static_cast<size_t>(s)] != "int")
                __builtin_trap();
        }
        const std::string& sType = arguments[uiNext + static_cast<size_t>(iStars)];
        // A directive has at most two stars, width and precision, hence three cases.
        if (iStars == 0)
            FormatWith(sPiece, sType);
        else if (iStars == 1)
            FormatWith(sPiece, sType, 3);
        else
            FormatWith(sPiece, sType, 3, 2);
        uiNext += static_cast<size_t>(iStars) + 1;
        i = uiEnd;
    }
    // Leftover arguments are a failure too: a translation must read exactly as many as its
    // original.
    if (uiNext != arguments.size())
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    // Static, so the folder is made once per process and its one file is replaced on each run.
    static const Zeq::Platform::CTestFolder s_folder;
    const std::string sPath = s_folder / "fuzz.lang";
    std::string sError;
    // A file that could not be saved says nothing about the translator, so the run just ends.
    if (!Zeq::Platform::SaveFileAtomically(sPath, std::string_view(reinterpret_cast<const char*>(pData), uiSize), sError))
        return 0;
    CTranslator translator;
    // Load has to accept whatever bytes the file holds; a refusal counts as a failure.
    if (!translator.Load(sPath))
        __builtin_trap();
    std::vector<std::string> originals;
    // The originals are copied out first, so that Lookup is not called while ForEachPair is still
    // walking the pairs.
    translator.ForEachPair([&originals](const std::string& sOriginal, const std::string&) { originals.push_back(sOriginal); });
    for (const std::string& sOriginal : originals) {
        std::string sTranslation;
        // Refusing a pair is a valid outcome; only accepted translations are held to the checks
        // below.
        if (!translator.Lookup(sOriginal, sTranslation))
            continue;
        std::vector<std::string> arguments;
        // Lookup must not accept a pair whose original has directives that cannot be read.
        if (!ReadPrintfArguments(sOriginal, arguments))
            __builtin_trap();
        FormatTranslation(sTranslation, arguments);
    }
    return 0;
}
