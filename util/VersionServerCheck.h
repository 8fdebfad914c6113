#pragma once
// The version-server check: asks a version server whether this application
// in this version may be used. One fixed 194-byte request (after its 4-byte
// length) and one 8-byte reply over TCP, each attempt on a worker thread of
// its own, after an echo test that the host answers at all. The caller
// blocks for at most two time-outs; a worker that outlives its wait ends by
// itself. Nothing in the client starts this check; it is kept available.
// Any thread may call.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Zeq::Ng {

class CFileVersion;
class IPing;

// Result codes; the server may send any of them, the client itself gives
// only NoLink, UnknownError and Unknown.
inline constexpr int32_t kVersionCheckOk = 0;
inline constexpr int32_t kVersionCheckNoLink = 1;
inline constexpr int32_t kVersionCheckParameterError = 2;
inline constexpr int32_t kVersionCheckRequiredVersion = 3;
inline constexpr int32_t kVersionCheckWrongVersion = 4;
inline constexpr int32_t kVersionCheckUnknownApplication = 5;
inline constexpr int32_t kVersionCheckUnknownError = 6;
inline constexpr int32_t kVersionCheckGetServerError = 7;
inline constexpr int32_t kVersionCheckGetHostError = 8;
inline constexpr int32_t kVersionCheckNewerVersion = 9;
inline constexpr int32_t kVersionCheckUnknown = 10;

// "OK", "NOLINK", ... ; "UNKNOWN" for 10 and every code outside the table.
const char* GetVersionCheckResultName(int32_t iCode);

inline constexpr size_t kVersionRequestSize = 194;
using TVersionRequest = std::array<uint8_t, kVersionRequestSize>;

// What one worker thread gets; the worker owns it once started.
struct TVersionCheckJob
{
    std::string sHost;
    int32_t iPort = 0; // its low 16 bits are used
    TVersionRequest request {};
};

// The request body from explicit values: all numbers big-endian, the texts
// in the wire code page, cut to 49, 99 and 31 bytes and zero-terminated.
void FillVersionRequest(TVersionRequest& request, int iRequestVersion, std::string_view sComputerName,
    std::string_view sApplicationName, std::string_view sText, uint32_t uiNumber, int iMajor, int iMinor,
    int iBuild);

// This machine's name as the request carries it: the host name up to its
// first dot, at most 15 characters. False when the system gives none.
bool GetVersionRequestComputerName(std::string& sName);

// The request from the reader: an empty application name takes its
// "ProductName"; the version text "5.1 Build 23" (any case) gives its three
// numbers, an empty or unreadable one the reader's product version, then its
// file version. False when no version or no computer name is found.
bool BuildVersionRequest(CFileVersion& reader, TVersionRequest& request, const std::string& sApplicationName,
    const std::string& sText, uint32_t uiNumber, const std::string& sVersionText);

// One TCP exchange: 198 bytes out, one receive of up to 8 bytes. Sets the
// result only when the whole 8-byte reply came in that one receive.
bool SendVersionRequest(
    const TVersionRequest& request, const std::string& sHost, int32_t iPort, int32_t& iResult);

// The worker's body: NoLink unless the host answers the echo and the
// exchange gives a code. Takes over the job.
int32_t VersionRequestThread(TVersionCheckJob* pJob, IPing& ping);

// The two hosts the check alternates between; the first attempt starts at a
// random one, the second uses the other.
using TVersionServerTable = std::array<std::string, 2>;

// Runs the check against the table with the given reachability test, which
// workers that outlive their wait keep alive.
int32_t CheckVersionServer(CFileVersion& reader, const std::string& sText,
    const std::string& sApplicationName, uint32_t uiNumber, const std::string& sVersionText,
    const TVersionServerTable& hosts, int32_t iPort, uint32_t uiTimeoutMs, std::shared_ptr<IPing> pPing);

// The check against one server host, which both attempts use, with the ICMP
// echo test.
int32_t CheckVersionServer(CFileVersion& reader, const std::string& sText,
    const std::string& sApplicationName, uint32_t uiNumber, const std::string& sVersionText,
    const std::string& sHost, int32_t iPort, uint32_t uiTimeoutMs);

} // namespace Zeq::Ng
