/*
 * Checks which source supplies the password and which file modes are accepted. The steps of the
 * single test build on one another: neither source, then a file under four modes, then the
 * variable with that file still in place.
 */
#include "framework/config/DatabasePassword.h"

#include "platform/TestFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace Zeq::Ng::Configuration {
namespace {

TEST(DatabasePassword, ComesFromTheEnvironmentOrAPrivateFile)
{
    Platform::CTestFolder folder;
    folder.UseForXdgFolders();
    unsetenv(kDatabasePasswordVariable);
    // The old value shows that the call itself empties the string.
    std::string sPassword = "stale";
    std::string sError;
    EXPECT_TRUE(ReadDatabasePassword(sPassword, sError));
    EXPECT_EQ(sPassword, "") << "no file, no variable: no password";

    const std::string sPath = folder.Path() + "/config/ZeriDarevo/" + kDatabasePasswordFile;
    // The semicolon and equals sign must come back unchanged, and the second line must not appear.
    std::ofstream(sPath) << "s3cret;PWD=x\nsecond line\n";
    struct Case
    {
        mode_t mode;
        bool bAccepted;
    };
    // One read bit for the group or for others is enough to refuse the file.
    for (const Case& c : {Case {0600, true}, Case {0400, true}, Case {0640, false}, Case {0604, false}}) {
        ASSERT_EQ(chmod(sPath.c_str(), c.mode), 0);
        sPassword.clear();
        EXPECT_EQ(ReadDatabasePassword(sPassword, sError), c.bAccepted) << std::oct << c.mode;
        EXPECT_EQ(sPassword, c.bAccepted ? "s3cret;PWD=x" : "") << std::oct << c.mode;
    }

    // The file still has mode 0604 from the last case and would be refused, so success here proves
    // that the variable is consulted first.
    setenv(kDatabasePasswordVariable, "from-environment", 1);
    EXPECT_TRUE(ReadDatabasePassword(sPassword, sError));
    EXPECT_EQ(sPassword, "from-environment");
    unsetenv(kDatabasePasswordVariable);
}

} // namespace
} // namespace Zeq::Ng::Configuration
