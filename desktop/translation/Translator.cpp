/*
 * Reads language files into a table of English texts and translations, answers lookups from it and
 * writes it back. A file becomes UTF-8 lines, the lines are matched by prefix, and complete pairs
 * enter the table through AddPair under a case-folded key. A pair whose two formats disagree is
 * still stored; Lookup refuses it at the moment of use, and FindUnusablePair can name it. Load and
 * ReadLanguageVersion empty the table before they read, while ReadHeader leaves it alone.
 */
#include "desktop/translation/Translator.h"

#include <climits>

#include "desktop/language/LanguageNameToIsoCode.h"
#include "desktop/translation/PrintfConversions.h"
#include "framework/core/ZeqBase.h"
#include "platform/Files.h"
#include "platform/TextCodec.h"
#include "util/FileVersion.h"
#include "util/StringHelpers.h"

namespace Zeq::Ng {
namespace {

using TLines = std::vector<std::string>;

// Keys ignore ASCII case, so "today" finds the entry made for "Today".
std::string FoldKey(std::string_view sText)
{
    return ToLowerAscii(sText);
}

// A bare name lies in the program's folder.
std::string ResolvePath(const std::string& sFileName)
{
    if (sFileName.find('/') != std::string::npos)
        return sFileName;
    const std::string sProgram = GetOwnExecutablePath();
    // For "/opt/app/program" this keeps "/opt/app/". Without a slash, npos + 1 wraps to 0 and the
    // bare name is used as it is.
    return sProgram.substr(0, sProgram.rfind('/') + 1) + sFileName;
}

// The decoder reports bad input as U+FFFD. That character may also stand in the text itself, where
// it takes exactly three bytes, so a length of three is accepted.
bool IsValidUtf8(std::string_view sText)
{
    for (size_t i = 0; i < sText.size();) {
        const size_t uiStart = i;
        if (Platform::NextUtf8CodePoint(sText, i) == U'\uFFFD' && i - uiStart != 3)
            return false;
    }
    return true;
}

// A file that starts with a UTF-16 byte order mark is decoded to UTF-8; a
// UTF-8 mark is dropped.
void DecodeMarkedText(const std::string& sFileName, std::string& sContent)
{
    const std::string_view sView = sContent;
    if (sView.starts_with("\xEF\xBB\xBF")) {
        sContent.erase(0, 3);
        return;
    }
    const bool bLittle = sView.starts_with("\xFF\xFE");
    if (!bLittle && !sView.starts_with("\xFE\xFF"))
        return;
    std::string sBytes = sContent.substr(2);
    if (sBytes.size() % 2 != 0)
        CZeqBase::GetInstance().Log("Language file %s: UTF-16 text of an odd length; its last byte is ignored",
            sFileName.c_str());
    // The decoder takes little-endian bytes, so the bytes of each unit are swapped: 00 41 becomes
    // 41 00. A last odd byte is not touched.
    if (!bLittle)
        for (size_t i = 0; i + 1 < sBytes.size(); i += 2)
            std::swap(sBytes[i], sBytes[i + 1]);
    sContent = Platform::Utf16ToUtf8(Platform::Utf16FromLeBytes(sBytes));
}

// The file's lines without their CR LF or LF; a line that is no UTF-8 is
// read as Windows-1252.
bool ReadLines(const std::string& sFileName, TLines& lines)
{
    std::string sContent;
    std::string sError;
    if (!Platform::ReadWholeFile(ResolvePath(sFileName), sContent, sError, CTranslator::kMaxFileBytes))
        return false;
    DecodeMarkedText(sFileName, sContent);
    size_t uiStart = 0;
    // A line break at the very end adds no empty line, because uiStart then equals the size.
    while (uiStart < sContent.size()) {
        size_t uiEnd = sContent.find('\n', uiStart);
        if (uiEnd == std::string::npos)
            uiEnd = sContent.size();
        std::string_view sLine(sContent.data() + uiStart, uiEnd - uiStart);
        if (!sLine.empty() && sLine.back() == '\r')
            sLine.remove_suffix(1);
        // The choice is made line by line, so one line in the old encoding does not change how the
        // others are read.
        lines.push_back(IsValidUtf8(sLine) ? std::string(sLine) : Platform::AnsiToUtf8(sLine));
        uiStart = uiEnd + 1;
    }
    return true;
}

// Matches the prefix without regard to ASCII case and takes the rest of the line as it is, blanks
// included. sValue is left alone when there is no match.
bool TakeValue(const std::string& sLine, std::string_view sPrefix, std::string& sValue)
{
    if (!StartsWithIgnoringAsciiCase(sLine, sPrefix))
        return false;
    sValue = sLine.substr(sPrefix.size());
    return true;
}

// A NUL byte would cut the text where it is shown: such a line is refused.
bool HoldsNul(const std::string& sFileName, const std::string& sLine, size_t uiIndex)
{
    if (sLine.find('\0') == std::string::npos)
        return false;
    CZeqBase::GetInstance().Log("Language file %s: line %zu holds a NUL byte; refused", sFileName.c_str(),
        uiIndex + 1);
    return true;
}

// Leading blanks, a sign, digits; the first other character ends the
// number, no digits give 0.
int32_t ParseNumber(std::string_view sText)
{
    size_t i = 0;
    while (i < sText.size() && (sText[i] == ' ' || sText[i] == '\t'))
        ++i;
    bool bNegative = false;
    if (i < sText.size() && (sText[i] == '-' || sText[i] == '+'))
        bNegative = sText[i++] == '-';
    int64_t iValue = 0;
    for (; i < sText.size() && sText[i] >= '0' && sText[i] <= '9'; ++i) {
        iValue = iValue * 10 + (sText[i] - '0');
        // Checked after each digit, so the 64-bit value cannot overflow however long the number
        // is. 2147483648 gives INT_MAX, and with a minus sign INT_MIN.
        if (iValue > INT_MAX)
            return bNegative ? INT_MIN : INT_MAX;
    }
    return static_cast<int32_t>(bNegative ? -iValue : iValue);
}

// The value of the first "FILEVERSION=" line; false without one.
bool FindFileVersion(const TLines& lines, int32_t& iVersion)
{
    std::string sValue;
    for (const std::string& sLine : lines) {
        if (TakeValue(sLine, "FILEVERSION=", sValue)) {
            iVersion = ParseNumber(sValue);
            return true;
        }
    }
    return false;
}

void ReplaceAll(std::string& sText, std::string_view sFrom, std::string_view sTo)
{
    // The search goes on behind the inserted text, so a replacement is not searched again and the
    // loop ends even if sTo contains sFrom.
    for (size_t i = sText.find(sFrom); i != std::string::npos; i = sText.find(sFrom, i + sTo.size()))
        sText.replace(i, sFrom.size(), sTo);
}

std::string Unescape(std::string sText, int32_t iFileVersion)
{
    ReplaceAll(sText, "<CR>", "\r");
    ReplaceAll(sText, "<LF>", "\n");
    // Only files of version 1 use "<BR>" as a line break; in others it remains plain text.
    if (iFileVersion == 1)
        ReplaceAll(sText, "<BR>", "\r\n");
    return sText;
}

std::string Escape(std::string sText)
{
    ReplaceAll(sText, "\r", "<CR>");
    ReplaceAll(sText, "\n", "<LF>");
    return sText;
}

} // namespace

// m_remembered is deliberately not copied: it describes windows and menus this object has
// translated. Keeping it lets the next translation start from their English texts.
CTranslator& CTranslator::operator=(const CTranslator& other)
{
    if (this != &other) {
        m_sLanguageName = other.m_sLanguageName;
        m_table = other.m_table;
        m_sFilePath = other.m_sFilePath;
        m_bLoaded = other.m_bLoaded;
    }
    return *this;
}

// Returns false only for an empty name or an unreadable file. A file with no version, or one below
// 1, counts as loaded but yields no pairs.
bool CTranslator::Load(const std::string& sFileName)
{
    m_sFilePath = sFileName;
    m_bLoaded = false;
    m_iRevision = 0;
    m_table.clear();
    TLines lines;
    if (sFileName.empty() || !ReadLines(sFileName, lines))
        return false;
    int32_t iVersion = 0;
    // The version is needed before the first pair, as it decides how texts are unescaped; its line
    // may stand anywhere in the file.
    FindFileVersion(lines, iVersion);
    if (iVersion >= 1) {
        std::string sValue;
        std::string sOriginal;
        std::string sTranslation;
        bool bOriginal = false;
        bool bTranslation = false;
        // A refused text drops its pair, so that the next pairs stay in step.
        bool bRefusedPair = false;
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string& sLine = lines[i];
            const bool bRefused = HoldsNul(sFileName, sLine, i);
            if (TakeValue(sLine, "LANGUAGE=", sValue)) {
                if (!bRefused)
                    m_sLanguageName = sValue;
            } else if (TakeValue(sLine, "LANGVERSION=", sValue)) {
                if (!bRefused)
                    m_iRevision = ParseNumber(sValue);
            } else if (TakeValue(sLine, "ORIGINAL=", sValue)) {
                sOriginal = Unescape(sValue, iVersion);
                // An earlier refusal counts only if it came from the other half of the same pair.
                // A refused ORIGINAL followed by a clean ORIGINAL is replaced by it and forgotten;
                // one followed by a clean TRANSLATION drops the pair.
                bRefusedPair = bRefused || (bRefusedPair && bTranslation);
                bOriginal = true;
            } else if (TakeValue(sLine, "TRANSLATION=", sValue)) {
                sTranslation = Unescape(sValue, iVersion);
                bRefusedPair = bRefused || (bRefusedPair && bOriginal);
                bTranslation = true;
            }
            // The halves may come in either order; whichever completes the pair stores it and
            // resets the flags.
            if (bOriginal && bTranslation) {
                if (!bRefusedPair)
                    AddPair(sOriginal, sTranslation);
                bOriginal = bTranslation = false;
                bRefusedPair = false;
            }
        }
    }
    m_bLoaded = true;
    return true;
}

// Reads only name and revision and succeeds when both are found in a file of version 1 or later.
// Whichever it found stays set even when it returns false.
bool CTranslator::ReadHeader(const std::string& sFileName)
{
    TLines lines;
    int32_t iVersion = 0;
    if (!ReadLines(sFileName, lines) || !FindFileVersion(lines, iVersion) || iVersion < 1)
        return false;
    bool bName = false;
    bool bRevision = false;
    std::string sValue;
    for (size_t i = 0; i < lines.size() && !(bName && bRevision); ++i) {
        if (HoldsNul(sFileName, lines[i], i))
            continue;
        if (TakeValue(lines[i], "LANGUAGE=", sValue)) {
            m_sLanguageName = sValue;
            bName = true;
        } else if (TakeValue(lines[i], "LANGVERSION=", sValue)) {
            m_iRevision = ParseNumber(sValue);
            bRevision = true;
        }
    }
    return bName && bRevision;
}

// Gives the revision to the caller through iRevision, which is unchanged on failure. The object
// itself is reset: its table is emptied and m_iRevision becomes 0.
bool CTranslator::ReadLanguageVersion(const std::string& sFileName, int& iRevision)
{
    m_sFilePath = sFileName;
    m_bLoaded = false;
    m_iRevision = 0;
    m_table.clear();
    TLines lines;
    int32_t iVersion = 0;
    if (sFileName.empty() || !ReadLines(sFileName, lines) || !FindFileVersion(lines, iVersion))
        return false;
    std::string sValue;
    for (const std::string& sLine : lines) {
        if (TakeValue(sLine, "LANGVERSION=", sValue)) {
            iRevision = ParseNumber(sValue);
            return true;
        }
    }
    return false;
}

// Writes version 2, whatever version was loaded: a "<BR>" from a version 1 file was turned into CR
// LF and is saved as "<CR><LF>". Line breaks must be escaped, because a pair takes one line for
// each half.
bool CTranslator::Save(const std::string& sFileName) const
{
    std::string sContent = "FILEVERSION=2\r\nLANGUAGE=" + m_sLanguageName + "\r\nLANGVERSION="
        + std::to_string(m_iRevision) + "\r\n";
    ForEachPair([&sContent](const std::string& sOriginal, const std::string& sTranslation) {
        sContent += "ORIGINAL=" + Escape(sOriginal) + "\r\nTRANSLATION=" + Escape(sTranslation) + "\r\n";
    });
    std::string sError;
    return !sFileName.empty() && Platform::SaveFileAtomically(ResolvePath(sFileName), sContent, sError);
}

// The remembered originals survive, so a later TranslateWindow with bRemember brings back the
// English texts.
void CTranslator::Clear()
{
    m_sFilePath.clear();
    m_table.clear();
    m_bLoaded = false;
}

// Pairs with an empty half are ignored. For a key already present, the later translation wins and
// the first spelling of the original is kept: "Close" followed by "CLOSE" leaves one row, listed
// as "Close".
void CTranslator::AddPair(std::string_view sOriginal, std::string_view sTranslation)
{
    if (sOriginal.empty() || sTranslation.empty())
        return;
    auto [it, bAdded] = m_table.try_emplace(FoldKey(sOriginal), std::string(sOriginal), std::string(sTranslation));
    if (!bAdded)
        it->second.second = std::string(sTranslation);
}

void CTranslator::LoadFromEditor(std::string sLanguageName, int32_t iRevision,
    const std::vector<std::pair<std::string, std::string>>& rows)
{
    m_sLanguageName = std::move(sLanguageName);
    m_iRevision = iRevision;
    m_table.clear();
    for (const auto& [sOriginal, sTranslation] : rows)
        AddPair(sOriginal, sTranslation);
}

// The checks use the caller's spelling and not the stored one. Keys ignore case, so "%X" and "%x"
// share a row although they are different conversions. sTranslation is written only on success.
bool CTranslator::Lookup(std::string_view sOriginal, std::string& sTranslation) const
{
    const auto it = m_table.find(FoldKey(sOriginal));
    if (it == m_table.end() || !SpecifiersMatch(sOriginal, it->second.second)
        || !PrintfArgumentsMatch(sOriginal, it->second.second))
        return false;
    sTranslation = it->second.second;
    return true;
}

// Applies the same two checks as Lookup to the stored originals and reports the first pair that
// fails in table order.
bool CTranslator::FindUnusablePair(std::string& sOriginal) const
{
    for (const auto& [sKey, row] : m_table) {
        if (!SpecifiersMatch(row.first, row.second) || !PrintfArgumentsMatch(row.first, row.second)) {
            sOriginal = row.first;
            return true;
        }
    }
    return false;
}

bool CTranslator::TranslateString(std::string& sText) const
{
    std::string sTranslation;
    if (!Lookup(sText, sTranslation))
        return false;
    sText = std::move(sTranslation);
    return true;
}

// Walks both texts from '%' to '%' and compares the one character after it: "%s %d" against "%d
// %s" fails at 's' and 'd'. "%5d" and "%5s" pass here, as both have '5'; the argument types are
// left to PrintfArgumentsMatch.
bool CTranslator::SpecifiersMatch(std::string_view sOriginal, std::string_view sTranslation)
{
    constexpr size_t npos = std::string_view::npos;
    // The next '%' that is no escaped "%%".
    const auto skipEscaped = [](std::string_view sText, size_t uiAt) {
        // In "100%% %s" the '%' at 3 is escaped, so the search resumes at 5 and stops at 6. The
        // result is npos when only escaped ones are left.
        while (uiAt != npos && uiAt + 1 < sText.size() && sText[uiAt + 1] == '%')
            uiAt = sText.find('%', uiAt + 2);
        return uiAt;
    };
    size_t uiFromOriginal = 0;
    size_t uiFromTranslation = 0;
    for (;;) {
        size_t uiOriginal = sOriginal.find('%', uiFromOriginal);
        size_t uiTranslation = sTranslation.find('%', uiFromTranslation);
        // Once one text has run out of conversions, the other must have run out as well.
        if (uiOriginal == npos || uiTranslation == npos)
            return uiOriginal == npos && uiTranslation == npos;
        uiOriginal = skipEscaped(sOriginal, uiOriginal);
        uiTranslation = skipEscaped(sTranslation, uiTranslation);
        if (uiOriginal == npos || uiTranslation == npos)
            return uiOriginal == npos && uiTranslation == npos;
        // A lone '%' at the end makes the pair unusable, even if both texts have it.
        if (uiOriginal + 1 >= sOriginal.size() || uiTranslation + 1 >= sTranslation.size())
            return false;
        if (sOriginal[uiOriginal + 1] != sTranslation[uiTranslation + 1])
            return false;
        // The first character alone would let "%I64d" match "%I32d", which reads a smaller
        // argument.
        if (sOriginal.substr(uiOriginal + 1, 4) == "I64d" && sTranslation.substr(uiTranslation + 1, 4) != "I64d")
            return false;
        uiFromOriginal = uiOriginal + 1;
        uiFromTranslation = uiTranslation + 1;
    }
}

// The code comes from the file's name and not from its LANGUAGE line: "/opt/app/German.lang" is
// looked up as "german". A name without a known code gives "en".
std::string CTranslator::GetLanguageCode() const
{
    std::string sName = ToLowerAscii(m_sFilePath);
    sName = sName.substr(sName.find_last_of("/\\") + 1);
    if (const size_t uiAt = sName.find(".lang"); uiAt != std::string::npos)
        sName.resize(uiAt);
    std::string sCode;
    return LanguageNameToIsoCode(sName, sCode) ? sCode : "en";
}

// Packs the letters of the code into a number, first letter highest: "de" is 100 * 256 + 101 =
// 25701.
uint32_t CTranslator::GetLanguageId() const
{
    uint32_t uiId = 0;
    for (const unsigned char c : GetLanguageCode())
        uiId = uiId * 256 + c;
    return uiId;
}

// Created on the first call. Callers get the object itself, so assigning to it changes the
// language for the whole process.
CTranslator& GetTranslator()
{
    static CTranslator s_translator;
    return s_translator;
}

} // namespace Zeq::Ng
