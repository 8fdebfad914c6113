// Messages through the kernel's two doors: the input's first bytes seed the
// signaling catalogue's random message generator (seed, odds, type, peer
// flag, door); the message goes in as an engine record and inside an
// envelope from the transport, and the rest of the input goes in raw through
// every door. The kernel runs on recording fakes with a call and a session
// owning call ids, so routing, decode failures and answers all run.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "client/calls/p2p/P2PEngine.h"
#include "client/calls/p2p/P2PReference.h"
#include "client/kernel/Kernel.h"
#include "client/kernel/KernelTesting.h"
#include "protocol/service/ZeriDarevoAndConnectionServerMessage.h"
#include "protocol/signaling/RandomMessage.h"

// With ASan's 256 MB quarantine of freed memory, every input's kernel and
// message objects (some 650 KB) went to pages not touched for hundreds of
// inputs, a page fault each; a smaller one still holds every free of an
// input and those of the inputs before it.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=16";
}

namespace {

using namespace Zeq::Ng;

class COwner : public CP2PReference
{
public:
    explicit COwner(int32_t iKind)
        : CP2PReference(iKind)
    {
    }
    void OnTimer(uintptr_t) override { }
    std::string GetTimerName(uintptr_t) const override { return "owner"; }
};

void ThroughBothDoors(CKernel& kernel, const uint8_t* pData, uint32_t uiLength, int32_t iCallId)
{
    CKernel::OnUserNotification(&kernel, pnSignaling, iCallId, pData, uiLength, false, 0, 0, 0);
    CKernel::OnUserNotification(&kernel, pnSignaling, iCallId, pData, uiLength, false, 0, 0, 1);
    CKernel::OnUserNotification(&kernel, pnMedia, iCallId, pData, uiLength, false, 0, 0, 0);
    CKernel::OnUserNotification(&kernel, pnKeepAlive, iCallId, pData, uiLength, false, 0, 0, 0);
    kernel.OnMessage(pData, uiLength);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    if (uiSize < 8 || uiSize > 0xFFFF)
        return 0;
    std::vector<std::string> calls;
    auto* pServices = new CFakeKernelServices({}, calls);
    CKernel kernel {std::unique_ptr<IKernelServices>(pServices)};
    COwner call(CP2PReference::kindCall), session(CP2PReference::kindSession);
    pServices->owners = {{3, &call}, {4, &session}};

    uint32_t uiSeed = 0;
    std::memcpy(&uiSeed, pData, sizeof(uiSeed));
    const uint32_t uiOdds = 1 + pData[4] % 8;
    static constexpr uint32_t kTypes[] = {102, 104, 201, 301, 302, 305, 310, 313, 501, 502, 806};
    const uint32_t uiType = kTypes[pData[5] % (sizeof(kTypes) / sizeof(kTypes[0]))];
    const int32_t iCallId = static_cast<int32_t>(pData[6] % 6) - 1; // -1 .. 4

    CVoipSignalingMessageV2 message;
    CRandomMessage(uiSeed).Fill(message, uiOdds);
    message.HasHeader = true;
    message.Header.uiMessageType = uiType;
    message.Header.bForCall = (pData[7] & 1) != 0;
    if (message.Encode(0, 0, false)) {
        std::vector<uint8_t> record(message.GetEncodedData(), message.GetEncodedData() + message.GetEncodedLength());
        CKernel::OnUserNotification(&kernel, pnSignaling, iCallId, record.data(),
            static_cast<uint32_t>(record.size()), false, 0, 0, 0);
        // Building the envelope object costs more than a message: one serves
        // every run, with only this field set.
        static CZeriDarevoAndConnectionServerMessage& envelope = *new CZeriDarevoAndConnectionServerMessage;
        envelope.m_cVoipSignalingMessage.SetPresent(true);
        envelope.m_cVoipSignalingMessage.cMessage.SetData(record.data(), static_cast<uint32_t>(record.size()), false);
        envelope.Encode();
        kernel.OnMessage(envelope.GetEncodedData(), envelope.GetEncodedLength());
    }
    ThroughBothDoors(kernel, pData + 8, static_cast<uint32_t>(uiSize - 8), iCallId);
    return 0;
}
