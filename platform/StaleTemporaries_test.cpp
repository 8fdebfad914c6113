#include "platform/StaleTemporaries.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/Files.h"
#include "platform/TestFolder.h"

namespace Zeq::Platform {
namespace {

bool Exists(const std::string& sPath)
{
    struct stat info {};
    return ::lstat(sPath.c_str(), &info) == 0;
}

void MakeFile(const std::string& sPath, mode_t mode)
{
    const int iFd = ::open(sPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    ASSERT_GE(iFd, 0) << sPath;
    ASSERT_EQ(::fchmod(iFd, mode), 0);
    ::close(iFd);
}

// What a save killed before its rename leaves goes; everything that only
// looks alike stays: other modes, other names, links, folders, and files
// deeper than asked.
TEST(StaleTemporaries, OnlyWhatAKilledSaveLeftIsRemoved)
{
    CTestFolder folder;
    ASSERT_EQ(::mkdir((folder / "alice").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((folder / "alice/deeper").c_str(), 0700), 0);
    struct Case
    {
        std::string sName;
        mode_t mode;
        bool bRemoved;
    };
    const Case cases[] = {
        {"History_alice.dat.Ab12Cd", 0600, true},
        {"alice/ChatHistory_bob.xml.zzzzzz", 0600, true},
        {"account.key.000000", 0600, true},
        {"alice/deeper/MostUsedContacts.dat.Ab12Cd", 0600, false},
        {"History_alice.dat", 0600, false},
        {"History_alice.dat.Ab12C", 0600, false},
        {"History_alice.dat.Ab12Cde", 0600, false},
        {"History_alice.dat.Ab-2Cd", 0600, false},
        {"History_alice.dat.Ab12Cd.keep", 0600, false},
        {"photo.png.Ab12Cd", 0600, false},
        {".dat.Ab12Cd", 0600, false},
        {"SpeedDial_a.dat.Ab12Cd", 0644, false},
    };
    for (const Case& c : cases)
        MakeFile(folder / c.sName, c.mode);
    // A link that looks like one points at a file that must stay.
    MakeFile(folder / "target.dat", 0600);
    ASSERT_EQ(::symlink((folder / "target.dat").c_str(), (folder / "link.dat.Ab12Cd").c_str()), 0);
    ASSERT_EQ(::mkdir((folder / "folder.dat.Ab12Cd").c_str(), 0700), 0);

    std::vector<std::string> removed;
    RemoveStaleTemporaries(folder.Path(), 1, removed);
    for (const Case& c : cases)
        EXPECT_EQ(Exists(folder / c.sName), !c.bRemoved) << c.sName;
    EXPECT_TRUE(Exists(folder / "link.dat.Ab12Cd"));
    EXPECT_TRUE(Exists(folder / "target.dat"));
    EXPECT_TRUE(Exists(folder / "folder.dat.Ab12Cd"));
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<std::string> {folder / "History_alice.dat.Ab12Cd", folder / "account.key.000000",
                           folder / "alice/ChatHistory_bob.xml.zzzzzz"}));
    RemoveStaleTemporaries(folder.Path() + "/missing", 1, removed);
    EXPECT_EQ(removed.size(), 3u);
}

// The temporary file of a real save that never reached its rename is one
// of them.
TEST(StaleTemporaries, AnUnfinishedAtomicSaveIsCleared)
{
    CTestFolder folder;
    std::string sError;
    ASSERT_TRUE(SaveFileAtomically(folder / "History_a.dat", "old", sError)) << sError;
    std::vector<std::string> removed;
    {
        CAtomicFileWriter writer;
        ASSERT_TRUE(writer.Open(folder / "History_a.dat", sError)) << sError;
        ASSERT_TRUE(writer.Write("new", sError));
        // As if killed here: the file stays while the writer lives.
        RemoveStaleTemporaries(folder.Path(), 0, removed);
    }
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].rfind(folder / "History_a.dat.", 0), 0u) << removed[0];
    std::string sContent;
    ASSERT_TRUE(ReadWholeFile(folder / "History_a.dat", sContent, sError));
    EXPECT_EQ(sContent, "old");
}

} // namespace
} // namespace Zeq::Platform
