/*
 * Turns the attributes of one layout element into typed values and keeps them for the control.
 * Reset puts the defaults in place, InterpretAttribute then overwrites them one attribute at a
 * time, and CopyFrom carries the result to another record of the same kind. The bitmaps belong to
 * a single record, so Reset, CopyFrom and the destructor each free them. The control has its own
 * path, DestroyControl, because a record may also point to a control it does not own.
 */
#include "ui/skin/SkinControl.h"

#include <algorithm>

#include "platform/ui/SysColors.h"
#include "ui/skin/SkinSyntax.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

// Only sName is folded, and only for A to Z, so the result does not depend on the locale.
// sLowerWord must already be lower case: "Left" matches "left", but no name matches "Left". The
// size test comes first because std::equal reads as many characters of sLowerWord as sName has.
bool IsName(std::string_view sName, std::string_view sLowerWord)
{
    return sName.size() == sLowerWord.size()
        && std::equal(sName.begin(), sName.end(), sLowerWord.begin(), [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
           });
}

bool IsOneOf(std::string_view sName, std::initializer_list<std::string_view> words)
{
    return std::any_of(words.begin(), words.end(), [&](std::string_view sWord) { return IsName(sName, sWord); });
}

// Gives the position in the list plus one, so "lr" is 1 and "tb" is 3. Any other text gives 0, the
// same value Reset sets. The comparison is exact and needs the lower-cased value.
int32_t Orientation(std::string_view sLowerValue)
{
    static constexpr std::string_view kNames[] = {"lr", "rl", "tb", "bt"};
    for (int32_t i = 0; i < 4; ++i)
        if (sLowerValue == kNames[i])
            return i + 1;
    return 0;
}

} // namespace

// The member initialisers leave the colours at 0; Reset replaces them with the system colours. It
// also calls FreeBitmaps, which works here because the handles are already null when the body
// runs.
TSkinControl::TSkinControl()
{
    Reset();
}

// Frees the bitmaps only. A control the record owns is deleted through DestroyControl, which has
// to run before the record goes.
TSkinControl::~TSkinControl()
{
    FreeBitmaps();
}

void TSkinControl::FreeBitmaps()
{
    for (HBITMAP& hBitmap : bitmaps) {
        if (hBitmap != nullptr)
            DeleteObject(hBitmap);
        // Clearing the handle lets this method run any number of times without deleting a bitmap
        // twice.
        hBitmap = nullptr;
    }
}

// A control the record does not own is only let go, not deleted. Both cases end with a null
// pointer and no ownership, so a second call does nothing more.
void TSkinControl::DestroyControl()
{
    if (bOwnsControl)
        delete pControl;
    pControl = nullptr;
    bOwnsControl = false;
    pImage.reset();
}

// An attribute the element leaves out keeps the value set here, and CopyFrom passes that value on
// too. A working record therefore needs a reset between two elements, or the second would inherit
// values from the first.
void TSkinControl::Reset()
{
    sId.clear();
    sNormalImage.clear();
    sPressedImage.clear();
    sDisabledImage.clear();
    sFontFile.clear();
    sFontName.clear();
    sHyperlink.clear();
    sText.clear();
    bApplied = false;
    bLogo = false;
    iLeftBase = iTopBase = iWidthBase = iHeightBase = 0;
    iLeft = iTop = iWidth = iHeight = -1;
    iFontSize = iFontSizePressed = -1;
    rcDesign = {-1, -1, -1, -1};
    bkColor = GetSysColor(COLOR_BTNFACE);
    uiBkMode = 0;
    uiAnchor = 0;
    bCaption = bBorder = bFixText = bHandCursor = false;
    bColor1Given = bColor2Given = bColor3Given = bHoverColorGiven = false;
    textColor1 = textColor2 = textColor3 = hoverTextColor = GetSysColor(COLOR_WINDOWTEXT);
    bkColor1 = bkColor2 = GetSysColor(COLOR_WINDOW);
    selectedTextColor = GetSysColor(COLOR_HIGHLIGHTTEXT);
    selectedBkColor = GetSysColor(COLOR_HIGHLIGHT);
    iItemHeight = -1;
    // The handles were the record's: freed, where a bare reset would lose them.
    FreeBitmaps();
    rcCurrent = {};
    iOrientation = iTextLocation = iHorizontalMargin = iVerticalMargin = 0;
    // clear alone keeps the vector's capacity; shrink_to_fit asks for the memory of the encoded
    // picture to be given back as well.
    offlineImage.clear();
    offlineImage.shrink_to_fit();
}

// The values are copied one by one because the control, its ownership flag, the picture and the
// bitmaps must stay with their own record. A new attribute field needs a line here as well as in
// Reset.
bool TSkinControl::CopyFrom(const TSkinControl& other)
{
    if (other.iKind != iKind)
        return false;
    // Reset clears this mark, so it tells whether values have been copied in since the last reset.
    bApplied = true;
    sId = other.sId;
    sNormalImage = other.sNormalImage;
    sPressedImage = other.sPressedImage;
    sDisabledImage = other.sDisabledImage;
    iLeftBase = other.iLeftBase;
    iTopBase = other.iTopBase;
    iWidthBase = other.iWidthBase;
    iHeightBase = other.iHeightBase;
    iLeft = other.iLeft;
    iTop = other.iTop;
    iWidth = other.iWidth;
    iHeight = other.iHeight;
    sFontFile = other.sFontFile;
    iFontSize = other.iFontSize;
    iFontSizePressed = other.iFontSizePressed;
    sFontName = other.sFontName;
    uiBkMode = other.uiBkMode;
    uiAnchor = other.uiAnchor;
    rcDesign = other.rcDesign;
    bCaption = other.bCaption;
    bBorder = other.bBorder;
    sHyperlink = other.sHyperlink;
    sText = other.sText;
    bFixText = other.bFixText;
    textColor1 = other.textColor1;
    textColor2 = other.textColor2;
    textColor3 = other.textColor3;
    bkColor1 = other.bkColor1;
    bkColor2 = other.bkColor2;
    selectedTextColor = other.selectedTextColor;
    hoverTextColor = other.hoverTextColor;
    selectedBkColor = other.selectedBkColor;
    bColor1Given = other.bColor1Given;
    bColor2Given = other.bColor2Given;
    bColor3Given = other.bColor3Given;
    bHoverColorGiven = other.bHoverColorGiven;
    iItemHeight = other.iItemHeight;
    // Bitmaps are made at placing, never by the parser: a record keeps no
    // handle from before a new layout was applied, and shares none.
    FreeBitmaps();
    iOrientation = other.iOrientation;
    iTextLocation = other.iTextLocation;
    iHorizontalMargin = other.iHorizontalMargin;
    iVerticalMargin = other.iVerticalMargin;
    bHandCursor = other.bHandCursor;
    bLogo = other.bLogo;
    bKeptHidden = other.bKeptHidden;
    // The bytes are duplicated, so resetting the source record afterwards leaves this picture
    // intact.
    offlineImage = other.offlineImage;
    return true;
}

// Works through one chain of names in which the first match takes the value; a name that matches
// nothing is ignored without a report. When an attribute is repeated the later one is applied over
// the earlier, except that "bkmode" adds its bits to those already set. "right" and "bottom" are
// handed the left or top value as it stands at that moment, so the order of attributes can matter.
void TSkinControl::InterpretAttribute(std::string_view sName, const std::string& sLowerValue, const std::string& sValue)
{
    // The flag follows the latest attempt: a colour that fails to parse after a good one turns it
    // false again.
    const auto colour = [&](COLORREF& target, bool* pGiven) {
        const bool bParsed = ParseSkinColor(sLowerValue, target);
        if (pGiven != nullptr)
            *pGiven = bParsed;
    };
    if (IsName(sName, "left"))
        ParseSkinPosition(sLowerValue, iLeft, iLeftBase);
    else if (IsName(sName, "top"))
        ParseSkinPosition(sLowerValue, iTop, iTopBase);
    else if (IsName(sName, "width"))
        ParseSkinPosition(sLowerValue, iWidth, iWidthBase);
    else if (IsName(sName, "height"))
        ParseSkinPosition(sLowerValue, iHeight, iHeightBase);
    else if (IsName(sName, "right"))
        ApplySkinFarEdge(sLowerValue, iLeft, iLeftBase, iWidth);
    else if (IsName(sName, "bottom"))
        ApplySkinFarEdge(sLowerValue, iTop, iTopBase, iHeight);
    else if (IsName(sName, "anchor"))
        uiAnchor = ParseSkinAnchor(sLowerValue);
    else if (IsName(sName, "bkmode"))
        uiBkMode |= ParseSkinBkMode(sLowerValue);
    else if (IsName(sName, "maskcolor"))
        colour(bkColor, nullptr);
    else if (IsOneOf(sName, {"bitmap", "image", "normal"}))
        sNormalImage = sLowerValue;
    else if (IsName(sName, "pressed"))
        sPressedImage = sLowerValue;
    else if (IsName(sName, "disabled"))
        sDisabledImage = sLowerValue;
    else if (IsName(sName, "orientation"))
        iOrientation = Orientation(sLowerValue);
    else if (IsName(sName, "bkcolor")) {
        // One value serves three fields, so order counts. "bkcolor" red and then "bordercolor"
        // blue leaves bkColor and bkColor1 red and bkColor2 blue; the other way round, all three
        // end up red.
        if (ParseSkinColor(sLowerValue, bkColor))
            bkColor1 = bkColor2 = bkColor;
    } else if (IsName(sName, "bkcolor1"))
        colour(bkColor1, nullptr);
    else if (IsOneOf(sName, {"bkcolor2", "bordercolor"}))
        colour(bkColor2, nullptr);
    else if (IsOneOf(sName, {"fontfile", "ff"}))
        sFontFile = sLowerValue;
    else if (IsOneOf(sName, {"fontname", "fn"}))
        sFontName = sLowerValue;
    else if (IsOneOf(sName, {"fontsize", "fs"}))
        iFontSize = ParseSkinFontSize(sLowerValue);
    else if (IsOneOf(sName, {"fontsizepressed", "fzp"}))
        iFontSizePressed = ParseSkinFontSize(sLowerValue);
    else if (IsOneOf(sName, {"textlocation", "tl"}))
        iTextLocation = ParseSkinTextLocation(sLowerValue);
    else if (IsOneOf(sName, {"horizontaltextmargin", "htm"}))
        iHorizontalMargin = SkinAtoi(sLowerValue);
    else if (IsOneOf(sName, {"verticaltextmargin", "vtm"}))
        iVerticalMargin = SkinAtoi(sLowerValue);
    else if (IsOneOf(sName, {"textcolor", "tc"})) {
        colour(textColor1, &bColor1Given);
        // The second colour follows the first, but bColor2Given is left as it was, so this copy
        // does not count as a second colour given by the layout. "color1" and "textcolor1" set the
        // first colour alone.
        if (bColor1Given)
            textColor2 = textColor1;
    } else if (IsOneOf(sName, {"color1", "textcolor1"}))
        colour(textColor1, &bColor1Given);
    else if (IsOneOf(sName, {"color2", "textcolor2", "textcolorpressed"}))
        colour(textColor2, &bColor2Given);
    else if (IsName(sName, "color3"))
        colour(textColor3, &bColor3Given);
    else if (IsOneOf(sName, {"selectedtextcolor", "textcolorselected"}))
        colour(selectedTextColor, nullptr);
    else if (IsOneOf(sName, {"textcolorhover", "hovertextcolor"}))
        colour(hoverTextColor, &bHoverColorGiven);
    else if (IsName(sName, "selectedbkcolor"))
        colour(selectedBkColor, nullptr);
    else if (IsName(sName, "itemheight"))
        iItemHeight = SkinAtoi(sLowerValue);
    else if (IsName(sName, "caption"))
        bCaption = ParseSkinBool(sLowerValue);
    else if (IsName(sName, "border"))
        bBorder = ParseSkinBool(sLowerValue);
    else if (IsName(sName, "hyperlink"))
        sHyperlink = sLowerValue;
    else if (IsName(sName, "text"))
        sText = sValue;
    else if (IsName(sName, "fixtext"))
        bFixText = ParseSkinBool(sLowerValue);
    else if (IsName(sName, "cursor"))
        bHandCursor = sLowerValue == "hand";
    else if (IsName(sName, "logo"))
        bLogo = ParseSkinBool(sLowerValue);
}

} // namespace Zeq::Ng
