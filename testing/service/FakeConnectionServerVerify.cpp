// The verification server's answers and the user server behind the relay.
#include <algorithm>

#include "protocol/service/ConnectionServerMessage.h"
#include "protocol/service/UserServerMessageNG.h"
#include "protocol/service/V2BinaryData.h"
#include "protocol/service/VerificationServerV2Message.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "testing/service/FakeConnectionServer.h"

namespace Zeq::Testing {

namespace {

using CMessage = CVoipSignalingMessageV2;
using EVerifyType = CVerificationServerV2Message::IEMessageType::EMessageType;
using EResultCode = CVerificationServerV2Message::IEResult::EResultCode;

constexpr uint32_t kTypeVerification = 806;
constexpr uint32_t kTypeRelayAnswer = 1001;
constexpr char kGoodCode[] = "1234";
constexpr size_t kMaxVerifiedNumbers = 100;
constexpr uint32_t kTypeOwnProfile = 109;
constexpr size_t kMaxProfileNumbers = 5;

// The number as the server lists it: without "+" and leading zeros.
std::string Listed(const std::string& sNumber)
{
    // "+4930123" and "004930123" both become "4930123". A number made of nothing but "+" and zeros
    // becomes empty.
    const size_t uiStart = sNumber.find_first_not_of("+0");
    return uiStart == std::string::npos ? std::string() : sNumber.substr(uiStart);
}

// The answer under the request's query id, result 1, the payload as its data.
bool MakeAnswer(const CMessage& request, uint32_t uiType, Ng::Messaging::CMessage& payload, CMessage& answer)
{
    answer.HasHeader = true;
    answer.Header.uiMessageType = uiType;
    // Set without a look at the request's own flag, so callers must have checked that the request
    // has a query id, as both do.
    answer.HasQueryIdV1 = true;
    answer.QueryIdV1 = request.QueryIdV1;
    answer.HasResultV1 = true;
    answer.ResultV1.uiResultCode = 1;
    // On false the callers send no answer.
    return Ng::Messaging::Catalogue::SetBinaryData(answer, payload);
}

} // namespace

// Decodes the request from the message's binary data and sends the reply back the same way, under
// the same query id. The reply starts as a success, and the cases turn it into a failure where
// needed. A request that cannot be decoded, or comes before the log-on, gets no answer.
void CFakeConnectionServer::Verification(TClient client, TClientState& state, const CMessage& message)
{
    CVerificationServerV2Message request;
    if (!state.bLoggedOn || !message.HasQueryIdV1 || !message.HasBinaryDataV1
        || !request.Decode(message.BinaryDataV1.GetData(), message.BinaryDataV1.GetLength()))
        return;
    const EVerifyType eType = request.m_cMessageType.Type.Get();
    const std::string sNumber = request.m_cPhoneNumber.Number.Get();
    CVerificationServerV2Message reply;
    reply.m_cMessageType.SetPresent(true);
    reply.m_cMessageType.Type.Set(eType);
    reply.m_cResult.SetPresent(true);
    reply.m_cResult.Success.Set(true);
    reply.m_cResult.ResultCode.Set(EResultCode::Success);
    switch (eType) {
    case EVerifyType::GetVerificationInfo:
        Note("verify " + state.sUserName + " list");
        // This setting touches the list request only; codes are still checked and answered while
        // it is Silent.
        if (m_eVerifiedAnswer == EVerifiedAnswer::Silent)
            return;
        if (m_eVerifiedAnswer == EVerifiedAnswer::Failure) {
            reply.m_cResult.Success.Set(false);
            reply.m_cResult.ResultCode.Set(EResultCode::SystemError);
            break;
        }
        // The list belongs to the server and not to an account, so a number verified by one user
        // is listed for the others too.
        for (const std::string& sListed : m_verifiedNumbers) {
            CVerificationServerV2Message::IEVerificationInfo info;
            info.Phonenumber.Set(sListed);
            reply.m_aVerificationInfo.Add(info);
        }
        break;
    case EVerifyType::StartSmsVerify:
    case EVerifyType::StartNarratorVerify:
        // Only logged: nothing is remembered about the start, so a later validation does not
        // depend on it.
        Note("verify " + state.sUserName + (eType == EVerifyType::StartSmsVerify ? " sms " : " call ") + sNumber);
        break;
    case EVerifyType::ValidateVerification: {
        // One fixed code is right for every number, so a test needs no code handed to it.
        const bool bGood = request.m_cVerificationCode.Code.Get() == kGoodCode;
        Note("verify " + state.sUserName + " code " + sNumber + (bGood ? " right" : " wrong"));
        if (!bGood) {
            reply.m_cResult.Success.Set(false);
            // A right code succeeds even when the number is listed already or the list is full;
            // the list then stays as it is. Numbers are compared in their listed form, so
            // "+4930123" does not get in beside "4930123".
            reply.m_cResult.ResultCode.Set(EResultCode::ValidateInvalidCode);
        } else if (m_verifiedNumbers.size() < kMaxVerifiedNumbers
            && std::find(m_verifiedNumbers.begin(), m_verifiedNumbers.end(), Listed(sNumber))
                == m_verifiedNumbers.end()) {
            m_verifiedNumbers.push_back(Listed(sNumber));
        }
        break;
    }
    default:
        return;
    }
    CMessage answer;
    if (MakeAnswer(message, kTypeVerification, reply, answer))
        Answer(client, state, answer);
}

// Unwraps two layers, the relay message in the binary data and the user server's request in its
// payload, and wraps the result the same way. Types other than adding or deleting a number get a
// plain success with their own type and change nothing.
void CFakeConnectionServer::RelayToUserServer(TClient client, TClientState& state, const CMessage& message)
{
    using ERelay = CConnectionServerMessage::IEMessageType::EMessageType;
    using EUserType = CUserServerMessageNG::IEMessageType::EMessageType;
    CConnectionServerMessage relay;
    CUserServerMessageNG request;
    // The order of the tests matters: the inner request is read from the relay's payload, which is
    // filled only once the relay has been decoded.
    if (!state.bLoggedOn || !message.HasQueryIdV1 || !message.HasBinaryDataV1
        || !relay.Decode(message.BinaryDataV1.GetData(), message.BinaryDataV1.GetLength())
        || relay.m_cMessageType.Value.Get() != ERelay::RelayToUserServer
        || !request.Decode(relay.m_cPayload.Payload.GetData(), relay.m_cPayload.Payload.GetLength()))
        return;
    const EUserType eType = request.m_cMessageType.Type.Get();
    const std::string sNumber = request.m_cPhoneNumber.PhoneNumber.Get();
    const bool bNumberChange = eType == EUserType::AddPhoneNumber || eType == EUserType::DeletePhoneNumber;
    if (eType == EUserType::AddPhoneNumber)
        Note("add-number " + state.sUserName + " " + std::to_string(request.m_cPhoneNumberType.Type.GetValue()) + " "
            + sNumber);
    else if (eType == EUserType::DeletePhoneNumber)
        Note("delete-number " + state.sUserName + " " + sNumber);
    // Comes after the log lines, so a test can see a request that gets no answer.
    if (bNumberChange && m_ePhoneNumberAnswer == EPhoneNumberAnswer::Silent)
        return;
    CUserServerMessageNG result;
    result.m_cMessageType.SetPresent(true);
    result.m_cMessageType.Type.Set(eType);
    result.m_cResult.SetPresent(true);
    result.m_cResult.Success.Set(true);
    auto it = m_accounts.find(state.sUserName);
    bool bChanged = false;
    if (bNumberChange) {
        // ChangeProfileNumber alters the account, so it must stay last in the chain, where it runs
        // only if the setting allows the change and the account exists.
        bChanged = m_ePhoneNumberAnswer == EPhoneNumberAnswer::Ok && it != m_accounts.end()
            && ChangeProfileNumber(it->second, eType == EUserType::AddPhoneNumber, sNumber);
        if (!bChanged) {
            result.m_cResult.Success.Set(false);
            result.m_cResult.Description.Set("Not allowed");
        } else if (eType == EUserType::DeletePhoneNumber) {
            result.m_cPhoneNumber.SetPresent(true);
            result.m_cPhoneNumber.PhoneNumber.Set(sNumber);
        }
    }
    CConnectionServerMessage reply;
    reply.m_cMessageType.SetPresent(true);
    reply.m_cMessageType.Value.Set(ERelay::RelayToUserServer);
    reply.m_cResult.SetPresent(true);
    // The relaying itself succeeded even if the change was refused; the refusal is in the inner
    // result.
    reply.m_cResult.Success.Set(true);
    reply.m_cPayload.SetPresent(true);
    reply.m_cPayload.Payload.SetMessage(result);
    CMessage answer;
    if (MakeAnswer(message, kTypeRelayAnswer, reply, answer))
        Answer(client, state, answer);
    // After the answer the client also gets its new profile, as a message without a query id. The
    // account iterator is valid here because bChanged is set only when the account was found.
    if (bChanged) {
        CMessage profile;
        profile.HasHeader = true;
        profile.Header.uiMessageType = kTypeOwnProfile;
        profile.HasResultV1 = true;
        profile.ResultV1.uiResultCode = 1;
        SetOwnProfile(it->second, state.uiStatus, profile);
        Answer(client, state, profile);
    }
}

// Tells whether the account ends up as asked: adding a number it holds already is true without a
// change, deleting one it does not hold is false.
bool CFakeConnectionServer::ChangeProfileNumber(TFakeAccount& account, bool bAdd, const std::string& sNumber)
{
    // The service stores the number without its access prefix.
    const std::string sListed = Listed(sNumber);
    const auto held = [&](const std::string& sHeld) { return Listed(sHeld) == sListed; };
    auto it = std::find_if(account.mobiles.begin(), account.mobiles.end(), held);
    // The account's verified number is kept apart from the mobiles and counts as held only while
    // its flag is set.
    const bool bHeldVerified = account.bNumberVerified && held(account.sNumber);
    // Refuses numbers such as "000", which have nothing left in their listed form.
    if (sListed.empty())
        return false;
    if (!bAdd) {
        if (bHeldVerified) {
            // Taking away the verified number clears its flag and leaves the text in sNumber,
            // which then no longer counts as held.
            account.bNumberVerified = false;
            return true;
        }
        if (it == account.mobiles.end())
            return false;
        account.mobiles.erase(it);
        return true;
    }
    // Four mobiles and a verified number make five, so one more is refused. The test for a held
    // number comes before the limit, so adding it again still succeeds on a full profile.
    const size_t uiUsed = account.mobiles.size() + (account.bNumberVerified && !account.sNumber.empty() ? 1 : 0);
    if (it != account.mobiles.end() || bHeldVerified)
        return true;
    if (uiUsed >= kMaxProfileNumbers)
        return false;
    // Stored in one form whatever was typed: "004930123" becomes "+4930123".
    account.mobiles.push_back("+" + sListed);
    return true;
}

} // namespace Zeq::Testing
