/*
 * Tests saving and loading of the device store against literal texts. One hand-written text fixes
 * the exact layout in both directions; shorter ones cover the version rule, the order of fields,
 * merging across loads, key escaping and the limits on bad input. Most texts go in through Load
 * and are judged by what the two tables then hold, where a Get result of 1 means that the key was
 * found.
 */
#include "voice/engine/base/DeviceConfiguration.h"

#include <gtest/gtest.h>

#include <string>

namespace VoiceEngine {
namespace {

// The two key forms: device name, underscore and rate for a microphone; speaker, hyphen,
// microphone and the rate in brackets for a pair. Spaces, brackets, hyphens and underscores all
// need escaping in the text.
const char* const kMicKey = "Microphone (USB Audio)_48000";
const char* const kPairKey = "Speakers (USB Audio)-Microphone (USB Audio)[16000]";

// The example text, written by hand: CR LF after every line.
const std::string kGolden = "<Version>\r\n"
                            "<VersionHigh>7</VersionHigh>\r\n"
                            "<VersionLow>8</VersionLow>\r\n"
                            "</Version>\r\n"
                            "<MicSpecific>\r\n"
                            "<Microphone_x0020__x0028_USB_x0020_Audio_x0029__x005f_48000>\r\n"
                            "<StepSize>200000000000000000</StepSize>\r\n"
                            "<TimeLine1>199992171875000000</TimeLine1>\r\n"
                            "<TimeLine2>-196469265625000000</TimeLine2>\r\n"
                            "</Microphone_x0020__x0028_USB_x0020_Audio_x0029__x005f_48000>\r\n"
                            "</MicSpecific>\r\n"
                            "<DeviceSpecific>\r\n"
                            "<Speakers_x0020__x0028_USB_x0020_Audio_x0029__x002d_Microphone_x0020__x0028_USB_x0020_Audio_"
                            "x0029__x005b_16000_x005d_>\r\n"
                            "<SpeakerMicCorrection>\r\n"
                            "<MicGain>45000</MicGain>\r\n"
                            "<fCorrection>1000000000000</fCorrection>\r\n"
                            "<iFrames>1500</iFrames>\r\n"
                            "<bBoostEnabled>0</bBoostEnabled>\r\n"
                            "</SpeakerMicCorrection>\r\n"
                            "</Speakers_x0020__x0028_USB_x0020_Audio_x0029__x002d_Microphone_x0020__x0028_USB_x0020_Audio_"
                            "x0029__x005b_16000_x005d_>\r\n"
                            "</DeviceSpecific>\r\n";

TEST(DeviceConfigurationTest, SavesTheExampleText)
{
    CDeviceConfiguration config;
    // These values are multiples of 1/64, which a float of this size holds exactly, so the scaled
    // integers have no rounding digits.
    config.MicSpecific().Insert(kMicKey, MicSpecificValues {200000.0f, 199992.171875f, -196469.265625f});
    // The initialiser follows the struct, with the correction, frames and then gain, while the
    // text puts MicGain first.
    config.DeviceSpecific().Insert(kPairKey, SpeakerMicCorrection {1.0, 1500, 45000, false});
    EXPECT_EQ(config.Save(7, 8), kGolden);

    CDeviceConfiguration loaded;
    loaded.Load(kGolden);
    EXPECT_EQ(loaded.GetVersionHigh(), 7);
    EXPECT_EQ(loaded.GetVersionLow(), 8);
    MicSpecificValues mic;
    ASSERT_EQ(loaded.MicSpecific().Get(kMicKey, mic), 1);
    EXPECT_EQ(mic.StepSize, 200000.0f);
    // Exact equality works although the divisor is slightly below 10^12: the quotient is off by
    // about 0.0008, far less than half the float spacing of 1/64, and rounds back to the same
    // value.
    EXPECT_EQ(mic.TimeLine1, 199992.171875f);
    EXPECT_EQ(mic.TimeLine2, -196469.265625f);
    SpeakerMicCorrection pair;
    ASSERT_EQ(loaded.DeviceSpecific().Get(kPairKey, pair), 1);
    EXPECT_EQ(pair.fCorrection, 1.0);
    EXPECT_EQ(pair.iFrames, 1500);
    EXPECT_EQ(pair.MicGain, 45000);
    EXPECT_FALSE(pair.bBoostEnabled);
    // Saving what was loaded must give the same bytes, so repeated cycles cannot drift.
    EXPECT_EQ(loaded.Save(7, 8), kGolden);
}

TEST(DeviceConfigurationTest, EmptyTablesAndEmptyMicTable)
{
    CDeviceConfiguration config;
    EXPECT_EQ(config.Save(7, 8), "");
    config.DeviceSpecific().Insert("a-b[8000]", SpeakerMicCorrection {0.5, 10, 100, true});
    // The microphone section is written even without entries, as an empty tag, once the other
    // table holds something. The correction 0.5 appears as 500000000000.
    EXPECT_EQ(config.Save(7, 8),
        "<Version>\r\n<VersionHigh>7</VersionHigh>\r\n<VersionLow>8</VersionLow>\r\n</Version>\r\n<MicSpecific/>\r\n"
        "<DeviceSpecific>\r\n<a_x002d_b_x005b_8000_x005d_>\r\n<SpeakerMicCorrection>\r\n<MicGain>100</MicGain>\r\n"
        "<fCorrection>500000000000</fCorrection>\r\n<iFrames>10</iFrames>\r\n<bBoostEnabled>1</bBoostEnabled>\r\n"
        "</SpeakerMicCorrection>\r\n</a_x002d_b_x005b_8000_x005d_>\r\n</DeviceSpecific>\r\n");
    // Microphone entries alone are written too.
    CDeviceConfiguration micOnly;
    micOnly.MicSpecific().Insert("m_8000", MicSpecificValues {1.0f, 0.0f, 0.0f});
    EXPECT_NE(micOnly.Save(7, 8).find("<m_x005f_8000>"), std::string::npos);
}

// Wraps a version and the fields of one record into a text with the single pair "k".
std::string PairText(const std::string& sVersion, const std::string& sRecord)
{
    return sVersion + "<DeviceSpecific><k><SpeakerMicCorrection>" + sRecord + "</SpeakerMicCorrection></k></DeviceSpecific>";
}

TEST(DeviceConfigurationTest, LoadTable)
{
    struct TCase
    {
        const char* pszVersion;
        const char* pszRecord;
        bool bPairKept;
        bool bBoost;
        int32_t iGain;
    };
    // The rows around 5.13 and 5.14 mark the border below which pairs are dropped; 4.20 is kept
    // because its low number is not under 14. A value that is no number reads as 0. In the
    // reversed row MicGain is found first, and the search then goes on behind it, so the gain is 9
    // and the boost stays false.
    const TCase cases[] = {
        {"", "<MicGain>5</MicGain>", false, false, 0},
        {"<Version><VersionHigh>5</VersionHigh><VersionLow>13</VersionLow></Version>", "", false, false, 0},
        {"<Version><VersionHigh>5</VersionHigh><VersionLow>14</VersionLow></Version>", "<MicGain>5</MicGain>", true, false, 5},
        {"<Version><VERSIONHIGH>6</VERSIONHIGH><versionlow>0</versionlow></Version>", "", true, false, 0},
        {"<Version><VersionHigh>4</VersionHigh><VersionLow>20</VersionLow></Version>", "", true, false, 0},
        {"<Version><VersionHigh>7</VersionHigh></Version>", "<bBoostEnabled>2</bBoostEnabled>", true, true, 0},
        {"<Version><VersionHigh>7</VersionHigh></Version>", "<bBoostEnabled>-1</bBoostEnabled>", true, false, 0},
        {"<Version><VersionHigh>7</VersionHigh></Version>", "<bBoostEnabled>x</bBoostEnabled>", true, false, 0},
        {"<Version><VersionHigh>7</VersionHigh></Version>", "<MicGain>x</MicGain><bBoostEnabled>1</bBoostEnabled>", true, true, 0},
        // Values only in their order: MicGain after bBoostEnabled is not seen.
        {"<Version><VersionHigh>7</VersionHigh></Version>", "<bBoostEnabled>1</bBoostEnabled><MicGain>9</MicGain>", true, false, 9},
        {"<Version><VersionHigh>7</VersionHigh></Version>", "<MicGain>99999999999</MicGain>", true, false, INT32_MAX},
    };
    for (const TCase& c : cases) {
        // A fresh store for each row, so nothing from the row before can pass for a result.
        CDeviceConfiguration config;
        config.Load(PairText(c.pszVersion, c.pszRecord));
        SpeakerMicCorrection pair;
        const bool bKept = config.DeviceSpecific().Get("k", pair) == 1;
        EXPECT_EQ(bKept, c.bPairKept) << c.pszVersion << c.pszRecord;
        // A dropped pair leaves the local record at its defaults, so its fields say nothing and
        // are not compared.
        if (bKept) {
            EXPECT_EQ(pair.bBoostEnabled, c.bBoost) << c.pszRecord;
            EXPECT_EQ(pair.MicGain, c.iGain) << c.pszRecord;
        }
    }
}

TEST(DeviceConfigurationTest, OrderNamesAndMerging)
{
    CDeviceConfiguration config;
    // StepSize is sought first and found in second place. TimeLine1, standing before it, is
    // therefore missed and keeps 0, while TimeLine2 behind it is still read. No version is given,
    // which costs only device pairs and not microphone entries.
    config.Load("<MicSpecific><m><TimeLine1>5000000000000</TimeLine1><StepSize>2000000000000</StepSize>"
                "<TimeLine2>-1000000000000</TimeLine2></m></MicSpecific>");
    MicSpecificValues mic;
    ASSERT_EQ(config.MicSpecific().Get("m", mic), 1);
    EXPECT_FLOAT_EQ(mic.StepSize, 2.0f);
    EXPECT_EQ(mic.TimeLine1, 0.0f);
    EXPECT_FLOAT_EQ(mic.TimeLine2, -1.0f);

    // Names with "_", " " and a byte above 0x7F survive; keys differing in case merge.
    CDeviceConfiguration names;
    // The last two bytes are one accented letter in UTF-8; each is escaped by itself, as _x00c3_
    // and _x00a9_.
    names.MicSpecific().Insert("Mic_1 caf\xc3\xa9", MicSpecificValues {3.0f, 0, 0});
    names.DeviceSpecific().Insert("Spk-Mic[8000]", SpeakerMicCorrection {1.0, 1, 2, false});
    // The same key in capitals replaces the first entry, so the count stays 1 and the later
    // correction, 2.0, is the one that survives the round trip.
    names.DeviceSpecific().Insert("SPK-MIC[8000]", SpeakerMicCorrection {2.0, 1, 2, false});
    EXPECT_EQ(names.DeviceSpecific().GetCount(), 1);
    CDeviceConfiguration back;
    // The version passed to Save matters here: with 5.13 or the like, Load would drop the pair
    // checked below.
    back.Load(names.Save(7, 8));
    ASSERT_EQ(back.MicSpecific().Get("Mic_1 caf\xc3\xa9", mic), 1);
    EXPECT_FLOAT_EQ(mic.StepSize, 3.0f);
    SpeakerMicCorrection pair;
    ASSERT_EQ(back.DeviceSpecific().Get("spk-mic[8000]", pair), 1);
    EXPECT_EQ(pair.fCorrection, 2.0);

    // A second load keeps the first one's microphone entries.
    back.Load("<Version><VersionHigh>7</VersionHigh></Version><MicSpecific><other/></MicSpecific>");
    EXPECT_EQ(back.MicSpecific().Get("Mic_1 caf\xc3\xa9", mic), 1);
    EXPECT_EQ(back.MicSpecific().GetCount(), 2);
    // This text has no device section, yet the pair from the first load is gone, because Load
    // empties that table at the start.
    EXPECT_EQ(back.DeviceSpecific().GetCount(), 0);
}

TEST(DeviceConfigurationTest, ElementNameEscaping)
{
    // The space, the underscore and the byte 0xE9 each become a seven-character escape, with no
    // separator between neighbours.
    EXPECT_EQ(EncodeElementName("a _\xe9"), "a_x0020__x005f__x00e9_");
    EXPECT_EQ(DecodeElementName("a_x0020__x005f__x00e9_"), "a _\xe9");
    // An underscore followed by six characters without hex digits two on is dropped.
    EXPECT_EQ(DecodeElementName("a_xzzzzzb"), "axzzzzzb");
    // Too short after the underscore: copied.
    EXPECT_EQ(DecodeElementName("a_x00"), "a_x00");
}

TEST(DeviceConfigurationTest, HostileTextsAreBoundedAndSkipped)
{
    CDeviceConfiguration config;
    // Control bytes in a decoded key, an over-long key, deep nesting, a DOCTYPE with an entity.
    std::string sText = "<!DOCTYPE x [<!ENTITY e \"boom\">]><Version><VersionHigh>&e;7</VersionHigh></Version>"
                        "<MicSpecific><a_x0001_b><StepSize>1</StepSize></a_x0001_b><" + std::string(600, 'k')
        + "><StepSize>1</StepSize></" + std::string(600, 'k') + "><ok><StepSize>1000000000000</StepSize></ok></MicSpecific>";
    config.Load(sText);
    // The entity is not expanded, so the content stays "&e;7", which does not begin with a number
    // and reads as 0.
    EXPECT_EQ(config.GetVersionHigh(), 0);
    // Only "ok" remains: the first key decodes to one with a control byte, and the second is 600
    // characters long where 512 are allowed.
    EXPECT_EQ(config.MicSpecific().GetCount(), 1);
    std::string sDeep;
    for (int i = 0; i < 100; ++i)
        sDeep += "<d>";
    // A hundred open tags pass the depth limit of 8, so the parser gives up early instead of
    // recursing further. The next text has 2 MiB, twice the limit, and is turned away unparsed.
    // Neither call has a result to compare; it only has to return.
    config.Load(sDeep);
    config.Load(std::string(2 << 20, '<'));
    // Conversions saturate.
    EXPECT_EQ(ScaleToUnsigned64(1e30), UINT64_MAX);
    EXPECT_EQ(ScaleToUnsigned64(-1.0), 0u);
    // Scaled by 10^12 these reach 10^42 in size, far outside 64 bits, so each must stop at the end
    // of the range on its own side.
    EXPECT_EQ(ScaleToSigned64(-1e30), INT64_MIN);
    EXPECT_EQ(ScaleToSigned64(1e30), INT64_MAX);
}

} // namespace
} // namespace VoiceEngine
