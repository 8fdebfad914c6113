/*
 * Runs the listed factory against an in-memory audio backend. Each case looks a name up and then
 * turns the number found back into the name the list shows.
 */
#include "ui/app/CallEngines.h"

#include <gtest/gtest.h>

#include "platform/audio/AudioBackend.h"
#include "testing/audio/MemoryAudioBackend.h"

namespace Zeq::Ng {
namespace {

using Platform::Audio::EDataFlow;

// The calls find a device by the name the options and the wizard show.
TEST(ListedVoiceEngineFactoryTest, TheCallsFindDevicesByTheListsNames)
{
    Testing::Audio::CMemoryAudioBackend backend;
    Platform::Audio::CScopedAudioBackend scope(backend);
    backend.AddDevice(EDataFlow::Capture, "Modem", "Modem");
    backend.AddDevice(EDataFlow::Capture, " USB Mic ", "USB Mic");
    // Two devices share one name; the list tells them apart as "USB Mic" and "USB Mic #2".
    backend.AddDevice(EDataFlow::Capture, " USB Mic ", "USB Mic");
    backend.AddDevice(EDataFlow::Render, "Speakers", "Speakers");
    CListedVoiceEngineFactory factory;
    // "Modem" is answered with capture device 1, "USB Mic", and the unknown playout name "Gone"
    // with device 0, "Speakers".
    const struct
    {
        uint32_t uiKind;
        const char* pszName;
        int32_t iId;
        const char* pszListed;
    } cases[] = {
        {IVoiceEngineFactory::kindCapture, "USB Mic #2", 2, "USB Mic #2"},
        {IVoiceEngineFactory::kindCapture, "USB Mic", 1, "USB Mic"},
        {IVoiceEngineFactory::kindCapture, "Modem", 1, "USB Mic"},
        {IVoiceEngineFactory::kindPlayout, "Gone", 0, "Speakers"},
        {3, "USB Mic", IVoiceEngineFactory::kNoDevice, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        const int32_t iId = factory.FindAudioDevice(c.uiKind, c.pszName);
        EXPECT_EQ(c.iId, iId);
        // Kind 3 yields kNoDevice, so that case has no number to name.
        if (iId != IVoiceEngineFactory::kNoDevice) {
            EXPECT_EQ(c.pszListed, factory.GetAudioDeviceName(c.uiKind, iId));
        }
    }
}

} // namespace
} // namespace Zeq::Ng
