/*
 * Formats the newsletter request's body from the address and the product data, leaving sBody
 * untouched when it refuses an address.
 */
#include "ui/dialogs/LogonAnswers.h"

#include "client/kernel/TextFormat.h"

namespace Zeq::Ng {

bool MakeNewsletterBody(
    const std::string& sEmail, int iQevProduct, int iBrand, const std::string& sDomain, std::string& sBody)
{
    if (sEmail.find_first_of(";=") != std::string::npos)
        return false;
    sBody = FormatTextWith("email adres=%s;qevproduct=%d;brand=%d;domain=%s", sEmail, iQevProduct, iBrand, sDomain);
    return true;
}

} // namespace Zeq::Ng
