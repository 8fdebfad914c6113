// Data sessions between two headless peers through the loopback service:
// chats, the peer version a display-picture session asks for, and files
// sent over a chat session. Every wait is bounded.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "testing/integration/LoopbackService.h"
#include "util/FileVersion.h"
#include "util/VersionNumber.h"

namespace Zeq::Testing {
namespace {

// The sessions' window messages (WM_APP+7) the peers print.
constexpr const char* kPrepared = "WM_APP+7 1 ";
constexpr const char* kEnded = "WM_APP+7 2 ";
constexpr const char* kFailed = "WM_APP+7 6 ";
constexpr const char* kReleased = "WM_APP+7 7 ";
constexpr const char* kChatData = "WM_APP+7 101 ";
constexpr const char* kOther = "WM_APP+7 103 ";

// Connected (3), or Active (4) once keep-alives confirm the direct path.
bool IsConnected(const std::string& sLine)
{
    return sLine.starts_with("WM_APP+7 3 ") || sLine.starts_with("WM_APP+7 4 ");
}

std::vector<char> ReadAll(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class LoopbackChatTest : public CLoopbackServiceTest
{
protected:
    // Alice and Bob logged on over UDP, each with its public address.
    void SetUp() override
    {
        CLoopbackServiceTest::SetUp();
        m_pAlice = &LogOn("alice", "secret", LoopbackAddress(21));
        m_pBob = &LogOn("bob", "hunter2", LoopbackAddress(22));
    }
    // The line of the first session message from uiFrom on whose code is
    // sCode and that holds sPart; its index or -1.
    static int WaitForSession(CChildProcess& peer, const std::string& sCode, const std::string& sPart, int iFrom)
    {
        const int iLine = peer.WaitFor(
            [&](const std::string& sLine) {
                return sLine.starts_with(sCode) && sLine.find(sPart) != std::string::npos;
            },
            static_cast<size_t>(iFrom));
        if (iLine < 0)
            ADD_FAILURE() << "no \"" << sCode << "... " << sPart << "\":\n" << Dump(peer);
        return iLine;
    }
    // Alice opens a chat with Bob and says hello; he accepts it and reads
    // it. The lines from which each waits next.
    void OpenChat(int& iAlice, int& iBob)
    {
        iAlice = static_cast<int>(m_pAlice->Lines().size());
        iBob = static_cast<int>(m_pBob->Lines().size());
        m_pAlice->Send("chat bob hello");
        // Bob hears of the set-up with its request, of a chat session.
        iBob = WaitForSession(*m_pBob, kPrepared, " kind 3 message 301", iBob);
        ASSERT_GE(iBob, 0);
        m_pBob->Send("accept");
        iAlice = m_pAlice->WaitFor(IsConnected, static_cast<size_t>(iAlice));
        iBob = m_pBob->WaitFor(IsConnected, static_cast<size_t>(iBob));
        ASSERT_GE(iAlice, 0) << Dump(*m_pAlice);
        ASSERT_GE(iBob, 0) << Dump(*m_pBob);
        iBob = WaitForSession(*m_pBob, kChatData, " message 310 text hello", iBob);
        ASSERT_GE(iBob, 0);
    }
    // A file of the size with bytes that differ from block to block.
    std::filesystem::path MakeFile(const std::string& sName, size_t uiSize)
    {
        const std::filesystem::path folder = m_folder / "out";
        std::filesystem::create_directories(folder);
        const std::filesystem::path path = folder / sName;
        std::vector<char> bytes(uiSize);
        for (size_t i = 0; i < uiSize; ++i)
            bytes[i] = static_cast<char>((i * 7 + i / 8192) & 0xFF);
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(uiSize));
        return path;
    }
    // Bob's save folder, named to him.
    std::filesystem::path SaveFolder()
    {
        const std::filesystem::path folder = m_folder / "saved";
        std::filesystem::create_directories(folder);
        m_pBob->Send("savefolder " + folder.string());
        return folder;
    }

    CChildProcess* m_pAlice = nullptr;
    CChildProcess* m_pBob = nullptr;
};

TEST_F(LoopbackChatTest, AChatCarriesLinesBothWaysAndEndsOnBothSides)
{
    int iAlice = 0;
    int iBob = 0;
    ASSERT_NO_FATAL_FAILURE(OpenChat(iAlice, iBob));
    m_pBob->Send("chat alice hi there");
    EXPECT_GE(WaitForSession(*m_pAlice, kChatData, " text hi there", iAlice), 0);

    // Alice closes the chat: ended here for her, by the peer for Bob, and
    // both give the call id back after the cleanup delay.
    m_pAlice->Send("endchat bob");
    EXPECT_GE(ExpectInOrder(*m_pAlice, {kEnded, " end 1 side 4", kReleased}, iAlice), 0);
    EXPECT_GE(ExpectInOrder(*m_pBob, {kEnded, " end 1 side 5", kReleased}, iBob), 0);
}

TEST_F(LoopbackChatTest, ARejectedChatEndsOnBothSidesAndDeliversNothing)
{
    const int iAlice = static_cast<int>(m_pAlice->Lines().size());
    m_pAlice->Send("chat bob hello");
    const int iBob = WaitForSession(*m_pBob, kPrepared, " kind 3 ", 0);
    ASSERT_GE(iBob, 0);
    m_pBob->Send("reject");
    EXPECT_GE(ExpectInOrder(*m_pBob, {kEnded, " end 24 side 4", kReleased}, iBob), 0);
    EXPECT_GE(ExpectInOrder(*m_pAlice, {kEnded, " end 24 side 5", kReleased}, iAlice), 0);
    EXPECT_EQ(Count(*m_pBob, kChatData), 0);
}

// Two copies of the program take each other's display pictures: its own
// version is no lower than the lowest a picture session takes from a peer.
TEST(LoopbackClientVersionTest, TheProgramIsNewEnoughForItsOwnPictureSessions)
{
    Zeq::Ng::CFileVersion version(kClientProgram);
    Zeq::Ng::CVersionNumber number;
    ASSERT_TRUE(version.GetProductVersionNumber(number));
    EXPECT_GE(number, Zeq::Ng::CVersionNumber("4.1 build 462")) << number.Format();
}

TEST_F(LoopbackChatTest, ADisplayPictureSessionNeedsAPeerOfAtLeast4_1_462)
{
    // Carol runs 4.1.461, Alice and Bob 4.1.462.
    CChildProcess& carol = LogOn("carol", "pass", LoopbackAddress(23), kOldPeerProgram);
    ASSERT_FALSE(HasFatalFailure());
    struct TCase
    {
        const char* pszCase;
        CChildProcess* pAsker;
        const char* pszAnswerer;
        CChildProcess* pAnswerer;
        // The answerer hears of the request and accepts it.
        bool bAnswererAsked;
        // What the asker sees last: empty for a session that connects.
        std::vector<std::string> askerLines;
    };
    const TCase cases[] = {
        // The answerer refuses an older asker at once.
        {"older asker", &carol, "alice", m_pAlice, false, {kEnded, " end 45 side 5", " message 302 result 30 cause 45"}},
        // The asker ends with an older answerer's response.
        {"older answerer", m_pAlice, "carol", &carol, true, {kFailed, kEnded, " end 45 side 5"}},
        {"same version", m_pAlice, "bob", m_pBob, true, {}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.pszCase);
        const int iAsker = static_cast<int>(test.pAsker->Lines().size());
        const int iAnswerer = static_cast<int>(test.pAnswerer->Lines().size());
        test.pAsker->Send(std::string("picture ") + test.pszAnswerer);
        if (test.bAnswererAsked) {
            ASSERT_GE(WaitForSession(*test.pAnswerer, kPrepared, " kind 5 message 301", iAnswerer), 0);
            test.pAnswerer->Send("accept");
        }
        if (test.askerLines.empty()) {
            EXPECT_GE(test.pAsker->WaitFor(IsConnected, static_cast<size_t>(iAsker)), 0) << Dump(*test.pAsker);
            EXPECT_GE(test.pAnswerer->WaitFor(IsConnected, static_cast<size_t>(iAnswerer)), 0)
                << Dump(*test.pAnswerer);
        } else {
            EXPECT_GE(ExpectInOrder(*test.pAsker, test.askerLines, iAsker), 0);
            EXPECT_EQ(Count(*test.pAsker, "WM_APP+7 3 ", static_cast<size_t>(iAsker))
                    + Count(*test.pAsker, "WM_APP+7 4 ", static_cast<size_t>(iAsker)),
                0);
        }
        if (!test.bAnswererAsked) {
            EXPECT_EQ(Count(*test.pAnswerer, kPrepared, static_cast<size_t>(iAnswerer)), 0);
        }
    }
}

TEST_F(LoopbackChatTest, FilesOverAChatArriveByteForByteInTheSaveFolder)
{
    int iAlice = 0;
    int iBob = 0;
    ASSERT_NO_FATAL_FAILURE(OpenChat(iAlice, iBob));
    const std::filesystem::path saved = SaveFolder();
    // No block, exactly one block, and many with a short last one.
    for (const auto& [pszName, uiSize] : {std::pair {"empty.bin", size_t {0}}, std::pair {"block.bin", size_t {8192}},
             std::pair {"large.bin", size_t {100 * 1024}}}) {
        SCOPED_TRACE(pszName);
        const std::filesystem::path sent = MakeFile(pszName, uiSize);
        m_pAlice->Send("sendfile bob " + sent.string());
        const std::string sOffer = "file 1 " + std::string(pszName) + " " + std::to_string(uiSize);
        iBob = ExpectInOrder(*m_pBob, {sOffer}, iBob);
        ASSERT_GE(iBob, 0);
        m_pBob->Send("accept");
        const std::string sDone = "file 3 " + std::string(pszName);
        iAlice = ExpectInOrder(*m_pAlice, {sDone}, iAlice);
        iBob = ExpectInOrder(*m_pBob, {sDone}, iBob);
        ASSERT_GE(iAlice, 0);
        ASSERT_GE(iBob, 0);
        EXPECT_EQ(ReadAll(saved / pszName), ReadAll(sent));
    }
}

TEST_F(LoopbackChatTest, ARefusedFileOrASenderThatQuitsLeavesNothingInTheSaveFolder)
{
    int iAlice = 0;
    int iBob = 0;
    ASSERT_NO_FATAL_FAILURE(OpenChat(iAlice, iBob));
    const std::filesystem::path saved = SaveFolder();

    // Bob refuses: both transfers end without success.
    m_pAlice->Send("sendfile bob " + MakeFile("refused.bin", 8192).string());
    iBob = ExpectInOrder(*m_pBob, {"file 1 refused.bin 8192"}, iBob);
    ASSERT_GE(iBob, 0);
    m_pBob->Send("reject");
    EXPECT_GE(ExpectInOrder(*m_pAlice, {"file 2 refused.bin"}, iAlice), 0);
    EXPECT_GE(ExpectInOrder(*m_pBob, {"file 2 refused.bin"}, iBob), 0);

    // Alice quits while the blocks come (at a few MB/s on loopback): her
    // session ends, and with it Bob's transfer.
    m_pAlice->Send("sendfile bob " + MakeFile("cut.bin", 64 << 20).string());
    iBob = ExpectInOrder(*m_pBob, {"file 1 cut.bin "}, iBob);
    ASSERT_GE(iBob, 0);
    m_pBob->Send("accept");
    iBob = ExpectInOrder(*m_pBob, {"file 0 "}, iBob);
    ASSERT_GE(iBob, 0);
    m_pAlice->Stop();
    // The transfer hears of the end on the session's thread, the window later.
    EXPECT_GE(ExpectInOrder(*m_pBob, {"file 2 cut.bin"}, iBob), 0);
    EXPECT_GE(ExpectInOrder(*m_pBob, {kEnded}, iBob), 0);
    EXPECT_TRUE(std::filesystem::is_empty(saved));
}

TEST_F(LoopbackChatTest, APeerThatDiesIsGivenUpAfterItsKeepAlivesStop)
{
    int iAlice = 0;
    int iBob = 0;
    ASSERT_NO_FATAL_FAILURE(OpenChat(iAlice, iBob));
    // Active: the keep-alives confirm the direct path on both sides.
    ASSERT_GE(ExpectInOrder(*m_pAlice, {"WM_APP+7 4 "}, 0), 0);
    ASSERT_GE(ExpectInOrder(*m_pBob, {"WM_APP+7 4 "}, 0), 0);
    iBob = static_cast<int>(m_pBob->Lines().size());
    m_pAlice->Kill();
    // Silent for 5 s: Bob ends it here with reason 4 and frees the call id.
    EXPECT_GE(ExpectInOrder(*m_pBob, {kEnded, " end 4 side 4", kReleased}, iBob), 0);
}

} // namespace
} // namespace Zeq::Testing
