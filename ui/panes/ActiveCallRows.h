#pragma once
// What a row of the active-calls list shows of its call, call group or
// click-to-call, read from the kernel's call access: the name line, the
// status lines and link, the rate lines, start time, duration and hold.
// Also names the unnamed phone calls after the contacts changed. UI thread;
// every query takes the framework lock itself.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Zeq::Ng {

// The kernel's call access as the rows read it; names and values as the
// kernel's.
class IActiveCallKernel
{
public:
    virtual ~IActiveCallKernel() = default;
    // 1 call, 2 session, 3 click-to-call, 0 none.
    virtual int32_t GetCallKind(int32_t iCallId) = 0;
    virtual std::string GetCallStatusText(int32_t iCallId) = 0;
    virtual int32_t GetCallEndCause(int32_t iCallId) = 0;
    virtual bool GetClick2CallEndCause(int32_t iCallId, int32_t& iEndCause) = 0;
    virtual void GetClick2CallNumbers(int32_t iCallId, std::string& sASide, std::string& sBSide) = 0;
    virtual bool GetCallDurationText(int32_t iCallId, std::string& sText) = 0;
    virtual bool GetCallStartTimeText(int32_t iCallId, std::string& sText, bool bWithDate) = 0;
    // The call's rate text.
    virtual bool GetCallChargeText(int32_t iCallId, std::string& sText) = 0;
    virtual bool GetCallOtherPartyName(int32_t iCallId, std::string& sName) = 0;
    virtual bool GetCallNumberAndName(int32_t iCallId, std::string& sNumber, std::string& sName, std::string* pText)
        = 0;
    virtual bool IsCallLocallyHeld(int32_t iCallId) = 0;
    virtual int32_t GetCallType(int32_t iCallId) = 0;
    virtual void SetCallName(int32_t iCallId, const std::string& sName) = 0;
    // The account contact's display name; empty when there is none.
    virtual std::string GetContactDisplayName(const std::string& sUserName) = 0;
    // The name of the one phone contact with the number, read in the
    // country; false when none or several have it.
    virtual bool FindContactNameByNumber(const std::string& sNumber, int32_t iCountry, std::string& sName) = 0;

    // What the pane's menu, hold and meters ask and do. Directions: 1
    // incoming, 2 outgoing.
    virtual bool IsCallActive(int32_t iCallId) = 0;
    virtual bool IsCallRinging(int32_t iCallId, int32_t& iDirection) = 0;
    virtual bool IsCallSettingUp(int32_t iCallId, int32_t& iDirection) = 0;
    virtual bool IsCallConnectedOrHeld(int32_t iCallId) = 0;
    virtual bool IsCallInConference(int32_t iCallId) = 0;
    virtual std::string GetCallDisplayName(int32_t iCallId) = 0;
    // -1 when none is connected.
    virtual int32_t FindConnectedCall() = 0;
    // The four levels in dB: microphone second, speaker fourth.
    virtual bool GetCallSignalLevels(int32_t iCallId, float afLevels[4]) = 0;
    virtual void HoldCall(int32_t iCallId, bool bHold) = 0;
    // A group's id ends every call of the group.
    virtual void EndCall(int32_t iCallId, const std::string& sText, uint32_t uiReason, uint32_t uiCleanupMs) = 0;
    virtual void AddCallToConference(int32_t iCallId) = 0;
    virtual void RemoveCallFromConference(int32_t iCallId) = 0;
};

// A row's new contents; what is not set stays as the row has it.
struct TCallRowUpdate
{
    std::string sName;
    std::string sStatusLine1;
    std::string sStatusLine2;
    std::optional<std::string> link; // the link line, when the status has one
    bool bAccountLink = false; // set once, never cleared
    std::string sRateLine1;
    std::optional<std::string> rateLine2; // click-to-calls only
    std::string sStartTime;
    std::string sDuration;
    bool bOnHold = false;
    // The account whose stored display picture the row shows; empty for
    // none.
    std::string sPictureUser;
};

inline constexpr const char* kEchoTestUser = "riva123";

TCallRowUpdate ReadCallRow(IActiveCallKernel& kernel, int32_t iCallId);

// Gives every unnamed phone call (types 1, 2 and 31) of the rows the name
// of the one contact with its number.
void UpdateCallerNames(IActiveCallKernel& kernel, const std::vector<int32_t>& callIds, int32_t iCountry);

} // namespace Zeq::Ng
