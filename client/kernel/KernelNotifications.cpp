/*
 * Turns a notification code into its name by direct index into a table, and defines the message
 * payload's constructor and destructor.
 */
#include "client/kernel/KernelNotifications.h"

#include <array>

#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace Zeq::Ng {

namespace {

// The position is the code, so the order must match EKernelNotification: index 2 gives
// "msgLOGGED_ON".
constexpr std::array<const char*, 32> kNames = {"msgCONNECTING", "msgCHECKING_INTERNET", "msgLOGGED_ON",
    "msgLOGGING_ON", "msgLOGGED_OFF", "msgLOGGING_OFF", "msgCONTACT_RECEIVED", "msgCONTACTGROUP_RECEIVED",
    "msgCONTACT_STATUS_CHANGE", "msgSTATUS_CHANGE", "msgCONTACT_PROFILE_CHANGE", "msgCONTACTGROUP_CHANGE",
    "msgCONTACT_NAME_CHANGE", "msgCONTACT_GROUP_CHANGE", "msgCONTACT_DELETED", "msgCONTACTGROUP_DELETED",
    "msgPROFILE_CHANGE", "msgDUPLICATE_LOGIN", "msgLOGON_FAIL", "msgBALANCE", "msgINBOUND_CALL",
    "msgLOGGED_ON_P2P", "msgShowReloginDlg", "msgCloseReloginDlg", "msgPopupMessage", "msgQueuedMessage",
    "msgSmsResponse", "msgUSStats", "msgConnectionServerAddress", "msgCONTACT_DISPLAYPICTURE_CHANGE",
    "msgBonusQueryResponse", "msgSubscriptionMutation"};

} // namespace

const char* GetNotificationName(uint32_t uiCode)
{
    // Code 31 is the last with a name; 32 gives "Unknown".
    return uiCode < kNames.size() ? kNames[uiCode] : "Unknown";
}

// Defined here because the header only forward-declares the message class, and unique_ptr needs
// the complete type to delete it.
TKernelMessagePayload::TKernelMessagePayload() = default;
TKernelMessagePayload::~TKernelMessagePayload() = default;

} // namespace Zeq::Ng
