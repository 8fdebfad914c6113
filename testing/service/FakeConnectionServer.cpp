/*
 * Plays the server end of the signaling protocol for tests, with accounts and client states held
 * in memory. OnRecord decrypts, decodes and logs a client's record and Handle picks the handler by
 * message type; replies go back through Answer, which numbers, encodes and encrypts them for the
 * callback given at construction. A client exchanges keys first and then logs on or registers, and
 * both ways end in LogOn, which sends the profile, contacts, statuses and balance. Handlers share
 * the client and account maps without a lock of their own; only the log has one.
 */
#include "testing/service/FakeConnectionServer.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "countries/NumberPrefix.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "testing/service/FakeServerMessages.h"
#include "testing/service/ServiceSessionKey.h"
#include "util/CryptoSession.h"
#include "util/EncodedSms.h"
#include "util/SecureRandom.h"

namespace Zeq::Testing {

namespace {

using CMessage = CVoipSignalingMessageV2;

constexpr uint32_t kServerProcess = 2;
constexpr uint16_t kOnline = 3;
constexpr uint16_t kOffline = 2;
constexpr uint16_t kUnitMilliseconds = 2;
constexpr uint16_t kResultOk = 1;
// The registration answer uses the same number for a taken name, so a result code has a meaning
// only together with its message type.
constexpr uint16_t kResultWrongPassword = 2;
constexpr uint16_t kResultVersionRefused = 15;
// A registration's name that belongs to an account already.
constexpr uint16_t kResultNameTaken = 2;
constexpr uint16_t kResultUnknownUser = 4;
constexpr size_t kMediaKeyBytes = 16;
constexpr uint16_t kUsernameElement = 2;
// Two bytes of id and two of length; the length field itself counts the value alone.
constexpr size_t kElementHead = 4;

// Cuts one element out of an encoded record (flag byte, then elements of
// id, length and value, all big-endian): the encoder itself refuses a
// message that lacks what its type requires.
void DropElement(std::vector<uint8_t>& record, uint16_t uiId)
{
    // Starts behind the flag byte and goes on only while a whole element head is left, so the four
    // bytes read below lie inside the record.
    for (size_t i = 1; i + kElementHead <= record.size();) {
        const uint16_t uiElement = static_cast<uint16_t>(record[i] << 8 | record[i + 1]);
        // For example, the bytes 00 02 00 05 give id 2 and a length of 4 + 5 = 9, so the next
        // element starts nine bytes further on.
        const size_t uiLength = kElementHead + static_cast<size_t>(record[i + 2] << 8 | record[i + 3]);
        if (uiElement == uiId) {
            // A length that runs past the end is cut to the end of the record. Only the first
            // element with this id goes.
            record.erase(record.begin() + static_cast<long>(i), record.begin() + static_cast<long>(std::min(i + uiLength, record.size())));
            return;
        }
        // The step is at least the four bytes of the head, so the walk ends even when an element
        // has an empty value.
        i += uiLength;
    }
}

// The elements the log shows.
std::string Elements(const CMessage& message)
{
    std::string sText = message.Dump();
    // One record, one line.
    std::replace(sText.begin(), sText.end(), '\n', ' ');
    // Each part below is added only if its element is present, so a missing word in the log line
    // means that the client did not send it.
    if (message.HasReasonV1)
        sText += " reason " + std::to_string(message.ReasonV1.uiReasonCode) + " " + message.ReasonV1.sReasonText;
    if (message.HasUserstatusV2)
        sText += " status " + std::to_string(message.UserstatusV2.uiStatus) + " " + std::to_string(message.UserstatusV2.bFlag);
    if (message.HasHeartbeatIntervalV1)
        sText += " interval " + std::to_string(message.HeartbeatIntervalV1.uiUnit) + " "
            + std::to_string(message.HeartbeatIntervalV1.iValue);
    if (message.HasUsernameV1)
        sText += " user " + message.UsernameV1.sUsername;
    if (message.HasResultV1)
        sText += " result " + std::to_string(message.ResultV1.uiResultCode);
    if (message.HasCallIdV1)
        sText += " call " + std::to_string(message.CallIdV1.bFlag) + "/" + std::to_string(message.CallIdV1.iCallId);
    if (message.HasDestinationV1)
        sText += " destination " + message.DestinationV1.sNumber;
    if (message.HasEndCauseV1)
        sText += " cause " + std::to_string(message.EndCauseV1.uiEndCause) + " " + message.EndCauseV1.sText;
    if (message.HasResponseRequiredV1)
        sText += " response required";
    if (message.HasDtmfInfoV1)
        sText += " dtmf " + message.DtmfInfoV1.sText;
    if (message.HasUseP2PProxyV1)
        sText += " through the proxy";
    return sText;
}

// Status and picture notices carry the user's picture sum once it is known.
void AddPictureSum(CVoipSignalingMessageV2& message, bool bKnown, int32_t iSum)
{
    // The flag follows bKnown both ways: an unknown sum also clears a flag that was set before.
    message.HasDisplayPictureChecksumV1 = bKnown;
    message.DisplayPictureChecksumV1.iChecksum = iSum;
}

} // namespace


// Answer runs the callback directly, at times from inside a loop over m_clients. The callback must
// therefore not add or remove clients, for example by calling OnClientGone.
CFakeConnectionServer::CFakeConnectionServer(TSend send)
    : m_send(std::move(send))
{
}

CFakeConnectionServer::~CFakeConnectionServer() = default;

bool CFakeConnectionServer::Init(const std::string& sKeyContainer)
{
    m_sKeyContainer = sKeyContainer;
    // The probe only shows that the container opens and has an exchange key; it is gone on return.
    // KeyExchange opens a session per client later, from the stored container name.
    Ng::CCryptoSession probe;
    return probe.AcquireContext(sKeyContainer) && probe.EnsureExchangeKey();
}

void CFakeConnectionServer::AddAccount(TFakeAccount account)
{
    // The name is copied before the account is moved from. An account that already has this name
    // is replaced.
    const std::string sName = account.sUserName;
    m_accounts[sName] = std::move(account);
}

void CFakeConnectionServer::SetScript(EScript eScript)
{
    // Scripts that alter a heartbeat's answer last for one heartbeat and then fall back to Normal.
    // Silent and SilentRegistration are not reset by the handlers here and hold until another
    // script is set.
    m_eScript = eScript;
}

std::vector<std::string> CFakeConnectionServer::TakeLog()
{
    std::lock_guard lock(m_logLock);
    // Taking the lines and emptying the log happen under one lock, so a line noted meanwhile is
    // neither lost nor handed out twice.
    return std::exchange(m_log, {});
}

void CFakeConnectionServer::Note(const std::string& sLine)
{
    std::lock_guard lock(m_logLock);
    m_log.push_back(sLine);
}

bool CFakeConnectionServer::IsLoggedOn(const std::string& sUserName) const
{
    for (const auto& [client, pState] : m_clients) {
        // Logon stores the name even when it refuses the client, so the name alone proves nothing
        // and the flag must be checked too.
        if (pState->bLoggedOn && pState->sUserName == sUserName)
            return true;
    }
    return false;
}

// The pointer leads into m_accounts, so later changes to the account show through it. Null means
// that there is no such account.
const TFakeAccount* CFakeConnectionServer::FindAccount(const std::string& sUserName) const
{
    auto it = m_accounts.find(sUserName);
    return it == m_accounts.end() ? nullptr : &it->second;
}

// Both accounts must exist and each must list the other. If alice lists bob but bob does not list
// alice, the result is false in either order of arguments.
bool CFakeConnectionServer::AreMutual(const std::string& sUserName, const std::string& sOther) const
{
    const auto lists = [this](const std::string& sOwner, const std::string& sName) {
        const TFakeAccount* pAccount = FindAccount(sOwner);
        return pAccount != nullptr
            && std::find(pAccount->contacts.begin(), pAccount->contacts.end(), sName) != pAccount->contacts.end();
    };
    return lists(sUserName, sOther) && lists(sOther, sUserName);
}

// Writes client only when a match is found; on null it keeps the caller's value.
CFakeConnectionServer::TClientState* CFakeConnectionServer::FindLoggedOn(const std::string& sUserName, TClient& client)
{
    for (auto& [id, pState] : m_clients) {
        if (pState->bLoggedOn && pState->sUserName == sUserName) {
            client = id;
            return pState.get();
        }
    }
    return nullptr;
}

void CFakeConnectionServer::OnClientGone(TClient client)
{
    // A client that never sent a record, or is gone already, has no entry, and the call does
    // nothing.
    auto it = m_clients.find(client);
    if (it == m_clients.end())
        return;
    // Contacts are told and calls dropped while the state still exists; the erase comes last
    // because it destroys the state used here.
    if (it->second->bLoggedOn)
        TellContacts(*it->second, kOffline);
    DropCallsOf(client);
    m_clients.erase(it);
}

void CFakeConnectionServer::OnRecord(TClient client, const uint8_t* pData, uint32_t uiLength, bool bThroughProxy)
{
    // The first byte is read below as the flag byte, so an empty record must stop here.
    if (uiLength == 0)
        return;
    // The first record creates the client's state, before any key or log-on. Later records find
    // the same state again.
    auto& pState = m_clients[client];
    if (!pState)
        pState = std::make_unique<TClientState>();
    // Renewed with every record, so it tells which way the latest one came.
    pState->bThroughProxy = bThroughProxy;
    // Decryption works in place, so it needs a copy that may be written.
    std::vector<uint8_t> record(pData, pData + uiLength);
    const bool bEncrypted = CMessage::IsEncrypted(record[0]);
    if (bEncrypted) {
        // Nothing to decrypt with before the key exchange.
        if (!pState->bKeyed || !pState->pCipher->Decrypt(record.data() + 1, uiLength - 1, true, 0))
            return;
    }
    CMessage message;
    const bool bDecoded = message.Decode(kServerProcess, record.data(), uiLength, true);
    // The longest head has 59 characters: 20 for the client, 10 for the type, 11 for the sequence,
    // one for the flag and 17 of fixed text. A first heartbeat of client 1 gives "1 type 2 seq 0
    // enc 1 ".
    char szHead[96];
    std::snprintf(szHead, sizeof szHead, "%llu type %u seq %d enc %d ", static_cast<unsigned long long>(client),
        message.Header.uiMessageType, message.Header.iSequenceNumber, bEncrypted ? 1 : 0);
    {
        std::lock_guard lock(m_logLock);
        // Logged before Handle runs, so the record's line stands ahead of whatever its handler
        // notes. Undecodable and unanswered records are logged as well.
        m_log.push_back(szHead + (bDecoded ? Elements(message) : std::string("undecodable")));
    }
    if (bDecoded && m_eScript != EScript::Silent)
        Handle(client, *pState, message);
}

void CFakeConnectionServer::Handle(TClient client, TClientState& state, CVoipSignalingMessageV2& message)
{
    CMessage answer;
    answer.HasHeader = true;
    // Checked before the type: a record marked as belonging to a call goes to the peer whatever
    // its type is.
    if (message.Header.bForCall) {
        ForwardToPeer(client, state, message);
        return;
    }
    switch (message.Header.uiMessageType) {
    case 203:
        KeyExchange(client, state, message);
        return;
    case 1:
        Logon(client, state, message);
        return;
    case 3:
        Register(client, state, message);
        return;
    case 11:
        ChangePassword(client, state, message);
        return;
    case 2: {
        // The script is copied because m_eScript may be reset below while the choice of the answer
        // still depends on the old value.
        const EScript eScript = m_eScript;
        if (eScript == EScript::MissingElement) {
            m_eScript = EScript::Normal;
            answer.Header.uiMessageType = 102;
            SetResult(answer, kResultOk);
            // The heartbeat itself is answered properly. The faulty record is the status message
            // after it, from which Answer cuts the user name once it is encoded.
            Answer(client, state, answer);
            CMessage status = StatusMessage(state.sUserName, kOnline);
            Answer(client, state, status, kUsernameElement);
            return;
        }
        if (eScript == EScript::LoggedOnElsewhere || eScript == EScript::MissingElementError) {
            m_eScript = EScript::Normal;
            // Either message takes the place of the heartbeat's 102: 113 goes out without a
            // result, 201 with code 30 and its text.
            answer.Header.uiMessageType = eScript == EScript::LoggedOnElsewhere ? 113 : 201;
            if (eScript == EScript::MissingElementError)
                SetResult(answer, 30, "Missing mandatory IE in received message");
            Answer(client, state, answer);
            return;
        }
        answer.Header.uiMessageType = 102;
        // ResultSeven gives 7, ServerDisabled 16 and all other scripts that get this far the
        // normal 1.
        SetResult(answer, eScript == EScript::ResultSeven ? 7 : eScript == EScript::ServerDisabled ? 16 : kResultOk);
        if (eScript == EScript::ResultSeven || eScript == EScript::ServerDisabled)
            m_eScript = EScript::Normal;
        Answer(client, state, answer);
        return;
    }
    case 301:
        CallSetup(client, state, message);
        return;
    case 309:
        ForwardedCallMedia(client, state, message);
        return;
    case 302:
    case 303:
    case 304:
    case 305:
    case 306:
    case 307:
    case 308:
        CallSignal(client, state, message);
        return;
    case 4:
        // Calls are dropped even if the client was not logged on. The key stays, so the client can
        // log on again without a new exchange.
        DropCallsOf(client);
        answer.Header.uiMessageType = 104;
        SetResult(answer, kResultOk);
        Answer(client, state, answer);
        // Asked before the flag is cleared, so a second log-off does not report the user offline
        // again.
        if (state.bLoggedOn)
            TellContacts(state, kOffline);
        state.bLoggedOn = false;
        return;
    case 5:
        AddContact(client, state, message);
        return;
    case 6:
        ModifyContact(client, state, message);
        return;
    case 7:
        DeleteContact(client, state, message);
        return;
    case 10:
        UpdateContactDetails(client, state, message);
        return;
    case 24:
    case 25:
    case 26:
        ChangeGroups(client, state, message);
        return;
    case 31:
        ChangeContactGroup(client, state, message);
        return;
    case 27:
        Sms(client, state, message);
        return;
    case 22:
        Mail(client, state, message);
        return;
    case 8:
        SearchUsers(client, state, message);
        return;
    case 501:
        LookUpUser(client, state, message);
        return;
    case 33:
        // The account page's one-time GUID: taken while logged on.
        if (state.bLoggedOn && message.HasGuidV1) {
            answer.Header.uiMessageType = 132;
            SetResult(answer, kResultOk);
            // The query id goes back as it came, so that the client can match the answer to its
            // request.
            answer.HasQueryIdV1 = message.HasQueryIdV1;
            answer.QueryIdV1 = message.QueryIdV1;
            answer.HasGuidV1 = true;
            answer.GuidV1 = message.GuidV1;
            Answer(client, state, answer);
        }
        return;
    case 806:
        Verification(client, state, message);
        return;
    case 1000:
        RelayToUserServer(client, state, message);
        return;
    case 34:
        AnswerCharge(client, state, message);
        return;
    case 35:
        // The sender gets no reply to this one; only those who list the user hear of the new sum.
        // It is also kept for later status messages.
        if (state.bLoggedOn && message.HasDisplayPictureChecksumV1) {
            state.bPictureSum = true;
            state.iPictureSum = message.DisplayPictureChecksumV1.iChecksum;
            TellPictureSum(state);
        }
        return;
    case 9:
        // The own profile: taken as sent, only while logged on.
        if (state.bLoggedOn) {
            answer.Header.uiMessageType = 109;
            SetResult(answer, kResultOk);
            // The profile is only echoed and not stored in the account, so the next log-on sends
            // the account's old data again.
            answer.HasUserInfoV2 = message.HasUserInfoV2;
            answer.UserInfoV2 = message.UserInfoV2;
            answer.HasForwardInfoV1 = message.HasForwardInfoV1;
            answer.ForwardInfoV1 = message.ForwardInfoV1;
            Answer(client, state, answer);
        }
        return;
    case 16:
        if (state.bLoggedOn && message.HasUserstatusV2) {
            // Kept in the state as well, because a contact who logs on later is told this status
            // by LogOn.
            state.uiStatus = message.UserstatusV2.uiStatus;
            answer.Header.uiMessageType = 116;
            SetResult(answer, kResultOk);
            answer.HasUserstatusV2 = true;
            answer.UserstatusV2 = message.UserstatusV2;
            Answer(client, state, answer);
            TellContacts(state, state.uiStatus);
        }
        return;
    default:
        return;
    }
}

void CFakeConnectionServer::KeyExchange(TClient client, TClientState& state, const CVoipSignalingMessageV2& message)
{
    CMessage answer;
    answer.HasHeader = true;
    answer.Header.uiMessageType = 203;
    std::vector<uint8_t> clientBlob;
    // Cleared first, so that the answer to a repeated exchange also goes out in clear and a failed
    // one leaves the client without a key.
    state.bKeyed = false;
    // MakeSessionKey must come first: it fills the session key that the cipher is then opened
    // with, and the blob that carries the key to the client.
    if (message.HasCryptoKeyV1 && MakeSessionKey(message.CryptoKeyV1.tKey.aBytes, state.sessionKey, clientBlob)
        && (state.pCipher = OpenSessionWithKey(m_sKeyContainer, state.sessionKey)) != nullptr) {
        // A new exchange starts a new session number and counts its records from 0 again. The 203
        // answer takes 0, so the first encrypted record has sequence 1.
        state.uiSession = m_uiNextSession++;
        state.iSequence = 0;
        SetResult(answer, kResultOk);
        answer.HasCryptoKeyV1 = true;
        answer.CryptoKeyV1.tKey.aBytes = clientBlob;
        answer.HasProcessVersionV1 = true;
        answer.ProcessVersionV1.uiProcess = 1;
        answer.ProcessVersionV1.aVersion = {1, 0, 1};
    } else {
        SetResult(answer, 2, "Key exchange failed");
    }
    // The answer itself travels in clear; everything after it is encrypted.
    Answer(client, state, answer);
    state.bKeyed = answer.ResultV1.uiResultCode == kResultOk;
}

void CFakeConnectionServer::Logon(TClient client, TClientState& state, const CVoipSignalingMessageV2& message)
{
    CMessage answer;
    answer.HasHeader = true;
    answer.Header.uiMessageType = 101;
    const TFakeAccount* pAccount = FindAccount(message.Header.sUsername);
    // Set before the checks, because Answer encodes with this name and a refusal has to carry it
    // too.
    state.sUserName = message.Header.sUsername;
    if (pAccount == nullptr || !message.HasPasswordV1 || message.PasswordV1.sPassword != pAccount->sPassword) {
        // An unknown name gives 4; a known name with a missing or wrong password gives 2.
        SetResult(answer, pAccount == nullptr ? kResultUnknownUser : kResultWrongPassword, "Logon refused");
        Answer(client, state, answer);
        return;
    }
    // Comes after the password check, so a wrong password is reported as such even while versions
    // are being refused.
    if (m_bVersionRefused) {
        SetResult(answer, kResultVersionRefused, "Version refused");
        Answer(client, state, answer);
        Note("logon " + state.sUserName + " refused: version");
        return;
    }
    // The newer log-on wins; the earlier session is told and holds nothing more.
    TClient earlier = 0;
    // A client that logs on again over its own connection finds itself here and must not be told
    // that it was displaced.
    if (TClientState* pEarlier = FindLoggedOn(state.sUserName, earlier); pEarlier != nullptr && earlier != client) {
        CMessage elsewhere;
        elsewhere.HasHeader = true;
        elsewhere.Header.uiMessageType = 113;
        // Sent with the earlier client's own state, since its session number, sequence and key
        // differ from the new client's.
        Answer(earlier, *pEarlier, elsewhere);
        // The contacts get no offline notice for this: the name stays online, and LogOn tells them
        // the new status.
        pEarlier->bLoggedOn = false;
        DropCallsOf(earlier);
        Note(std::to_string(earlier) + " logged on elsewhere");
    }
    // Stored before LogOn, which passes the sum on to the contacts at its end.
    state.bPictureSum = message.HasDisplayPictureChecksumV1;
    state.iPictureSum = message.DisplayPictureChecksumV1.iChecksum;
    LogOn(client, state, *pAccount, message.HasUserstatusV2 ? message.UserstatusV2.uiStatus : kOnline, answer);
}

void CFakeConnectionServer::ChangePassword(
    TClient client, TClientState& state, const CVoipSignalingMessageV2& message)
{
    constexpr uint16_t kResultRefused = 9;
    constexpr uint32_t kReasonTooWeak = 0;
    constexpr uint32_t kReasonOldPasswordWrong = 1;
    // An iterator and not FindAccount, whose pointer is const, because the password is written
    // through it below.
    const auto it = m_accounts.find(state.sUserName);
    if (!state.bLoggedOn || it == m_accounts.end() || m_passwordAnswer.bSilent) {
        Note("password " + state.sUserName + " ignored");
        return;
    }
    CMessage answer;
    answer.HasHeader = true;
    answer.Header.uiMessageType = 114;
    const std::string sNew = message.HasPasswordV1 ? message.PasswordV1.sPassword : std::string();
    const bool bOldRight = message.HasOldPasswordV1 && message.OldPasswordV1.sOldPassword == it->second.sPassword;
    // A preset code takes the place of the check, and the stored password stays unchanged.
    if (m_passwordAnswer.uiCode != 0) {
        SetResult(answer, m_passwordAnswer.uiCode, m_passwordAnswer.sText);
        answer.ResultV1.uiResultDetail = m_passwordAnswer.uiReason;
    } else if (!bOldRight || sNew.empty()) {
        SetResult(answer, kResultRefused);
        // A wrong old password counts first and gives detail 1, even if the new one is empty.
        // Detail 0 means that the old one was right but the new one was empty or missing.
        answer.ResultV1.uiResultDetail = bOldRight ? kReasonTooWeak : kReasonOldPasswordWrong;
    } else {
        it->second.sPassword = sNew;
        SetResult(answer, kResultOk);
        // A confirmation without the new password is not a valid 114.
        answer.HasPasswordV1 = true;
        answer.PasswordV1.sPassword = sNew;
    }
    Note("password " + state.sUserName + (answer.ResultV1.uiResultCode == kResultOk ? " changed" : " refused"));
    Answer(client, state, answer);
}

void CFakeConnectionServer::Register(TClient client, TClientState& state, const CVoipSignalingMessageV2& message)
{
    CMessage answer;
    answer.HasHeader = true;
    answer.Header.uiMessageType = 103;
    const std::string sUserName = message.HasUserInfoV2 ? message.UserInfoV2.sUsername : std::string();
    // Noted ahead of all checks, so silent and refused attempts show in the log too.
    Note(std::to_string(client) + " registers " + sUserName);
    if (m_eScript == EScript::SilentRegistration)
        return;
    // A preset refusal wins over the checks below, so even a complete request with a free name
    // gets it.
    if (m_uiRegistrationRefusal != 0) {
        SetResult(answer, m_uiRegistrationRefusal, m_sRegistrationRefusal);
        Answer(client, state, answer);
        return;
    }
    if (sUserName.empty() || !message.HasPasswordV1 || message.PasswordV1.sPassword.empty()) {
        SetResult(answer, 30, "Missing mandatory IE in received message");
        Answer(client, state, answer);
        return;
    }
    if (FindAccount(sUserName) != nullptr) {
        SetResult(answer, kResultNameTaken, "The user name is taken");
        Answer(client, state, answer);
        return;
    }
    TFakeAccount account;
    account.sUserName = sUserName;
    account.sPassword = message.PasswordV1.sPassword;
    account.sDisplayName = sUserName;
    AddAccount(std::move(account));
    state.sUserName = sUserName;
    // Looked up again because the local account was moved into the map. The client is logged on at
    // once, and the 103 answer carries what a log-on's 101 would.
    LogOn(client, state, *FindAccount(sUserName), kOnline, answer);
}

void CFakeConnectionServer::SetOwnProfile(const TFakeAccount& account, uint16_t uiStatus, CMessage& message)
{
    message.HasUserInfoV2 = true;
    message.UserInfoV2 = UserInfo(account, uiStatus);
    if (account.bNumberVerified && !account.sNumber.empty()) {
        // After the profile's mobile numbers.
        const size_t uiSlot = std::min(account.mobiles.size(), message.UserInfoV2.aPhoneNumbers.size() - 1);
        message.UserInfoV2.aPhoneNumbers[uiSlot] = {Signaling::Enums::pntMobile, account.sNumber};
        CVoipCommonTypes::ECountry eCountry = CVoipCommonTypes::NoCountry;
        Ng::GetCountryFromInternationalNumber(account.sNumber, eCountry);
        message.UserInfoV2.iValue = eCountry;
        message.HasVerificationInfoV1 = true;
        // The flag marks the number by its index, so both must use the same slot.
        message.VerificationInfoV1.aFlags[uiSlot] = true;
    }
}

// The caller passes an answer with its header and type set, 101 or 103, and this fills in the
// rest. The client gets that answer first, then groups, contact lists, statuses of contacts who
// are online, balance and a welcome; its own contacts are told last.
void CFakeConnectionServer::LogOn(
    TClient client, TClientState& state, const TFakeAccount& account, uint16_t uiStatus, CMessage& answer)
{
    state.bLoggedOn = true;
    state.uiStatus = uiStatus;
    SetResult(answer, kResultOk);
    SetOwnProfile(account, state.uiStatus, answer);
    answer.HasCryptoKeyV1 = true;
    answer.CryptoKeyV1.tKey.aBytes.resize(kMediaKeyBytes);
    // Each log-on gets fresh random bytes; the copy in the state is the same key the client
    // receives.
    Ng::GetSecureRandomBytes(answer.CryptoKeyV1.tKey.aBytes.data(), kMediaKeyBytes);
    state.mediaKey = answer.CryptoKeyV1.tKey.aBytes;
    answer.HasHeartbeatIntervalV1 = true;
    answer.HeartbeatIntervalV1.uiUnit = kUnitMilliseconds;
    answer.HeartbeatIntervalV1.iValue = m_iHeartbeatMs;
    answer.HasQevInfoV1 = true;
    Answer(client, state, answer);

    CMessage groups;
    groups.HasHeader = true;
    groups.Header.uiMessageType = 126;
    // A group with no recorded parent gets a default entry through the map's operator[], so the
    // lookup cannot fail.
    for (const auto& [uiNumber, sName] : account.groups)
        groups.AddContactGroupV1({m_groupParents[account.sUserName][uiNumber], uiNumber, sName});
    if (!account.groups.empty())
        Answer(client, state, groups);

    // The flags of a list message hold for all its entries: contacts of a
    // mutual authorisation come in a list of their own.
    CMessage mutual;
    CMessage contacts;
    for (CMessage* pList : {&mutual, &contacts}) {
        pList->HasHeader = true;
        pList->Header.uiMessageType = 107;
    }
    SetMutualFlags(mutual);
    const auto& ownNumbers = m_ownNumbers[state.sUserName];
    for (const std::string& sContact : account.contacts) {
        const TFakeAccount* pContact = FindAccount(sContact);
        // A name in the contact list that has no account is left out.
        if (pContact == nullptr)
            continue;
        const bool bMutual = AreMutual(state.sUserName, sContact);
        // A list entry cannot carry the numbers: such a contact comes alone.
        const auto itNumbers = ownNumbers.find(sContact);
        // List entries go out as offline whatever the contact's real state is. Those who are
        // online are put right by the status messages further down.
        if (itNumbers == ownNumbers.end()) {
            (bMutual ? mutual : contacts).AddUserInfoV2(UserInfo(*pContact, kOffline));
            continue;
        }
        CMessage alone;
        alone.HasHeader = true;
        alone.Header.uiMessageType = 107;
        alone.HasUserInfoV2 = true;
        alone.UserInfoV2 = UserInfo(*pContact, kOffline);
        alone.HasPhoneNrInfoV1 = true;
        alone.PhoneNrInfoV1 = itNumbers->second->PhoneNrInfoV1;
        if (bMutual)
            SetMutualFlags(alone);
        Answer(client, state, alone);
    }
    // Phone contacts have no account that could list the user back, so they join the list without
    // the mutual flags.
    if (auto it = m_phoneContacts.find(state.sUserName); it != m_phoneContacts.end()) {
        for (const auto& pPhone : it->second)
            contacts.AddUserInfoV2(pPhone->UserInfoV2);
    }
    for (CMessage* pList : {&mutual, &contacts}) {
        // A list that got no entry is not sent.
        if (pList->HasUserInfoV2List)
            Answer(client, state, *pList);
    }
    // Comes after the lists, so the client already knows the contact that a status speaks of.
    for (const std::string& sContact : account.contacts) {
        TClient other = 0;
        if (const TClientState* pOther = FindLoggedOn(sContact, other)) {
            CMessage status = StatusMessage(sContact, pOther->uiStatus);
            AddPictureSum(status, pOther->bPictureSum, pOther->iPictureSum);
            if (AreMutual(state.sUserName, sContact))
                SetMutualFlags(status);
            Answer(client, state, status);
        }
    }
    CMessage balance;
    balance.HasHeader = true;
    balance.Header.uiMessageType = 115;
    SetResult(balance, kResultOk);
    // Without a currency the message still goes out with its OK result, but with no balance in it.
    if (!account.sCurrency.empty()) {
        balance.HasBalanceV4 = true;
        balance.BalanceV4.uiByte = 'G';
        balance.BalanceV4.iAmount = account.i64Balance;
        balance.BalanceV4.sCurrency = account.sCurrency;
    }
    Answer(client, state, balance);
    // This fixed message follows each log-on, the one after a registration included.
    CMessage queued;
    queued.HasHeader = true;
    queued.Header.uiMessageType = 602;
    queued.HasQueuedMessageV2 = true;
    queued.QueuedMessageV2.sFirstText = "ZeriDarevo";
    queued.QueuedMessageV2.iValue = 1;
    queued.QueuedMessageV2.sMessageText = "Welcome";
    Answer(client, state, queued);
    SendContactRequests(client, state);
    TellContacts(state, state.uiStatus);
}

void CFakeConnectionServer::AnswerCharge(TClient client, TClientState& state, const CVoipSignalingMessageV2& message)
{
    // A-side fee and rate, then the B side's; per-minute units.
    constexpr CMessage::IEClickToCallChargeInfoV1 kPhoneToPhone = {100000, 20000, 60, 0, 30000, 60};
    if (!state.bLoggedOn)
        return;
    CMessage answer;
    answer.HasHeader = true;
    answer.Header.uiMessageType = 134;
    SetResult(answer, kResultOk);
    if (message.HasQueryIdV1) {
        answer.HasQueryIdV1 = true;
        answer.QueryIdV1 = message.QueryIdV1;
    }
    // A query with a click-to-call type gets the charges of both sides. Any other gets just the
    // first two figures, 100000 and 20000, taken from the same constant so that the answers agree.
    if (message.HasClickToCallTypeV1) {
        answer.HasClickToCallChargeInfoV1 = true;
        answer.ClickToCallChargeInfoV1 = kPhoneToPhone;
    } else {
        answer.HasChargeInfoV1 = true;
        answer.ChargeInfoV1.uiFirst = kPhoneToPhone.uiFirst;
        answer.ChargeInfoV1.uiSecond = kPhoneToPhone.uiSecond;
    }
    Answer(client, state, answer);
}

void CFakeConnectionServer::Sms(TClient client, TClientState& state, const CVoipSignalingMessageV2& message)
{
    constexpr uint16_t kRequestSend = 1;
    constexpr uint16_t kResultScheduled = 46;
    constexpr uint32_t kQueuedSmsNotice = 3;
    // The GUID is required because both the answer and the delivery notice refer to the message by
    // it.
    if (!state.bLoggedOn || !message.HasGuidV1 || !message.HasSmsRequestTypeV1)
        return;
    // Every request type other than 1 is treated as a cancellation.
    const bool bSend = message.SmsRequestTypeV1.uiRequestType == kRequestSend;
    if (bSend) {
        // Encoded only to count the parts for the log; nothing is sent on.
        Ng::CEncodedSms encoded;
        encoded.SetText(message.GenericTextV1.sText);
        Note("sms " + state.sUserName + " to " + message.DestinationV1.sNumber + " parts "
            + std::to_string(encoded.GetPartCount()) + (message.HasDateTimeV1 ? " scheduled" : "")
            + (message.HasCallerIdV2 && !message.CallerIdV2.sCallerId.empty() ? " callerid " + message.CallerIdV2.sCallerId
                                                                               : "")
            + " text " + message.GenericTextV1.sText);
    } else {
        Note("sms " + state.sUserName + " cancels " + message.GuidV1.sGuid);
    }
    if (m_eSmsAnswer == ESmsAnswer::Silent)
        return;
    CMessage answer;
    answer.HasHeader = true;
    answer.Header.uiMessageType = 28;
    answer.HasGuidV1 = true;
    answer.GuidV1 = message.GuidV1;
    // A refusal gives 2 for sending and cancelling alike. Otherwise a send with a date gives 46,
    // and an immediate send or a cancellation gives 1.
    if (m_eSmsAnswer == ESmsAnswer::Refused)
        SetResult(answer, 2, "No route found for this destination");
    else
        SetResult(answer, bSend && message.HasDateTimeV1 ? kResultScheduled : kResultOk);
    Answer(client, state, answer);
    // Only a send that was answered normally is followed by a delivery notice. A scheduled one
    // gets it at once too, without waiting for its date.
    if (!bSend || m_eSmsAnswer != ESmsAnswer::Ok)
        return;
    static constexpr char kDelivered[]
        = "<smsdc-notify><notification><Status>8</Status></notification></smsdc-notify>";
    CMessage notice;
    notice.HasHeader = true;
    notice.Header.uiMessageType = 602;
    notice.HasQueuedMessageV2 = true;
    notice.QueuedMessageV2.uiValue = kQueuedSmsNotice;
    // Counted up with each notice, so that no two of them share a number.
    notice.QueuedMessageV2.iValue = m_iNextQueuedId++;
    notice.HasGuidV1 = true;
    notice.GuidV1 = message.GuidV1;
    notice.HasBinaryDataV1 = true;
    // The size leaves out the zero that ends the string literal.
    notice.BinaryDataV1.SetData(reinterpret_cast<const uint8_t*>(kDelivered), sizeof kDelivered - 1);
    Answer(client, state, notice);
}

// Each logged-on account that has this user among its contacts gets 110.
void CFakeConnectionServer::TellContacts(const TClientState& state, uint16_t uiStatus)
{
    for (auto& [client, pOther] : m_clients) {
        // The user's own state is recognised by its address, so state must be the object held in
        // m_clients and not a copy.
        if (!pOther->bLoggedOn || pOther.get() == &state)
            continue;
        const TFakeAccount* pAccount = FindAccount(pOther->sUserName);
        // What counts is the receiver's list, not the user's: if bob lists alice, he hears of her
        // even if she does not list him. The mutual flags are added only when both do.
        if (pAccount == nullptr
            || std::find(pAccount->contacts.begin(), pAccount->contacts.end(), state.sUserName)
                == pAccount->contacts.end())
            continue;
        CMessage status = StatusMessage(state.sUserName, uiStatus);
        AddPictureSum(status, state.bPictureSum, state.iPictureSum);
        if (AreMutual(pOther->sUserName, state.sUserName))
            SetMutualFlags(status);
        // Answered with the receiver's state, whose session, sequence and key the record must use.
        Answer(client, *pOther, status);
    }
}

void CFakeConnectionServer::TellPictureSum(const TClientState& state)
{
    for (auto& [client, pOther] : m_clients) {
        // Null for the user's own entry and for clients not logged on, so one test below skips
        // these together with the accounts that do not list the user.
        const TFakeAccount* pAccount = pOther->bLoggedOn && pOther.get() != &state ? FindAccount(pOther->sUserName)
                                                                                    : nullptr;
        if (pAccount == nullptr
            || std::find(pAccount->contacts.begin(), pAccount->contacts.end(), state.sUserName)
                == pAccount->contacts.end())
            continue;
        CMessage notice;
        notice.HasHeader = true;
        notice.Header.uiMessageType = 35;
        notice.HasUsernameV1 = true;
        notice.UsernameV1.sUsername = state.sUserName;
        AddPictureSum(notice, state.bPictureSum, state.iPictureSum);
        Answer(client, *pOther, notice);
    }
}

// All records to clients built in this code pass through here. The state must belong to the
// client, because it supplies the name, session number, sequence and key.
void CFakeConnectionServer::Answer(
    TClient client, TClientState& state, CVoipSignalingMessageV2& message, uint16_t uiDropElement, bool bKeepSequence)
{
    message.Header.iSessionId = static_cast<int32_t>(state.uiSession);
    // With bKeepSequence the caller's number stays and the client's counter does not move.
    if (!bKeepSequence)
        message.Header.iSequenceNumber = state.iSequence++;
    const bool bEncrypt = state.bKeyed;
    // A message that lacks a required element is noted in the log and not sent; the sequence
    // number it took is not given back.
    if (!message.Encode(kServerProcess, state.sUserName, 0, bEncrypt)) {
        Note("cannot encode type " + std::to_string(message.Header.uiMessageType));
        return;
    }
    std::vector<uint8_t> record(message.GetEncodedData(), message.GetEncodedData() + message.GetEncodedLength());
    // The element has to be cut before encryption, while ids and lengths can still be read.
    if (uiDropElement != 0)
        DropElement(record, uiDropElement);
    // The flag byte stays in clear, since the receiver needs it to see that the rest is encrypted;
    // OnRecord reads the other direction the same way. A record of that one byte has nothing to
    // encrypt.
    if (bEncrypt && record.size() > 1)
        state.pCipher->Encrypt(record.data() + 1, static_cast<uint32_t>(record.size() - 1), true, 0);
    m_send(client, record);
}

} // namespace Zeq::Testing
