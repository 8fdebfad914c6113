#pragma once
// DrawText's own layout, free of any toolkit: line breaking, alignment,
// tab expansion, "&" prefixes and ellipses by the DT_ flags, measured through
// an interface so the drawing backends and the recording fake DC share it.
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/UiTypes.h"

namespace Zeq::Platform {

inline constexpr UINT DT_TOP = 0x00000000;
inline constexpr UINT DT_LEFT = 0x00000000;
inline constexpr UINT DT_CENTER = 0x00000001;
inline constexpr UINT DT_RIGHT = 0x00000002;
inline constexpr UINT DT_VCENTER = 0x00000004;
inline constexpr UINT DT_BOTTOM = 0x00000008;
inline constexpr UINT DT_WORDBREAK = 0x00000010;
inline constexpr UINT DT_SINGLELINE = 0x00000020;
inline constexpr UINT DT_EXPANDTABS = 0x00000040;
inline constexpr UINT DT_NOCLIP = 0x00000100;
inline constexpr UINT DT_CALCRECT = 0x00000400;
inline constexpr UINT DT_NOPREFIX = 0x00000800;
inline constexpr UINT DT_EDITCONTROL = 0x00002000;
inline constexpr UINT DT_PATH_ELLIPSIS = 0x00004000;
inline constexpr UINT DT_END_ELLIPSIS = 0x00008000;
inline constexpr UINT DT_WORD_ELLIPSIS = 0x00040000;

// Widths of the selected font, in pixels.
class ITextMeasure
{
public:
    virtual ~ITextMeasure() = default;
    // Width of a run without tabs or line breaks.
    virtual int32_t TextWidth(std::u32string_view sText) const = 0;
    virtual int32_t LineHeight() const = 0;
    // Tab stops lie every eight of these.
    virtual int32_t AverageCharWidth() const = 0;
};

struct TTextLine
{
    std::u32string sText; // prefixes resolved, ellipses applied, tabs kept
    int32_t x = 0; // left edge of the line's text
    int32_t y = 0; // top of the line
    int32_t iWidth = 0;
    int32_t iPrefixIndex = -1; // the character a single "&" underlines, or -1
};

struct TTextLayout
{
    std::vector<TTextLine> lines;
    // The rectangle that bounds the text (what DT_CALCRECT returns): the
    // input's left and top, the widest line and every line's height.
    RECT bounds;
};

TTextLayout LayOutText(const ITextMeasure& measure, std::string_view sUtf8, const RECT& rect, UINT uiFormat);

// Width of a line whose tabs expand to the next stop (with DT_EXPANDTABS).
int32_t LineWidth(const ITextMeasure& measure, std::u32string_view sLine, bool bExpandTabs);

std::u32string Utf8ToUtf32(std::string_view sUtf8);

} // namespace Zeq::Platform
