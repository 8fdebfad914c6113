/*
 * Checks the configuration reader and the validity rules through tables of texts and expected
 * values. The first two tests fix the key table, the values before a message and a complete
 * message; the other two go through odd spellings and the limits. Each case starts from a fresh
 * configuration, so cases do not influence one another.
 */
#include "ui/dialogs/BandwidthTestConfig.h"

#include <gtest/gtest.h>
#include <string>

namespace Zeq::Ng {
namespace {

// Compares the table row by row, so both the order of the keys and the member each one points to
// are fixed.
TEST(BandwidthTestConfig, KeyTableAndValuesBeforeTheMessage)
{
    const TBandwidthTestConfig config;
    const struct
    {
        const char* pszKey;
        int32_t iBefore;
    } expected[] = {{"VERSION=", -1}, {"CONNECTIONCOUNT=", 1}, {"UPLOADCOUNT=", -1}, {"DOWNLOADCOUNT=", -1},
        {"MESSAGESIZE=", -1}, {"BURSTCOUNT=", -1}, {"MINOUTSTANDING=", -1}, {"Q UPLOAD=", -1},
        {"Q DOWNLOAD=", -1}, {"Q DELAY=", -1}, {"Q LOSS=", -1}};
    // An assertion that ends the test, because the loop below indexes both arrays with the same
    // count.
    ASSERT_EQ(std::size(expected), kBandwidthTestConfigKeys);
    for (size_t i = 0; i < kBandwidthTestConfigKeys; ++i) {
        EXPECT_STREQ(g_aBandwidthTestConfigKeys[i].pszKey, expected[i].pszKey);
        // Reads the default through the table's member pointer. The connection count, with its 1,
        // is the one value that differs from -1; two swapped pointers among the others would not
        // show here.
        EXPECT_EQ(config.*g_aBandwidthTestConfigKeys[i].pValue, expected[i].iBefore) << expected[i].pszKey;
    }
}

TEST(BandwidthTestConfig, ItemsAreReadAsTheServerWritesThem)
{
    TBandwidthTestConfig config;
    // The last item has no ";" after it, so this also covers the end of the text. The values
    // differ from one another except for the two 3s and the two 11s and 5s that are absent, so
    // most mix-ups of members would show.
    ReadBandwidthTestConfig("VERSION=2;CONNECTIONCOUNT=3;UPLOADCOUNT=10;DOWNLOADCOUNT=20;MESSAGESIZE=11;"
                            "BURSTCOUNT=3;MINOUTSTANDING=4;Q UPLOAD=100;Q DOWNLOAD=200;Q DELAY=150;Q LOSS=5",
        config);
    EXPECT_EQ(config.iVersion, 2);
    EXPECT_EQ(config.iConnectionCount, 3);
    EXPECT_EQ(config.iUploadCount, 10);
    EXPECT_EQ(config.iDownloadCount, 20);
    EXPECT_EQ(config.iMessageSize, 11);
    EXPECT_EQ(config.iBurstCount, 3);
    EXPECT_EQ(config.iMinOutstanding, 4);
    EXPECT_EQ(config.iQUpload, 100);
    EXPECT_EQ(config.iQDownload, 200);
    EXPECT_EQ(config.iQDelay, 150);
    EXPECT_EQ(config.iQLoss, 5);
}

TEST(BandwidthTestConfig, ItemReading)
{
    // Two values are watched: the version, which most cases set, and Q LOSS, whose key contains a
    // space. A -1 means that the item was not recognised and the default stayed.
    const struct
    {
        const char* pszText;
        int32_t iVersion;
        int32_t iQLoss;
    } cases[] = {
        {"version=7", 7, -1}, // case of the key does not matter
        {"VERSION=2;Version=5", 5, -1}, // a later duplicate wins
        {"VERSION=abc", 0, -1}, // no number reads as 0
        {"VERSION= +12xyz", 12, -1}, // atoi: white space, sign, digits
        {"VERSION=-3", -3, -1},
        {"VERSION=99999999999", INT32_MAX, -1}, // held to the 32-bit range
        {"VERSION=-99999999999", INT32_MIN, -1},
        {"VERSION2;XVERSION=4; VERSION=4", -1, -1}, // the key starts the item
        {";;Q LOSS=9;", -1, 9},
        {"Q  LOSS=9;QLOSS=8", -1, -1}, // the space inside the key is exact
        {"", -1, -1},
    };
    for (const auto& entry : cases) {
        // Made anew for each case, since the reader leaves absent keys untouched and a shared
        // object would carry values over.
        TBandwidthTestConfig config;
        ReadBandwidthTestConfig(entry.pszText, config);
        EXPECT_EQ(config.iVersion, entry.iVersion) << entry.pszText;
        EXPECT_EQ(config.iQLoss, entry.iQLoss) << entry.pszText;
        // No case names the connection count, so it must keep its default of 1.
        EXPECT_EQ(config.iConnectionCount, 1) << entry.pszText;
    }
}

TEST(BandwidthTestConfig, Validity)
{
    // The smallest accepted version, block size, burst and outstanding mark. Cases append an item
    // to it and rely on a later duplicate winning, so each one changes just the values it names.
    const std::string sValid = "VERSION=2;UPLOADCOUNT=10;DOWNLOADCOUNT=10;MESSAGESIZE=11;BURSTCOUNT=3;MINOUTSTANDING=3";
    // The block limit can be traced by hand: a burst of 60 and a mark of 5 give 60 + 5 - 1 = 64
    // blocks of 1 MiB, which is just allowed, and a mark of 6 gives 65. In the last case the
    // upload of 64 blocks caps 1000 + 1000 - 1, so it passes.
    const struct
    {
        std::string sText;
        bool bValid;
    } cases[] = {
        {sValid, true},
        {sValid + ";MESSAGESIZE=10", false},
        {"UPLOADCOUNT=10;DOWNLOADCOUNT=10;MESSAGESIZE=11;BURSTCOUNT=3;MINOUTSTANDING=3", false}, // no version
        {sValid + ";VERSION=1", false},
        {sValid + ";VERSION=3", true},
        {sValid + ";UPLOADCOUNT=0", false},
        {sValid + ";DOWNLOADCOUNT=0", false},
        {sValid + ";BURSTCOUNT=2", false},
        {sValid + ";MINOUTSTANDING=2", false},
        {sValid + ";CONNECTIONCOUNT=0", true}, // one connection all the same
        {sValid + ";CONNECTIONCOUNT=8", true},
        {sValid + ";CONNECTIONCOUNT=9", false},
        {sValid + ";MESSAGESIZE=1048576", true},
        {sValid + ";MESSAGESIZE=1048577", false},
        {sValid + ";UPLOADCOUNT=100000;DOWNLOADCOUNT=100000", true},
        {sValid + ";UPLOADCOUNT=100001", false},
        {sValid + ";DOWNLOADCOUNT=100001", false},
        {sValid + ";UPLOADCOUNT=100000;BURSTCOUNT=100000", true},
        {sValid + ";BURSTCOUNT=100001", false},
        {sValid + ";MINOUTSTANDING=100001", false},
        // Blocks queued at once: a burst and the unacknowledged ones, at most 64 MiB.
        {sValid + ";MESSAGESIZE=1048576;UPLOADCOUNT=1000;BURSTCOUNT=60;MINOUTSTANDING=5", true},
        {sValid + ";MESSAGESIZE=1048576;UPLOADCOUNT=1000;BURSTCOUNT=60;MINOUTSTANDING=6", false},
        {sValid + ";MESSAGESIZE=1048576;UPLOADCOUNT=64;BURSTCOUNT=1000;MINOUTSTANDING=1000", true},
    };
    for (const auto& entry : cases) {
        TBandwidthTestConfig config;
        ReadBandwidthTestConfig(entry.sText, config);
        // The text is printed on failure, as the loop alone would not tell which case broke.
        EXPECT_EQ(IsValidBandwidthTestConfig(config), entry.bValid) << entry.sText;
    }
}

} // namespace
} // namespace Zeq::Ng
