/*
 * Sends a table of rows through BuildContactTooltip and compares the complete text, so a changed
 * label, line order or line break fails the case it belongs to. The cases share four contacts: an
 * account with name, address and forwarding, an account with only a user name, a phone contact and
 * the echo user. Each failure prints the description that opens its case.
 */
#include "ui/contacts/ContactTooltip.h"

#include <gtest/gtest.h>

namespace Zeq::Ng {
namespace {

// Fields not set here keep their defaults, so an account made this way has no address until a test
// adds one.
TContact Account(const std::string& sUser, const std::string& sFirst, int32_t iStatus)
{
    TContact contact;
    contact.kind = TContact::kAccount;
    contact.userName = sUser;
    contact.firstName = sFirst;
    contact.status = iStatus;
    return contact;
}

TEST(ContactTooltipTest, TextsByRowAndPlace)
{
    // Status 4 is the one that reads "Away" in the summary below.
    TContact anna = Account("anna.b", "Anna", 4);
    anna.city = "Berlin";
    anna.street = "Hauptstr. 1";
    anna.forwardingActive = true;
    TContact bare = Account("bo", "", 3);
    TContact phone;
    phone.kind = TContact::kPhone;
    phone.userName = "p1";
    phone.firstName = "Pia";
    // The company follows the name in brackets, so the expected line is "Name: Pia (Acme)".
    phone.company = "Acme";
    phone.numbers[0] = "030 1234";
    // Written in capitals while the call below passes "riva123"; the city is set to show that the
    // echo user's address stays out.
    TContact echo = Account("RIVA123", "", 3);
    echo.city = "Nowhere";
    struct TCase
    {
        const char* pszWhat;
        TTooltipRow row;
        const TContact* pContact;
        const char* pszCharge;
        const char* pszText;
    };
    // The rows are filled by position: kind, user name, destination, presence, then the SMS, chat,
    // number and globe flags. A field added in the middle of TTooltipRow would shift the meaning
    // of these cases.
    const TCase cases[] = {
        {"group header", {1, "Friends", "", false}, nullptr, "",
            "Show / hide the contacts in this group.\r\nRight-click to rename or delete this group."},
        {"most-used header", {3, "", "", false}, nullptr, "", ""},
        {"contact gone", {0, "x", "", false}, nullptr, "", ""},
        {"SMS mark", {0, "anna.b", "", true, true}, &anna, "", "Send an SMS message to Anna"},
        {"chat mark", {0, "anna.b", "", true, false, true}, &anna, "", "Chat with Anna"},
        {"number with a charge", {0, "anna.b", "", true, false, false, true}, &anna, "0.02 / Minute",
            "Call Anna on this number\n0.02 / Minute"},
        {"globe without a charge", {0, "anna.b", "", true, false, false, false, true}, &anna, "",
            "Call Anna on this number via Phone-to-phone"},
        {"away with forwarding and address", {0, "anna.b", "", true}, &anna, "",
            "Displayname: Anna\nUsername: anna.b\nStatus: Away with call forwarding\nAddress: Hauptstr. 1\nCity: Berlin"},
        {"offline: presence not shown", {0, "bo", "", false}, &bare, "", "Name: bo\nStatus: Offline"},
        {"online account", {0, "bo", "", true}, &bare, "", "Name: bo\nStatus: Online"},
        {"phone contact: no status label", {0, "p1", "", false}, &phone, "", "Name: Pia (Acme)\nOffline"},
        {"echo user: name and status only", {0, "RIVA123", "", true}, &echo, "", "Name: RIVA123\nStatus: Online"},
        {"most-used row of a contact", {2, "bo", "bo", true}, &bare, "", "Name: bo\nStatus: Online"},
        {"most-used number", {2, "", "+49 30 1234", false}, nullptr, "0.10 per call", "Number: +49 30 1234\n0.10 per call"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(BuildContactTooltip(c.row, c.pContact, c.pszCharge, "riva123"), c.pszText) << c.pszWhat;
}

} // namespace
} // namespace Zeq::Ng
