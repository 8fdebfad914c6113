/*
 * Reduces a printf format to the list of argument types it reads, so that a translation can be
 * compared with its original. ReadPrintfArguments walks each conversion in the order printf does:
 * flags, width, precision, length, then the conversion letter. The helpers share the index i and
 * move it past what they accept; it never passes the end of the text.
 */
#include "desktop/translation/PrintfConversions.h"

namespace Zeq::Ng {
namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

void SkipDigits(std::string_view sFormat, size_t& i)
{
    while (i < sFormat.size() && IsDigit(sFormat[i]))
        ++i;
}

// A width or precision: digits, or '*' that reads an int argument.
void ReadCount(std::string_view sFormat, size_t& i, std::vector<std::string>& arguments)
{
    if (i < sFormat.size() && sFormat[i] == '*') {
        arguments.emplace_back("int");
        ++i;
    } else {
        SkipDigits(sFormat, i);
    }
}

// Length modifiers, longest first; "q" and "Z" are glibc's old names.
std::string_view ReadLength(std::string_view sFormat, size_t& i)
{
    // "hh" and "ll" must precede "h" and "l", or "%lld" would match "l" and leave the second "l"
    // as the conversion letter.
    for (std::string_view sLength : {"hh", "ll", "h", "l", "q", "L", "j", "z", "Z", "t"}) {
        if (sFormat.substr(i, sLength.size()) == sLength) {
            i += sLength.size();
            if (sLength == "q")
                return "ll";
            if (sLength == "Z")
                return "z";
            return sLength;
        }
    }
    return {};
}

// The argument one conversion reads; empty for a conversion no translation
// may use.
std::string ArgumentOf(char cConversion, std::string_view sLength)
{
    const std::string sPrefix(sLength);
    switch (cConversion) {
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
    case 'X':
        // Signedness does not change what is read.
        return sPrefix + "int";
    case 'c':
        return sLength.empty() ? "int" : sLength == "l" ? "wint" : "";
    case 'C':
        return sLength.empty() ? "wint" : "";
    case 's':
        return sLength.empty() ? "char*" : sLength == "l" ? "wchar*" : "";
    case 'S':
        return sLength.empty() ? "wchar*" : "";
    case 'p':
        return sLength.empty() ? "void*" : "";
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        // "l" has no effect on a floating-point conversion, so "%lf" and "%f" are the same
        // argument.
        return sLength.empty() || sLength == "l" ? "double" : sLength == "L" ? "long double" : "";
    default:
        return {};
    }
}

} // namespace

bool ReadPrintfArguments(std::string_view sFormat, std::vector<std::string>& arguments)
{
    arguments.clear();
    for (size_t i = 0; i < sFormat.size(); ++i) {
        if (sFormat[i] != '%')
            continue;
        ++i;
        if (i < sFormat.size() && sFormat[i] == '%')
            continue;
        // A digit string followed by '$' numbers the argument.
        size_t j = i;
        // Looks ahead with j so that i stays put when the digits are a width: "%1$s" is refused
        // here, while "%12d" goes on with i still at the "1".
        SkipDigits(sFormat, j);
        if (j > i && j < sFormat.size() && sFormat[j] == '$')
            return false;
        while (i < sFormat.size() && std::string_view("-+ #0'I").find(sFormat[i]) != std::string_view::npos)
            ++i;
        // A '*' is listed before the value it formats, as printf reads it: "%-*.2f" gives "int",
        // "double".
        ReadCount(sFormat, i, arguments);
        if (i < sFormat.size() && sFormat[i] == '.')
            ReadCount(sFormat, ++i, arguments);
        const std::string_view sLength = ReadLength(sFormat, i);
        // The text ended inside a conversion, as in "100%".
        if (i >= sFormat.size())
            return false;
        // Refuses unknown letters and lengths that do not fit, such as "%n" or "%hs". Arguments
        // found earlier stay in the list, so it is meaningful only when the result is true.
        std::string sArgument = ArgumentOf(sFormat[i], sLength);
        if (sArgument.empty())
            return false;
        arguments.push_back(std::move(sArgument));
    }
    return true;
}

bool PrintfArgumentsMatch(std::string_view sOriginal, std::string_view sTranslation)
{
    std::vector<std::string> original;
    std::vector<std::string> translation;
    // Order counts: "%s %d" does not match "%d %s". Two texts without conversions match as empty
    // lists, and a format that cannot be read matches nothing, not even itself.
    return ReadPrintfArguments(sOriginal, original) && ReadPrintfArguments(sTranslation, translation)
        && original == translation;
}

} // namespace Zeq::Ng
