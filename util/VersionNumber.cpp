/*
 * Reads versions from text and prints them. The Scan helpers share a position that moves forward
 * over the text as parts are recognised, and text behind the last part is not looked at.
 * CVersionNumber::Parse tries the "build" form first and the four-part form second, and stores
 * numbers only after one of them has matched completely.
 */
#include "util/VersionNumber.h"

#include <cctype>
#include <charconv>
#include <cstdio>

namespace Zeq::Ng {

namespace {

void SkipSpace(std::string_view s, size_t& uiPos)
{
    while (uiPos < s.size() && std::isspace(static_cast<unsigned char>(s[uiPos])))
        ++uiPos;
}

// A "%d" conversion: optional white space, optional sign, one or more digits.
bool ScanInt(std::string_view s, size_t& uiPos, int& iValue)
{
    SkipSpace(s, uiPos);
    size_t uiStart = uiPos;
    if (uiPos < s.size() && (s[uiPos] == '+' || s[uiPos] == '-'))
        ++uiPos;
    size_t uiDigits = uiPos;
    while (uiPos < s.size() && std::isdigit(static_cast<unsigned char>(s[uiPos])))
        ++uiPos;
    // A sign without a digit is not a number.
    if (uiPos == uiDigits)
        return false;
    // from_chars accepts a minus sign but no plus sign, so a plus is stepped over.
    const char* pBegin = s.data() + uiStart + (s[uiStart] == '+' ? 1 : 0);
    auto result = std::from_chars(pBegin, s.data() + uiPos, iValue);
    // A number too large for an int, such as 99999999999, ends here with false.
    return result.ec == std::errc() && result.ptr == s.data() + uiPos;
}

// White space is not skipped, so "5 .1" fails at the point.
bool ScanLiteral(std::string_view s, size_t& uiPos, std::string_view sLiteral)
{
    if (s.substr(uiPos, sLiteral.size()) != sLiteral)
        return false;
    uiPos += sLiteral.size();
    return true;
}

// Writes into parts as it goes: "5.1.23" fills three and then fails for want of a third point. The
// caller therefore passes an array of its own and copies it on success.
bool ScanFourParts(std::string_view s, int (&parts)[4])
{
    size_t uiPos = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && !ScanLiteral(s, uiPos, "."))
            return false;
        if (!ScanInt(s, uiPos, parts[i]))
            return false;
    }
    return true;
}

} // namespace

bool ScanVersionWithBuild(std::string_view sLower, int& iMajor, int& iMinor, int& iBuild)
{
    size_t uiPos = 0;
    // Locals keep the caller's numbers untouched until all three have been read.
    int iA, iB, iC;
    if (!ScanInt(sLower, uiPos, iA) || !ScanLiteral(sLower, uiPos, "."))
        return false;
    if (!ScanInt(sLower, uiPos, iB))
        return false;
    // No space is required here, so "5.1build23" reads the same as "5.1 build 23".
    SkipSpace(sLower, uiPos);
    if (!ScanLiteral(sLower, uiPos, "build") || !ScanInt(sLower, uiPos, iC))
        return false;
    iMajor = iA;
    iMinor = iB;
    iBuild = iC;
    return true;
}

void CVersionNumber::Set(int iMajor, int iMinor, int iBuild, int iRevision)
{
    m_iMajor = iMajor;
    m_iMinor = iMinor;
    m_iBuild = iBuild;
    m_iRevision = iRevision;
}

bool CVersionNumber::Parse(std::string_view sText)
{
    // ScanVersionWithBuild compares "build" exactly, so the text is lower-cased first.
    std::string sLower(sText);
    for (char& c : sLower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    int iMajor, iMinor, iBuild;
    if (ScanVersionWithBuild(sLower, iMajor, iMinor, iBuild)) {
        // The three-part form has no revision; one left from an earlier
        // parse would make the number compare and print wrongly.
        Set(iMajor, iMinor, iBuild, -1);
        return true;
    }
    int parts[4];
    if (ScanFourParts(sLower, parts)) {
        Set(parts[0], parts[1], parts[2], parts[3]);
        return true;
    }
    return false;
}

std::string CVersionNumber::Format() const
{
    // Four ints of at most 11 characters, three points and the NUL take 48 bytes, so neither form
    // is cut short.
    char buffer[64];
    if (m_iRevision == -1)
        std::snprintf(buffer, sizeof buffer, "%d.%02d build %03d", m_iMajor, m_iMinor, m_iBuild);
    else
        std::snprintf(buffer, sizeof buffer, "%d.%d.%d.%d", m_iMajor, m_iMinor, m_iBuild, m_iRevision);
    return buffer;
}

} // namespace Zeq::Ng
