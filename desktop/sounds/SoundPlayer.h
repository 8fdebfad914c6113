#pragma once
// Plays one buffer on one wave-out device, once or looped, and can post a
// window message each time a buffer has finished or was stopped. Every
// user of a sound owns its own player.
//
// Open, Play, IsPlaying and Stop take the process-wide framework lock;
// waits for the device release it. The device's done reports come on its
// own thread and take only the player's small state lock. Play copies the
// buffer, so the caller may free its sound at once.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/AudioBackend.h"
#include "platform/winmsg/WindowMessages.h"

namespace Zeq::Ng::Sounds {

class CSoundPlayer
{
public:
    // How long Stop and Close wait for a device to report its buffers.
    static constexpr uint32_t kDeviceWaitMs = 2000;

    CSoundPlayer() = default;
    virtual ~CSoundPlayer();
    CSoundPlayer(const CSoundPlayer&) = delete;
    CSoundPlayer& operator=(const CSoundPlayer&) = delete;

    // A player open on the same device (id and name, letter case
    // significant) and format stays as it is, a sound playing included,
    // and keeps its notification. Otherwise it is closed and opened anew;
    // 8 or 16 bits, mono or stereo. On failure the device's error code and
    // text (either may be null).
    bool Open(int iDeviceId, const std::string& sDeviceName, bool bStereo, uint32_t uiSamplesPerSecond,
        uint32_t uiBitsPerSample, int* piError, std::string* psErrorText);
    // The same; a new opening also stores the message posted to hWnd each
    // time a buffer is done.
    bool OpenWithNotify(int iDeviceId, const std::string& sDeviceName, bool bStereo, uint32_t uiSamplesPerSecond,
        uint32_t uiBitsPerSample, Platform::HWND hWnd, Platform::UINT uiMessage, Platform::WPARAM wParam,
        Platform::LPARAM lParam, int* piError, std::string* psErrorText);
    bool IsOpen() const;
    // Stops what plays, then plays the data in the opened format; loops
    // above 1 repeat the whole buffer that many times.
    bool Play(const uint8_t* pData, uint32_t uiLength, uint32_t uiLoops, std::string* psErrorText);
    // False once the buffer is done; the player may play again at once.
    bool IsPlaying();
    void Stop();
    void Close();

private:
    enum class EState { Closed, Open, Playing };
    struct TNotify
    {
        bool bEnabled = false;
        Platform::HWND hWnd = Platform::kNoWindow;
        Platform::UINT uiMessage = 0;
        Platform::WPARAM wParam = 0;
        Platform::LPARAM lParam = 0;
    };

    bool OpenCore(int iDeviceId, const std::string& sDeviceName, bool bStereo, uint32_t uiSamplesPerSecond,
        uint32_t uiBitsPerSample, const TNotify& notify, int* piError, std::string* psErrorText);
    bool OpenDevice(int* piError, std::string* psErrorText);
    void CloseDevice();
    // The device's done report of a buffer.
    void OnWaveOutDone(uint32_t uiIndex);
    // Waits, the framework lock released, until every written buffer is
    // reported; a device that never answers is given up with a trace.
    void WaitForDone();

    EState m_eState = EState::Closed;
    TNotify m_notify;
    int m_iDeviceId = -1;
    std::string m_sDeviceName;
    bool m_bStereo = false;
    uint32_t m_uiSamplesPerSecond = 0;
    uint32_t m_uiBitsPerSample = 0;
    std::unique_ptr<Platform::Audio::IWaveOut> m_pWaveOut;

    // What the done reports change, under m_lock.
    std::mutex m_lock;
    std::condition_variable m_changed;
    // The sound as the device plays it: 16-bit mono.
    std::vector<uint8_t> m_samples;
    uint32_t m_uiPlay = 0;
    uint32_t m_uiLoopsToWrite = 0;
    uint32_t m_uiQueued = 0;
    bool m_bStopping = false;
    bool m_bDone = false;
};

} // namespace Zeq::Ng::Sounds
