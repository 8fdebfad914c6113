// The commands that act: placing calls, call control, audio devices, the
// call history and the user-interface actions.
#include "desktop/VoipApiCommands.h"
#include "desktop/VoipApiContact.h"
#include "desktop/VoipApiHandle.h"
#include "desktop/VoipApiNames.h"

#include "framework/core/FormatText.h"
#include "platform/TextCodec.h"
#include "platform/TickSource.h"

#include <cstdlib>

namespace Zeq::Ng::VoipApi {
namespace {

// Answering or resuming a call (command 44, property 48) and the two yes-key commands share this
// window through AcceptThrottled, so an accepted one of them holds back the others too.
constexpr uint32_t kThrottleMs = 1000;

// The leading decimal number, 0 when there is none (a call id).
uint32_t ReadCallId(const std::string& sText)
{
    // Reading stops at the first character that is no digit, so "12abc" gives 12. Text without a
    // number gives 0, which CallControl hands on like any other id.
    return static_cast<uint32_t>(std::strtoul(sText.c_str(), nullptr, 10));
}

// Stricter than strtoul, which would also take leading blanks, a sign or trailing text. Empty text
// is no number.
bool IsDigits(const std::string& sText)
{
    if (sText.empty())
        return false;
    for (const char c : sText) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// The contact whose user name is the decoded CALL target; null when none.
const TContact* FindByUserName(const std::vector<TContact>& contacts, const std::string& sLookup)
{
    // The names must match exactly, and the first match wins. The result points into the given
    // list, so it is valid only until that list changes.
    for (const TContact& contact : contacts) {
        if (contact.userName == sLookup)
            return &contact;
    }
    return nullptr;
}

// The main window reports its tab as a number in text form. "1052" gives index 2, DIALPAD; text
// without a number reads as 0 and ends as UNKNOWN.
const char* TabName(const std::string& sNumber)
{
    // The order is fixed by the numbers 1050 to 1056. A new name needs the range check below
    // widened with it.
    static constexpr const char* kNames[] = {"START", "CONTACTS", "DIALPAD", "DIRECTCALL", "SMS", "CALLHISTORY", "ACTIVE"};
    const unsigned long uiTab = std::strtoul(sNumber.c_str(), nullptr, 10);
    return (uiTab >= 1050 && uiTab <= 1056) ? kNames[uiTab - 1050] : "UNKNOWN";
}

// What a UI command passes and how its reply reads.
enum class EUiParam { None, Key, Text };
// Fixed sends pszReply alone. The others append to it: Key the pressed key, Out the text the
// callback returned, Tab the name that TabName finds for that text.
enum class EUiReply { Fixed, Key, Out, Tab };

struct TUiCommand
{
    int nCode;
    EVoipApiUiAction eAction;
    EUiParam eParam;
    EUiReply eReply;
    const char* pszReply; // the reply, or the prefix before the key or out text
    // Sent whole, in place of the reply, when the callback reports failure.
    const char* pszError;
    bool bThrottled;
};

// Rows are found by code, so their order is free but a code may stand only once: a second row with
// it would never be reached. Prefixes that get text appended end in a blank, because UiCommand
// joins the two without a separator. Code 78 has no row, as UiCommand handles it before the
// lookup.
constexpr TUiCommand kUiCommands[] = {
    {52, eUiFocus, EUiParam::None, EUiReply::Fixed, "FOCUS", "ERROR 101 Internal error", false},
    {53, eUiMinimize, EUiParam::None, EUiReply::Fixed, "MINIMIZE", "ERROR 102 Internal error", false},
    {54, eUiOpenStart, EUiParam::None, EUiReply::Fixed, "OPEN START", "ERROR 100 Internal error", false},
    {55, eUiOpenContacts, EUiParam::None, EUiReply::Fixed, "OPEN CONTACTS", "ERROR 98 Internal error", false},
    {56, eUiOpenDialPad, EUiParam::None, EUiReply::Fixed, "OPEN DIALPAD", "ERROR 99 Internal error", false},
    {57, eUiOpenDirectCall, EUiParam::None, EUiReply::Fixed, "OPEN DIRECTCALL", "ERROR 114 Internal error", false},
    {58, eUiOpenSms, EUiParam::None, EUiReply::Fixed, "OPEN SMS", "ERROR 130 Internal error", false},
    {59, eUiOpenCallHistory, EUiParam::None, EUiReply::Fixed, "OPEN CALLHISTORY", "ERROR 97 Internal error", false},
    {60, eUiOpenActive, EUiParam::None, EUiReply::Fixed, "OPEN ACTIVE", "ERROR 96 Internal error", false},
    {61, eUiKeyPressed, EUiParam::Key, EUiReply::Key, "BTN_PRESSED ", "ERROR 90 Internal error", false},
    {62, eUiUpPressed, EUiParam::None, EUiReply::Fixed, "BTN_PRESSED UP", "ERROR 91 Internal error", false},
    {63, eUiDownPressed, EUiParam::None, EUiReply::Fixed, "BTN_PRESSED DOWN", "ERROR 92 Internal error", false},
    {64, eUiLeftPressed, EUiParam::None, EUiReply::Fixed, "BTN_PRESSED LEFT", "ERROR 120 Internal error", false},
    {65, eUiRightPressed, EUiParam::None, EUiReply::Fixed, "BTN_PRESSED RIGHT", "ERROR 121 Internal error", false},
    {74, eUiYesPressed, EUiParam::None, EUiReply::Fixed, "BTN_PRESSED YES", "ERROR 105 Internal error", true},
    {75, eUiNoPressed, EUiParam::None, EUiReply::Fixed, "BTN_PRESSED NO", "ERROR 106 Internal error", false},
    {66, eUiKeyReleased, EUiParam::Key, EUiReply::Key, "BTN_RELEASED ", "ERROR 93 Internal error", false},
    {67, eUiUpReleased, EUiParam::None, EUiReply::Fixed, "BTN_RELEASED UP", "ERROR 94 Internal error", false},
    {68, eUiDownReleased, EUiParam::None, EUiReply::Fixed, "BTN_RELEASED DOWN", "ERROR 95 Internal error", false},
    {69, eUiLeftReleased, EUiParam::None, EUiReply::Fixed, "BTN_RELEASED LEFT", "ERROR 122 Internal error", false},
    {70, eUiRightReleased, EUiParam::None, EUiReply::Fixed, "BTN_RELEASED RIGHT", "ERROR 123 Internal error", false},
    {76, eUiYesReleased, EUiParam::None, EUiReply::Fixed, "BTN_RELEASED YES", "ERROR 107 Internal error", true},
    {77, eUiNoReleased, EUiParam::None, EUiReply::Fixed, "BTN_RELEASED NO", "ERROR 108 Internal error", false},
    {72, eUiDelete, EUiParam::None, EUiReply::Fixed, "DELETE", "ERROR 103 Internal error", false},
    {73, eUiDeleteAll, EUiParam::None, EUiReply::Fixed, "DELETE ALL", "ERROR 104 Internal error", false},
    {45, eUiSetDialText, EUiParam::Text, EUiReply::Out, "DIALTEXT ", "ERROR 109 Internal error", false},
    {39, eUiGetDialText, EUiParam::None, EUiReply::Out, "DIALTEXT ", "ERROR 110 Internal error", false},
    {79, eUiGetActiveTab, EUiParam::None, EUiReply::Tab, "GET ACTIVETAB ", "ERROR 111 Internal error", false},
    {80, eUiSetUserStatus, EUiParam::Text, EUiReply::Out, "USERSTATUS ", "ERROR 113 Internal error", false},
    {97, eUiSetDirectCallTo, EUiParam::Text, EUiReply::Out, "SET DIRECTCALL TO ", "ERROR 124 Internal error", false},
    {98, eUiSetDirectCallFrom, EUiParam::Text, EUiReply::Out, "SET DIRECTCALL FROM ", "ERROR 125 Internal error", false},
    {90, eUiSetSmsText, EUiParam::Text, EUiReply::Out, "SMS_MESSAGE ", "ERROR 126 Internal error", false},
    {91, eUiGetSmsOriginator, EUiParam::Text, EUiReply::Out, "SMS ORIGINATOR ", "ERROR 127 Internal error", false},
    {92, eUiSetSmsOriginator, EUiParam::Text, EUiReply::Out, "SMS ORIGINATOR ", "ERROR 128 Internal error", false},
    {93, eUiSendSms, EUiParam::Text, EUiReply::Out, "SEND SMS_MESSAGE ", "ERROR 129 Internal error", false},
};

// Null means that the code is no plain UI command; UiCommand then gives an empty reply.
const TUiCommand* FindUiCommand(int nCode)
{
    for (const TUiCommand& command : kUiCommands) {
        if (command.nCode == nCode)
            return &command;
    }
    return nullptr;
}

} // namespace

// The first call is accepted, since no tick is stored yet. The unsigned difference stays right
// when the tick counter wraps: from 0xFFFFFF00 to 0x00000100 it is 512 ms, still inside the
// window.
bool CVoipApiCommands::AcceptThrottled()
{
    const uint32_t uiNow = Platform::GetTickCount();
    if (m_uiLastAcceptedTick && uiNow - *m_uiLastAcceptedTick < kThrottleMs)
        return false;
    // Only an accepted command moves the tick. A refused one does not extend the window, so steady
    // repeats still get through about once a second.
    m_uiLastAcceptedTick = uiNow;
    return true;
}

// A target found among the contacts with a usable display name is called as a contact, with its
// user name and kind. Anything else is passed on as a plain target with neither. The reply carries
// the id that the callback filled in, such as "CALL 7 STATUS ROUTING".
std::string CVoipApiCommands::PlaceCall(IVoipApiCallbacks& callbacks, const std::string& sTarget, bool bDirectCall)
{
    if (!bDirectCall) {
        // The devices a client chose are set again before each call it
        // places, on the normal set whatever command named them.
        if (!m_sRequestedIn.empty()) {
            // AudioDevice takes the name by reference and fills it on reads, so it gets a
            // converted copy and the stored request stays as it was. The result is not looked at:
            // the call goes ahead even when the device could not be set.
            std::string sName = Platform::AnsiToUtf8(m_sRequestedIn);
            callbacks.AudioDevice(7, sName);
        }
        if (!m_sRequestedOut.empty()) {
            std::string sName = Platform::AnsiToUtf8(m_sRequestedOut);
            callbacks.AudioDevice(5, sName);
        }
    }
    // DecodeHandle works in place. The undecoded sTarget is still needed for the fallbacks below.
    std::string sLookup = sTarget;
    DecodeHandle(sLookup);

    // The contacts kept from an earlier command are tried first, which saves asking the main
    // window for each call.
    const TContact* pMatch = m_contacts.empty() ? nullptr : FindByUserName(m_contacts, sLookup);
    std::string sDisplay;
    bool bUsable = pMatch != nullptr && GetContactDisplayName(*pMatch, sDisplay);
    if (!bUsable) {
        // A miss, or a match without a usable display name, may only mean that the kept list is
        // old, so it is fetched again and searched once more. Clearing it invalidates pMatch,
        // which must be looked up anew before it is used.
        m_contacts.clear();
        callbacks.GetContacts(1, {}, m_contacts);
        pMatch = FindByUserName(m_contacts, sLookup);
        sDisplay.clear();
        bUsable = pMatch != nullptr && GetContactDisplayName(*pMatch, sDisplay);
    }

    uint32_t uiCallId = 0;
    bool bStarted = false;
    if (bUsable) {
        // An empty decoded name can match a contact that has no user name; the target as the
        // client wrote it is then called.
        const std::string sCallTarget = sLookup.empty() ? Platform::AnsiToUtf8(sTarget) : sLookup;
        bStarted = callbacks.PlaceCall(true, sCallTarget, uiCallId, false, bDirectCall,
            pMatch->userName, pMatch->kind);
    } else {
        // A match that was not usable may still have left a display name, and that is preferred.
        // Without one the target goes out undecoded.
        const std::string sCallTarget = (pMatch != nullptr && !sDisplay.empty()) ? sDisplay : Platform::AnsiToUtf8(sTarget);
        bStarted = callbacks.PlaceCall(false, sCallTarget, uiCallId, false, bDirectCall, {}, 0);
    }
    if (!bStarted)
        return "CALL 0 STATUS FAILED";
    return FormatText("%s %u STATUS ROUTING", bDirectCall ? "DIRECTCALL" : "CALL", uiCallId);
}

// Nothing is returned, so an answer can reach the client only by way of the callback. Codes 28 and
// 95 ask for a property of one call and 44 changes a call; a property not listed here does
// nothing.
void CVoipApiCommands::CallControl(IVoipApiCallbacks& callbacks, int nCode, const ParsedCommand& command)
{
    // This asks for all active calls, so no id is read and 0 is passed.
    if (nCode == 13) {
        callbacks.CallControl(0, eVoipApiReportActiveCalls);
        return;
    }
    const uint32_t uiCallId = ReadCallId(command.sArg);
    if (nCode == 28 || nCode == 95) {
        switch (command.nProperty) {
        case 21:
            callbacks.CallControl(uiCallId, eVoipApiReportPartnerHandle);
            break;
        case 22:
            callbacks.CallControl(uiCallId, eVoipApiReportPartnerDisplayName);
            break;
        case 24:
            callbacks.CallControl(uiCallId, eVoipApiReportType);
            break;
        case 25:
            callbacks.CallControl(uiCallId, eVoipApiReportStatus);
            break;
        default:
            break;
        }
        return;
    }
    if (nCode != 44)
        return;
    switch (command.nProperty) {
    case 47:
        callbacks.CallControl(uiCallId, eVoipApiHold);
        break;
    case 48:
        // A repeated answer inside the window is dropped silently.
        if (AcceptThrottled())
            callbacks.CallControl(uiCallId, eVoipApiAnswerOrResume);
        break;
    case 49:
    {
        // A client may have switched devices for the call: the ones the main
        // window last announced come back before it ends.
        std::string sIn;
        std::string sOut;
        {
            // The names are copied under the lock and the callbacks run after it is released, so a
            // callback that leads back to this lock cannot block on it.
            std::lock_guard lock(m_devicesLock);
            sIn = m_sCurrentIn;
            sOut = m_sCurrentOut;
        }
        if (!sIn.empty())
            callbacks.AudioDevice(7, sIn);
        if (!sOut.empty())
            callbacks.AudioDevice(5, sOut);
        // Comes last, so that the devices are already back when the call ends.
        callbacks.CallControl(uiCallId, eVoipApiEndCall);
        break;
    }
    default:
        break;
    }
}

// An empty result means that the callback refused or that the code is no audio command.
std::string CVoipApiCommands::AudioCommand(IVoipApiCallbacks& callbacks, int nCode, const std::string& sName)
{
    // Code, operation, reply name.
    struct TAudio
    {
        int nCode;
        // Even operations read the device and odd ones set it. Code 34 is operation 4 and asks for
        // AUDIO_OUT; code 42 is operation 5 and sets it.
        int nOperation;
        const char* pszName;
    };
    static constexpr TAudio kAudio[] = {
        {32, 0, "AUDIO_OUT_SP"},
        {40, 1, "AUDIO_OUT_SP"},
        {33, 2, "AUDIO_IN_SP"},
        {41, 3, "AUDIO_IN_SP"},
        {34, 4, "AUDIO_OUT"},
        {42, 5, "AUDIO_OUT"},
        {35, 6, "AUDIO_IN"},
        {43, 7, "AUDIO_IN"},
    };
    for (const TAudio& audio : kAudio) {
        if (audio.nCode != nCode)
            continue;
        const bool bWrite = (audio.nOperation % 2) == 1;
        std::string sDevice = bWrite ? Platform::AnsiToUtf8(sName) : std::string();
        if (!callbacks.AudioDevice(audio.nOperation, sDevice))
            return {};
        // A write echoes the client's own bytes, not a version converted to UTF-8 and back. A read
        // converts the name that the callback filled in.
        const std::string sWire = bWrite ? sName : Platform::Utf8ToAnsi(sDevice);
        return FormatText("%s %s", audio.pszName, sWire.c_str());
    }
    return {};
}

// nCount is written only on success; after a failure it keeps the caller's value.
bool CVoipApiCommands::RefillCallHistory(IVoipApiCallbacks& callbacks, int& nCount)
{
    std::vector<TVoipApiCallRecord> records;
    const bool bFilled = callbacks.GetCallRecords(records);
    // The lists are emptied even when the fetch failed, so old records are not served as current
    // ones. The next query finds them empty and tries again.
    for (auto& list : m_history)
        list.clear();
    if (!bFilled)
        return false;
    // Each record adds one entry to each of the five lists, so an index names the same call in all
    // of them. The list numbers follow the command codes: CallHistory reads list nCode - 85.
    for (const TVoipApiCallRecord& record : records) {
        m_history[0].push_back(Platform::Utf8ToAnsi(record.sOtherParty));
        m_history[1].emplace_back(GetCallTypeName(record.iCallType));
        m_history[2].push_back(Platform::Utf8ToAnsi(record.sDuration));
        m_history[3].push_back(Platform::Utf8ToAnsi(record.sEndCause));
        m_history[4].push_back(Platform::Utf8ToAnsi(record.sStartTime));
    }
    nCount = static_cast<int>(records.size());
    return true;
}

std::string CVoipApiCommands::CallHistory(IVoipApiCallbacks& callbacks, int nCode, const std::string& sIndex)
{
    int nCount = 0;
    if (nCode == 81) {
        if (!RefillCallHistory(callbacks, nCount))
            return {};
        // The reply gives the last valid index, not the count: three records give 2 and an empty
        // history gives -1.
        return FormatText("CALL_HISTORY %d", nCount - 1);
    }
    // A client may ask for an entry without code 81 first, so empty lists are filled here. If that
    // fails they stay empty, and the index check below answers INVALID ID.
    for (const auto& list : m_history) {
        if (list.empty()) {
            RefillCallHistory(callbacks, nCount);
            break;
        }
    }
    // Only codes 85 to 89 may get here, for lists 0 to 4; the subtraction is not checked.
    const std::vector<std::string>& list = m_history[static_cast<size_t>(nCode - 85)];
    const std::string sName(GetCommandName(nCode));
    // Digits only; a number past the list (however long) is as invalid as text.
    if (!IsDigits(sIndex) || sIndex.size() > 9 || std::strtoul(sIndex.c_str(), nullptr, 10) >= list.size())
        return FormatText("%s %s INVALID ID", sName.c_str(), sIndex.c_str());
    // The checks above keep the index inside the list. Leading zeros are allowed: "007" reads
    // entry 7.
    return FormatText("%s %s", sName.c_str(), list[std::strtoul(sIndex.c_str(), nullptr, 10)].c_str());
}

// An empty result stands for no reply, as for an unknown code or a throttled command. Otherwise
// the table row decides what is passed to the callback and how the answer is worded.
std::string CVoipApiCommands::UiCommand(IVoipApiCallbacks& callbacks, int nCode, const ParsedCommand& command)
{
    if (nCode == 78) {
        // SET CALL <id> DTMF <digits>: a call id that is no number names no call.
        const std::string& sCallId = command.sArg2;
        // The callback takes a single text, so digits and id are joined by two percent signs:
        // digits 123 for call 7 become "123%%7".
        const std::string& sDigits = command.sArg;
        std::string sOut;
        if (IsDigits(sCallId)
            && callbacks.UiAction(eUiSendDtmf, Platform::AnsiToUtf8(sDigits + "%%" + sCallId), sOut))
            return FormatText("SET CALL %s DTMF %s", sCallId.c_str(), sDigits.c_str());
        return FormatText("ERROR 9 No call found for callid %s", sCallId.c_str());
    }
    const TUiCommand* pCommand = FindUiCommand(nCode);
    if (pCommand == nullptr)
        return {};
    if (pCommand->bThrottled && !AcceptThrottled())
        return {}; // a bouncing hook switch gets no reply at all

    std::string sParameter;
    std::string sKey;
    if (pCommand->eParam == EUiParam::Key) {
        // The key is the argument's first character, all its bytes; none
        // reads as key 0, which ends the reply text right after the blank.
        const std::string sArg = Platform::AnsiToUtf8(command.sArg);
        if (!sArg.empty() && sArg[0] != '\0') {
            // NextUtf8CodePoint moves uiEnd past the first character, so a key of several bytes is
            // taken whole and the rest of the argument is ignored.
            size_t uiEnd = 0;
            Platform::NextUtf8CodePoint(sArg, uiEnd);
            sKey = sArg.substr(0, uiEnd);
        }
        sParameter = sKey;
    } else if (pCommand->eParam == EUiParam::Text) {
        sParameter = Platform::AnsiToUtf8(command.sArg);
    }
    std::string sOut;
    const bool bDone = callbacks.UiAction(pCommand->eAction, sParameter, sOut);
    // Done before the failure return, so that a failed command also clears the remembered target.
    if (nCode == 97)
        m_sDirectCallTarget = bDone ? Platform::Utf8ToAnsi(sOut) : std::string();
    if (!bDone)
        return pCommand->pszError;
    switch (pCommand->eReply) {
    case EUiReply::Fixed:
        return pCommand->pszReply;
    case EUiReply::Key:
        return pCommand->pszReply + sKey;
    case EUiReply::Out:
        return pCommand->pszReply + Platform::Utf8ToAnsi(sOut);
    case EUiReply::Tab:
        // The callback's text is a tab number here: "1051" gives "GET ACTIVETAB CONTACTS".
        return std::string(pCommand->pszReply) + TabName(sOut);
    }
    return {};
}

} // namespace Zeq::Ng::VoipApi
