#pragma once
// The crash record: a compact text file of our own in place of a minidump.
// The crash handler writes it from the signal handler (so the writer uses
// only async-signal-safe calls and no allocation); the reporter reads the
// lines it needs back. One "key value" pair a line:
//   ZeriDarevo crash record 1
//   pid, time (seconds since 1970), uptime (milliseconds the client ran),
//   signal (number and name), code, address,
//   product, version, major, minor, build, account,
//   trace <line>, log <line> (the most recent lines, oldest first),
//   register <name> <hex>, frame <pc> [<function>+<offset>],
//   module <range> <permissions> <path>, end
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Zeq::Ng {

inline constexpr std::string_view kCrashRecordHeader = "ZeriDarevo crash record 1";
// The record stays well below the largest dump that is ever uploaded.
inline constexpr size_t kMaxCrashRecordSize = 400000;

// Appends to a file descriptor through a fixed buffer; stops writing (and
// remembers it) once the record would pass kMaxCrashRecordSize.
// Async-signal-safe.
class CCrashRecordWriter
{
public:
    explicit CCrashRecordWriter(int iFd)
        : m_iFd(iFd)
    {
    }
    ~CCrashRecordWriter() { Flush(); }
    CCrashRecordWriter(const CCrashRecordWriter&) = delete;
    CCrashRecordWriter& operator=(const CCrashRecordWriter&) = delete;

    CCrashRecordWriter& Text(const char* pszText);
    CCrashRecordWriter& Text(const char* pData, size_t uiLength);
    // Leaves out line breaks, so a text cannot start a line of its own.
    CCrashRecordWriter& Value(const char* pszText);
    CCrashRecordWriter& Decimal(int64_t iValue);
    CCrashRecordWriter& Hex(uint64_t uiValue);
    CCrashRecordWriter& EndLine() { return Text("\n", 1); }
    // Room left before the size limit.
    size_t Remaining() const { return kMaxCrashRecordSize - m_uiTotal; }
    void Flush();

private:
    int m_iFd;
    char m_buffer[1024];
    size_t m_uiUsed = 0;
    size_t m_uiTotal = 0;
};

// The fields of a record that the report is built from.
struct TCrashRecord
{
    int64_t iPid = 0;
    int64_t iTime = 0;
    int64_t iUptimeMs = 0;
    int iSignal = 0;
    std::string sProductName;
    std::string sProductVersion;
    int iMajor = 0;
    int iMinor = 0;
    int iBuild = 0;
    std::string sAccount;
    // The client's most recent trace and log lines, oldest first.
    std::vector<std::string> traceLines;
    std::vector<std::string> logLines;
};

// Reads the header fields; false, with the reason, for a text that is not a
// record of ours or lacks its pid, time or signal.
bool ParseCrashRecord(std::string_view sText, TCrashRecord& record, std::string& sError);

// "SIGSEGV" and its companions; "SIGNAL" for any other number.
const char* GetCrashSignalName(int iSignal);

} // namespace Zeq::Ng
