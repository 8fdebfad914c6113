/*
 * Converts text between UTF-8, Windows-1252 and UTF-16 on top of two primitives, NextUtf8CodePoint
 * to decode one character and AppendUtf8 to encode one. ValidSequenceLength runs the decoder to
 * tell malformed bytes from real characters, and both the validity test and the way out to 8-bit
 * text rest on it. The way in tries ASCII, then UTF-8, and only then the Windows-1252 table.
 * Nothing but constants is shared between calls, so their order does not matter.
 */
#include "platform/TextCodec.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace Zeq::Platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Windows-1252 bytes 0x80..0x9F; the undefined ones keep their C1 value.
constexpr std::array<char32_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

// The lead byte is read unchecked, so pos must be below utf8.size(). The lead gives the length and
// the top bits, and each continuation byte adds six more: E2 82 AC starts with 2, becomes 0x82,
// then 0x20AC.
char32_t NextUtf8CodePoint(std::string_view utf8, size_t& pos)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(utf8[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    size_t length = 0;
    char32_t cp = 0;
    // The smallest code point that needs this length; anything below it is an overlong form. C0 AF
    // decodes to 0x2F, which is under 0x80 and so refused.
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, minimum = 0x10000;
    } else {
        // A continuation byte without a lead (80..BF) or a byte from F8 up cannot start a
        // character.
        ++pos;
        return kReplacement;
    }
    if (pos + length > utf8.size()) {
        ++pos;
        return kReplacement;
    }
    for (size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(pos + i);
        if ((next & 0xC0) != 0x80) {
            // Only the lead is skipped, so the byte that broke the sequence is decoded afresh: C3
            // 41 gives U+FFFD and then 'A'.
            ++pos;
            return kReplacement;
        }
        cp = (cp << 6) | (next & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return kReplacement;
    }
    pos += length;
    return cp;
}

void AppendUtf8(std::string& out, char32_t cp)
{
    // This comes before the length is chosen, so the replacement is written with its own three
    // bytes.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        cp = kReplacement;
    }
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // U+00E9 gives C0 | 3 = C3, then 80 | 29 = A9 (hex).
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

namespace {

// The length of the well-formed character at utf8[pos], or 0 when the bytes
// there are malformed.
size_t ValidSequenceLength(std::string_view utf8, size_t pos)
{
    if (static_cast<unsigned char>(utf8[pos]) < 0x80) {
        return 1;
    }
    // The decoder moves a copy, and the distance it moved is the length.
    size_t next = pos;
    const char32_t cp = NextUtf8CodePoint(utf8, next);
    const size_t length = next - pos;
    // A malformed byte decodes as U+FFFD of length one; U+FFFD itself is three.
    return cp == kReplacement && length == 1 ? 0 : length;
}

} // namespace

std::string Utf8ToAnsi(std::string_view utf8, size_t maxBytes)
{
    if (IsAscii(utf8)) {
        return std::string(utf8.substr(0, maxBytes));
    }
    std::string out;
    // maxBytes may be kNoLimit, which must not reach reserve.
    out.reserve(std::min(utf8.size(), maxBytes));
    size_t pos = 0;
    while (pos < utf8.size()) {
        const size_t length = ValidSequenceLength(utf8, pos);
        // A malformed byte counts as one because it is written as '?'. The loop ends at the first
        // character that does not fit instead of trying shorter ones behind it, so the result
        // stands for an unbroken start of the text. With a limit of 4, "a" and two two-byte
        // letters stop at 3 bytes, as 3 + 2 > 4.
        if (out.size() + std::max<size_t>(length, 1) > maxBytes) {
            break;
        }
        if (length == 0) {
            out += '?';
            ++pos;
        } else {
            out.append(utf8.substr(pos, length));
            pos += length;
        }
    }
    return out;
}

bool IsValidUtf8(std::string_view text)
{
    for (size_t pos = 0; pos < text.size();) {
        const size_t length = ValidSequenceLength(text, pos);
        if (length == 0) {
            return false;
        }
        pos += length;
    }
    return true;
}

bool IsAscii(std::string_view text)
{
    // Eight bytes at a time: texts here are short, and their high bits are
    // rarely set.
    uint64_t uiAll = 0;
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t uiWord;
        // Copied rather than read through a cast pointer, since a view may start at any address.
        std::memcpy(&uiWord, text.data() + i, 8);
        uiAll |= uiWord;
    }
    for (; i < text.size(); ++i) {
        // The tail lands in the lowest byte, whose high bit the mask below tests as well.
        uiAll |= static_cast<unsigned char>(text[i]);
    }
    return (uiAll & 0x8080808080808080u) == 0;
}

std::string Cp1252ToUtf8(std::string_view text)
{
    if (IsAscii(text)) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size() * 2);
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // From 0xA0 up, and below 0x80, the byte value is already the code point; only 0x80..0x9F
        // needs the table.
        AppendUtf8(out, byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80] : byte);
    }
    return out;
}

void AssignAnsiAsUtf8(std::string& out, std::string_view ansi)
{
    // ASCII is valid UTF-8 too, so the first test changes no result and only spares the slower
    // decoding.
    if (IsAscii(ansi) || IsValidUtf8(ansi)) {
        out.assign(ansi);
        return;
    }
    out = Cp1252ToUtf8(ansi);
}

std::string AnsiToUtf8(std::string_view ansi)
{
    std::string out;
    AssignAnsiAsUtf8(out, ansi);
    return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8, size_t maxUnits)
{
    std::u16string out;
    size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t cp = NextUtf8CodePoint(utf8, pos);
        // The decoder does not return surrogates, so a value below 0x10000 is one complete unit.
        if (cp < 0x10000) {
            if (out.size() + 1 > maxUnits) {
                break;
            }
            out += static_cast<char16_t>(cp);
        } else {
            if (out.size() + 2 > maxUnits) {
                break;
            }
            // U+1F600 leaves v = 0xF600: the upper ten bits, 0x3D, give D83D and the lower ten,
            // 0x200, give DE00.
            const char32_t v = cp - 0x10000;
            out += static_cast<char16_t>(0xD800 + (v >> 10));
            out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        const char16_t unit = utf16[i];
        // Only a high unit directly followed by a low one makes a pair. Any other surrogate is
        // replaced alone, and the unit after it is still read in its own right.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

std::u16string Utf16FromLeBytes(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // Without the unsigned casts a byte from 0x80 up would be sign-extended where char is
        // signed: AC 20 must give 0x20AC, not 0xFFAC.
        out += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                     (static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    return out;
}

std::string Utf16ToLeBytes(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size() * 2);
    for (char16_t unit : utf16) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
    return out;
}

std::string_view Utf8Prefix(std::string_view utf8, size_t maxBytes)
{
    // Past this test maxBytes is a valid index, which the read of utf8[end] below needs.
    if (utf8.size() <= maxBytes) {
        return utf8;
    }
    // utf8[end] is the first byte left out; if it continues a character, that character is cut.
    // For "a", C3 A9, E2 82 AC and a limit of 5, end goes from 5 over 4 to 3, the lead E2, and
    // three bytes remain.
    size_t end = maxBytes;
    // Step back over continuation bytes to the start of the cut character.
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) {
        --end;
    }
    return utf8.substr(0, end);
}

} // namespace Zeq::Platform
