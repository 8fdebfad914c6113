#pragma once
// The kernel's notifications to the main window (wParam of its kernel
// message) and the records some of them carry. A record travels as the
// message's owned payload: the window takes it, and the window layer frees
// it when the message cannot be delivered.
#include <cstdint>
#include <memory>
#include <string>

#include "client/stores/Contact.h"
#include "platform/winmsg/WindowMessages.h"

class CVoipSignalingMessageV2;

namespace Zeq::Ng {

enum EKernelNotification : uint32_t {
    msgCONNECTING = 0,
    msgCHECKING_INTERNET = 1,
    msgLOGGED_ON = 2,
    msgLOGGING_ON = 3,
    msgLOGGED_OFF = 4,
    msgLOGGING_OFF = 5,
    msgCONTACT_RECEIVED = 6,
    msgCONTACTGROUP_RECEIVED = 7,
    msgCONTACT_STATUS_CHANGE = 8,
    msgSTATUS_CHANGE = 9,
    msgCONTACT_PROFILE_CHANGE = 10,
    msgCONTACTGROUP_CHANGE = 11,
    msgCONTACT_NAME_CHANGE = 12,
    msgCONTACT_GROUP_CHANGE = 13,
    msgCONTACT_DELETED = 14,
    msgCONTACTGROUP_DELETED = 15,
    msgPROFILE_CHANGE = 16,
    msgDUPLICATE_LOGIN = 17,
    msgLOGON_FAIL = 18,
    msgBALANCE = 19,
    msgINBOUND_CALL = 20,
    msgLOGGED_ON_P2P = 21,
    msgShowReloginDlg = 22,
    msgCloseReloginDlg = 23,
    msgPopupMessage = 24,
    msgQueuedMessage = 25,
    msgSmsResponse = 26,
    msgUSStats = 27,
    msgConnectionServerAddress = 28, // never posted by the kernel
    msgCONTACT_DISPLAYPICTURE_CHANGE = 29,
    msgBonusQueryResponse = 30,
    msgSubscriptionMutation = 31,
};

// "Unknown" for any other value.
const char* GetNotificationName(uint32_t uiCode);

// String-table ids of the reasons msgLOGGED_OFF carries; 0 is no reason.
inline constexpr int kReasonNoInternet = 323;
inline constexpr int kReasonCheckFirewall = 393;
inline constexpr int kReasonNoServerAddress = 466;

// Payload of NotifyUIWithMessage.
struct TKernelMessagePayload : Platform::TPayload
{
    TKernelMessagePayload();
    ~TKernelMessagePayload() override;
    std::unique_ptr<CVoipSignalingMessageV2> pMessage;
};

// Payload of NotifyUIWithText.
struct TKernelTextPayload : Platform::TPayload
{
    std::string sText;
};

// Payload of NotifyUIWithTextAndValue.
struct TKernelTextAndValuePayload : Platform::TPayload
{
    std::string sText;
    int32_t iValue = 0;
};

// Payload of NotifyUIWithInt.
struct TKernelIntPayload : Platform::TPayload
{
    int32_t iValue = 0;
};

// Payload of a contact notification (msgCONTACT_DELETED).
struct TKernelContactPayload : Platform::TPayload
{
    TContact contact;
};

// Payload of a group notification (msgCONTACTGROUP_CHANGE, msgCONTACTGROUP_DELETED).
struct TKernelGroupPayload : Platform::TPayload
{
    TContactGroup group;
};

// Payload of msgCONTACT_STATUS_CHANGE.
struct TKernelStatusPayload : Platform::TPayload
{
    std::string sUserName;
    uint32_t uiKind = 0;
    int32_t iPreviousStatus = 0;
    int32_t iNewStatus = 0;
    bool bSecondStatusByte = false;
    bool bHasReachFlags = false;
    bool abReachFlags[3] = {};
    bool bHasConnectionMethod = false;
    int32_t iConnectionMethod = 0;
};

// Payload of msgCONTACT_PROFILE_CHANGE.
struct TKernelProfileChangePayload : Platform::TPayload
{
    std::string sUserName; // the contact's name now
    std::string sPreviousName; // the name it was filed under
    TContact contact;
};

} // namespace Zeq::Ng
