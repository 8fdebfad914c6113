// Attribute values from skin files: any text through the colour and
// position parsers and the other value tables.
#include "ui/skin/SkinSyntax.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    const std::string_view sText(reinterpret_cast<const char*>(pData), uiSize);
    Zeq::Platform::COLORREF colour = 0;
    Zeq::Ng::ParseSkinColor(sText, colour);
    int32_t iValue = -1, iBase = 0, iSize = -1;
    Zeq::Ng::ParseSkinPosition(sText, iValue, iBase);
    Zeq::Ng::ApplySkinFarEdge(sText, iValue, iBase, iSize);
    Zeq::Ng::SkinElementKind(sText);
    Zeq::Ng::ParseSkinAnchor(sText);
    Zeq::Ng::ParseSkinTextLocation(sText);
    Zeq::Ng::ParseSkinBool(sText);
    Zeq::Ng::ParseSkinFontSize(sText);
    Zeq::Ng::ParseSkinBkMode(sText);
    return 0;
}
