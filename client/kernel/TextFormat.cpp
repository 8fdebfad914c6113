#include "client/kernel/TextFormat.h"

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

std::string AsUnsigned(const TFormatArgument& arg)
{
    if (const auto* p = std::get_if<int64_t>(&arg))
        return std::to_string(static_cast<uint64_t>(*p));
    if (const auto* p = std::get_if<uint64_t>(&arg))
        return std::to_string(*p);
    return std::get<std::string>(arg);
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
        const char d = sFormat[i + 1];
        if (d == '%')
        {
            sOut += '%';
            ++i;
            continue;
        }
        if (d != 'd' && d != 'i' && d != 'u' && d != 's' && d != 'c')
        {
            sOut += c;
            continue;
        }
        ++i;
        if (uiNext == args.size())
            continue;
        const TFormatArgument& arg = args[uiNext++];
        if (d == 'c')
            sOut += AsCharacter(arg);
        else
            sOut += d == 'u' ? AsUnsigned(arg) : AsSigned(arg);
    }
    return sOut;
}

} // namespace Zeq::Ng
