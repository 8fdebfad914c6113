#pragma once
// The once-per-process mark by which the main window acts on the start-up
// command line only once, and what the command line hands over: a number
// to call or an SMS. Any thread may call.
#include <cstddef>
#include <string>
#include <string_view>

namespace Zeq::Ng {

struct TCommandLineHandOver
{
    // "callto", else "call", without surrounding '/'.
    std::string sNumber;
    // "sms", else "smsnumber", trimmed the same way, with "smstext".
    std::string sSmsNumber;
    std::string sSmsText;
};

// False when the command line hands neither a number nor an SMS over.
bool GetCommandLineHandOver(TCommandLineHandOver& handOver);
// A hand-over value under the product's key of the current user, where the
// running instance's main window reads it.
void WriteHandOverValue(const std::string& sName, const std::string& sValue);
// Another start's hand-over value; empty when absent, unreadable or longer
// than any hand-over (another program may have written it).
constexpr size_t kMaxHandOverBytes = 4096;
std::string ReadHandOverValue(const std::string& sName);

// The hand-over as its broadcast carries it, so that quick starts each
// arrive with their own values: "call\n" + number, or "sms\n" + numbers +
// "\n" + text. Empty when it does not fit (the window then reads the stored
// values).
std::string EncodeHandOver(const TCommandLineHandOver& handOver);
// False for anything else, and for parts longer than a hand-over.
bool DecodeHandOver(std::string_view sValue, TCommandLineHandOver& handOver);

void MarkStartupCommandLineHandled();
// False until the first mark, true from then on.
bool IsStartupCommandLineHandled();
// Tests start again as a new process would.
void ForgetStartupCommandLineHandled();

} // namespace Zeq::Ng
