// The main window's kernel events fed V2 messages with a random choice of
// elements and values: the input's first bytes pick the seed, the odds and
// the notification; the window runs over recording links and a kernel on
// fake services, its history in a temporary folder. The message travels as
// the owned payload the kernel sends, so a payload read after it was freed
// or freed twice shows under the sanitizers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "client/kernel/KernelNotifications.h"
#include "client/kernel/TranslatedStrings.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/ui/FuzzApplication.h"
#include "fuzz/ui/app/MainWindowFuzz.h"
#include "protocol/signaling/RandomMessage.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "util/LabelSettings.h"

namespace {

using namespace Zeq::Ng;
using namespace Zeq::Platform;

// The notifications that carry a V2 message.
constexpr uint32_t kCodes[] = {msgLOGGED_ON, msgCONTACT_NAME_CHANGE, msgCONTACT_GROUP_CHANGE, msgPROFILE_CHANGE,
    msgLOGON_FAIL, msgBALANCE, msgINBOUND_CALL, msgQueuedMessage, msgSmsResponse, msgUSStats, msgBonusQueryResponse,
    msgSubscriptionMutation};

struct TWindow : TMainWindowFuzz
{
    TWindow() : TMainWindowFuzz({"-donotlogon", "-noversioncheck", "-novoipapi"})
    {
        window.Create(CZeriDarevoDlg::kTemplateId, nullptr);
    }

    CZeriDarevoDlg window {links, profile};
};

TWindow& Window()
{
    EnsureFuzzApplication();
    static TWindow window;
    return window;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    if (uiSize < 6)
        return 0;
    TWindow& w = Window();
    uint32_t uiSeed = 0;
    std::memcpy(&uiSeed, pData, sizeof(uiSeed));
    const uint32_t uiCode = kCodes[pData[4] % std::size(kCodes)];
    auto pPayload = std::make_unique<TKernelMessagePayload>();
    pPayload->pMessage = std::make_unique<CVoipSignalingMessageV2>();
    CRandomMessage(uiSeed).Fill(*pPayload->pMessage, 1 + pData[5] % 8);
    SendNotifyMessage(w.window.GetSafeHwnd(), CZeriDarevoDlg::kKernelMsg, uiCode, 0, std::move(pPayload));
    // Whatever the answer held, the title stays the product's.
    FuzzCheck(w.window.GetWindowText().rfind(GetProductName(), 0) == 0);
    w.log.clear();
    return 0;
}
