#pragma once
// The message box that can remember its answer: with one of the options
// below the box offers "Don't tell me again"; when the user ticks it, the
// answer is kept in the application profile (section "MessageBoxMemory",
// named by the caller's key) and later boxes of that key return it without
// showing anything. UI thread only.
#include <string>
#include <string_view>

#include "platform/ui/DesktopDialogs.h"

namespace Zeq::Ng {

// The kit's options, beside the MB_ types and icons.
inline constexpr Platform::UINT MB_DONOTASKAGAIN = 0x01000000;
inline constexpr Platform::UINT MB_DONOTSHOWAGAIN = 0x02000000;

inline constexpr const char* kMessageBoxMemorySection = "MessageBoxMemory";

// The answer (IDOK, IDYES ...) or the remembered one. An empty caption
// shows "Error"; an empty key is never remembered. Cancel is not kept, so
// a box never stays answered with "do nothing".
int MemoryMessageBox(Platform::CWnd* pOwner, const std::string& sKey, std::string_view sText,
    std::string_view sCaption, Platform::UINT uiStyle);

} // namespace Zeq::Ng
