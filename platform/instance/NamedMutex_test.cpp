/*
 * Exercises the named mutex through its lock files: how names map to file names, that one object
 * at a time owns a mutex, that waits run out, and that a killed owner's mutex passes on. The
 * fixture redirects the runtime folder into a test folder first. Rivals are two objects in one
 * process, since each object waits like a process of its own, and a real child process where the
 * owner has to be killed.
 */
#include "platform/instance/NamedMutex.h"

#include "platform/TestChild.h"
#include "platform/TestFolder.h"
#include "platform/TickSource.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <thread>

namespace Zeq::Platform {
namespace {

// Each reading is a second later than the one before, so a timed wait runs
// out after a few attempts whatever the machine's speed.
class CRacingTickSource : public ITickSource
{
public:
    uint64_t GetBootMilliseconds() const override { return m_uiNowMs += 1000; }
    uint64_t GetMonotonicMilliseconds() const override { return m_uiNowMs += 1000; }

private:
    // Mutable because the const getters move the time on. Both clocks share it, so a wait of 18000
    // ms is over 18 readings after the one it started from.
    mutable std::atomic<uint64_t> m_uiNowMs {0};
};

class NamedMutexTest : public ::testing::Test
{
protected:
    // Must happen before a test opens a mutex, or the lock files would land in the user's real
    // runtime folder.
    NamedMutexTest() { m_folder.UseForXdgFolders(); }
    CTestFolder m_folder;
};

TEST(NamedMutexNames, FileNamesStayInsideTheFolder)
{
    // In "../x" both dots and the slash are escaped, so no name can climb out of the folder. The
    // last case is one accented letter of two UTF-8 bytes, each escaped on its own.
    const std::pair<const char*, const char*> cases[] = {
        {"ZeriDarevoRunning", "ZeriDarevoRunning.lock"},
        {"ZeriDarevo Running", "ZeriDarevo%20Running.lock"},
        {"../x", "%2E%2E%2Fx.lock"},
        {"a_b-c\xC3\xA9", "a_b-c%C3%A9.lock"},
    };
    for (const auto& [pszName, pszFile] : cases)
        EXPECT_EQ(MakeMutexFileName(pszName), pszFile) << pszName;
}

TEST_F(NamedMutexTest, OneOwnerAtATimeAndATimedWaitEnds)
{
    std::string sError;
    CNamedMutex first;
    CNamedMutex second;
    ASSERT_TRUE(first.Open("ZeriDarevo Running", sError)) << sError;
    ASSERT_TRUE(second.Open("ZeriDarevo Running", sError)) << sError;
    EXPECT_EQ(first.GetPath(), m_folder.Path() + "/runtime/ZeriDarevo/ZeriDarevo%20Running.lock");
    struct stat info {};
    ASSERT_EQ(stat(first.GetPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((m_folder.Path() + "/runtime/ZeriDarevo").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    EXPECT_EQ(first.Wait(0), CNamedMutex::EWait::Owned);
    // Owning again is not counted: the single Release below is enough to let the second object in.
    EXPECT_EQ(first.Wait(0), CNamedMutex::EWait::Owned);
    EXPECT_EQ(second.Wait(0), CNamedMutex::EWait::TimedOut);
    {
        CRacingTickSource clock;
        CScopedTickSource scoped(clock);
        EXPECT_EQ(second.Wait(18000), CNamedMutex::EWait::TimedOut);
    }
    first.Release();
    EXPECT_EQ(second.Wait(0), CNamedMutex::EWait::Owned);
    EXPECT_EQ(first.Wait(0), CNamedMutex::EWait::TimedOut);
    // Closing ends the ownership, as the end of its process does.
    second.Close();
    EXPECT_EQ(first.Wait(0), CNamedMutex::EWait::Owned);
    // A closed object has no file to lock, which is Failed and not TimedOut.
    EXPECT_EQ(second.Wait(0), CNamedMutex::EWait::Failed);

    CNamedMutex other;
    ASSERT_TRUE(other.Open("ZeriDarevoRunning", sError));
    EXPECT_EQ(other.Wait(0), CNamedMutex::EWait::Owned);
}

TEST_F(NamedMutexTest, NamesOutsideTheLimitsAreRefused)
{
    std::string sError;
    CNamedMutex mutex;
    EXPECT_FALSE(mutex.Open("", sError));
    EXPECT_FALSE(mutex.Open(std::string(CNamedMutex::kMaxNameLength + 1, 'x'), sError));
    EXPECT_FALSE(sError.empty());
    // The longest name in its worst form: 80 slashes become 240 characters, 245 with ".lock",
    // still within the 255 bytes Linux file systems commonly allow for a file name.
    EXPECT_TRUE(mutex.Open(std::string(CNamedMutex::kMaxNameLength, '/'), sError)) << sError;
}

TEST_F(NamedMutexTest, AWaiterGetsTheMutexOfAProcessKilledWhileItWaits)
{
    int owned[2];
    ASSERT_EQ(pipe(owned), 0);
    CTestChild owner([&] {
        std::string sChildError;
        CNamedMutex mutex;
        if (!mutex.Open("ZeriDarevo Running", sChildError) || mutex.Wait(0) != CNamedMutex::EWait::Owned)
            return 1;
        if (write(owned[1], "o", 1) != 1)
            return 2;
        for (;;)
            pause();
    });
    // With the parent's write end closed, a child that exits early makes the read below return 0
    // instead of blocking forever.
    close(owned[1]);
    ASSERT_TRUE(owner.Go());
    char c = 0;
    ASSERT_EQ(read(owned[0], &c, 1), 1);
    close(owned[0]);

    std::string sError;
    CNamedMutex mutex;
    ASSERT_TRUE(mutex.Open("ZeriDarevo Running", sError)) << sError;
    // Shows that the child still owns the mutex, so the later Owned can only come from its death.
    EXPECT_EQ(mutex.Wait(0), CNamedMutex::EWait::TimedOut);
    // Killed at some moment of the wait, or before it began: either way the
    // wait ends owning the mutex.
    std::thread killer([&] { kill(owner.Pid(), SIGKILL); });
    EXPECT_EQ(mutex.Wait(18000), CNamedMutex::EWait::Owned);
    killer.join();
    // 128 + 9 = 137 means ended by the signal, not by returning 1 or 2.
    EXPECT_EQ(owner.Wait(), 128 + SIGKILL);
}

} // namespace
} // namespace Zeq::Platform
