/*
 * Checks the parsing of kernel releases against a table and then gathers the facts on the machine
 * that runs the test. The second test expects a client that is not logged on, so it covers the
 * case without a connection method.
 */
#include "ui/app/ErrorReportFacts.h"

#include <string>

#include <gtest/gtest.h>

namespace Zeq::Ng {
namespace {

TEST(ErrorReportFacts, KernelReleases)
{
    // The numbers of a rejected release are placeholders; the loop compares them only when bParsed
    // is true.
    const struct
    {
        const char* pszRelease;
        bool bParsed;
        int32_t iMajor, iMinor, iPatch;
    } cases[] = {
        {"6.1.0-13-amd64", true, 6, 1, 0},
        {"5.15.167.4-microsoft-standard-WSL2", true, 5, 15, 167},
        {"4.19.0", true, 4, 19, 0},
        {"6.1", false, 0, 0, 0},
        {"6..1", false, 0, 0, 0},
        {"-6.1.0", false, 0, 0, 0},
        {"", false, 0, 0, 0},
        {"99999999999.1.0", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // No accepted release can give -1, so finding it afterwards shows that a failed parse did
        // not write the output.
        int32_t iMajor = -1, iMinor = -1, iPatch = -1;
        EXPECT_EQ(ParseKernelRelease(c.pszRelease, iMajor, iMinor, iPatch), c.bParsed) << c.pszRelease;
        if (c.bParsed) {
            EXPECT_EQ(iMajor, c.iMajor) << c.pszRelease;
            EXPECT_EQ(iMinor, c.iMinor) << c.pszRelease;
            EXPECT_EQ(iPatch, c.iPatch) << c.pszRelease;
        } else {
            EXPECT_EQ(iMajor, -1) << "left alone: " << c.pszRelease;
        }
    }
}

TEST(ErrorReportFacts, TheMachineIsDescribedAndReportsGoOverHttps)
{
    const TErrorReportFacts facts = GatherErrorReportFacts();
    EXPECT_FALSE(facts.sComputerName.empty());
    // Holds without a working name lookup too, since a failed one gives "Unresolved".
    EXPECT_FALSE(facts.sComputerAddress.empty());
    EXPECT_TRUE(facts.bOsVersion);
    EXPECT_TRUE(facts.bUpTime);
    EXPECT_GT(facts.dTotalVirtualMiB, 0);
    EXPECT_GT(facts.dAvailableVirtualMiB, 0);
    EXPECT_LE(facts.dAvailableVirtualMiB, facts.dTotalVirtualMiB);
    EXPECT_GE(facts.iSecondsSinceStart, 0);
    // The form "2001-02-03 04:05:06" has 19 characters; an empty text from a failed format would
    // not pass.
    EXPECT_EQ(facts.sClientStart.size(), 19u) << facts.sClientStart;
    EXPECT_FALSE(facts.bLoggedOn);
    EXPECT_TRUE(facts.sConnectionMethod.empty());
    EXPECT_EQ(GetSecureReportHostUrl().rfind("https://", 0), 0u) << GetSecureReportHostUrl();
}

} // namespace
} // namespace Zeq::Ng
