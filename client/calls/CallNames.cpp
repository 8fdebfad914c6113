// The names of a call's states, events, UI messages and timers for traces.
#include <iterator>

#include "client/calls/Call.h"

namespace Zeq::Ng {

namespace {

// Turns the numeric states, events, UI message codes, timers and media cipher kinds of a call into
// text for traces. Each lookup by number hands a static table to NameAt, which indexes it by
// position, so the tables must keep the order of the numbers they describe. NameAt gives back the
// caller's fallback text for a number outside the table or a gap in it, so a trace gets a
// printable string for such a number too. GetTimerName first turns a timer key into an index and
// then uses the same path.
template <size_t N>
const char* NameAt(const char* const (&names)[N], int64_t iValue, const char* pszOther)
{
    // The range tests must come before the table is read. Event 36 is the last of 37 entries, so
    // 37 gives the fallback, and so does 25, whose entry is nullptr.
    if (iValue < 0 || static_cast<size_t>(iValue) >= N || names[iValue] == nullptr)
        return pszOther;
    return names[iValue];
}

} // namespace

const char* CCall::GetStateName(int32_t iState)
{
    static const char* const names[] = {"Null", "Final", "LocalStarting", "RemoteStarting", "LocalEnding",
        "LocalHeld", "LocalAccepted", "RemoteAccepted", "LocalRinging", "RemoteRinging", "Connected", "RemoteHeld",
        "LocalAndRemoteHeld"};
    return NameAt(names, iState, "unknown");
}

const char* CCall::GetEventName(int32_t iEvent)
{
    // 25 (NoAnswer), 34 and 35 have no text.
    static const char* const names[] = {"evtLocalStart", "evtRemoteStart", "evtRinging", "evtLocalEnd",
        "evtRemoteEnd", "evtCleanup", "evtAccept", "evtEndOk", "evtLocalData", "evtRemoteData", "evtDataTimeout",
        "evtServerTimeout", "evtLocalConnect", "evtRemoteConnect", "evtDuration", "evtResponseTimeout",
        "evtStartSilenceTicker", "evtPublicAddressOk", "evtPublicAddressFail", "evtPublicAddressTimeout",
        "evtTestMessage", "evtLocalHold", "evtRemoteHold", "evtLocalResume", "evtRemoteResume", nullptr,
        "evtForwarded", "evtAdditionalSessionInfo", "evtP2PConnectionTimeout", "evtDialingTimeout",
        "evtActivateVoiceMail", "evtPlayComplete", "evtPlayCanceled", "evtDtmf", nullptr, nullptr,
        "evtVoiceEngineStopped"};
    return NameAt(names, iEvent, "unknown");
}

const char* CCall::GetUiMessageName(uint32_t uiCode)
{
    // Codes arrive unsigned and widen to int64_t, so 0xFFFFFFFF stays a large positive number and
    // fails the upper bound instead of turning into -1.
    static const char* const names[] = {"msgAddCallToUI,", "msgRemoveCallFromUI,", "msgAppendToHistory,",
        "msgAppendToHistoryV2,", "msgConnecting,", "msgCallFailed,", "msgCleanup,", "msgConnected,",
        "msgUpdateCall,", "msgCallEnded,", "msgPresentInboundCall,", "msgStopRing,", "msgStartRingback,",
        "msgStopRingback,", "msgDisplayText,", "msgLocalHeld,", "msgOptAddContact,", "msgDestinationNotFree,",
        "msgBalanceTooLow,", "msgFreeTimeLimitReached,", "msgTestTimeLimitReached,", "msgOtherPartyNotFound,",
        "msgMaxFreeTrialCallsReached", "msgRemoteHeld,", "msgUpdateBanner,", "msgSendNotifySms,",
        "msgNoCreditsToStartCall,", "msgNoCreditsToCompleteCall,", "msgOneMinuteLeft,"};
    return NameAt(names, uiCode, "unknown");
}

const char* CCall::GetTimerNameByIndex(uint32_t uiTimer)
{
    static const char* const names[] = {"CleanupCall", "AutoAddContact", "ResponseExpected", "DataTimeout",
        "Duration", "Ticker", "NoAnswer", "P2PConnectionTimeout", "DialingTimeout", "VoiceMail", "VoiceMailLimit",
        "BeepTimer", "HangingCall", "TestTimer"};
    // A timer added without a name here stops the build; a changed order of the timers would still
    // compile and give wrong names.
    static_assert(std::size(names) == kTimerCount);
    return NameAt(names, uiTimer, "Unknown");
}

std::string CCall::GetTimerName(uintptr_t uiKey) const
{
    // A timer's key is derived from the address of its slot in m_auiTimers, so the slot is found
    // by comparing keys. The key of another call's timer matches no slot here.
    for (uint32_t i = 0; i < kTimerCount; ++i) {
        if (KeyOf(&m_auiTimers[i]) == uiKey)
            return GetTimerNameByIndex(i);
    }
    return "Unknown";
}

const char* CCall::GetMediaCipherKindName(int32_t iKind)
{
    static const char* const names[] = {"none", "AES-128 counter mode", nullptr, "CryptoAPI stream cipher"};
    return NameAt(names, iKind, "Unknown");
}

} // namespace Zeq::Ng
