/*
 * Runs the folder functions on the real file system and checks the results with lstat. The
 * fixture's tests work in the program's data folder and clean up their user folders afterwards;
 * the others use a test folder of their own. Where a call must fail, the output string is mostly
 * filled beforehand to show that it is left alone.
 */
#include "ui/app/base/AppFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/Files.h"
#include "platform/TestFolder.h"
#include "util/RegistryKey.h"

namespace Zeq::Ng {
namespace {

bool Exists(const std::string& sPath)
{
    struct stat info {};
    return ::lstat(sPath.c_str(), &info) == 0;
}

// A failed lstat is reported with its path and leaves the mode at 0, which is no folder, so a test
// goes on without reading random data.
mode_t ModeOf(const std::string& sPath)
{
    struct stat info {};
    EXPECT_EQ(::lstat(sPath.c_str(), &info), 0) << sPath;
    return info.st_mode;
}

class AppFoldersTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(GetAppDataFolder(m_sData)); }
    void TearDown() override
    {
        // These are the names on disk, after encoding. A test that uses another user name has to
        // add its folder here.
        for (const char* sName : {"anna@example", "a%2Fb", "..a", "mike"})
            ShellDeleteFolder(m_sData + "/" + sName);
    }
    std::string m_sData;
};

TEST_F(AppFoldersTest, UserNamesBecomeFolderNamesInsideTheDataFolder)
{
    EXPECT_EQ(ModeOf(m_sData) & 0777, 0700u);
    // "a/b" must give one folder, not two levels, so its slash is encoded. "..a" only begins like
    // the parent folder and is an ordinary name, while ".." and "." are refused.
    const struct
    {
        const char* pszUser;
        const char* pszFolder; // nullptr: refused
    } cases[] = {
        {"anna*example", "anna@example"},
        {"a/b", "a%2Fb"},
        {"..a", "..a"},
        {"..", nullptr},
        {".", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        // A value no lookup would return, so a write on the refused path would show.
        std::string sPath = "unchanged";
        EXPECT_EQ(GetUserDataFolder(c.pszUser, sPath), c.pszFolder != nullptr) << c.pszUser;
        if (c.pszFolder == nullptr) {
            EXPECT_EQ(sPath, "unchanged");
            continue;
        }
        EXPECT_EQ(sPath, m_sData + "/" + c.pszFolder);
        EXPECT_TRUE(S_ISDIR(ModeOf(sPath)));
        EXPECT_EQ(ModeOf(sPath) & 0777, 0700u) << sPath;
    }
}

TEST_F(AppFoldersTest, AFileInTheFoldersPlaceIsNoFolder)
{
    std::string sError;
    ASSERT_TRUE(Platform::SaveFileAtomically(m_sData + "/mike", "not a folder", sError)) << sError;
    std::string sPath;
    EXPECT_FALSE(GetUserDataFolder("mike", sPath));
    // The file is removed at once because the sub-folder test needs a folder with this name.
    ASSERT_EQ(::unlink((m_sData + "/mike").c_str()), 0);
}

TEST_F(AppFoldersTest, SubFoldersLieBelowTheUsersFolder)
{
    std::string sPath;
    ASSERT_TRUE(GetUserSubFolder("mike", "\\Recordings\\", sPath));
    EXPECT_EQ(sPath, m_sData + "/mike/Recordings");
    EXPECT_TRUE(S_ISDIR(ModeOf(sPath)));
    ASSERT_TRUE(GetUserSubFolder("mike", "Chat\\Pictures", sPath));
    EXPECT_EQ(sPath, m_sData + "/mike/Chat/Pictures");
    // The first climbs out once its backslashes become slashes. The second enters a, then goes up
    // twice and so ends above the user's folder. The last two have nothing left after trimming.
    for (const char* pszSub : {"..\\..\\x", "a/../../x", "\\", ""}) {
        sPath = "unchanged";
        EXPECT_FALSE(GetUserSubFolder("mike", pszSub, sPath)) << pszSub;
        EXPECT_EQ(sPath, "unchanged");
    }
}

TEST(AppFolders, EnsureFolderExistsMakesParentsAndRefusesRelativePaths)
{
    Platform::CTestFolder folder;
    EXPECT_TRUE(EnsureFolderExists(folder / "a/b/c"));
    // Parents made along the way get the same mode as the data folder.
    EXPECT_EQ(ModeOf(folder / "a/b") & 0777, 0700u);
    // A folder that already exists counts as success, so callers may ask again.
    EXPECT_TRUE(EnsureFolderExists(folder / "a/b/c"));
    EXPECT_FALSE(EnsureFolderExists("relative/folder"));
    EXPECT_FALSE(EnsureFolderExists(""));
}

TEST(AppFolders, DeletingATreeKeepsTheFolderAndFollowsNoLink)
{
    Platform::CTestFolder folder;
    std::string sError;
    const std::string sTree = folder / "tree";
    // Lies beside the tree, not in it, and is reached only through the link made below. Its file
    // would be lost if the deletion followed that link.
    const std::string sOutside = folder / "outside";
    ASSERT_TRUE(EnsureFolderExists(sTree + "/sub/deeper"));
    ASSERT_TRUE(EnsureFolderExists(sOutside));
    ASSERT_TRUE(Platform::SaveFileAtomically(sTree + "/sub/deeper/file", "x", sError)) << sError;
    ASSERT_TRUE(Platform::SaveFileAtomically(sTree + "/top", "x", sError)) << sError;
    ASSERT_TRUE(Platform::SaveFileAtomically(sOutside + "/kept", "x", sError)) << sError;
    ASSERT_EQ(::symlink(sOutside.c_str(), (sTree + "/link").c_str()), 0);

    // True also means that the link itself is gone, since anything left in the folder gives false.
    EXPECT_TRUE(DeleteFolderTree(sTree));
    EXPECT_TRUE(S_ISDIR(ModeOf(sTree)));
    EXPECT_FALSE(Exists(sTree + "/sub"));
    EXPECT_FALSE(Exists(sTree + "/top"));
    EXPECT_TRUE(Exists(sOutside + "/kept"));
    // A missing folder is a failure, not an already empty one.
    EXPECT_FALSE(DeleteFolderTree(folder / "missing"));
}

} // namespace
} // namespace Zeq::Ng
