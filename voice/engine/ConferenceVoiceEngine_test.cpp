// The conference engine as the conference of calls sees it.
#include "voice/engine/ConferenceVoiceEngine.h"

#include <gtest/gtest.h>

#include "framework/core/FrameworkLock.h"
#include "voice/engine/VoipTransportTesting.h"

namespace VoiceEngine {
namespace {

constexpr uint32_t kG711ALaw = 1;

// InitConference needs an owner by reference; these tests do not look at the frames it would get.
class TConferenceOwner final : public Zeq::Ng::IConferenceEngineOwner
{
public:
    void OnConferenceFrame(int32_t, uint8_t*, uint32_t) override { }
};

using ConferenceVoiceEngineTest = VoipDevicesFixture;

TEST_F(ConferenceVoiceEngineTest, LegsComeAndGoOnARunningConference)
{
    CConferenceEngineFactory factory;
    // Declared before the engine and so destroyed after it, because the engine adapter keeps a
    // plain pointer to its owner.
    TConferenceOwner owner;
    std::unique_ptr<Zeq::Ng::IConferenceVoiceEngine> pEngine = factory.CreateConferenceEngine();
    EXPECT_FALSE(pEngine->IsInitialized());
    ASSERT_TRUE(pEngine->InitConference("", 18, 0, 0, 0, owner, false));
    EXPECT_TRUE(pEngine->IsInitialized());
    // The framework mutex that the engine was given is held while legs change. It is recursive, so
    // the engine may take it again on this thread.
    Zeq::Platform::CRecursiveMutexGuard hold(Zeq::Ng::Synchronization::CSynchronization::GetMutex());
    int32_t iFirst = -1, iSecond = -1;
    ASSERT_TRUE(pEngine->AddConferenceLeg(kG711ALaw, iFirst));
    pEngine->RefreshConferenceLeg(iFirst);
    ASSERT_TRUE(pEngine->AddConferenceLeg(kG711ALaw, iSecond));
    EXPECT_NE(iFirst, iSecond);
    // The interface does not show the inner engine, so the cast is needed to ask whether it was
    // started.
    auto& conference = static_cast<CConferenceVoiceEngine&>(*pEngine);
    EXPECT_TRUE(conference.GetEngine().IsStarted());
    pEngine->RemoveConferenceLeg(iFirst);
    pEngine->RemoveConferenceLeg(iSecond);
    pEngine->Stop();
    EXPECT_FALSE(pEngine->IsInitialized());
    EXPECT_FALSE(conference.GetEngine().IsStarted());
}

TEST_F(ConferenceVoiceEngineTest, WithoutATransportNothingStarts)
{
    TConferenceOwner owner;
    // An engine built without a transport must fail the set-up, and adding a leg must then fail as
    // well.
    CConferenceVoiceEngine engine {std::make_unique<CVoiceEngine>(CVoiceEngine::TNoTransport {})};
    EXPECT_FALSE(engine.InitConference("", 18, 0, 0, 0, owner, false));
    EXPECT_FALSE(engine.IsInitialized());
    int32_t iLeg = -1;
    EXPECT_FALSE(engine.AddConferenceLeg(kG711ALaw, iLeg));
    // A failed add leaves the caller's id as it was.
    EXPECT_EQ(iLeg, -1);
}

} // namespace
} // namespace VoiceEngine
