// A call's machines under any order of what reaches them. The first two
// bytes start the call: outgoing relayed or direct, incoming relayed or
// direct from a set-up message made of the first record, or a call of any
// type put in a state of its machine. Then records of a tag byte, a length
// byte and its bytes:
//   0 a bare event; 1 an event with a message; 2 a message routed by call
//   id; 3 media of the peer (as the engine or the voice channel hands it
//   over) or the voice channel's end; 4 a set-up record (result and media
//   information); 5 a keep-alive or the link's end; 6 a voice engine event;
//   7 an encoded frame of the microphone; 8 time passing (timers fire);
//   9 the user: hang up, answer, hold, resume, a DTMF digit; the log-on
//   lost or back.
// A first byte of 7 modulo 8 starts a click-to-call instead; its records
// are: 0 an event with or without a message; 1 a message; 2 time passing;
// 3 an end (the user's, a log-off, the kernel's hang-up of all).
// A message is decoded from the bytes, or when they do not decode, built of
// a type among 301 to 318 with the elements the bytes pick. Every
// message a call sends must encode, and a hung-up call must reach its end
// within a minute.
#include "client/calls/CallTesting.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using namespace Zeq;
using namespace Zeq::Ng;
using namespace Zeq::Ng::Testing;
using Message = CVoipSignalingMessageV2;

// Every run starts on the test clock where the world's starts.
constexpr uint64_t kStartMs = 100000;

// What stays from run to run: the window thread, the timer service and the
// recording host; each run clears what they kept.
struct TWorld : CCallWorld
{
    TWorld() { host.iConnectedCall = 5; }
    void Clear()
    {
        Synchronization::CFrameworkLock lock;
        host.DropCallsAndGroups();
        host.calls.clear();
        host.iNextCallId = 5;
        host.bLoggedOn = true;
        kernel.sent.clear();
        log.Take();
        window.TakeAll();
        events.clear();
    }
};

std::unique_ptr<Message> MakeMessage(const std::vector<uint8_t>& bytes)
{
    auto pDecoded = std::make_unique<Message>();
    if (!bytes.empty()
        && pDecoded->Decode(Message::ptClientCall, bytes.data(), static_cast<uint32_t>(bytes.size()), true))
        return pDecoded;
    auto pBuilt = std::make_unique<Message>();
    Message& message = *pBuilt;
    static constexpr uint32_t kTypes[] = {301, 302, 303, 304, 305, 306, 307, 308, 309, 310, 311, 312, 313, 314,
        315, 316, 317, 318};
    const auto At = [&bytes](size_t i) -> uint8_t { return i < bytes.size() ? bytes[i] : 0; };
    message.HasHeader = true;
    message.Header.uiMessageType = kTypes[At(0) % std::size(kTypes)];
    const uint8_t uiPick = At(1);
    message.HasResultV1 = (uiPick & 0x01) != 0;
    message.ResultV1.uiResultCode = At(2) % 8;
    message.HasEndCauseV1 = (uiPick & 0x02) != 0;
    message.EndCauseV1.uiEndCause = At(3);
    message.HasResponseRequiredV1 = (uiPick & 0x04) != 0;
    message.HasCallIdV1 = (uiPick & 0x08) != 0;
    message.CallIdV1.iCallId = static_cast<int8_t>(At(4));
    message.HasMediaInfoV2 = (uiPick & 0x10) != 0;
    message.MediaInfoV2.tPublicAddress = {0x0C00007F, static_cast<uint16_t>(7000 + At(5))};
    message.MediaInfoV2.tPrivateAddress = {0x0D00007F, 7002};
    message.MediaInfoV2.bEncryptionEnabled = (At(6) & 1) != 0;
    message.MediaInfoV2.uiNumberOfCodecs = At(7) % 6;
    for (uint32_t i = 0; i < message.MediaInfoV2.uiNumberOfCodecs && i < 5; ++i)
        message.MediaInfoV2.aCodecs[i] = static_cast<Message::ECodec>(At(8 + i) % 24);
    message.HasType308 = (uiPick & 0x20) != 0;
    message.Type308.uiCount = 1;
    message.Type308.aValues[0] = At(13) % 4;
    message.HasUseP2PProxyV1 = (uiPick & 0x40) != 0;
    return pBuilt;
}

MediaInfo MakeMedia(const std::vector<uint8_t>& bytes)
{
    MediaInfo media;
    std::memcpy(&media, bytes.data() + 1, std::min(sizeof media, bytes.size() - 1));
    return media;
}

std::unique_ptr<CCall> StartCall(TWorld& world, uint8_t uiHow, uint8_t uiState, const std::vector<uint8_t>& first)
{
    auto pCall = world.MakeCall(CCall::ctNone, -1);
    int32_t iCallId = -1;
    const std::unique_ptr<Message> pSetup = MakeMessage(first);
    const Message& setup = *pSetup;
    switch (uiHow % 8) {
    case 0:
        pCall->StartOutboundPstnCall("+31201234567", 0, "", &iCallId, nullptr, false);
        break;
    case 1:
        pCall->StartOutboundP2PCall("peer", 0, (uiHow & 0x08) != 0, &iCallId, "", nullptr, 0, false);
        break;
    case 2:
        pCall->StartInboundPstnCall(setup, &iCallId, (uiHow & 0x08) != 0 ? 17 : 0);
        break;
    case 3:
        pCall->StartInboundP2PCall(setup, &iCallId, (uiHow & 0x08) != 0 ? 17 : 0, (uiHow & 0x10) != 0, 0);
        break;
    default: {
        // A type in a state its machine reaches, entered with the state's
        // own actions (its timers), with its engine. Only direct calls know
        // the far end's hold.
        using C = CCall;
        static constexpr int32_t kTypes[] = {
            C::ctInboundRelayed, C::ctOutboundRelayed, C::ctInboundP2P, C::ctOutboundP2P, C::ctOutboundRelayedOther};
        static constexpr int32_t kOutgoing[] = {C::stFinal, C::stLocalStarting, C::stLocalEnding, C::stLocalHeld,
            C::stRemoteAccepted, C::stRemoteRinging, C::stConnected, C::stRemoteHeld, C::stLocalAndRemoteHeld};
        static constexpr int32_t kIncoming[] = {C::stFinal, C::stRemoteStarting, C::stLocalEnding, C::stLocalHeld,
            C::stLocalAccepted, C::stLocalRinging, C::stConnected, C::stRemoteHeld, C::stLocalAndRemoteHeld};
        const int32_t iType = kTypes[(uiHow >> 3) % std::size(kTypes)];
        const bool bDirect = iType == C::ctInboundP2P || iType == C::ctOutboundP2P;
        const bool bIncoming = iType == C::ctInboundRelayed || iType == C::ctInboundP2P;
        const int32_t* piStates = bIncoming ? kIncoming : kOutgoing;
        const int32_t iState = piStates[uiState % (bDirect ? 9 : 7)];
        CCallTesting::SetType(*pCall, iType);
        pCall->SetCallId(5);
        pCall->InitVoiceEngine();
        if (iState > CCall::stRemoteStarting)
            pCall->StartMedia();
        CCallTesting::SetMedia(*pCall, 3, 42, std::make_unique<CCryptoSession>());
        if (iState >= CCall::stConnected || iState == CCall::stLocalHeld)
            CCallTesting::SetTalking(*pCall, 2000);
        pCall->SetState(iState);
        break;
    }
    }
    return pCall;
}

void CheckSent(TWorld& world)
{
    for (const auto& sent : world.kernel.sent)
        FuzzCheck(sent.pMessage->Encode(Message::ptClient, 18, false));
    world.kernel.sent.clear();
}

void Apply(TWorld& world, CCall& call, uint8_t uiTag, std::vector<uint8_t>& bytes)
{
    const auto At = [&bytes](size_t i) -> uint8_t { return i < bytes.size() ? bytes[i] : 0; };
    const int32_t iEvent = At(0) % 37;
    Synchronization::CFrameworkLock lock;
    switch (uiTag % 10) {
    case 0:
        call.HandleEvent(iEvent);
        break;
    case 1: {
        std::vector<uint8_t> rest(bytes.begin() + std::min<size_t>(1, bytes.size()), bytes.end());
        call.HandleEvent(iEvent, *MakeMessage(rest));
        break;
    }
    case 2: {
        call.OnServerMessage(*MakeMessage(bytes));
        break;
    }
    case 3:
        if ((uiTag & 0x20) != 0)
            call.OnRtpData(nullptr, nullptr, static_cast<uint16_t>(At(0) << 8 | At(1)), 160u * At(2),
                bytes.data(), static_cast<unsigned>(bytes.size()));
        else if ((uiTag & 0x40) != 0)
            call.OnRtpClosed(nullptr, nullptr, At(0), "closed");
        else if ((uiTag & 0x10) != 0)
            call.HandleEvent(CCall::evtRemoteData, bytes.data(), static_cast<uint32_t>(bytes.size()), At(0));
        else
            call.OnData(bytes.data(), static_cast<uint32_t>(bytes.size()), At(0) % 24, static_cast<uint16_t>(At(1)));
        break;
    case 4:
        if (!bytes.empty())
            call.OnSetupData(At(0) % 8, MakeMedia(bytes));
        break;
    case 5:
        if ((uiTag & 0x10) != 0)
            call.OnLinkClosed(At(0));
        else
            call.OnKeepAlive(bytes.data(), static_cast<uint32_t>(bytes.size()));
        break;
    case 6:
        call.OnVoiceEngineEvent(At(0) % 16, At(1));
        break;
    case 7:
        call.OnEncodedFrame(bytes.data(), static_cast<uint32_t>(bytes.size()));
        break;
    case 8:
        world.RunFor(100u * At(0) + At(1));
        break;
    default:
        switch (At(0) % 6) {
        case 0:
            call.Hangup("", At(1), 100u * At(2));
            break;
        case 1:
            call.Answer();
            break;
        case 2:
        case 3:
            call.SetLocalHold(At(0) % 6 == 2, (At(1) & 1) != 0);
            break;
        case 4:
            call.SendDtmf("0123456789*#ABCD"[At(1) % 16]);
            break;
        default:
            world.host.bLoggedOn = !world.host.bLoggedOn;
            break;
        }
        break;
    }
}

void RunClickToCall(TWorld& world, const std::vector<uint8_t>& tags, std::vector<std::vector<uint8_t>>& records)
{
    static CRecordingClick2CallHost& host = *new CRecordingClick2CallHost(world.kernel);
    host.bLoggedOn = true;
    host.usage.clear();
    auto pClick2Call = std::make_unique<CClick2Call>(host, world.window.Handle(), kCallMessage, world.m_timers);
    {
        Synchronization::CFrameworkLock lock;
        int32_t iCallId = -1;
        pClick2Call->Start("+31201234567", "+442071234567", 31, &iCallId, false);
    }
    CheckSent(world);
    for (size_t i = 0; i < records.size(); ++i) {
        const std::vector<uint8_t>& bytes = records[i];
        const auto At = [&bytes](size_t j) -> uint8_t { return j < bytes.size() ? bytes[j] : 0; };
        Synchronization::CFrameworkLock lock;
        switch (tags[i] % 4) {
        case 0:
            if ((tags[i] & 0x10) != 0) {
                std::vector<uint8_t> rest(bytes.begin() + std::min<size_t>(1, bytes.size()), bytes.end());
                pClick2Call->HandleEvent(At(0) % 15, MakeMessage(rest).get());
            } else {
                pClick2Call->HandleEvent(At(0) % 15);
            }
            break;
        case 1:
            pClick2Call->OnServerMessage(*MakeMessage(bytes));
            break;
        case 2:
            world.RunFor(100u * At(0) + At(1));
            break;
        default:
            switch (At(0) % 4) {
            case 0:
                pClick2Call->End(At(1));
                break;
            case 1:
                pClick2Call->EndOnLogoff();
                break;
            case 2:
                pClick2Call->OnHangupAll(At(1), (At(2) & 1) != 0);
                break;
            default:
                host.bLoggedOn = !host.bLoggedOn;
                break;
            }
            break;
        }
        CheckSent(world);
    }
    {
        Synchronization::CFrameworkLock lock;
        pClick2Call->End(1);
    }
    for (int i = 0; i < 60; ++i)
        world.RunFor(1000);
    CheckSent(world);
    FuzzCheck(pClick2Call->GetState() == CClick2Call::stFinal || pClick2Call->GetState() == CClick2Call::stNull);
    Synchronization::CFrameworkLock lock;
    pClick2Call.reset();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    static TWorld& world = *new TWorld;
    if (uiSize < 2 || uiSize > 4096)
        return 0;
    world.clock.Set(kStartMs);
    std::vector<std::vector<uint8_t>> records;
    std::vector<uint8_t> tags;
    for (size_t uiAt = 2; uiAt + 2 <= uiSize;) {
        const size_t uiLength = pData[uiAt + 1];
        tags.push_back(pData[uiAt]);
        uiAt += 2;
        const size_t uiTake = std::min(uiLength, uiSize - uiAt);
        records.emplace_back(pData + uiAt, pData + uiAt + uiTake);
        uiAt += uiTake;
    }
    if (pData[0] % 8 == 7) {
        RunClickToCall(world, tags, records);
        world.Clear();
        return 0;
    }
    std::unique_ptr<CCall> pCall;
    {
        Synchronization::CFrameworkLock lock;
        pCall = StartCall(world, pData[0], pData[1], records.empty() ? std::vector<uint8_t>() : records.front());
    }
    world.host.calls[pCall->GetCallId()] = pCall.get();
    CheckSent(world);
    for (size_t i = 0; i < records.size(); ++i) {
        Apply(world, *pCall, tags[i], records[i]);
        CheckSent(world);
        const int32_t iState = pCall->GetState();
        FuzzCheck(iState >= CCall::stNull && iState <= CCall::stLocalAndRemoteHeld);
    }
    // The user hangs up; whatever the far end does not say, the call ends.
    {
        Synchronization::CFrameworkLock lock;
        pCall->Hangup("", 1, 2000);
    }
    for (int i = 0; i < 60; ++i)
        world.RunFor(1000);
    CheckSent(world);
    FuzzCheck(pCall->GetState() == CCall::stFinal || pCall->GetState() == CCall::stNull);
    {
        Synchronization::CFrameworkLock lock;
        world.host.calls.erase(pCall->GetCallId());
        pCall->SetState(CCall::stNull);
        pCall.reset();
    }
    world.Clear();
    return 0;
}
