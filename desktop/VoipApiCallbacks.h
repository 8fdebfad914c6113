#pragma once
// The six ways the command service reaches the main window. The main window
// implements them; the service calls them on its message thread (the status
// push asks GetContacts on the timer thread) without its own lock held, and
// each takes the framework lock itself where it touches the kernel or the
// stores. Texts on this side are UTF-8, as the program keeps them; the
// service reads the wire's texts tolerantly (a text that is not UTF-8
// as Windows-1252) and sends UTF-8.
#include "client/stores/Contact.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Zeq::Ng::VoipApi {

// One call of the history store as GET CALL_HISTORY lists it, filled by the
// main window from the call object.
struct TVoipApiCallRecord
{
    std::string sOtherParty;
    int32_t iCallType = 0;
    std::string sDuration;
    std::string sEndCause;
    std::string sStartTime;
};

// Operations of the CallControl callback.
enum EVoipApiCallControl : int {
    eVoipApiHold = 1,
    eVoipApiAnswerOrResume = 2,
    eVoipApiEndCall = 3,
    eVoipApiReportPartnerHandle = 4,
    eVoipApiReportPartnerDisplayName = 5,
    eVoipApiReportType = 6,
    eVoipApiApplyDevices = 7,
    eVoipApiReportActiveCalls = 8,
    eVoipApiReportStatus = 9,
};

// Actions of the UiAction callback; 29 is not used.
enum EVoipApiUiAction : int {
    eUiFocus = 0,
    eUiMinimize = 1,
    eUiOpenStart = 2,
    eUiOpenContacts = 3,
    eUiOpenDialPad = 4,
    eUiOpenDirectCall = 5,
    eUiOpenSms = 6,
    eUiOpenCallHistory = 7,
    eUiOpenActive = 8,
    eUiKeyPressed = 9,
    eUiUpPressed = 10,
    eUiDownPressed = 11,
    eUiLeftPressed = 12,
    eUiRightPressed = 13,
    eUiYesPressed = 14,
    eUiNoPressed = 15,
    eUiKeyReleased = 16,
    eUiUpReleased = 17,
    eUiDownReleased = 18,
    eUiLeftReleased = 19,
    eUiRightReleased = 20,
    eUiYesReleased = 21,
    eUiNoReleased = 22,
    eUiDelete = 23,
    eUiDeleteAll = 24,
    eUiSetDialText = 25,
    eUiGetDialText = 26,
    eUiSendDtmf = 27,
    eUiGetActiveTab = 28,
    eUiSetUserStatus = 30,
    eUiSetDirectCallTo = 31,
    eUiSetDirectCallFrom = 32,
    eUiSetSmsText = 33,
    eUiGetSmsOriginator = 34,
    eUiSetSmsOriginator = 35,
    eUiSendSms = 36,
};

class IVoipApiCallbacks
{
public:
    virtual ~IVoipApiCallbacks() = default;

    // Kind 0: the signed-in user's own record, true. Kind 1: every contact in
    // the store's key order, false when there is none. Kind 2: the first
    // contact whose first phone number is sText (none: empty), true.
    virtual bool GetContacts(int nKind, const std::string& sText, std::vector<TContact>& contacts) = 0;
    // Every call of the history store, in its order.
    virtual bool GetCallRecords(std::vector<TVoipApiCallRecord>& records) = 0;
    // Even operations read a device name into sName, odd ones write it:
    // 0/1 second set output, 2/3 second set input, 4/5 output, 6/7 input.
    virtual bool AudioDevice(int nOperation, std::string& sName) = 0;
    // Starts a call; true with its id when one was started. bFlag is always
    // false from the service.
    virtual bool PlaceCall(bool bKnownContact, const std::string& sTarget, uint32_t& uiCallId, bool bFlag,
        bool bDirectCall, const std::string& sUserName, uint32_t uiKind)
        = 0;
    // Hands the operation to the main window's thread and returns at once.
    virtual bool CallControl(uint32_t uiCallId, EVoipApiCallControl eOperation) = 0;
    // Performs a user-interface action; sParameter is the key, the text or
    // empty; sOut receives the action's result text where it has one.
    virtual bool UiAction(EVoipApiUiAction eAction, const std::string& sParameter, std::string& sOut) = 0;
};

} // namespace Zeq::Ng::VoipApi
