#pragma once
// The look of frame controls and themed parts, which the style draws, and
// of edges: the flags the drawing code passes and the record a DC hands its
// backend. Free of any toolkit.
#include "platform/ui/UiTypes.h"

namespace Zeq::Platform {

// DrawFrameControl types and states.
inline constexpr UINT DFC_CAPTION = 1;
inline constexpr UINT DFC_SCROLL = 3;
inline constexpr UINT DFC_BUTTON = 4;
inline constexpr UINT DFCS_CAPTIONCLOSE = 0x0000;
inline constexpr UINT DFCS_SCROLLUP = 0x0000;
inline constexpr UINT DFCS_SCROLLDOWN = 0x0001;
inline constexpr UINT DFCS_SCROLLLEFT = 0x0002;
inline constexpr UINT DFCS_SCROLLRIGHT = 0x0003;
inline constexpr UINT DFCS_SCROLLCOMBOBOX = 0x0005;
inline constexpr UINT DFCS_SCROLLSIZEGRIP = 0x0008;
inline constexpr UINT DFCS_BUTTONCHECK = 0x0000;
inline constexpr UINT DFCS_BUTTONRADIO = 0x0004;
inline constexpr UINT DFCS_BUTTONPUSH = 0x0010;
inline constexpr UINT DFCS_INACTIVE = 0x0100;
inline constexpr UINT DFCS_PUSHED = 0x0200;
inline constexpr UINT DFCS_CHECKED = 0x0400;
inline constexpr UINT DFCS_FLAT = 0x4000;
inline constexpr UINT DFCS_HOT = 0x1000;

// DrawEdge edges and borders.
inline constexpr UINT BDR_RAISEDOUTER = 0x0001;
inline constexpr UINT BDR_SUNKENOUTER = 0x0002;
inline constexpr UINT BDR_RAISEDINNER = 0x0004;
inline constexpr UINT BDR_SUNKENINNER = 0x0008;
inline constexpr UINT EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
inline constexpr UINT EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
inline constexpr UINT EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
inline constexpr UINT EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
inline constexpr UINT BF_LEFT = 0x0001;
inline constexpr UINT BF_TOP = 0x0002;
inline constexpr UINT BF_RIGHT = 0x0004;
inline constexpr UINT BF_BOTTOM = 0x0008;
inline constexpr UINT BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM;
inline constexpr UINT BF_ADJUST = 0x2000;

// Themed parts: the classes CUxTheme opens, their parts and states.
enum class EThemeClass { Button, Trackbar };
inline constexpr int BP_PUSHBUTTON = 1;
inline constexpr int BP_RADIOBUTTON = 2;
inline constexpr int BP_CHECKBOX = 3;
inline constexpr int CBS_UNCHECKEDNORMAL = 1;
inline constexpr int CBS_UNCHECKEDHOT = 2;
inline constexpr int CBS_UNCHECKEDPRESSED = 3;
inline constexpr int CBS_UNCHECKEDDISABLED = 4;
inline constexpr int CBS_CHECKEDNORMAL = 5;
inline constexpr int CBS_CHECKEDHOT = 6;
inline constexpr int CBS_CHECKEDPRESSED = 7;
inline constexpr int CBS_CHECKEDDISABLED = 8;
inline constexpr int TKP_TRACK = 1;
inline constexpr int TKP_THUMB = 3;
inline constexpr int TUS_NORMAL = 1;
inline constexpr int TUS_HOT = 2;
inline constexpr int TUS_PRESSED = 3;
inline constexpr int TUS_DISABLED = 5;

// The size the style draws a themed part in (check boxes and radio buttons
// have one; other parts fill what they are given: 0 x 0).
SIZE GetThemedPartSize(EThemeClass themeClass, int iPart);

enum class EStyledKind { FrameControl, Theme };

// One drawing of the style, in device coordinates.
struct TStyledPart
{
    EStyledKind kind = EStyledKind::FrameControl;
    RECT rect;
    UINT uiType = 0; // DFC_ type, or the theme class
    UINT uiState = 0; // DFCS_ state, or the theme state
    int iPart = 0; // theme part
};

} // namespace Zeq::Platform
