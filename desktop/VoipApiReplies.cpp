/*
 * Builds the answers that need no more than the command code, its argument or a ready text.
 * DefaultReply sends its answer through the sink and reports whether there was one, while
 * GetFixedReply only returns a constant text, empty for codes that have none. IsUnansweredCode
 * picks out a group of codes by number.
 */
#include "desktop/VoipApiReplies.h"

#include "desktop/VoipApiNames.h"
#include "framework/core/FormatText.h"

#include <climits>
#include <cstdlib>
#include <string>
#include <utility>

namespace Zeq::Ng::VoipApi {
namespace {

constexpr int kHighestProtocol = 6;

// The leading decimal number of the text, 0 when it holds none; clamped to
// the range of int rather than overflowing.
int ReadNumber(std::string_view sText)
{
    // strtol needs a terminating NUL, which a string_view does not promise.
    const std::string sCopy(sText);
    const long nValue = std::strtol(sCopy.c_str(), nullptr, 10);
    // Matters where long is wider than int; strtol itself stops at the limits of long.
    if (nValue > INT_MAX)
        return INT_MAX;
    if (nValue < INT_MIN)
        return INT_MIN;
    return static_cast<int>(nValue);
}

} // namespace

bool DefaultReply(IVoipApiSink& sink, ClientId client, std::uint64_t dwData, int nCode, std::string_view sArg,
                  std::string_view sFriendsReply)
{
    std::string sReply;
    switch (nCode)
    {
    case 0:
        sReply = "PONG";
        break;
    case 1:
        sReply = "VERSION 1.5";
        break;
    case 2:
        // The precision bounds the copy, as sArg need not end in a NUL.
        sReply = FormatText("%s %.*s", std::string(GetCommandName(nCode)).c_str(), static_cast<int>(sArg.size()),
                                 sArg.data());
        break;
    case 3:
    {
        // "PROTOCOL 9" is stored and answered as 6, "PROTOCOL 5" as 5, and a missing number as 0.
        int nProtocol = ReadNumber(sArg);
        if (nProtocol >= kHighestProtocol)
            nProtocol = kHighestProtocol;
        sink.SetProtocol(client, nProtocol);
        sReply = FormatText("PROTOCOL %d", nProtocol);
        break;
    }
    case 10:
        sReply = sFriendsReply;
        break;
    default:
        // Without an empty-result text nothing is sent, and false tells the caller so.
        if (GetEmptyResultReply(nCode).empty())
            return false;
        sReply = GetEmptyResultReply(nCode);
        break;
    }
    sink.SendTo(client, dwData, std::move(sReply));
    return true;
}

std::string_view GetFixedReply(int nCode)
{
    switch (nCode)
    {
    case 47:
        return "ERROR 2 Unknown command";
    case 48:
        return "ERROR 3 Search: Unknown WHAT";
    case 49:
        return "ERROR 7 GET: Unknown WHAT";
    case 50:
        return "ERROR 8 SET: Unknown WHAT";
    case 51:
        return "ERROR 69 Open: Invalid WHAT";
    case 71:
        // The number equals kHighestProtocol and has to change with it.
        return "PROTOCOL 6";
    default:
        return {};
    }
}

bool IsUnansweredCode(int nCode)
{
    switch (nCode)
    {
    case 29:
    case 30:
    case 31:
    case 36:
    case 37:
    case 38:
        return true;
    default:
        return false;
    }
}

} // namespace Zeq::Ng::VoipApi
