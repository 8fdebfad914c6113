// The start operations of a call, the user's controls of a running call,
// the codec offer and choice, and the transport's voice channel.
#include <algorithm>
#include <iterator>
#include <span>
#include <utility>

#include "client/calls/Call.h"
#include "client/calls/p2p/RtpHeader.h"
#include "client/kernel/ErrorReport.h"
#include "client/kernel/TranslatedStrings.h"
#include "framework/core/FrameworkLock.h"

namespace Zeq::Ng {

namespace {

using Lock = Synchronization::CFrameworkLock;

constexpr const char* kKeyContainer = "S6K OakhOjhgme";
// Key buffers are allocated at this size, handed to the crypto session and then cut down to the
// length it reports.
constexpr uint32_t kKeyBlobCapacity = 100;
constexpr int32_t kEndLocationHere = 4;
constexpr uint32_t IDS_PRIVATE_NUMBER = 456;
constexpr uint32_t IDS_NO_NUMBER = 648;
// The comparisons with this value are strict: at 700 codec 7 is neither offered nor accepted, at
// 701 it can be both.
constexpr uint32_t kFastProcessorMHz = 700;
constexpr uint32_t kFrameSamples = 160;
// Equals the longest list GetMediaInfo offers, and bounds how far ChooseCodec reads, whatever
// count the peer states.
constexpr uint32_t kMaxOfferedCodecs = 5;

// An empty text does not count as digits, nor does one that already has a plus: "+4420" fails on
// its first character, so StartInboundPstnCall puts no second plus before it.
bool IsDigitsOnly(const std::string& sText)
{
    return !sText.empty() && std::all_of(sText.begin(), sText.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

// Returns false in every case, so that a start method can record its cause and leave in one
// statement. It sends no response itself; StartInboundP2PCall has its own helper for that.
bool CCall::FailStart(int32_t iCause, const std::string& sText)
{
    SetEndCause(iCause, kEndLocationHere, sText);
    return false;
}

// The call id is the sign of success: handling the start event has to replace -1, otherwise the
// start fails. The caller's id is written only on success, and a caller that does not want it
// passes null.
bool CCall::RaiseStart(int32_t iEvent, const CVoipSignalingMessageV2* pSetup, int32_t* piCallId)
{
    TEventData data;
    // The event borrows the caller's set-up message; the pointer is null for calls started
    // locally.
    data.pMessage = pSetup;
    Route(iEvent, data);
    if (GetCallId() == -1)
        return false;
    if (piCallId != nullptr)
        *piCallId = GetCallId();
    return true;
}

// Replaces any earlier crypto session with a new one, so a session key has to be imported or
// created after this call, not before it.
bool CCall::AcquireCallKeys()
{
    m_pCryptoSession = std::make_unique<CCryptoSession>();
    return m_pCryptoSession->AcquireContext(kKeyContainer);
}

// Only an entry for process 1 counts. Otherwise the flag and the version keep what they held.
void CCall::TakePeerVersion(const CVoipSignalingMessageV2& setup)
{
    if (setup.HasProcessVersionV1 && setup.ProcessVersionV1.uiProcess == 1) {
        m_bPeerVersionKnown = true;
        m_aiPeerVersion = setup.ProcessVersionV1.aVersion;
    }
}

// The first check that fails decides the end cause: voice engine 21, key context or session key
// 26, log-on 22. A failing engine on a logged-off client therefore gives 21. The event is routed
// last, when the number, caller id and keys are in place for its handling.
bool CCall::StartOutboundPstnCall(const std::string& sNumber, int32_t iSourceValue, const std::string& sCallerId,
    int32_t* piCallId, ICallConferenceLink* pJoinConference, bool bDestinationIsContact)
{
    Lock lock;
    m_sCallerId = sCallerId;
    m_pJoinConference = pJoinConference;
    m_bDestinationIsContact = bDestinationIsContact;
    m_eOtherPartyType = 2;
    if (!InitVoiceEngine())
        return FailStart(21, "Unable to init");
    m_eCallType = ctOutboundRelayed;
    m_sNumber = sNumber;
    m_iSourceValue = iSourceValue;
    if (!AcquireCallKeys())
        return FailStart(26, "Failed to start encryption");
    // The import needs the session made just above. A missing host ends here with cause 26, which
    // lets the log-on check use m_pHost without testing it again.
    if (m_pHost == nullptr || !m_pHost->ImportKernelSessionKey(*m_pCryptoSession))
        return FailStart(26, "Failed to set the session key");
    if (!m_pHost->IsLoggedOn())
        return FailStart(22, "");
    return RaiseStart(evtLocalStart, nullptr, piCallId);
}

bool CCall::StartOutboundP2PCall(const std::string& sUserName, int32_t iSourceValue, bool bUseP2PProxy,
    int32_t* piCallId, const std::string& sCallerId, ICallConferenceLink* pJoinConference, int32_t iOtherPartyType,
    bool bDestinationIsContact)
{
    Lock lock;
    m_eOtherPartyType = iOtherPartyType;
    m_bDestinationIsContact = bDestinationIsContact;
    m_sCallerId = sCallerId;
    m_pJoinConference = pJoinConference;
    if (!InitVoiceEngine())
        return FailStart(21, "Unable to init");
    m_bUseP2PProxy = bUseP2PProxy;
    m_eCallType = ctOutboundP2P;
    m_sName = sUserName;
    m_iSourceValue = iSourceValue;
    m_pCryptoSession = std::make_unique<CCryptoSession>();
    // For a peer of type 3 the session object exists but gets no key context, and m_localPublicKey
    // is not filled.
    if (iOtherPartyType != 3) {
        if (!m_pCryptoSession->AcquireContext(kKeyContainer))
            return FailStart(26, "Failed to start encryption");
        // GetPublicKey writes into existing storage, so the vector is sized first and cut
        // afterwards: a reported length of 84 leaves 84 of the 100 bytes. Without the cut the key
        // would carry trailing zeros.
        m_localPublicKey.assign(kKeyBlobCapacity, 0);
        uint32_t uiLength = 0;
        if (!m_pCryptoSession->GetPublicKey(m_localPublicKey.data(), kKeyBlobCapacity, uiLength)) {
            // The zero-filled buffer must not stay behind looking like a key.
            m_localPublicKey.clear();
            return FailStart(26, "Failed to get public encryption key");
        }
        m_localPublicKey.resize(uiLength);
    }
    if (m_pHost == nullptr || !m_pHost->IsLoggedOn())
        return FailStart(22, "");
    return RaiseStart(evtLocalStart, nullptr, piCallId);
}

bool CCall::StartOutboundP2PCallWithInfo(const std::string& sUserName, int32_t iSourceValue, bool bUseP2PProxy,
    int32_t* piCallId, const std::string& sCallerId, ICallConferenceLink* pJoinConference, int32_t iOtherPartyType,
    bool bDestinationIsContact, int32_t iLanguage)
{
    // StartOutboundP2PCall takes the lock again, so it has to be re-entrant. Holding it across
    // both steps keeps the language and the start together, and the language is set before the
    // start event is routed.
    Lock lock;
    m_iLanguage = iLanguage;
    return StartOutboundP2PCall(sUserName, iSourceValue, bUseP2PProxy, piCallId, sCallerId, pJoinConference,
        iOtherPartyType, bDestinationIsContact);
}

bool CCall::StartInboundPstnCall(const CVoipSignalingMessageV2& setup, int32_t* piCallId, int32_t iRefuseCause)
{
    Lock lock;
    m_eCallType = ctInboundRelayed;
    m_iRefuseCause = iRefuseCause;
    m_eOtherPartyType = 2;
    // A call that is to be refused still passes through the start event but needs no voice engine,
    // so a failing engine cannot get in the way of the refusal.
    if (iRefuseCause == 0 && !InitVoiceEngine())
        return FailStart(21, "Unable to init");
    TakePeerVersion(setup);
    // The restriction flag is tested first and wins over a number that came along: "4420" with the
    // flag shows the private text, without it "+4420". A source such as "0800ABC" is kept as it
    // is. Without a source element m_sNumber is not touched.
    if (setup.HasSourceV3) {
        const std::string& sSource = setup.SourceV3.sNumber;
        if (setup.SourceV3.bFirstFlag)
            m_sNumber = LoadTranslatedString(IDS_PRIVATE_NUMBER);
        else if (sSource.empty())
            m_sNumber = LoadTranslatedString(IDS_NO_NUMBER);
        else if (IsDigitsOnly(sSource))
            m_sNumber = "+" + sSource;
        else
            m_sNumber = sSource;
    }
    // The media element is required because the peer's connection type is read from it below. The
    // call id is optional, with -1 for none.
    if (!setup.HasMediaInfoV2)
        return FailStart(25, "Missing MediaInfo");
    m_uiPeerCallIdFlag = 0;
    m_iPeerCallId = setup.HasCallIdV1 ? setup.CallIdV1.iCallId : -1;
    m_iPeerNatType = setup.MediaInfoV2.uiInternetConnectionType;
    // Log-on is checked before the keys here, so a logged-off client ends with 22 whatever the
    // keys would do. The test also covers the use of m_pHost in the import that follows.
    if (m_pHost == nullptr || !m_pHost->IsLoggedOn())
        return FailStart(22, "");
    if (!AcquireCallKeys() || !m_pHost->ImportKernelSessionKey(*m_pCryptoSession))
        return FailStart(26, "");
    return RaiseStart(evtRemoteStart, &setup, piCallId);
}

bool CCall::StartInboundP2PCall(const CVoipSignalingMessageV2& setup, int32_t* piCallId, int32_t iRefuseCause,
    bool bHidden, int32_t iOtherPartyType)
{
    Lock lock;
    m_eCallType = ctInboundP2P;
    m_iRefuseCause = iRefuseCause;
    m_bHidden = bHidden;
    // The stored type comes from the set-up, with 1 when it names no source. The iOtherPartyType
    // argument serves only the segmentation check below.
    m_eOtherPartyType = setup.HasSourceV3 ? setup.SourceV3.uiKind : 1;
    TakePeerVersion(setup);
    if (setup.HasSourceV3) {
        m_bNameHidden = setup.SourceV3.bSecondFlag;
        m_sName = setup.SourceV3.sNumber;
    }
    // The restriction arrives as a text in the caller id, so it is compared with the translated
    // string. On a match m_sNumber is left alone.
    if (setup.HasCallerIdV2 && setup.CallerIdV2.sCallerId != LoadTranslatedString(IDS_PRESENTATION_RESTRICTED))
        m_sNumber = setup.CallerIdV2.sCallerId;
    // Every failure is answered at once, with a history entry but for the
    // refused set-up without segmentation support.
    auto fail = [this](int32_t iCause, const std::string& sText) {
        // The cause has to be set before the response, which carries m_iEndCause.
        SetEndCause(iCause, kEndLocationHere, sText);
        if (m_pHost != nullptr)
            m_pHost->SendCallSetupResponse(*this, nullptr, m_iEndCause);
        AppendToHistory();
        return false;
    };
    if (iOtherPartyType == 1 && !setup.HasSAREnabledV1) {
        SendErrorReport(false, false, "", "Non sar request to a sar-only client", "Inbound\r\nOther party: %s",
            m_sName);
        if (m_pHost != nullptr)
            m_pHost->SendCallSetupResponse(*this, nullptr, m_iEndCause);
        return false;
    }
    m_bUseP2PProxy = setup.HasUseP2PProxyV1;
    if (!setup.HasMediaInfoV2)
        return fail(25, "Missing MediaInfo");
    if (setup.HasClientIdentifierV1) {
        m_bClientIdentifierKnown = true;
        m_tClientIdentifier = setup.ClientIdentifierV1;
    }
    m_uiPeerCallIdFlag = 0;
    m_iPeerCallId = setup.HasCallIdV1 ? setup.CallIdV1.iCallId : -1;
    m_iPeerNatType = setup.MediaInfoV2.uiInternetConnectionType;
    // Only a peer of type 1 that sent its key gets a key exchange: CreateSessionKey takes the
    // peer's key and fills m_localPublicKey with ours. In other cases this method creates no
    // crypto session.
    if (m_eOtherPartyType == 1 && setup.HasCryptoKeyV1) {
        if (!AcquireCallKeys())
            return fail(26, "");
        m_localPublicKey.assign(kKeyBlobCapacity, 0);
        uint32_t uiLength = 0;
        const std::vector<uint8_t>& peerKey = setup.CryptoKeyV1.tKey.aBytes;
        if (!m_pCryptoSession->CreateSessionKey(peerKey.data(), static_cast<uint32_t>(peerKey.size()),
                m_localPublicKey.data(), kKeyBlobCapacity, uiLength)) {
            m_localPublicKey.clear();
            return fail(26, "Failed to create public encryption key");
        }
        m_localPublicKey.resize(uiLength);
    }
    if (m_pHost == nullptr || !m_pHost->IsLoggedOn())
        return fail(22, "");
    // The engine comes last, so set-ups that fail on media, keys or log-on do not start one. A
    // call to be refused does without it.
    if (iRefuseCause == 0 && !InitVoiceEngine())
        return fail(21, "Unable to init");
    return RaiseStart(evtRemoteStart, &setup, piCallId);
}

// Controls ------------------------------------------------------------------

void CCall::Answer()
{
    HandleEvent(evtLocalConnect);
}

void CCall::SetLocalHold(bool bHold, bool bAutomatic)
{
    Lock lock;
    if (bHold) {
        // m_bHolding stops a second hold request that comes in on the same thread while the hold
        // event is still being routed and the call does not yet count as held.
        if (IsLocalHeld() || m_bHolding)
            return;
        // Written only when a hold really begins, so a later request cannot change whose hold it
        // is. If the user holds and an automatic hold follows, an automatic resume still leaves
        // the call held.
        m_bAutoHeld = bAutomatic;
        m_bHolding = true;
        Route(evtLocalHold, {});
        m_bHolding = false;
        return;
    }
    // An automatic resume never undoes a hold the user made.
    if (IsLocalHeld() && (!bAutomatic || m_bAutoHeld))
        Route(evtLocalResume, {});
}

// The first route that applies takes the digit: signaling, then the conference, then the call's
// own engine. True means an in-band tone was accepted; a digit sent by signaling returns false.
// Without any of the three the result is false too.
bool CCall::SendDtmf(char cDigit)
{
    Lock lock;
    if (m_pHost != nullptr && m_pHost->IsDtmfSignaling()) {
        m_pHost->SendDtmf(*this, std::string(1, cDigit));
        return false;
    }
    if (m_pConference != nullptr)
        return m_pConference->SendDtmfTone(cDigit);
    return m_pVoiceEngine && m_pVoiceEngine->SendDtmfTone(cDigit);
}

void CCall::GetMediaInfo(MediaInfo& media)
{
    Lock lock;
    static constexpr uint32_t kLowRate[] = {16, 18, 2, 1};
    static constexpr uint32_t kRelayed[] = {1, 2, 16, 18};
    static constexpr uint32_t kPlainPeer[] = {1, 2};
    static constexpr uint32_t kWideBand[] = {7, 6, 10, 2, 1};
    static constexpr uint32_t kNarrowBand[] = {6, 10, 2, 1};
    std::span<const uint32_t> codecs;
    // The order of each list matters, since ChooseCodec takes the first entry it can accept. The
    // host's codec mode affects relayed calls only, and the processor speed direct calls only.
    switch (m_eCallType) {
    case ctInboundRelayed:
    case ctOutboundRelayed:
    case ctOutboundRelayedOther:
        codecs = m_pHost != nullptr && m_pHost->GetCodecMode() == 1 ? std::span<const uint32_t>(kLowRate)
                                                                      : std::span<const uint32_t>(kRelayed);
        break;
    case ctInboundP2P:
    case ctOutboundP2P:
        // Type 3 is tested before the speed, so such a peer gets the short list on a fast machine
        // too. The limit is cast to signed so that a speed of -1 counts as slow; compared as
        // unsigned it would be a huge value.
        if (m_eOtherPartyType == 3)
            codecs = kPlainPeer;
        else if (m_pHost != nullptr && m_pHost->GetProcessorMHz() > static_cast<int32_t>(kFastProcessorMHz))
            codecs = kWideBand;
        else
            codecs = kNarrowBand;
        break;
    // Other call types leave the span empty, which gives a count of 0 and an all-zero list.
    default:
        break;
    }
    media.NumberOfCodecs = static_cast<uint32_t>(codecs.size());
    // Clearing first leaves zeros behind a short list: after {1, 2} nothing of an earlier content
    // remains. Codec needs room for the five entries of kWideBand.
    std::fill(std::begin(media.Codec), std::end(media.Codec), 0u);
    std::copy(codecs.begin(), codecs.end(), media.Codec);
    media.ZeqCustom1 = 1;
    media.ZeqCustom2 = 1;
    media.ZeqCustom3 = 1;
    media.Rtp = 0;
}

// Wider than our own offers: 3, 4, 5 and 9 are accepted though GetMediaInfo lists none of them.
bool CCall::AcceptsCodec(uint32_t uiCodec)
{
    switch (uiCodec) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 9: case 10: case 18:
        return true;
    case 7:
        return m_pHost != nullptr && m_pHost->GetProcessorMHz() > static_cast<int32_t>(kFastProcessorMHz);
    default:
        return false;
    }
}

bool CCall::ChooseCodec(const MediaInfo& offered, uint32_t& uiCodec)
{
    Lock lock;
    // The count comes from the peer and may exceed the array: with 9 stated, only the first 5
    // entries are read.
    const uint32_t uiCount = std::min(offered.NumberOfCodecs, kMaxOfferedCodecs);
    // The peer's order decides, not ours: {8, 11, 18} gives 18, because 8 and 11 are not accepted.
    for (uint32_t i = 0; i < uiCount; ++i) {
        if (AcceptsCodec(offered.Codec[i])) {
            uiCodec = offered.Codec[i];
            return true;
        }
    }
    uiCodec = 0;
    return false;
}

// The voice channel ---------------------------------------------------------

uint32_t CCall::GetCodecPayloadSize(uint32_t uiCodec)
{
    switch (uiCodec) {
    case 1: case 4: return 160;
    case 2: case 10: return 80;
    case 3: return 40;
    case 5: case 6: case 18: return 38;
    case 7: return 70;
    case 9: return 320;
    case 11: return 640;
    case 12: return 900;
    case 16: case 37: return 20;
    case 19: return 57;
    case 25: return 33;
    case 26: return 28;
    case 27: return 22;
    case 28: case 36: return 21;
    case 29: return 19;
    case 30: return 17;
    case 31: return 15;
    case 32: case 40: return 14;
    case 34: return 32;
    case 35: return 27;
    case 38: return 18;
    case 39: return 16;
    case 41: return 13;
    // 0 stands for a codec without an entry, such as 8 or 42.
    default: return 0;
    }
}

// True does not mean that a channel is open: without a peer address, or with a connection method
// other than 2, there is nothing to open and that is no failure. Only a session the host refuses
// gives false, with sError handed to the host for the reason.
bool CCall::OpenVoiceChannel(std::string& sError)
{
    Lock lock;
    std::string sAddress;
    uint16_t uiPort = 0;
    if (m_pHost == nullptr || !m_pHost->GetPeerAddress(GetCallId(), sAddress, uiPort))
        return true;
    if (m_pHost->GetConnectionMethod() != 2)
        return true;
    const int32_t iPayloadType = CodecToRtpPayloadType(m_uiCodec);
    const uint32_t uiPayloadSize = GetCodecPayloadSize(m_uiCodec);
    uintptr_t uiChannel = 0;
    if (!m_pHost->StartRtpSession(sAddress, uiPort, static_cast<uint8_t>(iPayloadType), kFrameSamples,
            static_cast<int32_t>(uiPayloadSize), *this, uiChannel, sError))
        return false;
    // Stored only after the session has started, so a refusal leaves both members as they were.
    m_uiVtpVoiceChannel = uiChannel;
    m_uiVtpPayloadSize = uiPayloadSize;
    return true;
}

void CCall::CloseVoiceChannel()
{
    Lock lock;
    // The exchange zeroes the handle before StopRtpSession runs, so a second close, even one made
    // from within the stop, finds 0 and does nothing.
    if (m_uiVtpVoiceChannel != 0 && m_pHost != nullptr)
        m_pHost->StopRtpSession(std::exchange(m_uiVtpVoiceChannel, 0));
}

bool CCall::GetStatistics(CCallStatistics& statistics)
{
    Lock lock;
    // In a conference the figures come from the conference, even if the call has an engine of its
    // own. Without either the result is false and the structure is untouched.
    if (m_pConference != nullptr)
        return m_pConference->GetStatistics(statistics);
    if (!m_pVoiceEngine)
        return false;
    m_pVoiceEngine->GetStatistics(statistics);
    return true;
}

bool CCall::GetEchoFilter(float* pValues, int32_t iCapacity, int32_t& iCount)
{
    Lock lock;
    // The same order of sources as in GetStatistics, conference before own engine; on false
    // without either, iCount is not written.
    if (m_pConference != nullptr)
        return m_pConference->GetEchoFilter(pValues, iCapacity, iCount);
    if (!m_pVoiceEngine)
        return false;
    m_pVoiceEngine->GetEchoFilter(pValues, iCapacity, iCount);
    return true;
}

} // namespace Zeq::Ng
