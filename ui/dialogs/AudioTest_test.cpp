/*
 * Checks the audio test against a mock engine, with time that moves only when a test advances it.
 * The fixture owns the clock, the timer service, the test object and the list of reports its
 * callback fills. A test calls Initialize, starts something, advances time with Run or plays the
 * engine by calling the owner interface, and then compares the reported codes and the state name.
 * One table-driven test calls the states directly, event by event; the others go through the
 * public methods of CAudioTest.
 */
#include "ui/dialogs/AudioTest.h"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/core/FrameworkLock.h"
#include "platform/TestFolder.h"
#include "platform/TickSource.h"
#include "platform/ui/Resources.h"
#include "resources/ClientResources.h"
#include "ui/dialogs/AudioTestStates.h"
#include "util/ResourceEnumeration.h"
#include "voice/engine/base/WaveFile.h"

namespace Zeq::Ng {
namespace {

using ::testing::_;
using ::testing::InSequence;
using ::testing::NiceMock;
using ::testing::Return;

// Behaves like a small working engine by default: Init succeeds, and Start and Stop keep bStarted
// so that IsStarted answers truthfully. Tests override single defaults with ON_CALL, where the
// newest setting wins, or add expectations on top.
class CMockEngine : public IAudioTestEngine
{
public:
    CMockEngine()
    {
        ON_CALL(*this, Init).WillByDefault(Return(true));
        ON_CALL(*this, Start).WillByDefault([this](int32_t) { return bStarted = true; });
        ON_CALL(*this, IsStarted).WillByDefault([this] { return bStarted; });
        ON_CALL(*this, Stop).WillByDefault([this] { bStarted = false; });
        // Reading the levels also resets them to -100, so a value a test puts into levels shows up
        // in one poll and the next poll sees silence again. Index 1 feeds the input level and
        // index 3 the output level.
        ON_CALL(*this, GetSignalLevels).WillByDefault([this](float afLevels[4]) {
            std::copy(levels, levels + 4, afLevels);
            std::fill(levels, levels + 4, -100.0f);
        });
    }
    MOCK_METHOD(bool, Init, (const Platform::Audio::TGuid&, int32_t, int32_t, IAudioTestEngineOwner&), (override));
    MOCK_METHOD(bool, Start, (int32_t), (override));
    MOCK_METHOD(bool, IsStarted, (), (const, override));
    MOCK_METHOD(void, Stop, (), (override));
    MOCK_METHOD(bool, ChangeDevice, (int32_t, int32_t), (override));
    MOCK_METHOD(void, MuteSpeaker, (bool), (override));
    MOCK_METHOD(void, MuteMicrophone, (bool), (override));
    MOCK_METHOD(void, EnableEchoCanceller, (bool), (override));
    MOCK_METHOD(bool, InsertSound, (const uint8_t*, uint32_t, int32_t, bool, int32_t), (override));
    MOCK_METHOD(void, StopInsertedSound, (), (override));
    MOCK_METHOD(bool, StartRecording, (const std::string&), (override));
    MOCK_METHOD(void, StopRecording, (), (override));
    MOCK_METHOD(void, GetSignalLevels, (float*), (override));
    MOCK_METHOD(void, WriteFrame, (const uint8_t*, uint32_t, uint16_t), (override));

    bool bStarted = false;
    float levels[4] = {-100.0f, -100.0f, -100.0f, -100.0f};
};

struct TAudioTestReport
{
    uint32_t uiCode;
    uint32_t uiValue;
    bool operator==(const TAudioTestReport&) const = default;
};

// The test on a mock engine and a timer service driven by the test clock.
class AudioTestTest : public ::testing::Test
{
protected:
    // Writes the sound file the output tests play: 8000 samples at 8000 Hz make one second, and at
    // 16 bits that is 8000 * 2 = 16000 bytes of data. The path member is already set here, because
    // members are initialised before the constructor body runs.
    AudioTestTest()
    {
        Resources::InstallClientResources();
        const std::vector<int16_t> tone(8000, 1000);
        VoiceEngine::TWaveFormat format;
        VoiceEngine::MakeWaveFormat(false, 8000, 16, format);
        EXPECT_TRUE(VoiceEngine::WriteWaveFile(m_sSound, format, tone.data(), tone.size() * 2));
    }
    // Ending a test that is still running sends a report to m_reports. That has to happen in this
    // body, since m_reports is declared after m_test and would be destroyed before it.
    ~AudioTestTest() override
    {
        m_test.Terminate();
        Platform::SetResourceTables(nullptr);
        SetBuiltInResources(nullptr, 0);
    }

    // A plain function pointer cannot carry an object, so the fixture's address travels as uiUser,
    // set in Initialize, and is cast back here.
    static void OnResult(uintptr_t uiUser, uint32_t uiCode, uint32_t uiValue)
    {
        reinterpret_cast<AudioTestTest*>(uiUser)->m_reports.push_back({uiCode, uiValue});
    }
    void Initialize() { m_test.Initialize(&OnResult, reinterpret_cast<uintptr_t>(this)); }

    // Runs the timers due up to iMs from now, a millisecond at a time.
    void Run(int iMs)
    {
        // Single steps keep timers in their true order and let each see the time it was due. One
        // jump of 100 ms would make everything due in that span look simultaneous.
        for (int i = 0; i < iMs; ++i) {
            m_clock.Advance(1);
            Synchronization::CFrameworkLock lock;
            // A wait of 0 means that more work is due now, so the timers are called again until
            // they ask for a real wait. A timer that re-arms itself with no delay would keep this
            // loop going.
            for (uint32_t uiWait = m_timers.HandleWakeUp(false); uiWait == 0;)
                uiWait = m_timers.HandleWakeUp(true);
        }
    }
    std::vector<uint32_t> Codes() const
    {
        std::vector<uint32_t> codes;
        for (const TAudioTestReport& report : m_reports)
            codes.push_back(report.uiCode);
        return codes;
    }
    // Takes the framework lock for the read and returns a std::string, so comparing it with a
    // literal compares the text and not two pointers.
    std::string State()
    {
        Synchronization::CFrameworkLock lock;
        return m_test.GetStateName();
    }

    // The order of these members matters. The clock must exist before it is installed, and the
    // timers before m_test, which is handed a reference to them; destruction runs the other way
    // round, so m_test goes before its timers.
    Platform::CTestTickSource m_clock {1000};
    Platform::CScopedTickSource m_installed {m_clock};
    TimersV2::_Private::TimersImplementation m_timers;
    // Owned by m_test through the unique_ptr below. This raw pointer is kept just to set
    // expectations and levels, and must not be deleted or used once m_test is gone.
    NiceMock<CMockEngine>* m_pEngine = new NiceMock<CMockEngine>;
    CAudioTest m_test {std::unique_ptr<IAudioTestEngine>(m_pEngine), m_timers};
    std::vector<TAudioTestReport> m_reports;
    Platform::CTestFolder m_folder;
    const std::string m_sSound = m_folder / "tone.wav";
    const std::string m_sRecording = m_folder / "recording.wav";
};

// The gaps are part of the check: 4, 16 and 18 have no result of their own and give "Unknown", the
// same text as code 1.
TEST_F(AudioTestTest, ResultNamesAreThoseOfTheCodes)
{
    const std::pair<uint32_t, const char*> names[] = {
        {0, "NotInitialized"}, {1, "Unknown"}, {2, "EngineFailure"}, {3, "SoundFailure"}, {4, "Unknown"},
        {5, "RecordingStopped"}, {6, "InputFinished6"}, {7, "RecordingTimeElapsed"}, {8, "LevelTestStopped"},
        {9, "InputFinished9"}, {10, "DurationElapsed"}, {11, "InputLevel"}, {12, "OutputLevel"},
        {13, "OutputStopped"}, {14, "OutputFinished14"}, {15, "SoundFinished"}, {16, "Unknown"},
        {17, "NoRecordPath"}, {18, "Unknown"},
    };
    for (const auto& [uiCode, pszName] : names)
        EXPECT_STREQ(pszName, CAudioTest::GetResultName(uiCode)) << uiCode;
}

// Every event in every state: the state it leaves and what it reports.
TEST_F(AudioTestTest, EveryEventInEveryStateDoesWhatTheTableSays)
{
    using TCall = std::function<void(CAudioTest::CState&, CAudioTest&, const std::string&)>;
    // What one event should do in one state: the state afterwards and the codes reported during
    // the call.
    struct TOutcome
    {
        const char* pszState; // nullptr: the state stays
        std::vector<uint32_t> codes;
    };
    // Means that neither the state nor the reports change. ChangeDevices and GetName use it too,
    // although they are not ignored, because they have no effect that these two values show.
    const TOutcome kIgnored {nullptr, {}};
    const char* const kNull = "Null";
    const char* const kInput = "TestingInputDevice";
    const char* const kOutput = "TestingOutputDevice";
    // One row for each virtual method of CState, 24 in all, with the outcome in each of the three
    // states. A new event needs a row here, and a new state needs a column as well as an entry in
    // enter, names and outcomes.
    const struct
    {
        int iSlot;
        TCall call;
        TOutcome inNull, inInput, inOutput;
    } cases[] = {
        {0, [](auto& s, auto& t, auto& p) { s.StartInputTest(t, 0, 0, 10, p); }, {kInput, {}}, kIgnored, kIgnored},
        {1, [](auto& s, auto& t, auto&) { s.StartInputLevelTest(t, 0, 0); }, {kInput, {}}, kIgnored, kIgnored},
        {2, [](auto& s, auto& t, auto&) { s.StartOutputTestResource(t, 0, 0, false, 1035); }, {kOutput, {}}, kIgnored,
            kIgnored},
        {3, [this](auto& s, auto& t, auto&) { s.StartOutputTestFile(t, 0, 0, false, m_sSound); }, {kOutput, {}},
            kIgnored, kIgnored},
        // No recording was made yet.
        {4, [](auto& s, auto& t, auto&) { s.PlayRecording(t, 0, 0, false); }, {kNull, {3}}, kIgnored, kIgnored},
        {5, [](auto& s, auto& t, auto&) { s.StopInputTest(t); }, kIgnored, {kNull, {8}}, kIgnored},
        {6, [](auto& s, auto& t, auto&) { s.ReplaySound(t); }, kIgnored, kIgnored, {kOutput, {}}},
        {7, [](auto& s, auto& t, auto&) { s.StopOutputTest(t); }, kIgnored, kIgnored, {kNull, {13}}},
        {8, [](auto& s, auto& t, auto&) { s.ChangeDevices(t, 5, 6); }, kIgnored, kIgnored, kIgnored},
        {9, [](auto& s, auto& t, auto&) { s.ReportEngineFailure(t); }, {kNull, {2}}, kIgnored, kIgnored},
        {10, [](auto& s, auto& t, auto&) { s.ReportSoundFailure(t); }, {kNull, {3}}, kIgnored, kIgnored},
        {11, [](auto& s, auto& t, auto&) { s.InputStopped(t); }, kIgnored, {kNull, {8}}, kIgnored},
        {12, [](auto& s, auto& t, auto&) { s.FinishInput5(t); }, kIgnored, {kNull, {5}}, kIgnored},
        {13, [](auto& s, auto& t, auto&) { s.FinishInput6(t); }, kIgnored, {kNull, {6}}, kIgnored},
        {14, [](auto& s, auto& t, auto&) { s.FinishInput7(t); }, kIgnored, {kNull, {7}}, kIgnored},
        {15, [](auto& s, auto& t, auto&) { s.FinishInput8(t); }, kIgnored, {kNull, {8}}, kIgnored},
        {16, [](auto& s, auto& t, auto&) { s.FinishInput9(t); }, kIgnored, {kNull, {9}}, kIgnored},
        {17, [](auto& s, auto& t, auto&) { s.FinishInput10(t); }, kIgnored, {kNull, {10}}, kIgnored},
        {18, [](auto& s, auto& t, auto&) { s.PollInputLevel(t); }, kIgnored, {kInput, {11}}, kIgnored},
        {19, [](auto& s, auto& t, auto&) { s.PollOutputLevel(t); }, kIgnored, kIgnored, {kOutput, {12}}},
        {20, [](auto& s, auto& t, auto&) { s.FinishOutput13(t); }, kIgnored, kIgnored, {kNull, {13}}},
        {21, [](auto& s, auto& t, auto&) { s.FinishOutput14(t); }, kIgnored, kIgnored, {kNull, {14}}},
        {22, [](auto& s, auto& t, auto&) { s.FinishOutput15(t); }, kIgnored, kIgnored, {kNull, {15}}},
        {23, [](auto& s, auto&, auto&) { (void)s.GetName(); }, kIgnored, kIgnored, kIgnored},
    };
    // Brings a fresh test into the state with the same index in names and outcomes. The input
    // state is entered by a level test, not a recording, which is why a stop in the table expects
    // code 8 and not 5.
    const std::function<void(CAudioTest&)> enter[] = {
        [](CAudioTest&) {},
        [](CAudioTest& test) { test.StartInputLevelTest(0, 0); },
        [this](CAudioTest& test) { test.StartOutputTestFile(0, 0, false, m_sSound); },
    };
    const char* const names[] = {kNull, kInput, kOutput};
    for (const auto& c : cases) {
        const TOutcome* outcomes[] = {&c.inNull, &c.inInput, &c.inOutput};
        for (int iState = 0; iState < 3; ++iState) {
            SCOPED_TRACE(testing::Message() << "slot " << c.iSlot << " in " << names[iState]);
            // Each of the 24 * 3 = 72 combinations gets its own engine and test, so no state or
            // report carries over from the one before.
            auto* pEngine = new NiceMock<CMockEngine>;
            CAudioTest test(std::unique_ptr<IAudioTestEngine>(pEngine), m_timers);
            std::vector<uint32_t> codes;
            test.Initialize(
                [](uintptr_t uiUser, uint32_t uiCode, uint32_t) {
                    reinterpret_cast<std::vector<uint32_t>*>(uiUser)->push_back(uiCode);
                },
                reinterpret_cast<uintptr_t>(&codes));
            enter[iState](test);
            // Taken after enter, which uses the public methods, and before the state is called
            // directly, because the states expect their caller to hold the lock.
            Synchronization::CFrameworkLock lock;
            ASSERT_EQ(names[iState], test.GetStateName());
            ASSERT_EQ(std::vector<uint32_t> {}, codes);
            c.call(test.GetState(), test, m_sRecording);
            // A null pszState stands for the state the test was in. For example, PollInputLevel in
            // the output state must leave "TestingOutputDevice" and no code.
            EXPECT_EQ(outcomes[iState]->pszState ? outcomes[iState]->pszState : names[iState], test.GetStateName());
            EXPECT_EQ(outcomes[iState]->codes, codes);
            // The call in this row throws the name away, so the name itself is compared here.
            if (c.iSlot == 23) {
                EXPECT_STREQ(names[iState], test.GetState().GetName());
            }
            // Some rows leave a test running; slot 0 in Null starts a recording, for example. It
            // must end while codes still exists, as codes is declared after test and is destroyed
            // first. The report this causes comes after the comparison and does not count.
            test.Terminate();
        }
    }
}

TEST_F(AudioTestTest, AStartBeforeInitializeReportsZeroAndStartsNoEngine)
{
    EXPECT_CALL(*m_pEngine, Init).Times(0);
    m_test.StartInputLevelTest(0, 0);
    EXPECT_EQ(std::vector<uint32_t> {}, Codes()) << "no callback before Initialize";
    Initialize();
    // Terminate in Null reports nothing but keeps the callback, so the next start has somewhere to
    // report 0, while the start before Initialize had no callback at all.
    m_test.Terminate();
    m_test.StartInputLevelTest(0, 0);
    EXPECT_EQ((std::vector<uint32_t> {0}), Codes());
    EXPECT_EQ("Null", State());
    EXPECT_FALSE(CAudioTest().Terminate());
}

// Follows one recording from start to end at exact times. Levels come every 100 ms, so 10 seconds
// give 10000 / 100 = 100 level reports, plus one final report of code 7.
TEST_F(AudioTestTest, ATenSecondRecordingReportsLevelsEachTickAndSevenAtTheEnd)
{
    Initialize();
    {
        // The sequence covers the expectations made while order is in scope. It also tells the two
        // MuteSpeaker(true) calls apart: one must come before Start, the other after it.
        InSequence order;
        EXPECT_CALL(*m_pEngine, Init(_, 2, 3, _));
        EXPECT_CALL(*m_pEngine, MuteSpeaker(true));
        EXPECT_CALL(*m_pEngine, Start(1));
        EXPECT_CALL(*m_pEngine, MuteMicrophone(false));
        EXPECT_CALL(*m_pEngine, MuteSpeaker(true));
        EXPECT_CALL(*m_pEngine, EnableEchoCanceller(false));
        EXPECT_CALL(*m_pEngine, StartRecording(m_sRecording));
    }
    m_test.StartInputTest(2, 3, 10, m_sRecording);
    ASSERT_EQ("TestingInputDevice", State());
    ::testing::Mock::VerifyAndClearExpectations(m_pEngine);

    m_pEngine->levels[1] = -23.5f;
    Run(100);
    ASSERT_EQ(1u, m_reports.size());
    EXPECT_EQ(CAudioTest::InputLevel, m_reports[0].uiCode);
    EXPECT_EQ(-23.5f, CAudioTest::LevelOf(m_reports[0].uiValue));
    // Nothing measured: the engine's reset value passes through.
    Run(100);
    EXPECT_EQ(-100.0f, CAudioTest::LevelOf(m_reports[1].uiValue));

    // Set before the time is run, as gMock needs expectations in place before the calls. They are
    // outside the sequence above, so these three may come in any order.
    EXPECT_CALL(*m_pEngine, Stop());
    EXPECT_CALL(*m_pEngine, EnableEchoCanceller(true));
    EXPECT_CALL(*m_pEngine, StopRecording());
    // 200 ms have passed already, so this stops at 9999 ms, one short of the end: 99 levels are in
    // and the recording still runs.
    Run(9799);
    EXPECT_EQ(99u, m_reports.size());
    EXPECT_EQ("TestingInputDevice", State());
    // At 10000 ms the last level and the end fall due together. The level has to come first, at
    // index 99, and the end at index 100; after the end the state is Null and the level would be
    // ignored.
    Run(1);
    ASSERT_EQ(101u, m_reports.size());
    EXPECT_EQ(CAudioTest::InputLevel, m_reports[99].uiCode);
    EXPECT_EQ(CAudioTest::RecordingTimeElapsed, m_reports[100].uiCode);
    EXPECT_EQ("Null", State());
    Run(1000);
    EXPECT_EQ(101u, m_reports.size()) << "no timer left armed";
}

// Runs short scenarios on one shared test object, each of which must finish in Null with the
// engine stopped and exactly one code reported.
TEST_F(AudioTestTest, StopsAndFailuresEndWithTheirCodeAndNoTimerLeft)
{
    Initialize();
    // The same StopInputTest gives 5 for a recording and 8 for a level test. The failing starts
    // need no end step, since they report and return to Null by themselves.
    const struct
    {
        const char* pszCase;
        std::function<void()> start;
        std::function<void()> end;
        std::vector<uint32_t> codes;
    } cases[] = {
        {"stop while recording", [&] { m_test.StartInputTest(0, 0, 10, m_sRecording); },
            [&] { m_test.StopInputTest(); }, {5}},
        {"stop of a level test", [&] { m_test.StartInputLevelTest(0, 0); }, [&] { m_test.StopInputTest(); }, {8}},
        {"recording without a path", [&] { m_test.StartInputTest(0, 0, 10, ""); }, [] {}, {17}},
        {"missing sound file", [&] { m_test.StartOutputTestFile(0, 0, false, m_folder / "gone.wav"); }, [] {}, {3}},
        {"missing resource", [&] { m_test.StartOutputTestResource(0, 0, false, 4); }, [] {}, {3}},
        {"stop of an output test", [&] { m_test.StartOutputTestFile(0, 0, false, m_sSound); },
            [&] { m_test.StopOutputTest(); }, {13}},
        {"terminate during output", [&] { m_test.StartOutputTestFile(0, 0, false, m_sSound); },
            [&] { EXPECT_TRUE(m_test.Terminate()); }, {13}},
        {"terminate while recording", [&] { m_test.StartInputTest(0, 0, 10, m_sRecording); },
            [&] { EXPECT_TRUE(m_test.Terminate()); }, {5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        // Needed in every round because the terminate cases leave the test uninitialised, and a
        // start would then report 0.
        Initialize();
        m_reports.clear();
        c.start();
        c.end();
        EXPECT_EQ(c.codes, Codes());
        EXPECT_EQ("Null", State());
        EXPECT_FALSE(m_pEngine->bStarted);
        // Longer than the 10 second recording, so a forgotten poll timer or a forgotten end timer
        // would both have fired by now and added a code.
        Run(11000);
        EXPECT_EQ(c.codes, Codes()) << "a timer was left armed";
    }
}

// Covers both ways to fail, in Init and in Start. The sound file and the recording path are valid,
// so code 2 can come from nothing but the engine.
TEST_F(AudioTestTest, AnEngineThatDoesNotStartReportsTwoAndLeavesNoTimer)
{
    Initialize();
    const struct
    {
        bool bInit;
        bool bStart;
    } cases[] = {{false, true}, {true, false}};
    for (const auto& c : cases) {
        m_reports.clear();
        // These replace the defaults of the mock's constructor. The Start given here does not
        // touch bStarted, so the engine stays stopped in both rounds.
        ON_CALL(*m_pEngine, Init).WillByDefault(Return(c.bInit));
        ON_CALL(*m_pEngine, Start).WillByDefault(Return(c.bStart));
        m_test.StartInputLevelTest(0, 7);
        m_test.StartOutputTestFile(0, 7, false, m_sSound);
        m_test.StartInputTest(0, 7, 10, m_sRecording);
        EXPECT_EQ((std::vector<uint32_t> {2, 2, 2}), Codes());
        EXPECT_EQ("Null", State());
        Run(11000);
        EXPECT_EQ(3u, m_reports.size());
    }
}

TEST_F(AudioTestTest, TheOutputTestPlaysTheSoundAndEndsWithTheEnginesEvents)
{
    Initialize();
    IAudioTestEngineOwner* pOwner = nullptr;
    // Init is the one place where the engine learns its owner. Keeping the address lets the test
    // send events as the engine would.
    ON_CALL(*m_pEngine, Init).WillByDefault([&](auto&, int32_t, int32_t, IAudioTestEngineOwner& owner) {
        pOwner = &owner;
        return true;
    });
    {
        // The speaker is muted during start-up, then opened for the sound while the microphone is
        // muted. The 16000 bytes and 8000 Hz are those of the file from the fixture's constructor,
        // without its header.
        InSequence order;
        EXPECT_CALL(*m_pEngine, MuteSpeaker(true));
        EXPECT_CALL(*m_pEngine, MuteSpeaker(false));
        EXPECT_CALL(*m_pEngine, MuteMicrophone(true));
        EXPECT_CALL(*m_pEngine, InsertSound(_, 16000u, 8000, true, CAudioTest::kInsertMode));
    }
    m_test.StartOutputTestFile(0, 0, true, m_sSound);
    ASSERT_NE(nullptr, pOwner);
    // Both sides get a level, so that a test reading the wrong index would report -50 and fail.
    m_pEngine->levels[3] = -6.0f;
    m_pEngine->levels[1] = -50.0f;
    Run(100);
    ASSERT_EQ(1u, m_reports.size());
    EXPECT_EQ(CAudioTest::OutputLevel, m_reports[0].uiCode);
    EXPECT_EQ(-6.0f, CAudioTest::LevelOf(m_reports[0].uiValue));

    pOwner->OnEngineEvent(3, 7);
    EXPECT_EQ("TestingOutputDevice", State()) << "a DTMF digit is no end";
    // This event means the sound has played to its end: the test reports 15 and goes back to Null.
    pOwner->OnEngineEvent(1, 2);
    EXPECT_EQ((std::vector<uint32_t> {12, 15}), Codes());
    EXPECT_EQ("Null", State());
    // The cancel report of a stop in Null changes nothing.
    pOwner->OnEngineEvent(5, 2);
    EXPECT_EQ(2u, m_reports.size());
}

// The test starts out with the pair 0, 0, so asking for it again makes no engine call. The new
// pair is remembered after the first request, so the repeat makes none either. No test is running
// here, which shows that Null handles the event too.
TEST_F(AudioTestTest, ChangeDevicesMovesTheEngineOnlyForAnotherPair)
{
    Initialize();
    EXPECT_CALL(*m_pEngine, ChangeDevice).Times(0);
    m_test.ChangeDevices(0, 0);
    ::testing::Mock::VerifyAndClearExpectations(m_pEngine);
    EXPECT_CALL(*m_pEngine, ChangeDevice(1, 2)).Times(1);
    m_test.ChangeDevices(1, 2);
    m_test.ChangeDevices(1, 2);
}

// Plays the capture side by calling OnEncodedFrame. The frames wait in a ring until the loopback
// timer hands them to the engine, numbered from 0.
TEST_F(AudioTestTest, CapturedFramesLoopBackInOrderWithWrappingSequenceNumbers)
{
    Initialize();
    IAudioTestEngineOwner* pOwner = nullptr;
    ON_CALL(*m_pEngine, Init).WillByDefault([&](auto&, int32_t, int32_t, IAudioTestEngineOwner& owner) {
        pOwner = &owner;
        return true;
    });
    m_test.StartInputLevelTest(0, 0);
    ASSERT_NE(nullptr, pOwner);
    std::vector<std::pair<uint8_t, uint16_t>> written;
    // Records the first byte as a tag for the frame, next to the sequence number, so a lost or
    // swapped frame shows as a wrong pair.
    ON_CALL(*m_pEngine, WriteFrame).WillByDefault([&](const uint8_t* pFrame, uint32_t uiLength, uint16_t usSequence) {
        EXPECT_EQ(160u, uiLength);
        written.emplace_back(pFrame[0], usSequence);
    });
    std::vector<uint8_t> frame(160);
    for (int i = 0; i < 3; ++i) {
        // The same buffer is overwritten for each frame. Getting 0, 1 and 2 back therefore also
        // proves that the ring copies the bytes and does not keep the pointer.
        frame[0] = static_cast<uint8_t>(i);
        pOwner->OnEncodedFrame(frame.data(), 160);
    }
    EXPECT_TRUE(written.empty()) << "never written on the capture thread";
    Run(CAudioTest::kLoopbackIntervalMs);
    EXPECT_EQ((std::vector<std::pair<uint8_t, uint16_t>> {{0, 0}, {1, 1}, {2, 2}}), written);

    // More than the ring holds between two hand-overs: the rest is dropped.
    written.clear();
    // Four frames more than the ring has slots, with no timer run in between. One hand-over then
    // empties the whole ring, so kSlots frames are written and 4 are counted as dropped.
    for (size_t i = 0; i < CLoopbackRing::kSlots + 4; ++i)
        pOwner->OnEncodedFrame(frame.data(), 160);
    Run(CAudioTest::kLoopbackIntervalMs);
    EXPECT_EQ(CLoopbackRing::kSlots, written.size());
    EXPECT_EQ(4u, m_test.GetDroppedLoopbackFrames());
    // Ends the loopback while written still exists. The engine's WriteFrame action holds a
    // reference to it and lives on until the fixture is destroyed.
    m_test.StopInputTest();
}

// NaN and minus infinity must both arrive as -100. A NaN let through would fail the comparison in
// any case, as it is not equal to anything, itself included.
TEST_F(AudioTestTest, ALevelThatIsNoNumberIsReportedAsSilence)
{
    Initialize();
    m_test.StartInputLevelTest(0, 0);
    m_pEngine->levels[1] = std::numeric_limits<float>::quiet_NaN();
    Run(100);
    // The level is set anew because the first poll has reset it.
    m_pEngine->levels[1] = -std::numeric_limits<float>::infinity();
    Run(100);
    ASSERT_EQ(2u, m_reports.size());
    EXPECT_EQ(-100.0f, CAudioTest::LevelOf(m_reports[0].uiValue));
    EXPECT_EQ(-100.0f, CAudioTest::LevelOf(m_reports[1].uiValue));
}

} // namespace
} // namespace Zeq::Ng
