/*
 * Decides which addresses may go to the desktop, gives the keyboard delay and converts time values
 * between units. OpenUrl hands an address on only after IsOpenableUrl accepts it. Conversion uses
 * a table of microseconds per unit, and the caller's value is written only once nothing can fail
 * any more.
 */
#include "ui/app/base/DesktopFunctions.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/Process.h"
#include "util/StringHelpers.h"

namespace Zeq::Ng {
namespace {

constexpr uint32_t kDefaultKeyboardSetting = 1;

// Microseconds in each unit, by unit number.
constexpr uint64_t kUnitMicroseconds[] = {0, 1, 1000, 1000000, 60000000, 3600000000};

// An enum can carry any number through a cast, so this check must come before the unit is used as
// an index into the table; entry 0 there is only a filler.
bool IsKnownUnit(ETimeUnit eUnit)
{
    const auto uiUnit = static_cast<uint32_t>(eUnit);
    return uiUnit >= 1 && uiUnit <= 5;
}

} // namespace

bool IsOpenableUrl(std::string_view sUrl)
{
    for (const char c : sUrl) {
        // Without the unsigned cast, bytes from 0x80 up could be negative and would be refused as
        // control characters.
        const auto uc = static_cast<unsigned char>(c);
        if (uc <= 0x20 || uc == 0x7F)
            return false;
    }
    for (const std::string_view sScheme : {"http://", "https://", "mailto:"}) {
        if (sUrl.size() > sScheme.size() && StartsWithIgnoringAsciiCase(sUrl, sScheme))
            return true;
    }
    return false;
}

bool OpenUrl(const std::string& sUrl)
{
    std::string sError;
    return IsOpenableUrl(sUrl) && Platform::OpenWithDesktop(sUrl, sError);
}

uint32_t KeyboardDelayFromSetting(int iSetting)
{
    const uint32_t uiSetting = iSetting >= 0 && iSetting <= 3 ? static_cast<uint32_t>(iSetting) : kDefaultKeyboardSetting;
    // Steps of 250 ms: 0 gives 250 and 3 gives 1000.
    return uiSetting * 250 + 250;
}

uint32_t GetKeyboardDelay()
{
    return KeyboardDelayFromSetting(kDefaultKeyboardSetting);
}

bool ConvertTimeValue(TTimeValue& value, ETimeUnit eTarget)
{
    if (!IsKnownUnit(value.eUnit) || !IsKnownUnit(eTarget))
        return false;
    const bool bMicroAndHours = (value.eUnit == ETimeUnit::Microseconds && eTarget == ETimeUnit::Hours)
        || (value.eUnit == ETimeUnit::Hours && eTarget == ETimeUnit::Microseconds);
    if (bMicroAndHours)
        return false;
    const uint64_t uiFrom = kUnitMicroseconds[static_cast<uint32_t>(value.eUnit)];
    const uint64_t uiTo = kUnitMicroseconds[static_cast<uint32_t>(eTarget)];
    uint64_t uiResult = value.uiValue;
    if (uiFrom > uiTo) {
        // Multiplying goes into a local, so an overflow leaves the caller's value alone. Two hours
        // to minutes: the factor is 60 and the result 120.
        if (__builtin_mul_overflow(value.uiValue, uiFrom / uiTo, &uiResult))
            return false;
    } else {
        // Equal units also come here and divide by 1. 90000 ms to minutes divides by 60000 and
        // gives 1.
        uiResult = value.uiValue / (uiTo / uiFrom);
    }
    value.uiValue = uiResult;
    value.eUnit = eTarget;
    return true;
}

} // namespace Zeq::Ng
