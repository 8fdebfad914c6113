#pragma once
// Reading the client's own text files (KEY=value lines, CR LF or LF line
// ends) from a buffer already read whole: the lines one by one, case-blind
// tags and numbers read the way the files were always read (atoi), with
// values that do not fit refused. Stateless helpers; any thread.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Zeq::Ng {

class CTextFileLines
{
public:
    explicit CTextFileLines(std::string_view content)
        : m_content(content)
    {
    }
    // The next line without its line end; false after the last.
    bool Next();
    std::string_view Line() const { return m_line; }
    // 1 for the first line.
    size_t Number() const { return m_uiNumber; }

private:
    std::string_view m_content;
    size_t m_uiPos = 0;
    std::string_view m_line;
    size_t m_uiNumber = 0;
};

// The line begins with the tag, compared without regard to ASCII case.
bool HasTagIgnoringCase(std::string_view line, std::string_view tag);

// Blanks skipped, a sign, digits up to the first non-digit; 0 without any.
// Values beyond 32 bits give INT32_MIN or INT32_MAX.
int32_t ReadDecimalLikeAtoi(std::string_view text);

// As ReadDecimalLikeAtoi, but false for a negative value or one above
// uiMax; the value is left alone then.
bool ReadUnsigned32(std::string_view text, uint32_t& uiValue, uint32_t uiMax = UINT32_MAX);

// Six numbers as "%d-%d-%d %d:%d:%d" reads them (a blank in the pattern
// matches any run of blanks, the rest of the text is ignored); false when
// any is missing or does not fit in an int.
bool ScanDateTime(std::string_view text, int (&aiValues)[6]);

// Without blanks (space, tab, CR, LF, VT, FF) at both ends.
std::string_view TrimBlanks(std::string_view text);

} // namespace Zeq::Ng
