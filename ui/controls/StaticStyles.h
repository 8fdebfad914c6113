#pragma once
// Styles and font weights of the window system that the library's own
// statics read and the layer does not name.
#include "platform/ui/Gdi.h"
#include "platform/ui/UiTypes.h"

namespace Zeq::Ng {

inline constexpr Platform::DWORD SS_TYPEMASK = 0x0000001F;
inline constexpr Platform::DWORD SS_NOPREFIX = 0x00000080;
inline constexpr Platform::DWORD SS_CENTERIMAGE = 0x00000200;
inline constexpr Platform::DWORD SS_ENDELLIPSIS = 0x00004000;
inline constexpr Platform::DWORD SS_PATHELLIPSIS = 0x00008000;
inline constexpr Platform::DWORD SS_WORDELLIPSIS = 0x0000C000;
inline constexpr Platform::DWORD SS_ELLIPSISMASK = 0x0000C000;
inline constexpr Platform::DWORD WS_EX_STATICEDGE = 0x00020000;
inline constexpr Platform::UINT SWP_NOREDRAW = 0x0008;
inline constexpr Platform::LONG FW_EXTRABOLD = 800;
inline constexpr Platform::BYTE DEFAULT_CHARSET = 1;

} // namespace Zeq::Ng
