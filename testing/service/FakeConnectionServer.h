#pragma once
// The connection server's stand-in on the V2 signaling messages, apart from
// any transport: a transport hands it each record a client sent (from the
// V2 flag byte on) and sends what it answers. It exchanges keys with each
// client (the client's public key in, a session key wrapped for it out,
// then every record both ways encrypted whole), logs accounts of its table
// on, answers heartbeats and log-offs, carries contact requests to the
// named user (at once or at its next log-on) and the approval or refusal
// back, tells logged-on contacts of status changes, and can be scripted to
// misbehave. It routes
// relayed calls: a set-up to the number of a logged-on account reaches that
// client, their answers, ends, holds and resumes go across, and the media
// relay joins their media; a number of nobody is answered by the relay's
// echo. A client through the transport's proxy carries a call's media on a
// voice channel to a relay port of the call's own, encrypted with the
// CryptoAPI stream of its session key. Direct calls between two clients go through it as peer messages; a
// set-up that asks for the P2P proxy gets both sides' media addresses
// pointed at the proxy, which joins the two; on command it breaks a user's
// direct path (its set-ups advertise a silent port) or forwards direct
// set-ups to a user (302 result 31). Every record it receives is logged as
// one line.
//
// Not thread-safe: its transport serialises the calls.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class CVoipSignalingMessageV2;

namespace Zeq::Ng {
class CCryptoSession;
}

namespace Zeq::Testing {

// The fields after the number have their initializers, so that an account
// names only what it needs.
struct TFakeAccount
{
    std::string sUserName;
    std::string sPassword;
    std::string sDisplayName;
    // Account contacts (user names of the table) and groups (number, name).
    std::vector<std::string> contacts;
    std::vector<std::pair<uint16_t, std::string>> groups;
    // The telephone number whose calls reach this account; empty for none.
    std::string sNumber;
    // The balance told after log-on, in hundred-thousandths (negative while
    // the account has credit), and its currency; none without a currency.
    int64_t i64Balance = 0;
    std::string sCurrency {};
    // Mobile numbers of the profile (at most five), none flagged verified.
    std::vector<std::string> mobiles {};
    // That number is the user's own verified mobile number, in the
    // log-on answer's profile.
    bool bNumberVerified = false;
};

class CFakeMediaRelay;
class CFakeP2PProxy;

class CFakeConnectionServer
{
public:
    using TClient = uint64_t;
    // One V2 record for the client, from its flag byte on.
    using TSend = std::function<void(TClient client, const std::vector<uint8_t>& record)>;

    // How it answers from the next record on.
    enum class EScript {
        Normal,
        Silent, // answers nothing
        LoggedOnElsewhere, // 113 after the next heartbeat
        MissingElementError, // 201 after the next heartbeat
        ResultSeven, // the next heartbeat answered with result 7
        ServerDisabled, // the next heartbeat answered with result 16
        MissingElement, // after the next heartbeat, a 110 without its user name
        SilentRegistration, // registrations are left unanswered
    };

    // How it answers SMS requests (27): Ok answers 28 with result 1 (46 for
    // a scheduled SMS) and then tells of the delivery as a queued message;
    // Refused answers "No route found for this destination"; Silent answers
    // nothing.
    enum class ESmsAnswer { Ok, Refused, Silent };

    // How the verification server (806) answers the list of verified
    // numbers: the list (SetVerifiedNumbers, empty at first), a failure
    // (result code 2) or nothing. Codes go out by SMS or call at once; the
    // code "1234" verifies the number, which then joins the list. Requests
    // relayed to the user server (1000) are answered with success; adding a
    // number is logged "add-number <user> <type> <number>".
    enum class EVerifiedAnswer { List, Failure, Silent };
    // How the user server answers adding and deleting a profile number. Ok
    // adds it ("+" and the number without its access prefix or leading
    // zeros; at most five; one held already counts as added) or deletes it,
    // answers with success (a delete echoes the number) and sends the
    // changed profile (109); Failure
    // answers "Not allowed" and changes nothing; Silent answers nothing.
    // A delete is logged "delete-number <user> <number>".
    enum class EPhoneNumberAnswer { Ok, Failure, Silent };

    explicit CFakeConnectionServer(TSend send);
    ~CFakeConnectionServer();
    CFakeConnectionServer(const CFakeConnectionServer&) = delete;
    CFakeConnectionServer& operator=(const CFakeConnectionServer&) = delete;

    // The server's key container (in the process's config folder).
    bool Init(const std::string& sKeyContainer);
    void AddAccount(TFakeAccount account);
    void SetScript(EScript eScript);
    void SetSmsAnswer(ESmsAnswer eAnswer) { m_eSmsAnswer = eAnswer; }
    // Invitation mails (type 22): Ok answers sent (121, result 1), Failure
    // a server failure (result 5), Silent nothing.
    enum class EMailAnswer { Ok, Failure, Silent };
    void SetMailAnswer(EMailAnswer eAnswer) { m_eMailAnswer = eAnswer; }
    // User searches (8) are answered at once, or, while held, their
    // answers wait (a slow directory) until they are let go, in order;
    // answers past kMaxHeldSearchAnswers are dropped (logged).
    void HoldSearchAnswers(bool bHold);
    static constexpr size_t kMaxHeldSearchAnswers = 16;
    void SetVerifiedAnswer(EVerifiedAnswer eAnswer) { m_eVerifiedAnswer = eAnswer; }
    void SetPhoneNumberAnswer(EPhoneNumberAnswer eAnswer) { m_ePhoneNumberAnswer = eAnswer; }
    // As the server lists them: without "+" and leading zeros.
    void SetVerifiedNumbers(std::vector<std::string> numbers) { m_verifiedNumbers = std::move(numbers); }
    // Registrations (3) are refused with this code and text until it is
    // set back to 0, which registers new names again.
    void SetRegistrationRefusal(uint16_t uiCode, std::string sText)
    {
        m_uiRegistrationRefusal = uiCode;
        m_sRegistrationRefusal = std::move(sText);
    }
    // How password changes (11) are answered. By default the logged-on
    // account's password becomes the new one when the old one is right
    // (114 result 1), else 114 result 9 reason 1 with nothing changed. A
    // set refusal answers its code, reason and text and changes nothing;
    // bSilent answers nothing.
    struct TPasswordAnswer
    {
        bool bSilent = false;
        uint16_t uiCode = 0; // 0: the default above
        uint32_t uiReason = 0;
        std::string sText;
    };
    void SetPasswordAnswer(TPasswordAnswer answer) { m_passwordAnswer = std::move(answer); }
    // Log-ons are refused as from a client version the service no longer
    // takes (result 15), however right the password.
    void SetVersionRefused(bool bRefused) { m_bVersionRefused = bRefused; }
    EScript GetScript() const { return m_eScript; }
    // The interval announced in the log-on answer, in milliseconds.
    void SetHeartbeatInterval(int32_t iIntervalMs) { m_iHeartbeatMs = iIntervalMs; }
    // The relay that carries the calls' media; not owned. Without one a set-up
    // is refused.
    void SetMediaRelay(CFakeMediaRelay* pRelay) { m_pRelay = pRelay; }
    // An incoming call gets its media description late: port 0 in the
    // set-up, the relay's in a 311 once the callee answered.
    void SetLateMedia(bool bLate) { m_bLateMedia = bLate; }
    // The P2P proxy of direct calls that ask for it, and the silent port of
    // broken direct paths; not owned. Without one such a set-up is dropped.
    void SetP2PProxy(CFakeP2PProxy* pProxy) { m_pProxy = pProxy; }
    // The user's direct set-ups and answers advertise the proxy's silent
    // port instead of the user's media addresses (not those through the proxy).
    void BreakDirectPath(const std::string& sUserName, bool bBroken);
    // Direct set-ups to the user, unless they overrule forwarding, are
    // answered 302 result 31 with these orders: the relay takes the call,
    // the user is called again beside the targets (user names).
    struct TForwarding
    {
        bool bRelay = false;
        bool bParallel = false;
        std::vector<std::string> targets;
    };
    void SetForwarding(const std::string& sUserName, const TForwarding& forwarding);
    // A contact request of one account to another, as if sFrom had sent it:
    // it waits for sTo's answer and reaches sTo at once when logged on.
    // False for an unknown account, one to itself or to a contact already.
    bool RequestContact(const std::string& sFrom, const std::string& sTo, const std::string& sText);
    void ClearForwarding(const std::string& sUserName) { m_forwardings.erase(sUserName); }
    // The codecs a routed call offers in place of the caller's list, as a
    // service that picks them: the callee's set-up, relayed or direct, and
    // the echo's answer carry these (the first five). Empty: the caller's.
    void SetCodecs(std::vector<int32_t> codecs) { m_codecs = std::move(codecs); }

    // bThroughProxy: the client speaks through the transport's proxy.
    void OnRecord(TClient client, const uint8_t* pData, uint32_t uiLength, bool bThroughProxy = false);
    // The click-to-calls' progress, each step kClick2CallStepMs after the
    // one before: 312 to 317. A connected one stays up until its client
    // ends it (305) or EndClick2Calls.
    void Tick(uint64_t uiNowMs);
    static constexpr uint64_t kClick2CallStepMs = 200;
    // Ends every connected click-to-call as a hang-up of one phone: 305
    // with cause 1 (Normal) at uiLocation (6 the A side, 7 the B side).
    // How many it ended.
    size_t EndClick2Calls(uint32_t uiLocation);
    void OnClientGone(TClient client);

    // "<client> type <t> seq <s> enc <0|1>" and the elements, one line per
    // received record; taken.
    std::vector<std::string> TakeLog();
    // A line of the transport's own into the same log.
    void Note(const std::string& sLine);
    bool IsLoggedOn(const std::string& sUserName) const;

private:
    struct TClientState
    {
        std::unique_ptr<Ng::CCryptoSession> pCipher;
        // The key of pCipher, for the relay's sessions of the client's calls.
        std::vector<uint8_t> sessionKey;
        bool bKeyed = false;
        bool bThroughProxy = false;
        uint32_t uiSession = 0;
        int32_t iSequence = 0;
        std::string sUserName;
        bool bLoggedOn = false;
        uint16_t uiStatus = 2; // offline
        // The byte sum of the user's display picture, from the log-on or 35.
        bool bPictureSum = false;
        int32_t iPictureSum = 0;
        // The log-on answer's media key: the relay's SRTP key of the client.
        std::vector<uint8_t> mediaKey;
    };
    // A relayed call between a caller and a callee (none: the relay echoes).
    struct TCall
    {
        TCall();
        ~TCall();
        TClient caller = 0;
        // The caller's own id of the call.
        int32_t iCallerCallId = -1;
        TClient callee = 0;
        // The callee knows the call by this line; also the call's key here.
        uint32_t uiLine = 0;
        // The caller's set-up, for its number and media offer.
        std::unique_ptr<CVoipSignalingMessageV2> pSetup;
        uint32_t uiRelayCall = 0;
        // An end went out to this side, which is still to confirm it.
        bool bEnded = false;
    };

    void Handle(TClient client, TClientState& state, CVoipSignalingMessageV2& message);
    void KeyExchange(TClient client, TClientState& state, const CVoipSignalingMessageV2& message);
    void Logon(TClient client, TClientState& state, const CVoipSignalingMessageV2& message);
    // A new name gets an account and is logged on at once (answer 103); a
    // name of the table is refused with 2.
    void Register(TClient client, TClientState& state, const CVoipSignalingMessageV2& message);
    // Logs "password <user> changed|refused|ignored" and answers by
    // m_passwordAnswer.
    void ChangePassword(TClient client, TClientState& state, const CVoipSignalingMessageV2& message);
    // The log-on answer (101 or 103, in answer) and what follows it.
    void LogOn(TClient client, TClientState& state, const TFakeAccount& account, uint16_t uiStatus,
        CVoipSignalingMessageV2& answer);
    // Contact requests (FakeConnectionServerContacts.cpp). An added user
    // gets the request (107, status 101, with the requester's text) and
    // the requester the contact waiting for approval (105, status 100).
    void AddContact(TClient client, TClientState& state, const CVoipSignalingMessageV2& message);
    // A phone contact (kind 2): kept for the account and echoed as added.
    void AddPhoneContact(TClient client, TClientState& state, const CVoipSignalingMessageV2& message);
    // Kept until sTo answers; sent to sTo when logged on.
    void QueueRequest(const std::string& sFrom, const std::string& sTo, const std::string& sText);
    // A modify-contact (6) that names a requester approves the request:
    // both become each other's contacts, the requester gets the contact
    // (107) and the approver the requester's presence.
    void ModifyContact(TClient client, TClientState& state, const CVoipSignalingMessageV2& message);
    // A contact's details changed (type 10): a phone contact is kept under
    // its new name, an account contact's own numbers are kept; answered 112
    // naming the old one.
    void UpdateContactDetails(TClient client, TClientState& state, const CVoipSignalingMessageV2& message);
    // A delete-contact (7) refuses a request or drops a contact; both
    // sides of a request hear of it (106).
    void DeleteContact(TClient client, TClientState& state, const CVoipSignalingMessageV2& message);
    // At log-on: the requests the user still waits for (status 100) and
    // those still to answer (107 each).
    void SendContactRequests(TClient client, TClientState& state);
    // A user search (8; FakeConnectionServerSearch.cpp): the accounts whose
    // user or display name holds the searched name (any case; every account
    // for an empty name), at most kMaxSearchResults, in answers (108) of a
    // few users each and a last one without users, whose reason is 1 when
    // more accounts matched.
    void SearchUsers(TClient client, TClientState& state, const CVoipSignalingMessageV2& message);
    static constexpr size_t kMaxSearchResults = 20;
    // A support-chat lookup (501): answered at once with the window message
    // it carried, result 1 and the user's presence, or 3 for no such user.
    void LookUpUser(TClient client, TClientState& state, const CVoipSignalingMessageV2& message);
    // Groups (FakeConnectionServerGroups.cpp): an added group (24) gets the
    // lowest free number 1-63 (result 35 for an empty name, 36 when none is
    // free; the codec caps names); a changed one (26) its new name and parent; a deleted one (25)
    // goes unless contacts or groups are in it (result 38). Each answer
    // (123, 124, 125) carries the group; logged "group add|modify|delete".
    void ChangeGroups(TClient client, TClientState& state, const CVoipSignalingMessageV2& message);
    // A contact's new group mask (31), answered 130 and logged "contact group".
    void ChangeContactGroup(TClient client, TClientState& state, const CVoipSignalingMessageV2& message);
    // 106 of the user to the client, when logged on.
    void TellDeleted(const std::string& sTo, const std::string& sUserName);
    void TellContacts(const TClientState& state, uint16_t uiStatus);
    // A user's new picture sum (35) goes to the accounts that list the user.
    void TellPictureSum(const TClientState& state);
    // Logs "sms <user> to <number> parts <n> [scheduled] [callerid <id>] text <text>"
    // and answers by m_eSmsAnswer.
    void Sms(TClient client, TClientState& state, const CVoipSignalingMessageV2& message);
    // Logs "mail <user> user '<name>' email '<address>' template '<t>' params
    // '<p>' value <v> product <n>" and answers by m_eMailAnswer.
    void Mail(TClient client, TClientState& state, const CVoipSignalingMessageV2& message);
    // The verification server's requests and the relay to the user server
    // (FakeConnectionServerVerify.cpp).
    void Verification(TClient client, TClientState& state, const CVoipSignalingMessageV2& message);
    void RelayToUserServer(TClient client, TClientState& state, const CVoipSignalingMessageV2& message);
    // Adds or deletes the number in the account's profile; false when the
    // profile is full or does not hold it. A number held already is added.
    bool ChangeProfileNumber(TFakeAccount& account, bool bAdd, const std::string& sNumber);
    // The account's own record as the log-on answer and 109 carry it.
    static void SetOwnProfile(const TFakeAccount& account, uint16_t uiStatus, CVoipSignalingMessageV2& message);
    // bKeepSequence: a peer's message keeps the sender's sequence number.
    void Answer(TClient client, TClientState& state, CVoipSignalingMessageV2& message,
        uint16_t uiDropElement = 0, bool bKeepSequence = false);
    const TFakeAccount* FindAccount(const std::string& sUserName) const;
    // Each of the two lists the other: both authorised each other, so each
    // sees the other's presence.
    bool AreMutual(const std::string& sUserName, const std::string& sOther) const;
    TClientState* FindLoggedOn(const std::string& sUserName, TClient& client);
    // Calls (FakeConnectionServerCalls.cpp).
    // A data session's set-up to a user who is not logged on is refused
    // with a set-up response: 3 for no such user, 7 for one not logged on.
    void RefuseDataSession(TClient client, TClientState& state, const CVoipSignalingMessageV2& message);
    void CallSetup(TClient client, TClientState& state, const CVoipSignalingMessageV2& message);
    void CallSetupAnswer(TClient client, TCall& call, const CVoipSignalingMessageV2& message);
    void CallSignal(TClient client, TClientState& state, const CVoipSignalingMessageV2& message);
    void EndCall(TClient client, TCall& call, const CVoipSignalingMessageV2& message);
    // The call a client's message is about, by the call id it carries.
    TCall* FindCall(TClient client, const CVoipSignalingMessageV2& message);
    // A message of the call to one side, with that side's call id.
    void SendToSide(TCall& call, bool bCaller, CVoipSignalingMessageV2& message);
    void DropCallsOf(TClient client);
    void StartClick2Call(TClient client, const CVoipSignalingMessageV2& message);
    // True when message is the client's end (305) of one of its
    // click-to-calls, which it then forgets.
    bool EndedClick2Call(TClient client, const CVoipSignalingMessageV2& message);
    // A message of a direct call or session between two clients goes to the
    // user it names, with the sender's identifier and name in place of the
    // receiver's.
    // The price of a call (34): a phone-to-phone one in both sides' parts.
    void AnswerCharge(TClient client, TClientState& state, const CVoipSignalingMessageV2& message);
    void ForwardToPeer(TClient client, TClientState& state, const CVoipSignalingMessageV2& message);
    // The relay forgets the call's legs; what they carried goes to the log.
    void ReleaseRelay(TCall& call);
    // A call of the caller's set-up (or media) message, under a new line.
    TCall& NewCall(TClient client, const CVoipSignalingMessageV2& message);
    // The relay's echo answers the caller of the call.
    void AnswerByEcho(TCall& call, const TClientState& state);
    // For a client through the transport's proxy, a session of its key for
    // the relay's leg of one call; null for others.
    std::unique_ptr<Ng::CCryptoSession> ProxyStream(const TClientState& state) const;
    // A forwarded direct call names its media for the relay (309).
    void ForwardedCallMedia(TClient client, TClientState& state, const CVoipSignalingMessageV2& message);
    // Direct calls (FakeConnectionServerDirect.cpp). A direct set-up to a
    // user whose calls are forwarded is answered here; true when it was.
    bool AnswerForwarding(TClient client, TClientState& state, const CVoipSignalingMessageV2& message);
    // Points a peer's set-up or answer at the proxy or the silent port, and
    // releases the proxy's pair on an end; false when it cannot go on.
    bool RouteDirectMedia(TClient client, const TClientState& state, TClient peer, CVoipSignalingMessageV2& message);
    void DropProxiedOf(TClient client);

    TSend m_send;
    std::string m_sKeyContainer;
    std::map<std::string, TFakeAccount> m_accounts;
    std::map<TClient, std::unique_ptr<TClientState>> m_clients;
    EScript m_eScript = EScript::Normal;
    ESmsAnswer m_eSmsAnswer = ESmsAnswer::Ok;
    EMailAnswer m_eMailAnswer = EMailAnswer::Ok;
    bool m_bHoldSearches = false;
    std::vector<std::pair<TClient, CVoipSignalingMessageV2>> m_heldSearchAnswers;
    EVerifiedAnswer m_eVerifiedAnswer = EVerifiedAnswer::List;
    EPhoneNumberAnswer m_ePhoneNumberAnswer = EPhoneNumberAnswer::Ok;
    std::vector<std::string> m_verifiedNumbers;
    TPasswordAnswer m_passwordAnswer;
    bool m_bVersionRefused = false;
    uint16_t m_uiRegistrationRefusal = 0;
    std::string m_sRegistrationRefusal;
    int32_t m_iNextQueuedId = 100;
    int32_t m_iHeartbeatMs = 1000; // quick, yet above the 900 ms below which clients keep none
    uint32_t m_uiNextSession = 0x1001;
    CFakeMediaRelay* m_pRelay = nullptr;
    bool m_bLateMedia = false;
    std::vector<int32_t> m_codecs;
    std::map<uint32_t, std::unique_ptr<TCall>> m_calls;
    struct TClick2Call
    {
        TClient client = 0;
        int32_t iCallId = -1;
        // The next message: 0 to 5 for 312 to 317, 6 connected.
        uint32_t uiStep = 0;
        // When it is due; 0 at the next tick.
        uint64_t uiDueMs = 0;
    };
    std::vector<TClick2Call> m_click2Calls;
    // A direct call through the proxy: its caller's set-up, then the pair
    // once the callee answered.
    struct TProxied
    {
        TClient caller = 0;
        int32_t iCallerCallId = -1;
        TClient callee = 0;
        // Where the caller's media comes from (network order).
        uint32_t uiCallerAddress = 0;
        uint16_t uiCallerPort = 0;
        uint32_t uiPair = 0;
    };
    void ReleaseProxied(const TProxied& proxied);
    CFakeP2PProxy* m_pProxy = nullptr;
    std::vector<TProxied> m_proxied;
    std::set<std::string> m_brokenDirect;
    std::map<std::string, TForwarding> m_forwardings;
    // Direct calls forwarded to the relay, until their media comes: (caller, its call id).
    std::set<std::pair<TClient, int32_t>> m_forwardedCalls;
    uint32_t m_uiNextLine = 1;
    struct TContactRequest
    {
        std::string sFrom;
        std::string sTo;
        std::string sText;
    };
    // Requests not yet approved or refused, oldest first.
    std::vector<TContactRequest> m_requests;
    // Each account's phone contacts, as their add requests carried them.
    std::map<std::string, std::vector<std::unique_ptr<CVoipSignalingMessageV2>>> m_phoneContacts;
    // Each account's group parents and its contacts' group masks.
    std::map<std::string, std::map<uint16_t, uint16_t>> m_groupParents;
    std::map<std::string, std::map<std::string, uint64_t>> m_contactGroups;
    // The numbers each account keeps of its own for its account contacts
    // (the details request that set them), sent back with them at every
    // log-on.
    std::map<std::string, std::map<std::string, std::unique_ptr<CVoipSignalingMessageV2>>> m_ownNumbers;
    std::vector<TContactRequest>::iterator FindRequest(const std::string& sFrom, const std::string& sTo);
    mutable std::mutex m_logLock;
    std::vector<std::string> m_log;
};

} // namespace Zeq::Testing
