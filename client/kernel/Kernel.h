#pragma once
// The process-wide client kernel: it starts the engine, the resolver, its
// timer queue, the key container and the transport, brings them down again
// in seven shut-down steps, and tells the main window and the state
// listeners what happens through window messages.
//
// Init and the shut-down steps run on the UI thread. Notifications may be
// posted from any thread; a payload changes hands exactly once (the window
// layer frees it when the window is gone). The framework lock guards the
// listeners, the welcome file and the account name; IsInitialized reads
// without it.
#include <netinet/in.h>

#include <array>
#include <atomic>
#include <functional>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "client/kernel/ConnectionServices.h"
#include "client/kernel/ConnectionState.h"
#include "client/stores/ContactGroupStore.h"
#include "client/stores/ContactStore.h"
#include "client/kernel/MostUsedStore.h"
#include "client/kernel/WaveSound.h"
#include "client/kernel/KernelNotifications.h"
#include "client/kernel/KernelServices.h"
#include "client/kernel/ServerMessageCall.h"
#include "client/kernel/ServerMessageHooks.h"
#include "framework/messaging/CallGroupList.h"
#include "platform/winmsg/WindowMessages.h"
#include "protocol/service/ConnectionServerRelay.h"
#include "protocol/service/EnvelopeChannel.h"
#include "protocol/service/PendingRequests.h"
#include "util/CryptoSession.h"
#include "vtp/Vtp.h"

class CUserServerMessageNG;
class CVerificationServerV2Message;

namespace Zeq::Ng {

struct P2PRecord;
struct MediaInfo;
struct CCallStatistics;
class CCall;
class CCallGroup;
class CP2PSession;
class CClick2Call;

// Init's failing step, in *piStage.
enum EKernelInitStage : int32_t {
    eStageNone = -1,
    eStageEngine = 1,
    eStageResolver = 2,
    eStageKeyContainer = 3,
};

// The codec preferences of the log-on and registration requests.
struct TCodecPreferences
{
    uint32_t auiCodecs[4] = {};
    uint32_t uiOne = 0;
    uint32_t uiUnchanged = 0;
    uint8_t abFlags[4] = {};
};

// What RegisterAccount keeps for the registration request.
struct TRegistrationData
{
    std::string sEmail;
    std::string sFirstName;
    std::string sMiddleName;
    std::string sLastName;
    std::string sFirstPhone;
    std::string sSecondPhone;
    std::string sCity;
    TDate tBirthDate;
    uint8_t uiGender = 0; // 0 unspecified, 1 male, 2 female
    int32_t iCountry = 0;
};

class CUsageStatistics;
class CTimerQueue;

// What StartDirectCall asks for (type 34).
struct TDirectCallRequest
{
    int32_t iSessionType = 0;
    int32_t iSourceValue = 0;
    std::string sSource;
    std::string sDestination;
    bool bDestinationIsContact = false;
    int32_t iValue = 30000;
};

// The reason a log-off request carries.
struct TLogoffReason
{
    int32_t iCode = 0;
    std::string sText;
};

class CKernel : public Zav::IVtp,
                public Session::Outbound::ConnectionServer::IKernelPort,
                private Kernel::IWindowNotifier,
                private ServiceEnvelope::IKernelDispatcher,
                private ServiceEnvelope::IPeerEngine,
                private ServiceEnvelope::IConnectionServerWriter
{
public:
    static constexpr const char* kKeyContainerName = "S6K OakhOjhgme";
    static constexpr const char* kFallbackProductName = "VoipFailed";
    static constexpr uint32_t kInitialHeartbeatMs = 10000;
    static constexpr uint32_t kWebRequestStopWaitMs = 5000;

    explicit CKernel(std::unique_ptr<IKernelServices> pServices);
    ~CKernel() override;
    CKernel(const CKernel&) = delete;
    CKernel& operator=(const CKernel&) = delete;

    // The fourth message number is accepted and not kept. On failure
    // *piStage names the failing step and *piCode its detail.
    bool Init(void* pMainDlg, Platform::HWND hWnd, Platform::UINT uiKernelMsg, Platform::UINT uiCallMsg,
        Platform::UINT uiChatMsg, Platform::UINT uiClick2CallMsg, int32_t* piStage, int32_t* piCode);
    bool IsInitialized() const { return m_bInitialized.load(); }

    // In this order, on the UI thread; each does nothing before Init and
    // after step 7.
    void ShutdownStep1();
    void ShutdownStep2();
    void ShutdownStep3(int32_t iReasonCode, const std::string& sReasonText);
    void ShutdownStep4();
    void ShutdownStep5();
    void ShutdownStep6();
    void ShutdownStep7();

    // False, allocating nothing, when the main window is gone or forgotten.
    bool NotifyUI(uint32_t uiCode);
    // pRecord, when given, is the record the value stands for; the window
    // gets it as the payload.
    bool NotifyUIWithValue(uint32_t uiCode, Platform::LPARAM value, Platform::TPayloadPtr pRecord = nullptr);
    bool NotifyUIRaw(uint32_t uiCode, Platform::LPARAM lParam, Platform::TPayloadPtr pRecord = nullptr);
    // A copy of the message, none for nullptr.
    bool NotifyUIWithMessage(uint32_t uiCode, const CVoipSignalingMessageV2* pMessage);
    bool NotifyUIWithText(uint32_t uiCode, const std::string& sText);
    bool NotifyUIWithTextAndValue(uint32_t uiCode, const std::string& sText, int32_t iValue);
    bool NotifyUIWithInt(uint32_t uiCode, int32_t iValue);

    // A window added twice is registered twice; removing takes its first
    // registration only.
    void RegisterStateListener(bool bAdd, Platform::HWND hWnd, Platform::UINT uiMsg);
    // Each listener whose window exists gets (new state, 0), in registration
    // order; listeners whose window is gone stay registered.
    void NotifyStateListeners(int32_t iNewState);

    void SetCodecMode(int32_t iMode) { m_iCodecMode.store(iMode); }
    int32_t GetCodecMode() const { return m_iCodecMode.load(); }
    void GetCodecPreferences(TCodecPreferences& record) const;

    int32_t GetState() const { return m_iState.load(); }

    // The connection machine. Each takes the framework lock and handles the
    // event completely, nested events included, before it returns.
    void PostEvent(int32_t iEvent);
    void PostEventWithMessage(int32_t iEvent, const CVoipSignalingMessageV2& message);
    void PostEventWithData(int32_t iEvent, const TLogoffReason* pReason);
    void Logon();
    // Ends every call, session and click-to-call first.
    void Logoff(int32_t iCode, const std::string& sText);
    // Every call hangs up (cleanup after 2000 ms), every session ends with
    // the reason; click-to-calls end with it when bEndClick2Calls, else as
    // on a log-off.
    void HangupAllCalls(uint32_t uiReason, bool bEndClick2Calls);
    // The ids of the active calls (states 2 to 12) appended to pIds when
    // given; their count.
    int32_t GetActiveCallIds(std::vector<int32_t>* pIds);
    // Active calls of types 1, 2, 5, 6 and 31.
    int32_t CountRelayedCalls();

    // Call access: the windows know calls, sessions and click-to-calls by
    // their call id (0 to 63), and groups of calls by their group id (65
    // and up), and reach them here. Each operation looks the id up as a
    // call, then as a group, then as a click-to-call, and forwards to the
    // first whose kind the operation takes, or answers with a neutral value
    // (false, 0, -1, empty). The operations that forward to the calls are
    // defined with them (client/calls/KernelCallAccess.cpp); each takes the
    // framework lock.
    CCall* GetCall(int32_t iCallId);
    CP2PSession* GetP2PSession(int32_t iCallId);
    CClick2Call* GetClick2Call(int32_t iCallId);
    CCallGroup* GetCallGroup(int32_t iGroupId);
    // The list owns the groups registered in it.
    CCallGroupList& GetCallGroupList() { return m_callGroups; }
    // 1 call, 2 session, 3 click-to-call, 0 none.
    int32_t GetCallKind(int32_t iCallId);
    // The id of the group the call belongs to; false when it has none.
    bool GetCallGroupId(int32_t iCallId, uint32_t& uiGroupId);
    std::string GetCallStatusText(int32_t iCallId);
    bool GetCallDurationText(int32_t iCallId, std::string& sText);
    bool GetCallStartTimeText(int32_t iCallId, std::string& sText, bool bWithDate);
    int64_t GetCallStartTime(int32_t iCallId);
    bool GetCallChargeText(int32_t iCallId, std::string& sText);
    bool GetCallAlternativeChargeText(int32_t iCallId, std::string& sText);
    bool IsCallActive(int32_t iCallId);
    void ArmAutoAddContact(int32_t iCallId, uint32_t uiIntervalMs);
    int32_t CountConnectedCalls();
    int32_t CountRingingCalls();
    int32_t CountLocallyHeldCalls();
    // The lowest locally held call's id; -1 when none is held.
    int32_t FindLocallyHeldCall();
    // The lowest connected call's id; -1 when none.
    int32_t FindConnectedCall();
    void AnswerCall(int32_t iCallId);
    void HoldCall(int32_t iCallId, bool bHold, bool bAutomatic);
    bool SendCallDtmf(int32_t iCallId, char cDigit);
    void NotifyCallsOfDeviceChange(const std::string& sCapture, const std::string& sPlayout);
    void SetCallName(int32_t iCallId, const std::string& sName);
    std::string GetCallDisplayName(int32_t iCallId);
    bool GetCallNumberAndName(int32_t iCallId, std::string& sNumber, std::string& sName, std::string* pText);
    bool IsCallLocallyHeld(int32_t iCallId);
    bool IsCallRinging(int32_t iCallId, int32_t& iDirection);
    bool IsCallSettingUp(int32_t iCallId, int32_t& iDirection);
    bool IsCallAppendedToHistory(int32_t iCallId);
    bool IsCallConnectedOrHeld(int32_t iCallId);
    bool GetCallSignalLevels(int32_t iCallId, float afLevels[4]);
    int32_t GetCallType(int32_t iCallId);
    int32_t GetCallDirection(int32_t iCallId);
    int32_t GetCallEndCause(int32_t iCallId);
    void CopyCall(int32_t iCallId, CCall& target);
    bool GetCallVoiceStatistics(int32_t iCallId, CCallStatistics& statistics);
    // Up to iCapacity values of the call's echo filter; iCount how many.
    bool GetCallEchoFilter(int32_t iCallId, float* pValues, int32_t iCapacity, int32_t& iCount);
    void SetCallDebugRecording(int32_t iCallId, bool bOn);
    bool IsCallInConference(int32_t iCallId);
    // The lowest id whose call has exactly this name; -1 when none.
    int32_t FindCallByName(const std::string& sName);
    void AddCallToConference(int32_t iCallId);
    void RemoveCallFromConference(int32_t iCallId);
    void GetClick2CallNumbers(int32_t iCallId, std::string& sASide, std::string& sBSide);
    void CopyClick2Call(int32_t iCallId, CClick2Call& target);
    bool GetClick2CallEndCause(int32_t iCallId, int32_t& iEndCause);
    void AcceptP2PSession(int32_t iCallId, uint32_t uiCleanupMs);
    void RejectP2PSession(int32_t iCallId, uint32_t uiReason, uint32_t uiCleanupMs);
    // Only to an active session, as its data message (310).
    bool SendP2PSessionMessage(int32_t iCallId, CVoipSignalingMessageV2& message);
    void EndP2PSession(int32_t iCallId, uint32_t uiReason);
    // The peer's display name, else its user name.
    bool GetP2PSessionPeerName(int32_t iCallId, std::string& sName);
    uint32_t GetP2PSessionKind(int32_t iCallId);
    void GetP2PSessionEndInfo(int32_t iCallId, uint32_t& uiReason, uint32_t& uiSide);
    void ReleaseP2PSessionLink(int32_t iCallId);
    bool GetCallOtherPartyName(int32_t iCallId, std::string& sName);
    // An incoming call still setting up that the user ends with reason 1
    // tells the caller 2 while another call is connected, else 24 when the
    // caller runs 2.7.238 or later; a click-to-call ends with the reason.
    void EndCall(int32_t iCallId, const std::string& sText, uint32_t uiReason, uint32_t uiCleanupMs);
    // Releases the id and deletes its call or click-to-call. The id leaves
    // its group; a group left empty is deleted and its id goes to iGroupId,
    // else -1.
    void DeleteCall(int32_t iCallId, int32_t& iGroupId);
    // At the exit, once the window and the timers are gone: the calls and
    // click-to-calls still waiting for their clean-up would never get it.
    // Each is deleted without an end of its own (its voice engine's
    // threads go with it).
    void DeleteLeftCalls();

    // Defined with the kernel: while logged on, the engine's connection
    // method, public address and port, and on TCP its proxy; else method 0,
    // empty texts, no proxy, port 0.
    void GetNatInfo(uint32_t& uiMethod, std::string& sPublicAddress, bool& bViaProxy, std::string& sProxy,
        uint16_t& uiPort);
    uint32_t GetCallIdCount();
    // Frees the id in the engine and tells the machine a session ended.
    void ReleaseCallId(int32_t iCallId);
    void Relogon(int32_t iCode, const std::string& sText);
    void Reconnect();
    bool IsLoggedOff() const;
    // Between NULL and LOGGED_ON, or in NULL waiting to try again.
    bool IsConnecting();
    bool IsVtpUp() const { return m_bVtpUp; }
    bool IsVtpDroppedWhileConnecting() const { return m_bVtpDroppedWhileConnecting; }
    bool IsNatOk() const { return m_bNatOk; }
    void SetConnectionServerAddressText(const std::string& sText);
    std::string GetConnectionServerAddressText() const;
    int32_t GetReconnectCount() const;
    // The stage of the next ReConnect back-off; bClosesGroup when the
    // attempt ends a group of three.
    int32_t GetReconnectStage(bool& bClosesGroup) const;
    // Starts ReConnect when in NULL.
    void ScheduleReconnect();
    // Answers to the requests of the machine (account messages).
    void SetSilentRelogon(bool bSilent) { m_bSilentRelogon = bSilent; }
    void SetRegistrationRequested(bool bRequested) { m_bRegistrationRequested = bRequested; }
    bool IsRegistrationRequested() const { return m_bRegistrationRequested; }
    // The heartbeat answer re-arms the Heartbeat timer with every server send.
    void SetHeartbeatRearm(bool bRearm) { m_bHeartbeatRearm = bRearm; }
    // Whether Ctrl is held at this moment; the user interface sets it.
    void SetControlKeyQuery(std::function<bool()> query) { m_controlKeyQuery = std::move(query); }
    // The main window's power handler marks a suspend.
    static void SetSystemSuspended(bool bSuspended);

    // The kernel's timers; called with the framework lock held.
    void StartTimer(uint32_t uiTimer);
    void StopTimer(uint32_t uiTimer);
    bool IsTimerSet(uint32_t uiTimer);
    // The method for the next attempt, given to the engine.
    void SelectConnectionMethod();
    void ApplyHeartbeatInterval(const CVoipSignalingMessageV2& answer);

    // Reports into the machine.
    void OnInternetOk();
    void OnInternetNotOk();
    void OnWebConfigLoaded();
    void OnWebConfigChanged();
    void OnWebConfigFailed();
    void OnSessionStopped();
    // Built-in sound member 1 to 13; nullptr for any other member.
    const CWaveSound* GetSound(uint32_t uiMember) const;
    CMostUsedStore& GetMostUsedStore() { return m_mostUsedStore; }
    bool IsLoggedOn() const { return GetState() == LOGGED_ON; }
    // The current account's user name while logged on, else empty.
    std::string GetLoggedOnUserName() const;
    // The signed-in user's own welcome message in the data folder; sPath is
    // set also when the file is missing. False when not logged on or the
    // user name cannot be a file name.
    bool GetWelcomeMessageFile(std::string& sPath) const;

    // Every V2 message leaves here: session id, user name and sequence
    // number stamped, encrypted but for the key exchange, handed to the
    // engine with 18 bytes of room. uiMode is the engine's send mode and
    // comes back as the mode used; pCall is the call the message is about.
    // False when the message does not encode or the engine refuses it.
    // Takes the framework lock.
    bool SendToServer(CVoipSignalingMessageV2& message, uint32_t& uiMode, IServerMessageCall* pCall = nullptr,
        int32_t iCallId = -1);

    // Requests to the connection server; each builds one message and sends
    // it with mode 1. Called with the framework lock held.
    // The public key blob of the kernel's key container; nothing is sent
    // without it. Restarts the sequence numbers.
    bool SendKeyExchange();
    // -1 leaves the interval out.
    bool SendHeartbeat(int32_t iIntervalMs);
    bool SendLogoff();
    bool SendLogoff(uint32_t uiReasonCode, const std::string& sReasonText);
    bool SendMissingIEError();
    bool SendHeartbeatIntervalAck(int32_t iIntervalMs);
    // The own status, second field 0.
    bool SendUserStatus(uint16_t uiStatus);
    bool SendDeleteContact(const std::string& sUserName);
    bool SendRenameContact(const std::string& sUserName, const std::string& sDisplayName, int32_t iKind);
    bool SendDisplayPictureChecksum(int32_t iChecksum);
    bool SendType133();
    bool SendType803();
    bool SendType10000();

    // The log-on (1) after the key exchange: the account's password, status
    // from "-status:", silent when bSilent or "logonsilent", the machine's
    // values, and the own picture's checksum.
    bool SendLogon(bool bSilent);
    // The registration (3) of the data RegisterAccount kept.
    bool SendRegistration();
    // 5; no QueryIdV1 for query id 0.
    bool SendAddContact(const TContact& contact, int32_t iQueryId);
    bool SendModifyContact(const TContact& contact);
    bool SendSearch(const CVoipSignalingMessageV2::IESearchInfoV2& search, int32_t iQueryId);
    bool SendSearchV3(const CVoipSignalingMessageV2::IESearchInfoV3& search, int32_t iQueryId);
    // The own profile (9) into a message; the message is not sent.
    void FillProfileMessage(const TContact& profile, CVoipSignalingMessageV2& message);
    bool SendContactDetails(const std::string& sUserName, const TContact& contact);
    // Both texts are wiped once sent, whether the send worked or not.
    bool SendChangePassword(std::string& sNewPassword, std::string& sOldPassword);
    // The client information (20): the local date and time of tNow and the
    // usage counters.
    bool SendClientInfo(const CUsageStatistics& statistics, std::time_t tNow);
    bool SendClientStats(const CVoipSignalingMessageV2::IEAutoModifyContactStatsV1& stats);
    bool SendType21(const std::string& sEmail);
    bool SendMailRequestMessage(const CVoipSignalingMessageV2::IEMailRequestV1& mail);
    // 23: one message per owner, listing the names the contact store knows.
    void SendUserInfoList(const std::vector<std::string>& owners, const std::vector<std::string>& names);
    bool SendAddContactGroup(const TContactGroup& group, int32_t iQueryId);
    bool SendDeleteContactGroup(const TContactGroup& group);
    bool SendModifyContactGroup(const TContactGroup& group);
    bool SendChangeContactGroup(const TContact& contact);
    // 602; nothing for an empty text.
    bool SendQueuedMessage(const std::string& sText, const TDateTime& tWhen, uint16_t uiValue);
    bool SendQueuedMessageAck(int32_t iMessageId);

    // The request API. Each takes the framework lock (SendRequest,
    // CancelRequest and the verification requests rely on the caller's) and
    // does nothing, or returns false, unless logged on. Answers with a query
    // id go to the window as (query id << 16, owned copy of the message).
    bool AddContact(Platform::HWND hWnd, Platform::UINT uiMsg, uint16_t& uiQueryId, const TContact& contact);
    // The stored contact, sent as it is; nothing when it is not stored.
    void ModifyContact(const std::string& sUserName, uint32_t uiKind);
    // Approves the stored contact's request to see the user: it becomes an
    // offline (2) contact and goes to the service as modified. Nothing
    // unless logged on and stored.
    void AcceptContactRequest(const std::string& sUserName, uint32_t uiKind);
    // Marked offline (2) until the server confirms the removal.
    void DeleteContact(const TContact& contact);
    void UpdateContactDetails(const std::string& sUserName, const TContact& contact);
    void ChangeContactGroup(const TContact& contact);
    bool AddContactGroup(Platform::HWND hWnd, Platform::UINT uiMsg, uint16_t& uiQueryId, const TContactGroup& group);
    void ModifyContactGroup(int32_t iNumber);
    void DeleteContactGroup(const TContactGroup& group);
    void UpdateProfile(const TContact& profile);
    void SetUserStatus(uint16_t uiStatus);
    // Every answer until cancelled.
    bool SearchUsers(Platform::HWND hWnd, Platform::UINT uiMsg, uint16_t& uiQueryId,
        const CVoipSignalingMessageV2::IESearchInfoV2& search);
    bool SearchUsersV3(Platform::HWND hWnd, Platform::UINT uiMsg, uint16_t& uiQueryId,
        const CVoipSignalingMessageV2::IESearchInfoV3& search);
    // Both texts are wiped, also when nothing is sent. The answer (114)
    // goes to the window; waiting for it ends after 30 s.
    bool ChangePassword(Platform::HWND hWnd, Platform::UINT uiMsg, std::string& sNewPassword, std::string& sOldPassword);
    bool SendType21Request(Platform::HWND hWnd, Platform::UINT uiMsg, const std::string& sEmail);
    void SendMailRequest(Platform::HWND hWnd, Platform::UINT uiMsg, const CVoipSignalingMessageV2::IEMailRequestV1& mail);
    void CancelMailRequest();
    // In any state: keeps the data and posts REGISTER; the window (none
    // allowed) gets the answer.
    void RegisterAccount(Platform::HWND hWnd, Platform::UINT uiMsg, const TRegistrationData& data);
    bool StartDirectCall(Platform::HWND hWnd, Platform::UINT uiMsg, uint16_t& uiQueryId, const TDirectCallRequest& request);
    // Registers iAnswers answers (-1: any number) and sends the message
    // with its QueryIdV1.
    bool SendRequest(Platform::HWND hWnd, Platform::UINT uiMsg, uint16_t& uiQueryId, CVoipSignalingMessageV2& message,
        int32_t iValue, int32_t iAnswers);
    bool IsRequestPending(uint16_t uiQueryId);
    bool CancelRequest(uint16_t uiQueryId);
    // 806 to the verification server, 40 to the user server.
    bool SendVerificationServerRequest(
        CVerificationServerV2Message& request, uint16_t& uiId, Kernel::IVerificationServer* pCallback);
    bool SendVerificationServerRequest2(
        CUserServerMessageNG& request, uint16_t& uiId, Kernel::IVerificationServer* pCallback);
    bool CancelVerificationRequest(uint16_t uiId);
    // Where the verification tasks register their requests.
    Kernel::CPendingRequests& GetPendingRequests() { return m_pending; }

    // From the log-on, registration and profile answers.
    std::string GetOwnDisplayName() const { return m_sOwnDisplayName; }
    std::string GetOwnEmail() const { return m_sOwnEmail; }
    // The log-on answer's key; its first 16 bytes key relayed calls' media.
    const std::vector<uint8_t>& GetMediaKey() const { return m_mediaKey; }
    // The session key blob of the key-exchange answer, which the calls
    // import into their own sessions of the same key container.
    const std::vector<uint8_t>& GetSessionKeyBlob() const { return m_sessionKeyBlob; }
    // The WAN the transport last reported, -1 for none.
    int32_t GetPreferredWan() const { return m_iPreferredWan.load(); }
    // Product version, adapter address and public key text, each left out
    // when it cannot be had.
    void AddMachineValues(CVoipSignalingMessageV2& message);
    bool GetHeartbeatRearm() const { return m_bHeartbeatRearm; }
    bool GetSilentRelogon() const { return m_bSilentRelogon; }

    // Session::Outbound::ConnectionServer::IKernelPort
    bool SendServerMessage(CVoipSignalingMessageV2& message) override;
    uint64_t GetTickCountMs() override;
    uint32_t GetSessionId() override;
    std::string GetCallerIdForCalls() override;
    void GetOwnVersion(uint32_t& uiMajor, uint32_t& uiMinor, uint32_t& uiBuild) override;

    CContactStore& GetContactStore() { return m_contacts; }
    CContactGroupStore& GetContactGroupStore() { return m_groups; }

    // Sends type 501 for the user looked for; the answer goes to the window
    // and message given here, matched by the returned GUID text (empty when
    // nothing was sent).
    std::string SendSessionRequest(const std::string& sUserName, Platform::HWND hWnd, Platform::UINT uiMsg);

    // Routes a received message: a WindowMsgV1 answer to its requester, a
    // call's, session's or click-to-call's message to the owner of its call
    // id, a set-up from a peer to the incoming-session factory, anything else
    // to the account-message handler.
    void DispatchServerMessage(int32_t iCallId, CVoipSignalingMessageV2& message);
    // Not owned; nullptr removes.
    void SetIncomingSessionFactory(IIncomingSessionFactory* pFactory) { m_pSessionFactory = pFactory; }
    void SetAccountMessageHandler(IAccountMessageHandler* pHandler) { m_pAccountHandler = pHandler; }
    // One envelope from the transport's connection-server session, on the
    // transport's thread; decoded and dispatched under the framework lock.
    void OnMessage(const uint8_t* pData, uint32_t uiLength);
    // The engine holds the kernel's session key: encrypted messages from the
    // server are decrypted with it.
    void SetServerCipherActive(bool bActive) { m_bServerCipher = bActive; }

    // A heartbeat answer arrived since the flag was last cleared.
    bool WasHeartbeatAnswered() const { return m_bHeartbeatAnswered; }
    void ClearHeartbeatAnswered() { m_bHeartbeatAnswered = false; }

    void SetSessionId(uint32_t uiSessionId) { m_uiSessionId = uiSessionId; }

    uint32_t GetHeartbeatInterval() const { return m_uiHeartbeatInterval.load(); }
    Platform::HWND GetMainWindow() const { return m_hWnd.load(); }
    Platform::UINT GetCallMessage() const { return m_uiCallMsg.load(); }
    Platform::UINT GetChatMessage() const { return m_uiChatMsg.load(); }
    CCryptoSession& GetCryptoSession() { return m_cryptoSession; }

    // Zav::IVtp: the transport's reports, for the connection machine.
    void VtpUp(int iMeasuredProxyDelayMs) override;
    void VtpDown() override;
    void VtpDown(const std::string& sReason) override;
    void ProxyWantsToStop() override;
    void PreferredWan(int iPreferredWanToUse) override;

    // The engine's, the resolver's and the timer queue's callbacks, with the
    // kernel as user data.
    static void OnCallEvent(void* pUser, const P2PRecord& record);
    static void OnUserNotification(void* pUser, uint32_t uiKind, int32_t iCallId, const uint8_t* pData,
        uint32_t uiLength, bool bDirect, uint32_t uiCodec, uint16_t uiSequence, uint32_t uiServerFlag);
    static void OnCallData(void* pUser, uint32_t uiMessage, int32_t iCallId, const MediaInfo& media);
    static void OnNetworkState(void* pUser, uint32_t uiMessage, const char* pszDescription, uint32_t uiLength);
    static void OnHeartbeatIntervalChanged(void* pUser, uint32_t uiMessage, uint32_t uiHeartbeatMs);
    static void OnServerAddress(void* pContext, const char* pszName, int iFailed, const sockaddr_in& address);
    static void OnTimer(uintptr_t uiUserData);

private:
    friend class CKernelTesting;

    struct TStateListener
    {
        Platform::HWND hWnd;
        Platform::UINT uiMsg;
    };

    // Takes the framework lock and lets it go, so a step starts only when no
    // other thread is inside the kernel; then whether there is work to do.
    bool BeginShutdownStep() const;
    bool Post(uint32_t uiCode, Platform::LPARAM lParam, Platform::TPayloadPtr pPayload);
    bool HasWindow() const;

    std::unique_ptr<IKernelServices> m_pServices;
    CCryptoSession m_cryptoSession;
    void* m_pMainDlg = nullptr;
    std::atomic<Platform::HWND> m_hWnd {Platform::kNoWindow};
    std::atomic<Platform::UINT> m_uiKernelMsg {0};
    std::atomic<Platform::UINT> m_uiCallMsg {0};
    std::atomic<Platform::UINT> m_uiChatMsg {0};
    std::atomic<bool> m_bInitialized {false};
    std::atomic<int32_t> m_iState {NULL_STATE};
    std::array<CWaveSound, std::size(kBuiltInSoundIds)> m_sounds;
    CMostUsedStore m_mostUsedStore;
    std::atomic<int32_t> m_iCodecMode {0};
    std::atomic<uint32_t> m_uiHeartbeatInterval {0};
    bool SendSimple(uint32_t uiType);
    bool Send(CVoipSignalingMessageV2& message);
    // The values that several requests share.
    // A version that cannot be read is reported for the named request
    // (nullptr: not reported).
    void AddProductVersion(CVoipSignalingMessageV2& message, const char* pszRequest);
    void AddAdapterAddress(CVoipSignalingMessageV2& message);
    void AddPublicKeyText(CVoipSignalingMessageV2& message);
    void AddPrivateAddress(CVoipSignalingMessageV2& message);
    static void AddProductInfo(CVoipSignalingMessageV2& message);
    static void AddQevInfo(CVoipSignalingMessageV2& message);
    void AddCodecPreferences(CVoipSignalingMessageV2& message) const;
    void AddOwnPictureChecksum(CVoipSignalingMessageV2& message);
    void OnEngineRecord(uint32_t uiKind, int32_t iCallId, const uint8_t* pData, uint32_t uiLength, uint32_t uiCodec,
        uint16_t uiSequence, uint32_t uiServerFlag);

    // ServiceEnvelope::IKernelDispatcher
    void Dispatch(CVoipSignalingMessageV2& message, int32_t iCallId) override;
    void OnDecodeFailure(CVoipSignalingMessageV2& message, const uint8_t* pData, uint32_t uiLength) override;
    void ReceiveNotification(const CUserNotificationClientMessage& notification) override;
    void Trace(const std::string& sText) override;
    // ServiceEnvelope::IPeerEngine
    bool HasSessionCipher() override { return m_bServerCipher; }
    void Decrypt(uint8_t* pData, uint32_t uiLength) override;
    bool SendRecord(const uint8_t* pData, uint32_t uiLength, uint8_t uiRecordType, bool bEncrypt,
        int32_t iCallId) override;
    // ServiceEnvelope::IConnectionServerWriter: the engine, not the kernel,
    // writes to the session, so nothing arrives here.
    void Write(const uint8_t* pData, uint32_t uiLength) override;
    void DeliverWindowMessage(const CVoipSignalingMessageV2& message);
    // Kernel::IWindowNotifier
    bool IsWindow(uint32_t hWindow) override;
    bool IsWindowVisible(uint32_t hWindow) override;
    bool SendNotify(uint32_t hWindow, uint32_t uiMessage, uint32_t uiWParam,
        std::unique_ptr<CVoipSignalingMessageV2> pMessage) override;
    // Account messages (KernelAccountMessages.cpp).
    void HandleKeyExchangeAnswer(const CVoipSignalingMessageV2& message);
    void HandleHeartbeatAnswer(const CVoipSignalingMessageV2& message);
    void HandleAccountMessage(CVoipSignalingMessageV2& message, uint64_t uiNowMs);
    void HandleContactStatus(const CVoipSignalingMessageV2& message);
    void HandleProfileChange(const CVoipSignalingMessageV2& message, bool bOk);
    void StoreReceivedContact(const TContact& contact);
    void StoreReceivedGroup(const TContactGroup& group);
    void UpdatePictureChecksum(TContact& contact, const CVoipSignalingMessageV2& message);
    static std::string ContactErrorText(const CVoipSignalingMessageV2& message);
    void PostPopup(const std::string& sText);
    bool RegisterQuery(Platform::HWND hWnd, Platform::UINT uiMsg, uint16_t& uiQueryId,
        CVoipSignalingMessageV2& message, int32_t iValue, int32_t iAnswers);
    bool RegisterAndSend(Platform::HWND hWnd, Platform::UINT uiMsg, uint16_t& uiQueryId,
        CVoipSignalingMessageV2& message, int32_t iValue, int32_t iAnswers);
    void SetPendingWindow(Platform::HWND hWnd, Platform::UINT uiMsg);
    // The first server version whose answers re-arm the heartbeat.
    static constexpr std::array<int32_t, 3> kRearmVersion {1, 0, 1};
    Kernel::CPendingRequests m_pending {*this};
    std::vector<uint8_t> m_mediaKey;
    std::vector<uint8_t> m_sessionKeyBlob;
    std::atomic<int32_t> m_iPreferredWan {-1};
    std::string m_sOwnDisplayName;
    std::string m_sOwnEmail;
    bool m_bEmailRequestPending = false;
    void HandleServerMessage(CVoipSignalingMessageV2& message);

    struct TSessionRequest
    {
        std::string sGuid;
        Platform::HWND hWnd;
        Platform::UINT uiMsg;
    };
    // Kept for answers; the oldest goes once kMaxSessionRequests wait.
    static constexpr size_t kMaxSessionRequests = 64;
    std::vector<TSessionRequest> m_sessionRequests;
    IIncomingSessionFactory* m_pSessionFactory = nullptr;
    IAccountMessageHandler* m_pAccountHandler = nullptr;
    bool m_bHeartbeatAnswered = true;
    bool m_bServerCipher = false;
    ServiceEnvelope::CEnvelopeChannel m_channel {*this, *this, *this};

    // The connection machine (KernelConnection.cpp, KernelConnectionTimers.cpp).
    void HandleEvent(int32_t iEvent, const CVoipSignalingMessageV2* pMessage, const TLogoffReason* pReason);
    bool HandleInState(int32_t iEvent, const CVoipSignalingMessageV2* pMessage, const TLogoffReason* pReason);
    bool HandleNull(int32_t iEvent);
    bool HandleCheckingInternet(int32_t iEvent);
    bool HandleConnecting(int32_t iEvent);
    bool HandleVtpStep(int32_t iEvent);
    bool HandleLoggingOn(int32_t iEvent, const CVoipSignalingMessageV2* pMessage);
    bool HandleRegistering(int32_t iEvent, const CVoipSignalingMessageV2* pMessage);
    bool HandleLoggedOn(int32_t iEvent, const CVoipSignalingMessageV2* pMessage, const TLogoffReason* pReason);
    bool HandleLoggingOff(int32_t iEvent);
    void SetState(int32_t iState, const CVoipSignalingMessageV2* pMessage = nullptr, int32_t iReason = 0);
    void ToNull(int32_t iReason = 0) { SetState(NULL_STATE, nullptr, iReason); }
    void Retry();
    void HeartbeatOff();
    void CloseConnectionServerSession();
    void CancelTransport();
    void RestartVtp();
    void NoteFailure();
    void LogOnOrRegister();
    void SendAttemptKeyExchange();
    void StartReCheckInternet();
    void StartConnect();
    void ContinueConnecting();
    void VtpBranch();
    void ResolveConnectionServer(const int32_t* piIndex);
    bool StartConnectionServerSession();
    void CheckServerTimeoutReport();
    void OnKernelTimer(uint32_t uiTimer);
    void HeartbeatTick();
    // Over VTP only a time-out ends a wait for the server's answer.
    void WatchVtpResponse(int32_t iNewState);
    void ChangeHeartbeatInterval(uint32_t uiIntervalMs);
    void OnAddressResult(int iResult, const sockaddr_in& address);
    bool IsVtpMethod();
    // A copy to the window of the pending operation, when it exists.
    void DeliverToPendingWindow(const CVoipSignalingMessageV2& message);
    void ArmTimer(uint32_t uiTimer, uint32_t uiIntervalMs, bool bRepeat);

    IConnectionServices& m_connection;
    int32_t m_iReconnectAttempts = -1;
    uint32_t m_uiReCheckInternetCounter = 0;
    bool m_bVtpUp = false;
    bool m_bVtpDroppedWhileConnecting = false;
    bool m_bServerAddressSet = false;
    bool m_bNatOk = false;
    // The key exchange of this connection attempt went out.
    bool m_bKeyExchangeSent = false;
    bool m_bNatTestInterrupted = false;
    bool m_bRegistrationRequested = false;
    bool m_bSilentRelogon = false;
    bool m_bHeartbeatRearm = false;
    TLogoffReason m_logoffReason;
    int64_t m_iLoggedOnMs = 0;
    std::string m_sConnectionServerAddress;
    std::string m_asServer[2];
    int32_t m_iServerPort = -1;
    sockaddr_in m_serverAddress {};
    std::function<bool()> m_controlKeyQuery;
    // For the report after a lost log-on.
    uint32_t m_uiHeartbeatFailTick = 0;
    uint32_t m_uiHeartbeatIntervalAtFail = 0;
    int64_t m_iOnlineAtFailMs = 0;

    CContactStore m_contacts;
    CContactGroupStore m_groups;
    CCallGroupList m_callGroups;
    TRegistrationData m_registration;
    uint32_t m_uiSessionId = 0;
    uint32_t m_uiSequenceNumber = 0;
    // The connection server in use; -1 none.
    int32_t m_iConnectionServerIndex = -1;
    std::vector<TStateListener> m_listeners;
};

// The process-wide kernel over the program's real services.
CKernel& GetKernel();

} // namespace Zeq::Ng
