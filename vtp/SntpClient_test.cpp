/*
 * Checks the parser of SNTP server answers against one hand-written 48-byte packet. The first test
 * reads that packet unchanged and compares the decoded fields. The second patches one byte or
 * shortens the length for each table row, then expects either success or an exact error text. Both
 * pass the same request and arrival times, so acceptance depends on the packet alone.
 */
#include "vtp/SntpClient.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using sntp::TNtpTimestamp;

// A version 4 server answer of stratum 2, written out field by field.
const std::vector<uint8_t> kAnswer = {
    0x24, 0x02, 0x06, 0xE9, // leap 0, version 4, mode 4; stratum 2; poll 6; precision -23
    0x00, 0x00, 0x00, 0x10, // root delay
    0x00, 0x00, 0x00, 0x20, // root dispersion
    0xC0, 0xA8, 0x00, 0x01, // reference id
    0xE9, 0x0A, 0x3F, 0x80, 0x00, 0x00, 0x00, 0x00, // reference time
    0xE9, 0x0A, 0x3F, 0x81, 0x80, 0x00, 0x00, 0x00, // originate: the request's transmit time
    0xE9, 0x0A, 0x3F, 0x82, 0x40, 0x00, 0x00, 0x00, // receive
    0xE9, 0x0A, 0x3F, 0x82, 0xC0, 0x00, 0x00, 0x01, // transmit
};
// Must equal bytes 24 to 31 of kAnswer, because an answer counts only if it echoes the request's
// transmit time in full.
constexpr TNtpTimestamp kSent {0xE90A3F81u, 0x80000000u};
// The arrival time is not in the packet; the caller supplies it and the parser hands it back as
// the destination time.
constexpr TNtpTimestamp kArrived {0xE90A3F83u, 0x00000005u};

TEST(SntpAnswer, FieldsAreReadFromTheirPlaces)
{
    sntp::TNtpServerResult result;
    std::string sError;
    ASSERT_TRUE(sntp::ParseServerAnswer(kAnswer.data(), kAnswer.size(), kSent, kArrived, result, sError)) << sError;
    EXPECT_EQ(result.iLeapIndicator, 0);
    EXPECT_EQ(result.iStratum, 2);
    EXPECT_EQ(result.originate, (TNtpTimestamp {0xE90A3F81u, 0x80000000u}));
    EXPECT_EQ(result.receive, (TNtpTimestamp {0xE90A3F82u, 0x40000000u}));
    EXPECT_EQ(result.transmit, (TNtpTimestamp {0xE90A3F82u, 0xC0000001u}));
    EXPECT_EQ(result.destination, kArrived);
}

TEST(SntpAnswer, OnlyASynchronisedServersEchoCounts)
{
    // Byte 0 packs leap (2 bits), version (3 bits) and mode (3 bits): 0x64 is 01 100 100, so leap
    // 1, version 4, mode 4, while 0xE4 has leap 3 and is refused. Offsets 27 and 31 are the last
    // bytes of the originate seconds and fraction, so a difference of one unit in either must be
    // noticed.
    const struct {
        const char* pszWhat;
        size_t uiAt;
        uint8_t btValue;
        size_t uiLength;
        const char* pszError; // nullptr: taken
        int iLeap;
    } cases[] = {
        {"as written", 0, 0x24, 48, nullptr, 0},
        {"version 3, 68 bytes", 0, 0x1C, 68, nullptr, 0},
        {"leap second to add", 0, 0x64, 48, nullptr, 1},
        {"leap second to drop", 0, 0xA4, 48, nullptr, 2},
        {"stratum 15", 1, 0x0F, 48, nullptr, 0},
        {"stratum 1", 1, 0x01, 48, nullptr, 0},
        {"47 bytes", 0, 0x24, 47, "The answer is shorter than 48 bytes", 0},
        {"empty", 0, 0x24, 0, "The answer is shorter than 48 bytes", 0},
        {"client mode", 0, 0x23, 48, "The answer is not a synchronised server's", 0},
        {"broadcast mode", 0, 0x25, 48, "The answer is not a synchronised server's", 0},
        {"version 2", 0, 0x14, 48, "The answer is not a synchronised server's", 0},
        {"version 5", 0, 0x2C, 48, "The answer is not a synchronised server's", 0},
        {"unsynchronised", 0, 0xE4, 48, "The answer is not a synchronised server's", 0},
        {"stratum 0 (kiss-o'-death)", 1, 0x00, 48, "The answer is not a synchronised server's", 0},
        {"stratum 16", 1, 0x10, 48, "The answer is not a synchronised server's", 0},
        {"originate seconds differ", 27, 0x80, 48, "The answer does not echo the request", 0},
        {"originate fraction differs", 31, 0x01, 48, "The answer does not echo the request", 0},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> packet = kAnswer;
        // The filler gives the 68-byte row real bytes to read; the other rows pass a smaller
        // uiLength over the same buffer.
        packet.resize(68, 0xEE);
        packet[c.uiAt] = c.btValue;
        sntp::TNtpServerResult result;
        std::string sError;
        const bool bTaken = sntp::ParseServerAnswer(packet.data(), c.uiLength, kSent, kArrived, result, sError);
        EXPECT_EQ(bTaken, c.pszError == nullptr) << c.pszWhat;
        if (c.pszError != nullptr) {
            EXPECT_EQ(sError, c.pszError) << c.pszWhat;
        } else {
            EXPECT_EQ(result.iLeapIndicator, c.iLeap) << c.pszWhat;
            // Byte 1 is the stratum, either patched by the row or still 2.
            EXPECT_EQ(result.iStratum, packet[1]) << c.pszWhat;
            EXPECT_EQ(result.transmit, (TNtpTimestamp {0xE90A3F82u, 0xC0000001u})) << c.pszWhat;
        }
    }
}

} // namespace
