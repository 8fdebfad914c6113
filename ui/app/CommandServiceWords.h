#pragma once
// The words and small rules the main window speaks with the command service
// and with hand-overs from other starts: status words, call words, the
// pane and key each user-interface action means, the DTMF and originator
// forms, the SMS text's length and the hand-over prefixes.
#include "desktop/VoipApiCallbacks.h"
#include "platform/winmsg/WindowMessages.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Zeq::Ng::CommandService {

enum class EStatusCommand { SignInOrOnline, SignOut, SignOutAndForgetPassword, SetStatus };

struct TStatusWord
{
    EStatusCommand eCommand = EStatusCommand::SetStatus;
    uint16_t uiStatus = 0; // SetStatus (and SignInOrOnline when logged on)
    const char* pszReply = "UNKNOWN";
};

// Compared without regard to case; false (reply "UNKNOWN") for any other word.
bool FindStatusWord(std::string_view sWord, TStatusWord& word);

// "INCOMING_PSTN" …; empty for a type without a word.
const char* GetCallTypeWord(int32_t iCallType);

// End causes of calls that ended normally.
bool IsFinishedEndCause(uint32_t uiEndCause);

struct TCallState
{
    bool bRinging = false;
    bool bActive = false;
    bool bEndCauseKnown = false;
    uint32_t uiEndCause = 0;
};
const char* GetCallStatusWord(const TCallState& state);

// The pane button an "open" action shows; 0 for other actions.
Platform::UINT GetActionPane(VoipApi::EVoipApiUiAction eAction);

// The key code a key action sends: a virtual-key code, or for actions 9
// and 16 the code point of the key's first character (sValue, UTF-8); -1
// for other actions and for an empty key.
int32_t GetActionKey(VoipApi::EVoipApiUiAction eAction, std::string_view sValue);

// "digits%%id": false without "%%", without id text or with an id that is
// not a number.
bool ParseDtmf(std::string_view sInput, std::string& sDigits, int32_t& iCallId);

// "00…" also written "+…"; empty when the text has no such form.
std::string GetAlternativeNumber(std::string_view sNumber);

// The SMS text the service keeps: at most this many characters.
constexpr size_t kMaxSmsTextCharacters = 160;
std::string CutToCharacters(std::string_view sUtf8, size_t uiMaxCharacters);

// A handed-over number without its "<scheme>:\\", "<scheme>://" or
// "<scheme>:" (case-sensitive, only at the start).
std::string RemoveHandOverPrefix(std::string_view sText, std::string_view sScheme);

// A call target from outside (a link, a later start, another program) as
// it is shown, charged and dialled. Empty, refused, when it holds a control
// character: a line break would write lines of its own into the question.
// A number keeps its leading '#' and then only '+' and digits; a name
// stays as it is.
std::string CleanOutsideCallTarget(std::string_view sTarget);
// A '#' first, or no letter at all, makes a target a number.
bool IsNumberTarget(std::string_view sTarget);

} // namespace Zeq::Ng::CommandService
