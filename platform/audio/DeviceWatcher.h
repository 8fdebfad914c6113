#pragma once
// Tells a window when sound devices come or go: the sound cards are read
// every two seconds on the thread that made the watcher, and each change
// of the list posts the registered message "winmm_devicechange" (both
// parameters 0) to the window. The card list is a seam; the real one asks
// ALSA.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/winmsg/WindowMessages.h"

namespace Zeq::Platform::Audio {

inline constexpr const char* kDeviceChangeMessageName = "winmm_devicechange";

class ISoundCardList
{
public:
    virtual ~ISoundCardList() = default;
    // One line per card ("0 PCH"); at most kMaxSoundCards are looked at.
    virtual std::vector<std::string> GetCards() = 0;
};

inline constexpr size_t kMaxSoundCards = 64;

std::unique_ptr<ISoundCardList> CreateAlsaSoundCardList();

class CDeviceWatcher final : public IWindowProc
{
public:
    static constexpr uint32_t kPollMs = 2000;

    // The list as it is now counts as known; cards outlives the watcher.
    CDeviceWatcher(ISoundCardList& cards, HWND hTarget);
    ~CDeviceWatcher() override;
    CDeviceWatcher(const CDeviceWatcher&) = delete;
    CDeviceWatcher& operator=(const CDeviceWatcher&) = delete;

    // Reads the list now; true, and the window told, when it changed.
    bool Poll();

    void WindowProc(HWND hWnd, UINT uiMsg, WPARAM wParam, LPARAM lParam, TPayloadPtr& pPayload) override;

private:
    std::vector<std::string> ReadCards();

    ISoundCardList& m_cards;
    HWND m_hTarget;
    UINT m_uiMessage;
    HWND m_hTimer = kNoWindow;
    std::vector<std::string> m_known;
};

} // namespace Zeq::Platform::Audio
