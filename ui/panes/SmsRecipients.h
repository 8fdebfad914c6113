#pragma once
// The SMS pane's "To:" field read as recipients. Entries are split at line
// breaks and at the list separator; a "," separates only outside angle
// brackets and after a whole entry (a number, or a name with its number in
// "<...>"), so "Doe, John <+31...>" stays one recipient. An entry is a bare
// number or "name <number>". Numbers keep their digits and a leading "+".
// Free of state; any thread.
#include <string>
#include <string_view>
#include <vector>

namespace Zeq::Ng {

struct TSmsRecipient
{
    std::string sName; // trimmed; empty for a bare number
    std::string sNumber; // digits and a leading "+"; empty when none was given
    std::string sTyped; // the entry as written, trimmed

    // Four characters at least: shorter numbers reach no one.
    bool IsValid() const { return sNumber.size() >= 4; }
    bool operator==(const TSmsRecipient&) const = default;
};

// The recipients in the order written; empty entries are dropped and a
// number written twice counts once (the first entry stays).
std::vector<TSmsRecipient> ParseSmsRecipients(std::string_view sText, std::string_view sSeparator);

// Whether Send may be offered: no number is too short, and at least one
// recipient has a number. Entries without a number are left out when sent.
bool AreSmsRecipientsValid(const std::vector<TSmsRecipient>& recipients);

// The kernel's connection state in which SMS can go out.
inline constexpr int kSmsLoggedOnState = 7;

// The Send button's rule: valid recipients, a text, and logged on.
inline bool IsSmsSendAllowed(const std::vector<TSmsRecipient>& recipients, bool bHasText, int iConnectionState)
{
    return bHasText && iConnectionState == kSmsLoggedOnState && AreSmsRecipientsValid(recipients);
}

} // namespace Zeq::Ng
