// The real ALSA adapter on ALSA's null and file PCMs, defined in an
// asoundrc in the test's temporary folder: no sound card needed.
#include "platform/audio/AlsaBackend.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <thread>

#include "platform/TestFolder.h"

namespace Zeq::Platform::Audio {
namespace {

// A test gets a folder of its own with an asoundrc that defines nullpcm, fileout, which writes
// what is played to out.raw, and filein, which captures the contents of in.raw. Open leads from a
// PCM's name to a client, and ReadFile fetches what a test has played.
class AlsaBackendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::ofstream(m_folder / "asoundrc")
            << "pcm.nullpcm { type null }\n"
               "pcm.fileout { type file slave.pcm \"nullpcm\" file \""
            << (m_folder / "out.raw")
            << "\" format \"raw\" hint.description \"Recording into a file for the tests of the audio layer\" "
               "hint.ioid \"Output\" }\n"
               "pcm.filein { type file slave.pcm \"nullpcm\" file \"/dev/null\" infile \""
            << (m_folder / "in.raw") << "\" format \"raw\" hint.description \"Test input\" hint.ioid \"Input\" }\n";
        std::string sError;
        // The stream above is a temporary, so the file is closed before the backend reads it here.
        // A failed ASSERT in SetUp keeps the test body from running.
        ASSERT_TRUE(m_backend.LoadConfiguration(m_folder / "asoundrc", sError)) << sError;
    }

    std::unique_ptr<IAudioClient> Open(EDataFlow eFlow, const std::string& sId)
    {
        std::unique_ptr<IAudioEndpoint> pEndpoint;
        // The PCM is named by the id alone. The endpoint dies when Open returns, so the client has
        // to work without it.
        EXPECT_EQ(0, m_backend.OpenEndpoint(eFlow, TAudioEndpointInfo { sId, "", "", true }, pEndpoint));
        std::unique_ptr<IAudioClient> pClient;
        EXPECT_EQ(0, pEndpoint->ActivateClient(pClient));
        return pClient;
    }

    std::vector<uint8_t> ReadFile(const std::string& sName)
    {
        // A file that cannot be opened gives an empty vector, which then fails the caller's size
        // check.
        std::ifstream file(m_folder / sName, std::ios::binary);
        return { std::istreambuf_iterator<char>(file), {} };
    }

    // Declared before the backend and so destroyed after it: the files outlast the backend that
    // was configured from them.
    CTestFolder m_folder;
    CAlsaBackend m_backend;
    const TGuid m_guid = NewGuid();
};

TEST_F(AlsaBackendTest, ListsThePcmsOfItsConfigurationByDirection)
{
    std::vector<TAudioEndpointInfo> render;
    std::vector<TAudioEndpointInfo> capture;
    ASSERT_EQ(0, m_backend.ListEndpoints(EDataFlow::Render, render));
    ASSERT_EQ(0, m_backend.ListEndpoints(EDataFlow::Capture, capture));
    // Both directions list two entries with the hinted PCM second; the first is left unchecked.
    ASSERT_EQ(2u, render.size());
    EXPECT_EQ("fileout", render[1].sId);
    EXPECT_EQ("Recording into a file for the tests of the audio layer", render[1].sFriendlyName);
    // The product name is the friendly name cut to 31 characters.
    EXPECT_EQ("Recording into a file for the t", render[1].sProductName);
    ASSERT_EQ(2u, capture.size());
    EXPECT_EQ("filein", capture[1].sId);
}

TEST_F(AlsaBackendTest, AToneRenderedThroughAFilePcmIsInTheFileByteForByte)
{
    auto pClient = Open(EDataFlow::Render, "fileout");
    TAudioFormat format;
    ASSERT_EQ(0, pClient->GetMixFormat(format));
    EXPECT_EQ(MakeFloatFormat(2, 48000), format);
    int64_t iDefault = 0, iMinimum = 0;
    ASSERT_EQ(0, pClient->GetDevicePeriod(iDefault, iMinimum));
    // The duration is in units of 100 ns: 10000000 is one second, which at 48000 Hz needs the
    // 48000 frames checked below.
    ASSERT_EQ(0, pClient->Initialize(10000000, 100000, GetAudioSession("fileout", m_guid)));
    uint32_t uiBuffer = 0;
    ASSERT_EQ(0, pClient->GetBufferSize(uiBuffer));
    EXPECT_GE(uiBuffer, 48000u);

    // 1 s of 1 kHz, as 16-bit samples converted to the stream's float.
    std::vector<float> tone(2 * 48000);
    for (size_t n = 0; n < 48000; ++n) {
        // Frame 12 is a quarter of a 48-frame period, so s is 16000 and the sample 0.48828125. A
        // 16-bit value divided by 32768 fits a float exactly, which allows the byte comparison at
        // the end.
        const auto s = static_cast<int16_t>(std::lround(16000 * std::sin(2 * M_PI * 1000.0 * n / 48000)));
        tone[2 * n] = tone[2 * n + 1] = s / 32768.0f;
    }
    ASSERT_EQ(0, pClient->Start());
    uint32_t uiDone = 0;
    // The round limit turns a stream that makes no room into a failed check instead of a hang.
    for (int iRound = 0; uiDone < 48000 && iRound < 10000; ++iRound) {
        uint32_t uiPadding = 0;
        ASSERT_EQ(0, pClient->GetCurrentPadding(uiPadding));
        const uint32_t uiFrames = std::min(uiBuffer - uiPadding, 48000 - uiDone);
        if (uiFrames == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        ASSERT_EQ(0, pClient->Write(reinterpret_cast<const uint8_t*>(tone.data() + 2 * uiDone), uiFrames, false));
        uiDone += uiFrames;
    }
    ASSERT_EQ(48000u, uiDone);
    // The client is closed first; the file is then expected to hold all 96000 floats, 384000
    // bytes.
    pClient.reset();

    const std::vector<uint8_t> vFile = ReadFile("out.raw");
    ASSERT_EQ(tone.size() * 4, vFile.size());
    EXPECT_EQ(0, std::memcmp(vFile.data(), tone.data(), vFile.size()));
}

TEST_F(AlsaBackendTest, ACaptureStreamOverAFilePcmDeliversTheFilesSamples)
{
    std::vector<float> input(2 * 4800);
    // The values repeat only after 997 samples, so a lost or shifted frame shows up in the
    // comparison.
    for (size_t n = 0; n < input.size(); ++n)
        input[n] = static_cast<float>(n % 997) / 1000.0f;
    std::ofstream(m_folder / "in.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size() * 4));

    auto pClient = Open(EDataFlow::Capture, "filein");
    TAudioFormat format;
    ASSERT_EQ(0, pClient->GetMixFormat(format));
    ASSERT_EQ(MakeFloatFormat(2, 48000), format);
    ASSERT_EQ(0, pClient->Initialize(30000000, 100000, GetAudioSession("filein", m_guid)));
    ASSERT_EQ(0, pClient->Start());
    std::vector<float> captured;
    for (int iRound = 0; captured.size() < input.size() && iRound < 10000; ++iRound) {
        uint32_t uiFrames = 0;
        ASSERT_EQ(0, pClient->GetNextPacketSize(uiFrames));
        if (uiFrames == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        TCapturePacket packet;
        ASSERT_EQ(0, pClient->GetPacket(packet));
        // The position counts frames from the start of the stream, so a gap between packets would
        // show here.
        EXPECT_EQ(captured.size() / 2, packet.uiDevicePosition);
        const auto* p = reinterpret_cast<const float*>(packet.pData);
        captured.insert(captured.end(), p, p + 2 * packet.uiFrames);
        ASSERT_EQ(0, pClient->ReleasePacket(packet.uiFrames));
    }
    // The last packet may reach past the file's 4800 frames; the surplus is cut off before
    // comparing.
    ASSERT_GE(captured.size(), input.size());
    captured.resize(input.size());
    EXPECT_EQ(input, captured);
}

TEST_F(AlsaBackendTest, APcmThatDoesNotExistFailsWithAnAlsaCode)
{
    std::unique_ptr<IAudioEndpoint> pEndpoint;
    // This succeeds even for an unknown name; the error comes from ActivateClient, which leaves
    // the client null.
    ASSERT_EQ(0, m_backend.OpenEndpoint(EDataFlow::Render, TAudioEndpointInfo { "nosuchpcm", "", "", true }, pEndpoint));
    std::unique_ptr<IAudioClient> pClient;
    const int iError = pEndpoint->ActivateClient(pClient);
    EXPECT_LT(iError, 0);
    EXPECT_FALSE(AlsaErrorText(iError).empty());
    EXPECT_EQ(nullptr, pClient);
}

TEST_F(AlsaBackendTest, AConfigurationThatCannotBeReadIsRefused)
{
    // The compound is left open, which makes it a syntax error.
    std::ofstream(m_folder / "broken") << "pcm.x { type ";
    CAlsaBackend backend;
    std::string sError;
    EXPECT_FALSE(backend.LoadConfiguration(m_folder / "broken", sError));
    EXPECT_FALSE(sError.empty());
    EXPECT_FALSE(backend.LoadConfiguration(m_folder / "missing", sError));
}

} // namespace
} // namespace Zeq::Platform::Audio
