#pragma once
// A minimal SNTP client (RFC 4330) and the NTP timestamp form: 32-bit
// seconds since 1900-01-01 00:00 UTC and a 32-bit binary fraction, both
// big-endian on the wire. Times inside the program are 64-bit milliseconds
// since 1970-01-01 UTC.
//
// One request per call, on the calling thread; any thread may call.
#include <cstddef>
#include <cstdint>
#include <string>

namespace sntp {

// Seconds from 1900-01-01 to 1970-01-01.
inline constexpr uint32_t kNtpToUnixSeconds = 2208988800u;

struct TNtpTimestamp
{
    uint32_t uiSeconds = 0;
    uint32_t uiFraction = 0;
    bool operator==(const TNtpTimestamp&) const = default;
};

// Seconds modulo 2^32; fraction = round(milliseconds * 2^32 / 1000).
TNtpTimestamp NtpFromUnixMilliseconds(int64_t i64Milliseconds);
// False for a time before 1970, which this clock cannot hold.
bool UnixMillisecondsFromNtp(const TNtpTimestamp& timestamp, int64_t& i64Milliseconds);

struct TNtpServerResult
{
    int iLeapIndicator = 0;
    int iStratum = 0;
    TNtpTimestamp originate;
    TNtpTimestamp receive;
    TNtpTimestamp transmit;
    TNtpTimestamp destination;
};

// Reads a server's answer to a request sent at `sent` and received at
// `arrived`. Only the first 48 bytes are read; an answer counts when it is a
// server's (mode 4) of version 3 or 4 with a stratum of 1 to 15 and a
// synchronised clock (leap indicator not 3) and echoes `sent` as its
// originate time. False with the reason in sError otherwise.
bool ParseServerAnswer(const uint8_t* pAnswer, size_t uiLength, const TNtpTimestamp& sent,
    const TNtpTimestamp& arrived, TNtpServerResult& result, std::string& sError);

// Milliseconds since 1970 of the system's real-time clock.
int64_t GetSystemUnixMilliseconds();

class CSNTPClient
{
public:
    using TWallClock = int64_t (*)();

    explicit CSNTPClient(uint32_t uiTimeoutMs = 5000, TWallClock pfnNow = &GetSystemUnixMilliseconds)
        : m_uiTimeoutMs(uiTimeoutMs)
        , m_pfnNow(pfnNow)
    {
    }

    // sHost: a dotted IPv4 address or a name, optionally ":port" (else 123).
    // Sends one request and waits for the answer at most the time-out. An
    // answer counts only when it comes from that address and port and
    // ParseServerAnswer takes it. False with the reason in sError otherwise.
    bool GetServerTime(const std::string& sHost, TNtpServerResult& result, std::string& sError) const;

private:
    uint32_t m_uiTimeoutMs;
    TWallClock m_pfnNow;
};

} // namespace sntp
