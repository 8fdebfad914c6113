// Display pictures between clients on the loopback service: bob (zd_peer)
// takes a picture of his own, the service tells alice's window of its new
// sum, and her client fetches it from bob's over a session of kind 5 into
// her folder of contacts' pictures. Every wait is bounded.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "testing/integration/LoopbackService.h"

namespace Zeq::Testing {
namespace {

class LoopbackDisplayPicturesTest : public CLoopbackServiceTest
{
protected:
    std::vector<std::string> ServiceOptions() const override
    {
        return {"--account", "alice:secret:Alice:bob:4=Friends", "--account", "bob:hunter2:Bob:alice"};
    }
    static std::string ReadFile(const std::string& sPath)
    {
        std::ifstream in(sPath, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Until alice's copy of bob's picture holds the bytes; false after the time-out.
    bool WaitForAlicesCopy(const std::string& sBytes, std::chrono::seconds timeout)
    {
        const std::string sPath = m_folder / "alice/data/ZeriDarevo/Display Pictures/bob.png";
        for (const auto deadline = std::chrono::steady_clock::now() + timeout;
             std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(200ms)) {
            if (ReadFile(sPath) == sBytes)
                return true;
        }
        return false;
    }
    // A picture file of bob's: a PNG of one pixel with the colour's bytes.
    std::string WritePicture(const std::string& sName, uint8_t uiRed)
    {
        std::string sPng = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
        const unsigned char kRest[] = {0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00,
            0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44,
            0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF, 0x89, 0x99, 0x3D,
            0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
        sPng.append(reinterpret_cast<const char*>(kRest), sizeof kRest);
        // Bytes after the end change the sum, not the picture.
        sPng.append(16, static_cast<char>(uiRed));
        const std::string sPath = m_folder / sName;
        std::ofstream(sPath, std::ios::binary) << sPng;
        return sPath;
    }
};

TEST_F(LoopbackDisplayPicturesTest, AContactsNewPictureIsFetchedFromItsClient)
{
    CChildProcess& window = LogOnWindow();
    ASSERT_FALSE(HasFatalFailure());
    CChildProcess& bob = LogOn("bob", "hunter2", LoopbackAddress(22));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_GE(window.WaitFor("kernel 8 "), 0) << Dump(window);

    for (const uint8_t uiColour : {0x10, 0x20}) {
        SCOPED_TRACE(uiColour);
        const std::string sPicture = WritePicture("bob-" + std::to_string(uiColour) + ".png", uiColour);
        const int iBob = static_cast<int>(bob.Lines().size());
        bob.Send("mypicture " + sPicture);
        ASSERT_GE(ExpectInOrder(bob, {"mypicture ", "file 3 "}, iBob, 60s), 0) << Dump(window);
        EXPECT_TRUE(WaitForAlicesCopy(ReadFile(sPicture), 30s)) << Dump(window);
    }
    window.Send("quit");
    EXPECT_EQ(window.Stop(), 0) << Dump(window);
}

} // namespace
} // namespace Zeq::Testing
