#pragma once
// printf-style formatting of texts that come from the string table or from
// callers, with typed arguments: a translated text is outside input, so a
// directive never reads an argument that was not given.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace Zeq::Ng {

using TFormatArgument = std::variant<int64_t, uint64_t, std::string>;

// Knows %d, %i, %u, %s, %c and %%, and leading zeros of a number up to two
// digits of width (%02d). Each directive takes the next argument, shown
// as the directive asks; a directive without an argument left becomes empty,
// any other '%' sequence is kept as written.
std::string FormatText(std::string_view sFormat, std::span<const TFormatArgument> args);

template <typename T>
TFormatArgument MakeFormatArgument(const T& value)
{
    if constexpr (std::is_same_v<T, bool>)
        return TFormatArgument(int64_t(value));
    else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>)
        return TFormatArgument(int64_t(value));
    else if constexpr (std::is_integral_v<T>)
        return TFormatArgument(uint64_t(value));
    else
        return TFormatArgument(std::string(value));
}

template <typename... TArgs>
std::string FormatTextWith(std::string_view sFormat, const TArgs&... args)
{
    const std::vector<TFormatArgument> list = {MakeFormatArgument(args)...};
    return FormatText(sFormat, list);
}

} // namespace Zeq::Ng
