/*
 * Builds the output in one pass over the format, copying plain characters and replacing directives
 * with arguments taken from left to right. The helpers turn an argument into text as the directive
 * asks, and a text argument passes through them unchanged, so a directive that does not fit its
 * argument still gives a defined result. Zeros are added last, on the finished digits. Surplus
 * arguments are ignored.
 */
#include "client/kernel/TextFormat.h"

#include <algorithm>

namespace Zeq::Ng {

namespace {

std::string AsSigned(const TFormatArgument& arg)
{
    if (const auto* p = std::get_if<int64_t>(&arg))
        return std::to_string(*p);
    if (const auto* p = std::get_if<uint64_t>(&arg))
        return std::to_string(static_cast<int64_t>(*p));
    return std::get<std::string>(arg);
}

// A negative number wraps to 64 bits: -1 becomes 18446744073709551615.
std::string AsUnsigned(const TFormatArgument& arg)
{
    if (const auto* p = std::get_if<int64_t>(&arg))
        return std::to_string(static_cast<uint64_t>(*p));
    if (const auto* p = std::get_if<uint64_t>(&arg))
        return std::to_string(*p);
    return std::get<std::string>(arg);
}

// Capital hexadecimal digits of the value as unsigned; a text goes in as it is.
std::string AsHex(const TFormatArgument& arg)
{
    if (const auto* p = std::get_if<std::string>(&arg))
        return *p;
    uint64_t uiValue = std::holds_alternative<int64_t>(arg) ? static_cast<uint64_t>(std::get<int64_t>(arg))
                                                            : std::get<uint64_t>(arg);
    std::string sDigits;
    // The lowest digit comes out first, so each one goes in at the front. The loop runs once even
    // for 0, which gives "0" and not an empty text.
    do {
        sDigits.insert(sDigits.begin(), "0123456789ABCDEF"[uiValue & 0xF]);
        uiValue >>= 4;
    } while (uiValue != 0);
    return sDigits;
}

// A number is one byte, a text goes in whole (a character of several bytes).
std::string AsCharacter(const TFormatArgument& arg)
{
    if (const auto* p = std::get_if<std::string>(&arg))
        return *p;
    const uint64_t uiValue = std::holds_alternative<int64_t>(arg) ? static_cast<uint64_t>(std::get<int64_t>(arg))
                                                                   : std::get<uint64_t>(arg);
    return std::string(1, static_cast<char>(uiValue & 0xFF));
}

} // namespace

std::string FormatText(std::string_view sFormat, std::span<const TFormatArgument> args)
{
    std::string sOut;
    sOut.reserve(sFormat.size());
    size_t uiNext = 0;
    for (size_t i = 0; i < sFormat.size(); ++i)
    {
        const char c = sFormat[i];
        if (c != '%' || i + 1 == sFormat.size())
        {
            sOut += c;
            continue;
        }
        if (sFormat[i + 1] == '%')
        {
            sOut += '%';
            ++i;
            continue;
        }
        // A number may ask for leading zeros up to two digits, as a width
        // ("%02d") or a precision ("%.2X").
        size_t uiWidth = 0;
        size_t uiAt = i + 1;
        if (sFormat[uiAt] == '0' || sFormat[uiAt] == '.')
        {
            const size_t uiDigitsEnd = std::min(sFormat.find_first_not_of("0123456789", uiAt + 1), sFormat.size());
            // Accepts one or two digits followed by d, i, u or X. "%012d" gives width 12; "%0d"
            // and "%0123d" fail the test, so uiAt stays on the '0' and the sequence is kept as
            // written.
            if (uiDigitsEnd > uiAt + 1 && uiDigitsEnd <= uiAt + 3 && uiDigitsEnd < sFormat.size()
                && std::string_view("diuX").find(sFormat[uiDigitsEnd]) != std::string_view::npos)
            {
                uiWidth = std::stoul(std::string(sFormat.substr(uiAt + 1, uiDigitsEnd - uiAt - 1)));
                uiAt = uiDigitsEnd;
            }
        }
        const char d = uiAt < sFormat.size() ? sFormat[uiAt] : '\0';
        if (d != 'd' && d != 'i' && d != 'u' && d != 'X' && d != 's' && d != 'c')
        {
            // Copies just the percent sign and takes no argument; the loop then copies the rest as
            // plain text.
            sOut += c;
            continue;
        }
        // Has to come before the check for a missing argument, so that the directive's letters are
        // skipped even when nothing replaces them.
        i = uiAt;
        if (uiNext == args.size())
            continue;
        const TFormatArgument& arg = args[uiNext++];
        if (d == 'c')
        {
            sOut += AsCharacter(arg);
            continue;
        }
        std::string sNumber = d == 'u' ? AsUnsigned(arg) : d == 'X' ? AsHex(arg) : AsSigned(arg);
        const bool bNegative = !sNumber.empty() && sNumber[0] == '-';
        // Zeros go behind a minus sign, which counts towards the width: -42 with "%05d" gives
        // "-0042". A longer number is not cut.
        if (sNumber.size() < uiWidth)
            sNumber.insert(bNegative ? 1 : 0, uiWidth - sNumber.size(), '0');
        sOut += sNumber;
    }
    return sOut;
}

} // namespace Zeq::Ng
