#pragma once
// Text conversions of the service's wire formats and the client's files.
// Inside the program text is UTF-8. 8-bit ("ANSI") text is in the system's
// code page, which is the locale's: UTF-8. Read back, an 8-bit text that is
// not valid UTF-8 (from a peer or an older file in Windows-1252) is read as
// Windows-1252, so nothing written before is lost. "Wide" wire text is
// UTF-16LE. Limits count encoded units and never cut inside a character.
// All functions may be called from any thread.
#include <cstddef>
#include <string>
#include <string_view>

namespace Zeq::Platform {

inline constexpr size_t kNoLimit = static_cast<size_t>(-1);

// UTF-8 to the system code page (UTF-8 again), at most maxBytes bytes and
// never part of a character. A malformed byte becomes '?', so the result is
// never longer than the input.
std::string Utf8ToAnsi(std::string_view utf8, size_t maxBytes = kNoLimit);

// A text of the system code page to UTF-8: valid UTF-8 is taken as it is,
// any other text is read as Windows-1252 as a whole.
std::string AnsiToUtf8(std::string_view ansi);
// The same into an existing string, whose storage is reused.
void AssignAnsiAsUtf8(std::string& out, std::string_view ansi);

// Whether the text is well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF).
bool IsValidUtf8(std::string_view text);

// Windows-1252 to UTF-8, for texts that declare that code page. The five
// bytes that 1252 leaves undefined map to the C1 control characters of the
// same value, so no byte is lost.
std::string Cp1252ToUtf8(std::string_view text);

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
