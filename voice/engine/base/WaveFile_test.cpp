/*
 * Tests the streaming writer, the one-call writer and the readers against files built by hand,
 * byte for byte. Bytes, Le32, Chunk and Riff assemble the expected or the damaged images without
 * using the engine's own encoding, so an error there cannot hide on both sides. Files are mostly
 * written into the fixture's test folder and read back raw with ReadFile or through ReadWaveFile.
 * Libsndfile serves as an independent reader, and recorded speech files as input that these
 * writers need not have made.
 */
#include "voice/engine/base/WaveFile.h"
#include "voice/engine/base/WaveFileWriter.h"

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/TestFolder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace VoiceEngine {
namespace {

using Zeq::Platform::CTestFolder;

// Takes int values so that bytes above 0x7F need no cast at the call, and builds the string one by
// one so that zero bytes do not end it.
std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

// Lowest byte first: 0x0170 becomes 70 01 00 00.
std::string Le32(uint32_t ui)
{
    return Bytes({int(ui & 0xFF), int((ui >> 8) & 0xFF), int((ui >> 16) & 0xFF), int(ui >> 24)});
}

// The length field gives the content without the pad byte, as the readers expect; a content of 3
// bytes yields 8 + 3 + 1 = 12.
std::string Chunk(const std::string& sTag, const std::string& sContent)
{
    std::string s = sTag + Le32(static_cast<uint32_t>(sContent.size())) + sContent;
    if (sContent.size() % 2)
        s.push_back('\0');
    return s;
}

// The extra 4 is the form name "WAVE", which belongs to the RIFF content.
std::string Riff(const std::string& sContent)
{
    return "RIFF" + Le32(static_cast<uint32_t>(sContent.size() + 4)) + "WAVE" + sContent;
}

// PCM mono 16-bit 8000 Hz: tag, channels, rate, bytes per second, align, bits.
const std::string kFmtMono8k = Bytes({1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0});

// A failed read is reported but does not stop the test; the comparison in the caller then fails as
// well.
std::string ReadFile(const std::string& sPath)
{
    std::string sContent;
    std::string sError;
    EXPECT_TRUE(Zeq::Platform::ReadWholeFile(sPath, sContent, sError)) << sError;
    return sContent;
}

// Since 7 is odd, the pattern repeats only after 256 bytes, so data shifted by fewer bytes than
// that does not compare equal. The seed moves the start of the pattern.
std::string Samples(size_t uiBytes, int iSeed)
{
    std::string s;
    for (size_t i = 0; i < uiBytes; ++i)
        s.push_back(static_cast<char>((i * 7 + static_cast<size_t>(iSeed)) & 0xFF));
    return s;
}

// GoogleTest builds a new fixture for each test, so file names may repeat between tests.
class WaveFileTest : public ::testing::Test
{
protected:
    CTestFolder m_folder;
};

TEST_F(WaveFileTest, OpenAndCloseWriteTheFiftySixByteFile)
{
    TWaveFormat format;
    // The format block in memory has 18 bytes, yet the fmt chunk of a PCM file below has 16.
    EXPECT_EQ(MakeWaveFormat(false, 8000, 16, format), 18u);
    CWaveFileWriter writer;
    ASSERT_TRUE(writer.Open(m_folder / "empty.wav", format));
    EXPECT_TRUE(writer.Close());
    // A second Close must be harmless, because owners and the destructor may both call it.
    EXPECT_TRUE(writer.Close());
    // 12 bytes of RIFF header, 24 of fmt, 12 of fact and 8 of data header make 56; the RIFF length
    // leaves out its own 8 and is 48.
    EXPECT_EQ(ReadFile(m_folder / "empty.wav"),
        "RIFF" + Bytes({48, 0, 0, 0}) + "WAVE" + "fmt " + Bytes({16, 0, 0, 0}) + kFmtMono8k + "fact"
            + Bytes({4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}) + "data" + Bytes({0, 0, 0, 0}));
}

TEST_F(WaveFileTest, MonoFrameGivesTheLengthsOfItsFormat)
{
    TWaveFormat format;
    CWaveFileWriter::MakeWaveFormat(false, 8000, 16, format);
    EXPECT_EQ(format.uiAvgBytesPerSec, 16000u);
    EXPECT_EQ(format.usBlockAlign, 2);
    EXPECT_EQ(format.usSize, 18);
    // 320 bytes are 160 samples, 20 ms at 8000 Hz. The data length is then 0x0140 and the RIFF
    // length 48 + 320 = 368, or 0x0170.
    const std::string sFrame = Samples(320, 1);
    CWaveFileWriter writer;
    ASSERT_TRUE(writer.Open(m_folder / "mono.wav", format));
    ASSERT_TRUE(writer.Write(sFrame.data(), sFrame.size()));
    ASSERT_TRUE(writer.Close());
    EXPECT_EQ(ReadFile(m_folder / "mono.wav"),
        "RIFF" + Bytes({0x70, 0x01, 0, 0}) + "WAVE" + "fmt " + Bytes({16, 0, 0, 0}) + kFmtMono8k + "fact"
            + Bytes({4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}) + "data" + Bytes({0x40, 0x01, 0, 0}) + sFrame);
}

TEST_F(WaveFileTest, StereoInterleavesLeftFirstAndOddDataIsPadded)
{
    TWaveFormat format;
    MakeWaveFormat(true, 16000, 16, format);
    // The left samples rise from 0x0100 and the right ones fall from -1, so swapped channels or a
    // lost sample change the bytes.
    std::vector<int16_t> left(160);
    std::vector<int16_t> right(160);
    for (size_t i = 0; i < left.size(); ++i) {
        left[i] = static_cast<int16_t>(0x0100 + i);
        right[i] = static_cast<int16_t>(-1 - static_cast<int>(i));
    }
    CWaveFileWriter writer;
    ASSERT_TRUE(writer.Open(m_folder / "stereo.wav", format));
    // The size is per channel: 320 bytes are 160 samples on each side and 640 bytes in the file.
    // That is more than the 256 bytes WriteStereo gathers at a time, so its batches are covered
    // too.
    ASSERT_TRUE(writer.WriteStereo(left.data(), right.data(), 320));
    ASSERT_TRUE(writer.Close());
    const std::string sFile = ReadFile(m_folder / "stereo.wav");
    ASSERT_EQ(sFile.size(), 56u + 640u);
    EXPECT_EQ(sFile.substr(52, 4), Le32(640));
    // The first two frames: 0x0100 and -1, then 0x0101 and -2, low byte first.
    EXPECT_EQ(sFile.substr(56, 8), Bytes({0x00, 0x01, 0xFF, 0xFF, 0x01, 0x01, 0xFE, 0xFF}));
    // Frame 159 starts at 159 * 4 = 636 and holds 0x019F and -160, which is 0xFF60.
    EXPECT_EQ(sFile.substr(56 + 636, 4), Bytes({0x9F, 0x01, 0x60, 0xFF}));

    // The same writer is opened again, which works only if Open resets the data length and the
    // buffer fill.
    ASSERT_TRUE(writer.Open(m_folder / "odd.wav", format));
    ASSERT_TRUE(writer.Write("abc", 3));
    ASSERT_TRUE(writer.Close());
    const std::string sOdd = ReadFile(m_folder / "odd.wav");
    // 56 bytes of headers, 3 of data and 1 pad byte. The pad counts in the RIFF length, 48 + 3 + 1
    // = 52, but not in the data length, which stays 3.
    EXPECT_EQ(sOdd.size(), 60u);
    EXPECT_EQ(sOdd.substr(4, 4), Le32(52));
    EXPECT_EQ(sOdd.substr(52), Le32(3) + Bytes({'a', 'b', 'c', 0}));
}

TEST_F(WaveFileTest, LargeRecordingsCrossTheBufferWhole)
{
    TWaveFormat format;
    MakeWaveFormat(false, 16000, 16, format);
    // Fills the 8192-byte buffer twelve times and leaves 1696 bytes for Close. Pieces of 640 do
    // not divide the buffer evenly, so some are split across a flush.
    const std::string sData = Samples(100000, 3);
    CWaveFileWriter writer;
    ASSERT_TRUE(writer.Open(m_folder / "long.wav", format));
    for (size_t i = 0; i < sData.size(); i += 640)
        ASSERT_TRUE(writer.Write(sData.data() + i, std::min<size_t>(640, sData.size() - i)));
    ASSERT_TRUE(writer.Close());
    TWaveFormat read;
    std::vector<uint8_t> data;
    ASSERT_TRUE(ReadWaveFile(m_folder / "long.wav", read, data));
    EXPECT_EQ(std::string(data.begin(), data.end()), sData);
}

TEST_F(WaveFileTest, WriterStopsBeforeTheRiffLengthPassesItsLimit)
{
    TWaveFormat format;
    MakeWaveFormat(false, 8000, 16, format);
    // A limit of 148 leaves room for 100 data bytes after the 48 of the header.
    CWaveFileWriter writer(148);
    ASSERT_TRUE(writer.Open(m_folder / "full.wav", format));
    ASSERT_TRUE(writer.Write(Samples(100, 0).data(), 100));
    // 48 + 100 + 2 = 150 would pass the limit of 148. Neither byte is written, and the writer
    // closes itself.
    EXPECT_FALSE(writer.Write("xy", 2));
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(writer.GetErrorText(), "The file has reached the largest size of a WAVE file");
    // No Close is called here: the refused Write has already patched the lengths, so the file is
    // complete with its 100 bytes, 148 + 8 = 156 in all.
    const std::string sFile = ReadFile(m_folder / "full.wav");
    EXPECT_EQ(sFile.size(), 156u);
    EXPECT_EQ(sFile.substr(4, 4), Le32(148));
    EXPECT_EQ(sFile.substr(52, 4), Le32(100));
}

TEST_F(WaveFileTest, OpenFailuresGiveTheirTexts)
{
    TWaveFormat format;
    MakeWaveFormat(false, 8000, 16, format);
    CWaveFileWriter writer;
    EXPECT_FALSE(writer.Open(m_folder / "missing/x.wav", format));
    EXPECT_EQ(writer.GetErrorText(), "The folder path is incorrect");
    // The link points to a file that does not exist. Following it would create target.wav and
    // succeed, so the failure shows that the link itself is refused.
    ASSERT_EQ(symlink((m_folder / "target.wav").c_str(), (m_folder / "link.wav").c_str()), 0);
    EXPECT_FALSE(writer.Open(m_folder / "link.wav", format));
    EXPECT_EQ(writer.GetErrorText(), "The file is protected and cannot be opened");
    EXPECT_FALSE(writer.Open(m_folder.Path(), format));
    EXPECT_EQ(writer.GetErrorText(), "Can not open the file for writing");

    // Extra bytes promised by the size field but not there.
    format.usFormatTag = kWaveFormatFloat;
    format.usSize = 4;
    format.vExtra = {1, 2};
    EXPECT_FALSE(writer.Open(m_folder / "float.wav", format));
    EXPECT_EQ(writer.GetErrorText(), "Error in var size");
    // A failed Open leaves the writer closed, and Write then answers false without touching a
    // file.
    EXPECT_FALSE(writer.Write("ab", 2));
}

TEST_F(WaveFileTest, ABareFileNameLiesInTheStateFolder)
{
    std::string sState;
    std::string sError;
    ASSERT_TRUE(Zeq::Platform::GetFolder(Zeq::Platform::EFolder::State, sState, sError)) << sError;
    TWaveFormat format;
    MakeWaveFormat(false, 8000, 16, format);
    ASSERT_TRUE(WriteWaveFile("bare-name-test.wav", format, "abcd", 4));
    TWaveFormat read;
    std::vector<uint8_t> data;
    // Reading by full path shows where the bare name was written; reading by bare name shows that
    // the reader resolves it the same way.
    EXPECT_TRUE(ReadWaveFile(sState + "/bare-name-test.wav", read, data));
    EXPECT_TRUE(ReadWaveFile("bare-name-test.wav", read, data));
    // The file was written to the state folder rather than through m_folder, so the test removes
    // it itself.
    unlink((sState + "/bare-name-test.wav").c_str());
}

TEST_F(WaveFileTest, WriteWaveFileSplitsTheDataIntoChunksOfTheLimit)
{
    TWaveFormat format;
    MakeWaveFormat(false, 8000, 16, format);
    const std::string sData = Samples(2500, 5);
    // 2500 bytes with a limit of 1000 give chunks of 1000, 1000 and 500, thus three data headers
    // of 8 bytes. Unlike the streaming writer, WriteWaveFile puts no fact chunk in front of them.
    ASSERT_TRUE(WriteWaveFile(m_folder / "split.wav", format, sData.data(), sData.size(), 1000));
    EXPECT_EQ(ReadFile(m_folder / "split.wav"),
        "RIFF" + Le32(4 + 24 + 3 * 8 + 2500) + "WAVE" + "fmt " + Le32(16) + kFmtMono8k + "data" + Le32(1000)
            + sData.substr(0, 1000) + "data" + Le32(1000) + sData.substr(1000, 1000) + "data" + Le32(500)
            + sData.substr(2000));

    // Odd chunks are padded.
    ASSERT_TRUE(WriteWaveFile(m_folder / "odd.wav", format, sData.data(), 7, 5));
    // 5 bytes with a pad, then 2 without: the RIFF length is 4 + 24 + 14 + 10 = 52.
    EXPECT_EQ(ReadFile(m_folder / "odd.wav"),
        "RIFF" + Le32(4 + 24 + 8 + 6 + 8 + 2) + "WAVE" + "fmt " + Le32(16) + kFmtMono8k + "data" + Le32(5)
            + sData.substr(0, 5) + '\0' + "data" + Le32(2) + sData.substr(5, 2));
}

TEST_F(WaveFileTest, ReadersGiveTheFormatBlockAtItsFileLength)
{
    const std::string sData = Samples(6, 9);
    // The LIST chunk in front must be stepped over on the way to fmt.
    const std::string sImage = Riff(Chunk("LIST", "info") + Chunk("fmt ", kFmtMono8k) + Chunk("data", sData));
    TWaveFormat format;
    std::vector<uint8_t> data;
    ASSERT_TRUE(ReadWaveMemory(sImage.data(), sImage.size(), format, data));
    EXPECT_EQ(format.usFormatTag, 1);
    EXPECT_EQ(format.usChannels, 1);
    EXPECT_EQ(format.uiSamplesPerSec, 8000u);
    EXPECT_EQ(format.uiAvgBytesPerSec, 16000u);
    EXPECT_EQ(format.usBlockAlign, 2);
    EXPECT_EQ(format.usBitsPerSample, 16);
    // The length of the fmt chunk in the file, not the 18 that MakeWaveFormat gives.
    EXPECT_EQ(format.usSize, 16);
    EXPECT_TRUE(format.vExtra.empty());
    EXPECT_EQ(std::string(data.begin(), data.end()), sData);

    // An extensible float format keeps the bytes after the record.
    std::string sExtensible = Bytes({0xFE, 0xFF, 2, 0, 0x80, 0xBB, 0, 0, 0, 0xDC, 0x05, 0, 8, 0, 32, 0, 22, 0, 32, 0,
        3, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71});
    // The format is stereo at 0xBB80 = 48000 Hz with 32 bits, so the block align is 2 * 4 = 8. Of
    // its 40 bytes the first 18 fill the record and the other 22 must appear in vExtra.
    const std::string sFloat = Riff(Chunk("fmt ", sExtensible) + Chunk("data", Samples(8, 0)));
    ASSERT_TRUE(ReadWaveMemory(sFloat.data(), sFloat.size(), format, data));
    EXPECT_EQ(format.usSize, 40);
    EXPECT_EQ(format.vExtra.size(), 22u);
    EXPECT_EQ(format.usChannels, 2);
}

struct TBadFile
{
    // Printed with a failing check, since the cases share one loop.
    const char* pszName;
    std::string sImage;
};

// Breaks one rule of the format after another and expects a refusal that leaves nothing behind in
// the outputs. The one image here that must still be read is the one whose RIFF length alone is
// too large.
TEST_F(WaveFileTest, BadFilesFailWithEmptyOutputs)
{
    const std::string sData = Samples(8, 0);
    const std::string sGood = Riff(Chunk("fmt ", kFmtMono8k) + Chunk("data", sData));
    std::string sZeroChannels = kFmtMono8k;
    // The low byte of the channel count; the high byte is 0 already.
    sZeroChannels[2] = 0;
    std::string sZeroAlign = kFmtMono8k;
    // The low byte of the block align, which would have to be 2 for 16-bit mono.
    sZeroAlign[12] = 0;
    // The tail of the GUID is the known one, but its code 9 is neither PCM nor float.
    std::string sUnknownGuid = Bytes({0xFE, 0xFF, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0, 22, 0, 16, 0,
        4, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71});
    std::string sHugeData = Riff(Chunk("fmt ", kFmtMono8k)) + "data" + Le32(0xFFFFFFF0u) + sData;
    std::string sHugeRiff = sGood;
    // Offset 4 is the RIFF length. The reader cuts it to the image size, so the fmt and data
    // chunks still fit.
    sHugeRiff.replace(4, 4, Le32(0xFFFFFFFFu));
    // The RIFF length is cut to the image, and the fmt length then exceeds what is left, so the
    // chunk is refused before its content is copied.
    std::string sHugeFmt = "RIFF" + Le32(0xFFFFFFFFu) + "WAVE" + "fmt " + Le32(0xFFFFFFF0u) + kFmtMono8k;
    const TBadFile files[] = {
        {"empty", ""},
        {"truncated header", sGood.substr(0, 10)},
        {"truncated data", sGood.substr(0, sGood.size() - 1)},
        {"not WAVE", "RIFF" + Le32(4) + "AVI "},
        {"no fmt", Riff(Chunk("data", sData))},
        {"short fmt", Riff(Chunk("fmt ", kFmtMono8k.substr(0, 14)) + Chunk("data", sData))},
        {"no data", Riff(Chunk("fmt ", kFmtMono8k))},
        {"empty data", Riff(Chunk("fmt ", kFmtMono8k) + Chunk("data", ""))},
        {"data before fmt", Riff(Chunk("data", sData) + Chunk("fmt ", kFmtMono8k))},
        {"zero channels", Riff(Chunk("fmt ", sZeroChannels) + Chunk("data", sData))},
        {"zero align", Riff(Chunk("fmt ", sZeroAlign) + Chunk("data", sData))},
        {"unknown GUID", Riff(Chunk("fmt ", sUnknownGuid) + Chunk("data", sData))},
        {"huge data length", sHugeData},
        {"huge fmt length", sHugeFmt},
        {"huge chunk before data", Riff(Chunk("fmt ", kFmtMono8k)) + "LIST" + Le32(0xFFFFFFF0u) + "data"},
    };
    for (const TBadFile& file : files) {
        TWaveFormat format;
        // Values left over from earlier use, so that the checks below prove that the reader resets
        // its outputs.
        format.usChannels = 9;
        std::vector<uint8_t> data(5);
        EXPECT_FALSE(ReadWaveMemory(file.sImage.data(), file.sImage.size(), format, data)) << file.pszName;
        EXPECT_EQ(format.usChannels, 0) << file.pszName;
        EXPECT_EQ(format.usSize, 0) << file.pszName;
        EXPECT_TRUE(data.empty()) << file.pszName;
        // Capacity 0 means that the storage was given back, not just the elements removed.
        EXPECT_EQ(data.capacity(), 0u) << file.pszName;
    }
    // The RIFF chunk may claim more than the file holds; its chunks must not.
    TWaveFormat format;
    std::vector<uint8_t> data;
    EXPECT_TRUE(ReadWaveMemory(sHugeRiff.data(), sHugeRiff.size(), format, data));
    EXPECT_FALSE(ReadWaveFile(m_folder / "none.wav", format, data));
    EXPECT_FALSE(ReadWaveMemory(nullptr, 0, format, data));
}

TEST_F(WaveFileTest, LibsndfileReadsOurFiles)
{
    TWaveFormat format;
    MakeWaveFormat(true, 16000, 16, format);
    std::vector<int16_t> left(320);
    std::vector<int16_t> right(320);
    for (size_t i = 0; i < left.size(); ++i) {
        // The range is -16000 to 15900, which fits 16 bits. The difference is taken in size_t and
        // wraps for small i; the cast brings the negative value back.
        left[i] = static_cast<int16_t>(i * 100 - 16000);
        right[i] = static_cast<int16_t>(-static_cast<int>(i));
    }
    CWaveFileWriter writer;
    ASSERT_TRUE(writer.Open(m_folder / "stereo.wav", format));
    ASSERT_TRUE(writer.WriteStereo(left.data(), right.data(), 640));
    ASSERT_TRUE(writer.Close());
    // The 320 left samples are written as if they were interleaved, so this file has 160 stereo
    // frames, and its sample 319 is left[319].
    ASSERT_TRUE(WriteWaveFile(m_folder / "whole.wav", format, left.data(), 640));

    for (const char* pszName : {"stereo.wav", "whole.wav"}) {
        SF_INFO info {};
        SNDFILE* pFile = sf_open((m_folder / pszName).c_str(), SFM_READ, &info);
        // After a failed open there is no handle; with a null pointer sf_strerror tells why the
        // last open failed.
        ASSERT_NE(pFile, nullptr) << pszName << ": " << sf_strerror(nullptr);
        EXPECT_EQ(info.samplerate, 16000);
        EXPECT_EQ(info.channels, 2);
        EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        // Libsndfile counts a frame as one sample per channel, hence twice as many values for
        // stereo.
        std::vector<int16_t> frames(static_cast<size_t>(info.frames) * 2);
        EXPECT_EQ(sf_readf_short(pFile, frames.data(), info.frames), info.frames);
        sf_close(pFile);
        if (std::string(pszName) == "stereo.wav") {
            ASSERT_EQ(info.frames, 320);
            EXPECT_EQ(frames[0], left[0]);
            EXPECT_EQ(frames[1], right[0]);
            EXPECT_EQ(frames[638], left[319]);
            EXPECT_EQ(frames[639], right[319]);
        } else {
            ASSERT_EQ(info.frames, 160);
            EXPECT_EQ(frames[0], left[0]);
            EXPECT_EQ(frames[319], left[319]);
        }
    }
}

// ZD_SPEECH_DIR must be defined as a string literal when this is compiled.
TEST_F(WaveFileTest, SpeechFixturesRead)
{
    struct
    {
        const char* pszName;
        uint32_t uiRate;
    } const fixtures[] = {{"speech-8k.wav", 8000}, {"speech-16k.wav", 16000}};
    for (const auto& fixture : fixtures) {
        TWaveFormat format;
        std::vector<uint8_t> data;
        ASSERT_TRUE(ReadWaveFile(std::string(ZD_SPEECH_DIR) + "/" + fixture.pszName, format, data))
            << fixture.pszName;
        EXPECT_EQ(format.uiSamplesPerSec, fixture.uiRate);
        EXPECT_EQ(format.usChannels, 1);
        EXPECT_EQ(format.usBitsPerSample, 16);
        // At 16-bit mono this many bytes are half a second, so a fixture that is nearly empty
        // fails.
        EXPECT_GT(data.size(), fixture.uiRate);
    }
}

} // namespace
} // namespace VoiceEngine
