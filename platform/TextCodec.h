#pragma once
// Text conversions of the service's wire formats. Inside the program text is
// UTF-8; 8-bit ("ANSI") wire text is Windows-1252 and "wide" wire text is
// UTF-16LE. Limits count encoded units and never cut inside a character.
// All functions may be called from any thread.
#include <cstddef>
#include <string>
#include <string_view>

namespace Zeq::Platform {

inline constexpr size_t kNoLimit = static_cast<size_t>(-1);

// UTF-8 to Windows-1252, at most maxBytes bytes (one per character). A
// character the code page lacks, or a malformed UTF-8 sequence, becomes '?'.
std::string Utf8ToAnsi(std::string_view utf8, size_t maxBytes = kNoLimit);

// Windows-1252 to UTF-8. The five bytes that 1252 leaves undefined map to
// the C1 control characters of the same value, so no byte is lost.
std::string AnsiToUtf8(std::string_view ansi);
// The same into an existing string, whose storage is reused.
void AssignAnsiAsUtf8(std::string& out, std::string_view ansi);

// Whether every byte is below 0x80: such a text reads the same in UTF-8
// and in Windows-1252.
bool IsAscii(std::string_view text);

// UTF-8 to UTF-16, at most maxUnits code units; a surrogate pair is never
// split. Malformed UTF-8 becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8, size_t maxUnits = kNoLimit);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// UTF-16LE wire bytes (an odd trailing byte is ignored) to and from UTF-16.
std::u16string Utf16FromLeBytes(std::string_view bytes);
std::string Utf16ToLeBytes(std::u16string_view utf16);

// The longest prefix of utf8 that is at most maxBytes long and ends on a
// character boundary.
std::string_view Utf8Prefix(std::string_view utf8, size_t maxBytes);

// Decodes one UTF-8 character at utf8[pos]; returns its code point and moves
// pos past it. Malformed input yields U+FFFD and advances by one byte.
char32_t NextUtf8CodePoint(std::string_view utf8, size_t& pos);

// Appends the UTF-8 encoding of a code point.
void AppendUtf8(std::string& out, char32_t codePoint);

} // namespace Zeq::Platform
