/*
 * Translates between the command service's words, numbers and text forms and the values the window
 * works with. The functions keep no state: look-ups go through a constant table or a switch and
 * give a fixed fallback for unknown input, and the text functions build new strings.
 * GetCallStatusWord relies on IsFinishedEndCause, and CleanOutsideCallTarget on IsNumberTarget;
 * the others stand alone.
 */
#include "ui/app/CommandServiceWords.h"

#include "platform/TextCodec.h"
#include "platform/ui/UiTypes.h"
#include "ui/app/CallControl.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstring>
#include <strings.h>

namespace Zeq::Ng::CommandService {

namespace {

struct TStatusEntry
{
    const char* pszWord;
    TStatusWord word;
};

// The size has to match the list: with 10 here, the last entry would hold a null word, which
// FindStatusWord passes to strlen.
constexpr std::array<TStatusEntry, 9> kStatusWords = {{
    {"online", {EStatusCommand::SignInOrOnline, 3, "ONLINE"}},
    {"signin", {EStatusCommand::SignInOrOnline, 3, "ONLINE"}},
    {"offline", {EStatusCommand::SignOut, 0, "OFFLINE"}},
    {"signout", {EStatusCommand::SignOut, 0, "OFFLINE"}},
    {"signoutandforgetpassword", {EStatusCommand::SignOutAndForgetPassword, 0, "OFFLINE"}},
    {"away", {EStatusCommand::SetStatus, 4, "AWAY"}},
    {"notavailable", {EStatusCommand::SetStatus, 5, "NA"}},
    {"busy", {EStatusCommand::SetStatus, 6, "BUSY"}},
    {"appearoffline", {EStatusCommand::SetStatus, 7, "APPEAROFFLINE"}},
}};

} // namespace

bool FindStatusWord(std::string_view sWord, TStatusWord& word)
{
    // Copied because strcasecmp needs a closing zero, which a string_view need not have.
    const std::string sText(sWord);
    for (const TStatusEntry& entry : kStatusWords) {
        // The length is compared too, as strcasecmp stops at the first zero and would accept
        // "busy" followed by a zero and more text.
        if (sText.size() == std::strlen(entry.pszWord) && strcasecmp(sText.c_str(), entry.pszWord) == 0) {
            word = entry.word;
            return true;
        }
    }
    // Also overwrites what the caller had in word, so the reply is usable after a failure.
    word = TStatusWord {};
    return false;
}

const char* GetCallTypeWord(int32_t iCallType)
{
    switch (iCallType) {
    case 1: return "INCOMING_PSTN";
    case 2:
    case 31: return "OUTGOING_PSTN";
    case 3: return "INCOMING_P2P";
    case 4: return "OUTGOING_P2P";
    default: return "";
    }
}

bool IsFinishedEndCause(uint32_t uiEndCause)
{
    switch (uiEndCause) {
    case 1:
    case 7:
    case 19:
    case 20:
    case 22:
    case 23:
    case 31: return true;
    default: return false;
    }
}

// The first state that holds wins: a ringing call with a known end cause is still "RINGING". With
// neither ringing nor active set, end cause 19 gives "FINISHED" and 2 gives "FAILED".
const char* GetCallStatusWord(const TCallState& state)
{
    // "ROUTING" and "ONHOLD" exist in the protocol, but a call being set up
    // or held already counts as active here.
    if (state.bRinging)
        return "RINGING";
    if (state.bActive)
        return "INPROGRESS";
    if (state.bEndCauseKnown)
        return IsFinishedEndCause(state.uiEndCause) ? "FINISHED" : "FAILED";
    return "UNKNOWN";
}

Platform::UINT GetActionPane(VoipApi::EVoipApiUiAction eAction)
{
    using namespace VoipApi;
    switch (eAction) {
    case eUiOpenStart: return 1050;
    case eUiOpenContacts: return 1051;
    case eUiOpenDialPad: return 1052;
    case eUiOpenDirectCall: return 1053;
    case eUiOpenSms: return 1054;
    case eUiOpenCallHistory: return 1055;
    case eUiOpenActive: return 1056;
    default: return 0;
    }
}

// Pressing and releasing a key give the same code, so the caller has to tell them apart by the
// action.
int32_t GetActionKey(VoipApi::EVoipApiUiAction eAction, std::string_view sValue)
{
    using namespace VoipApi;
    switch (eAction) {
    case eUiKeyPressed:
    case eUiKeyReleased: {
        if (sValue.empty())
            return -1;
        size_t uiPos = 0;
        return static_cast<int32_t>(Platform::NextUtf8CodePoint(sValue, uiPos));
    }
    case eUiUpPressed:
    case eUiUpReleased: return Platform::VK_UP;
    case eUiDownPressed:
    case eUiDownReleased: return Platform::VK_DOWN;
    case eUiLeftPressed:
    case eUiLeftReleased: return Platform::VK_LEFT;
    case eUiRightPressed:
    case eUiRightReleased: return Platform::VK_RIGHT;
    case eUiYesPressed:
    case eUiYesReleased: return Platform::VK_RETURN;
    case eUiNoPressed:
    case eUiNoReleased: return Platform::VK_ESCAPE;
    case eUiDelete: return Platform::VK_DELETE;
    default: return -1;
    }
}

// Use the outputs only after true. "12%%3%%4" is split at the first mark, the id text "3%%4"
// stores 3 in iCallId, and the rest makes the result false. sDigits is untouched on failure.
bool ParseDtmf(std::string_view sInput, std::string& sDigits, int32_t& iCallId)
{
    const size_t uiMark = sInput.find("%%");
    if (uiMark == std::string_view::npos)
        return false;
    const std::string_view sId = sInput.substr(uiMark + 2);
    if (sId.empty())
        return false;
    // Takes a minus sign but no plus sign or leading space; 99999999999 does not fit 32 bits and
    // is refused.
    const auto [pEnd, error] = std::from_chars(sId.data(), sId.data() + sId.size(), iCallId);
    if (error != std::errc() || pEnd != sId.data() + sId.size())
        return false;
    sDigits.assign(sInput.substr(0, uiMark));
    return true;
}

// "0031612345678" gives "+31612345678". A text shorter than two characters simply fails the
// comparison.
std::string GetAlternativeNumber(std::string_view sNumber)
{
    if (sNumber.substr(0, 2) != "00")
        return {};
    return "+" + std::string(sNumber.substr(2));
}

// Steps over whole code points and then cuts at the byte reached, so no character is split: 200
// times "é" is 400 bytes, and a limit of 160 keeps 320.
std::string CutToCharacters(std::string_view sUtf8, size_t uiMaxCharacters)
{
    size_t uiPos = 0;
    for (size_t uiCount = 0; uiCount < uiMaxCharacters && uiPos < sUtf8.size(); ++uiCount)
        Platform::NextUtf8CodePoint(sUtf8, uiPos);
    return std::string(sUtf8.substr(0, uiPos));
}

std::string RemoveHandOverPrefix(std::string_view sText, std::string_view sScheme)
{
    const std::string sShort = std::string(sScheme) + ":";
    for (const std::string& sLong : {sShort + "\\\\", sShort + "//"}) {
        if (sText.starts_with(sLong))
            return std::string(sText.substr(sLong.size()));
    }
    if (sText.starts_with(sShort))
        return std::string(sText.substr(sShort.size()));
    return std::string(sText);
}

bool IsNumberTarget(std::string_view sTarget)
{
    // The unsigned char matters, as isalpha is undefined for negative values. An empty target has
    // no letter and counts as a number.
    return sTarget.starts_with('#')
        || std::none_of(sTarget.begin(), sTarget.end(), [](unsigned char c) { return std::isalpha(c) != 0; });
}

std::string CleanOutsideCallTarget(std::string_view sTarget)
{
    // Checked before the split into names and numbers because a name is returned unchanged. Bytes
    // from 0x80 up pass, so UTF-8 names are kept.
    if (std::any_of(sTarget.begin(), sTarget.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; }))
        return {};
    if (!IsNumberTarget(sTarget))
        return std::string(sTarget);
    // The '#' is taken off before cleaning and put back after it; if no digits remain, the target
    // is refused instead of becoming a bare "#".
    const bool bHash = sTarget.starts_with('#');
    const std::string sDigits = CleanPhoneNumber(std::string(sTarget.substr(bHash ? 1 : 0)));
    if (sDigits.empty())
        return {};
    return (bHash ? "#" : "") + sDigits;
}

} // namespace Zeq::Ng::CommandService
