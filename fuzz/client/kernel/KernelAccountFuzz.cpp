// Random catalogue messages into the kernel's handling of account messages,
// in each connection state: the input's first bytes pick the seed, odds,
// type, state and whether the message belongs to the current session and
// user, so the checks are passed as often as not; the stores, the request
// tables and the connection machine all run on recording fakes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "client/calls/p2p/P2PEngine.h"
#include "client/kernel/AccountStore.h"
#include "client/kernel/Kernel.h"
#include "client/kernel/KernelTesting.h"
#include "protocol/signaling/RandomMessage.h"

namespace {

using namespace Zeq::Ng;

class CAccount : public IAccountStore
{
public:
    std::string GetUserName() const override { return "alice"; }
    std::string GetPassword() const override { return "secret"; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    if (uiSize < 8)
        return 0;
    static CAccount account;
    SetAccountStore(&account);
    std::vector<std::string> calls;
    auto* pServices = new CFakeKernelServices({}, calls);
    CKernel kernel {std::unique_ptr<IKernelServices>(pServices)};
    kernel.SetSessionId(77);

    uint32_t uiSeed = 0;
    std::memcpy(&uiSeed, pData, sizeof(uiSeed));
    static constexpr uint32_t kTypes[] = {20, 28, 35, 40, 101, 102, 103, 104, 105, 106, 107, 109, 110, 111, 112, 113,
        114, 115, 116, 120, 121, 123, 124, 125, 126, 127, 128, 130, 201, 203, 301, 602, 804, 806, 903, 1001};
    const uint32_t uiType = kTypes[pData[5] % (sizeof(kTypes) / sizeof(kTypes[0]))];
    CKernelTesting::SetState(kernel, pData[6] % kConnectionStateCount);

    CVoipSignalingMessageV2 message;
    CRandomMessage(uiSeed).Fill(message, 1 + pData[4] % 8);
    message.HasHeader = true;
    message.Header.uiMessageType = uiType;
    message.Header.bForCall = false;
    message.HasCallIdV1 = false;
    message.HasWindowMsgV1 = false;
    if ((pData[7] & 1) != 0) {
        message.Header.iSessionId = 77;
        message.Header.sUsername = "alice";
    }
    kernel.DispatchServerMessage(-1, message);
    // Then the raw rest through the engine's door.
    CKernel::OnUserNotification(&kernel, pnSignaling, -1, pData + 8, static_cast<uint32_t>(uiSize - 8), false, 0, 0, 0);
    SetAccountStore(nullptr);
    return 0;
}
