#pragma once
// The value syntax of the layout file skin.xml: colours, positions against a
// base edge, element kinds, anchors, caption locations, booleans and font
// sizes. Pure functions; values arrive lower-cased where the dialogs'
// parser lower-cases them.
#include <cstdint>
#include <string_view>

#include "platform/ui/Gdi.h"

namespace Zeq::Ng {

// "#rrggbb" or "r,g,b" (decimal); each component keeps its low 8 bits.
// Empty text or fewer than three numbers fail and leave colour unchanged.
bool ParseSkinColor(std::string_view sText, Platform::COLORREF& colour);

// Bases of a position: absolute, or against an edge of the parent.
enum ESkinBase
{
    SkinBaseAbsolute = 0,
    SkinBaseLeft = 1,
    SkinBaseRight = 2,
    SkinBaseTop = 3,
    SkinBaseBottom = 4,
    SkinBaseCenter = 5,
    SkinBaseWidth = 6,
    SkinBaseHeight = 7
};

// An optional base word ("left" … "height") or letter (B C H L R T W), then
// a signed decimal offset; without a base word or letter the base stays.
void ParseSkinPosition(std::string_view sText, int32_t& iValue, int32_t& iBase);

// "right" and "bottom" are stored as a size: the edge less the start known
// so far (-1 when none was given); their base replaces the start's.
void ApplySkinFarEdge(std::string_view sText, int32_t iStart, int32_t& iStartBase, int32_t& iSize);

// The kind code of an element name (any case); -1 for a name the table
// does not hold. A list's kind also depends on its id and attributes.
int32_t SkinElementKind(std::string_view sElementName);
inline constexpr int32_t kSkinKindList = 5;
int32_t SkinListKind(std::string_view sLowerId, bool bHasContactListValue);

// Anchor flags of the words found anywhere in the lower-cased value.
inline constexpr uint32_t kAnchorLeft = 0x001;
inline constexpr uint32_t kAnchorRight = 0x002;
inline constexpr uint32_t kAnchorTop = 0x004;
inline constexpr uint32_t kAnchorBottom = 0x008;
inline constexpr uint32_t kAnchorRelativeX = 0x010;
inline constexpr uint32_t kAnchorRelativeY = 0x020;
inline constexpr uint32_t kAnchorCenterX = 0x100;
inline constexpr uint32_t kAnchorCenterY = 0x200;
uint32_t ParseSkinAnchor(std::string_view sLowerValue);

// Caption location code 1–9 of a two-letter value in either order; 0 else.
int32_t ParseSkinTextLocation(std::string_view sLowerValue);

// "yes", "true" or "on" in any case.
bool ParseSkinBool(std::string_view sValue);

// An integer (atoi rules, clamped to 32 bits); a positive height is negated.
int32_t ParseSkinFontSize(std::string_view sValue);

// Background modes, accumulated over repeated "bkmode" attributes.
inline constexpr uint32_t kBkModeStretch = 1;
inline constexpr uint32_t kBkModeTile = 2;
inline constexpr uint32_t kBkModeMask = 4;
uint32_t ParseSkinBkMode(std::string_view sLowerValue);

// The decimal number at the start of the text, as atoi reads it, clamped.
int32_t SkinAtoi(std::string_view sText);

} // namespace Zeq::Ng
