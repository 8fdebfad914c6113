/*
 * Takes a command text through parsing, default replies and handlers to its reply. HandleCommand
 * parses it and offers the code to DefaultReply; what that leaves goes to Dispatch, which sends a
 * fixed text, stays silent or runs a handler over the main window's callbacks. The friends cache,
 * the status push and the audio notifications touch other threads, so the callbacks pointer and
 * the cache flag are atomic and the current devices have a lock.
 */
#include "desktop/VoipApiCommands.h"

#include "desktop/VoipApiNotify.h"
#include "desktop/VoipApiReplies.h"

#include <utility>

namespace Zeq::Ng::VoipApi {

CVoipApiCommands::CVoipApiCommands(IVoipApiSink& sink, IFriendsCacheTimer& timer)
    : m_sink(sink)
    , m_timer(timer)
{
}

void CVoipApiCommands::HandleCommand(ClientId client, std::uint64_t dwData, std::string_view sText)
{
    // Tested before parsing, so a command without callbacks changes neither the friends cache nor
    // the requested devices.
    if (m_pCallbacks.load() == nullptr)
        return;
    ParsedCommand command;
    // The object passes itself as the IFriendsCache, which gives the parser access to
    // UseCachedFriends.
    const int nCode = Parse(sText, command, this);
    // The device a client asks for is kept whatever the main window answers:
    // CALL applies it again.
    if (nCode == 41 || nCode == 43)
        m_sRequestedIn = command.sArg;
    else if (nCode == 40 || nCode == 42)
        m_sRequestedOut = command.sArg;
    if (DefaultReply(m_sink, client, dwData, nCode, command.sArg, m_sFriendsReply))
        return;
    Dispatch(client, dwData, sText, command);
}

void CVoipApiCommands::Dispatch(ClientId client, std::uint64_t dwData, std::string_view sText,
    const ParsedCommand& command)
{
    const int nCode = command.nCode;
    // Fixed texts come first, as they need no callbacks.
    const std::string_view sFixed = GetFixedReply(nCode);
    if (!sFixed.empty()) {
        m_sink.SendTo(client, dwData, std::string(sFixed));
        return;
    }
    IVoipApiCallbacks* pCallbacks = m_pCallbacks.load();
    if (IsUnansweredCode(nCode) || pCallbacks == nullptr)
        return;
    // The handler works on this one loaded pointer, so it cannot meet a null halfway through.
    IVoipApiCallbacks& callbacks = *pCallbacks;

    std::string sReply;
    switch (nCode) {
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
        sReply = SearchFriends(callbacks, nCode);
        break;
    case 23:
    case 24:
    case 26:
        sReply = OwnStatus(callbacks, nCode);
        break;
    case 27:
        sReply = GetUser(callbacks, client, command.sArg, command.nProperty);
        break;
    case 13:
    case 28:
    case 44:
    case 95:
    case 96:
        // Returns no text, so sReply stays empty and nothing is sent from here for these codes.
        CallControl(callbacks, nCode, command);
        break;
    case 46:
        sReply = PlaceCall(callbacks, command.sArg, false);
        break;
    case 94:
        // Without an argument the call goes to the target kept from SET DIRECTCALL_TO.
        sReply = PlaceCall(callbacks, command.sArg.empty() ? m_sDirectCallTarget : command.sArg, true);
        break;
    case 32:
    case 33:
    case 34:
    case 35:
    case 40:
    case 41:
    case 42:
    case 43:
        sReply = AudioCommand(callbacks, nCode, command.sArg);
        break;
    case 81:
    case 85:
    case 86:
    case 87:
    case 88:
    case 89:
        sReply = CallHistory(callbacks, nCode, command.sArg);
        break;
    case 82:
    case 83:
    case 84:
        // The reply is the command text itself, as received.
        sReply = sText;
        break;
    default:
        sReply = UiCommand(callbacks, nCode, command);
        break;
    }
    if (!sReply.empty())
        m_sink.SendTo(client, dwData, std::move(sReply));
}

bool CVoipApiCommands::UseCachedFriends(int nKind)
{
    // Only a repeat of the previous kind within the timer's run counts as cached. For kinds A, A,
    // B, A the answers are false, true, false, false, and only the first call arms the timer.
    if (nKind == m_nLastFriendsKind && m_bFriendsCacheValid.load())
        return true;
    m_nLastFriendsKind = nKind;
    // Other kinds meanwhile replace the cached text but do not extend it.
    if (!m_bFriendsCacheValid.exchange(true))
        m_timer.ArmFriendsCacheTimer();
    return false;
}

std::string CVoipApiCommands::FormatStatusPush()
{
    IVoipApiCallbacks* pCallbacks = m_pCallbacks.load();
    if (pCallbacks == nullptr)
        return {};
    std::vector<TContact> own;
    pCallbacks->GetContacts(0, {}, own);
    // Unlike GET USERSTATUS: not available, busy and appear-offline all
    // read as OFFLINE here, as clients have always seen it.
    const char* pszWord = "OFFLINE";
    // With no own record the word stays OFFLINE; status 4 gives "USERSTATUS AWAY".
    if (!own.empty()) {
        switch (own.front().status) {
        case 0:
            pszWord = "UNKNOWN";
            break;
        case 3:
            pszWord = "ONLINE";
            break;
        case 4:
            pszWord = "AWAY";
            break;
        default:
            break;
        }
    }
    return std::string("USERSTATUS ") + pszWord;
}

void CVoipApiCommands::NotifyAudioDevices(std::string_view sIn, std::string_view sOut, bool bSecondSet)
{
    // The second set is announced but leaves the current devices alone. The block ends the lock
    // before the sink is called.
    if (!bSecondSet) {
        std::lock_guard lock(m_devicesLock);
        m_sCurrentIn = sIn;
        m_sCurrentOut = sOut;
    }
    // Qualified because the member of the same name hides the free function.
    VoipApi::NotifyAudioDevices(m_sink, sIn, sOut, bSecondSet);
}

} // namespace Zeq::Ng::VoipApi
