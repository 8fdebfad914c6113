// The client's main window (zd_app_peer) over the real kernel on the
// loopback service: the logged-off face and an end without threads left,
// the log-on with its title and the contact's row, a peer's presence, the
// log-off, and a wrong password. Every wait is bounded.
#include <chrono>
#include <thread>

#include "testing/integration/LoopbackService.h"

namespace Zeq::Testing {
namespace {

class LoopbackWindowTest : public CLoopbackServiceTest
{
protected:
    // Alice has Bob as a contact in group 4.
    std::vector<std::string> ServiceOptions() const override
    {
        return {"--account", "alice:secret:Alice:bob:4=Friends", "--account", "bob:hunter2:Bob", "--number",
            "3120000001=alice"};
    }
    // The log-on dialog's new-account page filled in for sUser and sent;
    // false when the service did not get the registration.
    bool Register(CChildProcess& window, const std::string& sUser)
    {
        const int iFrom = static_cast<int>(m_service.Lines().size());
        window.Send("dialog-register " + sUser + " pass1234 " + sUser + "@example.org");
        return ExpectInOrder(m_service, {" registers " + sUser}, iFrom, 30s) >= 0;
    }
    // The lines "show" printed from iFrom on, from "title" to "online".
    static std::vector<std::string> Show(CChildProcess& window, const std::string& sUser = "")
    {
        const size_t uiFrom = window.Lines().size();
        window.Send(sUser.empty() ? "show" : "show " + sUser);
        const int iLast = ExpectInOrder(window, {"title ", "status ", "online "}, static_cast<int>(uiFrom));
        if (iLast < 0)
            return {};
        if (!sUser.empty() && window.WaitFor("row " + sUser, static_cast<size_t>(iLast)) < 0)
            return {};
        const auto lines = window.Lines();
        std::vector<std::string> shown;
        for (size_t i = uiFrom; i < lines.size(); ++i)
            if (lines[i].rfind("title ", 0) == 0 || lines[i].rfind("status ", 0) == 0
                || lines[i].rfind("online ", 0) == 0 || lines[i].rfind("row ", 0) == 0)
                shown.push_back(lines[i]);
        return shown;
    }
    // What "show" prints while the window is not logged on.
    static void ExpectLoggedOffFace(CChildProcess& window)
    {
        const std::vector<std::string> shown = Show(window);
        ASSERT_EQ(shown.size(), 3u) << Dump(window);
        EXPECT_EQ(shown[0], "title ZeriDarevo - The client is not logged on");
        EXPECT_EQ(shown[1], "status The client is not logged on");
        EXPECT_EQ(shown[2], "online 0");
    }
    // What "show bob" prints while alice is logged on and bob is online.
    static void ExpectLoggedOnFaceWithBob(CChildProcess& window)
    {
        const std::vector<std::string> shown = Show(window, "bob");
        ASSERT_EQ(shown.size(), 4u) << Dump(window);
        EXPECT_EQ(shown[0].rfind("title ZeriDarevo - alice", 0), 0u) << shown[0];
        EXPECT_EQ(shown[1], "status The client is logged on");
        EXPECT_EQ(shown[2], "online 1");
        EXPECT_EQ(shown[3], "row bob 1");
    }
};

TEST_F(LoopbackWindowTest, StartsOnTheLoggedOffFaceAndEndsWithoutThreads)
{
    CChildProcess& window = StartWindow("secret", {"-donotlogon"});
    const std::vector<std::string> shown = Show(window);
    ASSERT_EQ(shown.size(), 3u) << Dump(window);
    EXPECT_EQ(shown[0].rfind("title ZeriDarevo ", 0), 0u) << shown[0];
    EXPECT_EQ(shown[2], "online 0");
    window.Send("quit");
    EXPECT_EQ(window.Stop(), 0) << Dump(window);
    EXPECT_GE(window.WaitFor("threads 1"), 0) << Dump(window);
}

TEST_F(LoopbackWindowTest, LogsOnShowsTheContactFollowsPresenceAndLogsOff)
{
    CChildProcess& window = StartWindow("secret");
    int iLine = ExpectInOrder(window, {"kernel 3 ", "kernel 2 "}, 0, 75s);
    ASSERT_GE(iLine, 0);
    // The contact comes with the log-on.
    ASSERT_GE(window.WaitFor("kernel 6 ", static_cast<size_t>(iLine)), 0) << Dump(window);
    ASSERT_NO_FATAL_FAILURE(ExpectLoggedOnFaceWithBob(window));

    CChildProcess& bob = StartPeer("bob", "hunter2", LoopbackAddress(22), "-udp");
    bob.Send("logon");
    ASSERT_GE(ExpectInOrder(bob, {"kernel 2 "}, 0, 75s), 0);
    iLine = static_cast<int>(window.Lines().size());
    bob.Send("status 3");
    EXPECT_GE(ExpectInOrder(window, {"kernel 8 "}, iLine), 0);

    window.Send("logoff");
    EXPECT_GE(ExpectInOrder(window, {"kernel 4 "}, iLine), 0);
    const std::vector<std::string> shown = Show(window, "bob");
    ASSERT_EQ(shown.size(), 4u) << Dump(window);
    EXPECT_EQ(shown[0], "title ZeriDarevo - The client is not logged on");
    EXPECT_EQ(shown[2], "online 0");
    EXPECT_EQ(shown[3], "row bob 0");
    window.Send("quit");
    EXPECT_EQ(window.Stop(), 0) << Dump(window);
}

// The service stops answering: the window shows itself logged off, then
// logs on again by itself once the service answers.
TEST_F(LoopbackWindowTest, AServiceThatFallsSilentIsLoggedOnToAgain)
{
    CChildProcess& window = StartWindow("secret");
    ASSERT_GE(ExpectInOrder(window, {"kernel 3 ", "kernel 2 "}, 0, 75s), 0) << Dump(window);
    const int iSilent = static_cast<int>(window.Lines().size());
    m_service.Send("script silent");
    const int iOff = ExpectInOrder(window, {"kernel 4 "}, iSilent, 60s);
    ASSERT_GE(iOff, 0) << Dump(window);
    ASSERT_NO_FATAL_FAILURE(ExpectLoggedOffFace(window));

    m_service.Send("script normal");
    const int iAgain = ExpectInOrder(window, {"kernel 3 ", "kernel 2 "}, iOff, 75s);
    ASSERT_GE(iAgain, 0) << Dump(window);
    // The contact comes again with the new log-on.
    ASSERT_GE(window.WaitFor("kernel 6 ", static_cast<size_t>(iAgain)), 0) << Dump(window);
    ASSERT_NO_FATAL_FAILURE(ExpectLoggedOnFaceWithBob(window));
    window.Send("quit");
    EXPECT_EQ(window.Stop(), 0) << Dump(window);
}

// Alice logs on from another computer: the window shows itself logged off
// and does not log on again by itself.
TEST_F(LoopbackWindowTest, ALogOnElsewhereLeavesTheWindowLoggedOff)
{
    CChildProcess& window = StartWindow("secret");
    ASSERT_GE(ExpectInOrder(window, {"kernel 3 ", "kernel 2 "}, 0, 75s), 0) << Dump(window);
    const int iBefore = static_cast<int>(window.Lines().size());
    CChildProcess& elsewhere = StartPeer("alice", "secret", LoopbackAddress(23), "-udp");
    elsewhere.Send("logon");
    ASSERT_GE(ExpectInOrder(elsewhere, {"kernel 2 "}, 0, 75s), 0) << Dump(elsewhere);
    const int iElsewhere = ExpectInOrder(window, {"kernel 17 "}, iBefore);
    ASSERT_GE(iElsewhere, 0);
    ASSERT_NO_FATAL_FAILURE(ExpectLoggedOffFace(window));
    EXPECT_EQ(Count(window, "kernel 3 ", static_cast<size_t>(iElsewhere)), 0) << Dump(window);
    window.Send("quit");
    EXPECT_EQ(window.Stop(), 0) << Dump(window);
}

TEST_F(LoopbackWindowTest, AWrongPasswordShowsItsBoxAndTriesNoMore)
{
    CChildProcess& window = StartWindow("wrong");
    const int iFailed = ExpectInOrder(window, {"kernel 18 ", "box "}, 0, 75s);
    ASSERT_GE(iFailed, 0);
    const std::string sBox = window.Lines()[static_cast<size_t>(iFailed)];
    EXPECT_NE(sBox.find(" ZeriDarevo - ("), std::string::npos) << sBox;
    // The stand-in refuses with its own code and text, which the box carries.
    EXPECT_NE(sBox.find("Additional info: Logon refused"), std::string::npos) << sBox;
    const std::vector<std::string> shown = Show(window);
    ASSERT_EQ(shown.size(), 3u) << Dump(window);
    EXPECT_EQ(shown[0], "title ZeriDarevo - The client is not logged on");
    EXPECT_EQ(shown[1], "status The client is not logged on");
    // Only the log-on dialog would log on again; nothing did meanwhile.
    EXPECT_EQ(Count(window, "kernel 3 ", static_cast<size_t>(iFailed)), 0) << Dump(window);
    EXPECT_EQ(Count(window, "box "), 1) << Dump(window);
}

TEST_F(LoopbackWindowTest, AfterAWrongPasswordTheLogonDialogLogsOnWithTheRightOne)
{
    CChildProcess& window = StartWindow("wrong");
    const int iFailed = ExpectInOrder(window, {"kernel 18 ", "box "}, 0, 75s);
    ASSERT_GE(iFailed, 0);
    EXPECT_NE(window.Lines()[static_cast<size_t>(iFailed)].find("Additional info: Logon refused"), std::string::npos);
    window.Send("dialog");
    ASSERT_GE(ExpectInOrder(window, {"dialog open 1 page 0"}, iFailed), 0);
    EXPECT_EQ(Count(window, "kernel 3 ", static_cast<size_t>(iFailed)), 0) << "no second attempt by itself";

    window.Send("dialog-logon alice secret");
    ASSERT_GE(ExpectInOrder(window, {"kernel 2 "}, iFailed, 30s), 0);
    window.Send("dialog");
    ASSERT_GE(ExpectInOrder(window, {"dialog open 0 page 0"}, iFailed), 0);
    const std::vector<std::string> shown = Show(window, "bob");
    ASSERT_EQ(shown.size(), 4u) << Dump(window);
    EXPECT_EQ(shown[2], "online 1");
    EXPECT_EQ(shown[3], "row bob 1");
    window.Send("quit");
    EXPECT_EQ(window.Stop(), 0) << Dump(window);
}

// After a refused log-on the dialog registers a new name instead: a name
// of the service's gets the suggestions, a new one its account, stored,
// and the log-on.
TEST_F(LoopbackWindowTest, TheLogonDialogRegistersANewNameAndLogsItOn)
{
    CChildProcess& window = StartWindow("wrong");
    const int iFailed = ExpectInOrder(window, {"kernel 18 ", "box "}, 0, 75s);
    ASSERT_GE(iFailed, 0);
    ASSERT_TRUE(Register(window, "alice")) << Dump(window);
    ASSERT_TRUE(AskUntil(window, "dialog", "dialog open 1 page 2")) << Dump(window);
    ASSERT_TRUE(AskUntil(window, "busy", "busy open 0")) << Dump(window);

    const int iTaken = static_cast<int>(window.Lines().size());
    ASSERT_TRUE(Register(window, "carol")) << Dump(window);
    const int iBox = ExpectInOrder(window, {"box "}, iTaken, 30s);
    ASSERT_GE(iBox, 0) << Dump(window);
    EXPECT_NE(window.Lines()[static_cast<size_t>(iBox)].find("carol"), std::string::npos)
        << window.Lines()[static_cast<size_t>(iBox)];
    ASSERT_GE(ExpectInOrder(window, {"kernel 2 "}, iTaken, 30s), 0) << Dump(window);
    ASSERT_TRUE(AskUntil(window, "dialog", "dialog open 0 ")) << Dump(window);
    window.Send("account");
    EXPECT_GE(ExpectInOrder(window, {"account carol"}, iTaken), 0) << Dump(window);
    const std::vector<std::string> shown = Show(window);
    ASSERT_EQ(shown.size(), 3u) << Dump(window);
    EXPECT_EQ(shown[0].rfind("title ZeriDarevo - carol", 0), 0u) << shown[0];
    EXPECT_EQ(shown[2], "online 1");
    window.Send("quit");
    EXPECT_EQ(window.Stop(), 0) << Dump(window);
}

// The service leaves the registration unanswered: Abort ends the attempt
// (not logged on; no session to log off from), the dialog stays for
// another and the stored account is kept.
TEST_F(LoopbackWindowTest, AbortEndsARegistrationTheServiceLeavesUnanswered)
{
    CChildProcess& window = StartWindow("wrong");
    const int iFailed = ExpectInOrder(window, {"kernel 18 ", "box "}, 0, 75s);
    ASSERT_GE(iFailed, 0);
    m_service.Send("script silent-registration");
    ASSERT_TRUE(Register(window, "dave")) << Dump(window);
    ASSERT_TRUE(AskUntil(window, "busy", "busy open 1")) << Dump(window);
    window.Send("busy-abort");
    ASSERT_TRUE(AskUntil(window, "busy", "busy open 0")) << Dump(window);
    const int iAborted = static_cast<int>(window.Lines().size());
    window.Send("dialog");
    EXPECT_GE(ExpectInOrder(window, {"dialog open 1 page 1"}, iAborted), 0) << Dump(window);
    window.Send("account");
    EXPECT_GE(ExpectInOrder(window, {"account alice"}, iAborted), 0) << Dump(window);
    const std::vector<std::string> shown = Show(window);
    ASSERT_EQ(shown.size(), 3u) << Dump(window);
    EXPECT_EQ(shown[2], "online 0");
    window.Send("quit");
    EXPECT_EQ(window.Stop(), 0) << Dump(window);
}

// The status menu's commands reach the service as the user's status, and
// "Sign out" logs off with its reason.
TEST_F(LoopbackWindowTest, TheStatusCommandsSetTheStatusAtTheServiceAndSignOut)
{
    CChildProcess& window = StartWindow("secret");
    ASSERT_GE(ExpectInOrder(window, {"kernel 3 ", "kernel 2 "}, 0, 75s), 0) << Dump(window);
    const struct
    {
        const char* pszCommand;
        const char* pszStatus;
    } cases[] = {{"32822", " status 4 "}, {"32824", " status 6 "}, {"32825", " status 7 "}, {"32819", " status 3 "}};
    for (const auto& c : cases) {
        const int iService = static_cast<int>(m_service.Lines().size());
        window.Send(std::string("status ") + c.pszCommand);
        const int iStatus = ExpectInOrder(m_service, {" type 16 "}, iService);
        ASSERT_GE(iStatus, 0) << c.pszCommand;
        EXPECT_NE(m_service.Lines()[static_cast<size_t>(iStatus)].find(c.pszStatus), std::string::npos)
            << c.pszCommand << ": " << m_service.Lines()[static_cast<size_t>(iStatus)];
    }
    const int iService = static_cast<int>(m_service.Lines().size());
    window.Send("status 32821");
    const int iLogoff = ExpectInOrder(m_service, {" type 4 seq "}, iService);
    ASSERT_GE(iLogoff, 0);
    EXPECT_NE(m_service.Lines()[static_cast<size_t>(iLogoff)].find(" reason 1 Manual logoff from the popupmenu"),
        std::string::npos) << m_service.Lines()[static_cast<size_t>(iLogoff)];
    window.Send("quit");
    EXPECT_EQ(window.Stop(), 0) << Dump(window);
}

// Logged on, the tray icon shows the online picture; its menu's "Change
// Status", "Away" reaches the service as the user's status.
TEST_F(LoopbackWindowTest, TheTrayMenuSetsAway)
{
    CChildProcess& window = StartWindow("secret");
    ASSERT_GE(ExpectInOrder(window, {"kernel 3 ", "kernel 2 "}, 0, 75s), 0) << Dump(window);
    const int iService = static_cast<int>(m_service.Lines().size());
    const int iWindow = static_cast<int>(window.Lines().size());
    window.Send("traymenu Change Status/Away");
    ASSERT_GE(ExpectInOrder(window, {"tray status 3", "menu Go to My accountpage|Change Status|"}, iWindow), 0)
        << Dump(window);
    const int iStatus = ExpectInOrder(m_service, {" type 16 "}, iService);
    ASSERT_GE(iStatus, 0);
    EXPECT_NE(m_service.Lines()[static_cast<size_t>(iStatus)].find(" status 4 "), std::string::npos)
        << m_service.Lines()[static_cast<size_t>(iStatus)];
    window.Send("quit");
    EXPECT_EQ(window.Stop(), 0) << Dump(window);
}

// Sign out, then the Account menu's "Sign in": the log-on dialog asks,
// then logs on.
TEST_F(LoopbackWindowTest, SignOutAndSignInAgainThroughTheLogonDialog)
{
    CChildProcess& window = LogOnWindow();
    const int iService = static_cast<int>(m_service.Lines().size());
    window.Send("status 32821");
    ASSERT_GE(ExpectInOrder(m_service, {" type 4 seq "}, iService), 0);
    ASSERT_TRUE(AskUntil(window, "show", "online 0")) << Dump(window);
    ASSERT_TRUE(AskUntil(window, "account-menu", "account-menu 33199:1 32810:1")) << Dump(window);

    const int iSignIn = static_cast<int>(window.Lines().size());
    window.Send("menu 33199");
    ASSERT_TRUE(AskUntil(window, "dialog", "dialog open 1 page 0")) << Dump(window);
    window.Send("dialog-logon alice secret");
    ASSERT_GE(ExpectInOrder(m_service, {" type 4 seq ", " type 1 seq "}, iService), 0);
    ASSERT_GE(ExpectInOrder(window, {"kernel 2 "}, iSignIn, 30s), 0) << Dump(window);
    ASSERT_NO_FATAL_FAILURE(ExpectLoggedOnFaceWithBob(window));
    ASSERT_TRUE(AskUntil(window, "account-menu", "account-menu 33199:0 32810:0")) << Dump(window);
    window.Send("quit");
    EXPECT_EQ(window.Stop(), 0) << Dump(window);
}

// "Register New User..." once signed out: the service's refusal shows its
// own text; a new name is registered, stored and logged on, and the
// command stays greyed for the rest of the run.
TEST_F(LoopbackWindowTest, RegisterNewUserFromTheAccountMenuOncePerRun)
{
    CChildProcess& window = LogOnWindow();
    window.Send("status 32821");
    ASSERT_TRUE(AskUntil(window, "show", "online 0")) << Dump(window);
    m_service.Send("registration 77 Blocked region");
    ASSERT_GE(m_service.WaitFor("registration 77"), 0) << Dump(m_service);
    window.Send("menu 32810");
    ASSERT_TRUE(AskUntil(window, "dialog", "dialog open 1 page 1")) << Dump(window);
    int iFrom = static_cast<int>(window.Lines().size());
    ASSERT_TRUE(Register(window, "erin")) << Dump(window);
    int iBox = ExpectInOrder(window, {"box "}, iFrom, 30s);
    ASSERT_GE(iBox, 0) << Dump(window);
    EXPECT_NE(window.Lines()[static_cast<size_t>(iBox)].find("Registration error - (77): Sorry, your registration was "
                                                              "denied. Additional info: Blocked region"),
        std::string::npos)
        << window.Lines()[static_cast<size_t>(iBox)];

    ASSERT_TRUE(AskUntil(window, "busy", "busy open 0")) << Dump(window);
    m_service.Send("registration ok");
    ASSERT_GE(m_service.WaitFor("registration ok"), 0) << Dump(m_service);
    iFrom = static_cast<int>(window.Lines().size());
    ASSERT_TRUE(Register(window, "erin")) << Dump(window);
    iBox = ExpectInOrder(window, {"box "}, iFrom, 30s);
    ASSERT_GE(iBox, 0) << Dump(window);
    EXPECT_NE(window.Lines()[static_cast<size_t>(iBox)].find("Username erin was successfully registered"),
        std::string::npos)
        << window.Lines()[static_cast<size_t>(iBox)];
    ASSERT_GE(ExpectInOrder(window, {"kernel 2 "}, iFrom, 30s), 0) << Dump(window);
    window.Send("account");
    EXPECT_GE(ExpectInOrder(window, {"account erin"}, iFrom), 0) << Dump(window);

    window.Send("status 32821");
    ASSERT_TRUE(AskUntil(window, "show", "online 0")) << Dump(window);
    ASSERT_TRUE(AskUntil(window, "account-menu", "account-menu 33199:1 32810:0")) << Dump(window);
    window.Send("quit");
    EXPECT_EQ(window.Stop(), 0) << Dump(window);
}

TEST_F(LoopbackWindowTest, ExitWhileLoggedOnLogsOffWithTheReasonAndEndsWithoutThreads)
{
    CChildProcess& window = StartWindow("secret");
    ASSERT_GE(ExpectInOrder(window, {"kernel 3 ", "kernel 2 "}, 0, 75s), 0);
    const int iService = static_cast<int>(m_service.Lines().size());
    const int iWindow = static_cast<int>(window.Lines().size());
    const auto start = std::chrono::steady_clock::now();
    window.Send("exit");
    // The question, then the exit stages end the program by themselves.
    ASSERT_GE(ExpectInOrder(window, {"box 33 Exit application: Are you sure", "threads "}, iWindow, 15s), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
    const int iLogoff = ExpectInOrder(m_service, {" type 4 seq "}, iService);
    ASSERT_GE(iLogoff, 0);
    EXPECT_NE(m_service.Lines()[static_cast<size_t>(iLogoff)].find(" reason 8 The user exited the client"),
        std::string::npos) << m_service.Lines()[static_cast<size_t>(iLogoff)];
    EXPECT_GE(window.WaitFor("threads 1", static_cast<size_t>(iWindow), 1s), 0) << Dump(window);
    EXPECT_EQ(window.Stop(), 0) << Dump(window);
}

} // namespace
} // namespace Zeq::Testing
