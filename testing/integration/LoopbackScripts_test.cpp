// Text in every script between the client's window (zd_app_peer, Alice)
// and a headless peer (Bob) on the loopback service: chat lines both ways,
// an SMS from the pane, Bob's display name and the name of a phone contact
// Alice adds. Each arrives unchanged, the SMS pane counts
// the parts the service gets, and the history and chat-history files keep
// the text as it was written. Every wait is bounded.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "testing/integration/LoopbackService.h"

namespace Zeq::Testing {
namespace {

struct TScript
{
    const char* pszName;
    std::string sText;
    // Letters "a" before the text in the SMS, for more than one part.
    size_t uiSmsLetters;
};

const std::vector<TScript>& Scripts()
{
    static const std::vector<TScript> scripts = {
        {"Latin", "Hello there", 150},
        {"euro", "\xE2\x82\xAC 5", 0},
        {"Polish", "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85", 60},
        {"Cyrillic", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", 150},
        {"Greek", "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1", 0},
        {"CJK", "\xE4\xBD\xA0\xE5\xA5\xBD", 0},
        {"emoji", "\xF0\x9F\x98\x80 ok", 70},
    };
    return scripts;
}

// The number of parts a "smspane counter" line tells: "N messages", else one.
int PaneParts(const std::string& sLine)
{
    const size_t uiMessages = sLine.find(" messages");
    if (uiMessages == std::string::npos)
        return 1;
    const size_t uiStart = sLine.rfind(' ', uiMessages - 1);
    return std::atoi(sLine.c_str() + uiStart + 1);
}

class LoopbackScriptsTest : public CLoopbackServiceTest
{
protected:
    // Bob's display name holds a letter of every script, within the 39
    // bytes a display name travels with.
    static std::string BobsName()
    {
        return "Bob \xE2\x82\xAC \xC5\xBC \xD0\x96 \xCE\xA9 \xE4\xBD\xA0 \xF0\x9F\x98\x80";
    }
    std::vector<std::string> ServiceOptions() const override
    {
        return {"--account", "alice:secret:Alice:bob:4=Friends", "--account", "bob:hunter2:" + BobsName()};
    }
    void SetUp() override
    {
        UseOffscreenDisplay();
        CLoopbackServiceTest::SetUp();
        if (StartsTheWindow())
            m_pWindow = &LogOnWindow();
        m_pBob = &LogOn("bob", "hunter2", LoopbackAddress(22));
        // Bob sends every line back.
        m_pBob->Send("chat auto");
    }
    virtual bool StartsTheWindow() const { return true; }
    // voipapi-cli with alice's folders, one command a line of its input.
    void StartCli(CChildProcess& cli)
    {
        const std::string sFolder = m_folder / "alice";
        ASSERT_TRUE(cli.Start("/usr/bin/env",
            {"XDG_DATA_HOME=" + sFolder + "/data", "XDG_CONFIG_HOME=" + sFolder + "/config",
                "XDG_STATE_HOME=" + sFolder + "/state", "XDG_RUNTIME_DIR=" + sFolder + "/runtime", kVoipApiCliProgram,
                "--wait", "30000"}));
    }
    CChildProcess* m_pWindow = nullptr;
    CChildProcess* m_pBob = nullptr;
};

// Alice's window starts in the test, once her folders hold what it reads.
class LoopbackOlderStoresTest : public LoopbackScriptsTest
{
protected:
    // Bob's name has none of the letters the older files hold.
    std::vector<std::string> ServiceOptions() const override
    {
        return {"--account", "alice:secret:Alice:bob:4=Friends", "--account", "bob:hunter2:Bob"};
    }
    bool StartsTheWindow() const override { return false; }
    // Ends the window once the history and chat-history files hold the
    // text it sent.
    void QuitOnceWritten(CChildProcess& window, const std::string& sText)
    {
        const auto end = std::chrono::steady_clock::now() + 30s;
        while ((FileOf("alice", "ChatHistory_bob.xml").find(sText) == std::string::npos
                   || FileOf("alice", "History_alice.dat").find(sText) == std::string::npos)
            && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(100ms);
        window.Send("quit");
        EXPECT_EQ(window.Stop(), 0) << Dump(window);
    }
};

// The letters of the older files below, written as Windows-1252 has them.
std::string ToCp1252(std::string sText)
{
    static const std::pair<const char*, const char*> letters[] = {
        {"\xC3\xA9", "\xE9"}, {"\xE2\x82\xAC", "\x80"}, {"\xC3\x9F", "\xDF"}, {"\xC5\xBD", "\x8E"}, {"\xC3\xBC", "\xFC"}};
    for (const auto& [pszUtf8, pszCp1252] : letters)
        for (size_t i = sText.find(pszUtf8); i != std::string::npos; i = sText.find(pszUtf8, i))
            sText.replace(i, std::strlen(pszUtf8), pszCp1252);
    return sText;
}

// A store kept by an older client in Windows-1252, and what the window
// shows of it.
struct TOlderStore
{
    const char* pszName;
    // The file in alice's folders.
    const char* pszFile;
    // Asked for and the listing's end, and the line that shows the older
    // text as meant, with what else that line holds.
    std::string sAsk;
    std::string sEnd;
    std::string sShown;
    std::string sShownWith;
    // The older text the client wrote before, which the Windows-1252 form
    // holds.
    std::string sBefore;
    // After the client wrote to the store: what the file must keep from
    // before and the new text in UTF-8.
    std::vector<std::string> kept;
    std::string sNew;
};

// Another program reads Bob's name and sends an SMS in Cyrillic with an
// emoji through the command service: both arrive unchanged.
TEST_F(LoopbackScriptsTest, AProgramOfTheCommandServiceReadsAndSendsEveryScript)
{
    // "Привет 😀"
    const std::string sText = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xF0\x9F\x98\x80";
    m_pWindow->Send("yesno yes");
    ASSERT_GE(m_pWindow->WaitFor("yesno yes"), 0) << Dump(*m_pWindow);
    CChildProcess cli;
    StartCli(cli);
    // Its start asks the user, who lets the program in; the Yes counts from
    // the first command after the answer was kept.
    ASSERT_GE(m_pWindow->WaitFor("box 292 ZeriDarevo: Allow this program to control ZeriDarevo? "), 0)
        << Dump(*m_pWindow);
    int iCommand = 0;
    const auto Command = [&](const std::string& sCommand) {
        cli.Send(sCommand);
        const std::string sNumber = std::to_string(++iCommand) + " ";
        const int iReply = cli.WaitFor([&](const std::string& s) { return s.starts_with(sNumber); }, 0, 40s);
        return iReply < 0 ? std::string() : cli.Lines()[static_cast<size_t>(iReply)].substr(sNumber.size());
    };
    const auto end = std::chrono::steady_clock::now() + 30s;
    std::string sPing;
    while (sPing != "PONG" && std::chrono::steady_clock::now() < end)
        sPing = Command("PING");
    ASSERT_EQ(sPing, "PONG") << Dump(cli);

    // The friends list fills the service's contacts, which GET USER reads.
    EXPECT_EQ(Command("SEARCH FRIENDS"), "USERS bob") << Dump(cli);
    EXPECT_EQ(Command("GET USER bob FULLNAME"), "USER bob FULLNAME " + BobsName()) << Dump(cli);
    EXPECT_EQ(Command("SET SMS_MESSAGE " + sText), "SMS_MESSAGE " + sText) << Dump(cli);
    const int iService = static_cast<int>(m_service.Lines().size());
    EXPECT_EQ(Command("SEND SMS_MESSAGE 0612345678"), "SEND SMS_MESSAGE 0612345678") << Dump(cli);
    EXPECT_GE(ExpectInOrder(m_service, {"sms alice to 0612345678 parts 1 text " + sText}, iService), 0)
        << Dump(m_service);
    cli.Stop(10s);
}

TEST_F(LoopbackScriptsTest, EveryScriptArrivesAndIsKeptUnchanged)
{
    const int iBob = static_cast<int>(m_pBob->Lines().size());
    m_pWindow->Send("openchat bob");
    ASSERT_GE(m_pWindow->WaitFor("WM_APP+7 4 "), 0) << Dump(*m_pWindow) << Dump(*m_pBob);
    for (size_t i = 0; i < Scripts().size(); ++i) {
        const TScript& row = Scripts()[i];
        SCOPED_TRACE(row.pszName);
        // A chat line reaches Bob, and his echo comes back into the window.
        const int iWindow = static_cast<int>(m_pWindow->Lines().size());
        m_pWindow->Send("say bob " + row.sText);
        EXPECT_GE(ExpectInOrder(*m_pBob, {" message 310 text " + row.sText}, iBob), 0) << Dump(*m_pBob);
        EXPECT_GE(m_pWindow->WaitFor("WM_APP+7 101 ", static_cast<size_t>(iWindow)), 0) << Dump(*m_pWindow);
        const std::vector<std::string> lines = Transcript(*m_pWindow, "bob");
        EXPECT_EQ(std::count(lines.begin(), lines.end(), row.sText), 2) << Dump(*m_pWindow);
        // Bob's echo comes under his display name.
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
            [](const std::string& sLine) { return sLine.starts_with(BobsName() + " ("); }))
            << Dump(*m_pWindow);

        // An SMS from the pane: the service gets the text, in as many parts
        // as the pane counted.
        const size_t uiFrom = m_pWindow->Lines().size();
        const int iService = static_cast<int>(m_service.Lines().size());
        const std::string sSms = std::string(row.uiSmsLetters, 'a') + row.sText;
        m_pWindow->Send("smspane 0612345678 " + std::to_string(row.uiSmsLetters) + "|" + row.sText);
        const int iCounter = m_pWindow->WaitFor("smspane counter ", uiFrom);
        ASSERT_GE(iCounter, 0) << Dump(*m_pWindow);
        const int iParts = PaneParts(m_pWindow->Lines()[static_cast<size_t>(iCounter)]);
        EXPECT_GE(ExpectInOrder(m_service, {"sms alice to 0612345678 parts " + std::to_string(iParts) + " text " + sSms},
                      iService),
            0)
            << Dump(m_service);

        // A phone contact named in the script is added and listed so.
        const int iAdd = static_cast<int>(m_pWindow->Lines().size());
        m_pWindow->Send("addopen");
        m_pWindow->Send("addphone " + row.sText + "|Z|+49 30 100000" + std::to_string(i));
        ASSERT_GE(ExpectInOrder(*m_pWindow, {"addopen visible 1", "addphone sent 1"}, iAdd), 0) << Dump(*m_pWindow);
        EXPECT_GE(m_service.WaitFor("phone contact alice " + row.sText + " Z"), 0) << Dump(m_service);
        EXPECT_GE(WaitForListed(*m_pWindow, "contacts", "contacts end", "contacts contact " + row.sText + " Z 2 "), 0)
            << Dump(*m_pWindow);
    }

    // The files keep every text as written.
    const std::string sChats = FileOf("alice", "ChatHistory_bob.xml");
    const std::string sHistory = FileOf("alice", "History_alice.dat");
    EXPECT_NE(sChats.find("<User DisplayName=\"" + BobsName() + "\"/>"), std::string::npos) << sChats;
    for (const TScript& row : Scripts()) {
        SCOPED_TRACE(row.pszName);
        EXPECT_NE(sChats.find(">" + row.sText + "</Text>"), std::string::npos) << sChats;
        EXPECT_NE(sHistory.find("MESSAGEW=" + std::string(row.uiSmsLetters, 'a') + row.sText + "\r\n"),
            std::string::npos)
            << sHistory;
    }
}

// Alice's stores as an older client kept them, in Windows-1252: the
// registry's speed-dial, the speed-dial file, the most-used file, the
// history file and the chat history. The window shows every name and line as meant, and once it
// wrote to each store the file keeps the older entries and holds the new
// ones in UTF-8.
TEST_F(LoopbackOlderStoresTest, StoresOfWindows1252ReadAsMeantAndKeepTheirEntries)
{
    // "René", "Straße Ž€" and a line with the same letters and "ü".
    const std::string sFirst = "Ren\xC3\xA9";
    const std::string sLast = "Stra\xC3\x9F" "e \xC5\xBD\xE2\x82\xAC";
    const std::string sName = sFirst + " " + sLast;
    const std::string sOld = "\xC5\xBD" "ofie zahlt 10 \xE2\x82\xAC f\xC3\xBCr die Stra\xC3\x9F" "e";
    // "Кира Ж", and "Привет 😀".
    const std::string sNewFirst = "\xD0\x9A\xD0\xB8\xD1\x80\xD0\xB0";
    const std::string sNewLast = "\xD0\x96";
    const std::string sNew = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xF0\x9F\x98\x80";
    const std::string sAlice = m_folder / "alice";
    CChildProcess regtool;
    ASSERT_TRUE(regtool.Start("/usr/bin/env",
        {"XDG_DATA_HOME=" + sAlice + "/data", "XDG_CONFIG_HOME=" + sAlice + "/config",
            "XDG_STATE_HOME=" + sAlice + "/state", "XDG_RUNTIME_DIR=" + sAlice + "/runtime", kRegtoolProgram, "add",
            "HKCU\\SOFTWARE\\ZeriDarevo\\ZeriDarevo\\SpeedDial", "/v", "SpeedDial05", "/t", "REG_SZ", "/d",
            ToCp1252(sName) + ";2", "/f"}));
    ASSERT_EQ(regtool.Stop(), 0) << Dump(regtool);

    // The first session: the registry's form becomes the speed-dial file;
    // the contact, an SMS and a chat line go into the stores in UTF-8.
    CChildProcess* pWindow = &LogOnWindow();
    pWindow->Send("addopen");
    pWindow->Send("addphone " + sFirst + "|" + sLast + "|+49 30 1000009");
    ASSERT_GE(ExpectInOrder(*pWindow, {"addopen visible 1", "addphone sent 1"}), 0) << Dump(*pWindow);
    EXPECT_GE(WaitForListed(*pWindow, "contacts", "contacts end", "contacts contact " + sName + " 2 in "), 0)
        << Dump(*pWindow);
    // An SMS to the contact's number counts the contact as most used.
    pWindow->Send("smspane +49301000009 0|" + sOld);
    EXPECT_GE(m_service.WaitFor("sms alice to +49301000009 parts 1 text " + sOld), 0) << Dump(m_service);
    pWindow->Send("openchat bob");
    ASSERT_GE(pWindow->WaitFor("WM_APP+7 4 "), 0) << Dump(*pWindow);
    pWindow->Send("say bob " + sOld);
    EXPECT_GE(m_pBob->WaitFor(" message 310 text " + sOld), 0) << Dump(*m_pBob);
    QuitOnceWritten(*pWindow, sOld);
    // The registry's older form read as meant, now in the file in UTF-8.
    EXPECT_NE(FileOf("alice", "SpeedDial_alice.dat").find("5=" + sName + ";2\r\n"), std::string::npos)
        << FileOf("alice", "SpeedDial_alice.dat");

    const std::vector<TOlderStore> stores = {
        {"speed-dial file", "SpeedDial_alice.dat", "contacts", "contacts end", "contacts contact " + sName + " 2 in ",
            " speeddial 5", sName, {"5=" + sName + ";2\r"}, "6=bob;1\r\n"},
        {"history file", "History_alice.dat", "history", "history end", "history " + sName + " (", "", sOld,
            {"OTHERPARTYNAME=" + sName + "\r", "MESSAGEW=" + sOld + "\r"},
            "OTHERPARTYNAME=" + sNewFirst + " " + sNewLast + "\r\n"},
        {"most-used file", "MostUsedContacts.dat", "contacts", "contacts end",
            "contacts mostused " + sName + " 2 uses ", "", sName, {"DESTINATION=" + sName + "\r"},
            "DESTINATION=" + sNewFirst + " " + sNewLast + "\r\n"},
        {"chat history", "ChatHistory_bob.xml", "historyview", "historyview end", "historyview " + sOld, "", sOld,
            {">" + sOld + "</Text>"}, ">" + sNew + "</Text>"},
    };
    // Each file in its Windows-1252 form.
    for (const TOlderStore& store : stores) {
        std::string sBytes = FileOf("alice", store.pszFile);
        EXPECT_NE(sBytes.find(store.sBefore), std::string::npos) << store.pszName << ":\n" << sBytes;
        sBytes = ToCp1252(sBytes);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(sAlice))
            if (entry.path().filename() == store.pszFile)
                std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << sBytes;
    }

    // The next session shows each as meant...
    pWindow = &LogOnWindow();
    pWindow->Send("contactmenu bob View/Message History...");
    for (const TOlderStore& store : stores) {
        SCOPED_TRACE(store.pszName);
        const int iShown = WaitForListed(*pWindow, store.sAsk, store.sEnd, store.sShown);
        if (iShown >= 0) {
            EXPECT_NE(pWindow->Lines()[static_cast<size_t>(iShown)].find(store.sShownWith), std::string::npos)
                << Dump(*pWindow);
        }
    }
    // ...and writes to each store: a speed-dial, an SMS to a new contact,
    // a chat line.
    const int iSecond = static_cast<int>(pWindow->Lines().size());
    pWindow->Send("speeddial bob 6");
    EXPECT_GE(WaitForListed(*pWindow, "contacts", "contacts end", " speeddial 6"), 0) << Dump(*pWindow);
    pWindow->Send("addopen");
    pWindow->Send("addphone " + sNewFirst + "|" + sNewLast + "|+49 30 1000008");
    ASSERT_GE(ExpectInOrder(*pWindow, {"addopen visible 1", "addphone sent 1"}, iSecond), 0) << Dump(*pWindow);
    // The SMS is counted under the contact's name once the list has it.
    EXPECT_GE(WaitForListed(*pWindow, "contacts", "contacts end", sNewFirst + " " + sNewLast), 0) << Dump(*pWindow);
    pWindow->Send("smspane +49301000008 0|" + sNew);
    EXPECT_GE(m_service.WaitFor("sms alice to +49301000008 parts 1 text " + sNew), 0) << Dump(m_service);
    pWindow->Send("openchat bob");
    ASSERT_GE(pWindow->WaitFor("WM_APP+7 4 "), 0) << Dump(*pWindow);
    pWindow->Send("say bob " + sNew);
    EXPECT_GE(m_pBob->WaitFor(" message 310 text " + sNew), 0) << Dump(*m_pBob);
    QuitOnceWritten(*pWindow, sNew);
    for (const TOlderStore& store : stores) {
        SCOPED_TRACE(store.pszName);
        const std::string sBytes = FileOf("alice", store.pszFile);
        // Kept as they were, or written again in UTF-8.
        for (const std::string& sKept : store.kept)
            EXPECT_TRUE(sBytes.find(ToCp1252(sKept)) != std::string::npos || sBytes.find(sKept) != std::string::npos)
                << sKept << "\n" << sBytes;
        EXPECT_NE(sBytes.find(store.sNew), std::string::npos) << sBytes;
    }
}

} // namespace
} // namespace Zeq::Testing
