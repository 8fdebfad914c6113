#pragma once
// Small functions of the desktop and of time that windows and the main
// window's event handling share. Any thread unless noted.
#include <cstdint>
#include <string>
#include <string_view>

namespace Zeq::Ng {

// An address the desktop may be asked to open: http, https or mailto (any
// case), without blanks or control characters.
bool IsOpenableUrl(std::string_view sUrl);
// Opens the address with the desktop's program for it; false for an address
// refused above or when the desktop could not be asked.
bool OpenUrl(const std::string& sUrl);

// The keyboard's repeat delay in milliseconds from the desktop's setting
// 0 to 3 (another value reads as 1, the default).
uint32_t KeyboardDelayFromSetting(int iSetting);
// The desktop offers no such setting: the default, 500 ms.
uint32_t GetKeyboardDelay();

enum class ETimeUnit : uint32_t { Microseconds = 1, Milliseconds = 2, Seconds = 3, Minutes = 4, Hours = 5 };

struct TTimeValue
{
    ETimeUnit eUnit = ETimeUnit::Milliseconds;
    uint64_t uiValue = 0;
};

// Into the target unit (division truncates); false, value unchanged, between
// microseconds and hours, for an unknown unit, or when the result would
// not fit in 64 bits.
bool ConvertTimeValue(TTimeValue& value, ETimeUnit eTarget);

} // namespace Zeq::Ng
