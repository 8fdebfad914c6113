/*
 * Moves a set of option values between memory and a profile store by walking one table whose
 * entries pair a section and name with an accessor into TAppOptions. Load fills the members and
 * marks the entries it could not read, ChooseMissingDevices then fills in device names, and Save
 * writes the table back, passing over marked entries whose member has not changed. The entry's
 * position in the table links it to its mark and, for the first five, to its missing-device state.
 * Load replaces the members wholesale, so device choice and the old language conversion have to
 * come after it.
 */
#include "ui/app/AppOptions.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "client/stores/controls/HistoryComboModel.h"

namespace Zeq::Ng {

namespace {

using EKind = CAppOptions::EKind;
using TEntry = CAppOptions::TEntry;

constexpr const char* kDevices = "AudioDevices";
constexpr const char* kHotkeys = "Hotkeys";
constexpr const char* kSettings = "Settings";
constexpr const char* kSelectedLanguage = "SelectedLanguageFile";
// Stands in for a stored 0 in Load. It repeats the initializer of iAwayMinutes, so change both
// together or a stored 0 and a missing value would load differently.
constexpr int kDefaultAwayMinutes = 5;
constexpr int kDefaultNotAvailableMinutes = 20;
// The hot-key page keeps key codes and modifiers in 16 bits.
constexpr int kMaxKeyValue = 0xFFFF;

// Fills only the flag accessor and leaves the other two null, so an entry must be handled by its
// kind before an accessor is called. The limits 0 and 1 are not consulted when a flag is read.
TEntry Flag(const char* pszSection, const char* pszName, bool& (*flag)(TAppOptions&))
{
    return {pszSection, pszName, EKind::Flag, flag, nullptr, nullptr, 0, 1};
}

// Without limits the range is that of int, so the range check in ReadEntry passes whatever integer
// was read.
TEntry Integer(const char* pszSection, const char* pszName, int& (*integer)(TAppOptions&), int iMin = INT_MIN,
    int iMax = INT_MAX)
{
    return {pszSection, pszName, EKind::Integer, nullptr, integer, nullptr, iMin, iMax};
}

TEntry Text(const char* pszSection, const char* pszName, std::string& (*text)(TAppOptions&))
{
    return {pszSection, pszName, EKind::Text, nullptr, nullptr, text, 0, 0};
}

#define ZD_FLAG(section, name, member) Flag(section, name, [](TAppOptions& o) -> bool& { return o.member; })
// The optional comma disappears when no limits are passed, so Integer's default arguments apply;
// with a single limit only the minimum is set.
#define ZD_INT(section, name, member, ...) \
    Integer(section, name, [](TAppOptions& o) -> int& { return o.member; } __VA_OPT__(, ) __VA_ARGS__)
#define ZD_TEXT(section, name, member) Text(section, name, [](TAppOptions& o) -> std::string& { return o.member; })
// The key is unsigned while the table works with int&. Viewing an unsigned member through its
// signed counterpart is allowed by the aliasing rules, and the limit of 0xFFFF keeps loaded values
// the same in both views.
#define ZD_KEY(name, index) \
    Integer(kHotkeys, name, \
        [](TAppOptions& o) -> int& { return reinterpret_cast<int&>(o.hotkeys.keys[index].uiKey); }, 0, kMaxKeyValue)
#define ZD_MODIFIERS(name, index) \
    Integer(kHotkeys, name, \
        [](TAppOptions& o) -> int& { return reinterpret_cast<int&>(o.hotkeys.keys[index].uiModifiers); }, 0, \
        kMaxKeyValue)

// In the saver's order.
std::vector<TEntry> MakeTable()
{
    // The five device texts must stay first and in this order: Load and ChooseMissingDevices use
    // positions 0 to 4 for both the table and the missing-device flags. The remaining order
    // decides the sequence of writes in Save.
    return {
        ZD_TEXT(kDevices, "Input", sInput),
        ZD_TEXT(kDevices, "Output", sOutput),
        ZD_TEXT(kDevices, "InputSP", sInputSP),
        ZD_TEXT(kDevices, "OutputSP", sOutputSP),
        ZD_TEXT(kDevices, "Ring", sRing),
        ZD_FLAG(kDevices, "ShowWizard", bShowWizard),
        ZD_FLAG(kHotkeys, "Enabled", hotkeys.bEnabled),
        ZD_FLAG("View", "ShowOnIncomingCall", bShowOnIncomingCall),
        ZD_FLAG("View", "ShowOnOutgoingCall", bShowOnOutgoingCall),
        ZD_FLAG("View", "HideOnConnection", bHideOnConnection),
        ZD_FLAG("View", "ShowOnError", bShowOnError),
        ZD_FLAG("View", "OnTopWhenConnected", bOnTopWhenConnected),
        ZD_INT("General", "AwayMinutes", iAwayMinutes, 0),
        ZD_INT("General", "NotAvailableMinutes", iNotAvailableMinutes, 0),
        ZD_FLAG("General", "AllowMultiCalls", bAllowMultiCalls),
        ZD_INT("Privacy", "AllowCalls", iAllowCalls),
        ZD_INT("Privacy", "AllowChats", iAllowChats),
        ZD_FLAG("Privacy", "KeepChatHistory", bKeepChatHistory),
        ZD_FLAG("Privacy", kSendErrorReports, bSendErrorReports),
        ZD_INT("Notifications", "AuthorizesMe", iAuthorizesMe),
        ZD_INT("Notifications", "CallMe", iCallMe),
        ZD_INT("Notifications", "ComesOnline", iComesOnline),
        ZD_INT("SoundAlerts", "Busy", soundAlerts[0]),
        ZD_INT("SoundAlerts", "CallResumed", soundAlerts[1]),
        ZD_INT("SoundAlerts", "ContactsOnline", soundAlerts[2]),
        ZD_INT("SoundAlerts", "Hangup", soundAlerts[3]),
        ZD_INT("SoundAlerts", "ICallSomeone", soundAlerts[4]),
        ZD_INT("SoundAlerts", "MessageArrives", soundAlerts[5]),
        ZD_INT("SoundAlerts", "OnHold", soundAlerts[6]),
        ZD_INT("SoundAlerts", "SomebodyIsCalling", soundAlerts[7]),
        ZD_INT("SoundDevices", "AutoVolumeControl", iAutoVolumeControl),
        ZD_INT("SoundDevices", "PcSpeaker", iPcSpeaker),
        ZD_INT(kHotkeys, "EnterWill", iEnterWill),
        ZD_FLAG(kHotkeys, "ClipKey", hotkeys.keys[0].bEnabled),
        ZD_FLAG(kHotkeys, "DialKey", hotkeys.keys[1].bEnabled),
        ZD_FLAG(kHotkeys, "HangupKey", hotkeys.keys[2].bEnabled),
        ZD_FLAG(kHotkeys, "AnswerKey", hotkeys.keys[3].bEnabled),
        ZD_FLAG(kHotkeys, "OffhookKey", hotkeys.keys[4].bEnabled),
        ZD_KEY("ClipboardVKCode", 0),
        ZD_KEY("DialVKCode", 1),
        ZD_KEY("HangupVKCode", 2),
        ZD_KEY("AnswerVKCode", 3),
        ZD_KEY("OffhookVKCode", 4),
        ZD_MODIFIERS("ClipboardModifiers", 0),
        ZD_MODIFIERS("DialModifiers", 1),
        ZD_MODIFIERS("HangupModifiers", 2),
        ZD_MODIFIERS("AnswerModifiers", 3),
        ZD_MODIFIERS("OffhookModifiers", 4),
        ZD_INT("Connection", "Alternatives", iAlternatives),
        ZD_INT("Connection", "UsePortSetting", iUsePortSetting),
        ZD_INT("Connection", "UseOwnerPort", iUseOwnerPort, 1, 65535),
        ZD_INT("Connection", "Detection", iDetection),
        ZD_INT("Connection", "Port", iPort),
        ZD_INT("Connection", "Speed", iSpeed),
        ZD_INT("Advanced", "ChatPopup", iChatPopup),
        ZD_INT("Advanced", "ChatShowTime", iChatShowTime),
        ZD_INT("Advanced", "ChatStyle", iChatStyle),
        TEntry {"Advanced", "ChatHistory", EKind::WriteOnly, nullptr, nullptr, nullptr, 0, 0},
        ZD_INT("Advanced", "OtherWinamp", iOtherWinamp),
        ZD_INT("Advanced", "StartupOnWindows", iStartupOnWindows),
        ZD_INT("Advanced", "StartupUpdates", iStartupUpdates),
        ZD_INT("Advanced", "OtherAssociate", iOtherAssociate),
        ZD_INT("Advanced", "AutoPhonebook", iAutoPhonebook),
        ZD_TEXT(kSettings, kSelectedLanguage, sSelectedLanguageFile),
        ZD_TEXT(kSettings, "CustomLanguageFile", sCustomLanguageFile),
        ZD_INT(kSettings, "SortMethod", iSortMethod, 1, 2),
    };
}

#undef ZD_FLAG
#undef ZD_INT
#undef ZD_TEXT
#undef ZD_KEY
#undef ZD_MODIFIERS

// False when the stored value is there but not understood; bPresent tells
// whether anything is stored.
bool ReadEntry(IProfileStore& profile, const TEntry& entry, TAppOptions& values, bool& bPresent)
{
    // Presence is asked for separately so that a missing value, which counts as success, can be
    // told from one that is stored but cannot be read. On either outcome the member keeps what
    // Load put there beforehand.
    bPresent = profile.HasProfileValue(entry.pszSection, entry.pszName);
    if (!bPresent)
        return true;
    switch (entry.eKind) {
    case EKind::Flag: {
        int iValue = 0;
        if (!profile.ReadProfileInt(entry.pszSection, entry.pszName, iValue))
            return false;
        // A stored 2 is understood and reads as off, so the next save replaces it with 0 rather
        // than keeping it.
        entry.flag(values) = iValue == 1;
        return true;
    }
    case EKind::Integer: {
        int iValue = 0;
        // The range is checked before the member is touched, so a rejected value leaves the
        // default standing: 70000 for "UseOwnerPort" exceeds 65535 and the member remains 3830.
        if (!profile.ReadProfileInt(entry.pszSection, entry.pszName, iValue) || iValue < entry.iMin
            || iValue > entry.iMax)
            return false;
        entry.integer(values) = iValue;
        return true;
    }
    case EKind::Text: {
        std::string sText;
        // The limit counts bytes, not characters, and a text of exactly kMaxTextBytes is still
        // accepted.
        if (!profile.ReadProfileString(entry.pszSection, entry.pszName, sText)
            || sText.size() > CAppOptions::kMaxTextBytes)
            return false;
        entry.text(values) = std::move(sText);
        return true;
    }
    case EKind::WriteOnly:
        return true;
    }
    return true;
}

// Takes both sets by non-const reference because the accessors do, though it changes neither. Save
// uses it to see whether an unread option was set since loading.
bool SameValue(const TEntry& entry, TAppOptions& a, TAppOptions& b)
{
    switch (entry.eKind) {
    case EKind::Flag:
        return entry.flag(a) == entry.flag(b);
    case EKind::Integer:
        return entry.integer(a) == entry.integer(b);
    case EKind::Text:
        return entry.text(a) == entry.text(b);
    case EKind::WriteOnly:
        // There is no member to compare. Reporting a difference means such an entry would be
        // written even if it were marked unread.
        return false;
    }
    return false;
}

bool HoldsHeadset(const std::string& sName)
{
    std::string sLower = sName;
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // bytes above 127 become where char is signed.
    std::transform(sLower.begin(), sLower.end(), sLower.begin(), [](unsigned char c) { return std::tolower(c); });
    return sLower.find("headset") != std::string::npos;
}

enum class EPick { Headset, First, NotHeadset };

// Returns a pointer into the caller's list, valid only while that list is unchanged, or null for
// an empty list. If no name meets the wish, the first device is taken: NotHeadset on a list
// holding just "My Headset" still gives "My Headset".
const std::string* PickDevice(const std::vector<std::string>& devices, EPick ePick)
{
    if (devices.empty())
        return nullptr;
    if (ePick != EPick::First) {
        const bool bWanted = ePick == EPick::Headset;
        const auto it = std::find_if(
            devices.begin(), devices.end(), [&](const std::string& s) { return HoldsHeadset(s) == bWanted; });
        if (it != devices.end())
            return &*it;
    }
    return &devices.front();
}

} // namespace

const std::vector<TEntry>& CAppOptions::GetTable()
{
    // Built on first use and shared from then on. The initializer of m_unread also calls this,
    // which gives each object one mark per entry.
    static const std::vector<TEntry> table = MakeTable();
    return table;
}

void CAppOptions::Load(IProfileStore& profile)
{
    // Keeps the old device names, because the reset on the next line clears them and the loop may
    // have to put them back.
    TAppOptions previous = m_values;
    m_values = TAppOptions();
    const std::vector<TEntry>& table = GetTable();
    for (size_t i = 0; i < table.size(); ++i) {
        bool bPresent = false;
        m_unread[i] = !ReadEntry(profile, table[i], m_values, bPresent);
        // A device the profile does not name stays until a default is chosen.
        if (i < m_missingDevices.size()) {
            // Absent and not understood both call for a default device, but only the second sets
            // m_unread. That difference decides in Save whether the chosen name is written.
            m_missingDevices[i] = !bPresent || m_unread[i];
            if (m_missingDevices[i])
                table[i].text(m_values) = table[i].text(previous);
        }
    }
    // Zero lies within the entry's range, so it arrives here as an understood value, and the next
    // save stores 5 in its place.
    if (m_values.iAwayMinutes == 0)
        m_values.iAwayMinutes = kDefaultAwayMinutes;
    if (m_values.iNotAvailableMinutes == 0)
        m_values.iNotAvailableMinutes = kDefaultNotAvailableMinutes;
    // Copied last, so that the restored device names and replaced minutes count as the loaded
    // state and not as changes by the user.
    m_loaded = m_values;
}

void CAppOptions::ChooseMissingDevices(
    const std::vector<std::string>& captureDevices, const std::vector<std::string>& playoutDevices)
{
    // Parallel to the first five table entries and to m_missingDevices; position i must mean the
    // same device in all three. The members are references, so an assignment below reaches
    // m_values directly.
    const struct
    {
        std::string& sMember;
        const std::vector<std::string>& devices;
        EPick ePick;
    } choices[] = {
        {m_values.sInput, captureDevices, EPick::Headset},
        {m_values.sOutput, playoutDevices, EPick::Headset},
        {m_values.sInputSP, captureDevices, EPick::Headset},
        {m_values.sOutputSP, playoutDevices, EPick::First},
        {m_values.sRing, playoutDevices, EPick::NotHeadset},
    };
    // Before a Load no flag is set and nothing is chosen. The flags stay set afterwards, so a
    // further call chooses again and overwrites a name set in between.
    for (size_t i = 0; i < m_missingDevices.size(); ++i) {
        if (!m_missingDevices[i])
            continue;
        // With an empty device list the member keeps its name. The copy into m_loaded happens
        // either way, so Save sees no change for an unread entry and keeps the stored value; for
        // an absent one it writes the name.
        if (const std::string* pDevice = PickDevice(choices[i].devices, choices[i].ePick))
            choices[i].sMember = *pDevice;
        // A chosen device replaces a value that was not understood only when
        // the user picks one.
        GetTable()[i].text(m_loaded) = choices[i].sMember;
    }
}

void CAppOptions::TakeLegacyLanguage(IProfileStore& profile, const std::string& sLanguageFolder)
{
    int iType = 0;
    // Without a readable type the function ends here and deletes nothing, so a lone "LanguageFile"
    // survives.
    if (!profile.ReadProfileInt(kSettings, kLegacyTypeName, iType))
        return;
    static constexpr const char* kLegacyFiles[] = {"dutch.lang", "german.lang", "french.lang"};
    // A file name that is missing or longer than the limit leaves the current selection in place,
    // yet the old values are still deleted below.
    if (iType == -1) {
        std::string sFile;
        if (profile.ReadProfileString(kSettings, kLegacyFileName, sFile) && sFile.size() <= kMaxTextBytes)
            m_values.sSelectedLanguageFile = sFile;
    } else if (iType >= 1 && iType <= 3) {
        // The names are joined without a separator: folder "/opt/lang/" and type 2 give
        // "/opt/lang/german.lang".
        m_values.sSelectedLanguageFile = sLanguageFolder + kLegacyFiles[iType - 1];
    }
    // Reached for unknown types such as 0 or 7 too, which leave the selection unchanged. After
    // this the choice exists only in m_values until Save stores it.
    profile.DeleteProfileValue(kSettings, kLegacyTypeName);
    profile.DeleteProfileValue(kSettings, kLegacyFileName);
}

bool CAppOptions::Save(IProfileStore& profile) const
{
    // Working copies, because the accessors need non-const objects while this method is const.
    TAppOptions values = m_values;
    TAppOptions loaded = m_loaded;
    const std::vector<TEntry>& table = GetTable();
    bool bSaved = true;
    for (size_t i = 0; i < table.size(); ++i) {
        const TEntry& entry = table[i];
        // Both conditions are needed: an understood value is written even when unchanged, and an
        // unread one is written as soon as its member differs from the loaded state.
        if (m_unread[i] && SameValue(entry, values, loaded))
            continue;
        switch (entry.eKind) {
        case EKind::Flag:
            // The write stands on the right of &=, so it runs even after an earlier failure; one
            // failed value does not stop the rest.
            bSaved &= profile.WriteProfileInt(entry.pszSection, entry.pszName, entry.flag(values) ? 1 : 0);
            break;
        case EKind::Integer:
            bSaved &= profile.WriteProfileInt(entry.pszSection, entry.pszName, entry.integer(values));
            break;
        case EKind::Text: {
            const std::string& sText = entry.text(values);
            // Compares contents, not pointers. Only the selected language turns an empty text into
            // "english"; the member itself stays empty, and an unread language entry was already
            // skipped above.
            const bool bLanguage = std::string_view(entry.pszName) == kSelectedLanguage;
            bSaved &= profile.WriteProfileString(
                entry.pszSection, entry.pszName, bLanguage && sText.empty() ? std::string("english") : sText);
            break;
        }
        case EKind::WriteOnly:
            bSaved &= profile.WriteProfileInt(entry.pszSection, entry.pszName, 0);
            break;
        }
    }
    return bSaved;
}

} // namespace Zeq::Ng
