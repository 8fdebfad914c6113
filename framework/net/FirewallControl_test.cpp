/*
 * Pins down the fixed answers one by one, on a single object.
 */
#include "framework/net/FirewallControl.h"

#include <gtest/gtest.h>

namespace Zeq::Ng {
namespace {

// The main window's use: nothing is changed and nothing is shown.
TEST(FirewallControl, NoFirewallAnswers)
{
    CFirewallControl firewall;
    std::string sError;
    EXPECT_FALSE(firewall.Init(sError));
    // Spelled out rather than taken from kNoFirewallText, so that a change to the constant fails
    // here.
    EXPECT_EQ(sError, "CFirewallControl::Init - No firewall present");
    EXPECT_TRUE(firewall.IsApplicationAuthorized("/usr/bin/zeridarevo"));
    // The answer does not depend on the path, not even an empty one.
    EXPECT_TRUE(firewall.IsApplicationAuthorized(""));
    EXPECT_FALSE(firewall.AuthorizeApplication("/usr/bin/zeridarevo", "ZeriDarevo"));
    EXPECT_FALSE(firewall.IsFirewallEnabled());
    EXPECT_TRUE(firewall.AreExceptionsAllowed());
    EXPECT_TRUE(firewall.AllowExceptions());
    firewall.Cleanup();
}

} // namespace
} // namespace Zeq::Ng
