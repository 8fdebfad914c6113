#pragma once
// The main window as the windows below the application see it: the
// operations they call on it. The application's main window implements
// it; tests use the recording one in MainWindowTesting.h. User-interface
// thread only.
#include <cstdint>
#include <string>
#include <vector>

namespace Zeq::Ng {

class CLanguageList;

// Where the skin comes from: a path, the source (0 built in, 1 a skin
// file, 2 a skin folder) and the index of the built-in skin.
struct TSkinChoice
{
    std::string sPath;
    int iSource = 0;
    int iInternalSkin = 0;

    bool operator==(const TSkinChoice&) const = default;
};

class IMainWindow
{
public:
    virtual ~IMainWindow() = default;

    // The resizing frame and the maximise box, on or off.
    virtual void SetResizable(bool bResizable) = 0;
    // Off takes the menu away; on puts it back and brings it up to date.
    virtual void ShowMenuBar(bool bShow) = 0;
    virtual void ShowMainView(bool bShow) = 0;
    // Hides every skinned browser view of the skin id "banner".
    virtual void HideBanner() = 0;
    // 0 hides every pane and shows none.
    virtual void ShowPane(int iPaneId) = 0;
    // Resizes the window, without moving it or changing its stacking, so
    // that its client area gets this size.
    virtual void SetClientAreaSize(int iWidth, int iHeight) = 0;
    // The client size the main window's template gives it, for when no
    // size of the user's is stored.
    virtual void GetDesignClientSize(int& iWidth, int& iHeight) const = 0;

    // Shows the first unread offline message in its pop-up and makes it the
    // current one; nothing when there is none.
    virtual void ShowMissedCallPopup() = 0;
    // The offline message its pop-up shows now.
    virtual uint32_t GetCurrentOfflineMessage() const = 0;
    virtual void OpenChatWindow(const std::string& sContact) = 0;
    // Rebuilds the texts of that history entry in the call history pane.
    virtual void RefreshHistoryEntry(uint32_t uiId) = 0;

    // The current skin choice, which the skin selection dialog shows and
    // changes.
    virtual TSkinChoice GetSkinChoice() const = 0;
    virtual void SetSkinChoice(const TSkinChoice& choice) = 0;
    // Loads the current choice and lays the windows out anew.
    virtual void ApplySkin() = 0;

    // Translates every open window anew from the English texts they had,
    // the translation editor too.
    virtual void RetranslateOpenWindows() = 0;
    // The language file to load at the next start; empty for English.
    virtual void SetLanguageFile(const std::string& sPath) = 0;
    virtual const CLanguageList& GetLanguageList() const = 0;

    // The profile command: opens the profile editor while logged on.
    virtual void OnPersonalProfile() = 0;

    // What the first-run wizard's test call asks of the window, which never
    // sees that call. The call ids its active-calls pane lists, in order.
    virtual std::vector<int32_t> GetListedCallIds() const = 0;
    // The call set-up sound, once; the ring-back tone on or off.
    virtual void PlayCallSetupSound() = 0;
    virtual void SetRingback(bool bOn) = 0;
    // Stops the timer that starts the WAN quality test and ends a running
    // test, which would measure the line the test call needs.
    virtual void StopWanTest() = 0;
    // The playback and recording devices the window's calls would use.
    virtual void GetSelectedDevices(std::string& sPlayback, std::string& sRecording) const = 0;
    // The user's own country (an ECountry value; 0 unknown).
    virtual int32_t GetOwnCountry() const = 0;
};

} // namespace Zeq::Ng
