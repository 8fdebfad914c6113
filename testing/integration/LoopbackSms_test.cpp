// SMS from the client's main window (zd_app_peer) and its SMS pane over
// the real kernel to the loopback service: each recipient's request with
// its parts, the service's answer and its delivery notice reaching the SMS
// record and the history file, and a refusal. Every wait is bounded.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "testing/integration/LoopbackService.h"

namespace Zeq::Testing {
namespace {

// Sends SMS by typed commands to the window process and follows each message through printed
// lines: first what the service got, then the window's own record of it. Because states change
// after the send, SmsOnceAll asks for the listing again until the records have settled. The
// history file is read only after that wait, so the tests rely on this order. Line counts taken
// before a command keep a wait from matching older output. A derived fixture adds a mobile number
// to the account and steps through the verification wizard, whose answers are polled in the same
// way.
class LoopbackSmsTest : public CLoopbackServiceTest
{
protected:
    // The history's SMS lines once every one of them holds sPart; empty
    // when they did not within the time.
    static std::vector<std::string> SmsOnceAll(CChildProcess& window, const std::string& sPart, size_t uiCount)
    {
        // The deadline is checked between rounds only, so a last round can run up to 5 s past it.
        // An unfinished listing gives up at once instead of asking again.
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < end) {
            // Counted before the command goes out, so the end line of an earlier listing cannot be
            // taken for this one's.
            const size_t uiFrom = window.Lines().size();
            window.Send("smslist");
            const int iEnd = window.WaitFor("sms end", uiFrom, 5s);
            if (iEnd < 0)
                return {};
            const auto lines = window.Lines();
            std::vector<std::string> sms;
            // The reply to a send, such as "sms handed over 1", also starts with "sms " and may
            // fall within this range, so it is left out of the records.
            for (size_t i = uiFrom; i < static_cast<size_t>(iEnd); ++i)
                if (lines[i].rfind("sms ", 0) == 0 && lines[i].rfind("sms handed", 0) != 0)
                    sms.push_back(lines[i]);
            // The exact count matters: with two recipients, one settled record must not pass while
            // the other is still absent. It also keeps all_of from accepting an empty listing.
            if (sms.size() == uiCount
                && std::all_of(sms.begin(), sms.end(), [&](const std::string& s) { return s.find(sPart) != std::string::npos; }))
                return sms;
            std::this_thread::sleep_for(100ms);
        }
        return {};
    }
    // The history file's text, lines ending in LF; else the files there are.
    std::string HistoryFile()
    {
        // Collects the paths seen, so that a search in the result fails with a list of what was
        // there when the history file is absent.
        std::string sFiles;
        // The same folder StartPeer gives the peer that logs on as alice.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_folder / "alice")) {
            sFiles += entry.path().string() + "\n";
            if (entry.path().filename() == "History_alice.dat") {
                std::ifstream file(entry.path());
                std::stringstream text;
                text << file.rdbuf();
                std::string sText = text.str();
                // Lets the tests search for keys and values ending in a plain "\n" whatever line
                // ends the file has.
                std::erase(sText, '\r');
                return sText;
            }
        }
        return sFiles;
    }
};

TEST_F(LoopbackSmsTest, TwoRecipientsGetTwoPartsEach)
{
    CChildProcess& window = LogOnWindow();
    const size_t uiFrom = window.Lines().size();
    // The last number is the text's length. One GSM message holds 160 characters and a part of a
    // longer one 153, so 161 is the shortest text that needs two parts.
    window.Send("sms 0612345678,0687654321 161");
    ASSERT_GE(window.WaitFor("sms handed over 1", uiFrom), 0) << Dump(window);
    EXPECT_GE(ExpectInOrder(m_service, {"sms alice to 0612345678 parts 2", "sms alice to 0687654321 parts 2"}), 0);
    // The records are compared whole below, so the recipients' order and the scheduled flag count
    // too, not just the state waited for.
    const auto sms = SmsOnceAll(window, "state 4 cause 1", 2);
    EXPECT_EQ(sms, (std::vector<std::string> {"sms 0612345678 state 4 cause 1 scheduled 0",
                       "sms 0687654321 state 4 cause 1 scheduled 0"}))
        << Dump(window);
}

TEST_F(LoopbackSmsTest, ThePaneSendsWhatThePersonTyped)
{
    CChildProcess& window = LogOnWindow();
    const size_t uiFrom = window.Lines().size();
    // One recipient is typed as a name with the number in angle brackets and the other with spaces
    // inside; the service must get bare digits for both. The final 161 is the text length again.
    window.Send("smspane Ann <0612345678>, 0687 654 321 161");
    ASSERT_GE(window.WaitFor("smspane pane 1055", uiFrom), 0) << Dump(window);
    // Two parts hold 2 x 153 = 306 characters, hence 161/306.
    EXPECT_GE(window.WaitFor("smspane counter 161/306 2 messages send 1", uiFrom), 0) << Dump(window);
    EXPECT_GE(ExpectInOrder(m_service, {"sms alice to 0612345678 parts 2", "sms alice to 0687654321 parts 2"}), 0);
    EXPECT_EQ(SmsOnceAll(window, "state 4 cause 1", 2), (std::vector<std::string> {"sms 0612345678 state 4 cause 1 scheduled 0",
                                                    "sms 0687654321 state 4 cause 1 scheduled 0"}))
        << Dump(window);
}

// A letter beyond the GSM alphabet makes every part UCS-2: the pane counts
// the parts the service gets, and the text arrives and is kept unchanged.
TEST_F(LoopbackSmsTest, ThePanesPartCountIsTheServicesWithALetterBeyondGsm)
{
    // U+0416 in UTF-8: two bytes in this string but one letter to the counter, so five letters and
    // this one count as 6.
    const std::string sZhe = "\xD0\x96";
    const struct
    {
        size_t uiLetters;
        const char* pszCounter;
        int iParts;
    } rows[] = {
        {5, "smspane counter 6/70 ", 1},
        {99, "smspane counter 100/134 2 messages send 1", 2},
        {161, "smspane counter 162/201 3 messages send 1", 3},
    };
    CChildProcess& window = LogOnWindow();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.iParts);
        const std::string sText = std::string(row.uiLetters, 'a') + sZhe;
        const size_t uiFrom = window.Lines().size();
        // The service's output keeps growing over the rows, so each row searches only from the
        // lines printed after this point.
        const int iService = static_cast<int>(m_service.Lines().size());
        window.Send("smspane 0612345678 " + std::to_string(row.uiLetters) + "|" + sZhe);
        EXPECT_GE(window.WaitFor(row.pszCounter, uiFrom), 0) << Dump(window);
        EXPECT_GE(ExpectInOrder(m_service,
                      {"sms alice to 0612345678 parts " + std::to_string(row.iParts) + " text " + sText}, iService),
            0)
            << Dump(m_service);
        EXPECT_GE(window.WaitFor("smspane pane 1055", uiFrom), 0) << Dump(window);
    }
    // All three messages must have reached their final state before the file is read, and the
    // assertion stops the test if they have not.
    ASSERT_EQ(SmsOnceAll(window, "state 4 cause 1", 3).size(), 3u) << Dump(window);
    const std::string sHistory = HistoryFile();
    for (const auto& row : rows)
        EXPECT_NE(sHistory.find("MESSAGEW=" + std::string(row.uiLetters, 'a') + sZhe + "\n"), std::string::npos)
            << sHistory;
}

TEST_F(LoopbackSmsTest, TheDeliveryNoticeOfAScheduledSmsReachesItsRecordAndTheHistoryFile)
{
    CChildProcess& window = LogOnWindow();
    const size_t uiFrom = window.Lines().size();
    window.Send("sms 0612345678 10 later");
    ASSERT_GE(window.WaitFor("sms handed over 1", uiFrom), 0) << Dump(window);
    EXPECT_GE(m_service.WaitFor("sms alice to 0612345678 parts 1 scheduled"), 0) << Dump(m_service);
    // Scheduled (46), then delivered by the notice: sent with cause 1.
    EXPECT_EQ(SmsOnceAll(window, "state 4 cause 1", 1),
        (std::vector<std::string> {"sms 0612345678 state 4 cause 1 scheduled 1"}))
        << Dump(window);
    const std::string sHistory = HistoryFile();
    EXPECT_NE(sHistory.find("OTHERPARTYNUMBER=0612345678\n"), std::string::npos) << sHistory;
    // Searched as one run of lines, so the three values must stand together in this order; the
    // state and cause are those of the listing above.
    EXPECT_NE(sHistory.find("STATE=4\nDIRECTION=2\nENDCAUSE=1\n"), std::string::npos) << sHistory;
}

TEST_F(LoopbackSmsTest, ARefusedSmsFailsWithNoRoute)
{
    // Set and confirmed before the window logs on, so the refusal is in force when the SMS
    // arrives.
    m_service.Send("sms refused");
    ASSERT_GE(m_service.WaitFor("sms refused"), 0);
    CChildProcess& window = LogOnWindow();
    window.Send("sms 0612345678 5");
    // Waits for the state alone, so a wrong cause shows up in the comparison instead of as an
    // empty list after the time-out.
    EXPECT_EQ(SmsOnceAll(window, "state 3", 1), (std::vector<std::string> {"sms 0612345678 state 3 cause 41 scheduled 0"}))
        << Dump(window);
}

// Alice's profile holds a mobile number the service has not flagged; the
// pane offers it as the caller id.
class LoopbackSmsCallerIdTest : public LoopbackSmsTest
{
protected:
    std::vector<std::string> ServiceOptions() const override
    {
        // SetUp starts the service with these options, so the number is in the profile before a
        // window logs on.
        std::vector<std::string> options = LoopbackSmsTest::ServiceOptions();
        options.insert(options.end(), {"--mobile", "alice=+31612345678"});
        return options;
    }
    // Asks the window about its wizard until it answers sLine.
    static bool WizardShows(CChildProcess& window, const std::string& sLine)
    {
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < end) {
            const size_t uiFrom = window.Lines().size();
            window.Send("wizard");
            // A round without the wanted line is not a failure here: the wizard may still be on
            // the page before, so it is asked again until the deadline.
            if (window.WaitFor(sLine, uiFrom, 1s) >= 0)
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
};

TEST_F(LoopbackSmsCallerIdTest, ANumberTheServiceListsGoesAsTheSender)
{
    m_service.Send("verified 31612345678");
    ASSERT_GE(m_service.WaitFor("verified 31612345678"), 0);
    CChildProcess& window = LogOnWindow();
    window.Send("smspane 0687654321 5");
    // The order shows that the window fetched the list before it sent the SMS with the number.
    EXPECT_GE(ExpectInOrder(m_service, {"verify alice list", "sms alice to 0687654321 parts 1 callerid +31612345678"}),
        0)
        << Dump(m_service);
}

TEST_F(LoopbackSmsCallerIdTest, AnUnlistedNumberIsVerifiedInTheWizardAndThenSent)
{
    CChildProcess& window = LogOnWindow();
    // Given before the send, since the questions come up while the SMS is on its way and nothing
    // later in the test answers them.
    window.Send("yesno yes");
    window.Send("smspane 0687654321 5");
    ASSERT_GE(window.WaitFor("The mobile number +31612345678 you entered is not yet verified."), 0) << Dump(window);
    // The wizard's first page asks the service again; Next follows its answer.
    ASSERT_TRUE(WizardShows(window, "wizard page 106 buttons 2")) << Dump(window);
    window.Send("wizard choose 2");
    window.Send("wizard next");
    ASSERT_TRUE(WizardShows(window, "wizard page 1141 buttons 1")) << Dump(window);
    window.Send("wizard code 1234");
    // The buttons value goes from 1 to 3 once the code is in; Next is pressed only after that
    // change.
    ASSERT_TRUE(WizardShows(window, "wizard page 1141 buttons 3")) << Dump(window);
    window.Send("wizard next");
    ASSERT_TRUE(WizardShows(window, "wizard page 1142 buttons 4")) << Dump(window);
    window.Send("wizard finish");
    EXPECT_GE(window.WaitFor("Send SMS now?"), 0) << Dump(window);
    // The list appears twice because the send asks for it and the wizard's first page asks again;
    // each part needs a later line, so one request cannot serve for both. The SMS comes last,
    // after the number was added.
    EXPECT_GE(ExpectInOrder(m_service, {"verify alice list", "verify alice list",
                  "verify alice code +31612345678 right", "add-number alice 3 +31612345678",
                  "sms alice to 0687654321 parts 1 callerid +31612345678"}),
        0)
        << Dump(m_service);
}

TEST_F(LoopbackSmsCallerIdTest, AFailedListSendsWithTheUserName)
{
    m_service.Send("verified fail");
    ASSERT_GE(m_service.WaitFor("verified fail"), 0);
    CChildProcess& window = LogOnWindow();
    window.Send("smspane 0687654321 5");
    ASSERT_GE(m_service.WaitFor("verify alice list"), 0) << Dump(m_service);
    // This text matches with or without a caller id after it, so the line itself is checked for
    // the word below.
    const int iSms = m_service.WaitFor("sms alice to 0687654321 parts 1");
    ASSERT_GE(iSms, 0) << Dump(m_service);
    EXPECT_EQ(m_service.Lines()[static_cast<size_t>(iSms)].find("callerid"), std::string::npos);
}

} // namespace
} // namespace Zeq::Testing
