// The options' table in the application profile: defaults, the saver's
// order and types, what is not understood, the device defaults and the
// old language choice.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/stores/controls/AppProfileStore.h"
#include "platform/registry/RegKey.h"
#include "platform/registry/RegistryTypes.h"
#include "ui/app/AppOptions.h"
#include "util/LabelSettings.h"
#include "util/Registry.h"
#include "util/RegistryKey.h"
#include "util/RegistryTesting.h"

namespace Zeq::Ng {
namespace {

using EKind = CAppOptions::EKind;

// The table as the options are stored, in the order the saver writes them.
struct TExpectedEntry
{
    const char* pszSection;
    const char* pszName;
    EKind eKind;
    // The default in the form MemberText produces: a flag as "1" or "0", an integer in decimal, a
    // text as it is. For number kinds it is also parsed to work out the bytes expected after a
    // save.
    const char* pszDefault;
};

// Written out by hand rather than derived from GetTable, so that a renamed, moved or retyped entry
// makes the comparison fail. A new option needs a row here at the same position as in the table.
const std::vector<TExpectedEntry> kExpectedTable = {
    {"AudioDevices", "Input", EKind::Text, ""},
    {"AudioDevices", "Output", EKind::Text, ""},
    {"AudioDevices", "InputSP", EKind::Text, ""},
    {"AudioDevices", "OutputSP", EKind::Text, ""},
    {"AudioDevices", "Ring", EKind::Text, ""},
    {"AudioDevices", "ShowWizard", EKind::Flag, "1"},
    {"Hotkeys", "Enabled", EKind::Flag, "1"},
    {"View", "ShowOnIncomingCall", EKind::Flag, "1"},
    {"View", "ShowOnOutgoingCall", EKind::Flag, "1"},
    {"View", "HideOnConnection", EKind::Flag, "0"},
    {"View", "ShowOnError", EKind::Flag, "1"},
    {"View", "OnTopWhenConnected", EKind::Flag, "0"},
    {"General", "AwayMinutes", EKind::Integer, "5"},
    {"General", "NotAvailableMinutes", EKind::Integer, "20"},
    {"General", "AllowMultiCalls", EKind::Flag, "0"},
    {"Privacy", "AllowCalls", EKind::Integer, "0"},
    {"Privacy", "AllowChats", EKind::Integer, "0"},
    {"Privacy", "KeepChatHistory", EKind::Flag, "0"},
    {"Privacy", "SendErrorReports", EKind::Flag, "0"},
    {"Notifications", "AuthorizesMe", EKind::Integer, "1"},
    {"Notifications", "CallMe", EKind::Integer, "1"},
    {"Notifications", "ComesOnline", EKind::Integer, "1"},
    {"SoundAlerts", "Busy", EKind::Integer, "1"},
    {"SoundAlerts", "CallResumed", EKind::Integer, "1"},
    {"SoundAlerts", "ContactsOnline", EKind::Integer, "1"},
    {"SoundAlerts", "Hangup", EKind::Integer, "1"},
    {"SoundAlerts", "ICallSomeone", EKind::Integer, "1"},
    {"SoundAlerts", "MessageArrives", EKind::Integer, "1"},
    {"SoundAlerts", "OnHold", EKind::Integer, "1"},
    {"SoundAlerts", "SomebodyIsCalling", EKind::Integer, "1"},
    {"SoundDevices", "AutoVolumeControl", EKind::Integer, "1"},
    {"SoundDevices", "PcSpeaker", EKind::Integer, "0"},
    {"Hotkeys", "EnterWill", EKind::Integer, "0"},
    {"Hotkeys", "ClipKey", EKind::Flag, "1"},
    {"Hotkeys", "DialKey", EKind::Flag, "0"},
    {"Hotkeys", "HangupKey", EKind::Flag, "0"},
    {"Hotkeys", "AnswerKey", EKind::Flag, "0"},
    {"Hotkeys", "OffhookKey", EKind::Flag, "0"},
    {"Hotkeys", "ClipboardVKCode", EKind::Integer, "123"},
    {"Hotkeys", "DialVKCode", EKind::Integer, "68"},
    {"Hotkeys", "HangupVKCode", EKind::Integer, "72"},
    {"Hotkeys", "AnswerVKCode", EKind::Integer, "65"},
    {"Hotkeys", "OffhookVKCode", EKind::Integer, "79"},
    {"Hotkeys", "ClipboardModifiers", EKind::Integer, "0"},
    {"Hotkeys", "DialModifiers", EKind::Integer, "6"},
    {"Hotkeys", "HangupModifiers", EKind::Integer, "6"},
    {"Hotkeys", "AnswerModifiers", EKind::Integer, "6"},
    {"Hotkeys", "OffhookModifiers", EKind::Integer, "6"},
    {"Connection", "Alternatives", EKind::Integer, "1"},
    {"Connection", "UsePortSetting", EKind::Integer, "0"},
    {"Connection", "UseOwnerPort", EKind::Integer, "3830"},
    {"Connection", "Detection", EKind::Integer, "0"},
    {"Connection", "Port", EKind::Integer, "0"},
    {"Connection", "Speed", EKind::Integer, "0"},
    {"Advanced", "ChatPopup", EKind::Integer, "1"},
    {"Advanced", "ChatShowTime", EKind::Integer, "1"},
    {"Advanced", "ChatStyle", EKind::Integer, "0"},
    {"Advanced", "ChatHistory", EKind::WriteOnly, "0"},
    {"Advanced", "OtherWinamp", EKind::Integer, "0"},
    {"Advanced", "StartupOnWindows", EKind::Integer, "1"},
    {"Advanced", "StartupUpdates", EKind::Integer, "1"},
    {"Advanced", "OtherAssociate", EKind::Integer, "1"},
    {"Advanced", "AutoPhonebook", EKind::Integer, "1"},
    {"Settings", "SelectedLanguageFile", EKind::Text, ""},
    {"Settings", "CustomLanguageFile", EKind::Text, ""},
    {"Settings", "SortMethod", EKind::Integer, "1"},
};

// A member as text, the way the table's default is written.
std::string MemberText(const CAppOptions::TEntry& entry, TAppOptions& values)
{
    // The kind is checked first because only the accessor of that kind is set; the other pointers
    // are null.
    switch (entry.eKind) {
    case EKind::Flag:
        return entry.flag(values) ? "1" : "0";
    case EKind::Integer:
        return std::to_string(entry.integer(values));
    case EKind::Text:
        return entry.text(values);
    case EKind::WriteOnly:
        // A write-only entry has no member to read, so this gives the value the saver writes for
        // it.
        return "0";
    }
    return {};
}

// The profile over the test's registry, with every write's name recorded.
class CRecordingProfile : public CAppProfileStore
{
public:
    bool WriteProfileInt(const std::string& sSection, const std::string& sName, int iValue) override
    {
        // Recorded before the write is passed on, so the list shows the order of attempts, whether
        // or not they succeed. Section and name are joined with a backslash, the form the expected
        // list uses.
        writes.push_back(sSection + "\\" + sName);
        return CAppProfileStore::WriteProfileInt(sSection, sName, iValue);
    }
    bool WriteProfileString(const std::string& sSection, const std::string& sName, const std::string& sText) override
    {
        writes.push_back(sSection + "\\" + sName);
        return CAppProfileStore::WriteProfileString(sSection, sName, sText);
    }
    // Grows over all saves made through this object and is not cleared, so an exact comparison
    // suits a test with a single save.
    std::vector<std::string> writes;
};

// Raw registry access beside the profile lets a test plant values that the saver would not produce
// and look at the exact bytes left behind. GoogleTest builds a new fixture for each test, but
// tests that loop over cases must clear the key themselves.
class AppOptionsTest : public ::testing::Test
{
protected:
    std::string AppPath(const std::string& sSection) const
    {
        // Has to name the same key that the profile uses, or planted values would not be seen by
        // Load and the tests would find defaults instead.
        return "SOFTWARE\\" + GetCompanyName() + "\\" + GetProductName() + "\\" + sSection;
    }
    // The stored value's type and bytes; type 0 when there is none.
    std::pair<uint32_t, std::string> Stored(const std::string& sSection, const std::string& sName)
    {
        CRegistryKey key;
        uint32_t uiType = 0;
        uint32_t uiSize = 0;
        // A missing key, a missing value and a failed size query all give type 0 with no bytes,
        // which the language test uses as the sign of deletion.
        if (!key.OpenAppSubKey(sSection) || !key.GetValueType(sName, uiType) || !key.GetValueSize(sName, uiSize))
            return {0, {}};
        // The buffer is sized from the query just before. For a text the size includes the
        // terminating zero, which is why expected texts carry a '\0' at the end.
        std::string sBytes(uiSize, '\0');
        // The marker text keeps a failed read from passing as an empty value, and the type is
        // still reported.
        if (!RegQueryBinary(key.GetHandle(), "", sName, sBytes.data(), uiSize))
            return {uiType, "unreadable"};
        return {uiType, sBytes};
    }
    static std::string Dword(uint32_t uiValue)
    {
        // Lowest byte first: 70000 is 0x00011170 and becomes the bytes 70 11 01 00 in hex. The top
        // byte needs no mask, since the shift leaves only eight bits.
        return {char(uiValue & 0xFF), char((uiValue >> 8) & 0xFF), char((uiValue >> 16) & 0xFF), char(uiValue >> 24)};
    }
    bool StoreDword(const std::string& sSection, const std::string& sName, uint32_t uiValue)
    {
        // Writes past the profile store, so the number may lie outside an option's range or sit
        // under a name that expects text.
        return m_registry.SetRaw(AppPath(sSection), sName, Platform::Registry::REG_DWORD, Dword(uiValue));
    }
    bool StoreText(const std::string& sSection, const std::string& sName, const std::string& sText)
    {
        // Adding the character '\0' really lengthens the string by one byte. A literal "\0" would
        // add nothing, because it is taken as an empty C string.
        return m_registry.SetRaw(AppPath(sSection), sName, Platform::Registry::REG_SZ, sText + '\0');
    }

    // Removes the whole "SOFTWARE" branch of the test's current-user key, so values saved by one
    // case cannot leak into the next.
    void ClearApplicationKey() { RegDeleteKeyRecursive(m_registry.CurrentUser(), "SOFTWARE"); }

    // Declared before the profile, so it is constructed first and destroyed last, and the registry
    // outlives the profile that works over it.
    CTestRegistry m_registry;
    CRecordingProfile m_profile;
};

// The table holds the stored names, kinds and defaults in the saver's
// order; an empty profile loads the defaults; the saver writes them with
// their registry types (an empty language as "english").
TEST_F(AppOptionsTest, TheTableItsDefaultsAndTheSaversOrder)
{
    const std::vector<CAppOptions::TEntry>& table = CAppOptions::GetTable();
    // Must stop the test on a mismatch, because the loop below uses one index for both tables.
    ASSERT_EQ(table.size(), kExpectedTable.size());
    CAppOptions options;
    // Nothing is stored yet, so each entry is absent and none is marked unread; the save further
    // down therefore writes the complete table.
    options.Load(m_profile);
    std::vector<std::string> expectedWrites;
    for (size_t i = 0; i < table.size(); ++i) {
        const TExpectedEntry& expected = kExpectedTable[i];
        SCOPED_TRACE(std::string(expected.pszSection) + "\\" + expected.pszName);
        EXPECT_STREQ(table[i].pszSection, expected.pszSection);
        EXPECT_STREQ(table[i].pszName, expected.pszName);
        EXPECT_EQ(table[i].eKind, expected.eKind);
        // Checks the member reached through the accessor, so an entry whose accessor leads to a
        // member with another default is caught here.
        EXPECT_EQ(MemberText(table[i], options.Values()), expected.pszDefault);
        expectedWrites.push_back(std::string(expected.pszSection) + "\\" + expected.pszName);
    }
    ASSERT_TRUE(options.Save(m_profile));
    // Comparing the whole lists covers order, omissions and repeated writes at once.
    EXPECT_EQ(m_profile.writes, expectedWrites);
    for (const TExpectedEntry& expected : kExpectedTable) {
        SCOPED_TRACE(expected.pszName);
        if (expected.eKind == EKind::Text) {
            // The one place where the stored text differs from the loaded default: the member is
            // empty, but the saver puts "english" in the profile.
            const std::string sText = std::string(expected.pszName) == "SelectedLanguageFile" ? "english" : "";
            EXPECT_EQ(Stored(expected.pszSection, expected.pszName),
                std::make_pair(uint32_t(Platform::Registry::REG_SZ), sText + '\0'));
        } else {
            // Flags, integers and the write-only value share the DWORD form, so their default text
            // converts to a number the same way.
            EXPECT_EQ(Stored(expected.pszSection, expected.pszName),
                std::make_pair(uint32_t(Platform::Registry::REG_DWORD), Dword(std::stoul(expected.pszDefault))));
        }
    }
}

// Every member set away from its default comes back after save and load.
TEST_F(AppOptionsTest, SaveThenLoadGivesTheSameValues)
{
    CAppOptions saved;
    // Counting up gives neighbouring integers different values, so two names mixed up between
    // saver and loader would show. The first integer entry, "AwayMinutes", gets 2 and the next
    // gets 3.
    int iNext = 2;
    for (const CAppOptions::TEntry& entry : CAppOptions::GetTable()) {
        TAppOptions& values = saved.Values();
        // Flags have two states, so flipping is enough to leave the default. The write-only entry
        // matches none of the branches, having no accessor to call.
        if (entry.eKind == EKind::Flag)
            entry.flag(values) = !entry.flag(values);
        else if (entry.eKind == EKind::Integer)
            entry.integer(values) = std::min(entry.iMax, iNext++);
        else if (entry.eKind == EKind::Text)
            entry.text(values) = std::string("välue ") + entry.pszName;
    }
    ASSERT_TRUE(saved.Save(m_profile));
    // A second object that starts from the defaults, so equality can only come from what was
    // stored.
    CAppOptions loaded;
    loaded.Load(m_profile);
    for (const CAppOptions::TEntry& entry : CAppOptions::GetTable()) {
        SCOPED_TRACE(entry.pszName);
        EXPECT_EQ(MemberText(entry, loaded.Values()), MemberText(entry, saved.Values()));
    }
}

// What is stored but not understood reads as the default and keeps its
// stored bytes through a save, until the user sets the option; what the
// Part's rules read otherwise is written back in its own form.
TEST_F(AppOptionsTest, StoredValuesAreCheckedAndUnknownOnesKept)
{
    // One byte over the limit, the shortest text that must be refused.
    const std::string sLongText(CAppOptions::kMaxTextBytes + 1, 'x');
    // Three outcomes are mixed here. A flag of 2 or idle minutes of 0 are understood and
    // converted; wrong types, numbers out of range and the overlong text load as defaults and keep
    // their bytes; an empty selected language is understood but saved as "english", so its row
    // lists bytes that differ from those stored.
    const struct
    {
        const char* pszSection;
        const char* pszName;
        // Selects which of the two following fields is planted: the text when true, the number
        // when false. The other one is ignored.
        bool bText;
        uint32_t uiDword;
        std::string sText;
        std::string sLoaded;
        // The stored bytes after a save; empty: written as loaded.
        std::string sKeptBytes;
    } cases[] = {
        {"View", "ShowOnError", false, 2, {}, "0", {}},
        {"View", "HideOnConnection", false, 1, {}, "1", {}},
        {"General", "AwayMinutes", false, 0, {}, "5", {}},
        {"General", "NotAvailableMinutes", false, 0, {}, "20", {}},
        {"General", "AwayMinutes", false, 0xFFFFFFFF, {}, "5", Dword(0xFFFFFFFF)},
        {"General", "AwayMinutes", true, 0, "ten", "5", std::string("ten") + '\0'},
        {"Connection", "UseOwnerPort", false, 70000, {}, "3830", Dword(70000)},
        {"Settings", "SortMethod", false, 3, {}, "1", Dword(3)},
        {"Hotkeys", "DialVKCode", false, 0x10000, {}, "68", Dword(0x10000)},
        {"Settings", "CustomLanguageFile", true, 0, sLongText, "", sLongText + '\0'},
        {"Settings", "CustomLanguageFile", false, 7, {}, "", Dword(7)},
        {"Settings", "SelectedLanguageFile", true, 0, "", "", std::string("english") + '\0'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pszName) + " " + std::to_string(c.uiDword) + " " + c.sText.substr(0, 8));
        // Several rows use the same name, and each save fills the complete table, so without
        // clearing, a case would start from the leavings of the one before.
        ClearApplicationKey();
        if (c.bText)
            StoreText(c.pszSection, c.pszName, c.sText);
        else
            StoreDword(c.pszSection, c.pszName, c.uiDword);
        // A new object for each case, so the unread marks and loaded values belong to this load
        // alone.
        CAppOptions options;
        options.Load(m_profile);
        const auto& table = CAppOptions::GetTable();
        // Looks up by section and name instead of position, so the cases do not depend on the
        // table's order.
        const auto it = std::find_if(table.begin(), table.end(), [&](const CAppOptions::TEntry& e) {
            return std::string(e.pszSection) == c.pszSection && std::string(e.pszName) == c.pszName;
        });
        ASSERT_NE(it, table.end());
        EXPECT_EQ(MemberText(*it, options.Values()), c.sLoaded);
        ASSERT_TRUE(options.Save(m_profile));
        // Rows without expected bytes check only that saving left the member as it was loaded; the
        // stored bytes are not looked at for them.
        if (!c.sKeptBytes.empty())
            EXPECT_EQ(Stored(c.pszSection, c.pszName).second, c.sKeptBytes);
        else
            EXPECT_EQ(MemberText(*it, options.Values()), c.sLoaded);
        // Set by the user, the option is written.
        if (it->eKind == EKind::Integer && !c.sKeptBytes.empty()) {
            // The new value must differ from the loaded default, or the saver would see no change
            // and keep the old bytes. With a minimum of 0 this gives 1 against 5 for
            // "AwayMinutes"; with a minimum of 1 it gives 2 against 1 for "SortMethod".
            it->integer(options.Values()) = it->iMin + 1;
            ASSERT_TRUE(options.Save(m_profile));
            EXPECT_EQ(Stored(c.pszSection, c.pszName),
                std::make_pair(uint32_t(Platform::Registry::REG_DWORD), Dword(uint32_t(it->iMin + 1))));
        }
    }
}

// Missing devices take a device present now; stored ones stay, also when
// the device is gone; no device leaves the member alone.
TEST_F(AppOptionsTest, DeviceDefaults)
{
    // The headset is second in both lists, so taking the first device and looking for a headset
    // lead to different results.
    const std::vector<std::string> capture = {"USB Microphone", "Headset Microphone"};
    const std::vector<std::string> playout = {"Speakers", "Headset Earphone"};
    const struct
    {
        const char* pszCase;
        // Pairs of value name and device name planted before the load; names not listed stay
        // absent and are open to a default.
        std::vector<std::pair<const char*, const char*>> stored;
        std::vector<std::string> captureDevices;
        std::vector<std::string> playoutDevices;
        // Input, Output, InputSP, OutputSP, Ring.
        std::vector<std::string> expected;
    } cases[] = {
        {"none stored", {}, capture, playout,
            {"Headset Microphone", "Headset Earphone", "Headset Microphone", "Speakers", "Speakers"}},
        {"no headset", {}, {"Mic A", "Mic B"}, {"Out A", "Out B"}, {"Mic A", "Out A", "Mic A", "Out A", "Out A"}},
        {"only headsets", {}, {"HEADSET mic"}, {"My Headset"},
            {"HEADSET mic", "My Headset", "HEADSET mic", "My Headset", "My Headset"}},
        {"a stored device is kept though gone", {{"Input", "Old USB"}, {"Ring", "Bell"}}, capture, playout,
            {"Old USB", "Headset Earphone", "Headset Microphone", "Speakers", "Bell"}},
        {"no devices", {}, {}, {}, {"", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        ClearApplicationKey();
        for (const auto& [pszName, pszDevice] : c.stored)
            StoreText("AudioDevices", pszName, pszDevice);
        // A new object has empty device names, so the case without devices expects empty texts and
        // not names from an earlier case.
        CAppOptions options;
        options.Load(m_profile);
        options.ChooseMissingDevices(c.captureDevices, c.playoutDevices);
        const TAppOptions& v = options.Values();
        // The extra parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        EXPECT_EQ((std::vector<std::string> {v.sInput, v.sOutput, v.sInputSP, v.sOutputSP, v.sRing}), c.expected);
    }
}

// A device name stored in a form not understood gets a default for the
// window, yet keeps its stored bytes until the user picks a device.
TEST_F(AppOptionsTest, ADeviceNotUnderstoodKeepsItsStoredBytes)
{
    // A number under a name that expects text makes the entry both unread and missing, the one
    // combination where a default is shown but not saved.
    StoreDword("AudioDevices", "Input", 5);
    CAppOptions options;
    options.Load(m_profile);
    options.ChooseMissingDevices({"Headset Microphone"}, {"Speakers"});
    EXPECT_EQ(options.Values().sInput, "Headset Microphone");
    ASSERT_TRUE(options.Save(m_profile));
    // Holds because the chosen name was also entered as the loaded value, so the saver finds an
    // unread entry without a change and skips it.
    EXPECT_EQ(Stored("AudioDevices", "Input").second, Dword(5));
    // Now the member differs from the loaded value, which is enough to lift the protection,
    // although the entry is still marked unread.
    options.Values().sInput = "USB";
    ASSERT_TRUE(options.Save(m_profile));
    EXPECT_EQ(Stored("AudioDevices", "Input").second, std::string("USB") + '\0');
}

// The old language choice becomes the selected file and both old values
// go, whatever their value.
TEST_F(AppOptionsTest, TheOldLanguageChoice)
{
    const struct
    {
        // Stored as an unsigned DWORD but read as int, so 0xFFFFFFFF arrives as -1, the type that
        // takes its name from "LanguageFile".
        uint32_t uiType;
        // Null means that no "LanguageFile" is stored. The row with type 1 has one all the same,
        // to show that it is ignored for the numbered languages.
        const char* pszFile;
        std::string sSelected;
    } cases[] = {
        {0xFFFFFFFF, "/home/u/mine.lang", "/home/u/mine.lang"},
        {1, "x", "/opt/lang/dutch.lang"},
        {2, nullptr, "/opt/lang/german.lang"},
        {3, nullptr, "/opt/lang/french.lang"},
        {0, "x", "/chosen.lang"},
        {7, nullptr, "/chosen.lang"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uiType);
        ClearApplicationKey();
        // Gives the selection a known value, so the rows with types 0 and 7 can show that an
        // unknown type leaves it alone.
        StoreText("Settings", "SelectedLanguageFile", "/chosen.lang");
        StoreDword("Settings", CAppOptions::kLegacyTypeName, c.uiType);
        if (c.pszFile != nullptr)
            StoreText("Settings", CAppOptions::kLegacyFileName, c.pszFile);
        CAppOptions options;
        options.Load(m_profile);
        // Comes after Load, which would otherwise reset the selection, and passes the folder with
        // its closing slash because the file name is appended directly.
        options.TakeLegacyLanguage(m_profile, "/opt/lang/");
        EXPECT_EQ(options.Values().sSelectedLanguageFile, c.sSelected);
        // Type 0 from Stored means the value is gone; this is expected for the unknown types as
        // well.
        EXPECT_EQ(Stored("Settings", CAppOptions::kLegacyTypeName).first, 0u);
        EXPECT_EQ(Stored("Settings", CAppOptions::kLegacyFileName).first, 0u);
    }
    // Without "LanguageType" a "LanguageFile" is left alone.
    StoreText("Settings", CAppOptions::kLegacyFileName, "/other.lang");
    // Deliberately not loaded: the profile still holds "/chosen.lang" from the last case, while
    // this object starts with an empty selection. "LanguageType" was deleted in that case too, so
    // the call returns early.
    CAppOptions options;
    options.TakeLegacyLanguage(m_profile, "/opt/lang/");
    EXPECT_EQ(options.Values().sSelectedLanguageFile, "");
    // The type alone shows that the value is still there as text, since a deleted one would give
    // 0.
    EXPECT_EQ(Stored("Settings", CAppOptions::kLegacyFileName).first, uint32_t(Platform::Registry::REG_SZ));
}

} // namespace
} // namespace Zeq::Ng
