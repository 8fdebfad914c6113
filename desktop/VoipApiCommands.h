#pragma once
// The command side of the command service: one command text in, its reply
// out through the sink. Parses, answers what needs no handler, and runs the
// handlers of the queries (contacts, own status, GET USER) and of the
// actions (calls, call control, audio devices, call history, user-interface
// actions) over the main window's callbacks. Owns the caches those commands
// keep between commands.
//
// HandleCommand runs on the transport's message thread only; the caches
// belong to it. NotifyAudioDevices may be called from any thread,
// ExpireFriendsCache and FormatStatusPush come from the timer thread.
#include "desktop/VoipApiCallbacks.h"
#include "desktop/VoipApiParser.h"
#include "desktop/VoipApiSink.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Zeq::Ng::VoipApi {

// Arms the 5000 ms timer that ends the SEARCH FRIENDS cache; its expiry
// calls CVoipApiCommands::ExpireFriendsCache. Called under no lock of the
// commands object.
class IFriendsCacheTimer
{
public:
    virtual ~IFriendsCacheTimer() = default;
    virtual void ArmFriendsCacheTimer() = 0;
};

class CVoipApiCommands : public IFriendsCache
{
public:
    CVoipApiCommands(IVoipApiSink& sink, IFriendsCacheTimer& timer);
    CVoipApiCommands(const CVoipApiCommands&) = delete;
    CVoipApiCommands& operator=(const CVoipApiCommands&) = delete;

    // Set by the service's Start, cleared by its Stop once its threads have
    // ended; without callbacks commands get no reply.
    void SetCallbacks(IVoipApiCallbacks* pCallbacks) { m_pCallbacks.store(pCallbacks); }

    // One command as received: wire bytes, already cut at cbData and at the
    // first NUL.
    void HandleCommand(ClientId client, std::uint64_t dwData, std::string_view sText);

    // The answer of a parsed code that no default reply took: fixed errors,
    // silence for the codes that are never answered, else its handler. The
    // reply goes to the client unless it is empty.
    void Dispatch(ClientId client, std::uint64_t dwData, std::string_view sText, const ParsedCommand& command);

    // The status push: the signed-in user's status as "USERSTATUS …";
    // empty without callbacks.
    std::string FormatStatusPush();

    // The friends-cache timer expired.
    void ExpireFriendsCache() { m_bFriendsCacheValid.store(false); }

    // The audio notifications; the normal set also becomes the current
    // devices that ending a call sets back.
    void NotifyAudioDevices(std::string_view sIn, std::string_view sOut, bool bSecondSet);

    bool UseCachedFriends(int nKind) override;

private:
    using TContacts = std::vector<TContact>;

    // Queries.
    std::string SearchFriends(IVoipApiCallbacks& callbacks, int nKind);
    std::string OwnStatus(IVoipApiCallbacks& callbacks, int nCode);
    std::string GetUser(IVoipApiCallbacks& callbacks, ClientId client, const std::string& sHandle, int nProperty);
    // The contact of a GET USER lookup text; false when none.
    bool FindUser(IVoipApiCallbacks& callbacks, const std::string& sLookup, TContact& found);

    // Actions.
    std::string PlaceCall(IVoipApiCallbacks& callbacks, const std::string& sTarget, bool bDirectCall);
    void CallControl(IVoipApiCallbacks& callbacks, int nCode, const ParsedCommand& command);
    std::string AudioCommand(IVoipApiCallbacks& callbacks, int nCode, const std::string& sName);
    std::string CallHistory(IVoipApiCallbacks& callbacks, int nCode, const std::string& sIndex);
    bool RefillCallHistory(IVoipApiCallbacks& callbacks, int& nCount);
    std::string UiCommand(IVoipApiCallbacks& callbacks, int nCode, const ParsedCommand& command);
    // The hook-switch debounce shared by answering keys and STATUS
    // INPROGRESS: true, and the tick taken, when 1000 ms have passed.
    bool AcceptThrottled();

    IVoipApiSink& m_sink;
    IFriendsCacheTimer& m_timer;
    std::atomic<IVoipApiCallbacks*> m_pCallbacks {nullptr};

    // SEARCH FRIENDS.
    std::atomic<bool> m_bFriendsCacheValid {false};
    int m_nLastFriendsKind = 0;
    std::string m_sFriendsReply;
    // The contacts of the last full fetch (SEARCH FRIENDS, CALL).
    TContacts m_contacts;

    // GET USER: handle as received and property of the previous one.
    std::string m_sLastUserHandle;
    int m_nLastUserProperty = -1;

    // Wire names of the last SET AUDIO_* commands.
    std::string m_sRequestedIn;
    std::string m_sRequestedOut;
    // The normal set as last announced; written from any thread.
    std::mutex m_devicesLock;
    std::string m_sCurrentIn;
    std::string m_sCurrentOut;

    // Wire text the main window gave for SET DIRECTCALL_TO.
    std::string m_sDirectCallTarget;
    std::optional<uint32_t> m_uiLastAcceptedTick;

    // Other party, call-type name, duration, end cause, start time (wire).
    std::array<std::vector<std::string>, 5> m_history;
};

} // namespace Zeq::Ng::VoipApi
