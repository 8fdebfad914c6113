/*
 * Turns a fatal signal into a record file and a running crash reporter, then lets the process die
 * by that same signal. InstallCrashHandler does the preparing: it copies the settings, builds the
 * reporter's argument list and sets up a separate stack before it hooks the first signal.
 * CrashSignalHandler then works from that state with fixed buffers and system calls, because the
 * crashed thread may hold the heap's or the C library's locks. The account name is the one part
 * that changes later, through a pair of buffers.
 */
#include "util/CrashHandler.h"

#include "util/CrashReportLines.h"

#include "platform/Folders.h"
#include "util/CrashRecord.h"
#include "util/FileVersion.h"
#include "util/LabelSettings.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#define UNW_LOCAL_ONLY
#include <libunwind.h>

extern char** environ;

namespace Zeq::Ng {

namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
// Bounds the walk when runaway recursion has filled the stack or the unwinder goes in circles.
constexpr int kMaxFrames = 128;
constexpr size_t kPathRoom = 4096;
constexpr size_t kAccountRoom = 256;
constexpr size_t kAlternateStackSize = 256 * 1024;

// Everything the signal handler reads, prepared at installation and never
// freed, so the handler neither allocates nor formats with the C library.
struct THandlerState
{
    std::string sRecordFolder;
    std::string sProductName;
    std::string sProductVersion;
    int iMajor = 0;
    int iMinor = 0;
    int iBuild = 0;
    timespec startTime {};
    // Filled in by the handler; the reporter's argument list points at this buffer, so it must
    // stay at its address.
    char szRecordPath[kPathRoom] = {};
    // Owns the characters that reporterArgv points into, so it must not change once the pointers
    // are taken.
    std::vector<std::string> argumentTexts;
    std::vector<char*> reporterArgv;
    // The account name, written into the idle buffer and then switched to.
    char accounts[2][kAccountRoom] = {};
    std::atomic<int> iCurrentAccount {0};
    std::mutex accountMutex;
};

THandlerState& GetState()
{
    // The first call allocates. Installation makes it before any signal is hooked, so the handler
    // finds the object ready, and no destructor takes it away during exit.
    static THandlerState* pState = new THandlerState;
    return *pState;
}

std::atomic<bool> g_bInstalled {false};
// Set by the first crash and not cleared again, as the process ends with it.
std::atomic<bool> g_bHandling {false};

// Appends to a terminated text. Digits are produced lowest first and copied backwards: 407 is
// stored as 7, 0, 4 and appended as "407". Zero gives one digit because the loop runs once before
// its test, and a negative value is written as 0.
void AppendDecimal(char* pszOut, size_t uiRoom, long iValue)
{
    char digits[24];
    size_t uiCount = 0;
    unsigned long uiValue = iValue < 0 ? 0 : static_cast<unsigned long>(iValue);
    do {
        digits[uiCount++] = static_cast<char>('0' + uiValue % 10);
        uiValue /= 10;
    } while (uiValue != 0);
    size_t uiLength = strlen(pszOut);
    while (uiCount > 0 && uiLength + 1 < uiRoom)
        pszOut[uiLength++] = digits[--uiCount];
    pszOut[uiLength] = '\0';
}

// Text that does not fit is cut, and the last byte of the room is kept for the terminator.
void AppendText(char* pszOut, size_t uiRoom, const char* pszText)
{
    size_t uiLength = strlen(pszOut);
    while (*pszText && uiLength + 1 < uiRoom)
        pszOut[uiLength++] = *pszText++;
    pszOut[uiLength] = '\0';
}

void WriteRegisters(CCrashRecordWriter& writer, const ucontext_t* pContext)
{
#if defined(__x86_64__)
    static constexpr std::pair<const char*, int> kRegisters[]
        = {{"rip", REG_RIP}, {"rsp", REG_RSP}, {"rbp", REG_RBP}, {"rax", REG_RAX}, {"rbx", REG_RBX},
            {"rcx", REG_RCX}, {"rdx", REG_RDX}, {"rsi", REG_RSI}, {"rdi", REG_RDI}, {"r8", REG_R8},
            {"r9", REG_R9}, {"r10", REG_R10}, {"r11", REG_R11}, {"r12", REG_R12}, {"r13", REG_R13},
            {"r14", REG_R14}, {"r15", REG_R15}, {"eflags", REG_EFL}};
    for (const auto& [pszName, iIndex] : kRegisters)
        writer.Text("register ")
            .Text(pszName)
            .Text(" ")
            .Hex(static_cast<uint64_t>(pContext->uc_mcontext.gregs[iIndex]))
            .EndLine();
#elif defined(__aarch64__)
    static constexpr const char* kNames[] = {"x0", "x1", "x2", "x3", "x4", "x5", "x6", "x7", "x8", "x9",
        "x10", "x11", "x12", "x13", "x14", "x15", "x16", "x17", "x18", "x19", "x20", "x21", "x22", "x23",
        "x24", "x25", "x26", "x27", "x28", "x29", "x30"};
    // x0 to x30 are the 31 general registers; sp and pc are separate fields of the context.
    for (int i = 0; i < 31; ++i)
        writer.Text("register ").Text(kNames[i]).Text(" ").Hex(pContext->uc_mcontext.regs[i]).EndLine();
    writer.Text("register sp ").Hex(pContext->uc_mcontext.sp).EndLine();
    writer.Text("register pc ").Hex(pContext->uc_mcontext.pc).EndLine();
#else
    (void)writer;
    (void)pContext;
#endif
}

void WriteFrames(CCrashRecordWriter& writer, ucontext_t* pContext)
{
    unw_cursor_t cursor;
#if defined(__x86_64__) || defined(__aarch64__)
    // On these the unwinder's context is the signal's ucontext.
    if (unw_init_local2(&cursor, reinterpret_cast<unw_context_t*>(pContext), UNW_INIT_SIGNAL_FRAME) != 0)
        return;
#else
    (void)pContext;
    unw_context_t context;
    if (unw_getcontext(&context) != 0 || unw_init_local(&cursor, &context) != 0)
        return;
#endif
    // Raw addresses only: looking up a name reads symbol tables and
    // allocates, which may wait for ever on a lock the crashed process holds.
    // The reporter names the frames from the module lines.
    for (int i = 0; i < kMaxFrames; ++i) {
        // Written before the step, so the address of the crash is recorded even when unwinding
        // stops at once. A step returns 0 at the outermost frame and a negative value on an error.
        unw_word_t uiPc = 0;
        unw_get_reg(&cursor, UNW_REG_IP, &uiPc);
        writer.Text("frame ").Hex(uiPc).EndLine();
        if (unw_step(&cursor) <= 0)
            break;
    }
}

// The executable mappings of /proc/self/maps: where each module's code lies.
void WriteModules(CCrashRecordWriter& writer)
{
    const int iFd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (iFd < 0)
        return;
    char chunk[4096];
    char szLine[512];
    // Position and overflow flag live outside the read loop, since a line may begin in one chunk
    // and end in the next.
    size_t uiLine = 0;
    bool bLineTooLong = false;
    const auto endLine = [&]() {
        szLine[uiLine] = '\0';
        // "start-end perms offset device inode path": keep code with a path.
        const char* pszSpace = strchr(szLine, ' ');
        const char* pszPath = strchr(szLine, '/');
        if (!bLineTooLong && pszSpace && pszPath && strlen(pszSpace) > 4 && pszSpace[3] == 'x')
            writer.Text("module ").Value(szLine).EndLine();
        uiLine = 0;
        bLineTooLong = false;
    };
    ssize_t iRead;
    while ((iRead = read(iFd, chunk, sizeof(chunk))) > 0 && writer.Remaining() > 1024) {
        for (ssize_t i = 0; i < iRead; ++i) {
            if (chunk[i] == '\n')
                endLine();
            else if (uiLine + 1 < sizeof(szLine))
                szLine[uiLine++] = chunk[i];
            else
                bLineTooLong = true;
        }
    }
    close(iFd);
}

void WriteRecord(int iFd, int iSignal, const siginfo_t* pInfo, ucontext_t* pContext)
{
    const THandlerState& state = GetState();
    timespec now {}, monotonic {};
    clock_gettime(CLOCK_REALTIME, &now);
    clock_gettime(CLOCK_MONOTONIC, &monotonic);
    // The nanosecond part may be negative and then corrects the seconds: from 10.9 s to 12.1 s
    // gives 2000 - 800 = 1200 ms.
    const int64_t iUptimeMs = (monotonic.tv_sec - state.startTime.tv_sec) * 1000
        + (monotonic.tv_nsec - state.startTime.tv_nsec) / 1000000;

    CCrashRecordWriter writer(iFd);
    writer.Text(kCrashRecordHeader.data(), kCrashRecordHeader.size()).EndLine();
    writer.Text("pid ").Decimal(getpid()).EndLine();
    writer.Text("time ").Decimal(now.tv_sec).EndLine();
    writer.Text("uptime ").Decimal(iUptimeMs).EndLine();
    writer.Text("signal ").Decimal(iSignal).Text(" ").Text(GetCrashSignalName(iSignal)).EndLine();
    writer.Text("code ").Decimal(pInfo ? pInfo->si_code : 0).EndLine();
    writer.Text("address ").Hex(pInfo ? reinterpret_cast<uintptr_t>(pInfo->si_addr) : 0).EndLine();
    writer.Text("product ").Value(state.sProductName.c_str()).EndLine();
    writer.Text("version ").Value(state.sProductVersion.c_str()).EndLine();
    writer.Text("major ").Decimal(state.iMajor).EndLine();
    writer.Text("minor ").Decimal(state.iMinor).EndLine();
    writer.Text("build ").Decimal(state.iBuild).EndLine();
    writer.Text("account ").Value(state.accounts[state.iCurrentAccount.load()]).EndLine();
    WriteCrashReportLines(writer);
    if (pContext) {
        WriteRegisters(writer, pContext);
        WriteFrames(writer, pContext);
    }
    WriteModules(writer);
    // Comes after all the sections, so a record that stops early lacks this line.
    writer.Text("end").EndLine();
    writer.Flush();
}

// A plain clone without the C library's fork handlers, which may take locks
// that the crashing thread holds; the child only execs.
void StartReporter()
{
    THandlerState& state = GetState();
    // With no new stack and only SIGCHLD as flags this acts like fork: the child goes on here with
    // a copy of the memory and sees 0. The parent and a failed call both return.
    const long iChild = syscall(SYS_clone, SIGCHLD, nullptr, nullptr, nullptr, nullptr);
    if (iChild != 0)
        return;
    // A session of its own keeps the reporter from signals sent to the client's process group or
    // terminal.
    setsid();
    sigset_t none;
    sigemptyset(&none);
    // The crash signal is blocked while its handler runs, and execve passes the mask on, so
    // without this the reporter would start with it blocked.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(state.reporterArgv[0], state.reporterArgv.data(), environ);
    // Reached only when execve fails. _exit skips the exit handlers, which belong to the crashed
    // program's copied state.
    _exit(127);
}

// Restores the default action first, so that whoever waits for the process sees the real signal
// and not an ordinary exit.
void EndBySignal(int iSignal)
{
    struct sigaction action
    {
    };
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(iSignal, &action, nullptr);
    // Delivered when the handler returns; a fault also recurs at once.
    raise(iSignal);
}

void CrashSignalHandler(int iSignal, siginfo_t* pInfo, void* pContext)
{
    // A second crash, in another thread or while the record is being written, finds the flag set
    // and ends the process instead of starting another record.
    if (g_bHandling.exchange(true)) {
        EndBySignal(iSignal);
        return;
    }
    // Builds, for example, "<folder>/crash-1234.rec". The process id is read now, so a forked
    // child that crashes names the file after itself. The name must match GetCrashRecordName,
    // which cannot be used here because it allocates.
    THandlerState& state = GetState();
    state.szRecordPath[0] = '\0';
    AppendText(state.szRecordPath, kPathRoom, state.sRecordFolder.c_str());
    AppendText(state.szRecordPath, kPathRoom, "/crash-");
    AppendDecimal(state.szRecordPath, kPathRoom, getpid());
    AppendText(state.szRecordPath, kPathRoom, ".rec");

    // The record holds the account name and register values, so only the owner may read it, and a
    // symbolic link at this name is not followed.
    const int iFd = open(state.szRecordPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (iFd >= 0) {
        WriteRecord(iFd, iSignal, pInfo, static_cast<ucontext_t*>(pContext));
        // Closed before the reporter starts, so that it finds a finished file. Without a record no
        // reporter is started.
        close(iFd);
        StartReporter();
    }
    EndBySignal(iSignal);
}

} // namespace

std::string GetCrashRecordName(long iPid)
{
    return "crash-" + std::to_string(iPid) + ".rec";
}

bool GetDefaultCrashHandlerSettings(
    const std::vector<std::string>& clientArguments, TCrashHandlerSettings& settings, std::string& sError)
{
    // Filled completely and moved at the end, so settings is unchanged on failure.
    TCrashHandlerSettings result;
    if (!Platform::GetFolder(Platform::EFolder::State, result.sRecordFolder, sError))
        return false;
    const std::string sExecutable = GetOwnExecutablePath();
    const size_t uiSlash = sExecutable.rfind('/');
    if (uiSlash == std::string::npos) {
        sError = "The program's own file cannot be found";
        return false;
    }
    // The slash is kept: "/opt/app/client" gives "/opt/app/zdcrashreporter", so the reporter is
    // expected beside the program.
    result.sReporterPath = sExecutable.substr(0, uiSlash + 1) + "zdcrashreporter";
    // The restart runs the program's own file: a client started by name
    // through PATH has no usable path in its first argument.
    result.clientArguments = clientArguments;
    if (result.clientArguments.empty())
        result.clientArguments.push_back(sExecutable);
    else
        result.clientArguments[0] = sExecutable;
    CFileVersionST& version = CFileVersionST::GetInstance();
    result.sProductName = GetProductName();
    version.GetProductVersion(result.sProductVersion);
    version.GetProductVersion(result.iMajor, result.iMinor, result.iBuild);
    settings = std::move(result);
    return true;
}

bool InstallCrashHandler(const TCrashHandlerSettings& settings, std::string& sError)
{
    // The 32 bytes cover what the handler appends: "/crash-" is 7, a process id at most 19 digits,
    // ".rec" 4 and the terminator 1. A longer folder would have its record name cut.
    if (settings.sRecordFolder.empty() || settings.sRecordFolder.size() + 32 > kPathRoom) {
        sError = "No usable folder for crash records";
        return false;
    }
    if (access(settings.sReporterPath.c_str(), X_OK) != 0) {
        sError = "The crash reporter cannot be run: " + settings.sReporterPath;
        return false;
    }
    // Comes after the checks, so settings refused above can be corrected and tried again. A second
    // installation would append to reporterArgv and change state a handler may be reading.
    if (g_bInstalled.exchange(true)) {
        sError = "The crash handler is already installed";
        return false;
    }

    THandlerState& state = GetState();
    state.sRecordFolder = settings.sRecordFolder;
    state.sProductName = settings.sProductName;
    state.sProductVersion = settings.sProductVersion;
    state.iMajor = settings.iMajor;
    state.iMinor = settings.iMinor;
    state.iBuild = settings.iBuild;
    clock_gettime(CLOCK_MONOTONIC, &state.startTime);

    // reporter --record <path> -- <client arguments>
    state.argumentTexts = {settings.sReporterPath, "--record", "", "--"};
    state.argumentTexts.insert(
        state.argumentTexts.end(), settings.clientArguments.begin(), settings.clientArguments.end());
    // Pointers are taken only once the list is complete: growing it moves the strings, and short
    // ones keep their characters inside the object.
    for (std::string& sArgument : state.argumentTexts)
        state.reporterArgv.push_back(sArgument.data());
    // Replaces the empty third argument with the buffer whose text the handler writes at the
    // crash.
    state.reporterArgv[2] = state.szRecordPath;
    // execve needs a null pointer as the end of the list.
    state.reporterArgv.push_back(nullptr);

    static char* pAlternateStack = new char[kAlternateStackSize];
    stack_t alternate {};
    alternate.ss_sp = pAlternateStack;
    alternate.ss_size = kAlternateStackSize;
    // A stack overflow leaves no room for a handler on the thread's own stack. The alternate stack
    // serves the thread that makes this call, and its memory is kept for the life of the process.
    sigaltstack(&alternate, nullptr);

    struct sigaction action
    {
    };
    action.sa_sigaction = CrashSignalHandler;
    // SA_SIGINFO passes the fault's details and register context to the handler; SA_ONSTACK runs
    // it on the alternate stack.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int iSignal : kCrashSignals) {
        if (sigaction(iSignal, &action, nullptr) != 0) {
            sError = std::string("Unable to handle ") + GetCrashSignalName(iSignal) + ": " + strerror(errno);
            return false;
        }
    }
    return true;
}

// The handler cannot wait for a mutex, so the new name goes into the buffer not in use. The mutex
// only keeps callers of this function and the getter apart. Names over 255 bytes are cut.
void SetCrashConnectUserName(std::string_view sUserName)
{
    THandlerState& state = GetState();
    std::lock_guard<std::mutex> guard(state.accountMutex);
    const int iIdle = 1 - state.iCurrentAccount.load();
    const size_t uiLength = std::min(sUserName.size(), kAccountRoom - 1);
    memcpy(state.accounts[iIdle], sUserName.data(), uiLength);
    state.accounts[iIdle][uiLength] = '\0';
    // Must come last: until then a crash reads the previous name, still whole.
    state.iCurrentAccount.store(iIdle);
}

std::string GetCrashConnectUserName()
{
    THandlerState& state = GetState();
    // Keeps a setter from rewriting the buffer while it is copied into the result.
    std::lock_guard<std::mutex> guard(state.accountMutex);
    return state.accounts[state.iCurrentAccount.load()];
}

} // namespace Zeq::Ng
