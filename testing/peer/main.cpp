// The headless peer: the real kernel, engine and transport without windows,
// started as the client is, for the integration tests and for trying the
// client against the loopback service; -help prints its options and typed
// commands (kUsage below).
// Its main window prints each notification as one line ("kernel <code>
// <value> ..."), each state of the connection machine ("state <number>"),
// the calls' and click-to-calls' messages ("WM_APP+6 <code> <call id>",
// "WM_APP+18 ..."), the group line a call shows in ("call <id> group
// <group id>"), a connected call's codec ("codec <id>"), their history
// records ("record ...") and once a second the frame counts of each running
// call ("media ..."), the data sessions' messages ("WM_APP+7 <code> 0 call
// <call id> kind <kind> ...") and file transfers ("file <code> ..."); the
// names of the numbers follow in brackets.
// -tag:N (default: the last number of the bind address) marks the peer's
// frames. With -in:<wav> and -out:<wav> calls run on the voice engine with
// in-memory devices: each call speaks the input file from where it was
// answered, what the speaker played is written to the output file at the end;
// on quit the peer prints the steady clock's time (microseconds, shared by
// every process) of the output's first sample ("audio out <us>") and of
// each call's first input sample ("audio in <us>"); while a call's capture
// runs, each time the peer's sound threads were held up for 50 ms or more
// shows as "stall <ms> at <steady clock ms of its end>".
// Loopback addresses only.
#include <poll.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/kernel/CommandLine.h"
#include "client/kernel/Kernel.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/Zeq.h"
#include "framework/core/ZeqBase.h"
#include "platform/winmsg/MessageQueue.h"
#include "testing/peer/PeerCalls.h"
#include "testing/peer/PeerAudio.h"
#include "testing/peer/PeerKernelLinks.h"
#include "testing/peer/PeerLoopback.h"
#include "testing/peer/PeerImport.h"
#include "testing/peer/PeerSessions.h"
#include "testing/peer/PeerWindow.h"
#include "ui/app/base/ClientFramework.h"
#include "voice/engine/VoiceEngineFactory.h"

namespace {

using namespace Zeq;
using namespace Zeq::Ng;

using Testing::CommandLineOption;

constexpr Platform::UINT kAddContactAnswer = Platform::WM_APP + 80;
constexpr Platform::UINT kPasswordAnswer = Platform::WM_APP + 81;

constexpr const char* kUsage = R"(usage: zd_peer -user:NAME -password:TEXT [-OPTION[:VALUE]]...
The client's kernel, calls and transport without windows, against the loopback
service (fake_service). Options (defaults in brackets):
  -bind:ADDRESS          the peer's own loopback address [127.0.0.21]
  -server:ADDRESS        the connection server [from the service's DNS]
  -port:N                its port
  -dns:ADDRESS[:PORT]    the service's DNS responder [127.0.0.14:53]
  -web:ADDRESS:PORT      the service's web host [127.0.0.13:80]
  -proxy:ADDRESS[:PORT]  the transport's proxy [127.0.0.2:443]
  -servicename:NAME      the proxy's certificate name [proxy.zeridarevo.test]
  -ca:FILE               the service's test CA (its "ca" line)
  -udp | -tcp | -vtp     the way to the connection server
  -data:DIR              the account's data, settings and traces [the user's]
  -in:WAV -out:WAV       calls on the voice engine: the microphone speaks WAV
                         (16-bit mono PCM, 8, 16 or 48 kHz) from each call's
                         answer, the speaker's
                         sound is written to WAV on quit
  -mic:NAME -speaker:NAME  calls on these ALSA devices
  -room                  the microphone also hears the speaker through a room
  -tag:N                 the mark of the fake engine's frames [the bind
                         address's last number]
  -bandwidth:ADDRESS:PORT -qualityport:N  the bandwidth test's servers
  -updatekey:KEY         the key of the live update's signed list
  -help                  this text
and the client's switches -status:N, -logonsilent, -donotlogon, -https.
Commands on standard input, one a line:
  logon | logoff | status NUMBER | add USER [TEXT] | quit
  busy MS                prints "busy", then does nothing else for MS
                         milliseconds, as a loaded machine can hold a peer up;
                         commands written before a message came are still
                         taken before it
  approve USER | refuse USER   answers the user's contact request
  password NEW OLD       asks the service to change the password (answer
                         "WM_APP+81 0 0 message 114 result R"; "password
                         refused" when not logged on)
  call NUMBER            a call through the service (relayed)
  p2pcall USER           a direct call to a user
  answer | hangup | hold | resume | dtmf DIGIT   on the current call
  answer auto [SECONDS] | answer manual  answers every call that rings (after
                         ringing that long, up to 60 s), or not
  c2c NUMBER NUMBER      a click-to-call between two numbers
  nat                    prints "nat METHOD ADDRESS PORT" of the NAT detection
  chat USER TEXT | endchat USER | picture USER
  mypicture PATH         the own display picture: its sum goes to the service
                         and picture sessions of peers are accepted and get it
  accept | reject        a data session a peer asks for
  chat auto | chat manual  accepts every chat a peer starts and sends each of
                         its lines back, or waits for accept or reject
  contacts auto | contacts manual  accepts every session of contacts a peer
                         sends ("... message 310 user NAME" per contact), or
                         waits for accept or reject
  sendcontacts USER NAME...  sends USER these accounts as contacts
  sendfile USER PATH | savefolder DIR
  import MODE ADDRESS... | import next | import cancel   the contacts
                         import's search and add runs (mode 2 or 10) over
                         these addresses
)";

// Its own options and the client's switches it honours; the command line
// compares names without regard to case.
bool IsKnownOption(const std::string& sArgument)
{
    static const char* const kNames[] = {"user", "password", "bind", "server", "port", "dns", "web", "proxy",
        "servicename", "ca", "udp", "tcp", "vtp", "data", "in", "out", "mic", "speaker", "room", "tag", "help", "h",
        "bandwidth", "qualityport", "updatekey", "status", "logonsilent", "donotlogon", "https"};
    if (sArgument.size() < 2 || (sArgument[0] != '-' && sArgument[0] != '/' && sArgument[0] != '+'))
        return false;
    const std::string sName = sArgument.substr(1, sArgument.find_first_of(":=") - 1);
    return std::any_of(std::begin(kNames), std::end(kNames),
        [&](const char* pszName) { return strcasecmp(sName.c_str(), pszName) == 0; });
}

std::mutex g_printLock;
void Print(const std::string& sLine)
{
    std::lock_guard lock(g_printLock);
    std::fputs((sLine + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// As the approval dialog's answers: Yes approves, No deletes the requester.
void AnswerContactRequest(CKernel& kernel, const std::string& sUserName, bool bApprove)
{
    TContact contact;
    uint32_t uiKind = TContact::kAccount;
    if (!kernel.GetContactStore().Find(sUserName, uiKind, contact)
        || contact.status != TContact::kStatusAsksForApproval) {
        Print("no request of " + sUserName);
        return;
    }
    if (bApprove)
        kernel.AcceptContactRequest(sUserName, uiKind);
    else
        kernel.DeleteContact(contact);
}

std::vector<std::string> Words(const std::string& sLine)
{
    std::vector<std::string> words;
    size_t uiStart = 0;
    while (uiStart < sLine.size()) {
        const size_t uiEnd = sLine.find(' ', uiStart);
        if (uiEnd != uiStart)
            words.push_back(sLine.substr(uiStart, uiEnd - uiStart));
        if (uiEnd == std::string::npos)
            break;
        uiStart = uiEnd + 1;
    }
    return words;
}

// True when a command waits on standard input (or it was closed).
bool InputWaits()
{
    pollfd input {STDIN_FILENO, POLLIN, 0};
    return ::poll(&input, 1, 0) > 0 && (input.revents & (POLLIN | POLLHUP)) != 0;
}

} // namespace

int main(int argc, char** argv)
{
    SetCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (HasCommandLineSwitch("help") || HasCommandLineSwitch("h")
        || std::any_of(argv + 1, argv + argc, [](const char* p) { return std::string(p) == "--help"; })) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        if (!IsKnownOption(argv[i])) {
            std::fprintf(stderr, "zd_peer: unknown option %s (-help lists the options)\n", argv[i]);
            return 2;
        }
    }
    const std::string sUser = CommandLineOption("user", "");
    if (sUser.empty()) {
        std::fprintf(stderr, "zd_peer: -user:NAME is missing (-help lists the options)\n");
        return 2;
    }
    if (!Testing::UseDataFolder(CommandLineOption("data", "")) || !Testing::PointAtLoopbackService())
        return 2;
    // Where the calls' sound comes from and goes to.
    const std::string sIn = CommandLineOption("in", "");
    const std::string sOut = CommandLineOption("out", "");
    Testing::CPeerCalls::TDevices devices;
    devices.sMicrophone = CommandLineOption("mic", devices.sMicrophone);
    devices.sSpeaker = CommandLineOption("speaker", devices.sSpeaker);
    const bool bMemoryDevices = !sIn.empty() || !sOut.empty();
    const bool bRealEngines = bMemoryDevices || CommandLineOption("mic", "") != "" || CommandLineOption("speaker", "") != "";
    std::unique_ptr<Testing::CPeerAudio> pAudio;
    std::unique_ptr<VoiceEngine::CVoiceEngineFactory> pEngines;
    if (bRealEngines)
        pEngines = std::make_unique<VoiceEngine::CVoiceEngineFactory>();
    if (bMemoryDevices) {
        pAudio = std::make_unique<Testing::CPeerAudio>();
        if (std::string sAudioError; !sIn.empty() && !pAudio->SetInput(sIn, sAudioError)) {
            std::fprintf(stderr, "-in: %s\n", sAudioError.c_str());
            return 2;
        }
        if (HasCommandLineSwitch("room"))
            pAudio->HearTheRoom();
        pAudio->HoldInput();
        pAudio->ReportStalls(&Print);
        pAudio->Start();
        devices.pAudio = pAudio.get();
    }

    CZeq& root = CZeq::GetInstance();
    std::string sError;
    if (!StartClientFramework(sError)) {
        std::fprintf(stderr, "The framework did not start: %s\n", sError.c_str());
        root.Exit();
        return 1;
    }

    const Platform::UINT uiKernelMsg = Platform::RegisterWindowMessage("ZdPeerKernel");
    const Platform::UINT uiStateMsg = Platform::RegisterWindowMessage("ZdPeerState");
    Testing::CPeerWindow window(uiKernelMsg, uiStateMsg, &Print);
    Testing::CPeerKernelLinks links(sUser, CommandLineOption("password", ""));
    links.Plug();
    CKernel& kernel = GetKernel();
    int32_t iStage = 0;
    int32_t iCode = 0;
    if (!window.Create()
        || !kernel.Init(nullptr, window.Handle(), uiKernelMsg, Testing::CPeerCalls::kCallMsg,
            Testing::CPeerSessions::kSessionMsg, Testing::CPeerCalls::kClick2CallMsg, &iStage, &iCode)) {
        std::fprintf(stderr, "The kernel did not start: stage %d code %d\n", iStage, iCode);
        links.Unplug();
        CZeqBase::Shutdown();
        root.Exit();
        return 1;
    }
    Testing::SetTransportProxy();
    const std::string sBind = CommandLineOption("bind", "127.0.0.21");
    const uint8_t uiTag = static_cast<uint8_t>(
        std::atoi(CommandLineOption("tag", sBind.substr(sBind.rfind('.') + 1)).c_str()));
    auto pCalls = std::make_unique<Testing::CPeerCalls>(
        window.Handle(), uiKernelMsg, uiTag, &Print, pEngines.get(), devices);
    auto pSessions = std::make_unique<Testing::CPeerSessions>(window.Handle(), &Print);
    auto pImport = std::make_unique<Testing::CPeerImport>(kernel, &Print);
    window.SetHandler([&pCalls, &pSessions](Platform::UINT uiMsg, Platform::WPARAM wParam, Platform::LPARAM lParam,
                          const Platform::TPayload* pPayload) {
        if (pCalls)
            pCalls->OnMessage(uiMsg, wParam, lParam, pPayload);
        if (pSessions)
            pSessions->OnMessage(uiMsg, wParam, lParam, pPayload);
    });
    kernel.RegisterStateListener(true, window.Handle(), uiStateMsg);
    Print("ready");

    Platform::CMessageQueue& queue = Platform::CMessageQueue::ForCurrentThread();
    std::string sInput;
    for (bool bRunning = true; bRunning;) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {queue.WakeFd(), POLLIN, 0}};
        // Timers and pumping are the only work no descriptor announces.
        const uint32_t uiWaitMs = std::min(queue.GetTimerWaitMs(), pCalls->PumpWaitMs());
        ::poll(fds, 2, static_cast<int>(uiWaitMs));
        // Commands before messages: every command written before an event
        // came (e.g. "chat auto" before the session it should take) is
        // taken first, even one that came while the peer was busy.
        for (bool bInput = (fds[0].revents & (POLLIN | POLLHUP)) != 0; bRunning && bInput; bInput = InputWaits()) {
            char buffer[256];
            const ssize_t iRead = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (iRead <= 0) {
                bRunning = false;
                break;
            }
            sInput.append(buffer, static_cast<size_t>(iRead));
            for (size_t uiEnd = sInput.find('\n'); bRunning && uiEnd != std::string::npos; uiEnd = sInput.find('\n')) {
                const std::vector<std::string> words = Words(sInput.substr(0, uiEnd));
                sInput.erase(0, uiEnd + 1);
                if (words.empty())
                    continue;
                if (words[0] == "quit") {
                    bRunning = false;
                } else if (words[0] == "busy" && words.size() == 2) {
                    Print("busy");
                    std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp(std::atoi(words[1].c_str()), 0, 10000)));
                } else if (words[0] == "logon") {
                    kernel.Logon();
                } else if (words[0] == "logoff") {
                    kernel.Logoff(0, "User logged off");
                } else if (words[0] == "status" && words.size() == 2) {
                    kernel.SetUserStatus(static_cast<uint16_t>(std::atoi(words[1].c_str())));
                } else if (words[0] == "add" && words.size() >= 2) {
                    TContact contact;
                    contact.kind = TContact::kAccount;
                    contact.userName = words[1];
                    for (size_t i = 2; i < words.size(); ++i)
                        contact.approvalText += (i > 2 ? " " : "") + words[i];
                    uint16_t uiQueryId = 0;
                    if (!kernel.AddContact(window.Handle(), kAddContactAnswer, uiQueryId, contact))
                        Print("add refused");
                } else if (words[0] == "password" && words.size() == 3) {
                    std::string sNew = words[1];
                    std::string sOld = words[2];
                    if (!kernel.ChangePassword(window.Handle(), kPasswordAnswer, sNew, sOld))
                        Print("password refused");
                } else if ((words[0] == "approve" || words[0] == "refuse") && words.size() == 2) {
                    AnswerContactRequest(kernel, words[1], words[0] == "approve");
                } else if (!pCalls->Command(words) && !pSessions->Command(words) && !pImport->Command(words)) {
                    Print("unknown command " + words[0]);
                }
            }
        }
        if (!bRunning)
            break;
        queue.PumpPending();
        pCalls->Pump();
        pSessions->Pump();
    }

    if (pAudio) {
        Print("audio out " + std::to_string(pAudio->OutputStartUs()));
        for (const int64_t iStartUs : pAudio->InputStartsUs())
            Print("audio in " + std::to_string(iStartUs));
    }
    kernel.RegisterStateListener(false, window.Handle(), uiStateMsg);
    pImport.reset();
    pSessions.reset();
    pCalls.reset();
    kernel.ShutdownStep1();
    kernel.ShutdownStep2();
    kernel.ShutdownStep3(0, "User exited");
    kernel.ShutdownStep4();
    kernel.ShutdownStep5();
    kernel.ShutdownStep6();
    kernel.ShutdownStep7();
    links.Unplug();
    CZeqBase::Shutdown();
    root.Exit();
    if (pAudio && !sOut.empty() && !pAudio->WriteOutput(sOut)) {
        std::fprintf(stderr, "-out: %s could not be written\n", sOut.c_str());
        return 1;
    }
    return 0;
}
