/*
 * Resolves the four folders against a temporary root and then looks at the disk: paths are
 * compared with the expected ones and permission bits are read back with stat. Each test points
 * the XDG variables into its own root before its first lookup, and two of them then change single
 * variables to reach the fallbacks.
 */
#include "platform/Folders.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/TestEnvironment.h"
#include "platform/TestFolder.h"

namespace Zeq::Platform {
namespace {

// Only the nine permission bits, without file type, set-id or sticky bits. A failed stat fails the
// test, and the zeroed info then yields 0.
mode_t ModeOf(const std::string& sPath)
{
    struct stat info
    {
    };
    EXPECT_EQ(stat(sPath.c_str(), &info), 0) << sPath;
    return info.st_mode & 0777;
}

TEST(Folders, ComeFromTheXdgVariablesAndAreCreated0700)
{
    CTestFolder root;
    root.UseForXdgFolders();
    const struct
    {
        EFolder eFolder;
        std::string sExpected;
    } cases[] = {
        {EFolder::Data, root / "data/ZeriDarevo"},
        {EFolder::State, root / "state/ZeriDarevo"},
        {EFolder::Config, root / "config/ZeriDarevo"},
        {EFolder::Runtime, root / "runtime"},
    };
    for (const auto& c : cases) {
        std::string sPath, sError;
        ASSERT_TRUE(GetFolder(c.eFolder, sPath, sError)) << GetFolderName(c.eFolder) << ": " << sError;
        EXPECT_EQ(sPath, c.sExpected);
        EXPECT_EQ(ModeOf(sPath), 0700u) << sPath;
    }
    // The base folder above ours is checked too, since missing parents must get the same mode.
    EXPECT_EQ(ModeOf(root / "data"), 0700u);
}

TEST(Folders, ThePathAloneIsTheSameAndCreatesNothing)
{
    CTestFolder root;
    root.UseForXdgFolders();
    CTestEnvironment environment;
    environment.Unset("XDG_RUNTIME_DIR");
    // State has to come before Runtime: the runtime folder lies inside it here, so creating
    // Runtime first would make State exist before its own check.
    for (EFolder eFolder : {EFolder::Data, EFolder::State, EFolder::Config, EFolder::Runtime}) {
        std::string sPath, sCreated, sError;
        ASSERT_TRUE(GetFolderPath(eFolder, sPath, sError)) << GetFolderName(eFolder) << ": " << sError;
        EXPECT_NE(access(sPath.c_str(), F_OK), 0) << sPath;
        ASSERT_TRUE(GetFolder(eFolder, sCreated, sError)) << sError;
        EXPECT_EQ(sPath, sCreated);
    }
    EXPECT_EQ(ModeOf(root / "state/ZeriDarevo"), 0700u);
}

TEST(Folders, RelativeOrMissingVariablesFallBackToTheHomeFolder)
{
    CTestFolder root;
    root.UseForXdgFolders();
    CTestEnvironment environment;
    environment.Set("HOME", root.Path());
    // A relative value counts as unset, so Data must land under HOME and not below the working
    // directory.
    environment.Set("XDG_DATA_HOME", "relative/data");
    environment.Unset("XDG_CONFIG_HOME");
    environment.Unset("XDG_RUNTIME_DIR");
    std::string sPath, sError;
    ASSERT_TRUE(GetFolder(EFolder::Data, sPath, sError)) << sError;
    EXPECT_EQ(sPath, root / ".local/share/ZeriDarevo");
    ASSERT_TRUE(GetFolder(EFolder::Config, sPath, sError)) << sError;
    EXPECT_EQ(sPath, root / ".config/ZeriDarevo");
    ASSERT_TRUE(GetFolder(EFolder::Runtime, sPath, sError)) << sError;
    // The state variable still points into the root, so "run" appears there and not under
    // .local/state.
    EXPECT_EQ(sPath, root / "state/ZeriDarevo/run");
    EXPECT_EQ(ModeOf(sPath), 0700u);
}

TEST(Folders, AnExistingFolderIsTightenedAndOneOfAnotherUserRefused)
{
    CTestFolder root;
    root.UseForXdgFolders();
    std::string sPath, sError;
    ASSERT_TRUE(GetFolder(EFolder::Data, sPath, sError)) << sError;
    ASSERT_EQ(chmod(sPath.c_str(), 0755), 0);
    ASSERT_TRUE(GetFolder(EFolder::Data, sPath, sError)) << sError;
    EXPECT_EQ(ModeOf(sPath), 0700u);
    // Giving a folder away normally needs privileges; without them only the refusal is skipped, as
    // the tightening has been checked by now.
    if (chown(sPath.c_str(), 65534, 65534) != 0)
        GTEST_SKIP() << "cannot give a folder to another user here";
    EXPECT_FALSE(GetFolder(EFolder::Data, sPath, sError));
    EXPECT_NE(sError.find("another user"), std::string::npos) << sError;
}

TEST(Folders, AFileInTheWayIsReported)
{
    CTestFolder root;
    // A plain file takes the name of the state base folder, so nothing can be created below it.
    FILE* pFile = fopen((root / "state").c_str(), "w");
    ASSERT_NE(pFile, nullptr);
    fclose(pFile);
    root.UseForXdgFolders();
    std::string sPath, sError;
    EXPECT_FALSE(GetFolder(EFolder::State, sPath, sError));
    EXPECT_NE(sError.find("state"), std::string::npos) << sError;
}

} // namespace
} // namespace Zeq::Platform
