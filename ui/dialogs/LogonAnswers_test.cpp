/*
 * Pins the exact text of the newsletter body and the refusal of addresses holding ';', '=' or
 * both.
 */
#include "ui/dialogs/LogonAnswers.h"

#include <gtest/gtest.h>

namespace Zeq::Ng {
namespace {

TEST(LogonAnswersTest, TheNewsletterBodyNamesAddressProductBrandAndDomainAndRefusesFieldSeparators)
{
    std::string sBody;
    ASSERT_TRUE(MakeNewsletterBody("new.user@example.org", 3, 12, "zeridarevo.test", sBody));
    EXPECT_EQ(sBody, "email adres=new.user@example.org;qevproduct=3;brand=12;domain=zeridarevo.test");
    for (const char* pszAddress : {"a;b=c@x.org", "a;b@x.org", "a=b@x.org"}) {
        // A known value beforehand shows that a refusal leaves the output string as it was.
        std::string sRefused = "unchanged";
        EXPECT_FALSE(MakeNewsletterBody(pszAddress, 3, 12, "zeridarevo.test", sRefused)) << pszAddress;
        EXPECT_EQ(sRefused, "unchanged");
    }
}

} // namespace
} // namespace Zeq::Ng
