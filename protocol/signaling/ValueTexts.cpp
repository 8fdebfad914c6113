/*
 * Turns numeric codes and values of signaling messages into text for display. Small code sets go
 * through one lookup helper, process numbers index a table, and element names come from a switch
 * generated from SignalingElements.def. Codes without a text give a fixed fallback word instead of
 * an error. The functions work from their arguments alone, so they need no message object and no
 * order of calls.
 */
#include <cinttypes>
#include <cstdio>

#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace {

// Searches the list in order, so the first of two equal keys wins. The text is copied into the
// returned string, so nothing refers to the temporary list after the call.
std::string TextOf(int64_t iValue, std::initializer_list<std::pair<int64_t, const char*>> texts)
{
    for (const auto& [iKey, pText] : texts) {
        if (iKey == iValue) {
            return pText;
        }
    }
    return "Unknown";
}

} // namespace

std::string CVoipSignalingMessageV2::GetProcessText(uint32_t uiProcess)
{
    // The index is the process number, so the order matters: an entry put in the middle would
    // rename all those after it. The 30 entries cover 0 to 29.
    static const char* const kTexts[] = {"ptUnspecified", "ptClient", "ptConnectionServer", "ptUserServer",
        "ptQueryServer", "ptRuleServer", "ptSIPClient", "ptWebDialTool", "ptSIPRegistration", "ptH323Client",
        "ptBulkSmsServer", "ptVICWebClient", "ptClientCall", "ptUserServerPortal", "ptVerificationServer",
        "ptServiceProcessor", "ptNgClientUnspecified", "ptVtpWindowsClient", "ptVtpiPhoneClient",
        "ptTcpiPhoneClient", "ptVtpAndroidClient", "ptTcpAndroidClient", "ptVtpSymbianClient",
        "ptTcpSymbianClient", "ptMobileRegistrationServer", "ptVtpBlackBerryClient", "ptTcpBlackBerryClient",
        "ptVtpWindowsPhone7Client", "ptTcpWindowsPhone7Client", "ptMobileClient"};
    // The argument is unsigned, so this one comparison is the whole range check; 30 already gives
    // "Unknown".
    return uiProcess < std::size(kTexts) ? kTexts[uiProcess] : "Unknown";
}

std::string CVoipSignalingMessageV2::GetGenderText(int32_t iGender)
{
    return TextOf(iGender, {{gUnspecified, "Unspecified"}, {gMale, "Male"}, {gFemale, "Female"}});
}

std::string CVoipSignalingMessageV2::GetAccountStatusText(int32_t iAccountStatus)
{
    return TextOf(iAccountStatus, {{asDisabled, "Disabled"}, {asEnabled, "Enabled"}});
}

std::string CVoipSignalingMessageV2::GetAccountDisableReasonText(int32_t iReason)
{
    // adrUnknown has "Unknown" as its proper text, so the result does not tell it apart from an
    // unlisted reason.
    return TextOf(iReason,
        {{adrUnknown, "Unknown"}, {adrCustomer, "Customer"}, {adrSnatcher, "Snatcher"},
            {adrInactiveTool, "InactiveTool"}, {adrHacked, "Hacked"}});
}

std::string CVoipSignalingMessageV2::GetPlatformText(int32_t ePlatform)
{
    // The list starts at 1, so 0 falls through to "Unknown".
    return TextOf(ePlatform,
        {{1, "WindowsDesktop"}, {2, "IOS"}, {3, "Android"}, {4, "Symbian"}, {5, "BlackBerry"},
            {6, "WindowsPhone7"}, {7, "ZeriDarevoMac"}, {8, "WindowsMobile"}});
}

std::string CVoipSignalingMessageV2::GetConnectionTypeText(int32_t iConnectionType)
{
    return TextOf(iConnectionType,
        {{ctDontCare, "Don't Care"}, {ctWiFi, "WiFi"}, {ct3G, "3G"}, {ctBlackBerryBis, "BlackBerryBis"},
            {ctBlackBerryMds, "BlackBerryMds"}});
}

std::string CVoipSignalingMessageV2::GetTimeUnitText(int32_t iTimeUnit)
{
    return TextOf(iTimeUnit,
        {{tuUnspecified, "Unspecified"}, {tuNanoSeconds, "NanoSeconds"}, {tuMilliseconds, "Milliseconds"},
            {tuSeconds, "Seconds"}, {tuMinutes, "Minutes"}, {tuHours, "Hours"}});
}

// The argument is ignored: every value gives the same text, as in the four functions that follow.
std::string CVoipSignalingMessageV2::GetForwardConditionText(int32_t)
{
    return "Unknown";
}

std::string CVoipSignalingMessageV2::GetVerifyTypeText(int32_t)
{
    return "Unknown";
}

std::string CVoipSignalingMessageV2::GetUserStatusText(int32_t)
{
    return "Unknown";
}

std::string CVoipSignalingMessageV2::GetPublicPortInfoTypeText(int32_t)
{
    return "Unknown";
}

std::string CVoipSignalingMessageV2::GetCodecText(int32_t)
{
    return "Unknown";
}

std::string CVoipSignalingMessageV2::GetIntervalText(int32_t iTimeUnit, int32_t iValue, bool bValueOnly)
{
    char text[64];
    if (bValueOnly) {
        std::snprintf(text, sizeof text, "%d", iValue);
    } else {
        // The unit's number is repeated in parentheses, so an unlisted unit can still be
        // identified: unit 9 with value 90 gives "90 Unknown (9)". The temporary string behind
        // c_str() lives until the call ends.
        std::snprintf(text, sizeof text, "%d %s (%d)", iValue, GetTimeUnitText(iTimeUnit).c_str(), iTimeUnit);
    }
    return text;
}

std::string CVoipSignalingMessageV2::GetBalanceText(const IEBalanceV4& tBalance, bool bAsAmount)
{
    // Without bAsAmount the result is an empty string, not the raw number.
    if (!bAsAmount) {
        return {};
    }
    // The shown value is the negated amount; its magnitude is taken without
    // negating, so the most negative amount is safe.
    const int64_t iAmount = tBalance.iAmount;
    // Unsigned subtraction wraps modulo 2^64, so INT64_MIN becomes 2^63, a value that int64_t
    // cannot hold.
    const uint64_t uiMagnitude
        = iAmount < 0 ? uint64_t {0} - static_cast<uint64_t>(iAmount) : static_cast<uint64_t>(iAmount);
    // Amounts are stored in units of 1/100000. For -1234567 the whole part is 12; 1234567 / 1000
    // is 1234, and % 100 leaves 34 cents, so the text is "12.34".
    const uint64_t uiWhole = uiMagnitude / 100000;
    const unsigned uiCents = static_cast<unsigned>(uiMagnitude / 1000 % 100);
    // Digits below a cent are dropped, so a tiny debt shows as 0.00, never -0.00.
    const bool bNegative = iAmount > 0 && (uiWhole != 0 || uiCents != 0);
    // Ample room: a sign, at most 20 digits, the point, two cent digits and the NUL come to 24
    // characters.
    char text[48];
    std::snprintf(text, sizeof text, "%s%" PRIu64 ".%02u", bNegative ? "-" : "", uiWhole, uiCents);
    return text;
}

std::string CVoipSignalingMessageV2::GetIPv6AddressText(const std::array<uint8_t, 16>& aAddress)
{
    std::string sText;
    char group[8];
    for (size_t i = 0; i < aAddress.size(); i += 2) {
        // Joins two bytes, high byte first, into one group of four hex digits; only the first
        // group goes without a colon. Zero groups are written out and not shortened to "::", so
        // the text always has 39 characters.
        std::snprintf(group, sizeof group, i == 0 ? "%04x" : ":%04x", aAddress[i] << 8 | aAddress[i + 1]);
        sText += group;
    }
    return sText;
}

// Gives an empty text for any endpoint.
std::string CVoipSignalingMessageV2::GetAddressText(const TIPv4Endpoint&)
{
    return {};
}

std::string CVoipSignalingMessageV2::GetIEName(uint16_t uiType)
{
    switch (uiType) {
// Each element in the .def file becomes one case that returns its own name as text. Kind is tested
// as a bit mask, so an element with the kUnnamed bit gives "unknown" just like an unlisted type.
// Two entries with the same type number would not compile, as a switch allows no duplicate cases.
#define ZD_IE_BEGIN(Name, Type, Kind)                                                                        \
    case Type:                                                                                               \
        return ((Kind)&kUnnamed) != 0 ? "unknown" : #Name;
#define ZD_TYPED_TEXT(Name, Type, Kind) ZD_IE_BEGIN(Name, Type, Kind)
#define ZD_TYPED_INT(Name, Type, Kind) ZD_IE_BEGIN(Name, Type, Kind)
// These two entry forms carry no kind, so kSingle is filled in to suit the shared macro.
#define ZD_BLOB(Name, Type) ZD_IE_BEGIN(Name, Type, kSingle)
#define ZD_NAME_ONLY(Name, Type) ZD_IE_BEGIN(Name, Type, kSingle)
#include "protocol/signaling/SignalingElements.def"
    default:
        return "unknown";
    }
}
