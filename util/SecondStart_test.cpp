/*
 * Checks the detector end to end with real sockets, pool threads and forked children that act as
 * other instances. The fixture sets up a test folder and a running pool; CListener counts calls
 * under a mutex, so the test thread can wait for calls made on a detector thread. The final counts
 * are read after StopAll, when no detector thread is left to raise them.
 */
#include "util/SecondStart.h"

#include "framework/core/ThreadPool.h"
#include "platform/TestFolder.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Zeq::Ng::SecondApplicationStartDetector {
namespace {

class CListener : public ISecondApplicationStartDetector
{
public:
    void OnSecondApplicationStart(CDetector*, intptr_t iUserValue) override
    {
        std::lock_guard lock(m_mutex);
        ++m_iCalls;
        m_iLastValue = iUserValue;
        m_changed.notify_all();
    }
    bool WaitForCalls(int iCalls)
    {
        std::unique_lock lock(m_mutex);
        // The count is kept, so a call that came before the wait is seen too; 20 seconds bound a
        // failing test.
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_iCalls >= iCalls; });
    }
    int Calls()
    {
        std::lock_guard lock(m_mutex);
        return m_iCalls;
    }
    intptr_t LastValue()
    {
        std::lock_guard lock(m_mutex);
        return m_iLastValue;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_iCalls = 0;
    intptr_t m_iLastValue = 0;
};

class SecondStartTest : public ::testing::Test
{
protected:
    SecondStartTest()
    {
        m_folder.UseForXdgFolders();
        CThreadPool::GetInstance().Init();
    }
    // No detector thread outlives the test, and the process-wide pool takes jobs again after it.
    ~SecondStartTest() override
    {
        CThreadPool::GetInstance().StopAll();
        CThreadPool::GetInstance().Init();
    }

    // Destroyed after the destructor body, so the folder object outlives the detector threads,
    // which unlink their sockets as they end.
    Platform::CTestFolder m_folder;
};

TEST_F(SecondStartTest, SignalReachesTheDetectorOfItsLabelOnlyAndNothingAfterStop)
{
    EXPECT_EQ(MakeEventName("Alpha"), "Alpha has been started {122DA47B-821F-4385-82CC-97B87D12118D}");
    // The second instance, made before any detector thread runs; it signals
    // once it reads its go.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
        // Without this the child would hold the write end itself, and its read could not end if
        // the parent quit early.
        close(go[1]);
        char c = 0;
        _exit(read(go[0], &c, 1) == 1 && Signal("Alpha") ? 0 : 1);
    }
    close(go[0]);

    CListener alpha;
    CListener beta;
    CDetector* pAlpha = nullptr;
    CDetector* pBeta = nullptr;
    ASSERT_TRUE(Start(&alpha, 11, pAlpha, "Alpha"));
    ASSERT_TRUE(Start(&beta, 22, pBeta, "Beta"));
    CDetector* pSecond = nullptr;
    // The label's socket is already bound, so this Start fails and leaves its pointer null.
    EXPECT_FALSE(Start(&alpha, 33, pSecond, "Alpha"));
    EXPECT_EQ(pSecond, nullptr);

    ASSERT_EQ(write(go[1], "g", 1), 1);
    close(go[1]);
    int iStatus = 0;
    ASSERT_EQ(waitpid(pid, &iStatus, 0), pid);
    EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0);
    ASSERT_TRUE(alpha.WaitForCalls(1));
    EXPECT_EQ(alpha.LastValue(), 11);

    ASSERT_TRUE(Signal("Beta"));
    ASSERT_TRUE(beta.WaitForCalls(1));
    EXPECT_EQ(beta.LastValue(), 22);
    EXPECT_EQ(alpha.Calls(), 1);
    EXPECT_FALSE(Signal("Gamma"));

    Stop(pAlpha);
    EXPECT_EQ(pAlpha, nullptr);
    // The result is not checked: the detector thread may or may not have closed its socket yet.
    Signal("Alpha");
    Stop(pBeta);
    // Waits for both detector threads to end.
    CThreadPool::GetInstance().StopAll();
    EXPECT_EQ(alpha.Calls(), 1);
    EXPECT_EQ(beta.Calls(), 1);
    // The detector's destructor has closed and unlinked the socket by now.
    EXPECT_FALSE(Signal("Alpha"));
}

TEST_F(SecondStartTest, SocketLeftByAnInstanceThatDiedIsTakenOver)
{
    CListener listener;
    // A child ends without stopping its detector, as a killed instance does.
    const pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
        CDetector* pChild = nullptr;
        // _exit runs no destructors, so the socket's path stays in the folder with nobody bound to
        // it.
        _exit(Start(&listener, 0, pChild, "Gone") ? 0 : 1);
    }
    int iStatus = 0;
    ASSERT_EQ(waitpid(pid, &iStatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0);
    EXPECT_FALSE(Signal("Gone"));

    CDetector* pDetector = nullptr;
    ASSERT_TRUE(Start(&listener, 5, pDetector, "Gone"));
    ASSERT_TRUE(Signal("Gone"));
    ASSERT_TRUE(listener.WaitForCalls(1));
    Stop(pDetector);
    CThreadPool::GetInstance().StopAll();
}

} // namespace
} // namespace Zeq::Ng::SecondApplicationStartDetector
