/*
 * Turns the attribute text of a skin layout into colours, positions, flags and codes, keeping no
 * state between calls. Two scanners walk the text with a position passed by reference, so
 * ParseSkinColor can read its three components one after another. SkinAtoi runs the decimal
 * scanner once from the start and in turn serves positions and font sizes. The keyword parsers
 * look words up in the text or in constant tables; those whose parameter is named sLower...
 * compare exact characters, so their callers must lower-case the value first.
 */
#include "ui/skin/SkinSyntax.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <utility>

namespace Zeq::Ng {
namespace {

// Folds ASCII letters only, so the result does not depend on the locale and other bytes pass
// through unchanged.
char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

bool IsSpace(char c)
{
    // The range from '\t' to '\r' is the unbroken ASCII run 9 to 13: tab, line feed, vertical tab,
    // form feed, carriage return.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// One number as scanf's %d reads it: blanks, a sign, at least one digit.
bool ScanDecimal(std::string_view sText, size_t& uiPos, int64_t& iValue)
{
    while (uiPos < sText.size() && IsSpace(sText[uiPos]))
        ++uiPos;
    bool bNegative = false;
    if (uiPos < sText.size() && (sText[uiPos] == '+' || sText[uiPos] == '-'))
        bNegative = sText[uiPos++] == '-';
    // Marks where the digits begin, so that blanks or a lone sign count as failure although uiPos
    // has already moved past them.
    const size_t uiDigits = uiPos;
    int64_t iMagnitude = 0;
    // Capping at 2^40 keeps the multiplication by ten far from int64 overflow however many digits
    // follow. The cap must stay above the 32-bit range, or SkinAtoi's clamp would no longer
    // recognise an overlong number.
    constexpr int64_t kCap = int64_t {1} << 40;
    while (uiPos < sText.size() && sText[uiPos] >= '0' && sText[uiPos] <= '9') {
        iMagnitude = std::min(kCap, iMagnitude * 10 + (sText[uiPos] - '0'));
        ++uiPos;
    }
    iValue = bNegative ? -iMagnitude : iMagnitude;
    return uiPos > uiDigits;
}

// One hexadecimal number of at most two digits, as scanf's %02x reads it.
bool ScanHex2(std::string_view sText, size_t& uiPos, uint32_t& uiValue)
{
    while (uiPos < sText.size() && IsSpace(sText[uiPos]))
        ++uiPos;
    uiValue = 0;
    size_t uiDigits = 0;
    // Stopping after two digits is what splits "FF0000" into FF, 00 and 00 over three calls. A
    // single digit is accepted when something other than a hex digit follows it.
    while (uiDigits < 2 && uiPos < sText.size()) {
        const char c = Lower(sText[uiPos]);
        const int iDigit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (iDigit < 0)
            break;
        uiValue = uiValue * 16 + static_cast<uint32_t>(iDigit);
        ++uiPos;
        ++uiDigits;
    }
    return uiDigits > 0;
}

} // namespace

int32_t SkinAtoi(std::string_view sText)
{
    size_t uiPos = 0;
    int64_t iValue = 0;
    if (!ScanDecimal(sText, uiPos, iValue))
        return 0;
    return static_cast<int32_t>(std::clamp<int64_t>(
        iValue, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

bool ParseSkinColor(std::string_view sText, Platform::COLORREF& colour)
{
    if (sText.empty())
        return false;
    uint32_t components[3] = {};
    size_t uiPos = 0;
    if (sText[0] == '#') {
        uiPos = 1;
        for (uint32_t& uiComponent : components)
            if (!ScanHex2(sText, uiPos, uiComponent))
                return false;
    } else {
        for (size_t i = 0; i < 3; ++i) {
            // A comma is required before the second and third number and is consumed by the test
            // itself. It must follow the digits directly, while blanks after it are skipped by
            // ScanDecimal.
            if (i > 0 && (uiPos >= sText.size() || sText[uiPos++] != ','))
                return false;
            int64_t iValue = 0;
            if (!ScanDecimal(sText, uiPos, iValue))
                return false;
            // The conversion to unsigned wraps modulo 2^32, so 300 becomes 44 (300 - 256) and -1
            // becomes 255.
            components[i] = static_cast<uint32_t>(iValue) & 0xFF;
        }
    }
    // COLORREF holds red in the lowest byte: 208,134,137 is D0, 86, 89 and gives 0x8986D0. The
    // output is written only here, after all three components were read; text behind the third is
    // ignored.
    colour = (components[0] & 0xFF) | (components[1] & 0xFF) << 8 | (components[2] & 0xFF) << 16;
    return true;
}

void ParseSkinPosition(std::string_view sText, int32_t& iValue, int32_t& iBase)
{
    static constexpr std::array<std::pair<std::string_view, int32_t>, 7> kWords {{{"left", SkinBaseLeft},
        {"right", SkinBaseRight}, {"top", SkinBaseTop}, {"bottom", SkinBaseBottom}, {"center", SkinBaseCenter},
        {"width", SkinBaseWidth}, {"height", SkinBaseHeight}}};
    bool bFound = false;
    // Whole words are tried before single letters. Otherwise "left+10" would match 'l' and leave
    // "eft+10", whose offset reads as 0.
    for (const auto& [sWord, iWordBase] : kWords) {
        if (sText.size() >= sWord.size() && EqualNoCase(sText.substr(0, sWord.size()), sWord)) {
            iBase = iWordBase;
            sText.remove_prefix(sWord.size());
            bFound = true;
            break;
        }
    }
    if (!bFound && !sText.empty()) {
        static constexpr std::array<std::pair<char, int32_t>, 7> kLetters {{{'b', SkinBaseBottom},
            {'c', SkinBaseCenter}, {'h', SkinBaseHeight}, {'l', SkinBaseLeft}, {'r', SkinBaseRight},
            {'t', SkinBaseTop}, {'w', SkinBaseWidth}}};
        for (const auto& [cLetter, iLetterBase] : kLetters) {
            if (Lower(sText[0]) == cLetter) {
                iBase = iLetterBase;
                sText.remove_prefix(1);
                break;
            }
        }
    }
    // What remains after the base is the offset: "B-125" leaves "-125", while "w" leaves nothing
    // and gives 0.
    iValue = SkinAtoi(sText);
}

void ApplySkinFarEdge(std::string_view sText, int32_t iStart, int32_t& iStartBase, int32_t& iSize)
{
    int32_t iEdge = 0;
    int32_t iEdgeBase = SkinBaseAbsolute;
    ParseSkinPosition(sText, iEdge, iEdgeBase);
    // Subtracting in 64 bits avoids signed overflow for extreme offsets. An edge of 75 with a
    // start of -75 gives a size of 150.
    iSize = static_cast<int32_t>(static_cast<int64_t>(iEdge) - iStart);
    iStartBase = iEdgeBase;
}

int32_t SkinElementKind(std::string_view sElementName)
{
    // Names are compared whole, so "text" does not match "textbox". Since "ctrl" has the valid
    // code 0, callers must test for -1 to detect an unknown name.
    static constexpr std::array<std::pair<std::string_view, int32_t>, 25> kKinds {{{"view", 9}, {"menu", 9},
        {"button", 1}, {"editbox", 2}, {"textbox", 3}, {"combobox", 4}, {"list", kSkinKindList}, {"image", 10},
        {"hyperlink", 11}, {"browser", 12}, {"progress", 13}, {"slider", 14}, {"static", 15}, {"staticv2", 16},
        {"comboboxv2", 17}, {"datetime", 18}, {"radio", 19}, {"text", 20}, {"html", 21}, {"offlineimage", 22},
        {"countryprefixcombobox", 23}, {"check", 25}, {"editboxw", 26}, {"textboxw", 27}, {"ctrl", 0}}};
    for (const auto& [sName, iKind] : kKinds)
        if (EqualNoCase(sName, sElementName))
            return iKind;
    return -1;
}

int32_t SkinListKind(std::string_view sLowerId, bool bHasContactListValue)
{
    // The attribute takes precedence over the id: "calllist1" with a contact list value is 6, not
    // 8.
    if (bHasContactListValue)
        return 6;
    if (sLowerId == "activecalllist")
        return 7;
    if (sLowerId == "calllist1")
        return 8;
    return kSkinKindList;
}

uint32_t ParseSkinAnchor(std::string_view sLowerValue)
{
    static constexpr std::array<std::pair<std::string_view, uint32_t>, 8> kWords {{{"left", kAnchorLeft},
        {"right", kAnchorRight}, {"top", kAnchorTop}, {"bottom", kAnchorBottom}, {"relativex", kAnchorRelativeX},
        {"relativey", kAnchorRelativeY}, {"centerx", kAnchorCenterX}, {"centery", kAnchorCenterY}}};
    uint32_t uiFlags = 0;
    // Words are searched as substrings, so no separator is needed and unknown text adds no flag.
    for (const auto& [sWord, uiFlag] : kWords)
        if (sLowerValue.find(sWord) != std::string_view::npos)
            uiFlags |= uiFlag;
    return uiFlags;
}

int32_t ParseSkinTextLocation(std::string_view sLowerValue)
{
    if (sLowerValue.size() != 2)
        return 0;
    // Column letter (l, c, r) and row letter (t, c, b), in either order.
    static constexpr std::string_view kColumns = "lcr";
    static constexpr std::string_view kRows = "tcb";
    static constexpr int32_t kCodes[3][3] = {{2, 5, 7}, {3, 1, 8}, {4, 6, 9}};
    // The first pass takes the first letter as the column, the second pass swaps the roles. Both
    // are needed because 'c' occurs in both alphabets: "cl" fails as column c with row l, then
    // matches as column l, row c, code 5.
    for (int iOrder = 0; iOrder < 2; ++iOrder) {
        const size_t uiColumn = kColumns.find(sLowerValue[iOrder]);
        const size_t uiRow = kRows.find(sLowerValue[1 - iOrder]);
        if (uiColumn != std::string_view::npos && uiRow != std::string_view::npos)
            return kCodes[uiColumn][uiRow];
    }
    return 0;
}

bool ParseSkinBool(std::string_view sValue)
{
    return EqualNoCase(sValue, "yes") || EqualNoCase(sValue, "true") || EqualNoCase(sValue, "on");
}

int32_t ParseSkinFontSize(std::string_view sValue)
{
    const int32_t iSize = SkinAtoi(sValue);
    // Only positive values are negated, which also avoids negating the smallest 32-bit integer,
    // whose positive counterpart does not exist.
    return iSize > 0 ? -iSize : iSize;
}

uint32_t ParseSkinBkMode(std::string_view sLowerValue)
{
    // The first match wins in the order stretch, tile, mask, so one value yields one flag: "tile
    // mask" gives tile.
    if (sLowerValue.find("stretch") != std::string_view::npos)
        return kBkModeStretch;
    if (sLowerValue.find("tile") != std::string_view::npos)
        return kBkModeTile;
    if (sLowerValue.find("mask") != std::string_view::npos)
        return kBkModeMask;
    return 0;
}

} // namespace Zeq::Ng
