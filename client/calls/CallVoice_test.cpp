/*
 * Runs the audio side of a call against a fake voice engine: loading and saving the device
 * configuration, starting and stopping, changing devices, and moving frames in both directions. A
 * test makes a call, sets its inner fields through T, drives its public methods and compares what
 * was recorded by the engine, the host's log, the raised events and the window's messages. Taking
 * a record empties it, so a test drains what its setup left before the step it checks. Faults are
 * injected by naming the engine method that shall fail before the call reaches it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "client/calls/Call.h"
#include "client/calls/CallTesting.h"
#include "framework/core/LogCapture.h"

namespace Zeq::Ng::Testing {
namespace {

using T = CCallTesting;

class CallVoiceTest : public CCallFixture
{
protected:
    std::string DeviceFile() const { return folder.Path() + "/VoiceEngine.xml"; }
    void WriteDeviceFile(const std::string& sContent)
    {
        // The temporary stream closes at the end of the statement, so the content is on disk
        // before a call reads it.
        std::ofstream(DeviceFile(), std::ios::binary) << sContent;
    }
    std::string ReadDeviceFile()
    {
        // A file that cannot be opened yields an empty string, the same as an empty file.
        std::ifstream file(DeviceFile(), std::ios::binary);
        std::stringstream content;
        content << file.rdbuf();
        return content.str();
    }
    // Dereferences the call's engine unchecked: valid only after InitVoiceEngine or StartMedia has
    // succeeded, as the pointer is null before that and after a failed Init.
    CFakeVoiceEngine& Engine(CCall& call) { return *static_cast<CFakeVoiceEngine*>(T::Engine(call)); }
};

// The Init record reads headroom 18, reserved 0, capture id 0 and playout id 1. The order matters
// too: the speaker is muted right after Init, then the four recordings are switched off one by
// one.
TEST_F(CallVoiceTest, EngineInitialisedWithTheDevicesFoundAndItsPlayoutMuted)
{
    auto pCall = MakeCall(CCall::ctOutboundRelayed);
    T::Speaker(*pCall) = "Speaker B";
    T::Microphone(*pCall) = "no such microphone";
    ASSERT_TRUE(pCall->InitVoiceEngine());
    EXPECT_EQ(Engine(*pCall).Take(),
        (std::vector<std::string> {"Init {D06BBDA1-55C5-43F0-B702-79C5F72C2A6F} 18 0 0 1 mixer", "MuteSpeaker 1",
            "Recording VE_MicSpeaker.wav 0", "Recording VE_ECperform.wav 0", "Recording VE_ECstates.wav 0",
            "Recording VE_ECdtd.wav 0"}));
    // An unknown name takes the default device and its name.
    EXPECT_EQ(T::Microphone(*pCall), "Mic A");
    // "Speaker B" is the second playout device, hence id 1; ids count from 0.
    EXPECT_EQ(T::SpeakerId(*pCall), 1u);

    // A failing engine is dropped again.
    engines.failing = {"Init"};
    // Made with its own id because the first call is still alive. The failure list was set after
    // that call's engine had been initialised, so it hits this one.
    auto pFailing = MakeCall(CCall::ctOutboundRelayed, 6);
    EXPECT_FALSE(pFailing->InitVoiceEngine());
    EXPECT_EQ(T::Engine(*pFailing), nullptr);
    End(pCall);
    End(pFailing);
}

// Covers both sides of the size limit and the absent file. A file that is too large is reported
// and the engine starts with an empty configuration; a missing one gives the same empty
// configuration without a report. InitVoiceEngine succeeds in all three cases.
TEST_F(CallVoiceTest, DeviceFileUpToItsLimitIsRead)
{
    struct TCase
    {
        const char* pszName;
        size_t uiSize; // 0: no file
        bool bUsed;
        // Text of the one report expected, nullptr when there must be none.
        const char* pszReport;
    };
    const TCase cases[] = {
        {"at the limit", 30719, true, nullptr},
        {"one byte over", 30720, false, "file is too large = 30720"},
        {"missing", 0, false, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        ::unlink(DeviceFile().c_str());
        std::string sContent;
        if (c.uiSize != 0) {
            // Lines of 99 characters and a newline, the last one cut.
            while (sContent.size() < c.uiSize)
                sContent += std::string(99, 'x') + "\n";
            // For 30719 bytes the loop stops at 30800, and the cut leaves 307 lines of 100 bytes
            // plus 19 characters without a newline.
            sContent.resize(c.uiSize);
            WriteDeviceFile(sContent);
        }
        // A fresh sink for each case, in place before the call exists, keeps the reports of one
        // case out of the next.
        CRecordingErrorReportSink sink;
        auto pCall = MakeCall(CCall::ctOutboundRelayed);
        ASSERT_TRUE(pCall->InitVoiceEngine());
        const std::string sGiven = Engine(*pCall).sInitConfiguration;
        if (c.bUsed) {
            // 307 whole lines and a cut one of 19 characters, each with CR LF.
            EXPECT_EQ(sGiven.size(), 307u * 101 + 19 + 2);
            // The 99 characters and one newline of the file have become 101 bytes, as the line end
            // is rewritten to CR LF.
            EXPECT_EQ(sGiven.substr(0, 101), std::string(99, 'x') + "\r\n");
        } else {
            EXPECT_EQ(sGiven, "");
        }
        const auto got = sink.GetReports();
        // Asserted rather than expected, since got[0] below would be read from an empty list
        // otherwise.
        ASSERT_EQ(got.size(), c.pszReport != nullptr ? 1u : 0u);
        if (c.pszReport != nullptr) {
            EXPECT_EQ(got[0].sSubject, "SupplyConfiguration error");
            EXPECT_EQ(got[0].sText, c.pszReport);
        }
        End(pCall);
    }
}

// Stopping the media overwrites the device file with what the engine holds by then. If the old
// content never reached the engine, it must survive as ".damaged"; if the engine took it, no copy
// is made.
TEST_F(CallVoiceTest, ADeviceFileThatCouldNotBeReadIsKeptBesideItWhenReplaced)
{
    const struct {
        const char* pszName;
        std::string sFile;
        // An empty string stands for an engine that accepted nothing, which counts as unreadable
        // even though the file itself was read without trouble.
        const char* pszLoaded; // what the engine holds after reading it
        bool bKept;
        const char* pszReason; // the reason logged at the start, nullptr for none
    } cases[] = {
        {"the engine took nothing", "<Version><VersionHigh>1</VersionHi", "", true, nullptr},
        {"too large", std::string(30720, 'x'), "", true, "larger than 30719 bytes"},
        {"read whole", "<devices a=\"0\"/>", "<devices a=\"0\"/>", false, nullptr},
    };
    // Gives each case its own call id and, through it, its own log file, so a search cannot hit
    // lines of an earlier case.
    int iCallId = 5;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        WriteDeviceFile(c.sFile);
        ::unlink((DeviceFile() + ".damaged").c_str());
        const CLogCapture log(folder.Path() + "/log" + std::to_string(iCallId) + ".txt");
        // Set before the call makes its engine, because the comparison of file and engine belongs
        // to the start.
        engines.sDeviceConfiguration = c.pszLoaded;
        auto pCall = MakeCall(CCall::ctOutboundRelayed, iCallId++);
        ASSERT_TRUE(pCall->StartMedia());
        // Changed between start and stop, so the saved text shows that the engine is asked again
        // at the stop.
        Engine(*pCall).sDeviceConfiguration = "<devices a=\"1\"/>"; // learned during the call
        pCall->StopMedia();
        EXPECT_EQ(ReadDeviceFile(), "<devices a=\"1\"/>");
        std::ifstream aside(DeviceFile() + ".damaged", std::ios::binary);
        std::stringstream kept;
        kept << aside.rdbuf();
        // A missing ".damaged" file reads as an empty string here, which is what the case without
        // a copy expects.
        EXPECT_EQ(kept.str(), c.bKept ? c.sFile : "");
        const std::string sLog = log.GetText();
        // Comparing the search result with bKept checks both directions: the line must be there
        // when a copy was kept and absent when not.
        EXPECT_EQ(sLog.find("Device configuration: " + DeviceFile() + " could not be read; it was kept as "
                      + DeviceFile() + ".damaged")
                != std::string::npos,
            c.bKept)
            << sLog;
        EXPECT_EQ(sLog.find("Device configuration: " + DeviceFile() + " could not be read ("
                      + (c.pszReason != nullptr ? c.pszReason : "") + ")")
                != std::string::npos,
            c.pszReason != nullptr)
            << sLog;
        End(pCall);
    }
}

TEST_F(CallVoiceTest, DeviceFileSavedWhenTheEngineStopsPrivatelyAndNeverThroughALink)
{
    engines.sDeviceConfiguration = "<devices a=\"1\"/>";
    auto pCall = MakeCall(CCall::ctOutboundRelayed);
    // Without an engine nothing is written.
    pCall->StopMedia();
    // A nonzero result of access means that the file does not exist.
    EXPECT_NE(::access(DeviceFile().c_str(), F_OK), 0);

    ASSERT_TRUE(pCall->StartMedia());
    pCall->StopMedia();
    EXPECT_EQ(ReadDeviceFile(), "<devices a=\"1\"/>");
    struct stat info {};
    ASSERT_EQ(::stat(DeviceFile().c_str(), &info), 0);
    // The mask leaves the nine permission bits; 0600 lets the owner read and write and gives group
    // and others nothing.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A link in place of the file is neither followed nor written through.
    const std::string sTarget = folder.Path() + "/elsewhere";
    std::ofstream(sTarget) << "keep";
    ::unlink(DeviceFile().c_str());
    // The link must be in place before the second call initialises, since that is when the file is
    // read.
    ASSERT_EQ(::symlink(sTarget.c_str(), DeviceFile().c_str()), 0);
    CRecordingErrorReportSink sink;
    auto pOther = MakeCall(CCall::ctOutboundRelayed, 6);
    ASSERT_TRUE(pOther->InitVoiceEngine());
    EXPECT_EQ(Engine(*pOther).sInitConfiguration, "");
    ASSERT_EQ(sink.GetReports().size(), 1u);
    // rfind from position 0 returns 0 just for a match at the start, so this is a prefix test and
    // the system's error text after it stays open.
    EXPECT_EQ(sink.GetReports()[0].sText.rfind("Unable to open file\r\n", 0), 0u);
    pOther->StopMedia();
    std::ifstream target(sTarget);
    std::string sKept;
    target >> sKept;
    EXPECT_EQ(sKept, "keep");
    struct stat linkInfo {};
    // lstat looks at the path itself. stat would follow a remaining link and report its target, a
    // regular file, and the check would pass wrongly.
    ASSERT_EQ(::lstat(DeviceFile().c_str(), &linkInfo), 0);
    EXPECT_TRUE(S_ISREG(linkInfo.st_mode));
    End(pCall);
    End(pOther);
}

// A second StartMedia on a running call returns false, as does a start whose engine refuses.
TEST_F(CallVoiceTest, MediaStartsOnceAndStopsOnlyARunningEngine)
{
    auto pCall = MakeCall(CCall::ctOutboundRelayed);
    ASSERT_TRUE(pCall->StartMedia());
    EXPECT_FALSE(pCall->StartMedia());
    engines.failing = {"Start"};
    auto pFailing = MakeCall(CCall::ctOutboundRelayed, 6);
    EXPECT_FALSE(pFailing->StartMedia());
    End(pCall);
    End(pFailing);
}

// The user's message and the log carry the same explanation. It names the one device that did not
// open if a failure was counted, otherwise the microphone and speaker the call was using.
TEST_F(CallVoiceTest, SoundThatDoesNotStartIsToldWholeWithTheDeviceAndWhereToChooseAnother)
{
    const struct {
        const char* pszName;
        // The first number is the failure count: 1 marks a failure that happened during this
        // start, the default 0 means none.
        IVoiceEngineFactory::TDeviceFailure failure; // what the failing start reports
        const char* pszWhat;
    } cases[] = {
        {"a device did not open", {1, IVoiceEngineFactory::kindCapture, "Broken mic", "Device or resource busy"},
            "the capture device \"Broken mic\" could not be opened (Device or resource busy)"},
        {"no device failed since", {}, "the sound did not start on the microphone \"Mic B\" and the speaker \"Speaker B\""},
    };
    int iCallId = 5;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        const CLogCapture log(folder.Path() + "/log" + std::to_string(iCallId) + ".txt");
        engines.failing = {"Start"};
        engines.startFailure = c.failure;
        auto pCall = MakeCall(CCall::ctOutboundRelayed, iCallId);
        // Discards the messages posted so far, so that the comparison below sees just those of
        // StartMedia.
        Ui();
        EXPECT_FALSE(pCall->StartMedia());
        EXPECT_EQ(Ui(), (std::vector<std::string> {std::string("msgDisplayText, \"The call failed due to sound device "
                                                                "problems on this computer: ")
                            + c.pszWhat + ".\r\nChoose another device under Options, Sound Devices.\""}));
        const std::string sLog = log.GetText();
        EXPECT_NE(sLog.find("Call " + std::to_string(iCallId) + ": " + c.pszWhat), std::string::npos) << sLog;
        ++iCallId;
        End(pCall);
    }
}

// Names are turned into ids, and the engine is told when an id differs. The call's stored names
// and ids move after the engine has accepted the change.
TEST_F(CallVoiceTest, DeviceChangeFollowsTheNamesAndHangsUpWhenNoneIsLeft)
{
    auto pCall = MakeCall(CCall::ctOutboundRelayed);
    ASSERT_TRUE(pCall->InitVoiceEngine());
    Engine(*pCall).Take();
    // Only the playout device changes: the capture device stays as it was.
    pCall->OnAudioDevicesChanged("Mic B", "Speaker A");
    // Capture id first, then playout: "Mic B" stays 1 and "Speaker A" is 0.
    EXPECT_EQ(Engine(*pCall).Take(), std::vector<std::string> {"ChangeDevice 1 0"});
    EXPECT_EQ(T::Speaker(*pCall), "Speaker A");
    EXPECT_EQ(T::SpeakerId(*pCall), 0u);
    EXPECT_EQ(T::Microphone(*pCall), "Mic B");
    EXPECT_EQ(T::MicrophoneId(*pCall), 1u);
    // The same names again change nothing.
    pCall->OnAudioDevicesChanged("Mic B", "Speaker A");
    EXPECT_TRUE(Engine(*pCall).Take().empty());
    // A refused change keeps the old devices.
    Engine(*pCall).failing = {"ChangeDevice"};
    pCall->OnAudioDevicesChanged("Mic A", "Speaker A");
    EXPECT_EQ(T::Microphone(*pCall), "Mic B");

    // With no capture device left the look-up finds nothing, so even names that have not changed
    // end the call, with local end reason 21.
    engines.devices[IVoiceEngineFactory::kindCapture].clear();
    events.clear();
    pCall->OnAudioDevicesChanged("Mic B", "Speaker A");
    EXPECT_EQ(events, std::vector<int32_t> {CCall::evtLocalEnd});
    EXPECT_EQ(T::LocalEndReason(*pCall), 21u);
    EXPECT_EQ(T::Interval(*pCall, CCall::tmCleanupCall), 8000u);
    End(pCall);
}

TEST_F(CallVoiceTest, FramesLeaveByThePathOfTheCallAndAdvanceTheTimestamp)
{
    // Frames made by the engine arrive as local data.
    auto pCall = MakeCall(CCall::ctOutboundRelayed);
    ASSERT_TRUE(pCall->StartMedia());
    events.clear();
    // The engine makes a frame for each 20 ms, so 60 ms give three.
    clock.Advance(60);
    Engine(*pCall).Pump();
    EXPECT_EQ(events, std::vector<int32_t>(3, CCall::evtLocalData));

    // The 18 bytes of kFrameHeadroom precede 20 bytes of payload. SendMedia gets the whole 38
    // bytes, the voice channel just the payload.
    uint8_t frame[18 + 20] = {};
    log.Take();
    for (int i = 0; i < 3; ++i)
        pCall->SendMediaFrame(frame, sizeof frame);
    // After the call id come a frame counter and the timestamp, which grows by 160 per frame. Both
    // start at 0, so the frames pumped above were not sent.
    EXPECT_EQ(log.Take(), (std::vector<std::string> {"SendMedia 5 0 0 38", "SendMedia 5 1 160 38",
                              "SendMedia 5 2 320 38"}));

    // A relayed call on VTP: the voice channel, in clear with cipher kind 1,
    // nothing without a channel, the timestamp counting all the same.
    host.uiMethod = 2;
    T::SetMedia(*pCall, 1, 0, nullptr);
    pCall->SendMediaFrame(frame, sizeof frame);
    EXPECT_TRUE(log.Take().empty());
    // Four frames of 160 each, the unsent one included.
    EXPECT_EQ(T::RtpTimestamp(*pCall), 640u);
    T::SetMedia(*pCall, 1, 7, nullptr);
    // Marks the first payload byte, to show below that the headroom is stripped before the channel
    // gets the data.
    frame[18] = 0xAB;
    pCall->SendMediaFrame(frame, sizeof frame);
    EXPECT_EQ(log.Take(), std::vector<std::string> {"SendRtpData 7 20"});
    ASSERT_EQ(host.rtpPayloads.size(), 1u);
    EXPECT_EQ(host.rtpPayloads[0][0], 0xAB);

    // A direct call never takes the voice channel.
    auto pDirect = MakeCall(CCall::ctOutboundP2P, 6);
    // The host's method is still 2 here, so it is the call's type that keeps the frame on
    // SendMedia.
    pDirect->SendMediaFrame(frame, sizeof frame);
    EXPECT_EQ(log.Take(), std::vector<std::string> {"SendMedia 6 0 0 38"});
    End(pCall);
    End(pDirect);
}

// The transport sends the channel's payload size of every payload.
TEST_F(CallVoiceTest, AFrameShorterThanTheVoiceChannelsPayloadIsNotSent)
{
    auto pCall = MakeCall(CCall::ctOutboundRelayed);
    T::SetCodec(*pCall, 1);
    host.uiMethod = 2;
    host.sPeerAddress = "127.0.0.12";
    host.uiPeerPort = 5004;
    std::string sError;
    ASSERT_TRUE(pCall->OpenVoiceChannel(sError));
    log.Take();
    uint8_t frame[18 + 160] = {};
    // 20 bytes are fewer than the 160 this channel was opened for, so this frame leaves no log
    // entry; the full one after it does.
    pCall->SendMediaFrame(frame, 18 + 20);
    pCall->SendMediaFrame(frame, sizeof frame);
    EXPECT_EQ(log.Take(), std::vector<std::string> {"SendRtpData 42 160"});
    End(pCall);
}

// Encrypts the same payloads with a second holder of the key and compares them with what the
// channel received. This fixes the position used for each frame: 0, 160 and 320, the frame's
// timestamp.
TEST_F(CallVoiceTest, CryptoApiKindEncryptsTheVoiceChannelPayloadAtTheTimestamp)
{
    // Two holders of one session key: the call's and a reference.
    CCryptoSession server;
    ASSERT_TRUE(server.AcquireContext("server side"));
    auto pCallKeys = std::make_unique<CCryptoSession>();
    CCryptoSession reference;
    ASSERT_TRUE(pCallKeys->AcquireContext("call keys"));
    // The same container name gives both sessions the same key pair, so the one wrapped session
    // key can be imported by either.
    ASSERT_TRUE(reference.AcquireContext("call keys"));
    uint8_t publicBlob[200];
    uint32_t uiPublic = 0;
    ASSERT_TRUE(pCallKeys->GetPublicKey(publicBlob, sizeof publicBlob, uiPublic));
    uint8_t simple[100];
    uint32_t uiSimple = 0;
    ASSERT_TRUE(server.CreateSessionKey(publicBlob, uiPublic, simple, sizeof simple, uiSimple));
    ASSERT_TRUE(pCallKeys->ImportSessionKey(simple, uiSimple));
    ASSERT_TRUE(reference.ImportSessionKey(simple, uiSimple));

    auto pCall = MakeCall(CCall::ctInboundRelayed);
    host.uiMethod = 2;
    // The call takes ownership of its session, which is why the comparison needs one of its own.
    T::SetMedia(*pCall, 3, 9, std::move(pCallKeys));
    std::vector<std::vector<uint8_t>> expected;
    for (uint8_t uiFrame = 0; uiFrame < 3; ++uiFrame) {
        uint8_t frame[18 + 20];
        std::fill(std::begin(frame), std::end(frame), uiFrame);
        // Copied before the frame is handed over, so the expected value starts from plain bytes.
        std::vector<uint8_t> payload(frame + 18, frame + sizeof frame);
        ASSERT_TRUE(reference.Encrypt(payload.data(), 20, false, uiFrame * 160u));
        expected.push_back(payload);
        pCall->SendMediaFrame(frame, sizeof frame);
    }
    EXPECT_EQ(host.rtpPayloads, expected);
    // Frame 0 is filled with zeros. Without this check the test would also pass if neither side
    // encrypted at all.
    EXPECT_NE(host.rtpPayloads[0], std::vector<uint8_t>(20, 0));
    End(pCall);
}

TEST_F(CallVoiceTest, ReceivedPayloadsPlayAndKeepTheDataTimeoutAway)
{
    auto pCall = MakeCall(CCall::ctOutboundRelayed);
    const uint8_t payload[4] = {1, 2, 3, 4};
    // No engine: dropped.
    {
        Synchronization::CFrameworkLock lock;
        pCall->ReceiveMediaFrame(payload, 4, 1);
    }
    ASSERT_TRUE(pCall->InitVoiceEngine());
    // Due at 5000. The payload at 4000 moves it to 9000, so nothing may fire up to 8000 and the
    // event comes with the last 1000.
    T::StartTimer(*pCall, CCall::tmDataTimeout, 5000);
    events.clear();
    RunFor(4000);
    {
        Synchronization::CFrameworkLock lock;
        pCall->ReceiveMediaFrame(payload, 4, 77);
    }
    RunFor(4000);
    EXPECT_TRUE(events.empty());
    RunFor(1000);
    EXPECT_EQ(events, std::vector<int32_t> {CCall::evtDataTimeout});
    // One entry, because the payload that came before the engine existed was dropped and not
    // queued.
    ASSERT_EQ(Engine(*pCall).written.size(), 1u);
    EXPECT_EQ(Engine(*pCall).written[0].uiSequence, 77);

    // The transport's channel: payloads become remote data, a close clears
    // the handle before the machine hears of it.
    T::SetMedia(*pCall, 1, 4, nullptr);
    events.clear();
    pCall->OnRtpData(nullptr, nullptr, 5, 800, payload, 4);
    pCall->OnRtpClosed(nullptr, nullptr, 0, "closed");
    EXPECT_EQ(events, (std::vector<int32_t> {CCall::evtRemoteData, CCall::evtRemoteEnd}));
    log.Take();
    End(pCall);
    // Nothing left to stop at the end.
    EXPECT_TRUE(log.TakeMatching("StopRtpSession").empty());
}

TEST_F(CallVoiceTest, SoundsPlayOnTheCallsSpeakerAndLevelsNeedAnEngine)
{
    auto pCall = MakeCall(CCall::ctOutboundRelayed);
    log.Take();
    pCall->PlaySound(3, 182);
    pCall->StopSound(3);
    pCall->StopSound(4);
    pCall->PlaySound(10, 182);
    pCall->PlaySound(3, 999);
    // One open, one play and one stop: the stop of 4, the play on 10 and the unknown sound 999
    // leave no trace.
    EXPECT_EQ(log.Take(), (std::vector<std::string> {"open 1 Speaker B", "play 182", "stop"}));

    float afLevels[4] = {};
    EXPECT_FALSE(pCall->GetSignalLevels(afLevels));
    ASSERT_TRUE(pCall->InitVoiceEngine());
    // Index 2 is the speaker's peak. The value is exact in binary, so comparing with EXPECT_EQ is
    // sound.
    Engine(*pCall).afLevels[2] = -12.5f;
    EXPECT_TRUE(pCall->GetSignalLevels(afLevels));
    EXPECT_EQ(afLevels[2], -12.5f);

    // The debug recordings switch for this engine and for those to come.
    pCall->SetDebugRecording(true);
    auto pNext = MakeCall(CCall::ctOutboundRelayed, 6);
    ASSERT_TRUE(pNext->InitVoiceEngine());
    const auto calls = Engine(*pNext).Take();
    EXPECT_EQ(calls.back(), "Recording VE_ECdtd.wav 1");
    // Switched back because the setting reaches beyond this call, as the engine of the second one
    // has just shown.
    pCall->SetDebugRecording(false);
    End(pCall);
    End(pNext);
}

} // namespace
} // namespace Zeq::Ng::Testing
