// The client's main window (zd_app_peer) logged on as Alice, whose account
// holds Bob: the Contacts menu's backup writes him into the chosen file, and
// restoring a contacts file of three other users asks once, then sends the
// service three add-contact requests (type 5).
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "testing/integration/LoopbackService.h"

namespace Zeq::Testing {
namespace {

class LoopbackContactsFileTest : public CLoopbackServiceTest
{
protected:
    // Until the file exists, at most the timeout; its content.
    static std::string WaitForFile(const std::string& sPath, std::chrono::milliseconds timeout = 30s)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        struct stat st {};
        while (stat(sPath.c_str(), &st) != 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(100ms);
        std::ostringstream text;
        text << std::ifstream(sPath, std::ios::binary).rdbuf();
        return text.str();
    }
};

TEST_F(LoopbackContactsFileTest, BackupWritesTheListAndARestoreSendsItsAdds)
{
    CChildProcess& window = LogOnWindow();

    const std::string sBackup = m_folder / "alice.vcc";
    window.Send("backup " + sBackup);
    EXPECT_NE(WaitForFile(sBackup).find("      <contact type=\"1\">bob\r\n"), std::string::npos) << Dump(window);

    const std::string sRestore = m_folder / "friends.vcc";
    std::ofstream(sRestore, std::ios::binary)
        << "<?xml version=\"1.0\"?>\r\n<voip>\r\n  <service name=\"Voip Service\">\r\n    <contactlist>\r\n"
           "      <contact type=\"1\">carol\r\n      </contact>\r\n"
           "      <contact type=\"1\">bob\r\n      </contact>\r\n"
           "      <contact type=\"1\">dave\r\n      </contact>\r\n"
           "      <contact type=\"2\">Erin\r\n        <phone type=\"3\">+4917012345</phone>\r\n      </contact>\r\n"
           "    </contactlist>\r\n  </service>\r\n</voip>\r\n";
    const size_t uiServiceFrom = m_service.Lines().size();
    window.Send("yesno yes");
    window.Send("restore " + sRestore);
    // Bob is in the list already: three to add.
    ASSERT_GE(window.WaitFor("Contacts in the file that are not in your contact list: 3."), 0) << Dump(window);
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (Count(m_service, " type 5 ", uiServiceFrom) < 3 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(100ms);
    EXPECT_EQ(Count(m_service, " type 5 ", uiServiceFrom), 3) << Dump(m_service);
    window.Send("quit");
    EXPECT_EQ(window.Stop(), 0) << Dump(window);
}

} // namespace
} // namespace Zeq::Testing
