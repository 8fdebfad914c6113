/*
 * Asks a version server whether this program's version is acceptable and returns a numeric result
 * code. CheckVersionServer picks one of two hosts at random, builds a fixed-layout request from
 * the file version reader and the given texts, and lets a detached worker ping the host and
 * exchange the messages. It waits for that worker up to the time-out and turns to the other host
 * when no usable answer came. A worker may outlast the wait, so it owns its job and shares the
 * ping object and the outcome with the caller.
 */
#include "util/VersionServerCheck.h"

#include "platform/DetachedThread.h"
#include "platform/Files.h"
#include "platform/TextCodec.h"
#include "util/FileVersion.h"
#include "util/Ping.h"
#include "util/Random.h"
#include "util/VersionNumber.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Zeq::Ng {

namespace {

// Each text field is one byte longer than its maximum, so a zero byte remains behind the longest
// text: 2 + 49 + 1 = 52, 52 + 99 + 1 = 152 and 152 + 31 + 1 = 184.
constexpr size_t kComputerNameOffset = 2;
constexpr size_t kComputerNameMax = 49;
constexpr size_t kApplicationNameOffset = 52;
constexpr size_t kApplicationNameMax = 99;
constexpr size_t kTextOffset = 152;
constexpr size_t kTextMax = 31;
constexpr size_t kNumberOffset = 184;
constexpr size_t kMaxComputerNameLength = 15;
constexpr size_t kReplySize = 8;

// Keeps the low 16 bits, high byte first: 300 is stored as 01 2C.
void PutBigEndian16(TVersionRequest& request, size_t uiOffset, uint32_t uiValue)
{
    request[uiOffset] = static_cast<uint8_t>(uiValue >> 8);
    request[uiOffset + 1] = static_cast<uint8_t>(uiValue);
}

// Writes no terminator; the zeros that FillVersionRequest puts down beforehand serve as one. The
// copy relies on the conversion keeping to uiMax bytes.
void PutText(TVersionRequest& request, size_t uiOffset, size_t uiMax, std::string_view sText)
{
    const std::string sWire = Platform::Utf8ToAnsi(sText, uiMax);
    std::memcpy(&request[uiOffset], sWire.data(), sWire.size());
}

// What a worker leaves for the caller, who may have stopped waiting.
struct TAttemptOutcome
{
    // Guards bEnded and iResult, which the worker writes and the caller reads.
    std::mutex mutex;
    std::condition_variable ended;
    bool bEnded = false;
    int32_t iResult = kVersionCheckNoLink;
};

// Starts a worker on the job and waits up to the time-out; true with the
// worker's result when it ended in time.
bool RunAttempt(std::unique_ptr<TVersionCheckJob> pJob, std::shared_ptr<IPing> pPing, uint32_t uiTimeoutMs,
    int32_t& iResult)
{
    // Shared ownership keeps the outcome alive for a worker that ends after the caller has given
    // up.
    auto pOutcome = std::make_shared<TAttemptOutcome>();
    std::string sError;
    // From here the worker owns the job, and VersionRequestThread frees it. The one exception is a
    // thread that does not start, for which it is deleted below.
    TVersionCheckJob* pWorkerJob = pJob.release();
    if (!Zeq::Platform::StartDetachedThread("VersionCheck", [pWorkerJob, pPing, pOutcome]() {
            // The request runs before the mutex is taken. Were it held during the network calls,
            // the caller could not return from its wait at the time-out.
            const int32_t iWorkerResult = VersionRequestThread(pWorkerJob, *pPing);
            std::lock_guard<std::mutex> guard(pOutcome->mutex);
            pOutcome->iResult = iWorkerResult;
            pOutcome->bEnded = true;
            pOutcome->ended.notify_all();
        }, sError)) {
        delete pWorkerJob;
        return false;
    }

    std::unique_lock<std::mutex> lock(pOutcome->mutex);
    // The condition also covers a worker that ended before the wait began, and wake-ups without
    // cause. On a time-out iResult is left as it was and the worker runs on.
    if (!pOutcome->ended.wait_for(
            lock, std::chrono::milliseconds(uiTimeoutMs), [&] { return pOutcome->bEnded; }))
        return false;
    iResult = pOutcome->iResult;
    return true;
}

std::unique_ptr<TVersionCheckJob> MakeJob(CFileVersion& reader, const std::string& sText,
    const std::string& sApplicationName, uint32_t uiNumber, const std::string& sVersionText,
    const std::string& sHost, int32_t iPort)
{
    auto pJob = std::make_unique<TVersionCheckJob>();
    // Without a version or a computer name there is no request, and the caller gets null.
    if (!BuildVersionRequest(reader, pJob->request, sApplicationName, sText, uiNumber, sVersionText))
        return nullptr;
    pJob->sHost = sHost;
    pJob->iPort = iPort;
    return pJob;
}

} // namespace

const char* GetVersionCheckResultName(int32_t iCode)
{
    // The position in this list is the code, so the order must follow the result codes. Numbers
    // outside it, such as -1 or 10, give "UNKNOWN".
    static constexpr const char* kNames[]
        = {"OK", "NOLINK", "PARAMETERERROR", "REQUIREDVERSION", "WRONGVERSION", "UNKNOWNAPPLICATION",
            "UNKNOWNERROR", "GETSERVERERROR", "GETHOSTERROR", "NEWERVERSION"};
    if (iCode >= 0 && iCode < static_cast<int32_t>(std::size(kNames)))
        return kNames[iCode];
    return "UNKNOWN";
}

void FillVersionRequest(TVersionRequest& request, int iRequestVersion, std::string_view sComputerName,
    std::string_view sApplicationName, std::string_view sText, uint32_t uiNumber, int iMajor, int iMinor,
    int iBuild)
{
    // Clearing first matters: short texts must be followed by zeros and not by remains of an
    // earlier request.
    request.fill(0);
    PutBigEndian16(request, 0, static_cast<uint32_t>(iRequestVersion));
    PutText(request, kComputerNameOffset, kComputerNameMax, sComputerName);
    PutText(request, kApplicationNameOffset, kApplicationNameMax, sApplicationName);
    PutText(request, kTextOffset, kTextMax, sText);
    // The 32-bit number goes out as two halves, high half first, so 0x00010002 becomes 00 01 00
    // 02.
    PutBigEndian16(request, kNumberOffset, uiNumber >> 16);
    PutBigEndian16(request, kNumberOffset + 2, uiNumber);
    // Version parts are cut to 16 bits; -1 would be sent as FF FF.
    PutBigEndian16(request, 188, static_cast<uint32_t>(iMajor));
    PutBigEndian16(request, 190, static_cast<uint32_t>(iMinor));
    PutBigEndian16(request, 192, static_cast<uint32_t>(iBuild));
}

bool GetVersionRequestComputerName(std::string& sName)
{
    // The buffer starts as zeros and its last byte is not offered to gethostname, so the name is
    // terminated even when it was cut short.
    char szHost[256] = {};
    if (gethostname(szHost, sizeof(szHost) - 1) != 0 || szHost[0] == '\0')
        return false;
    std::string_view sHost(szHost);
    // Keeps the part before the first point, "desk" of "desk.lan". Without a point, find gives
    // npos and the whole name stays. A name that starts with a point becomes empty and fails
    // below.
    sHost = sHost.substr(0, sHost.find('.'));
    sName = Platform::Utf8Prefix(sHost, kMaxComputerNameLength);
    return !sName.empty();
}

bool BuildVersionRequest(CFileVersion& reader, TVersionRequest& request, const std::string& sApplicationName,
    const std::string& sText, uint32_t uiNumber, const std::string& sVersionText)
{
    const std::string sApplication
        = sApplicationName.empty() ? reader.GetStringValue("ProductName") : sApplicationName;

    std::string sLower = sVersionText;
    std::transform(sLower.begin(), sLower.end(), sLower.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    int iMajor = 0, iMinor = 0, iBuild = 0;
    if (!(!sLower.empty() && ScanVersionWithBuild(sLower, iMajor, iMinor, iBuild))
        && !reader.GetProductVersion(iMajor, iMinor, iBuild)
        && !reader.GetFileVersion(iMajor, iMinor, iBuild))
        return false;

    std::string sComputerName;
    if (!GetVersionRequestComputerName(sComputerName))
        return false;

    FillVersionRequest(request, reader.GetRequestVersion(), sComputerName, sApplication, sText, uiNumber,
        iMajor, iMinor, iBuild);
    return true;
}

// Sends one request over a new TCP connection and reads the answer. iResult is written on success
// alone, so a caller can preset the code that stands for failure.
bool SendVersionRequest(
    const TVersionRequest& request, const std::string& sHost, int32_t iPort, int32_t& iResult)
{
    Platform::CFileDescriptor socketFd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP));
    if (!socketFd.IsOpen())
        return false;

    addrinfo hints {};
    // The address is copied into a sockaddr_in, so IPv4 results are the ones wanted. The first
    // entry of the list is used.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* pList = nullptr;
    if (getaddrinfo(sHost.c_str(), nullptr, &hints, &pList) != 0)
        return false;
    sockaddr_in address {};
    std::memcpy(&address, pList->ai_addr, std::min<size_t>(sizeof(address), pList->ai_addrlen));
    freeaddrinfo(pList);
    // getaddrinfo was given no service and so supplies no port; it is filled in here in network
    // byte order.
    address.sin_port = htons(static_cast<uint16_t>(iPort));
    if (connect(socketFd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        return false;

    // The request is preceded by its length as four bytes, high byte first. The size sits in the
    // last of them, which holds only while it is below 256.
    uint8_t message[4 + kVersionRequestSize] = {0, 0, 0, static_cast<uint8_t>(kVersionRequestSize)};
    std::memcpy(message + 4, request.data(), request.size());
    // MSG_NOSIGNAL makes a connection closed by the server an error return; otherwise SIGPIPE
    // could end the process.
    if (send(socketFd.Get(), message, sizeof(message), MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof(message)))
        return false;

    uint8_t reply[kReplySize];
    if (recv(socketFd.Get(), reply, sizeof(reply), 0) != static_cast<ssize_t>(kReplySize))
        return false;
    // The code is in the last four bytes, high byte first, so 00 00 00 04 gives 4; the first four
    // are not evaluated. The bytes are widened to unsigned before shifting so that a high top byte
    // does not shift into a sign bit.
    iResult = static_cast<int32_t>((uint32_t(reply[4]) << 24) | (uint32_t(reply[5]) << 16)
        | (uint32_t(reply[6]) << 8) | uint32_t(reply[7]));
    return true;
}

// Takes ownership of the job and frees it on return. A host that does not answer the ping is not
// contacted, and a failed exchange leaves the preset "no link" code, which is why the return value
// of SendVersionRequest is not needed.
int32_t VersionRequestThread(TVersionCheckJob* pJob, IPing& ping)
{
    std::unique_ptr<TVersionCheckJob> pOwned(pJob);
    int32_t iResult = kVersionCheckNoLink;
    if (ping.Ping(pOwned->sHost))
        SendVersionRequest(pOwned->request, pOwned->sHost, pOwned->iPort, iResult);
    return iResult;
}

int32_t CheckVersionServer(CFileVersion& reader, const std::string& sText,
    const std::string& sApplicationName, uint32_t uiNumber, const std::string& sVersionText,
    const TVersionServerTable& hosts, int32_t iPort, uint32_t uiTimeoutMs, std::shared_ptr<IPing> pPing)
{
    SeedRandom(static_cast<uint32_t>(std::time(nullptr)));
    const size_t uiFirst = static_cast<size_t>(NextRandom() % 2);

    // This is the result when no request can be built for the first host.
    int32_t iResult = kVersionCheckUnknownError;
    auto pJob = MakeJob(reader, sText, sApplicationName, uiNumber, sVersionText, hosts[uiFirst], iPort);
    if (!pJob)
        return iResult;
    const bool bFirstEnded = RunAttempt(std::move(pJob), pPing, uiTimeoutMs, iResult);

    // Any other code is an answer from the server and final. With both hosts timing out, the
    // caller waits up to twice uiTimeoutMs.
    if (!bFirstEnded || iResult == kVersionCheckUnknownError || iResult == kVersionCheckNoLink) {
        // The first job belonged to the first worker, so the second attempt needs a new one.
        pJob = MakeJob(reader, sText, sApplicationName, uiNumber, sVersionText, hosts[1 - uiFirst], iPort);
        // When the second attempt does not end in time, "no link" replaces whatever the first
        // left. When it does end, its code is the result.
        if (pJob && !RunAttempt(std::move(pJob), pPing, uiTimeoutMs, iResult))
            iResult = kVersionCheckNoLink;
    }
    return iResult;
}

int32_t CheckVersionServer(CFileVersion& reader, const std::string& sText,
    const std::string& sApplicationName, uint32_t uiNumber, const std::string& sVersionText,
    const std::string& sHost, int32_t iPort, uint32_t uiTimeoutMs)
{
    // The same host fills both places of the table, so a failed attempt is repeated once against
    // it.
    return CheckVersionServer(reader, sText, sApplicationName, uiNumber, sVersionText, {sHost, sHost}, iPort,
        uiTimeoutMs, std::make_shared<CPing>());
}

} // namespace Zeq::Ng
