#pragma once
// The main window's application-wide options as they live in the
// application profile (section = subkey, value name = value): their table
// with kinds and defaults, the loader with the device defaults and the old
// language values, and the saver. Stored values are outside input: a value
// that is not understood (another type, out of range, too long) reads as
// its default, and the saver leaves its stored text alone until the user
// sets the option. UI thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Zeq::Ng {

class IProfileStore;

struct THotkey
{
    bool bEnabled = false;
    uint32_t uiKey = 0;
    uint32_t uiModifiers = 0;
};

// The five global hot keys: 0 dials the selection, 1 the dial field, 2
// ends the calls, 3 answers, 4 brings up the dial field; with a master
// switch. Defaults: F12 alone on, Control+Shift with D, H, A and O off.
struct THotkeyTable
{
    static constexpr int kCount = 5;
    bool bEnabled = true;
    std::array<THotkey, kCount> keys {{{true, 123, 0}, {false, 68, 6}, {false, 72, 6}, {false, 65, 6}, {false, 79, 6}}};
};

// The consent to error reports; the report sender reads it from the
// profile for each report, on the report's thread.
inline constexpr const char* kPrivacySection = "Privacy";
inline constexpr const char* kSendErrorReports = "SendErrorReports";

struct TAppOptions
{
    // "AudioDevices"
    std::string sInput;
    std::string sOutput;
    std::string sInputSP;
    std::string sOutputSP;
    std::string sRing;
    bool bShowWizard = true;
    // "Hotkeys"
    THotkeyTable hotkeys;
    int iEnterWill = 0;
    // "View"
    bool bShowOnIncomingCall = true;
    bool bShowOnOutgoingCall = true;
    bool bHideOnConnection = false;
    bool bShowOnError = true;
    bool bOnTopWhenConnected = false;
    // "General"
    int iAwayMinutes = 5;
    int iNotAvailableMinutes = 20;
    bool bAllowMultiCalls = false;
    // "Privacy"
    int iAllowCalls = 0;
    int iAllowChats = 0;
    bool bKeepChatHistory = false;
    // Error reports go to the service's support only with the user's consent.
    bool bSendErrorReports = false;
    // "Notifications"
    int iAuthorizesMe = 1;
    int iCallMe = 1;
    int iComesOnline = 1;
    // "SoundAlerts": Busy, CallResumed, ContactsOnline, Hangup, ICallSomeone,
    // MessageArrives, OnHold, SomebodyIsCalling.
    std::array<int, 8> soundAlerts {1, 1, 1, 1, 1, 1, 1, 1};
    // "SoundDevices"
    int iAutoVolumeControl = 1;
    int iPcSpeaker = 0;
    // "Connection"
    int iAlternatives = 1;
    int iUsePortSetting = 0;
    int iUseOwnerPort = 3830;
    int iDetection = 0;
    int iPort = 0;
    int iSpeed = 0;
    // "Advanced"
    int iChatPopup = 1;
    int iChatShowTime = 1;
    int iChatStyle = 0;
    int iOtherAssociate = 1;
    int iOtherWinamp = 0;
    int iStartupOnWindows = 1;
    int iStartupUpdates = 1;
    int iAutoPhonebook = 1;
    // "Settings"
    std::string sSelectedLanguageFile;
    std::string sCustomLanguageFile;
    int iSortMethod = 1;
};

class CAppOptions
{
public:
    // A flag reads as on only when the stored integer is 1 and is written
    // as 1 or 0; a write-only value is never read and always written as 0.
    enum class EKind { Flag, Integer, Text, WriteOnly };
    // One value of the table; the accessor gives its member (the one of
    // its kind; none for a write-only value). Integers outside [iMin, iMax]
    // are not understood.
    struct TEntry
    {
        const char* pszSection;
        const char* pszName;
        EKind eKind;
        bool& (*flag)(TAppOptions&);
        int& (*integer)(TAppOptions&);
        std::string& (*text)(TAppOptions&);
        int iMin;
        int iMax;
    };
    static const std::vector<TEntry>& GetTable();
    // Texts longer than this are not understood.
    static constexpr size_t kMaxTextBytes = 4096;

    // The old language choice: "LanguageType" in "Settings" with
    // "LanguageFile" beside it.
    static constexpr const char* kLegacyTypeName = "LanguageType";
    static constexpr const char* kLegacyFileName = "LanguageFile";

    TAppOptions& Values() { return m_values; }
    const TAppOptions& Values() const { return m_values; }

    // Reads every value of the table; one that is missing or not understood
    // gives its default, but a device keeps the member's name. A stored 0 of
    // the idle minutes reads as 5 and 20.
    void Load(IProfileStore& profile);
    // For each device value the profile lacks (or holds in a form not
    // understood), a device present now: the
    // first whose name holds "headset" for "Input", "Output" and "InputSP",
    // the first for "OutputSP", the first without "headset" for "Ring" (else
    // the first); an empty list leaves the member as it was.
    void ChooseMissingDevices(const std::vector<std::string>& captureDevices,
        const std::vector<std::string>& playoutDevices);
    // The old language choice, when stored, becomes "SelectedLanguageFile"
    // (-1 its "LanguageFile", 1 to 3 dutch, german, french in the language
    // folder, which ends with '/'); both old values are then deleted.
    void TakeLegacyLanguage(IProfileStore& profile, const std::string& sLanguageFolder);
    // Writes the table in its order; false when a write failed.
    bool Save(IProfileStore& profile) const;

private:
    TAppOptions m_values;
    // What the last load gave the values it did not understand, by table
    // position; their stored text stays while the member keeps that value.
    std::vector<bool> m_unread = std::vector<bool>(GetTable().size(), false);
    TAppOptions m_loaded;
    // The device values the profile lacked at the last load.
    std::array<bool, 5> m_missingDevices {};
};

} // namespace Zeq::Ng
